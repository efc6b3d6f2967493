#include "plugin/celt_file_pass.h"

#include "boundary/celt_entry_points.h"
#include "shared/file_rewriter.h"
#include "shared/size_result.h"
#include "plugin/celt_block.h"

namespace {

constexpr const char* CELT_FILE_NAME = "celt_file_if";

// Whole frames per block, 40 bytes of records for every 320 of PCM. The
// records start REWRITE_LEAD bytes ahead of the block, at least the
// CELT_MIN_LEAD that a record needs so as never to lie over unread samples.
static_assert(REWRITE_LEAD >= CELT_MIN_LEAD);
class celt_pass : public rewrite_pass {
 public:
  explicit celt_pass(celt_frame_encoder* state) : state_(state) {}

  size_t block_bytes() const override {
    constexpr size_t FRAME_BYTES = CELT_FRAME_SAMPLES * sizeof(int16_t);
    return REWRITE_BLOCK / FRAME_BYTES * FRAME_BYTES;
  }

  rewrite_placed apply(uint8_t* block, size_t length) override {
    uint8_t* const out = block - REWRITE_LEAD;
    const int placed = celt_block_encode(state_, out, reinterpret_cast<const int16_t*>(block),
                                         static_cast<int>(length / sizeof(int16_t)));
    return {out, static_cast<size_t>(placed)};
  }

 private:
  celt_frame_encoder* state_;
};

}  // namespace

int celt_file_encode(celt_frame_encoder* state, const char* path) {
  celt_frame_encoder_reset(state);
  celt_pass pass(state);
  const int64_t size = rewrite_file(CELT_FILE_NAME, path, pass);
  // A final partial frame is dropped, not carried into a later call.
  state->fill = 0;
  return size_result(size, CELT_FILE_NAME, path, size_overflow::failed_write);
}
