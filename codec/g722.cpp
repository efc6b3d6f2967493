#include "codec/g722.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "codec/g722_tables.h"
#include "codec/saturate.h"

#if defined(__SSE2__) && !defined(VOXLATHE_G722_PORTABLE)
#define G722_SSE2 1
#include <emmintrin.h>
#else
#define G722_SSE2 0
#endif

using namespace g722;

namespace {

inline int16_t i16(int v) { return static_cast<int16_t>(v); }

// Eight 16-bit lanes. The predictors, the QUANTL search and the QMF run in
// SSE2, which every x86-64 has; other targets get the same arithmetic in
// plain code.
#if G722_SSE2
using lanes = __m128i;
inline lanes load_lanes(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store_lanes(int16_t* p, lanes v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
#else
struct lanes {
  int16_t v[8];
};
inline lanes load_lanes(const int16_t* p) {
  lanes r;
  std::memcpy(r.v, p, sizeof r.v);
  return r;
}
inline void store_lanes(int16_t* p, lanes v) { std::memcpy(p, v.v, sizeof v.v); }
#endif

// UPZERO, DELAYA of the differences and FILTEZ of one band. Lanes 0 to 5 of
// d hold D1..D6 and of b hold B1..B6; lanes 6 and 7 are scratch that no
// result reads. d0 is the new quantized difference; the result is the new SZ
// (in lane 0 of the vector form).
//
// Every operand is a 16-bit value and the arithmetic is exact in 16 bits:
// (B * 255) >> 8 is B + floor(-B / 256), the high half of B * -256, and lies
// within +-32640, so adding +-128 stays in range; (2 * D * B) >> 15 is
// floor(D * B / 2^14), four times the high half of D * B plus the top two
// bits of its low half, and with |D| <= 10228 it fits in 16 bits.
#if G722_SSE2
inline __m128i zero_predictor(__m128i& d, __m128i& b, int d0) {
  // Sign test on D before it moves: -1 where D and d0 differ, so that
  // (step ^ m) - m is -step there and step elsewhere.
  const __m128i step = _mm_set1_epi16(d0 == 0 ? 0 : 128);
  const __m128i m = _mm_srai_epi16(_mm_xor_si128(d, _mm_set1_epi16(i16(d0))), 15);
  const __m128i wd = _mm_sub_epi16(_mm_xor_si128(step, m), m);
  b = _mm_add_epi16(_mm_add_epi16(b, _mm_mulhi_epi16(b, _mm_set1_epi16(-256))), wd);
  d = _mm_insert_epi16(_mm_slli_si128(d, 2), d0, 0);
  const __m128i term = _mm_add_epi16(_mm_slli_epi16(_mm_mulhi_epi16(d, b), 2),
                                     _mm_srli_epi16(_mm_mullo_epi16(d, b), 14));
  // Saturating sum from the sixth tap down to the first, one tap per step,
  // in the order whose intermediate clipping the result depends on.
  __m128i s = _mm_adds_epi16(term, _mm_srli_si128(term, 2));
  s = _mm_adds_epi16(term, _mm_srli_si128(s, 2));
  s = _mm_adds_epi16(term, _mm_srli_si128(s, 2));
  s = _mm_adds_epi16(term, _mm_srli_si128(s, 2));
  return _mm_adds_epi16(term, _mm_srli_si128(s, 2));
}
#else
inline int zero_predictor(lanes& d, lanes& b, int d0) {
  const int step = d0 == 0 ? 0 : 128;
  for (int i = 0; i < 6; ++i) {
    const int wd = same_sign(d.v[i], d0) ? step : -step;
    b.v[i] = i16(((b.v[i] * 255) >> 8) + wd);
  }
  for (int i = 5; i >= 1; --i) d.v[i] = d.v[i - 1];
  d.v[0] = i16(d0);
  int sz = 0;
  for (int i = 5; i >= 0; --i) sz = sat_add16(sz, mult_q15_plain(2 * d.v[i], b.v[i]));
  return sz;
}
#endif

// Lanes 0 to 5 from words 1 to 6 of a coefficient or difference array, and back.
inline lanes load_taps(const int16_t* w) {
  int16_t t[8] = {};
  std::memcpy(t, w + 1, 6 * sizeof(int16_t));
  return load_lanes(t);
}
inline void store_taps(int16_t* w, lanes v) {
  int16_t t[8];
  store_lanes(t, v);
  std::memcpy(w + 1, t, 6 * sizeof(int16_t));
}

// Magnitude used by the quantizers: el for el >= 0, else -el - 1.
inline int quantizer_magnitude(int e) { return e ^ (e >> 31); }

// QUANTL's interval MIL: the smallest k with wd < (Q6(k) * DETL) >> 12, 30
// when there is none. The thresholds rise with k, so the lanes where wd lies
// below its threshold form one run up to the top, and MIL is one more than
// the position of the first; bit 29 stands for "none". The vector form takes
// wd in every lane.
#if G722_SSE2
// Q6(1)..Q6(29) times 16 in lanes 0 to 28 of four vectors, lanes 29 to 31 0.
// (Q6(k) * 16 * DETL) >> 16 is (Q6(k) * DETL) >> 12 exactly, and with
// Q6(k) * 16 <= 46704 and DETL <= 16384 both are unsigned 16-bit operands.
constexpr std::array<uint16_t, 32> q6_scaled = [] {
  std::array<uint16_t, 32> t{};
  for (int k = 1; k <= q6_levels; ++k) t[k - 1] = static_cast<uint16_t>(q6[k] * 16);
  return t;
}();

inline int lower_interval(__m128i w, int detl) {
  const __m128i scale = _mm_set1_epi16(i16(detl));
  const auto* q = reinterpret_cast<const __m128i*>(q6_scaled.data());
  // Thresholds are at most 11676 and wd at most 32767: a signed compare is right.
  const __m128i c0 = _mm_cmpgt_epi16(_mm_mulhi_epu16(_mm_loadu_si128(q + 0), scale), w);
  const __m128i c1 = _mm_cmpgt_epi16(_mm_mulhi_epu16(_mm_loadu_si128(q + 1), scale), w);
  const __m128i c2 = _mm_cmpgt_epi16(_mm_mulhi_epu16(_mm_loadu_si128(q + 2), scale), w);
  const __m128i c3 = _mm_cmpgt_epi16(_mm_mulhi_epu16(_mm_loadu_si128(q + 3), scale), w);
  const unsigned below = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(c0, c1))) |
                         static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(c2, c3))) << 16;
  return std::countr_zero(below | 1u << q6_levels) + 1;
}
#else
inline int lower_interval(int wd, int detl) {
  int mil = 1;
  while (mil <= q6_levels && wd >= (q6[mil] * detl) >> 12) ++mil;
  return mil;
}
#endif

