#include "conv/wav_header.h"
int32_t wavheader_fileparse(const char*, uint32_t*, uint32_t*, uint32_t*, uint32_t*) { return 0; }
