#include "conv/block_chain.h"

#include <algorithm>
#include <cerrno>

#include "codec/g722.h"
#include "codec/g722_file_pass.h"
#include "platform/failure.h"
#include "platform/mono.h"

namespace {

// The size limit in bytes, in 64 bits: the KiB setting times 1024, times
// the raw PCM bytes the chain writes per output byte. An output limit past
// what the output cap allows is no limit at all (the cap still ends the
// conversion); a negative setting stays negative and lets one block through.
int64_t limit_bytes(int32_t limit_kb, int64_t raw_per_output_byte) {
  const int64_t output_bytes = int64_t{limit_kb} * 1024;
  if (output_bytes > CHAIN_MAX_OUTPUT) return 0;
  return output_bytes * raw_per_output_byte;
}

// Raw PCM bytes written per output byte: the row's factor while its
// post-pass encodes what the chain writes.
int64_t raw_per_output_byte(const output_type* row, bool normalize) {
  return row && normalizes(*row, normalize) ? row->normalized_limit_factor : 1;
}

// What a result says of `bytes`: at most the output cap.
int32_t reported(int64_t bytes) { return static_cast<int32_t>(std::min(bytes, CHAIN_MAX_OUTPUT)); }

// CELT output is a run of length-prefixed records; a cut inside one would
// leave a record the device cannot frame, so the cut falls after the last
// whole record that fits.
int whole_records_within(const uint8_t* records, int len, int room) {
  int end = 0;
  while (end < len && end + 1 + records[end] <= room) end += 1 + records[end];
  return end;
}

}  // namespace

int block_chain::failed(const char* what) {
  write_failed_ = true;
  return report_failure(owner_, what, out_path_);
}

// The encoder of the type: the CELT plug-in and its encoder (its file pass
// too, when normalizing), or a G.722 state.
int block_chain::make_encoder() {
  if (row_->encoding == out_encoding::celt) {
    plugin_library_.reset(load_celt_plugin(&celt_));
    if (plugin_library_) {
      celt_encoder_ = scoped_celt_encoder(celt_.encoder_init(1, CELT_FRAME_SAMPLES),
                                          celt_encoder_releaser{celt_.encoder_exit});
    }
    if (!celt_encoder_) {
      std::fprintf(stderr, "%s: no celt-encoder\n", owner_);
      return -22;
    }
  } else if (row_->encoding == out_encoding::g722) {
    g722_.reset(g722_new());
    if (!g722_) {
      std::fprintf(stderr, "%s: no g722-encoder\n", owner_);
      return -22;
    }
  }
  return 0;
}

int block_chain::make_first(uint32_t rate) {
  first_.reset(resample_init(rate, first_resampler_rate(flags_)));
  if (!first_) return -22;
  rate_ = rate;
  // A copy between equal rates costs next to nothing a call. Under a size
  // limit every block goes through on its own: the limit's cut and the
  // statistics of the block it falls in depend on what the resampler gives
  // for each block, so they stay as they are whatever the batches.
  batching_ = !resample_is_copy(first_.get()) && limit_ == 0;
  return 0;
}

// The type's header, such as the A-law types'; a positive limit counts it.
int block_chain::write_header() {
  const size_t size = row_->header_size;
  if (limit_ > 0) limit_ -= static_cast<int32_t>(size);
  errno = 0;
  if (std::fwrite(row_->header.data(), 1, size, out_.get()) != size) return failed("write");
  return 0;
}

