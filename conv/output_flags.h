// The bits of the flag word by which the device knows an output type
// (flags_of makes it from a row of conv/output_types.h): apart from the
// rows, so that the chain reads a flag word without the rows' codecs.
#pragma once

#include <cstdint>

inline constexpr uint32_t OUT_16K = 0x01;   ///< first resampler targets 16000 Hz
inline constexpr uint32_t OUT_MONO = 0x02;  ///< mix down to one channel
inline constexpr uint32_t OUT_PCMA = 0x04;  ///< bit-reversed A-law behind a 4-byte header
inline constexpr uint32_t OUT_8K = 0x08;    ///< first resampler targets 8000 Hz
inline constexpr uint32_t OUT_4K = 0x10;    ///< then a second one from 8000 to 4000 Hz
inline constexpr uint32_t OUT_32K = 0x20;   ///< first resampler targets 32000 Hz

// Any of these bits asks for a first resampler.
inline constexpr uint32_t OUT_RESAMPLED = OUT_16K | OUT_8K | OUT_4K | OUT_32K;
