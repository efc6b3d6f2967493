// CELT through the plug-in, loaded for the conversion: length-prefixed
// records placed in the lead before the samples. Normalized, the raw PCM
// (up to eight times the output cap) is normalized as the 64-bit file it
// is, then encoded by the plug-in's file pass.
#include <cstdio>
#include <new>
#include <string>

#include "loaders/celt_plugin.h"
#include "conv/encodings.h"
#include "platform/normalizer.h"

namespace {

// Records are placed the plug-in's least lead before the samples.
constexpr int CELT_LEAD = CELT_MIN_LEAD;
static_assert(CELT_LEAD <= ENCODING_MAX_LEAD);

// Released in reverse: the encoder, then the plug-in library that made it.
struct celt_chain_encoder {
  scoped_plugin_library library;
  celt_plugin plugin{};
  scoped_celt_encoder encoder;
};

celt_chain_encoder* of(const block_encoder& e) { return static_cast<celt_chain_encoder*>(e.state); }

int make(block_encoder& e, const char* owner) {
  auto* c = new (std::nothrow) celt_chain_encoder;
  if (c != nullptr) {
    std::string why;
    c->library.reset(load_celt_plugin(&c->plugin, &why));
    if (c->library) {
      c->encoder = scoped_celt_encoder(c->plugin.encoder_init(1, CELT_FRAME_SAMPLES),
                                       celt_encoder_releaser{c->plugin.encoder_exit});
    } else {
      // The loader's reason on a line of its own, before the converter's.
      std::fprintf(stderr, "%s: can't load %s: %s\n", owner, CELT_PLUGIN_FILE, why.c_str());
    }
  }
  if (c == nullptr || !c->encoder) {
    delete c;
    std::fprintf(stderr, "%s: no celt-encoder\n", owner);
    return -22;
  }
  e.state = c;
  return 0;
}

void release(block_encoder& e) { delete of(e); }

int encode(block_encoder& e, int16_t* samples, int n) {
  celt_chain_encoder* c = of(e);
  return c->plugin.encode_block(c->encoder.get(), reinterpret_cast<uint8_t*>(samples) - CELT_LEAD,
                                CELT_FRAME_SAMPLES, n, samples, CELT_FRAME_SAMPLES);
}

// A cut inside a record would leave one the device cannot frame: the cut
// falls after the last whole record that fits.
int whole_records_within(const uint8_t* records, int len, int room) {
  int end = 0;
  while (end < len && end + 1 + records[end] <= room) end += 1 + records[end];
  return end;
}

int32_t normalized(block_encoder& e, const normalizer_state* statistics, const char* path) {
  const int64_t raw = normalizer_rewrite(statistics, path);
  if (raw <= 0) return static_cast<int32_t>(raw);
  celt_chain_encoder* c = of(e);
  return c->plugin.file(c->encoder.get(), path, CELT_FRAME_SAMPLES);
}

}  // namespace

// Normalized: 320 bytes of 160 samples in, a 40-byte record out.
const encoding_record CELT_ENCODING = {
    .name = "celt", .open = make, .close = release, .encode = encode, .lead = CELT_LEAD,
    .cut = whole_records_within, .normalizable = true, .normalized_factor = 8,
    .normalized_post_pass = normalized};
