// Constant tables of the G.722 sub-band ADPCM encoder, named after the
// Recommendation's short names.
#pragma once

#include <array>
#include <cstdint>

namespace g722 {

// Transmit QMF coefficients h0..h23 (units of 2^-13), doubled: the input is
// halved before it enters the delay line, which keeps both 32-bit sums clear
// of overflow while the result keeps the standard's scale.
constexpr std::array<int16_t, 24> qmf_h = {
       3,  -11,  -11,   53,   12, -156,   32,  362,
    -210, -805,  951, 3876, 3876,  951, -805, -210,
     362,   32, -156,   12,   53,  -11,  -11,    3,
};
constexpr std::array<int16_t, 24> qmf_c = [] {
  std::array<int16_t, 24> c{};
  for (int i = 0; i < 24; ++i) c[i] = static_cast<int16_t>(2 * qmf_h[i]);
  return c;
}();

// Decision levels of the 6-bit lower-band quantizer, Q6(1)..Q6(29); entry 0 unused.
constexpr int q6_levels = 29;
constexpr std::array<int16_t, q6_levels + 1> q6 = {
       0,   35,   72,  110,  150,  190,  233,  276,
     323,  370,  422,  473,  530,  587,  650,  714,
     786,  858,  940, 1023, 1121, 1219, 1339, 1458,
    1612, 1765, 1980, 2195, 2557, 2919,
};

// Lower-band codes by interval number MIL (1..30): ilp for a difference of 0
// or more, iln for a negative one. Entry 0 unused.
constexpr std::array<uint8_t, 31> ilp = [] {
  std::array<uint8_t, 31> t{};
  for (int mil = 1; mil <= 30; ++mil) t[mil] = static_cast<uint8_t>(62 - mil);
  return t;
}();
constexpr std::array<uint8_t, 31> iln = [] {
  std::array<uint8_t, 31> t{};
  t[1] = 63;
  t[2] = 62;
  for (int mil = 3; mil <= 30; ++mil) t[mil] = static_cast<uint8_t>(34 - mil);
  return t;
}();

// Output levels of the 4-bit lower-band inverse quantizer, by level number.
constexpr std::array<int16_t, 8> qq4 = {0, 150, 323, 530, 786, 1121, 1612, 2557};

// Log scale factor increments of the lower band, by the same level number.
constexpr std::array<int16_t, 8> wl = {-60, -30, 58, 172, 334, 538, 1198, 3042};

// Level number of RIL = IL >> 2: 8 - RIL below 8 (negative levels), 15 - RIL from 8 on.
constexpr std::array<uint8_t, 16> rl42 = {0, 7, 6, 5, 4, 3, 2, 1, 7, 6, 5, 4, 3, 2, 1, 0};

// 8 x the signed QQ4 level of each RIL, the operand of the Q15 product with
// DETL: == (RIL < 8 ? -8 : 8) * qq4[rl42[RIL]].
constexpr std::array<int16_t, 16> qm4 = [] {
  std::array<int16_t, 16> t{};
  for (int ril = 0; ril < 16; ++ril)
    t[ril] = static_cast<int16_t>((ril < 8 ? -8 : 8) * qq4[rl42[ril]]);
  return t;
}();

// Higher band, indexed by IH (0..3): output level of QQ2 (negative for IH 0
// and 1) and the log scale factor increment WH.
constexpr std::array<int16_t, 4> qq2 = {-926, -202, 926, 202};
constexpr std::array<int16_t, 4> wh = {798, -214, 798, -214};
// 8 x QQ2(IH), the operand of the Q15 product with DETH.
constexpr std::array<int16_t, 4> qm2 = {-7408, -1616, 7408, 1616};
static_assert(qm2[0] == 8 * qq2[0] && qm2[1] == 8 * qq2[1] && qm2[2] == 8 * qq2[2] &&
              qm2[3] == 8 * qq2[3]);

// Log-to-linear table, ILB(i) = 2048 * 2^(i/32) rounded.
constexpr std::array<int16_t, 32> ilb = {
    2048, 2093, 2139, 2186, 2233, 2282, 2332, 2383,
    2435, 2489, 2543, 2599, 2656, 2714, 2774, 2834,
    2896, 2960, 3025, 3091, 3158, 3228, 3298, 3371,
    3444, 3520, 3597, 3676, 3756, 3838, 3922, 4008,
};

// T(k) = (ILB(k mod 32) >> (10 - k/32)) - 1, T(352) = 2 * ILB(0) - 1: a scale
// factor is (T(k) + 1) * 4, so the run-time work is one lookup.
constexpr int t_size = 353;
constexpr std::array<int16_t, t_size> make_scale_table() {
  std::array<int16_t, t_size> t{};
  for (int k = 0; k < t_size - 1; ++k)
    t[k] = static_cast<int16_t>((ilb[k % 32] >> (10 - k / 32)) - 1);
  t[t_size - 1] = static_cast<int16_t>(2 * ilb[0] - 1);
  return t;
}
constexpr std::array<int16_t, t_size> t_scale = make_scale_table();

}  // namespace g722
