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

// Block 4 of both bands, on the new quantized difference x.d[0]: reconstruct,
// adapt the predictor to it and form the next estimate x.s.
inline void predictor_update(const band_ref& x) {
  int16_t* const d = x.d;
  int16_t* const b = x.b;
  int16_t* const a = x.a;
  int16_t* const p = x.p;
  int16_t* const r = x.r;

  // RECONS and PARREC, with the estimate of the previous sample
  r[0] = i16(sat_add16(x.s, d[0]));
  p[0] = i16(sat_add16(d[0], x.sz));

  // UPZERO and DELAYA of the differences; the sign test sees d[i] before it moves
  const int step = d[0] == 0 ? 0 : 128;
  for (int i = 6; i >= 1; --i) {
    const int wd = same_sign(d[i], d[0]) ? step : -step;
    b[i] = i16(sat_add16((b[i] * 255) >> 8, wd));
    d[i] = d[i - 1];
  }

  // UPPOL2
  const bool p01 = same_sign(p[0], p[1]);
  const int wd1 = saturate16(4 * a[1]);
  const int wd2 = (p01 ? sat_negate16(wd1) : wd1) >> 7;
  const int wd3 = sat_add16(wd2, same_sign(p[0], p[2]) ? 128 : -128);
  a[2] = i16(clamp_int(sat_add16(wd3, (a[2] * 127) >> 7), -12288, 12288));

  // UPPOL1, limited by the new A2; then DELAYA of the partial reconstruction
  const int apl1 = sat_add16(p01 ? 192 : -192, (a[1] * 255) >> 8);
  const int limit = sat_sub16(15360, a[2]);
  a[1] = i16(clamp_int(apl1, -limit, limit));
  p[2] = p[1];
  p[1] = p[0];

  // FILTEZ, on the moved differences and the new coefficients
  int sz = 0;
  for (int i = 6; i >= 1; --i) sz = sat_add16(sz, mult_q15(sat_double16(d[i]), b[i]));
  x.sz = i16(sz);

  // DELAYA of the reconstruction, FILTEP
  r[2] = r[1];
  r[1] = r[0];
  x.sp = i16(sat_add16(mult_q15(sat_double16(r[1]), a[1]), mult_q15(sat_double16(r[2]), a[2])));

  // PREDIC
  x.s = i16(sat_add16(x.sp, x.sz));
}

// Magnitude used by the quantizers: el for el >= 0, else -el - 1.
inline int quantizer_magnitude(int e) { return e ^ (e >> 31); }

// QUANTL's interval MIL: the smallest k with wd < (Q6(k) * DETL) >> 12, 30
// when there is none. The thresholds rise with k, so count those <= wd.
inline int lower_interval(int wd, int detl) {
  int k = 0;
  for (int half = 16; half > 0; half >>= 1)
    if (wd >= (q6[k + half] * detl) >> 12) k += half;
  return (k < q6_levels ? k : q6_levels) + 1;
}

int encode_lower(g722_state& st, int xl) {
  // SUBTRA
  const int el = sat_sub16(xl, st.sl);

  // QUANTL
  const int mil = lower_interval(quantizer_magnitude(el), st.detl);
  const int il = el >= 0 ? ilp[mil] : iln[mil];

  // INVQAL, with the scale factor of before this sample
  const int ril = il >> 2;
  st.dlt[0] = i16(mult_q15(qm4[ril], st.detl));

  // LOGSCL
  const int nbpl = clamp_int(sat_add16(wl[rl42[ril]], (st.nbl * 127) >> 7), 0, 18432);
  st.nbl = i16(nbpl);

  // SCALEL
  st.detl = i16((t_scale[(nbpl >> 6) + 64] + 1) * 4);

  predictor_update(lower_band(st));
  return il;
}

int encode_higher(g722_state& st, int xh) {
  // SUBTRA
  const int eh = sat_sub16(xh, st.sh);

  // QUANTH
  const bool outer = quantizer_magnitude(eh) >= (564 * st.deth) >> 12;
  const int ih = eh >= 0 ? (outer ? 2 : 3) : (outer ? 0 : 1);

  // INVQAH, with the scale factor of before this sample
  st.dh[0] = i16(mult_q15(qm2[ih], st.deth));

  // LOGSCH
  const int nbph = clamp_int(sat_add16(wh[ih], (st.nbh * 127) >> 7), 0, 22528);
  st.nbh = i16(nbph);

  // SCALEH
  st.deth = i16((t_scale[nbph >> 6] + 1) * 4);

  predictor_update(higher_band(st));
  return ih;
}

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
    x[1] = i16(s1 >> 1);
    x[0] = i16(s2 >> 1);
    int32_t sum = 0;   // A + B
    int32_t diff = 0;  // A - B
    for (int j = 0; j < 24; ++j) {
      sum += qmf_c[j] * x[j];
      diff += qmf_alt[j] * x[j];
    }
    xl = sum >> 15;
    xh = diff >> 15;
    pos_ -= 2;
  }

 private:
  static constexpr int pairs_per_move = 256;
  static constexpr int top = 2 * pairs_per_move;
  // c(j) with the sign of the odd taps flipped: the sum over it is A - B.
  static constexpr std::array<int16_t, 24> qmf_alt = [] {
    std::array<int16_t, 24> t{};
    for (int j = 0; j < 24; ++j) t[j] = static_cast<int16_t>(j % 2 ? -qmf_c[j] : qmf_c[j]);
    return t;
  }();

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
