#include "codec/g722.h"

#include <new>

#include "codec/g722_pairs.h"

#include "platform/cpu_neon.h"

g722_state* g722_new() { return new (std::nothrow) g722_state{}; }

void g722_free(g722_state* state) { delete state; }

bool g722::vector_arithmetic() {
#if G722_PLAIN && G722_VECTOR
  return cpu_has_neon();
#else
  return G722_VECTOR;
#endif
}

// The carried sample and the call's first one make the first pair; the pairs
// that follow go through in one run, and an odd sample at the end waits for
// the next call.
int g722_encode(g722_state* state, uint8_t* out, const int16_t* in, int count) {
  if (count <= 0) return 0;
  // The sample an odd count leaves over, taken before any byte is written.
  const int16_t last = in[count - 1];
  int n = 0;
  if (state->carry) {
    const int16_t pair[2] = {state->carried, in[0]};
    g722::encode_pairs(*state, out, pair, 1);
    ++in;
    --count;
    n = 1;
  }
  const int pairs = count / 2;
  if (pairs > 0) g722::encode_pairs(*state, out + n, in, pairs);
  n += pairs;
  state->carry = static_cast<int16_t>(count % 2);
  if (count % 2) state->carried = last;
  return n;
}
