#include "codec/g722.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "codec/g722_tables.h"
#include "codec/saturate.h"

using namespace g722;

namespace {

// One band's predictor memory inside a g722_state; both bands share the
// adaptive predictor, only the fields differ.
struct band_ref {
  int16_t* a;  // pole coefficients, words 1 and 2
  int16_t* b;  // zero coefficients, words 1 to 6
  int16_t* d;  // quantized differences, newest first
  int16_t* p;  // partially reconstructed signal
  int16_t* r;  // reconstructed signal
  int16_t& sz;
  int16_t& sp;
  int16_t& s;
};

inline band_ref lower_band(g722_state& st) {
  return {st.al, st.bl, st.dlt, st.plt, st.rlt, st.szl, st.spl, st.sl};
}

inline band_ref higher_band(g722_state& st) {
  return {st.ah, st.bh, st.dh, st.ph, st.rh, st.szh, st.sph, st.sh};
}

inline int16_t i16(int v) { return static_cast<int16_t>(v); }

// FILTEZ: the six Q15 products of 2 * Di and Bi, summed from i = 6 down with
// saturation after each addition. While the magnitudes add up to at most
// 32767 no partial sum can saturate, and a plain sum gives the same result.
inline int zero_section(const int16_t* d, const int16_t* b) {
  int term[7];
  int sum = 0;
  int magnitude = 0;
  for (int i = 1; i <= 6; ++i) {
    term[i] = mult_q15_plain(2 * d[i], b[i]);
    sum += term[i];
    magnitude += term[i] < 0 ? -term[i] : term[i];
  }
  if (magnitude <= INT16_MAX_VALUE) return sum;
  int sz = 0;
  for (int i = 6; i >= 1; --i) sz = sat_add16(sz, term[i]);
  return sz;
}

// Block 4 of both bands, on the new quantized difference x.d[0]: reconstruct,
// adapt the predictor to it and form the next estimate x.s. The quantized
// differences stay below 10229 in magnitude (20456 * 16384 >> 15) and the
// pole coefficients within 27648, so doubling a difference and the products
// with a pole coefficient never saturate; sums that provably stay within 16
// bits are written as plain additions.
inline void predictor_update(const band_ref& x) {
  int16_t* const d = x.d;
  int16_t* const b = x.b;
  int16_t* const a = x.a;
  int16_t* const p = x.p;
  int16_t* const r = x.r;

  // RECONS and PARREC, with the estimate of the previous sample
  r[0] = i16(sat_add16(x.s, d[0]));
  p[0] = i16(sat_add16(d[0], x.sz));

  // UPZERO and DELAYA of the differences; the sign test sees d[i] before it
  // moves. (b * 255) >> 8 lies within +-32640, so adding +-128 cannot saturate.
  const int step = d[0] == 0 ? 0 : 128;
  for (int i = 6; i >= 1; --i) {
    const int wd = same_sign(d[i], d[0]) ? step : -step;
    b[i] = i16(((b[i] * 255) >> 8) + wd);
    d[i] = d[i - 1];
  }

  // UPPOL2; the sum of at most 384 and (A2 * 127) >> 7 stays in range
  const bool p01 = same_sign(p[0], p[1]);
  const int wd1 = saturate16(4 * a[1]);
  const int wd2 = (p01 ? sat_negate16(wd1) : wd1) >> 7;
  const int wd3 = wd2 + (same_sign(p[0], p[2]) ? 128 : -128);
  a[2] = i16(clamp_int(wd3 + ((a[2] * 127) >> 7), -12288, 12288));

  // UPPOL1, limited by the new A2; then DELAYA of the partial reconstruction
  const int apl1 = (p01 ? 192 : -192) + ((a[1] * 255) >> 8);
  const int limit = 15360 - a[2];
  a[1] = i16(clamp_int(apl1, -limit, limit));
  p[2] = p[1];
  p[1] = p[0];

  // FILTEZ, on the moved differences and the new coefficients
  x.sz = i16(zero_section(d, b));

  // DELAYA of the reconstruction, FILTEP
  r[2] = r[1];
  r[1] = r[0];
  x.sp = i16(sat_add16(mult_q15_plain(sat_double16(r[1]), a[1]),
                       mult_q15_plain(sat_double16(r[2]), a[2])));

  // PREDIC
  x.s = i16(sat_add16(x.sp, x.sz));
}

// Magnitude used by the quantizers: el for el >= 0, else -el - 1.
inline int quantizer_magnitude(int e) { return e ^ (e >> 31); }

// Q6(1)..Q6(29) padded to 32 lanes for the count below; the three spare
// lanes hold 0, a threshold every magnitude reaches, and are counted out.
constexpr std::array<int16_t, 32> q6_lanes = [] {
  std::array<int16_t, 32> t{};
  for (int k = 1; k <= q6_levels; ++k) t[k] = q6[k];
  return t;
}();

// QUANTL's interval MIL: the smallest k with wd < (Q6(k) * DETL) >> 12, 30
// when there is none. The thresholds rise with k, so MIL is one more than the
// number of thresholds wd reaches; counting them all is branch-free and
// vectorizes.
inline int lower_interval(int wd, int detl) {
  const auto scale = static_cast<int16_t>(detl);
  int reached = 0;
  for (int k = 0; k < 32; ++k) reached += ((int32_t{q6_lanes[k]} * scale) >> 12) <= wd;
  return reached - (32 - q6_levels) + 1;
}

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

inline int encode_lower(g722_state& st, int xl) {
  // SUBTRA
  const int el = sat_sub16(xl, st.sl);

  // QUANTL
  const int mil = lower_interval(quantizer_magnitude(el), st.detl);
  const lower_code& code = lower_codes[mil + (el < 0 ? 32 : 0)];

  // INVQAL, with the scale factor of before this sample
  st.dlt[0] = i16(mult_q15_plain(code.level, st.detl));

  // LOGSCL; at most 3042 + 18288, so the sum needs no saturation
  const int nbpl = clamp_int(code.increment + ((st.nbl * 127) >> 7), 0, 18432);
  st.nbl = i16(nbpl);

  // SCALEL
  st.detl = i16((t_scale[(nbpl >> 6) + 64] + 1) * 4);

  predictor_update(lower_band(st));
  return code.il;
}

inline int encode_higher(g722_state& st, int xh) {
  // SUBTRA
  const int eh = sat_sub16(xh, st.sh);

  // QUANTH
  const bool outer = quantizer_magnitude(eh) >= (564 * st.deth) >> 12;
  const int ih = eh >= 0 ? (outer ? 2 : 3) : (outer ? 0 : 1);

  // INVQAH, with the scale factor of before this sample
  st.dh[0] = i16(mult_q15_plain(qm2[ih], st.deth));

  // LOGSCH; at most 798 + 22352, so the sum needs no saturation
  const int nbph = clamp_int(wh[ih] + ((st.nbh * 127) >> 7), 0, 22528);
  st.nbh = i16(nbph);

  // SCALEH
  st.deth = i16((t_scale[nbph >> 6] + 1) * 4);

  predictor_update(higher_band(st));
  return ih;
}

// c(j) on the even taps only and on the odd taps only: two dot products over
// the whole line, which vectorize, give A and B.
constexpr std::array<int16_t, 24> taps_of_parity(int parity) {
  std::array<int16_t, 24> t{};
  for (int j = parity; j < 24; j += 2) t[j] = qmf_c[j];
  return t;
}
constexpr std::array<int16_t, 24> qmf_even = taps_of_parity(0);
constexpr std::array<int16_t, 24> qmf_odd = taps_of_parity(1);

// The transmit QMF delay line of one call, laid out so that moving it by two
// costs nothing: x0 of the next pair goes to buf[pos], and the line x0..x23 is
// buf[pos..pos+23], newest first. Only when pos runs out are the 22 samples of
// history moved back to the top.
class qmf_line {
 public:
  explicit qmf_line(const int16_t (&state)[24]) {
    std::memcpy(buf_ + top, state, sizeof state);
  }

