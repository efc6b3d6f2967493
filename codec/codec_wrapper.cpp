#include "codec/codec_wrapper.h"

#include <speex/speex.h>

#include <cerrno>
#include <cstddef>
#include <new>

#include "shared/vector_unit.h"

#if VOXLATHE_SPEEX_NEON
// libspeex built for NEON, each of its names prefixed (cmake/libraries.cmake).
extern "C" {
extern const SpeexMode neon_speex_nb_mode;
void* neon_speex_encoder_init(const SpeexMode* mode);
int neon_speex_encoder_ctl(void* state, int request, void* ptr);
int neon_speex_encode_int(void* state, spx_int16_t* in, SpeexBits* bits);
void neon_speex_encoder_destroy(void* state);
}
#endif

namespace {

// The calls into one build of libspeex that an encoder makes: the plain one,
// or where the CPU has NEON and the build made one, NEON's. The bit packing
// (speex_bits_*) is the plain build's in either case: it is cheap, and both
// builds share its SpeexBits.
struct speex_library {
  const SpeexMode* nb_mode;
  void* (*encoder_init)(const SpeexMode* mode);
  int (*encoder_ctl)(void* state, int request, void* ptr);
  int (*encode_int)(void* state, spx_int16_t* in, SpeexBits* bits);
  void (*encoder_destroy)(void* state);
};

constexpr speex_library PLAIN_SPEEX = {&speex_nb_mode, speex_encoder_init, speex_encoder_ctl,
                                       speex_encode_int, speex_encoder_destroy};

#if VOXLATHE_SPEEX_NEON
constexpr speex_library NEON_SPEEX = {&neon_speex_nb_mode, neon_speex_encoder_init,
                                      neon_speex_encoder_ctl, neon_speex_encode_int,
                                      neon_speex_encoder_destroy};
// Chosen once, as the program is loaded.
const speex_library& SPEEX = vector_unit_present() ? NEON_SPEEX : PLAIN_SPEEX;
#else
const speex_library& SPEEX = PLAIN_SPEEX;
#endif

// Room for the packed bits of one frame; the bit stream is reset per frame,
// so a fixed buffer inside the object is enough and needs no allocation.
constexpr int SPEEX_BITS_BYTES = 256;

struct speex_mode_encoder {
  codec_encoder base;  ///< must stay first: callers hold a codec_encoder*
  void* state;         ///< libspeex encoder state
  SpeexBits bits;      ///< packs one frame, backed by bits_buffer
  char bits_buffer[SPEEX_BITS_BYTES];
};
static_assert(offsetof(speex_mode_encoder, base) == 0);

constexpr int frame_samples(const codec_info& info) {
  return static_cast<int>(info.sample_rate * info.frame_duration / 10000);
}

// One frame of a mode whose frames are Samples long: a length known to the
// compiler, so that the frame's copy stays inline.
template <int Samples>
int speex_mode_encode(codec_encoder* encoder, const int16_t* pcm, int samples_per_frame,
                      uint8_t* out, int* out_len) {
  if (samples_per_frame != Samples || *out_len < 0) {
    *out_len = 0;
    return -EINVAL;
  }
  auto* self = reinterpret_cast<speex_mode_encoder*>(encoder);
  // libspeex may filter its input in place; the caller's frame is const.
  spx_int16_t frame[Samples];
  for (int i = 0; i < Samples; ++i) frame[i] = pcm[i];
  speex_bits_reset(&self->bits);
  SPEEX.encode_int(self->state, frame, &self->bits);
  *out_len = speex_bits_write(&self->bits, reinterpret_cast<char*>(out), *out_len);
  return 0;
}

// One Speex mode the wrapper offers: what it tells of it, the libspeex mode
// (of the build chosen), the quality it runs at and its frame's encoding. A
// new mode is a row here and its identifier.
struct speex_mode_row {
  codec_info info;
  const SpeexMode* speex_library::*mode;
  int quality;
  codec_encode_fn encode;
};

constexpr codec_info SPEEX_NB_INFO = {
    CODEC_SPEEX,
    8000,  // Hz
    200,   // 20 ms
    8000,  // quality 4 without VBR
    20,    // 160 bits per frame at 8 kbit/s
    1,
};

constexpr speex_mode_row SPEEX_MODES[] = {
    {SPEEX_NB_INFO, &speex_library::nb_mode, 4, speex_mode_encode<frame_samples(SPEEX_NB_INFO)>},
};

const speex_mode_row* mode_of(uint32_t codec_id) {
  for (const speex_mode_row& row : SPEEX_MODES)
    if (row.info.codec_id == codec_id) return &row;
  return nullptr;
}

codec_encoder* create_speex(const speex_mode_row* row) {
  auto* self = new (std::nothrow) speex_mode_encoder;
  if (!self) return nullptr;
  self->base.encode = row->encode;
  self->state = SPEEX.encoder_init(SPEEX.*row->mode);
  if (!self->state) {
    delete self;
    return nullptr;
  }
  int quality = row->quality;
  int vbr = 0;
  SPEEX.encoder_ctl(self->state, SPEEX_SET_QUALITY, &quality);
  SPEEX.encoder_ctl(self->state, SPEEX_SET_VBR, &vbr);
  speex_bits_init_buffer(&self->bits, self->bits_buffer, SPEEX_BITS_BYTES);
  return &self->base;
}

}  // namespace

int CodecWrapper_GetCodecInfo(uint32_t codec_id, codec_info* info) {
  const speex_mode_row* row = mode_of(codec_id);
  if (!row || !info) return -EINVAL;
  *info = row->info;
  return 0;
}

codec_encoder* CodecWrapper_CreateEncoder(uint32_t codec_id) {
  const speex_mode_row* row = mode_of(codec_id);
  return row ? create_speex(row) : nullptr;
}

void CodecWrapper_DeleteEncoder(codec_encoder* encoder) {
  if (!encoder) return;
  auto* self = reinterpret_cast<speex_mode_encoder*>(encoder);
  speex_bits_destroy(&self->bits);
  SPEEX.encoder_destroy(self->state);
  delete self;
}
