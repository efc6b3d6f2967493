// The decode-only floor of an MP3 conversion, as a process: parses and
// decodes the file and discards the samples. It links libavcodec and nothing
// of the converter, so its start-up is what any MP3 decoding process pays.
#include <cstdio>

#include "bench/floor/mp3_frames.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE.mp3\n", argv[0]);
    return 2;
  }
  return decode_mp3_frames(argv[1], [](const AVFrame&) {}) < 0 ? 1 : 0;
}