  void store(int16_t (&state)[24]) const {
    // Words 0 and 1 hold the last pair, as words 2 and 3 do after the move.
    std::memcpy(state + 2, buf_ + pos_ + 2, 22 * sizeof(int16_t));
    state[0] = buf_[pos_ + 2];
    state[1] = buf_[pos_ + 3];
  }

  // Splits the pair s1 (earlier), s2 (later) into the lower- and higher-band values.
  void split(int s1, int s2, int& xl, int& xh) {
    if (pos_ < 0) {
      std::memmove(buf_ + top + 2, buf_, 22 * sizeof(int16_t));
      pos_ = top;
    }
    int16_t* const x = buf_ + pos_;
    const int x1 = s1 >> 1;
    const int x0 = s2 >> 1;
    x[1] = i16(x1);
    x[0] = i16(x0);
    // The new pair enters from registers: reading it back with the rest of
    // the line would wait for the stores just made.
    int32_t even = qmf_c[0] * x0;
    int32_t odd = qmf_c[1] * x1;
    for (int j = 2; j < 24; ++j) {
      even += qmf_even[j] * x[j];
      odd += qmf_odd[j] * x[j];
    }
    const int32_t sum = even + odd;   // A + B
    const int32_t diff = even - odd;  // A - B
    xl = sum >> 15;
    xh = diff >> 15;
    pos_ -= 2;
  }

