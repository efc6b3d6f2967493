// libavcodec's MP3 decoder behind the converter's decode step: a window of
// input bytes in, the bytes consumed and the frames' PCM as interleaved
// signed 16-bit values out.
#pragma once

#include <cstdint>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "shared/owners.h"

struct mpeg_audio_header;

// A frame ends before the window does; it is not an error.
inline constexpr int MP3_INCOMPLETE_FRAME = -2;
// MPEG audio of another layer than III.
inline constexpr int MP3_NOT_LAYER3 = -3;
// A header where the stream has not been found yet that no header of its
// stream follows: no frame, and no failure either.
inline constexpr int MP3_FALSE_HEADER = -4;

struct mp3_pcm {
  int values = 0;    ///< interleaved 16-bit values placed, all channels counted
  int channels = 0;  ///< of the values placed: 1 once mixed down
  int decoded = 0;   ///< values the frame decoded to, all its channels counted
  int rate = 0;      ///< Hz
  int64_t frame_at = -1;  ///< input position of the frame decoded; -1 if unknown
  int frame_bytes = 0;    ///< its length in the input
};

class mp3_decoder {
 public:
  mp3_decoder() = default;
  mp3_decoder(const mp3_decoder&) = delete;
  mp3_decoder& operator=(const mp3_decoder&) = delete;
  ~mp3_decoder();  // closes the context if it was opened, then frees it

  // The three set-up steps, in this order; each false on failure.
  bool find();
  bool allocate();
  bool open();

  // One decode step over the window, which starts at input position
  // window_at: takes bytes up to the end of the next frame and hands that
  // frame to the decoder. Returns the bytes consumed, or MP3_FALSE_HEADER,
  // MP3_NOT_LAYER3, MP3_INCOMPLETE_FRAME or another negative library code. A
  // Xing/Info frame is consumed without being decoded; the encoder delay and
  // padding it records are cut from the samples that follow, as gapless
  // players do, so that they are as many as the encoder was given.
  int decode(const uint8_t* window, int length, int64_t window_at);

  // End of input, all of it before input position input_end handed to
  // decode: hands over what the parser still holds, then lets the decoder
  // give up its last frames. Returns 0 or a negative code as decode; after a
  // failed hand-over the decoder is not yet drained, so that the input may be
  // read again from resume_at(), and a second call drains it.
  int flush(int64_t input_end);

  // After a failed decode, flush or receive: the input position where the
  // frame that failed begins; -1 when the failure has no place in the input.
  int64_t failed_at() const { return failed_at_; }

  // Forgets the bytes the parser holds, for input handed over again from a
  // position after failed_at(). False when no new parser could be had.
  bool restart();

  // The next decoded frame as interleaved values at out, at most room of
  // them, with where the frame lay in the input; with mix_down, a stereo
  // frame is mixed down to mono on the way, each channel rounded to 16 bits
  // first, as convert_to_mono would give it. Returns 1 with pcm filled, 0
  // when the decoder wants more input, MP3_FALSE_HEADER for a frame it took
  // on a false header, or a negative library code.
  int receive(int16_t* out, int room, mp3_pcm* pcm, bool mix_down);

 private:
  int send_frame(const uint8_t* data, int size, int64_t end, const uint8_t* after,
                 int after_length);
  void follow_info_frame(const uint8_t* data, int size, const mpeg_audio_header& h);
  int padding_end(int n, int from) const;

  const AVCodec* codec_ = nullptr;
  av_owner<AVCodecContext, avcodec_free_context> context_;
  owner<AVCodecContext, avcodec_close> opened_;  ///< same context, once opened
  owner<AVCodecParserContext, av_parser_close> parser_;
  av_owner<AVPacket, av_packet_free> packet_;
  av_owner<AVFrame, av_frame_free> frame_;
  int sent_rate_ = 0;  ///< rate in the header of the frame last handed to the decoder
  int64_t sent_at_ = -1;  ///< input position of that frame, until it is received
  int sent_bytes_ = 0;
  int skip_ = 0;  ///< leading sample frames still to cut (encoder and decoder delay)
  int64_t unsynced_ = 0;  ///< bytes the parser took since it last gave a frame
  int64_t position_ = 0;  ///< sample frames decoded since the last tagged Info frame
  int64_t padding_from_ = 0;  ///< the encoder's end padding, as positions; empty without
  int64_t padding_to_ = 0;
  bool free_format_ = false;  ///< a free-format Layer III header began a packet
  int64_t failed_at_ = -1;  ///< input position of the frame that failed last; -1 unknown
  bool synced_ = false;  ///< a frame was taken since the start or the last restart
  bool unconfirmed_ = false;  ///< the frame sent last had no header of its stream after it
};
