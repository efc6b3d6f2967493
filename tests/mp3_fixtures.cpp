#include "mp3_fixtures.h"
#include "shared/owners.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <tuple>

#include "support/av_decoder.h"
#include "support/fixture_cache.h"
#include "support/test_support.h"

namespace mp3t {

namespace {

// Full scale is 32768, so 1.0 clips to 32767 while -1.0 fits as -32768. Clipping must precede the
// narrowing cast, which would otherwise wrap.
int16_t to_s16(double v) {
  return static_cast<int16_t>(std::clamp<long>(std::lrint(v * 32768.0), -32768, 32767));
}

// Planar frames keep one plane per channel, packed ones a single plane of interleaved samples: in
// packed stereo, channel 1 of sample 3 is at index 3 * 2 + 1 = 7.
double sample_at(const AVFrame* f, int c, int i, int channels) {
  const auto format = static_cast<AVSampleFormat>(f->format);
  const bool planar = av_sample_fmt_is_planar(format);
  const int plane = planar ? c : 0;
  const int index = planar ? i : i * channels + c;
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_FLT:
      return reinterpret_cast<const float*>(f->extended_data[plane])[index];
    case AV_SAMPLE_FMT_S16:
      return reinterpret_cast<const int16_t*>(f->extended_data[plane])[index] / 32768.0;
    default:
      throw std::runtime_error("unexpected sample format");
  }
}

void append_frame(const AVFrame* f, decoded_audio& out) {
  const int channels = f->ch_layout.nb_channels;
  // Each frame overwrites the channel count and rate, so the last one decoded stands.
  out.channels = channels;
  out.rate = f->sample_rate;
  for (int i = 0; i < f->nb_samples; ++i)
    for (int c = 0; c < channels; ++c) out.samples.push_back(to_s16(sample_at(f, c, i, channels)));
}

}  // namespace

std::string speech_mp3(uint32_t rate, int channels, const std::string& bitrate,
                       const std::string& codec, double seconds) {
  static std::mutex mu;
  static std::map<std::tuple<uint32_t, int, std::string, std::string, double>, std::string> cache;
  // Held while the command runs, so a second caller with the same arguments waits and can use the
  // stored result.
  std::lock_guard<std::mutex> lock(mu);
  const auto key = std::make_tuple(rate, channels, bitrate, codec, seconds);
  if (auto it = cache.find(key); it != cache.end()) return it->second;

  // The length enters in whole milliseconds, 1.5 seconds as 1500; 0 stands for the full speech.
  const std::string label = "speech-" + std::to_string(rate) + "-" + std::to_string(channels) +
                            "-" + bitrate + "-" + codec + "-" +
                            std::to_string(static_cast<int>(seconds * 1000)) + ".mp3";
  std::vector<std::string> cmd = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y",
                                  "-i", vt::speech_wav(rate, channels)};
  if (seconds > 0) cmd.insert(cmd.end(), {"-t", std::to_string(seconds)});
  cmd.insert(cmd.end(), {"-c:a", codec});
  if (bitrate == "vbr")
    cmd.insert(cmd.end(), {"-q:a", "4"});
  else
    cmd.insert(cmd.end(), {"-b:a", bitrate});
  cmd.insert(cmd.end(), {"-f", codec == "mp2" ? "mp2" : "mp3", vt::OUTPUT});
  return cache[key] = vt::cached_command_output(cmd, label);
}

decoded_audio libav_decode(const std::string& path) {
  decoded_audio out;
  av_log_set_level(AV_LOG_QUIET);
  AVFormatContext* raw_format = nullptr;
  if (avformat_open_input(&raw_format, path.c_str(), nullptr, nullptr) < 0) return out;
  // Owned only once opening succeeds; on failure avformat_open_input has already freed the
  // context.
  const av_owner<AVFormatContext, avformat_close_input> format(raw_format);
  if (avformat_find_stream_info(format.get(), nullptr) < 0) return out;
  const AVCodec* codec = nullptr;
  const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (stream < 0) return out;

  vt::av_decoding d(codec);
  AVCodecContext* const ctx = d.context.get();
  AVPacket* const pkt = d.packet.get();
  AVFrame* const frame = d.frame.get();
  if (!ctx || !pkt || !frame) return out;
  if (avcodec_parameters_to_context(ctx, format->streams[stream]->codecpar) < 0) return out;
  // The demuxer's packets carry the samples to skip for the encoder delay.
  ctx->pkt_timebase = format->streams[stream]->time_base;
  if (avcodec_open2(ctx, codec, nullptr) < 0) return out;

  auto drain = [&] {
    while (avcodec_receive_frame(ctx, frame) == 0) {
      append_frame(frame, out);
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(format.get(), pkt) >= 0) {
    // Draining after every accepted packet keeps room in the decoder for the next; a rejected
    // packet is skipped and decoding goes on.
    if (pkt->stream_index == stream && avcodec_send_packet(ctx, pkt) >= 0) drain();
    av_packet_unref(pkt);
  }
  // A null packet marks the end of input and makes the decoder release frames it still holds,
  // which the last drain collects.
  avcodec_send_packet(ctx, nullptr);
  drain();
  return out;
}

// channels must be positive and which counts from 0: {1, 2, 3, 4} with two channels and which 1
// gives {2, 4}.
std::vector<int16_t> channel(const std::vector<int16_t>& interleaved, int channels, int which) {
  std::vector<int16_t> out;
  out.reserve(interleaved.size() / static_cast<size_t>(channels));
  for (size_t i = static_cast<size_t>(which); i < interleaved.size();
       i += static_cast<size_t>(channels))
    out.push_back(interleaved[i]);
  return out;
}

// A partial frame at the end is dropped, and ties round away from zero: 1 and 2 give 2.
std::vector<int16_t> mix_to_mono(const std::vector<int16_t>& interleaved, int channels) {
  std::vector<int16_t> out;
  for (size_t i = 0; i + static_cast<size_t>(channels) <= interleaved.size();
       i += static_cast<size_t>(channels)) {
    long sum = 0;
    for (int c = 0; c < channels; ++c) sum += interleaved[i + static_cast<size_t>(c)];
    out.push_back(static_cast<int16_t>(std::lround(static_cast<double>(sum) / channels)));
  }
  return out;
}

std::vector<int16_t> soxr_resample(const std::vector<int16_t>& mono, double from, double to) {
  if (from == to) return mono;
  // Room for the scaled length rounded up, plus 16: 1000 samples from 16000 to 8000 Hz get 516.
  // The resize below cuts this to the count soxr reports.
  std::vector<int16_t> out(static_cast<size_t>(std::ceil(mono.size() * to / from)) + 16);
  size_t done = 0;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
  soxr_error_t e = soxr_oneshot(from, to, 1, mono.data(), mono.size(), nullptr, out.data(),
                                out.size(), &done, &io, &q, nullptr);
  if (e) throw std::runtime_error(std::string("soxr: ") + e);
  out.resize(done);
  return out;
}

}  // namespace mp3t