 private:
  static constexpr int pairs_per_move = 256;
  static constexpr int top = 2 * pairs_per_move;

  int16_t buf_[top + 24];
  int pos_ = top;
};

inline uint8_t encode_pair(g722_state& st, qmf_line& line, int s1, int s2) {
  int xl, xh;
  line.split(s1, s2, xl, xh);
  const int il = encode_lower(st, xl);
  const int ih = encode_higher(st, xh);
  return static_cast<uint8_t>(il + 64 * ih);
}

}  // namespace

g722_state* g722_new() { return new (std::nothrow) g722_state{}; }

void g722_free(g722_state* state) { delete state; }

int g722_encode(g722_state* state, uint8_t* out, const int16_t* in, int count) {
  if (count <= 0) return 0;
  // Work on a private copy: out may alias anything, and a local the output
  // cannot reach stays in registers.
  g722_state st = *state;
  qmf_line line(st.qmf);
  const int16_t* const end = in + count;
  int n = 0;
  if (st.carry) out[n++] = encode_pair(st, line, st.carried, *in++);
  for (; end - in >= 2; in += 2) {
    const int s1 = in[0];
    const int s2 = in[1];
    out[n++] = encode_pair(st, line, s1, s2);
  }
  st.carry = in < end;
  if (st.carry) st.carried = *in;
  line.store(st.qmf);
  *state = st;
  return n;
}

namespace {

constexpr int FILE_BLOCK = 1024;  // samples read per step of the file pass

struct file_closer {
  void operator()(FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<FILE, file_closer>;

int write_failure(const char* path) {
  const int err = errno ? errno : EIO;
  std::fprintf(stderr, "g722_encode_file: can't write %s\n", path);
  return -err;
}

// Encodes the open file in place; returns the bytes written or -errno.
// Every seek flushes the bytes written before it, so a failed seek is a
// failed write.
int encode_stream(FILE* f, const char* path) {
  g722_state st{};
  int16_t buf[FILE_BLOCK];
  int32_t read_pos = 0;
  int32_t write_pos = 0;
  for (;;) {
    const size_t got = std::fread(buf, sizeof buf[0], FILE_BLOCK, f);
    if (got == 0) break;
    read_pos += static_cast<int32_t>(2 * got);
    errno = 0;
    if (std::fseek(f, write_pos, SEEK_SET) != 0) return write_failure(path);
    const int m = g722_encode(&st, reinterpret_cast<uint8_t*>(buf), buf, static_cast<int>(got));
    const size_t put = std::fwrite(buf, 1, static_cast<size_t>(m), f);
    write_pos += static_cast<int32_t>(put);
    if (put != static_cast<size_t>(m)) return write_failure(path);
    if (std::fseek(f, read_pos, SEEK_SET) != 0) return write_failure(path);
  }
  return write_pos;
}

}  // namespace

int g722_encode_file(const char* path) {
  file_ptr f(fopen64(path, "rb+"));
  if (!f) return -errno;
  const int written = encode_stream(f.get(), path);
  if (written < 0) return written;
  errno = 0;
  if (std::fclose(f.release()) != 0) return write_failure(path);
  if (truncate64(path, written) != 0) return write_failure(path);
  return written;
}
