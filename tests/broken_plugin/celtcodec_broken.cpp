// A libceltcodec.so that lacks celt_file_if: the loader must refuse it whole.
#include "boundary/celt_entry_points.h"

#define CELT_EXPORT __attribute__((visibility("default")))

CELT_EXPORT void* celt_encoder_init_if(int, int) {
  static int encoder;
  return &encoder;
}
CELT_EXPORT void celt_encoder_exit_if(void*) {}
CELT_EXPORT int celt_encode_block_if(void*, uint8_t*, int, int, const int16_t*, int) { return 0; }
