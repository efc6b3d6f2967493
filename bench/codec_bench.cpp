// Throughput of the G.722 and A-law encoders, beside libavcodec's encoders
// for the same formats on the same input.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/test_signal.h"
#include "codec/alaw.h"
#include "codec/g722.h"

namespace {

// The test signal's sampling rate, and the rate the G.722 context is opened with. With SECONDS it
// fixes the work of one pass: 16000 * 10 = 160000 samples.
constexpr int RATE = 16000;
constexpr int SECONDS = 10;

// Made once for all the benchmarks of the program.
const std::vector<int16_t>& signal_16k() {
  static const std::vector<int16_t> signal = test_signal(RATE, SECONDS);
  return signal;
}

void BM_voxlathe_g722_encode(benchmark::State& state) {
  const std::vector<int16_t>& in = signal_16k();
  std::vector<uint8_t> out(in.size() / 2);
  g722_state* st = g722_new();
  for (auto _ : state) {
    benchmark::DoNotOptimize(g722_encode(st, out.data(), in.data(), static_cast<int>(in.size())));
    benchmark::ClobberMemory();
  }
  g722_free(st);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}
BENCHMARK(BM_voxlathe_g722_encode)->Unit(benchmark::kMillisecond);

void BM_voxlathe_alaw_encode_block(benchmark::State& state) {
  const std::vector<int16_t>& in = signal_16k();
  std::vector<uint8_t> out(in.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(alaw_encode_block(out.data(), in.data(), static_cast<int>(in.size())));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(in.size()));
}
BENCHMARK(BM_voxlathe_alaw_encode_block)->Unit(benchmark::kMillisecond);

// libavcodec's encoder fed with frames of the size it asks for; the copy into
// the frame is part of using it and is counted.
void run_libavcodec_encoder(benchmark::State& state, AVCodecID id) {
  const std::vector<int16_t>& in = signal_16k();
  const AVCodec* codec = avcodec_find_encoder(id);
  AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!ctx) {
    state.SkipWithError("no libavcodec encoder");
    return;
  }
  ctx->sample_fmt = AV_SAMPLE_FMT_S16;
  ctx->sample_rate = id == AV_CODEC_ID_PCM_ALAW ? 8000 : RATE;
  av_channel_layout_default(&ctx->ch_layout, 1);
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  if (avcodec_open2(ctx, codec, nullptr) < 0 || !frame || !pkt) {
    state.SkipWithError("cannot open libavcodec encoder");
  } else {
    const int frame_size = ctx->frame_size > 0 ? ctx->frame_size : 1024;
    frame->format = AV_SAMPLE_FMT_S16;
    frame->nb_samples = frame_size;
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    frame->sample_rate = ctx->sample_rate;
    if (av_frame_get_buffer(frame, 0) < 0) state.SkipWithError("no frame buffer");
    const size_t frames = in.size() / static_cast<size_t>(frame_size);
    for (auto _ : state) {
      for (size_t f = 0; f < frames; ++f) {
        av_frame_make_writable(frame);
        std::memcpy(frame->data[0], in.data() + f * frame_size, frame_size * sizeof(int16_t));
        avcodec_send_frame(ctx, frame);
        while (avcodec_receive_packet(ctx, pkt) == 0) {
          benchmark::DoNotOptimize(pkt->data[0]);
          av_packet_unref(pkt);
        }
      }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frames * frame_size));
    state.counters["frame_size"] = frame_size;
  }
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&ctx);
}

void BM_libavcodec_g722_encode(benchmark::State& state) {
  run_libavcodec_encoder(state, AV_CODEC_ID_ADPCM_G722);
}
BENCHMARK(BM_libavcodec_g722_encode)->Unit(benchmark::kMillisecond);

void BM_libavcodec_alaw_encode(benchmark::State& state) {
  run_libavcodec_encoder(state, AV_CODEC_ID_PCM_ALAW);
}
BENCHMARK(BM_libavcodec_alaw_encode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
