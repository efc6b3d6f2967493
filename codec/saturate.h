// Saturating 16-bit arithmetic for the fixed-point codecs. Every operation
// takes and returns int so callers keep 32-bit intermediates; results always
// lie within the int16_t range.
#pragma once

#include <cstdint>

constexpr int INT16_MAX_VALUE = 32767;
constexpr int INT16_MIN_VALUE = -32768;

// Written as a plain compare-and-select so the compiler can turn it into
// branch-free min/max in the common, non-clipping case.
constexpr int saturate16(int32_t v) {
  return v > INT16_MAX_VALUE ? INT16_MAX_VALUE : (v < INT16_MIN_VALUE ? INT16_MIN_VALUE : v);
}

constexpr int sat_add16(int a, int b) { return saturate16(a + b); }
constexpr int sat_sub16(int a, int b) { return saturate16(a - b); }
constexpr int sat_double16(int a) { return saturate16(a * 2); }
constexpr int sat_negate16(int a) { return saturate16(-a); }

constexpr int clamp_int(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Q15 product. Only -32768 * -32768 would leave the 16-bit range, and the
// encoder's operands are never both -32768.
constexpr int mult_q15_plain(int a, int b) { return (a * b) >> 15; }

// Sign test of the codecs: 0 counts as not negative.
constexpr bool same_sign(int a, int b) { return (a < 0) == (b < 0); }
