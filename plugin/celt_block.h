// Encoding of the converter's blocks into records placed before the samples.
#pragma once

#include <cstdint>

#include "plugin/celt_frame_encoder.h"

// Appends `count` samples to the frame being filled and places a record at out
// for every frame that completes; returns the bytes placed (a multiple of
// CELT_RECORD_BYTES). out may lie in the same buffer as samples, before them:
// each record is placed only after its frame has been copied out, and never
// over a sample not yet read.
int celt_block_encode(celt_frame_encoder* state, uint8_t* out, const int16_t* samples, int count);
