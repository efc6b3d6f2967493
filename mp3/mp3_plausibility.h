// Whether an MP3 decode found MP3 at all: the frames it decoded, by where
// they lay in the input. Chance frames in data that is no MP3 (random bytes,
// text, programs) are few and scattered; real streams are runs of frames,
// each starting where the previous one ended, whatever surrounds them (tags,
// zero padding) and whatever their bit rate.
#pragma once

#include <cstdint>

struct mp3_plausibility {
  int64_t first_at = -1;     ///< input position of the first decoded frame; -1 none yet
  int64_t last_end = 0;      ///< input position just after the latest decoded frame
  int64_t frame_bytes = 0;   ///< bytes of all decoded frames
  int run = 0;               ///< frames back to back, up to the latest one
  bool had_run = false;      ///< a run of MP3_PLAUSIBLE_RUN frames was seen
};

// Fewer decoded values than this (all channels counted) is no message worth keeping.
inline constexpr int64_t MP3_MIN_DECODED_VALUES = 240;
// Frames that must once follow each other back to back.
inline constexpr int MP3_PLAUSIBLE_RUN = 3;

// Records a decoded frame of `bytes` bytes at input position `at`.
void mp3_plausibility_add(mp3_plausibility* p, int64_t at, int bytes);

// The verdict after the last frame: at least MP3_MIN_DECODED_VALUES values,
// one run of MP3_PLAUSIBLE_RUN frames, and decoded frames making up at least
// half of the input from the start of the first to the end of the last.
bool mp3_plausible(const mp3_plausibility& p, int64_t decoded_values);
