#include "bench/floor/mp3_frames.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "shared/owners.h"

namespace {

// Reads of 64 KiB, as a converter that minds its system calls would make.
constexpr int MP3_READ_BYTES = 1 << 16;

// Gives av_parser_close, which takes a plain pointer, the form owner is used with here.
void close_parser(AVCodecParserContext* parser) { av_parser_close(parser); }

}  // namespace

int64_t decode_mp3_frames(const char* path, const std::function<void(const AVFrame&)>& on_frame) {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MP3);
  if (codec == nullptr) return -1;
  av_owner<AVCodecContext, avcodec_free_context> context(avcodec_alloc_context3(codec));
  if (!context || avcodec_open2(context.get(), codec, nullptr) < 0) return -1;
  owner<AVCodecParserContext, close_parser> parser(av_parser_init(AV_CODEC_ID_MP3));
  av_owner<AVPacket, av_packet_free> packet(av_packet_alloc());
  av_owner<AVFrame, av_frame_free> frame(av_frame_alloc());
  if (!parser || !packet || !frame) return -1;
  // Opened after the other checks, so their early returns have no descriptor to close.
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return -1;

  int64_t samples = 0;
  auto decode = [&](const uint8_t* data, int size) {
    packet->data = const_cast<uint8_t*>(data);
    packet->size = size;
    // Null data becomes a null packet, which starts draining.
    if (avcodec_send_packet(context.get(), data ? packet.get() : nullptr) != 0) return;
    while (avcodec_receive_frame(context.get(), frame.get()) == 0) {
      samples += frame->nb_samples;
      on_frame(*frame);
      // The frame is reused, so a callback must copy what it wants to keep.
      av_frame_unref(frame.get());
    }
  };
  // The parser reads up to the padding past the data, which stays zero.
  std::vector<uint8_t> buffer(MP3_READ_BYTES + AV_INPUT_BUFFER_PADDING_SIZE);
  ssize_t got;
  while ((got = read(fd, buffer.data(), MP3_READ_BYTES)) > 0) {
    const uint8_t* at = buffer.data();
    int left = static_cast<int>(got);
    while (left > 0) {
      uint8_t* data = nullptr;
      int size = 0;
      const int used = av_parser_parse2(parser.get(), context.get(), &data, &size, at, left,
                                        AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
      if (used < 0) break;
      at += used;
      left -= used;
      // Size 0 means the parser stored the bytes and needs more to complete a frame.
      if (size > 0) decode(data, size);
    }
  }
  close(fd);
  if (got < 0) return -1;
  // The parser holds the last frame until it is told the stream ended.
  uint8_t* data = nullptr;
  int size = 0;
  av_parser_parse2(parser.get(), context.get(), &data, &size, nullptr, 0, AV_NOPTS_VALUE,
                   AV_NOPTS_VALUE, 0);
  if (size > 0) decode(data, size);
  decode(nullptr, 0);
  return samples;
}
