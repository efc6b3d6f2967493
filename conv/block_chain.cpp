#include "conv/block_chain.h"

#include <algorithm>
#include <cerrno>

#include "codec/alaw.h"
#include "codec/celt_plugin.h"
#include "codec/g722.h"
#include "conv/output_types.h"
#include "platform/mono.h"
#include "platform/normalizer.h"
#include "platform/resample.h"

namespace {

int failed(const block_chain* c, const char* what) {
  int err = errno ? errno : EIO;
  std::fprintf(stderr, "%s: can't %s %s\n", c->owner, what, c->out_path);
  return -err;
}

bool has_class(uint32_t type) {
  if (type > OUT_TYPE_MAX - 1) return false;
  return ((1u << type) & (OUT_CLASS_PCM | OUT_CLASS_CELT | OUT_CLASS_G722)) != 0;
}

// CELT output is a run of length-prefixed records; a cut inside one would
// leave a record the device cannot frame, so the cut falls after the last
// whole record that fits.
int whole_records_within(const uint8_t* records, int len, int room) {
  int end = 0;
  while (end < len && end + 1 + records[end] <= room) end += 1 + records[end];
  return end;
}

bool writes_celt_records(const block_chain* c) {
  return c->type == OUT_TYPE_CELT && !c->normalize;
}

int limit_and_write(block_chain* c, const uint8_t* output, int len) {
  if (c->limit > 0 && len >= c->limit) {
    len = writes_celt_records(c) ? whole_records_within(output, len, c->limit) : c->limit;
    c->limit = -1;
  } else if (c->limit > 0) {
    c->limit -= len;
  }
  if (len > 0) {
    errno = 0;
    size_t written = std::fwrite(output, 1, static_cast<size_t>(len), c->out);
    if (written != static_cast<size_t>(len)) return failed(c, "write");
    c->total += static_cast<int32_t>(written);
  }
  return c->limit < 0 ? CHAIN_DONE : CHAIN_GO_ON;
}

void add_statistic(block_chain* c, const int16_t* samples, int n) {
  if (c->normalize) normalizer_addstatistic(c->normalizer, samples, n);
}

// Everything after the resamplers: statistics, the class's encoding, the
// size limit and the write.
int encode_and_write(block_chain* c, int16_t* samples, int n) {
  const uint32_t bit = 1u << c->type;
  uint8_t* output = reinterpret_cast<uint8_t*>(samples);
  int len = 2 * n;
  add_statistic(c, samples, n);
  if ((bit & OUT_CLASS_PCM) && (c->flags & OUT_PCMA)) {
    len = alaw_encode_block(output, samples, n);
  } else if ((bit & OUT_CLASS_CELT) && !c->normalize) {
    output -= c->celt_lead;
    len = c->celt->encode_block(c->celt_encoder, output, CELT_FRAME_SAMPLES, n, samples, c->celt_room);
  } else if ((bit & OUT_CLASS_G722) && !c->normalize) {
    len = g722_encode(c->g722, output, samples, n);
  }
  return limit_and_write(c, output, len);
}

int through_second(block_chain* c, int16_t* samples, int n) {
  if (c->second && ((1u << c->type) & OUT_CLASS_PCM)) n = resample(c->second, samples, samples, &n);
  return encode_and_write(c, samples, n);
}

bool limit_reached(const block_chain* c) { return c->limit < 0 && c->total > 0; }

// Runs what `held` still holds back through `rest` of the chain, a sample
// area at a time, until it is empty or the chain ends.
int drain(block_chain* c, resampler* held, int16_t* sample_area,
          int (*rest)(block_chain*, int16_t*, int)) {
  for (;;) {
    int n = c->sample_capacity;
    if (resample_flush(held, sample_area, &n) <= 0) return CHAIN_GO_ON;
    if (int r = rest(c, sample_area, n); r != CHAIN_GO_ON) return r;
  }
}

}  // namespace

int chain_block(block_chain* c, int16_t* read_pos, int16_t* sample_area, int n, int channels) {
  if ((c->flags & OUT_MONO) && channels > 1) n = convert_to_mono(read_pos, read_pos, n, channels);
  if (!has_class(c->type)) return -1;
  if (c->first) n = resample(c->first, sample_area, read_pos, &n);
  return through_second(c, sample_area, n);
}

int chain_block_values(const block_chain* c, int values, int channels) {
  const int frame = (c->flags & OUT_MONO) && channels > 1 ? channels : 1;
  int frames = values / frame;
  if (c->first) frames = std::min(frames, std::max(1, resample_max_input(c->first, c->sample_capacity)));
  return frames * frame;
}

int chain_drain(block_chain* c, int16_t* sample_area) {
  if (!c->first || !has_class(c->type) || limit_reached(c)) return CHAIN_GO_ON;
  return drain(c, c->first, sample_area, through_second);
}

int chain_finish(block_chain* c, int16_t* sample_area) {
  const int r = chain_drain(c, sample_area);
  if (r != CHAIN_GO_ON || !c->second || limit_reached(c)) return r;
  return drain(c, c->second, sample_area, encode_and_write);
}

int chain_start_pcma(block_chain* c) {
  if (c->limit > 0) c->limit -= PCMA_HEADER_SIZE;
  errno = 0;
  if (std::fwrite(pcma_header(c->type), 1, PCMA_HEADER_SIZE, c->out) != PCMA_HEADER_SIZE)
    return failed(c, "write");
  if (c->normalize) {
    std::fprintf(stderr, "%s: convert to pcma: normalizing not supported\n", c->owner);
    c->normalize = 0;
  }
  return 0;
}

int chain_close_output(block_chain* c) {
  if (!c->out) return 0;
  FILE* out = c->out;
  c->out = nullptr;
  errno = 0;
  if (std::fclose(out) != 0) return failed(c, "write");
  return 0;
}

int32_t chain_post_pass(block_chain* c) {
  int32_t total = c->total;
  if (total <= 0 || !c->normalize) return total;
  total = normalizer_file(c->normalizer, c->out_path);
  if (total <= 0) return total;
  if (c->type == OUT_TYPE_G722) return g722_encode_file(c->out_path);
  if (c->type == OUT_TYPE_CELT) return c->celt->file(c->celt_encoder, c->out_path, CELT_FRAME_SAMPLES);
  return total;
}
