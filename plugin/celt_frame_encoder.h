// One CELT encoder over libopus's custom mode: 32 kHz mono, 160-sample frames,
// constant 39-byte frames, and the samples carried between block calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "boundary/celt_entry_points.h"

struct OpusCustomMode;
struct OpusCustomEncoder;

constexpr int CELT_RATE = 32000;
constexpr int CELT_FRAME_BYTES = 39;     // 62.4 kbit/s
constexpr int CELT_RECORD_BYTES = 1 + CELT_FRAME_BYTES;  // length byte + frame

struct celt_frame_encoder {
  OpusCustomMode* mode = nullptr;
  OpusCustomEncoder* encoder = nullptr;
  int16_t frame[CELT_FRAME_SAMPLES] = {};  ///< samples of the frame being filled
  int fill = 0;                    ///< how many of them are valid (0..159 between calls)
};

// A ready encoder, or null when libopus refuses the mode or memory runs out.
celt_frame_encoder* celt_frame_encoder_new();
void celt_frame_encoder_free(celt_frame_encoder* state);

// Forgets the carried samples and the codec's history.
void celt_frame_encoder_reset(celt_frame_encoder* state);

// Encodes the 160 samples of state->frame into one record at out (length byte,
// then the frame) and empties the frame; returns the record's size, or 0 when
// libopus fails. Reads nothing but state->frame, so out may overlay the
// caller's samples once they have been copied in.
int celt_frame_encoder_record(celt_frame_encoder* state, uint8_t* out);
