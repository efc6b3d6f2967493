// Stage two of the Speex types: the 8 kHz PCM file of stage one becomes
// Speex, with a length byte per frame (TAM framing) or without.
#pragma once

#include <csignal>
#include <cstdint>

// `codec` is the codec wrapper's identifier of a Speex mode
// (codec/codec_wrapper.h); `tam` asks for a length byte before each frame.

// The limit in KiB for stage one's PCM output that keeps the Speex file
// within limit_kb KiB, at most the largest count whose bytes fit a signed
// 32-bit size; -119 (after a message) when the codec is unknown.
int32_t speex_codec_limit(uint32_t limit_kb, bool tam, uint32_t codec);

// Encodes path in place (out_path null) or into out_path. Returns the bytes
// of Speex written, or -119, -12 or minus an error number.
int32_t speex_encoder(const char* path, const char* out_path,
                      const volatile sig_atomic_t* stop, bool tam, uint32_t codec);
