#include "codec/speex_stage.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "codec/codec_wrapper.h"
#include "shared/failure.h"
#include "shared/file_rewriter.h"
#include "shared/owners.h"
#include "shared/size_result.h"

namespace {

constexpr const char* SPEEX_STAGE = "speex_encoder";
constexpr int32_t SPEEX_ERR_CODEC = -119;
constexpr int32_t SPEEX_ERR_NOMEM = -12;
// The largest PCM limit in KiB whose bytes a signed 32-bit size still says:
// stage one's output stays within the output cap.
constexpr int64_t SPEEX_MAX_PCM_KB = INT32_MAX / 1024;

using scoped_encoder = owner<codec_encoder, CodecWrapper_DeleteEncoder>;

uint32_t samples_per_frame(const codec_info& info) {
  return (info.sample_rate * info.frame_duration) / 10000u;
}

// Whole frames of PCM in, one record per frame out: the encoded frame,
// behind its length byte in TAM framing. A frame split across two blocks is
// gathered in the frame buffer; a partial frame at the end is dropped.
class speex_pass : public rewrite_pass {
 public:
  speex_pass(codec_encoder* encoder, const codec_info& info, uint8_t* frame,
             const volatile sig_atomic_t* stop, bool tam)
      : encoder_(encoder),
        samples_(samples_per_frame(info)),
        frame_bytes_(2 * samples_),
        max_bytes_(static_cast<int>(info.max_frame_bytes)),
        pcm_(frame),
        area_(frame + frame_bytes_),
        stop_(stop),
        length_bytes_(tam ? 1 : 0) {}

  size_t block_bytes() const override { return REWRITE_BLOCK / frame_bytes_ * frame_bytes_; }

  // Records start REWRITE_LEAD bytes before the block: one record is
  // smaller than that, so a frame that completes on a block's first bytes
  // never has its record written over PCM still to be read.
  rewrite_placed apply(uint8_t* block, size_t length) override {
    uint8_t* const out = block - REWRITE_LEAD;
    size_t placed = 0;
    for (size_t used = 0; used < length && !stopped_;) {
      const size_t take = std::min(frame_bytes_ - filled_, length - used);
      std::memcpy(pcm_ + filled_, block + used, take);
      filled_ += take;
      used += take;
      if (filled_ < frame_bytes_) break;
      filled_ = 0;
      if (*stop_) {
        stopped_ = true;
        break;
      }
      placed += encode_frame(out + placed);
    }
    return {out, placed};
  }

  bool stopped() const override { return stopped_; }

 private:
  size_t encode_frame(uint8_t* out) {
    int len = max_bytes_;
    encoder_->encode(encoder_, reinterpret_cast<const int16_t*>(pcm_), static_cast<int>(samples_),
                     area_ + length_bytes_, &len);
    if (len <= 0) return 0;
    if (length_bytes_ > 0) area_[0] = static_cast<uint8_t>(len);
    const size_t record = static_cast<size_t>(len) + length_bytes_;
    std::memcpy(out, area_, record);
    return record;
  }

  codec_encoder* encoder_;
  size_t samples_;
  size_t frame_bytes_;
  int max_bytes_;
  uint8_t* pcm_;   ///< the frame being gathered
  uint8_t* area_;  ///< one encoded record
  const volatile sig_atomic_t* stop_;
  size_t length_bytes_;  ///< before each frame: 1 in TAM framing, else 0
  size_t filled_ = 0;
  bool stopped_ = false;
};

// Empties the file after a failure, so that no half-encoded output is left;
// a success leaves it as the pass cut it. The failure already reported is
// the result whether or not the emptying works: a missing file, whose open
// said why, stays missing.
int32_t empty_after_failure(const char* path, int32_t result) {
  if (result < 0) {
    [[maybe_unused]] const int emptied = ::truncate(path, 0);
  }
  return result;
}

}  // namespace

int32_t speex_codec_limit(uint32_t limit_kb, bool tam, uint32_t codec) {
  codec_info info;
  const bool known = CodecWrapper_GetCodecInfo(codec, &info) == 0;
  // A frame size of 0 bytes gives no ratio; treated like missing information.
  const uint32_t record_bytes = known ? info.max_frame_bytes + (tam ? 1u : 0u) : 0;
  if (record_bytes == 0) {
    std::fprintf(stderr, "%s: can't get encoder-info\n", "speex_codec_limit");
    return SPEEX_ERR_CODEC;
  }
  // In 64 bits: a large request must not wrap into a small one.
  const int64_t pcm_kb = int64_t{limit_kb} * samples_per_frame(info) / record_bytes * 2;
  return static_cast<int32_t>(std::min(pcm_kb, SPEEX_MAX_PCM_KB));
}

int32_t speex_encoder(const char* path, const char* out_path, const volatile sig_atomic_t* stop,
                      bool tam, uint32_t codec) {
  codec_info info;
  if (CodecWrapper_GetCodecInfo(codec, &info) != 0) {
    std::fprintf(stderr, "%s: can't get encoder-info\n", SPEEX_STAGE);
    return SPEEX_ERR_CODEC;
  }
  const bool in_place = out_path == nullptr;
  scoped_encoder encoder(CodecWrapper_CreateEncoder(codec));
  if (!encoder) {
    std::fprintf(stderr, "%s: can't create encoder\n", SPEEX_STAGE);
    return in_place ? empty_after_failure(path, SPEEX_ERR_CODEC) : SPEEX_ERR_CODEC;
  }
  std::unique_ptr<uint8_t[]> frame(new (std::nothrow) uint8_t[samples_per_frame(info) * 4]);
  if (!frame) {
    std::fprintf(stderr, "%s: cant't alloc memory\n", SPEEX_STAGE);
    return in_place ? empty_after_failure(path, SPEEX_ERR_NOMEM) : SPEEX_ERR_NOMEM;
  }
  speex_pass pass(encoder.get(), info, frame.get(), stop, tam);
  const int64_t written = in_place ? rewrite_file(SPEEX_STAGE, path, pass)
                                   : rewrite_into(SPEEX_STAGE, path, out_path, pass);
  const int32_t result =
      size_result(written, SPEEX_STAGE, in_place ? path : out_path, size_overflow::failed_write);
  return in_place ? empty_after_failure(path, result) : result;
}