// What the lower band needs of its code, by interval MIL (1 to 30) plus 32
// for a negative difference: IL, 8 x the signed QQ4 level of RIL = IL >> 2,
// and the WL increment, so that one lookup replaces a chain of three.
struct lower_code {
  uint8_t il;
  int16_t level;
  int16_t increment;
};
constexpr std::array<lower_code, 64> lower_codes = [] {
  std::array<lower_code, 64> t{};
  for (int mil = 1; mil <= 30; ++mil) {
    for (int negative = 0; negative < 2; ++negative) {
      const int il = negative ? iln[mil] : ilp[mil];
      t[mil + 32 * negative] = {static_cast<uint8_t>(il), qm4[il >> 2], wl[rl42[il >> 2]]};
    }
  }
  return t;
}();

// The quantizer half of blocks 1 to 3 of each band, on the scale factors
// kept as plain ints; the predictors live with the encoder.
struct scales {
  int detl, nbl, deth, nbh;

  // QUANTL on the difference el and its magnitude wd (the vector form holds
  // it in every lane), then INVQAL with the scale factor of before this
  // sample, LOGSCL and SCALEL. Returns IL; dq is the quantized difference.
  template <typename Magnitude>
  int lower(int el, Magnitude wd, int& dq) {
    const lower_code& code = lower_codes[lower_interval(wd, detl) + (el < 0 ? 32 : 0)];
    dq = mult_q15_plain(code.level, detl);
    // at most 3042 + 18288, so the sum needs no saturation
    nbl = clamp_int(code.increment + ((nbl * 127) >> 7), 0, 18432);
    detl = (t_scale[(nbl >> 6) + 64] + 1) * 4;
    return code.il;
  }

  // QUANTH, INVQAH, LOGSCH and SCALEH likewise. Returns IH.
  int higher(int eh, int& dq) {
    const bool outer = quantizer_magnitude(eh) >= (564 * deth) >> 12;
    const int ih = (eh >= 0 ? 2 : 0) + (outer ? 0 : 1);
    dq = mult_q15_plain(qm2[ih], deth);
    // at most 798 + 22352, so the sum needs no saturation
    nbh = clamp_int(wh[ih] + ((nbh * 127) >> 7), 0, 22528);
    deth = (t_scale[nbh >> 6] + 1) * 4;
    return ih;
  }
};