int block_chain::limit_and_write(const uint8_t* output, int len) {
  if (limit_ > 0 && len >= limit_) {
    const int room = static_cast<int>(limit_);
    len = encoding_ == out_encoding::celt ? whole_records_within(output, len, room) : room;
    limit_ = -1;
  } else if (limit_ > 0) {
    limit_ -= len;
  }
  // Sizes are reported in 32 bits: an output never grows past what they
  // can say (nor raw PCM past what becomes such an output), and one that
  // would is a failure, not a wrapped success.
  const bool too_large = total_ + len > written_cap_;
  if (too_large) len = static_cast<int>(written_cap_ - total_);
  if (len > 0) {
    errno = 0;
    const size_t written = std::fwrite(output, 1, static_cast<size_t>(len), out_.get());
    if (written != static_cast<size_t>(len)) return failed("write");
    total_ += static_cast<int64_t>(written);
  }
  if (too_large) {
    write_failed_ = true;
    std::fprintf(stderr, "%s: output too large %s\n", owner_, printable(out_path_).c_str());
    return -EFBIG;
  }
  return limit_ < 0 ? CHAIN_DONE : CHAIN_GO_ON;
}

// Everything after the resamplers: statistics, the encoding, the size limit
// and the write.
int block_chain::encode_and_write(int16_t* samples, int n) {
  uint8_t* output = reinterpret_cast<uint8_t*>(samples);
  int len = 2 * n;
  if (normalize_) normalizer_addstatistic(&normalizer_, samples, n);
  switch (encoding_) {
    case out_encoding::companded:
      len = row_->compand(output, samples, n);
      break;
    case out_encoding::celt:
      output -= layout_.celt_lead;
      len = celt_.encode_block(celt_encoder_.get(), output, CELT_FRAME_SAMPLES, n, samples,
                               layout_.celt_room);
      break;
    case out_encoding::g722:
      len = g722_encode(g722_.get(), output, samples, n);
      break;
    case out_encoding::pcm:
    case out_encoding::speex:
      break;
  }
  return limit_and_write(output, len);
}

// The second resampler (8000 to 4000 Hz) works in place.
int block_chain::through_second(int16_t* samples, int n) {
  if (second_) n = resample(second_.get(), samples, samples, &n);
  return encode_and_write(samples, n);
}

// Converts what the first resampler has queued, an area at a time, and runs
// it through the rest of the chain.
int block_chain::run_batch() {
  while (resample_queued(first_.get()) > 0) {
    const int n = resample_take(first_.get(), layout_.resampled, layout_.capacity);
    if (n == 0) return CHAIN_GO_ON;
    if (int r = through_second(layout_.resampled, n); r != CHAIN_GO_ON) return r;
  }
  return CHAIN_GO_ON;
}

// Runs what `held` still holds back through `rest` of the chain, an area at
// a time, until it is empty or the chain ends.
int block_chain::drain(resampler* held, int (block_chain::*rest)(int16_t*, int)) {
  for (;;) {
    int n = layout_.capacity;
    if (resample_flush(held, layout_.resampled, &n) <= 0) return CHAIN_GO_ON;
    if (int r = (this->*rest)(layout_.resampled, n); r != CHAIN_GO_ON) return r;
  }
}

// End of a stream at one rate. The second resampler's stream goes on.
int block_chain::drain_first() {
  if (!first_ || !encodes() || limit_reached()) return CHAIN_GO_ON;
  if (const int r = run_batch(); r != CHAIN_GO_ON) return r;
  return drain(first_.get(), &block_chain::through_second);
}

