// G.711 A-law with the bits of every byte reversed, as the device stores it.
#pragma once

#include <cstdint>

// The A-law code of one 16-bit sample, in the standard bit order.
int alaw_from_linear(int sample);

// One bit-reversed A-law byte per sample; out may be the same memory as in.
// Returns count.
int alaw_encode_block(uint8_t* out, const int16_t* in, int count);
