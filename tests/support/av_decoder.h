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

#include "shared/owners.h"

namespace vt {

// A decoder's context, packet and frame, each freed by its own call.
struct av_decoding {
  explicit av_decoding(const AVCodec* codec)
      : context(avcodec_alloc_context3(codec)), packet(av_packet_alloc()), frame(av_frame_alloc()) {}
  av_owner<AVCodecContext, avcodec_free_context> context;
  av_owner<AVPacket, av_packet_free> packet;
  av_owner<AVFrame, av_frame_free> frame;
};

// Mono 16-bit samples decoded from bytes, or an empty vector when the decoder
// cannot be opened or rejects the stream.
inline std::vector<int16_t> av_decode(AVCodecID id, int rate, const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> pcm;
  const AVCodec* codec = avcodec_find_decoder(id);
  if (!codec) return pcm;
  av_decoding d(codec);
  AVCodecContext* const ctx = d.context.get();
  AVPacket* const pkt = d.packet.get();
  AVFrame* const frame = d.frame.get();
  if (!ctx || !pkt || !frame) return pcm;
  ctx->sample_rate = rate;
  av_channel_layout_default(&ctx->ch_layout, 1);
  if (avcodec_open2(ctx, codec, nullptr) < 0) return pcm;
  if (av_new_packet(pkt, static_cast<int>(bytes.size())) < 0) return pcm;
  if (!bytes.empty()) std::memcpy(pkt->data, bytes.data(), bytes.size());
  if (avcodec_send_packet(ctx, pkt) < 0) return {};
  avcodec_send_packet(ctx, nullptr);
  while (avcodec_receive_frame(ctx, frame) == 0) {
    if (frame->format != AV_SAMPLE_FMT_S16) return {};
    const auto* s = reinterpret_cast<const int16_t*>(frame->data[0]);
    pcm.insert(pcm.end(), s, s + frame->nb_samples);
  }
  return pcm;
}

// The device keeps A-law with the bits of every byte reversed; this turns a
// byte back into the standard bit order, or a standard code into the device's.
inline uint8_t reverse_bits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Device A-law bytes, after any header, decoded by libavcodec's A-law decoder.
inline std::vector<int16_t> av_decode_device_alaw(int rate, std::vector<uint8_t> bytes) {
  for (uint8_t& b : bytes) b = reverse_bits(b);
  return av_decode(AV_CODEC_ID_PCM_ALAW, rate, bytes);
}

}  // namespace vt