// Transmit QMF on the window w[0..23] of halved samples, oldest first (the
// delay line x23..x0): A + B and A - B, the even and odd taps' sums, shifted
// to the band signals, XL in the low and XH in the high half of the result.
// Every sum stays within 16384 * 25928 < 2^31, and so XL and XH within 15 bits.
struct qmf_taps {
  int16_t sum[24];   // c(j) against x(j)
  int16_t diff[24];  // c(j) for even j, -c(j) for odd j
};
constexpr qmf_taps qmf_window = [] {
  qmf_taps t{};
  for (int m = 0; m < 24; ++m) {
    const int j = 23 - m;
    t.sum[m] = qmf_c[j];
    t.diff[m] = static_cast<int16_t>(j % 2 == 0 ? qmf_c[j] : -qmf_c[j]);
  }
  return t;
}();

inline int32_t qmf_split(const int16_t* w) {
#if G722_SSE2
  const __m128i x0 = load_lanes(w);
  const __m128i x1 = load_lanes(w + 8);
  const __m128i x2 = load_lanes(w + 16);
  const __m128i sum = _mm_add_epi32(
      _mm_add_epi32(_mm_madd_epi16(x0, load_lanes(qmf_window.sum)),
                    _mm_madd_epi16(x1, load_lanes(qmf_window.sum + 8))),
      _mm_madd_epi16(x2, load_lanes(qmf_window.sum + 16)));
  const __m128i diff = _mm_add_epi32(
      _mm_add_epi32(_mm_madd_epi16(x0, load_lanes(qmf_window.diff)),
                    _mm_madd_epi16(x1, load_lanes(qmf_window.diff + 8))),
      _mm_madd_epi16(x2, load_lanes(qmf_window.diff + 16)));
  // Fold both four-lane sums at once: lane 0 ends as A + B, lane 2 as A - B.
  const __m128i half = _mm_add_epi32(_mm_unpacklo_epi64(sum, diff), _mm_unpackhi_epi64(sum, diff));
  const __m128i total = _mm_srai_epi32(
      _mm_add_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(2, 3, 0, 1))), 15);
  const __m128i both = _mm_shuffle_epi32(total, _MM_SHUFFLE(2, 2, 2, 0));
  return _mm_cvtsi128_si32(_mm_packs_epi32(both, both));
#else
  int32_t sum = 0;
  int32_t diff = 0;
  for (int m = 0; m < 24; ++m) {
    sum += qmf_window.sum[m] * w[m];
    diff += qmf_window.diff[m] * w[m];
  }
  return static_cast<int32_t>(static_cast<uint16_t>(sum >> 15) |
                              static_cast<uint32_t>(static_cast<uint16_t>(diff >> 15)) << 16);
#endif
}

#if G722_SSE2
// (x * a) >> 15 of 16-bit lanes whose products stay below 2^30 in magnitude,
// so that the result fits: the high half doubled and the top bit of the low.
inline __m128i mult_q15_lanes(__m128i x, __m128i a) {
  return _mm_or_si128(_mm_slli_epi16(_mm_mulhi_epi16(x, a), 1),
                      _mm_srli_epi16(_mm_mullo_epi16(x, a), 15));
}

// The pole sections and the estimates of both bands side by side: lane 0 is
// the lower band, lane 1 the higher; the other lanes are scratch. Both bands
// adapt alike, and in 16-bit lanes every saturation is one instruction.
struct poles {
  __m128i a1, a2, p1, p2, r1, r2, s, sp, sz;

  static __m128i gather(int lo, int hi) {
    return _mm_cvtsi32_si128(static_cast<int>(static_cast<uint16_t>(lo) |
                                              static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16));
  }
  static void scatter(__m128i v, int16_t& lo, int16_t& hi) {
    const int both = _mm_cvtsi128_si32(v);
    lo = i16(both);
    hi = i16(both >> 16);
  }

