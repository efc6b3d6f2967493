#include "codec/celt_entry_points.h"
#define EXPORT __attribute__((visibility("default")))
EXPORT void* celt_encoder_init_if(int, int) { return nullptr; }
EXPORT void celt_encoder_exit_if(void*) {}
EXPORT int celt_encode_block_if(void*, uint8_t*, int, int, const int16_t*, int) { return 0; }
EXPORT int celt_file_if(void*, const char*, int) { return -38; }
