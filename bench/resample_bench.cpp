// Speed of the resampling layer for the commonest job: 44.1 kHz mono to
// 16 kHz in the converters' 512-value blocks. "x_realtime" is seconds of
// input converted per second of CPU time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/test_signal.h"
#include "platform/resample.h"

namespace {

constexpr uint32_t kInRate = 44100;
constexpr uint32_t kOutRate = 16000;
constexpr int kBlock = 512;
constexpr int kSeconds = 10;

void convert_file(const std::vector<int16_t>& in, std::vector<int16_t>& out) {
  resampler* r = resample_init(kInRate, kOutRate);
  for (size_t pos = 0; pos < in.size(); pos += kBlock) {
    int n = static_cast<int>(std::min<size_t>(kBlock, in.size() - pos));
    resample(r, out.data(), in.data() + pos, &n);
    benchmark::DoNotOptimize(out.data());
  }
  int n = static_cast<int>(out.size());
  while (resample_flush(r, out.data(), &n) > 0) n = static_cast<int>(out.size());
  resample_exit(r);
}

// A whole ten-second file: set-up, blocks, flush, release.
void BM_Resample44100To16000File(benchmark::State& state) {
  const std::vector<int16_t> in = test_signal(kInRate, kSeconds);
  std::vector<int16_t> out(4096);
  for (auto _ : state) convert_file(in, out);
  const double seconds = static_cast<double>(in.size()) / kInRate;
  state.counters["x_realtime"] =
      benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Resample44100To16000File)->Unit(benchmark::kMillisecond);

// Blocks only, on a long-running stream (no set-up cost in the figure).
void BM_Resample44100To16000Blocks(benchmark::State& state) {
  const std::vector<int16_t> in = test_signal(kInRate, kSeconds);
  std::vector<int16_t> out(1024);
  resampler* r = resample_init(kInRate, kOutRate);
  size_t pos = 0;
  for (auto _ : state) {
    int n = kBlock;
    resample(r, out.data(), in.data() + pos, &n);
    benchmark::DoNotOptimize(out.data());
    pos += kBlock;
    if (pos + kBlock > in.size()) pos = 0;
  }
  resample_exit(r);
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(kBlock) / kInRate * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Resample44100To16000Blocks);

}  // namespace

BENCHMARK_MAIN();
