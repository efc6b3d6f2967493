#include "platform/codec_wrapper.h"

#include <speex/speex.h>

#include <cerrno>
#include <cstddef>
#include <new>

namespace {

constexpr codec_info speex_info = {
    CODEC_SPEEX,
    8000,  // Hz
    200,   // 20 ms
    8000,  // quality 4 without VBR
    20,    // 160 bits per frame at 8 kbit/s
    1,
};
constexpr int SPEEX_QUALITY = 4;
constexpr int SPEEX_FRAME_SAMPLES =
    static_cast<int>(speex_info.sample_rate * speex_info.frame_duration / 10000);

// Room for the packed bits of one frame; the bit stream is reset per frame,
// so a fixed buffer inside the object is enough and needs no allocation.
constexpr int SPEEX_BITS_BYTES = 256;

struct speex_nb_encoder {
  codec_encoder base;  ///< must stay first: callers hold a codec_encoder*
  void* state;         ///< libspeex encoder state
  SpeexBits bits;      ///< packs one frame, backed by bits_buffer
  char bits_buffer[SPEEX_BITS_BYTES];
};
static_assert(offsetof(speex_nb_encoder, base) == 0);

int speex_nb_encode(codec_encoder* encoder, const int16_t* pcm, int samples_per_frame,
                    uint8_t* out, int* out_len) {
  if (samples_per_frame != SPEEX_FRAME_SAMPLES || *out_len < 0) {
    *out_len = 0;
    return -EINVAL;
  }
  auto* self = reinterpret_cast<speex_nb_encoder*>(encoder);
  // libspeex may filter its input in place; the caller's frame is const.
  spx_int16_t frame[SPEEX_FRAME_SAMPLES];
  for (int i = 0; i < SPEEX_FRAME_SAMPLES; ++i) frame[i] = pcm[i];
  speex_bits_reset(&self->bits);
  speex_encode_int(self->state, frame, &self->bits);
  *out_len = speex_bits_write(&self->bits, reinterpret_cast<char*>(out), *out_len);
  return 0;
}

codec_encoder* create_speex_nb() {
  auto* self = new (std::nothrow) speex_nb_encoder;
  if (!self) return nullptr;
  self->base.encode = speex_nb_encode;
  self->state = speex_encoder_init(&speex_nb_mode);
  if (!self->state) {
    delete self;
    return nullptr;
  }
  int quality = SPEEX_QUALITY;
  int vbr = 0;
  speex_encoder_ctl(self->state, SPEEX_SET_QUALITY, &quality);
  speex_encoder_ctl(self->state, SPEEX_SET_VBR, &vbr);
  speex_bits_init_buffer(&self->bits, self->bits_buffer, SPEEX_BITS_BYTES);
  return &self->base;
}

}  // namespace

int CodecWrapper_GetCodecInfo(uint32_t codec_id, codec_info* info) {
  if (codec_id != CODEC_SPEEX || !info) return -EINVAL;
  *info = speex_info;
  return 0;
}

codec_encoder* CodecWrapper_CreateEncoder(uint32_t codec_id) {
  if (codec_id != CODEC_SPEEX) return nullptr;
  return create_speex_nb();
}

void CodecWrapper_DeleteEncoder(codec_encoder* encoder) {
  if (!encoder) return;
  auto* self = reinterpret_cast<speex_nb_encoder*>(encoder);
  speex_bits_destroy(&self->bits);
  speex_encoder_destroy(self->state);
  delete self;
}
