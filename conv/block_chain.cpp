#include "conv/block_chain.h"

#include <algorithm>
#include <cerrno>

#include "codec/alaw.h"
#include "codec/g722.h"
#include "codec/g722_file_pass.h"
#include "conv/output_types.h"
#include "platform/failure.h"
#include "platform/mono.h"

namespace {

int failed(block_chain* c, const char* what) {
  c->write_failed = true;
  return report_failure(c->owner, what, c->out_path);
}

// The one place where a type's number becomes what the chain does with it.
chain_class class_of(uint32_t type, uint32_t flags, int normalize) {
  if (type > OUT_TYPE_MAX) return chain_class::none;
  const uint32_t bit = 1u << type;
  if (bit & OUT_CLASS_PCM) return (flags & OUT_PCMA) ? chain_class::alaw : chain_class::pcm;
  // Normalizing writes raw PCM, encoded by the post-pass.
  if (bit & OUT_CLASS_CELT) return normalize ? chain_class::pcm : chain_class::celt;
  if (bit & OUT_CLASS_G722) return normalize ? chain_class::pcm : chain_class::g722;
  return chain_class::none;
}

chain_post post_of(uint32_t type, int normalize) {
  if (!normalize) return chain_post::none;
  if (type == OUT_TYPE_G722) return chain_post::normalize_g722;
  if (type == OUT_TYPE_CELT) return chain_post::normalize_celt;
  return chain_post::normalize;
}

// Raw bytes written per byte of the output delivered: normalized G.722 and
// CELT are written as raw PCM that the post-pass shrinks by 4 and 8.
int64_t raw_per_output_byte(chain_post post) {
  if (post == chain_post::normalize_g722) return 4;
  if (post == chain_post::normalize_celt) return 8;
  return 1;
}

// The most bytes the chain writes: the output cap, scaled to raw PCM where
// the post-pass shrinks it. An intermediate file is not itself the output.
int64_t written_cap(chain_post post) { return CHAIN_MAX_OUTPUT * raw_per_output_byte(post); }

// The size limit in bytes, in 64 bits: the KiB setting times 1024, scaled
// to raw PCM as the cap is. An output limit past what the output cap allows
// is no limit at all (the cap still ends the conversion); a negative setting
// stays negative and lets one block through.
int64_t limit_bytes(int32_t limit_kb, chain_post post) {
  const int64_t output_bytes = int64_t{limit_kb} * 1024;
  if (output_bytes > CHAIN_MAX_OUTPUT) return 0;
  return output_bytes * raw_per_output_byte(post);
}

// The encoder of the type: the CELT plug-in and its encoder for type 10,
// G.722 otherwise.
int make_encoder(block_chain* c) {
  if (c->type == OUT_TYPE_CELT) {
    c->plugin_library.reset(load_celt_plugin(&c->celt));
    if (c->plugin_library) {
      c->celt_encoder = scoped_celt_encoder(c->celt.encoder_init(1, CELT_FRAME_SAMPLES),
                                            celt_encoder_releaser{c->celt.encoder_exit});
    }
    if (!c->celt_encoder) {
      std::fprintf(stderr, "%s: no celt-encoder\n", c->owner);
      return -22;
    }
    return 0;
  }
  c->g722.reset(g722_new());
  if (!c->g722) {
    std::fprintf(stderr, "%s: no g722-encoder\n", c->owner);
    return -22;
  }
  return 0;
}

int make_first(block_chain* c, uint32_t rate) {
  c->first.reset(resample_init(rate, first_resampler_rate(c->flags)));
  if (!c->first) return -22;
  c->rate = rate;
  return 0;
}

// The A-law types' header; a positive limit counts it, and normalizing is
// not supported for them.
int start_pcma(block_chain* c) {
  if (c->limit > 0) c->limit -= PCMA_HEADER_SIZE;
  errno = 0;
  if (std::fwrite(pcma_header(c->type), 1, PCMA_HEADER_SIZE, c->out.get()) != PCMA_HEADER_SIZE)
    return failed(c, "write");
  if (c->normalize) {
    std::fprintf(stderr, "%s: convert to pcma: normalizing not supported\n", c->owner);
    c->normalize = 0;
    c->post = chain_post::none;
  }
  return 0;
}

// CELT output is a run of length-prefixed records; a cut inside one would
// leave a record the device cannot frame, so the cut falls after the last
// whole record that fits.
int whole_records_within(const uint8_t* records, int len, int room) {
  int end = 0;
  while (end < len && end + 1 + records[end] <= room) end += 1 + records[end];
  return end;
}

int limit_and_write(block_chain* c, const uint8_t* output, int len) {
  if (c->limit > 0 && len >= c->limit) {
    const int room = static_cast<int>(c->limit);
    len = c->encoding == chain_class::celt ? whole_records_within(output, len, room) : room;
    c->limit = -1;
  } else if (c->limit > 0) {
    c->limit -= len;
  }
  // Sizes are reported in 32 bits: an output never grows past what they
  // can say (nor raw PCM past what becomes such an output), and one that
  // would is a failure, not a wrapped success.
  const int64_t cap = written_cap(c->post);
  const bool too_large = c->total + len > cap;
  if (too_large) len = static_cast<int>(cap - c->total);
  if (len > 0) {
    errno = 0;
    const size_t written = std::fwrite(output, 1, static_cast<size_t>(len), c->out.get());
    if (written != static_cast<size_t>(len)) return failed(c, "write");
    c->total += static_cast<int64_t>(written);
  }
  if (too_large) {
    c->write_failed = true;
    std::fprintf(stderr, "%s: output too large %s\n", c->owner, printable(c->out_path).c_str());
    return -EFBIG;
  }
  return c->limit < 0 ? CHAIN_DONE : CHAIN_GO_ON;
}

// Everything after the resamplers: statistics, the class's encoding, the
// size limit and the write.
int encode_and_write(block_chain* c, int16_t* samples, int n) {
  uint8_t* output = reinterpret_cast<uint8_t*>(samples);
  int len = 2 * n;
  if (c->normalize) normalizer_addstatistic(&c->normalizer, samples, n);
  switch (c->encoding) {
    case chain_class::alaw:
      len = alaw_encode_block(output, samples, n);
      break;
    case chain_class::celt:
      output -= c->layout.celt_lead;
      len = c->celt.encode_block(c->celt_encoder.get(), output, CELT_FRAME_SAMPLES, n, samples,
                                 c->layout.celt_room);
      break;
    case chain_class::g722:
      len = g722_encode(c->g722.get(), output, samples, n);
      break;
    case chain_class::pcm:
    case chain_class::none:
      break;
  }
  return limit_and_write(c, output, len);
}

// The second resampler (8000 to 4000 Hz) works in place.
int through_second(block_chain* c, int16_t* samples, int n) {
  if (c->second) n = resample(c->second.get(), samples, samples, &n);
  return encode_and_write(c, samples, n);
}

bool limit_reached(const block_chain* c) { return c->limit < 0 && c->total > 0; }

// Runs what `held` still holds back through `rest` of the chain, an area at
// a time, until it is empty or the chain ends.
int drain(block_chain* c, resampler* held, int (*rest)(block_chain*, int16_t*, int)) {
  for (;;) {
    int n = c->layout.capacity;
    if (resample_flush(held, c->layout.resampled, &n) <= 0) return CHAIN_GO_ON;
    if (int r = rest(c, c->layout.resampled, n); r != CHAIN_GO_ON) return r;
  }
}

// End of a stream at one rate. The second resampler's stream goes on.
int drain_first(block_chain* c) {
  if (!c->first || c->encoding == chain_class::none || limit_reached(c)) return CHAIN_GO_ON;
  return drain(c, c->first.get(), through_second);
}

}  // namespace