  // Block 4 on the new quantized differences dq and the new zero-section
  // outputs new_sz. The quantized differences stay below 10229 in magnitude
  // (20456 * 16384 >> 15) and the pole coefficients within 27648, so every
  // product with a pole coefficient fits, and the sums written as plain
  // additions stay within 16 bits.
  void update(__m128i dq, __m128i new_sz) {
    // RECONS and PARREC, with the estimates of the previous sample
    const __m128i r0 = _mm_adds_epi16(s, dq);
    const __m128i p0 = _mm_adds_epi16(dq, sz);

    // The sign tests as masks, -1 where the signs differ.
    const __m128i differ1 = _mm_srai_epi16(_mm_xor_si128(p0, p1), 15);
    const __m128i differ2 = _mm_srai_epi16(_mm_xor_si128(p0, p2), 15);

    // UPPOL2: WD2 is the saturated 4 * A1, negated (saturating) when P0 and
    // P1 agree, shifted by 7. With a mask m of 0 or -1, (x ^ m) - m is x or
    // -x, and with a saturating subtraction the negation saturates too.
    const __m128i a1x2 = _mm_adds_epi16(a1, a1);
    const __m128i agree = _mm_xor_si128(differ1, _mm_set1_epi16(-1));
    const __m128i wd1 = _mm_subs_epi16(_mm_xor_si128(_mm_adds_epi16(a1x2, a1x2), agree), agree);
    const __m128i c128 = _mm_set1_epi16(128);
    const __m128i wd3 = _mm_add_epi16(_mm_srai_epi16(wd1, 7),
                                      _mm_sub_epi16(_mm_xor_si128(c128, differ2), differ2));
    // (A2 * 127) >> 7 is A2 + floor(-A2 / 128), the high half of A2 * -512
    const __m128i apl2 =
        _mm_add_epi16(wd3, _mm_add_epi16(a2, _mm_mulhi_epi16(a2, _mm_set1_epi16(-512))));
    a2 = _mm_min_epi16(_mm_max_epi16(apl2, _mm_set1_epi16(-12288)), _mm_set1_epi16(12288));

    // UPPOL1, limited by the new A2 to 15360 - A2 either way
    const __m128i c192 = _mm_set1_epi16(192);
    const __m128i apl1 = _mm_add_epi16(_mm_sub_epi16(_mm_xor_si128(c192, differ1), differ1),
                                       _mm_add_epi16(a1, _mm_mulhi_epi16(a1, _mm_set1_epi16(-256))));
    const __m128i c15360 = _mm_set1_epi16(15360);
    a1 = _mm_min_epi16(_mm_max_epi16(apl1, _mm_sub_epi16(a2, c15360)), _mm_sub_epi16(c15360, a2));
    p2 = p1;
    p1 = p0;

    // FILTEZ came from the zero sections; DELAYA of the reconstruction, FILTEP
    sz = new_sz;
    r2 = r1;
    r1 = r0;
    sp = _mm_adds_epi16(mult_q15_lanes(_mm_adds_epi16(r1, r1), a1),
                        mult_q15_lanes(_mm_adds_epi16(r2, r2), a2));

    // PREDIC
    s = _mm_adds_epi16(sp, sz);
  }
};

// The whole encoder in registers.
struct encoder {
  scales q;
  __m128i dl, bl, dh, bh;  // zero sections, lower and higher band
  poles x;
  int dlt0, dh0;           // the last quantized differences

  explicit encoder(const g722_state& st) {
    q = {st.detl, st.nbl, st.deth, st.nbh};
    dl = load_taps(st.dlt);
    bl = load_taps(st.bl);
    dh = load_taps(st.dh);
    bh = load_taps(st.bh);
    dlt0 = st.dlt[0];
    dh0 = st.dh[0];
    x.a1 = poles::gather(st.al[1], st.ah[1]);
    x.a2 = poles::gather(st.al[2], st.ah[2]);
    x.p1 = poles::gather(st.plt[1], st.ph[1]);
    x.p2 = poles::gather(st.plt[2], st.ph[2]);
    x.r1 = poles::gather(st.rlt[1], st.rh[1]);
    x.r2 = poles::gather(st.rlt[2], st.rh[2]);
    x.s = poles::gather(st.sl, st.sh);
    x.sp = poles::gather(st.spl, st.sph);
    x.sz = poles::gather(st.szl, st.szh);
  }

