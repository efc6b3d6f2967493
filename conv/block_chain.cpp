#include "conv/block_chain.h"

#include <algorithm>
#include <cerrno>

#include "conv/output_types.h"
#include "shared/failure.h"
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

// Raw PCM bytes written per output byte: the encoding's factor while its
// post-pass encodes what the chain writes.
int64_t raw_per_output_byte(const output_type* row, bool normalize) {
  return row && normalizes(*row, normalize) ? row->encoding->normalized_factor : 1;
}

}  // namespace

int block_chain::failed(const char* what) {
  write_failed_ = true;
  return report_failure(owner_, what, out_path_);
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

// The row's header; a positive limit counts it.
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
    len = cut_ ? cut_(output, len, room) : room;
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
  if (normalizing_) normalizer_addstatistic(&normalizer_, samples, n);
  if (encode_) {
    len = encode_(encoder_, samples, n);
    output -= lead_;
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
  if (!first_ || !makes_blocks_ || limit_reached()) return CHAIN_GO_ON;
  if (const int r = run_batch(); r != CHAIN_GO_ON) return r;
  return drain(first_.get(), &block_chain::through_second);
}

int block_chain::open(const chain_settings& s) {
  owner_ = s.owner;
  out_path_ = s.out_path;
  row_ = output_type_of(s.type);
  flags_ = row_ ? flags_of(*row_) : 0;
  makes_blocks_ = row_ && row_->encoding->stage == nullptr;
  layout_ = s.layout;
  // Normalizing writes raw PCM, which the record's post-pass normalizes and
  // encodes.
  normalizing_ = makes_blocks_ && normalizes(*row_, s.normalize);
  limit_ = limit_bytes(s.limit_kb, raw_per_output_byte(row_, s.normalize));
  written_cap_ = chain_written_cap(s.type, s.normalize);
  normalizer_init(&normalizer_);

  errno = 0;
  out_.reset(std::fopen(out_path_, "wb"));
  if (!out_) return report_failure(owner_, "open", out_path_);
  std::setvbuf(out_.get(), out_buffer_, _IOFBF, sizeof out_buffer_);
  if (row_ == nullptr) return 0;
  encoder_.record = row_->encoding;
  encoder_.row = row_;
  if (row_->encoding->open) {
    if (int r = row_->encoding->open(encoder_, owner_)) return r;
  }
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
  if (s.normalize && !row_->encoding->normalizable)
    std::fprintf(stderr, "%s: convert to %s: normalizing not supported\n", owner_, row_->name);
  if (!normalizing_) {
    encode_ = row_->encoding->encode;
    cut_ = row_->encoding->cut;
    lead_ = row_->encoding->lead;
  }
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
  if (!makes_blocks_) return -1;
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
  if (r != CHAIN_GO_ON || !second_ || !makes_blocks_ || limit_reached()) return r;
  return drain(second_.get(), &block_chain::encode_and_write);
}

int block_chain::close_output() {
  if (!out_) return 0;
  errno = 0;
  if (std::fclose(out_.release()) != 0) return failed("write");
  return 0;
}

int32_t block_chain::run_post_pass() {
  // Without a post-pass the bytes written stay within the cap, which 32
  // bits say.
  if (total_ <= 0 || !normalizing_) return static_cast<int32_t>(total_);
  return row_->encoding->normalized_post_pass(encoder_, &normalizer_, out_path_);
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
