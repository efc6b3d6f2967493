// The four exported entry points of libceltcodec.so. Everything else in the
// plug-in is hidden.
#include <cerrno>

#include "boundary/celt_entry_points.h"
#include "plugin/celt_block.h"
#include "plugin/celt_file_pass.h"
#include "plugin/celt_frame_encoder.h"

#define CELT_EXPORT __attribute__((visibility("default")))

namespace {

celt_frame_encoder* as_state(void* encoder) { return static_cast<celt_frame_encoder*>(encoder); }

}  // namespace

CELT_EXPORT void* celt_encoder_init_if(int channels, int frame_size) {
  if (channels != 1 || frame_size != CELT_FRAME_SAMPLES) return nullptr;
  return celt_frame_encoder_new();
}

CELT_EXPORT void celt_encoder_exit_if(void* encoder) { celt_frame_encoder_free(as_state(encoder)); }

// `room` is not used: the converters pass 160 or 192000, while the space a
// call really has is the lead before samples plus the samples themselves.
CELT_EXPORT int celt_encode_block_if(void* encoder, uint8_t* out, int frame_size, int count,
                                     const int16_t* samples, int /*room*/) {
  if (encoder == nullptr || out == nullptr || samples == nullptr ||
      frame_size != CELT_FRAME_SAMPLES || count <= 0)
    return 0;
  return celt_block_encode(as_state(encoder), out, samples, count);
}

CELT_EXPORT int celt_file_if(void* encoder, const char* path, int frame_size) {
  if (encoder == nullptr || path == nullptr || frame_size != CELT_FRAME_SAMPLES) return -EINVAL;
  return celt_file_encode(as_state(encoder), path);
}
