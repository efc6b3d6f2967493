// Streaming sample-rate conversion of mono 16-bit PCM (over libsoxr).
#pragma once

#include <cstdint>

#include "shared/owners.h"

struct resampler;

// A converter from in_rate to out_rate Hz, or null when the rates are not
// usable. Equal rates make a pass-through that copies samples bit for bit.
resampler* resample_init(uint32_t in_rate, uint32_t out_rate);

// Converts *count samples at in into out. The state carries across calls, so
// a stream gives the same output whatever its block sizes. out may equal in.
// Stores the number of samples now at out in *count and returns it; that
// number never exceeds resample_bound(handle, *count as given).
int resample(resampler* handle, int16_t* out, const int16_t* in, int* count);

// Batches: a conversion costs hundreds of instructions a call whatever its
// length, so a caller may queue blocks and convert them together. Queued
// samples are part of the stream as if resample() had been given them.
// resample_queue takes count samples without converting them (count, or 0
// when memory is exhausted or the converter is a pass-through, which has
// nothing to batch); resample_take converts what is queued into up to room
// samples at out and returns how many it placed; resample_queued says how
// many wait.
int resample_queue(resampler* handle, const int16_t* in, int count);
int resample_take(resampler* handle, int16_t* out, int room);
int resample_queued(const resampler* handle);

// True for a converter between equal rates, which copies.
bool resample_is_copy(const resampler* handle);

// libsoxr's name for the engine that converts ("cr32s" with SIMD, "cr32"
// without); null for a pass-through.
const char* resample_engine(const resampler* handle);

// The most samples one resample() call may place for count input samples:
// ceil(count * out_rate / in_rate), count itself for a pass-through.
int resample_bound(const resampler* handle, int count);

// The most input samples one resample() call may take for its output to fit
// room samples: the inverse of resample_bound, room for a pass-through.
int resample_max_input(const resampler* handle, int room);

// End of stream: places up to *count (the room at out) of the samples the
// filter still holds back. Stores and returns the number placed; call again
// until it returns 0. A whole stream of N samples then comes to exactly
// round(N * out_rate / in_rate) samples. After a flush the stream is
// finished and resample() places nothing more; a pass-through holds nothing.
int resample_flush(resampler* handle, int16_t* out, int* count);

void resample_exit(resampler* handle);

using scoped_resampler = owner<resampler, resample_exit>;
