// Seeds of the encoder target: generated tones, full-scale edges and
// silence, each in a few block patterns and stream shapes.
#include <string>
#include <vector>

#include "fuzz/encoders_input.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/seed_files.h"

// Pairs every shape with every signal and writes each pair as one file, so eight shapes and four
// signals return 32.
int write_seeds(const std::string& dir) {
  struct shape {
    int channels;
    uint32_t in_rate, out_rate;
    int lead;
    std::vector<int> blocks;
    int room;
  };
  // The values must be ones encoder_input can express exactly, or the seed reads back as another
  // shape: 13 channels become byte 200, which encoder_case_of turns into (200 - 199) * 13 = 13,
  // but 14 would also come back as 13.
  const std::vector<shape> shapes = {
      {1, 44100, 16000, 80, {512}, 2048},       {2, 48000, 8000, 38, {1, 7, 160}, 1},
      {3, 8000, 4000, 80, {159, 161}, 7},       {1, 16000, 16000, 80, {2048, 1}, 4096},
      {6, 22050, 32000, 60, {3, 320, 17}, 512}, {13, 2000, 32000, 80, {100}, 100},
      {2, 11025, 16000, 40, {1}, 1},            {1, 192000, 8000, 78, {2047, 5, 64}, 333},
  };
  std::vector<std::vector<int16_t>> signals;
  signals.push_back(seeds::tone(8000, 1, 400));
  signals.push_back(std::vector<int16_t>(1000, 0));
  std::vector<int16_t> edges;
  for (int i = 0; i < 1200; ++i) edges.push_back(i % 3 == 0 ? -32768 : i % 3 == 1 ? 32767 : 0);
  signals.push_back(edges);
  signals.push_back(seeds::tone(16000, 2, 150));
  int n = 0;
  for (size_t i = 0; i < shapes.size(); ++i) {
    for (size_t k = 0; k < signals.size(); ++k) {
      const shape& s = shapes[i];
      encoder_case c;
      c.channels = s.channels;
      c.in_rate = s.in_rate;
      c.out_rate = s.out_rate;
      c.celt_lead = s.lead;
      c.blocks = s.blocks;
      c.flush_room = s.room;
      // The rotation means the k in the file name is not the index into signals: shape1_signal0
      // holds signals[1], the silence.
      c.samples = signals[(i + k) % signals.size()];
      seeds::write_seed(dir, "shape" + std::to_string(i) + "_signal" + std::to_string(k),
                        encoder_input(c));
      ++n;
    }
  }
  return n;
}