int chain_open(block_chain* c, const char* owner, const char* out_path, uint32_t type,
               int normalize, int32_t limit_kb, uint32_t rate) {
  c->owner = owner;
  c->out_path = out_path;
  c->type = type;
  c->flags = type < type_flags.size() ? type_flags[type] : 0;
  c->normalize = normalize ? 1 : 0;
  c->post = post_of(type, c->normalize);
  c->limit = limit_bytes(limit_kb, c->post);
  normalizer_init(&c->normalizer);

  errno = 0;
  c->out.reset(std::fopen(out_path, "wb"));
  if (!c->out) return report_failure(owner, "open", out_path);
  std::setvbuf(c->out.get(), c->out_buffer, _IOFBF, sizeof c->out_buffer);
  if (int r = make_encoder(c)) return r;
  if (rate != 0 && (c->flags & OUT_RESAMPLED)) {
    if (make_first(c, rate) != 0) {
      std::fprintf(stderr, "%s: can't initialize resampler\n", owner);
      return -22;
    }
  }
  if (c->flags & OUT_4K) {
    c->second.reset(resample_init(8000, 4000));
    if (!c->second) return -22;
  }
  if (c->flags & OUT_PCMA) {
    if (int r = start_pcma(c)) return r;
  }
  c->encoding = class_of(type, c->flags, c->normalize);
  return 0;
}

