// The G.722 encoder in eight 16-bit lanes (codec/g722_lanes.h): the
// predictors of both bands side by side, the QUANTL search over all decision
// levels at once and the QMF as multiply-adds. Bit for bit the arithmetic of
// g722_plain.cpp.
//
// On 32-bit ARM this unit alone is compiled for NEON and runs only on a CPU
// that has it, so it defines nothing that another unit could share and take
// NEON code from: all of it is file-local but the entry point.
#include "codec/g722_pairs.h"

#if G722_VECTOR

#if VECTOR_UNIT_OPTIONAL && !defined(__ARM_NEON)
#error "g722_vector.cpp is compiled with -mfpu=neon where NEON is optional"
#endif

#include <array>

#include "codec/g722_lanes.h"
#include "codec/g722_tables.h"
#include "codec/saturate.h"

using namespace g722;
using namespace g722::lanes;

namespace {

inline int16_t i16(int v) { return static_cast<int16_t>(v); }

inline int min_int(int a, int b) { return a < b ? a : b; }

// UPZERO, DELAYA of the differences and FILTEZ of one band. Lanes 0 to 5 of
// d hold 2 * D1..2 * D6 (doubled, as FILTEZ takes them) and of b hold
// B1..B6; lanes 6 and 7 are scratch that no result reads. d0 is the new
// quantized difference; the result is the new SZ in lane 0.
//
// Every operand is a 16-bit value and the arithmetic is exact in 16 bits:
// (B * 255) >> 8 lies within +-32640, so adding +-128 stays in range, and
// (2 * D * B) >> 15 is a Q15 product of 2 * D <= 20456 in magnitude.
inline v16 zero_predictor(v16& d, v16& b, int d0) {
  // Sign test on D before it moves: -1 where D and d0 differ, so that
  // (step ^ m) - m is -step there and step elsewhere.
  const v16 step = splat(d0 == 0 ? 0 : 128);
  const v16 m = (d ^ splat(d0)) >> 15;
  b = leak<8>(b) + ((step ^ m) - m);
  d = up_with(d, 2 * d0);
  const v16 term = mul_q15(d, b);
  // Saturating sum from the sixth tap down to the first, one tap per step,
  // in the order whose intermediate clipping the result depends on.
  v16 s = adds(term, down<1>(term));
  s = adds(term, down<1>(s));
  s = adds(term, down<1>(s));
  s = adds(term, down<1>(s));
  return adds(term, down<1>(s));
}

// Lanes 0 to 5 from words 1 to 6 of a coefficient or difference array, and back.
inline v16 load_taps(const int16_t* w) {
  int16_t t[8] = {};
  __builtin_memcpy(t, w + 1, 6 * sizeof(int16_t));
  return load(t);
}
inline void store_taps(int16_t* w, v16 v) {
  for (int i = 0; i < 6; ++i) w[i + 1] = v[i];
}

// Q6(1)..Q6(29) times 16 in lanes 0 to 28 of four vectors, lanes 29 to 31 0.
// (Q6(k) * 16 * DETL) >> 16 is (Q6(k) * DETL) >> 12 exactly, and with
// Q6(k) * 16 <= 46704 and DETL <= 16384 both are unsigned 16-bit operands.
constexpr std::array<uint16_t, 32> Q6_SCALED = [] {
  std::array<uint16_t, 32> t{};
  for (int k = 1; k <= q6_levels; ++k) t[k - 1] = static_cast<uint16_t>(q6[k] * 16);
  return t;
}();

// QUANTL's interval MIL: one more than the number of decision levels at or
// below wd, which is in every lane of w; 30 less the number above it. The
// lanes past the 29th level hold 0, never above.
inline int lower_interval(v16 w, int detl) {
  const v16 scale = splat(detl);
  const auto* q = reinterpret_cast<const int16_t*>(Q6_SCALED.data());
  // Levels are at most 11676 and wd at most 32767: a signed compare is right.
  const v16 above = (mul_high_unsigned(load(q), scale) > w) +
                    (mul_high_unsigned(load(q + 8), scale) > w) +
                    (mul_high_unsigned(load(q + 16), scale) > w) +
                    (mul_high_unsigned(load(q + 24), scale) > w);
  return q6_levels + 1 - count_set(above);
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

// The larger of v and lo, the smaller of that and hi.
inline int clamp_to(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The quantizer half of blocks 1 to 3 of each band, on the scale factors
// kept as plain ints; the predictors live with the encoder.
struct scales {
  int detl, nbl, deth, nbh;

  // QUANTL on the difference el and its magnitude wd in every lane, then
  // INVQAL with the scale factor of before this sample, LOGSCL and SCALEL.
  // Returns IL; dq is the quantized difference.
  int lower(int el, v16 wd, int& dq) {
    const lower_code& code = LOWER_CODES[lower_interval(wd, detl) + (el < 0 ? 32 : 0)];
    dq = (code.level * detl) >> 15;
    // at most 3042 + 18288, so the sum needs no saturation
    nbl = clamp_to(code.increment + ((nbl * 127) >> 7), 0, 18432);
    detl = (t_scale[(nbl >> 6) + 64] + 1) * 4;
    return code.il;
  }

  // QUANTH, INVQAH, LOGSCH and SCALEH likewise. Returns IH.
  int higher(int eh, int& dq) {
    const bool outer = (eh ^ (eh >> 31)) >= (564 * deth) >> 12;
    const int ih = (eh >= 0 ? 2 : 0) + (outer ? 0 : 1);
    dq = (qm2[ih] * deth) >> 15;
    // at most 798 + 22352, so the sum needs no saturation
    nbh = clamp_to(wh[ih] + ((nbh * 127) >> 7), 0, 22528);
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
  const v16 x0 = load(w);
  const v16 x1 = load(w + 8);
  const v16 x2 = load(w + 16);
  const v32 sum = mul_add(mul_add(mul_add(v32{}, x0, load(QMF_WINDOW.sum)), x1,
                                  load(QMF_WINDOW.sum + 8)),
                          x2, load(QMF_WINDOW.sum + 16));
  const v32 diff = mul_add(mul_add(mul_add(v32{}, x0, load(QMF_WINDOW.diff)), x1,
                                   load(QMF_WINDOW.diff + 8)),
                           x2, load(QMF_WINDOW.diff + 16));
  // Fold both four-lane sums at once: lanes 0 and 1 end as A + B, 2 and 3 as A - B.
  const v32 half = __builtin_shufflevector(sum, diff, 0, 1, 4, 5) +
                   __builtin_shufflevector(sum, diff, 2, 3, 6, 7);
  const v32 total = (half + __builtin_shufflevector(half, half, 1, 0, 3, 2)) >> 15;
  // The low halves of lanes 0 and 2, side by side.
  const v16 halves = reinterpret_cast<v16>(__builtin_shufflevector(total, total, 0, 2, -1, -1));
  return reinterpret_cast<v32>(
      __builtin_shufflevector(halves, halves, 0, 2, -1, -1, -1, -1, -1, -1))[0];
}

// The pole sections and the estimates of both bands side by side: lane 0 is
// the lower band, lane 1 the higher; the other lanes are scratch. Both bands
// adapt alike, and in 16-bit lanes every saturation is one instruction.
struct poles {
  v16 a1, a2, p1, p2, r1, r2, s, sp, sz;

  static v16 gather(int lo, int hi) {
    const uint32_t both = static_cast<uint16_t>(lo) | static_cast<uint32_t>(hi) << 16;
    return reinterpret_cast<v16>(v32{static_cast<int32_t>(both)});
  }
  static void scatter(v16 v, int16_t& lo, int16_t& hi) {
    lo = v[0];
    hi = v[1];
  }

  // Block 4 on the new quantized differences dq and the new zero-section
  // outputs new_sz. The quantized differences stay below 10229 in magnitude
  // (20456 * 16384 >> 15) and the pole coefficients within 27648, so every
  // product with a pole coefficient fits, and the sums written as plain
  // additions stay within 16 bits.
  void update(v16 dq, v16 new_sz) {
    // RECONS and PARREC, with the estimates of the previous sample
    const v16 r0 = adds(s, dq);
    const v16 p0 = adds(dq, sz);

    // The sign tests as masks, -1 where the signs differ.
    const v16 differ1 = (p0 ^ p1) >> 15;
    const v16 differ2 = (p0 ^ p2) >> 15;

    // UPPOL2: WD2 is the saturated 4 * A1, negated (saturating) when P0 and
    // P1 agree, shifted by 7. With a mask m of 0 or -1, (x ^ m) - m is x or
    // -x, and with a saturating subtraction the negation saturates too.
    const v16 a1x2 = adds(a1, a1);
    const v16 agree = ~differ1;
    const v16 wd1 = subs(adds(a1x2, a1x2) ^ agree, agree);
    const v16 wd3 = (wd1 >> 7) + ((splat(128) ^ differ2) - differ2);
    a2 = min(max(wd3 + leak<7>(a2), splat(-12288)), splat(12288));

    // UPPOL1, limited by the new A2 to 15360 - A2 either way
    const v16 apl1 = ((splat(192) ^ differ1) - differ1) + leak<8>(a1);
    const v16 c15360 = splat(15360);
    a1 = min(max(apl1, a2 - c15360), c15360 - a2);
    p2 = p1;
    p1 = p0;

    // FILTEZ came from the zero sections; DELAYA of the reconstruction, FILTEP
    sz = new_sz;
    r2 = r1;
    r1 = r0;
    sp = adds(mul_q15(adds(r1, r1), a1), mul_q15(adds(r2, r2), a2));

    // PREDIC
    s = adds(sp, sz);
  }
};

// The whole encoder in registers.
struct encoder {
  scales q;
  v16 dl, bl, dh, bh;  // zero sections, lower and higher band
  poles x;
  int dlt0, dh0;       // the last quantized differences

  explicit encoder(const g722_state& st) {
    q = {st.detl, st.nbl, st.deth, st.nbh};
    dl = load_taps(st.dlt) << 1;
    bl = load_taps(st.bl);
    dh = load_taps(st.dh) << 1;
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
    store_taps(st.dlt, dl >> 1);
    store_taps(st.bl, bl);
    store_taps(st.dh, dh >> 1);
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
    const v16 e = subs(reinterpret_cast<v16>(v32{xlh}), x.s);
    const v16 wd = e ^ (e >> 15);
    const int both = reinterpret_cast<v32>(e)[0];
    const v16 wdl = __builtin_shufflevector(wd, wd, 0, 0, 0, 0, 0, 0, 0, 0);
    const int il = q.lower(i16(both), wdl, dlt0);
    const int ih = q.higher(both >> 16, dh0);
    const v16 szl = zero_predictor(dl, bl, dlt0);
    const v16 szh = zero_predictor(dh, bh, dh0);
    x.update(poles::gather(dlt0, dh0), __builtin_shufflevector(szl, szh, 0, 8, 1, 9, 2, 10, 3, 11));
    return static_cast<uint8_t>(il + 64 * ih);
  }
};

// Pairs filtered per step: the QMF runs over a block of them first, then the
// two ADPCM recursions, so the filter's loads never wait for its own stores.
constexpr int BLOCK_PAIRS = 128;
constexpr int HISTORY = 22;  // halved samples the QMF keeps between pairs

}  // namespace

void g722::encode_pairs_vector(g722_state& state, uint8_t* out, const int16_t* in, int pairs) {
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
    const int block = min_int(BLOCK_PAIRS, pairs - done);
    const int16_t* const s = in + 2 * done;
    for (int i = 0; i < 2 * block; ++i) line[HISTORY + i] = i16(s[i] >> 1);
    for (int k = 0; k < block; ++k) xlh[k] = qmf_split(line + 2 * k);
    for (int k = 0; k < block; ++k) out[done + k] = enc.encode(xlh[k]);
    for (int i = 0; i < HISTORY; ++i) line[i] = line[2 * block + i];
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