  // After at least one pair: D0 == D1, P0 == P1 and R0 == R1 then.
  void store(g722_state& st) const {
    st.detl = i16(q.detl);
    st.nbl = i16(q.nbl);
    st.deth = i16(q.deth);
    st.nbh = i16(q.nbh);
    store_taps(st.dlt, dl);
    store_taps(st.bl, bl);
    store_taps(st.dh, dh);
    store_taps(st.bh, bh);
    st.dlt[0] = i16(dlt0);
    st.dh[0] = i16(dh0);
    poles::scatter(x.a1, st.al[1], st.ah[1]);
    poles::scatter(x.a2, st.al[2], st.ah[2]);
    poles::scatter(x.p1, st.plt[1], st.ph[1]);
    poles::scatter(x.p2, st.plt[2], st.ph[2]);
    poles::scatter(x.r1, st.rlt[1], st.rh[1]);
    poles::scatter(x.r2, st.rlt[2], st.rh[2]);
    st.plt[0] = st.plt[1];
    st.ph[0] = st.ph[1];
    st.rlt[0] = st.rlt[1];
    st.rh[0] = st.rh[1];
    poles::scatter(x.s, st.sl, st.sh);
    poles::scatter(x.sp, st.spl, st.sph);
    poles::scatter(x.sz, st.szl, st.szh);
  }

  // One pair from the QMF's packed XL, XH; returns the output byte.
  uint8_t encode(int32_t xlh) {
    // SUBTRA of both bands, and the quantizers' magnitudes
    const __m128i e = _mm_subs_epi16(_mm_cvtsi32_si128(xlh), x.s);
    const __m128i wd = _mm_xor_si128(e, _mm_srai_epi16(e, 15));
    const int both = _mm_cvtsi128_si32(e);
    const int il = q.lower(i16(both), _mm_shuffle_epi32(_mm_shufflelo_epi16(wd, 0), 0), dlt0);
    const int ih = q.higher(both >> 16, dh0);
    const __m128i szl = zero_predictor(dl, bl, dlt0);
    const __m128i szh = zero_predictor(dh, bh, dh0);
    x.update(poles::gather(dlt0, dh0), _mm_unpacklo_epi16(szl, szh));
    return static_cast<uint8_t>(il + 64 * ih);
  }
};
#else
// One band's adaptive predictor. Only D0 == D1, P0 == P1 and R0 == R1 after
// a sample, so the copies are written back, not tracked.
struct predictor {
  lanes d, b;
  int d0;
  int a1, a2;
  int p1, p2;
  int r1, r2;
  int s, sp, sz;

  void load(const int16_t* a_, const int16_t* b_, const int16_t* d_, const int16_t* p_,
            const int16_t* r_, int s_, int sp_, int sz_) {
    b = load_taps(b_);
    d = load_taps(d_);
    d0 = d_[0];
    a1 = a_[1];
    a2 = a_[2];
    p1 = p_[1];
    p2 = p_[2];
    r1 = r_[1];
    r2 = r_[2];
    s = s_;
    sp = sp_;
    sz = sz_;
  }

  void store(int16_t* a_, int16_t* b_, int16_t* d_, int16_t* p_, int16_t* r_, int16_t& s_,
             int16_t& sp_, int16_t& sz_) const {
    store_taps(b_, b);
    store_taps(d_, d);
    d_[0] = i16(d0);
    a_[1] = i16(a1);
    a_[2] = i16(a2);
    p_[0] = p_[1] = i16(p1);
    p_[2] = i16(p2);
    r_[0] = r_[1] = i16(r1);
    r_[2] = i16(r2);
    s_ = i16(s);
    sp_ = i16(sp);
    sz_ = i16(sz);
  }

  // Block 4 on the new quantized difference dq: reconstruct, adapt and form
  // the next estimate s. The quantized differences stay below 10229 in
  // magnitude and the pole coefficients within 27648, so the products with a
  // pole coefficient never saturate.
  void update(int dq) {
    // RECONS and PARREC, with the estimate of the previous sample
    const int r0 = sat_add16(s, dq);
    const int p0 = sat_add16(dq, sz);

    // UPPOL2; the sum of at most 384 and (A2 * 127) >> 7 stays in range
    const bool p01 = same_sign(p0, p1);
    const int wd1 = saturate16(4 * a1);
    const int wd2 = (p01 ? sat_negate16(wd1) : wd1) >> 7;
    const int wd3 = wd2 + (same_sign(p0, p2) ? 128 : -128);
    const int new_a2 = clamp_int(wd3 + ((a2 * 127) >> 7), -12288, 12288);

    // UPPOL1, limited by the new A2
    const int apl1 = (p01 ? 192 : -192) + ((a1 * 255) >> 8);
    const int limit = 15360 - new_a2;
    a1 = clamp_int(apl1, -limit, limit);
    a2 = new_a2;
    p2 = p1;
    p1 = p0;

    // UPZERO, DELAYA and FILTEZ
    d0 = dq;
    sz = zero_predictor(d, b, dq);

    // DELAYA of the reconstruction, FILTEP
    r2 = r1;
    r1 = r0;
    sp = sat_add16(mult_q15_plain(sat_double16(r1), a1), mult_q15_plain(sat_double16(r2), a2));

    // PREDIC
    s = sat_add16(sp, sz);
  }
};

