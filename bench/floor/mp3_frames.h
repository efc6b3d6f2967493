// The MP3 decode-only loop of the benchmarks: libavcodec's parser and
// decoder over a whole file, each decoded frame handed to the caller.
#pragma once

#include <cstdint>
#include <functional>

extern "C" {
#include <libavutil/frame.h>
}

// Decodes the MP3 file at path, calling on_frame for every frame the decoder
// gives. Returns the samples per channel decoded, or -1 when the file cannot
// be read or the decoder cannot be had. Frames the decoder rejects are
// skipped, as a player would.
int64_t decode_mp3_frames(const char* path, const std::function<void(const AVFrame&)>& on_frame);
