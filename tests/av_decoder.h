// Decodes a raw byte stream with one of libavcodec's decoders: the
// independent peer against which the encoders' output is checked.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace vt {

// Mono 16-bit samples decoded from bytes, or an empty vector when the decoder
// cannot be opened or rejects the stream.
inline std::vector<int16_t> av_decode(AVCodecID id, int rate, const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> pcm;
  const AVCodec* codec = avcodec_find_decoder(id);
  if (!codec) return pcm;
  auto free_ctx = [](AVCodecContext* c) { avcodec_free_context(&c); };
  std::unique_ptr<AVCodecContext, decltype(free_ctx)> ctx(avcodec_alloc_context3(codec), free_ctx);
  auto free_pkt = [](AVPacket* p) { av_packet_free(&p); };
  std::unique_ptr<AVPacket, decltype(free_pkt)> pkt(av_packet_alloc(), free_pkt);
  auto free_frame = [](AVFrame* f) { av_frame_free(&f); };
  std::unique_ptr<AVFrame, decltype(free_frame)> frame(av_frame_alloc(), free_frame);
  if (!ctx || !pkt || !frame) return pcm;
  ctx->sample_rate = rate;
  av_channel_layout_default(&ctx->ch_layout, 1);
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return pcm;
  if (av_new_packet(pkt.get(), static_cast<int>(bytes.size())) < 0) return pcm;
  if (!bytes.empty()) std::memcpy(pkt->data, bytes.data(), bytes.size());
  if (avcodec_send_packet(ctx.get(), pkt.get()) < 0) return {};
  avcodec_send_packet(ctx.get(), nullptr);
  while (avcodec_receive_frame(ctx.get(), frame.get()) == 0) {
    if (frame->format != AV_SAMPLE_FMT_S16) return {};
    const auto* s = reinterpret_cast<const int16_t*>(frame->data[0]);
    pcm.insert(pcm.end(), s, s + frame->nb_samples);
  }
  return pcm;
}

}  // namespace vt
