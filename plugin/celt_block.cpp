#include "plugin/celt_block.h"

#include <algorithm>
#include <cstring>

namespace {

// True when [begin, end) reaches into the unread samples [unread, last): the
// record would destroy input the loop still has to copy.
bool overlays_unread(const uint8_t* begin, const uint8_t* end, const int16_t* unread,
                     const int16_t* last) {
  const auto b = reinterpret_cast<uintptr_t>(begin);
  const auto e = reinterpret_cast<uintptr_t>(end);
  const auto u = reinterpret_cast<uintptr_t>(unread);
  const auto l = reinterpret_cast<uintptr_t>(last);
  return u < l && b < l && u < e;
}

}  // namespace

int celt_block_encode(celt_frame_encoder* state, uint8_t* out, const int16_t* samples, int count) {
  int placed = 0;
  int read = 0;
  while (read < count) {
    const int take = std::min(CELT_FRAME_SAMPLES - state->fill, count - read);
    std::memcpy(state->frame + state->fill, samples + read, sizeof(int16_t) * take);
    state->fill += take;
    read += take;
    if (state->fill < CELT_FRAME_SAMPLES) break;
    // Record k ends 40 k bytes after out; the first unread sample then lies
    // lead + 2 * (160 k - carried) bytes after it. With a lead of
    // CELT_MIN_LEAD or more (as the converters give) this never triggers; a
    // caller that places out elsewhere gets the records that fit and loses
    // the rest.
    if (overlays_unread(out + placed, out + placed + CELT_RECORD_BYTES, samples + read,
                        samples + count)) {
      state->fill = 0;
      return placed;
    }
    placed += celt_frame_encoder_record(state, out + placed);
  }
  return placed;
}