int block_chain::open(const chain_settings& s) {
  owner_ = s.owner;
  out_path_ = s.out_path;
  row_ = output_type_of(s.type);
  flags_ = row_ ? flags_of(*row_) : 0;
  layout_ = s.layout;
  // Normalizing writes raw PCM, which the post-pass normalizes and encodes.
  normalize_ = s.normalize;
  const bool normalizing = row_ && normalizes(*row_, normalize_);
  if (normalizing && row_->encoding == out_encoding::g722) {
    post_ = post_pass::normalize_g722;
  } else if (normalizing && row_->encoding == out_encoding::celt) {
    post_ = post_pass::normalize_celt;
  } else if (normalizing) {
    post_ = post_pass::normalize;
  }
  limit_ = limit_bytes(s.limit_kb, raw_per_output_byte(row_, s.normalize));
  written_cap_ = chain_written_cap(s.type, s.normalize);
  normalizer_init(&normalizer_);

  errno = 0;
  out_.reset(std::fopen(out_path_, "wb"));
  if (!out_) return report_failure(owner_, "open", out_path_);
  std::setvbuf(out_.get(), out_buffer_, _IOFBF, sizeof out_buffer_);
  if (row_ == nullptr) return 0;
  if (int r = make_encoder()) return r;
  if (s.rate != 0 && (flags_ & OUT_RESAMPLED)) {
    if (make_first(s.rate) != 0) {
      std::fprintf(stderr, "%s: can't initialize resampler\n", owner_);
      return -22;
    }
  }
  if (flags_ & OUT_4K) {
    second_.reset(resample_init(8000, 4000));
    if (!second_) return -22;
  }
  if (row_->header_size > 0) {
    if (int r = write_header()) return r;
  }
  if (normalize_ && !row_->normalizable) {
    std::fprintf(stderr, "%s: convert to pcma: normalizing not supported\n", owner_);
    normalize_ = false;
  }
  encoding_ = normalizing ? out_encoding::pcm : row_->encoding;
  return 0;
}

int block_chain::set_rate(uint32_t rate) {
  if (!(flags_ & OUT_RESAMPLED) || (first_ && rate == rate_)) return CHAIN_GO_ON;
  if (const int r = drain_first(); r != CHAIN_GO_ON) return r;
  first_.reset();
  return make_first(rate);
}

int block_chain::block(int16_t* read_pos, int n, int channels) {
  if (mixes_down() && channels > 1) n = convert_to_mono(read_pos, read_pos, n, channels);
  if (!encodes()) return -1;
  if (batching_) {
    if (resample_queue(first_.get(), read_pos, n) != n) return CHAIN_GO_ON;
    return resample_queued(first_.get()) >= CHAIN_BATCH_VALUES ? run_batch() : CHAIN_GO_ON;
  }
  int16_t* samples = read_pos;
  if (first_) {
    samples = layout_.resampled;
    n = resample(first_.get(), samples, read_pos, &n);
  }
  return through_second(samples, n);
}

int block_chain::block_values(int values, int channels) const {
  const int frame = mixes_down() && channels > 1 ? channels : 1;
  int frames = values / frame;
  if (first_)
    frames = std::min(frames, std::max(1, resample_max_input(first_.get(), layout_.capacity)));
  return frames * frame;
}

int block_chain::finish() {
  const int r = drain_first();
  if (r != CHAIN_GO_ON || !second_ || !encodes() || limit_reached()) return r;
  return drain(second_.get(), &block_chain::encode_and_write);
}

int block_chain::close_output() {
  if (!out_) return 0;
  errno = 0;
  if (std::fclose(out_.release()) != 0) return failed("write");
  return 0;
}

int32_t block_chain::run_post_pass() {
  if (total_ <= 0 || post_ == post_pass::none) return reported(total_);
  if (post_ == post_pass::normalize_g722) {
    // One pass over the raw PCM: each block scaled, then encoded behind
    // the read position.
    normalizer_gain gain(&normalizer_);
    return g722_rewrite_file(NORMALIZER_NAME, out_path_, &gain);
  }
  if (post_ == post_pass::normalize_celt) {
    // Raw PCM of up to eight times the output cap: normalized as the 64-bit
    // file it is, then encoded to at most the cap.
    const int64_t raw = normalizer_rewrite(&normalizer_, out_path_);
    if (raw <= 0) return static_cast<int32_t>(raw);
    return celt_.file(celt_encoder_.get(), out_path_, CELT_FRAME_SAMPLES);
  }
  return normalizer_file(&normalizer_, out_path_);
}

int64_t chain_written_cap(uint32_t type, bool normalize) {
  return CHAIN_MAX_OUTPUT * raw_per_output_byte(output_type_of(type), normalize);
}

int32_t block_chain::end(int32_t status) {
  const int closed = close_output();
  if (status < 0) return status;
  if (closed < 0) return closed;
  return run_post_pass();
}
