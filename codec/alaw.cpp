#include "codec/alaw.h"
int alaw_from_linear(int) { return 0; }
int alaw_encode_block(uint8_t*, const int16_t*, int count) { return count; }