// The whole encoder in locals.
struct encoder {
  scales q;
  predictor lo, hi;

  explicit encoder(const g722_state& st) {
    q = {st.detl, st.nbl, st.deth, st.nbh};
    lo.load(st.al, st.bl, st.dlt, st.plt, st.rlt, st.sl, st.spl, st.szl);
    hi.load(st.ah, st.bh, st.dh, st.ph, st.rh, st.sh, st.sph, st.szh);
  }

  void store(g722_state& st) const {
    st.detl = i16(q.detl);
    st.nbl = i16(q.nbl);
    st.deth = i16(q.deth);
    st.nbh = i16(q.nbh);
    lo.store(st.al, st.bl, st.dlt, st.plt, st.rlt, st.sl, st.spl, st.szl);
    hi.store(st.ah, st.bh, st.dh, st.ph, st.rh, st.sh, st.sph, st.szh);
  }

  uint8_t encode(int32_t xlh) {
    // SUBTRA
    const int el = sat_sub16(i16(xlh), lo.s);
    const int eh = sat_sub16(xlh >> 16, hi.s);
    int dql, dqh;
    const int il = q.lower(el, quantizer_magnitude(el), dql);
    const int ih = q.higher(eh, dqh);
    lo.update(dql);
    hi.update(dqh);
    return static_cast<uint8_t>(il + 64 * ih);
  }
};
#endif

// Pairs filtered per step: the QMF runs over a block of them first, then the
// two ADPCM recursions, so the filter's loads never wait for its own stores.
constexpr int block_pairs = 128;
constexpr int history = 22;  // halved samples the QMF keeps between pairs

}  // namespace

g722_state* g722_new() { return new (std::nothrow) g722_state{}; }

void g722_free(g722_state* state) { delete state; }

int g722_encode(g722_state* state, uint8_t* out, const int16_t* in, int count) {
  if (count <= 0) return 0;
  // Work on a private copy: out may alias anything, and a local the output
  // cannot reach stays in registers. A block's samples are all read before
  // its bytes are written, and the bytes never catch up with the samples not
  // yet read, so out may be the input itself.
  g722_state st = *state;
  encoder enc(st);
  // The odd sample left at the end, read before any output can overwrite it.
  const int16_t last = in[count - 1];

  // line[0..21] is the history, oldest first; the block's halved samples follow.
  int16_t line[history + 2 * block_pairs];
  int32_t xlh[block_pairs];
  for (int i = 0; i < history; ++i) line[history - 1 - i] = st.qmf[2 + i];
  int filled = 0;
  if (st.carry) line[history + filled++] = i16(st.carried >> 1);

  const int16_t* const end = in + count;
  int n = 0;
  bool encoded = false;
  while (in < end) {
    const int take = static_cast<int>(std::min<ptrdiff_t>(2 * block_pairs - filled, end - in));
    for (int i = 0; i < take; ++i) line[history + filled + i] = i16(in[i] >> 1);
    in += take;
    filled += take;
    const int pairs = filled / 2;
    if (pairs == 0) break;
    for (int k = 0; k < pairs; ++k) xlh[k] = qmf_split(line + 2 * k);
    for (int k = 0; k < pairs; ++k) out[n + k] = enc.encode(xlh[k]);
    n += pairs;
    encoded = true;
    std::memmove(line, line + 2 * pairs, (history + filled - 2 * pairs) * sizeof(int16_t));
    filled -= 2 * pairs;
  }

  // Words 2 to 23 of the state's delay line are x0..x21 of the last line,
  // newest first; words 0 and 1 repeat x0 and x1, as the next pair's move
  // leaves them.
  for (int i = 0; i < history; ++i) st.qmf[2 + i] = line[history - 1 - i];
  st.qmf[0] = st.qmf[2];
  st.qmf[1] = st.qmf[3];
  st.carry = i16(filled);
  if (filled) st.carried = last;
  if (encoded) enc.store(st);
  *state = st;
  return n;
}
