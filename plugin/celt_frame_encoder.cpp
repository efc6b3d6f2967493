#include "plugin/celt_frame_encoder.h"

#include <new>

#include <opus/opus.h>
#include <opus/opus_custom.h>

celt_frame_encoder* celt_frame_encoder_new() {
  auto* state = new (std::nothrow) celt_frame_encoder;
  if (state == nullptr) return nullptr;
  int error = OPUS_OK;
  state->mode = opus_custom_mode_create(CELT_RATE, CELT_FRAME_SAMPLES, &error);
  if (state->mode != nullptr)
    state->encoder = opus_custom_encoder_create(state->mode, 1, &error);
  // Constant bit rate: every frame is exactly CELT_FRAME_BYTES long.
  if (state->encoder == nullptr ||
      opus_custom_encoder_ctl(state->encoder, OPUS_SET_VBR(0)) != OPUS_OK ||
      opus_custom_encoder_ctl(
          state->encoder,
          OPUS_SET_BITRATE(CELT_FRAME_BYTES * 8 * (CELT_RATE / CELT_FRAME_SAMPLES))) != OPUS_OK) {
    celt_frame_encoder_free(state);
    return nullptr;
  }
  return state;
}

void celt_frame_encoder_free(celt_frame_encoder* state) {
  if (state == nullptr) return;
  // The encoder refers to the mode, so it goes first.
  if (state->encoder != nullptr) opus_custom_encoder_destroy(state->encoder);
  if (state->mode != nullptr) opus_custom_mode_destroy(state->mode);
  delete state;
}

void celt_frame_encoder_reset(celt_frame_encoder* state) {
  state->fill = 0;
  opus_custom_encoder_ctl(state->encoder, OPUS_RESET_STATE);
}

int celt_frame_encoder_record(celt_frame_encoder* state, uint8_t* out) {
  state->fill = 0;
  const int length = opus_custom_encode(state->encoder, state->frame, CELT_FRAME_SAMPLES, out + 1,
                                        CELT_FRAME_BYTES);
  if (length <= 0 || length > CELT_FRAME_BYTES) return 0;
  out[0] = static_cast<uint8_t>(length);
  return 1 + length;
}
