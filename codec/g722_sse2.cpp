// The G.722 encoder in SSE2 lanes, which every x86-64 has: the predictors of
// both bands side by side, the QUANTL search over all decision levels at once
// and the QMF as multiply-adds. Bit for bit the arithmetic of g722_plain.cpp.
#include "codec/g722_pairs.h"

#if G722_SSE2

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "codec/g722_tables.h"
#include "codec/saturate.h"

using namespace g722;

namespace {

inline int16_t i16(int v) { return static_cast<int16_t>(v); }

// Eight 16-bit lanes from memory, and back.
inline __m128i load_lanes(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store_lanes(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// UPZERO, DELAYA of the differences and FILTEZ of one band. Lanes 0 to 5 of
// d hold D1..D6 and of b hold B1..B6; lanes 6 and 7 are scratch that no
// result reads. d0 is the new quantized difference; the result is the new SZ
// in lane 0.
//
// Every operand is a 16-bit value and the arithmetic is exact in 16 bits:
// (B * 255) >> 8 is B + floor(-B / 256), the high half of B * -256, and lies
// within +-32640, so adding +-128 stays in range; (2 * D * B) >> 15 is
// floor(D * B / 2^14), four times the high half of D * B plus the top two
// bits of its low half, and with |D| <= 10228 it fits in 16 bits.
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

// Lanes 0 to 5 from words 1 to 6 of a coefficient or difference array, and back.
inline __m128i load_taps(const int16_t* w) {
  int16_t t[8] = {};
  std::memcpy(t, w + 1, 6 * sizeof(int16_t));
  return load_lanes(t);
}
inline void store_taps(int16_t* w, __m128i v) {
  int16_t t[8];
  store_lanes(t, v);
  std::memcpy(w + 1, t, 6 * sizeof(int16_t));
}

// Magnitude used by the quantizers: el for el >= 0, else -el - 1.
inline int quantizer_magnitude(int e) { return e ^ (e >> 31); }

// Q6(1)..Q6(29) times 16 in lanes 0 to 28 of four vectors, lanes 29 to 31 0.
// (Q6(k) * 16 * DETL) >> 16 is (Q6(k) * DETL) >> 12 exactly, and with
// Q6(k) * 16 <= 46704 and DETL <= 16384 both are unsigned 16-bit operands.
constexpr std::array<uint16_t, 32> Q6_SCALED = [] {
  std::array<uint16_t, 32> t{};
  for (int k = 1; k <= q6_levels; ++k) t[k - 1] = static_cast<uint16_t>(q6[k] * 16);
  return t;
}();

// QUANTL's interval MIL: the smallest k with wd < (Q6(k) * DETL) >> 12, 30
// when there is none, with wd in every lane of w. The thresholds rise with k,
// so the lanes where wd lies below its threshold form one run up to the top,
// and MIL is one more than the position of the first; bit 29 stands for
// "none".
inline int lower_interval(__m128i w, int detl) {
  const __m128i scale = _mm_set1_epi16(i16(detl));
  const auto* q = reinterpret_cast<const __m128i*>(Q6_SCALED.data());
  // Thresholds are at most 11676 and wd at most 32767: a signed compare is right.
  const __m128i c0 = _mm_cmpgt_epi16(_mm_mulhi_epu16(_mm_loadu_si128(q + 0), scale), w);
  const __m128i c1 = _mm_cmpgt_epi16(_mm_mulhi_epu16(_mm_loadu_si128(q + 1), scale), w);
  const __m128i c2 = _mm_cmpgt_epi16(_mm_mulhi_epu16(_mm_loadu_si128(q + 2), scale), w);
  const __m128i c3 = _mm_cmpgt_epi16(_mm_mulhi_epu16(_mm_loadu_si128(q + 3), scale), w);
  const unsigned below = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(c0, c1))) |
                         static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(c2, c3))) << 16;
  return std::countr_zero(below | 1u << q6_levels) + 1;
}

