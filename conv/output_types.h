// The twelve output types: their flag words, encoding classes and A-law
// headers. Adding a type is a row here, its bit in one class mask and its
// words in the usage text; the chain decides from these what to do.
#pragma once

#include <array>
#include <cstdint>

inline constexpr uint32_t OUT_16K = 0x01;   ///< first resampler targets 16000 Hz
inline constexpr uint32_t OUT_MONO = 0x02;  ///< mix down to one channel
inline constexpr uint32_t OUT_PCMA = 0x04;  ///< bit-reversed A-law behind a 4-byte header
inline constexpr uint32_t OUT_8K = 0x08;    ///< first resampler targets 8000 Hz
inline constexpr uint32_t OUT_4K = 0x10;    ///< then a second one from 8000 to 4000 Hz
inline constexpr uint32_t OUT_32K = 0x20;   ///< first resampler targets 32000 Hz

// Any of these bits asks for a first resampler.
inline constexpr uint32_t OUT_RESAMPLED = OUT_16K | OUT_8K | OUT_4K | OUT_32K;

inline constexpr int OUT_TYPE_COUNT = 12;
inline constexpr uint32_t OUT_TYPE_MAX = 11;

inline constexpr std::array<uint32_t, OUT_TYPE_COUNT> type_flags = {
    0x03, 0x03, 0x02, 0x00, 0x0A, 0x0A, 0x16, 0x16, 0x0E, 0x0E, 0x22, 0x00,
};

// Encoding classes, as masks over 1 << type.
inline constexpr uint32_t OUT_CLASS_PCM = 0x3DD;   ///< types 0, 2, 3, 4, 6 to 9
inline constexpr uint32_t OUT_CLASS_CELT = 0x400;  ///< type 10
inline constexpr uint32_t OUT_CLASS_G722 = 0x002;  ///< type 1

inline constexpr uint32_t OUT_TYPE_G722 = 1;
inline constexpr uint32_t OUT_TYPE_PCM16K = 0;
inline constexpr uint32_t OUT_TYPE_PCM8K = 4;
inline constexpr uint32_t OUT_TYPE_TAM_SPEEX = 5;
inline constexpr uint32_t OUT_TYPE_CELT = 10;
inline constexpr uint32_t OUT_TYPE_PURE_SPEEX = 11;

inline constexpr int PCMA_HEADER_SIZE = 4;

// Samples in one CELT frame of type 10: 5 ms at 32 kHz.
inline constexpr int CELT_FRAME_SAMPLES = 160;

// The header in front of the A-law data of types 6 to 9, written as it stands.
const uint8_t* pcma_header(uint32_t type);

// Target rate of the first resampler for a flag word.
uint32_t first_resampler_rate(uint32_t flags);