int64_t chain_written_cap(uint32_t type, int normalize) {
  return written_cap(post_of(type, normalize ? 1 : 0));
}

int32_t chain_written(const block_chain* c) {
  return static_cast<int32_t>(std::min<int64_t>(c->total, CHAIN_MAX_OUTPUT));
}

bool chain_rewrites_output(uint32_t type, int normalize) {
  const uint32_t flags = type < type_flags.size() ? type_flags[type] : 0;
  return !(flags & OUT_PCMA) && class_of(type, flags, normalize) != chain_class::none &&
         post_of(type, normalize) != chain_post::none;
}

int chain_set_rate(block_chain* c, uint32_t rate) {
  if (!(c->flags & OUT_RESAMPLED) || (c->first && rate == c->rate)) return CHAIN_GO_ON;
  if (const int r = drain_first(c); r != CHAIN_GO_ON) return r;
  c->first.reset();
  return make_first(c, rate);
}

int chain_block(block_chain* c, int16_t* read_pos, int n, int channels) {
  if ((c->flags & OUT_MONO) && channels > 1) n = convert_to_mono(read_pos, read_pos, n, channels);
  if (c->encoding == chain_class::none) return -1;
  int16_t* samples = read_pos;
  if (c->first) {
    samples = c->layout.resampled;
    n = resample(c->first.get(), samples, read_pos, &n);
  }
  return through_second(c, samples, n);
}

int chain_block_values(const block_chain* c, int values, int channels) {
  const int frame = (c->flags & OUT_MONO) && channels > 1 ? channels : 1;
  int frames = values / frame;
  if (c->first)
    frames = std::min(frames, std::max(1, resample_max_input(c->first.get(), c->layout.capacity)));
  return frames * frame;
}

int chain_finish(block_chain* c) {
  const int r = drain_first(c);
  if (r != CHAIN_GO_ON || !c->second || c->encoding == chain_class::none || limit_reached(c))
    return r;
  return drain(c, c->second.get(), encode_and_write);
}

int chain_close_output(block_chain* c) {
  if (!c->out) return 0;
  errno = 0;
  if (std::fclose(c->out.release()) != 0) return failed(c, "write");
  return 0;
}

int32_t chain_post_pass(block_chain* c) {
  if (c->total <= 0 || c->post == chain_post::none) return chain_written(c);
  if (c->post == chain_post::normalize_g722) {
    // One pass over the raw PCM: each block scaled, then encoded behind
    // the read position.
    normalizer_gain gain(&c->normalizer);
    g722_file_pass encoder;
    rewrite_pair both(gain, encoder);
    return static_cast<int32_t>(rewrite_file(NORMALIZER_NAME, c->out_path, both));
  }
  if (c->post == chain_post::normalize_celt) {
    // Raw PCM of up to eight times the output cap: normalized as the 64-bit
    // file it is, then encoded to at most the cap.
    const int64_t raw = normalizer_rewrite(&c->normalizer, c->out_path);
    if (raw <= 0) return static_cast<int32_t>(raw);
    return c->celt.file(c->celt_encoder.get(), c->out_path, CELT_FRAME_SAMPLES);
  }
  return normalizer_file(&c->normalizer, c->out_path);
}
