// The codec-wrapper library's Speex encoder, codec 32.
#include "shared/owners.h"
#include "codec/codec_wrapper.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <speex/speex.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using encoder_ptr = owner<codec_encoder, CodecWrapper_DeleteEncoder>;

constexpr int FRAME = 160;

// Encodes one frame with an output bound of limit bytes; returns the bytes.
std::vector<uint8_t> encode_frame(codec_encoder* e, const int16_t* pcm, int limit = 20) {
  std::vector<uint8_t> out(static_cast<size_t>(limit));
  int len = limit;
  EXPECT_EQ(e->encode(e, pcm, FRAME, out.data(), &len), 0);
  out.resize(static_cast<size_t>(len));
  return out;
}

TEST(CodecWrapperInfo, SpeexValuesAndTheFrameLimitsTheStageReliesOn) {
  codec_info info{};
  ASSERT_EQ(CodecWrapper_GetCodecInfo(CODEC_SPEEX, &info), 0);
  EXPECT_EQ(info.codec_id, 32u);
  EXPECT_EQ(info.sample_rate, 8000u);
  EXPECT_EQ(info.frame_duration, 200u);
  EXPECT_EQ(info.bit_rate, 8000u);
  EXPECT_EQ(info.max_frame_bytes, 20u);
  EXPECT_EQ(info.channels, 1u);
  const uint32_t samples = info.sample_rate * info.frame_duration / 10000u;
  EXPECT_EQ(samples, 160u);
  // A frame's output, with a length byte, fits in and never outgrows its PCM.
  EXPECT_LE(info.max_frame_bytes, 255u);
  EXPECT_LE(info.max_frame_bytes + 1, samples * 2);
  // The same figures from libspeex, for its narrowband encoder at the
  // quality that gives 8 kbit/s without VBR: the frame, the rates, and the
  // bytes of one frame at that bit rate.
  void* speex = speex_encoder_init(&speex_nb_mode);
  ASSERT_NE(speex, nullptr);
  int quality = 4, frame_size = 0, sampling_rate = 0, bit_rate = 0;
  speex_encoder_ctl(speex, SPEEX_SET_QUALITY, &quality);
  speex_encoder_ctl(speex, SPEEX_GET_FRAME_SIZE, &frame_size);
  speex_encoder_ctl(speex, SPEEX_GET_SAMPLING_RATE, &sampling_rate);
  speex_encoder_ctl(speex, SPEEX_GET_BITRATE, &bit_rate);
  speex_encoder_destroy(speex);
  EXPECT_EQ(samples, static_cast<uint32_t>(frame_size));
  EXPECT_EQ(info.sample_rate, static_cast<uint32_t>(sampling_rate));
  EXPECT_EQ(info.bit_rate, static_cast<uint32_t>(bit_rate));
  EXPECT_EQ(info.max_frame_bytes * 8,
            static_cast<uint32_t>(bit_rate * frame_size / sampling_rate));
}

TEST(CodecWrapperInfo, UnknownCodecsAreRefused) {
  constexpr std::array<uint32_t, 5> unknown = {0, 1, 31, 33, 0xFFFFFFFFu};
  for (uint32_t id : unknown) {
    SCOPED_TRACE(id);
    codec_info info;
    std::memset(&info, 0xA5, sizeof info);
    EXPECT_LT(CodecWrapper_GetCodecInfo(id, &info), 0);
    EXPECT_EQ(info.sample_rate, 0xA5A5A5A5u) << "info written for an unknown codec";
    EXPECT_EQ(CodecWrapper_CreateEncoder(id), nullptr);
  }
  EXPECT_LT(CodecWrapper_GetCodecInfo(CODEC_SPEEX, nullptr), 0);
  CodecWrapper_DeleteEncoder(nullptr);
}

class CodecWrapperEncoder : public ::testing::Test {
 protected:
  void SetUp() override {
    encoder_.reset(CodecWrapper_CreateEncoder(CODEC_SPEEX));
    ASSERT_NE(encoder_, nullptr);
    ASSERT_NE(encoder_->encode, nullptr);
  }
  encoder_ptr encoder_;
};

TEST_F(CodecWrapperEncoder, EveryFrameIsTwentyBytesWhateverTheSignal) {
  std::vector<int16_t> pcm = vt::speech(8000);
  // Silence and full-scale square waves at the end: the extremes of a CBR coder.
  pcm.insert(pcm.end(), FRAME * 10, 0);
  for (int i = 0; i < FRAME * 10; ++i) pcm.push_back((i / 20) % 2 ? 32767 : -32768);
  size_t frames = 0;
  for (size_t at = 0; at + FRAME <= pcm.size(); at += FRAME, ++frames) {
    ASSERT_EQ(encode_frame(encoder_.get(), pcm.data() + at).size(), 20u) << "frame " << frames;
  }
  EXPECT_GT(frames, 100u);
}

TEST_F(CodecWrapperEncoder, OutputStaysWithinTheGivenLengthAndInputIsUntouched) {
  std::vector<int16_t> pcm = vt::speech(8000);
  pcm.resize(FRAME);
  const std::vector<int16_t> before = pcm;
  constexpr uint8_t GUARD = 0x5C;
  std::array<uint8_t, 32> out;
  out.fill(GUARD);
  int len = 7;
  encoder_->encode(encoder_.get(), pcm.data(), FRAME, out.data(), &len);
  EXPECT_EQ(len, 7);
  for (size_t i = 7; i < out.size(); ++i) EXPECT_EQ(out[i], GUARD) << "byte " << i;
  EXPECT_EQ(pcm, before);
}

TEST_F(CodecWrapperEncoder, WrongFrameLengthProducesNothing) {
  std::vector<int16_t> pcm(FRAME * 2, 1000);
  for (int samples : {0, 80, 159, 161, 320}) {
    SCOPED_TRACE(samples);
    std::array<uint8_t, 64> out{};
    int len = static_cast<int>(out.size());
    EXPECT_LT(encoder_->encode(encoder_.get(), pcm.data(), samples, out.data(), &len), 0);
    EXPECT_EQ(len, 0);
  }
}

TEST_F(CodecWrapperEncoder, EachEncoderKeepsItsOwnState) {
  // Interleaving a second encoder's frames must not change the first one's
  // stream: Speex is predictive, so shared state would show at once.
  const std::vector<int16_t> speech = vt::speech(8000);
  std::vector<int16_t> other(speech.rbegin(), speech.rend());
  encoder_ptr alone(CodecWrapper_CreateEncoder(CODEC_SPEEX));
  encoder_ptr second(CodecWrapper_CreateEncoder(CODEC_SPEEX));
  ASSERT_TRUE(alone && second);
  for (size_t at = 0; at + FRAME <= speech.size() && at < FRAME * 50; at += FRAME) {
    const auto reference = encode_frame(alone.get(), speech.data() + at);
    encode_frame(second.get(), other.data() + at);
    ASSERT_EQ(encode_frame(encoder_.get(), speech.data() + at), reference) << "at " << at;
  }
}

}  // namespace