// What the lower band needs of its code, by interval MIL (1 to 30) plus 32
// for a negative difference: IL, 8 x the signed QQ4 level of RIL = IL >> 2,
// and the WL increment, so that one lookup replaces a chain of three.
struct lower_code {
  uint8_t il;
  int16_t level;
  int16_t increment;
};
constexpr std::array<lower_code, 64> LOWER_CODES = [] {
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

  // QUANTL on the difference el and its magnitude wd in every lane, then
  // INVQAL with the scale factor of before this sample, LOGSCL and SCALEL.
  // Returns IL; dq is the quantized difference.
  int lower(int el, __m128i wd, int& dq) {
    const lower_code& code = LOWER_CODES[lower_interval(wd, detl) + (el < 0 ? 32 : 0)];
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
constexpr qmf_taps QMF_WINDOW = [] {
  qmf_taps t{};
  for (int m = 0; m < 24; ++m) {
    const int j = 23 - m;
    t.sum[m] = qmf_c[j];
    t.diff[m] = static_cast<int16_t>(j % 2 == 0 ? qmf_c[j] : -qmf_c[j]);
  }
  return t;
}();

inline int32_t qmf_split(const int16_t* w) {
  const __m128i x0 = load_lanes(w);
  const __m128i x1 = load_lanes(w + 8);
  const __m128i x2 = load_lanes(w + 16);
  const __m128i sum = _mm_add_epi32(
      _mm_add_epi32(_mm_madd_epi16(x0, load_lanes(QMF_WINDOW.sum)),
                    _mm_madd_epi16(x1, load_lanes(QMF_WINDOW.sum + 8))),
      _mm_madd_epi16(x2, load_lanes(QMF_WINDOW.sum + 16)));
  const __m128i diff = _mm_add_epi32(
      _mm_add_epi32(_mm_madd_epi16(x0, load_lanes(QMF_WINDOW.diff)),
                    _mm_madd_epi16(x1, load_lanes(QMF_WINDOW.diff + 8))),
      _mm_madd_epi16(x2, load_lanes(QMF_WINDOW.diff + 16)));
  // Fold both four-lane sums at once: lane 0 ends as A + B, lane 2 as A - B.
  const __m128i half = _mm_add_epi32(_mm_unpacklo_epi64(sum, diff), _mm_unpackhi_epi64(sum, diff));
  const __m128i total = _mm_srai_epi32(
      _mm_add_epi32(half, _mm_shuffle_epi32(half, _MM_SHUFFLE(2, 3, 0, 1))), 15);
  const __m128i both = _mm_shuffle_epi32(total, _MM_SHUFFLE(2, 2, 2, 0));
  return _mm_cvtsi128_si32(_mm_packs_epi32(both, both));
}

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

// Pairs filtered per step: the QMF runs over a block of them first, then the
// two ADPCM recursions, so the filter's loads never wait for its own stores.
constexpr int BLOCK_PAIRS = 128;
constexpr int HISTORY = 22;  // halved samples the QMF keeps between pairs

}  // namespace

void g722::encode_pairs(g722_state& state, uint8_t* out, const int16_t* in, int pairs) {
  // On a private copy: out may alias anything, and a local the output cannot
  // reach stays in registers. A block's samples are all read before its bytes
  // are written, and the bytes never catch up with the samples not yet read,
  // so out may be the input itself.
  g722_state st = state;
  encoder enc(st);

  // line[0..21] is the history, oldest first; the block's halved samples follow.
  int16_t line[HISTORY + 2 * BLOCK_PAIRS];
  int32_t xlh[BLOCK_PAIRS];
  for (int i = 0; i < HISTORY; ++i) line[HISTORY - 1 - i] = st.qmf[2 + i];

  for (int done = 0; done < pairs;) {
    const int block = std::min(BLOCK_PAIRS, pairs - done);
    const int16_t* const s = in + 2 * done;
    for (int i = 0; i < 2 * block; ++i) line[HISTORY + i] = i16(s[i] >> 1);
    for (int k = 0; k < block; ++k) xlh[k] = qmf_split(line + 2 * k);
    for (int k = 0; k < block; ++k) out[done + k] = enc.encode(xlh[k]);
    std::memmove(line, line + 2 * block, HISTORY * sizeof(int16_t));
    done += block;
  }

  // Words 2 to 23 of the state's delay line are x0..x21 of the last line,
  // newest first; words 0 and 1 repeat x0 and x1, as the next pair's move
  // leaves them.
  for (int i = 0; i < HISTORY; ++i) st.qmf[2 + i] = line[HISTORY - 1 - i];
  st.qmf[0] = st.qmf[2];
  st.qmf[1] = st.qmf[3];
  enc.store(st);
  state = st;
}

#endif
