#include "codec/alaw.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "support/av_decoder.h"
#include "support/golden_signal.h"
#include "support/test_support.h"

namespace {

TEST(Alaw, KnownCodesAndBytes) {
  struct alaw_case {
    int16_t sample;
    int code;
    uint8_t byte;
  };
  // The byte is the code mirrored: 0xD5 = 11010101 becomes 10101011 = 0xAB. The pairs 15/16 and
  // 255/256 sit on either side of a change of code.
  constexpr alaw_case cases[] = {
      {0, 0xD5, 0xAB},     {-1, 0x55, 0xAA},    {15, 0xD5, 0xAB},     {16, 0xD4, 0x2B},
      {-16, 0x55, 0xAA},   {255, 0xDA, 0x5B},   {256, 0xC5, 0xA3},    {-256, 0x5A, 0x5A},
      {1000, 0xFA, 0x5F},  {-1000, 0x7A, 0x5E}, {32767, 0xAA, 0x55},  {-32768, 0x2A, 0x54},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(alaw_from_linear(c.sample), c.code) << "sample " << c.sample;
    uint8_t byte = 0;
    EXPECT_EQ(alaw_encode_block(&byte, &c.sample, 1), 1);
    EXPECT_EQ(byte, c.byte) << "sample " << c.sample;
  }
}

// Every 16-bit value, encoded and bit-reversed back, decodes with libavcodec's
// A-law decoder to within half an A-law step of itself (8 in the two lowest
// segments, |x| / 32 above), the decoded values never fall as the input rises,
// and all 256 codes are used.
TEST(Alaw, EverySampleDecodesNearItselfWithLibavcodec) {
  // Decoding each code once gives a table indexed by code, so the loop below needs no decoder call
  // per sample.
  std::vector<uint8_t> all_codes(256);
  for (int c = 0; c < 256; ++c) all_codes[c] = static_cast<uint8_t>(c);
  const std::vector<int16_t> level = vt::av_decode(AV_CODEC_ID_PCM_ALAW, 8000, all_codes);
  ASSERT_EQ(level.size(), 256u);

  std::vector<int16_t> in(65536);
  // Ascending order is what lets the loop compare each decoded value with the one before.
  for (int i = 0; i < 65536; ++i) in[i] = static_cast<int16_t>(i - 32768);
  std::vector<uint8_t> out(in.size());
  ASSERT_EQ(alaw_encode_block(out.data(), in.data(), static_cast<int>(in.size())), 65536);

  std::vector<bool> used(256, false);
  int worst = 0;
  int previous = -32768;
  for (int i = 0; i < 65536; ++i) {
    const int x = in[i];
    const uint8_t code = vt::reverse_bits(out[i]);
    used[code] = true;
    const int decoded = level[code];
    const int error = std::abs(decoded - x);
    // An error of 512 is allowed only from |x| = 16384 up, as 16384 >> 5 = 512.
    const int tolerance = std::max(8, std::abs(x) >> 5);
    ASSERT_LE(error, tolerance) << "sample " << x << " code " << int(code);
    ASSERT_GE(decoded, previous) << "sample " << x;
    previous = decoded;
    worst = std::max(worst, error);
  }
  for (int c = 0; c < 256; ++c) EXPECT_TRUE(used[c]) << "code " << c;
  RecordProperty("worst_error", worst);
  EXPECT_EQ(worst, 512);  // half the step of the top segment
}

TEST(Alaw, InPlaceEqualsSeparateBuffer) {
  std::vector<int16_t> in(5000);
  // The cast wraps large products, giving both signs: i = 5 makes 39608, stored as -25928.
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>(i * 7919 + 13);
  std::vector<uint8_t> separate(in.size());
  alaw_encode_block(separate.data(), in.data(), static_cast<int>(in.size()));
  std::vector<int16_t> buf = in;
  // Byte i lands on sample i / 2, never past the sample being encoded, so working from the front
  // loses no unread input.
  auto* bytes = reinterpret_cast<uint8_t*>(buf.data());
  EXPECT_EQ(alaw_encode_block(bytes, buf.data(), static_cast<int>(buf.size())), 5000);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + in.size()), separate);
}

// A stray write would show, since 1000 encodes to 0x5F and not to 0xEE.
TEST(Alaw, EmptyBlockWritesNothing) {
  const int16_t in = 1000;
  uint8_t out = 0xEE;
  EXPECT_EQ(alaw_encode_block(&out, &in, 0), 0);
  EXPECT_EQ(out, 0xEE);
}

// The committed encoding of the golden signal, decoded by libavcodec near
// the signal: 36 to 39 dB on every part, measured.

TEST(Alaw, GoldenSignalGivesTheCommittedDigest) {
  const std::vector<int16_t> in = vt::golden_signal();
  // Checked first, so that a changed input signal is not mistaken for a changed encoder.
  ASSERT_EQ(vt::md5_hex(vt::golden_signal_bytes(in)), vt::GOLDEN_SIGNAL_MD5);
  std::vector<uint8_t> out(in.size());
  ASSERT_EQ(alaw_encode_block(out.data(), in.data(), static_cast<int>(in.size())),
            static_cast<int>(in.size()));
  EXPECT_EQ(vt::md5_hex(out), vt::GOLDEN_ALAW_MD5);

  const std::vector<int16_t> decoded = vt::av_decode_device_alaw(8000, out);
  // The parts index both vectors by the same offsets, so the lengths must agree before the loop.
  ASSERT_EQ(decoded.size(), in.size());
  for (const vt::golden_part& part : vt::GOLDEN_PARTS) {
    const double snr = vt::snr_db(in.data() + part.begin, decoded.data() + part.begin,
                                  part.end - part.begin);
    std::printf("%s: SNR %.2f dB\n", part.name, snr);
    EXPECT_GT(snr, 34.0) << part.name;
  }
}

}  // namespace
