#include "mp3/mp3_decoder.h"

#include <algorithm>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "mp3/mp3_interleave.h"
#include "mp3/mpeg_audio_header.h"

static_assert(AV_CODEC_ID_MP3 == 86017, "the MP3 codec id the device's decoder is asked for");

namespace {

// Samples by which the MP3 synthesis filter bank delays its output.
constexpr int MP3_DECODER_DELAY = 529;

// Library codes that would read as one of the decoder's own.
int library_error(int code) {
  return (code == MP3_INCOMPLETE_FRAME || code == MP3_NOT_LAYER3 || code == MP3_FALSE_HEADER)
             ? AVERROR_UNKNOWN
             : code;
}

// A frame where the stream has not been found yet is taken only when the
// header of the next frame of its stream follows it (or nothing can be
// seen after it): a false header, as a stray byte before a real one makes,
// would cover the real frames with one of noise.
bool followed_by_its_stream(const mpeg_audio_header& h, const uint8_t* after, int after_length) {
  mpeg_audio_header next;
  if (after_length < MPEG_HEADER_SIZE) return true;
  return parse_mpeg_audio_header(after, &next) && same_stream(h, next);
}

// A Layer III header of bit-rate index 0: free format, which the decoder
// refuses, and on whose frames the parser never syncs.
bool free_format_layer3(const uint8_t* data, int size) {
  mpeg_audio_header h;
  return size >= MPEG_HEADER_SIZE && parse_mpeg_audio_header(data, &h) && h.layer == 3 &&
         h.bitrate == 0;
}

// Where the frame starts in a packet from the parser. The parser hands over
// everything since the previous frame, so bytes that could not be synced on
// (junk after a cut, a stray tag) lead the frame; the decoder would refuse
// the whole packet for them. The frame is the header whose length reaches
// exactly to the packet's end; at the end of input, where the last frame may
// be cut short, it is the first header that runs past it.
int frame_start(const uint8_t* data, int size, bool at_end) {
  mpeg_audio_header h;
  for (int at = 0; at + MPEG_HEADER_SIZE <= size; ++at) {
    if (parse_mpeg_audio_header(data + at, &h) && h.frame_size == size - at) return at;
  }
  if (!at_end) return 0;
  for (int at = 0; at + MPEG_HEADER_SIZE <= size; ++at) {
    if (parse_mpeg_audio_header(data + at, &h) && h.frame_size > size - at) return at;
  }
  return size;
}

// Libavcodec's MP3 decoder gives planar float samples; any other format is
// one this converter does not take.
bool to_s16(const AVFrame* frame, int from, int frames, int channels, bool mono, int16_t* out) {
  if (frame->format != AV_SAMPLE_FMT_FLTP) return false;
  // MPEG audio has one or two channels; more would take the heap.
  const float* pair[2];
  std::vector<const float*> more(channels > 2 ? static_cast<size_t>(channels) : 0);
  const float** planes = channels > 2 ? more.data() : pair;
  for (int c = 0; c < channels; ++c) {
    planes[c] = reinterpret_cast<const float*>(frame->extended_data[c]) + from;
  }
  mp3_interleave(planes, frames, channels, mono, out);
  return true;
}

}  // namespace

mp3_decoder::~mp3_decoder() = default;

bool mp3_decoder::find() {
  codec_ = avcodec_find_decoder(AV_CODEC_ID_MP3);
  return codec_ != nullptr;
}

bool mp3_decoder::allocate() {
  context_.reset(avcodec_alloc_context3(nullptr));
  return context_ != nullptr;
}

bool mp3_decoder::open() {
  if (avcodec_open2(context_.get(), codec_, nullptr) < 0) return false;
  opened_.reset(context_.get());
  parser_.reset(av_parser_init(AV_CODEC_ID_MP3));
  packet_.reset(av_packet_alloc());
  frame_.reset(av_frame_alloc());
  return parser_ && packet_ && frame_;
}

void mp3_decoder::follow_info_frame(const uint8_t* data, int size, const mpeg_audio_header& h) {
  gapless_info g;
  if (!read_gapless_info(data, size, h, &g) || g.delay < 0) return;
  // The stream starts with the encoder's delay and the decoder's own: as
  // much as that is cut from the stream's first samples.
  skip_ = g.delay + MP3_DECODER_DELAY;
  // The encoder's padding ends the stream's recorded length; what lies in it
  // after the decoder's delay is no audio of the source. Frames beyond the
  // recorded length (another stream appended) are kept.
  position_ = 0;
  padding_from_ = padding_to_ = 0;
  if (g.frames >= 0) {
    padding_to_ = g.frames * samples_per_frame(h);
    padding_from_ = std::max<int64_t>(0, padding_to_ - g.padding + MP3_DECODER_DELAY);
  }
}

