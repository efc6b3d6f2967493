#include "codec/speex_stage.h"
int32_t speex_codec_limit(uint32_t, int) { return -119; }
int32_t speex_encoder(const char*, const char*, const volatile sig_atomic_t*, int) { return -119; }
