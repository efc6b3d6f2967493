// G.722 sub-band ADPCM encoder at 64 kbit/s: 16 kHz mono PCM in, one byte per
// pair of samples out.
#pragma once

#include <cstdint>

// The whole memory of one encoder: 82 words, field names after G.722's
// symbols (L lower band, H higher band).
struct g722_state {
  int16_t al[3];    ///< pole predictor coefficients AL1, AL2 (word 0 unused)
  int16_t bl[7];    ///< zero predictor coefficients BL1..BL6 (word 0 unused)
  int16_t detl;     ///< quantizer scale factor
  int16_t dlt[7];   ///< quantized difference signal, newest first
  int16_t nbl;      ///< log scale factor, 0 to 18432
  int16_t plt[3];   ///< partially reconstructed signal, newest first
  int16_t rlt[3];   ///< reconstructed signal, newest first
  int16_t ah[3];
  int16_t bh[7];
  int16_t deth;
  int16_t dh[7];
  int16_t ph[3];
  int16_t rh[3];
  int16_t sl;       ///< lower-band signal estimate
  int16_t spl;      ///< lower-band pole-section output
  int16_t szl;      ///< lower-band zero-section output
  int16_t nbh;      ///< higher-band log scale factor, 0 to 22528
  int16_t sh;
  int16_t sph;
  int16_t szh;
  int16_t qmf[24];  ///< transmit QMF delay line of halved samples, newest first
  int16_t carried;  ///< odd sample left over from the previous call
  int16_t carry;    ///< 1 while `carried` waits for its partner
};
static_assert(sizeof(g722_state) == 82 * sizeof(int16_t));

// A new, all-zero state, or null when memory is exhausted.
g722_state* g722_new();
void g722_free(g722_state* state);

// Encodes count samples; out may be the same memory as in. Returns the bytes
// written: (count + 1) / 2 when a sample was carried in, else count / 2.
int g722_encode(g722_state* state, uint8_t* out, const int16_t* in, int count);

// Encodes the raw 16 kHz PCM file at path in place and returns its new size,
// or minus the error number when it cannot be opened, written or truncated.
int g722_encode_file(const char* path);