// The parser hands over a frame when it has taken the frame's last byte, so
// the packet ends at `end`, the input position after what it has been given.
// The bytes after the packet, as far as they are at hand, show the next
// header; none at the end of the input.
int mp3_decoder::send_frame(const uint8_t* data, int size, int64_t end, const uint8_t* after,
                            int after_length) {
  const bool at_end = after == nullptr;
  if (free_format_layer3(data, size)) free_format_ = true;
  const int skip = frame_start(data, size, at_end);
  data += skip;
  size -= skip;
  failed_at_ = end - size;
  mpeg_audio_header h;
  if (size < MPEG_HEADER_SIZE || !parse_mpeg_audio_header(data, &h)) {
    // Trailing bytes with no frame in them hold no audio.
    if (at_end) return 0;
  } else {
    // In a free-format stream the other layers are bytes of its frames that
    // look like headers: the stream is undecodable, not of another layer.
    if (h.layer != 3) return free_format_ ? AVERROR_INVALIDDATA : MP3_NOT_LAYER3;
    if (h.frame_size > size) return MP3_INCOMPLETE_FRAME;
    // Decoded all the same, so that a failure keeps its class; what an
    // unconfirmed frame decodes to is dropped (receive).
    unconfirmed_ =
        (!synced_ || skip > 0) && !at_end && !followed_by_its_stream(h, after, after_length);
    sent_rate_ = h.sample_rate;
    if (is_vbr_info_frame(data, size, h)) {
      if (unconfirmed_) return MP3_FALSE_HEADER;
      follow_info_frame(data, size, h);
      return 0;
    }
  }
  // The packet does not own the window's bytes: sending copies them.
  packet_->data = const_cast<uint8_t*>(data);
  packet_->size = size;
  const int r = avcodec_send_packet(context_.get(), packet_.get());
  packet_->data = nullptr;
  packet_->size = 0;
  if (r < 0) return library_error(r);
  sent_at_ = end - size;
  sent_bytes_ = size;
  return 0;
}

bool mp3_decoder::restart() {
  parser_.reset(av_parser_init(AV_CODEC_ID_MP3));
  unsynced_ = 0;
  sent_at_ = -1;
  failed_at_ = -1;
  synced_ = false;
  unconfirmed_ = false;
  return parser_ != nullptr;
}

int mp3_decoder::decode(const uint8_t* window, int length, int64_t window_at) {
  uint8_t* data = nullptr;
  int size = 0;
  failed_at_ = -1;
  const int used = av_parser_parse2(parser_.get(), context_.get(), &data, &size, window, length,
                                    AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
  if (used < 0) return library_error(used);
  if (size > 0) {
    unsynced_ = 0;
    if (int r = send_frame(data, size, window_at + used, window + used, length - used); r < 0)
      return r;
    return used;
  }
  unsynced_ += used;
  // The parser keeps every byte it cannot sync on, to hand them over in front
  // of the next frame: a long stretch of them (zeros after the audio, or no
  // MP3 at all) would fill memory. The parser starts anew, fed again with the
  // last bytes it took, which may begin a frame header.
  constexpr int64_t UNSYNCED_LIMIT = 1 << 20;
  constexpr int HEADER_PART = MPEG_HEADER_SIZE - 1;
  if (unsynced_ > UNSYNCED_LIMIT && used >= HEADER_PART) {
    owner<AVCodecParserContext, av_parser_close> fresh(av_parser_init(AV_CODEC_ID_MP3));
    if (!fresh) return used;
    parser_ = std::move(fresh);
    av_parser_parse2(parser_.get(), context_.get(), &data, &size, window + used - HEADER_PART,
                     HEADER_PART, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    unsynced_ = 0;
  }
  return used;
}

int mp3_decoder::flush(int64_t input_end) {
  uint8_t* data = nullptr;
  int size = 0;
  av_parser_parse2(parser_.get(), context_.get(), &data, &size, nullptr, 0, AV_NOPTS_VALUE,
                   AV_NOPTS_VALUE, 0);
  failed_at_ = -1;
  if (size > 0) {
    if (const int status = send_frame(data, size, input_end, nullptr, 0); status < 0)
      return status;
  }
  const int r = avcodec_send_packet(context_.get(), nullptr);
  return (r < 0 && r != AVERROR_EOF) ? library_error(r) : 0;
}

// Where the frame of n sample frames at position_ stops being audio: before
// the end padding if it reaches into it. Frames are of one size within a
// stream, so none reaches past the padding's end.
int mp3_decoder::padding_end(int n, int from) const {
  if (position_ + n <= padding_from_ || position_ >= padding_to_) return n;
  return static_cast<int>(std::clamp<int64_t>(padding_from_ - position_, from, n));
}

int mp3_decoder::receive(int16_t* out, int room, mp3_pcm* pcm, bool mix_down) {
  const int r = avcodec_receive_frame(context_.get(), frame_.get());
  if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
  if (r < 0) {
    failed_at_ = sent_at_;
    return library_error(r);
  }
  if (unconfirmed_) {
    // A false header's noise, and the decoder's memory of it, are dropped.
    unconfirmed_ = false;
    failed_at_ = sent_at_;
    av_frame_unref(frame_.get());
    avcodec_flush_buffers(context_.get());
    return MP3_FALSE_HEADER;
  }
  synced_ = true;
  const int channels = frame_->ch_layout.nb_channels;
  int result = 1;
  pcm->values = 0;
  pcm->channels = channels;
  // One packet gives one frame: this is the one sent last.
  pcm->frame_at = sent_at_;
  pcm->frame_bytes = sent_bytes_;
  sent_at_ = -1;
  // The decoder labels the first frame after a change of rate with the old
  // one; the frame's own header is right.
  pcm->rate = sent_rate_ > 0 ? sent_rate_ : frame_->sample_rate;
  if (channels > 0) {
    const int n = frame_->nb_samples;
    const int from = std::min(skip_, n);
    skip_ -= from;
    const int end = padding_end(n, from);
    position_ += n;
    const int frames = std::min(end - from, room / channels);
    const bool mono = mix_down && channels == 2;
    if (to_s16(frame_.get(), from, frames, channels, mono, out)) {
      pcm->decoded = frames * channels;
      pcm->channels = mono ? 1 : channels;
      pcm->values = frames * pcm->channels;
    } else {
      result = library_error(AVERROR(ENOSYS));
    }
  }
  av_frame_unref(frame_.get());
  return result;
}
