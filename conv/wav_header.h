// Recognising a PCM WAV file by its headers alone.
#pragma once

#include <cstdint>

// The lowest sample rate a file may declare, in Hz.
inline constexpr uint32_t WAV_MIN_SAMPLE_RATE = 1000;
// The highest, in Hz: the fastest rate recording interfaces use. The chain
// converts exactly at any 32-bit rate; a file declaring more than any
// recording is made at is a wrong header, whose audio would come out as next
// to nothing.
inline constexpr uint32_t WAV_MAX_SAMPLE_RATE = 768000;

// Returns the file offset of the first sample byte, or 0 (after exactly one
// message on standard error) when path is not a usable PCM WAV file. The
// non-null result pointers are written on success only. Samples are counted
// at the file's own width: sample_bytes receives it, 1 to 4 bytes, the
// container width that the block align gives.
int32_t wavheader_fileparse(const char* path, uint32_t* total_values,
                            uint32_t* sample_rate, uint32_t* channels,
                            uint32_t* per_channel, uint32_t* sample_bytes = nullptr);
