// Speed of the per-sample loops outside the libraries, on blocks of 4096
// values: the normalizer's peak statistic and gain pass, the stereo
// mix-down and the MP3 decoder's float conversion, alone and mixed down.
// Items are samples (frames for the stereo loops); run under callgrind,
// the instructions per item follow from the totals.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "mp3/mp3_interleave.h"
#include "platform/mono.h"
#include "platform/normalizer.h"

namespace {

constexpr int BLOCK = 4096;

// A block of a loud tone with a little noise, both channels different.
std::vector<float> float_signal() {
  std::vector<float> s(BLOCK);
  uint32_t noise = 12345;
  for (int i = 0; i < BLOCK; ++i) {
    noise = noise * 1664525u + 1013904223u;
    s[i] = 0.8f * std::sin(0.031f * static_cast<float>(i)) +
           static_cast<float>(static_cast<int32_t>(noise) >> 8) / 2.0e8f;
  }
  return s;
}

std::vector<int16_t> int_signal() {
  std::vector<int16_t> s(BLOCK);
  const std::vector<float> f = float_signal();
  for (int i = 0; i < BLOCK; ++i) s[i] = static_cast<int16_t>(std::lround(f[i] * 20000));
  return s;
}

void BM_PeakStatistic(benchmark::State& state) {
  const std::vector<int16_t> in = int_signal();
  for (auto _ : state) {
    normalizer_state st;
    normalizer_init(&st);
    normalizer_addstatistic(&st, in.data(), BLOCK);
    benchmark::DoNotOptimize(st.peak);
  }
  state.SetItemsProcessed(state.iterations() * BLOCK);
}
BENCHMARK(BM_PeakStatistic);

void BM_GainPass(benchmark::State& state) {
  const normalizer_state st{20000};
  normalizer_gain gain(&st);
  std::vector<uint8_t> block(2 * BLOCK);
  const std::vector<int16_t> in = int_signal();
  for (auto _ : state) {
    std::memcpy(block.data(), in.data(), block.size());
    benchmark::DoNotOptimize(gain.apply(block.data(), block.size()));
  }
  state.SetItemsProcessed(state.iterations() * BLOCK);
}
BENCHMARK(BM_GainPass);

void BM_StereoMixDown(benchmark::State& state) {
  const std::vector<int16_t> in = int_signal();
  std::vector<int16_t> out(BLOCK / 2);
  for (auto _ : state) {
    benchmark::DoNotOptimize(convert_to_mono(out.data(), in.data(), BLOCK, 2));
  }
  state.SetItemsProcessed(state.iterations() * BLOCK / 2);
}
BENCHMARK(BM_StereoMixDown);

// Frames of two planes to interleaved stereo (0) or mixed down (1).
void BM_FloatStereo(benchmark::State& state) {
  const std::vector<float> left = float_signal();
  std::vector<float> right(left.rbegin(), left.rend());
  const float* planes[] = {left.data(), right.data()};
  std::vector<int16_t> out(2 * BLOCK);
  for (auto _ : state) {
    mp3_interleave(planes, BLOCK, 2, state.range(0) == 1, out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * BLOCK);
}
BENCHMARK(BM_FloatStereo)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
