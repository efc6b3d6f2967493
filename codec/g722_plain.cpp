// The G.722 encoder in plain integer code, block by block as the
// Recommendation draws it, on the fields of g722_state: the reference the
// vector arithmetic is bound to, and the encoder of CPUs without vectors
// (a 32-bit ARM without NEON among them).
#include "codec/g722_pairs.h"

#if G722_PLAIN

#include "codec/g722_tables.h"
#include "codec/saturate.h"

using namespace g722;

// The Recommendation saturates every sum to 16 bits. Where the operands
// cannot leave that range, or a limit within it follows at once (LOGSCL,
// LOGSCH, UPPOL1, UPPOL2), the saturation changes nothing and is left out.

namespace {

// --- Transmit QMF ------------------------------------------------------------

struct subbands {
  int xl;
  int xh;
};

// The pair enters the delay line halved, the earlier sample at x1 and the
// later at x0; the even and the odd taps' sums A and B cannot overflow 32 bits
// on halved input, and the line moves by two for the next pair.
subbands qmf_tx(int16_t (&x)[24], int s1, int s2) {
  x[1] = static_cast<int16_t>(s1 >> 1);
  x[0] = static_cast<int16_t>(s2 >> 1);
  int32_t a = 0;
  int32_t b = 0;
  for (int j = 0; j < 24; j += 2) {
    a += qmf_c[j] * x[j];
    b += qmf_c[j + 1] * x[j + 1];
  }
  for (int j = 23; j >= 2; --j) x[j] = x[j - 2];
  return {(a + b) >> 15, (a - b) >> 15};
}

// --- Blocks 1 to 3 of each band: quantizer and its scale factor -------------

// The quantizers' magnitude: e itself, or -e - 1 for a negative e.
int magnitude(int e) { return e >= 0 ? e : 32767 - (e & 32767); }

// Block 1L, QUANTL: the interval MIL of the magnitude among the decision
// levels scaled by DETL, coded with the sign. The levels rise, so MIL, the
// first interval whose upper level lies above the magnitude (30 when none
// does), is one more than the number of levels at or below it; counting them
// all costs no branch that the signal decides.
int quantl(int el, int detl) {
  const int wd = magnitude(el);
  int mil = 1;
  for (int k = 1; k <= q6_levels; ++k) mil += wd >= (q6[k] * detl) >> 12;
  return el >= 0 ? ilp[mil] : iln[mil];
}

// Block 2L, INVQAL: the quantized difference of the 4-bit code IL >> 2.
int16_t invqal(int il, int detl) {
  return static_cast<int16_t>(mult_q15_plain(qm4[il >> 2], detl));
}

// Block 3L, LOGSCL: the log scale factor leaks and steps by WL of the level,
// limited to 0 to 18432.
int16_t logscl(int il, int nbl) {
  return static_cast<int16_t>(clamp_int(wl[rl42[il >> 2]] + ((nbl * 127) >> 7), 0, 18432));
}

// Block 3L, SCALEL: the linear scale factor, read from T.
int16_t scalel(int nbpl) { return static_cast<int16_t>((t_scale[(nbpl >> 6) + 64] + 1) * 4); }

// Block 1H, QUANTH: the outer or inner interval, coded with the sign.
int quanth(int eh, int deth) {
  const bool outer = magnitude(eh) >= (564 * deth) >> 12;
  if (eh >= 0) return outer ? 2 : 3;
  return outer ? 0 : 1;
}

// Block 2H, INVQAH
int16_t invqah(int ih, int deth) {
  return static_cast<int16_t>(mult_q15_plain(qm2[ih], deth));
}

// Block 3H, LOGSCH, limited to 0 to 22528
int16_t logsch(int ih, int nbh) {
  return static_cast<int16_t>(clamp_int(wh[ih] + ((nbh * 127) >> 7), 0, 22528));
}

// Block 3H, SCALEH
int16_t scaleh(int nbph) { return static_cast<int16_t>((t_scale[nbph >> 6] + 1) * 4); }

// --- Block 4, the adaptive predictor, alike in both bands -------------------

// One band's predictor memory in g722_state: AL, BL, DLT, PLT, RLT, SL, SPL,
// SZL, or the higher band's fields of the same names. Word 0 of each history
// is the newest.
struct predictor {
  int16_t (&a)[3];
  int16_t (&b)[7];
  int16_t (&d)[7];
  int16_t (&p)[3];
  int16_t (&r)[3];
  int16_t& s;
  int16_t& sp;
  int16_t& sz;
};

predictor lower_predictor(g722_state& st) {
  return {st.al, st.bl, st.dlt, st.plt, st.rlt, st.sl, st.spl, st.szl};
}
predictor higher_predictor(g722_state& st) {
  return {st.ah, st.bh, st.dh, st.ph, st.rh, st.sh, st.sph, st.szh};
}

// UPZERO: each zero coefficient leaks and steps towards agreement of its
// difference's sign with the newest one's, the step 0 when the newest is 0;
// DELAYA then moves the differences by one. The sign test sees each
// difference before it moves; (B * 255) >> 8 lies within +-32640, so the
// step cannot saturate.
void upzero(int16_t (&d)[7], int16_t (&b)[7]) {
  const int wd1 = d[0] == 0 ? 0 : 128;
  for (int i = 6; i >= 1; --i) {
    const int wd2 = same_sign(d[i], d[0]) ? wd1 : -wd1;
    b[i] = static_cast<int16_t>(((b[i] * 255) >> 8) + wd2);
    d[i] = d[i - 1];
  }
}

// UPPOL2: the second pole coefficient, limited to +-12288. WD2 lies within
// +-256, so WD3 cannot saturate.
void uppol2(int16_t (&a)[3], const int16_t (&p)[3]) {
  const int wd1 = saturate16(4 * a[1]);
  const int wd2 = (same_sign(p[0], p[1]) ? sat_negate16(wd1) : wd1) >> 7;
  const int wd3 = wd2 + (same_sign(p[0], p[2]) ? 128 : -128);
  a[2] = static_cast<int16_t>(clamp_int(wd3 + ((a[2] * 127) >> 7), -12288, 12288));
}

// UPPOL1: the first pole coefficient, limited by the new second one to
// 15360 - A2 either way, so that the pole section stays stable; with A2
// within +-12288 that limit lies within 3072 to 27648.
void uppol1(int16_t (&a)[3], const int16_t (&p)[3]) {
  const int apl1 = (same_sign(p[0], p[1]) ? 192 : -192) + ((a[1] * 255) >> 8);
  const int wd3 = 15360 - a[2];
  a[1] = static_cast<int16_t>(clamp_int(apl1, -wd3, wd3));
}

// FILTEZ: the zero section over the moved differences, saturated after every
// tap, from the sixth down to the first. A quantized difference is at most
// (20456 * 16384) >> 15 = 10228 in magnitude, so doubling it cannot saturate.
int16_t filtez(const int16_t (&d)[7], const int16_t (&b)[7]) {
  int sz = 0;
  for (int i = 6; i >= 1; --i) sz = sat_add16(sz, mult_q15_plain(2 * d[i], b[i]));
  return static_cast<int16_t>(sz);
}

// FILTEP: the pole section over the moved reconstruction.
int16_t filtep(const int16_t (&r)[3], const int16_t (&a)[3]) {
  return static_cast<int16_t>(sat_add16(mult_q15_plain(sat_double16(r[1]), a[1]),
                                        mult_q15_plain(sat_double16(r[2]), a[2])));
}

// Block 4 on the new quantized difference dq. Inline: in a call of its own,
// the state would live in memory instead of registers.
inline void block4(const predictor& x, int16_t dq) {
  // RECONS and PARREC, with the estimates of the previous sample
  x.d[0] = dq;
  x.r[0] = static_cast<int16_t>(sat_add16(x.s, dq));
  x.p[0] = static_cast<int16_t>(sat_add16(dq, x.sz));

  upzero(x.d, x.b);
  uppol2(x.a, x.p);
  uppol1(x.a, x.p);
  x.p[2] = x.p[1];  // DELAYA
  x.p[1] = x.p[0];

  x.sz = filtez(x.d, x.b);
  x.r[2] = x.r[1];  // DELAYA
  x.r[1] = x.r[0];
  x.sp = filtep(x.r, x.a);

  x.s = static_cast<int16_t>(sat_add16(x.sp, x.sz));  // PREDIC
}

// --- The two band encoders ---------------------------------------------------

// Lower band: returns IL. INVQAL uses the scale factor of before this sample.
int lsbcod(g722_state& st, int xl) {
  const int el = sat_sub16(xl, st.sl);  // Block 1L, SUBTRA
  const int il = quantl(el, st.detl);
  const int16_t dlt = invqal(il, st.detl);
  st.nbl = logscl(il, st.nbl);
  st.detl = scalel(st.nbl);
  block4(lower_predictor(st), dlt);
  return il;
}

// Higher band: returns IH.
int hsbcod(g722_state& st, int xh) {
  const int eh = sat_sub16(xh, st.sh);  // Block 1H, SUBTRA
  const int ih = quanth(eh, st.deth);
  const int16_t dh = invqah(ih, st.deth);
  st.nbh = logsch(ih, st.nbh);
  st.deth = scaleh(st.nbh);
  block4(higher_predictor(st), dh);
  return ih;
}

}  // namespace

void g722::encode_pairs_plain(g722_state& state, uint8_t* out, const int16_t* in, int pairs) {
  // On a copy: a byte written through out may alias the caller's state, and
  // the compiler would store and reload every field around it.
  g722_state st = state;
  for (int k = 0; k < pairs; ++k) {
    const subbands x = qmf_tx(st.qmf, in[2 * k], in[2 * k + 1]);
    const int il = lsbcod(st, x.xl);
    const int ih = hsbcod(st, x.xh);
    out[k] = static_cast<uint8_t>(il + 64 * ih);
  }
  state = st;
}

#endif
