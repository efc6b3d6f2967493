#include "conv/wav_header.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "support/wav_image.h"

namespace {

using bytes = std::vector<uint8_t>;

using vt::fmt_body;
using vt::riff;

// Gives a fmt body with format tag 1 and leaves the block align to fmt_body's default. Cases that
// need another tag or an explicit align call fmt_body directly.
bytes pcm(uint16_t channels, uint32_t rate, uint16_t bits = 16) {
  return fmt_body(1, channels, rate, bits);
}
bytes zeros(size_t n) { return bytes(n, 0); }
// Cuts a body short, as in head(pcm(1, 8000), 10). An n above the current size would pad with
// zeros instead.
bytes head(bytes v, size_t n) {
  v.resize(n);
  return v;
}
// Takes v by value, so the caller's body stays as it was and the extended copy is returned.
bytes plus(bytes v, const bytes& tail) {
  v.insert(v.end(), tail.begin(), tail.end());
  return v;
}

// One row of the table. When offset is 0, the number fields are not read, since the test then
// compares the outputs with kUntouched; such rows fill them with zeros.
struct wav_case {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything. The image is
  // built only when its test runs.
  bytes (*build)();
  int32_t offset;  // 0: the call must fail and leave the outputs alone
  // total_values counts over all channels and per_channel is that divided by channels: 32000 bytes
  // of 16-bit stereo give 16000 and 8000.
  uint32_t total_values, sample_rate, channels, per_channel;
  // Compared exactly, so even the double space in "invalid  riff-signature" matters.
  const char* message;  // the whole of stderr, after "wavheader_fileparse: "
  // Bytes of one value of one channel, that is block align divided by channels: align 8 with 2
  // channels gives 4. The default lets 16-bit rows leave it out; it must stay the last member for
  // that.
  uint32_t sample_bytes = 2;
};

const wav_case kCases[] = {
    {"Canonical44", [] { return riff().chunk("fmt ", pcm(2, 8000)).chunk("data", zeros(32000)).b; },
     44, 16000, 8000, 2, 8000, "samplerate 8000 channels 2 samples 16000\n"},
    {"Fmt18ExtraBytesSkipped",
     [] { return riff().chunk("fmt ", plus(pcm(1, 16000), {0, 0})).chunk("data", zeros(100)).b; },
     46, 50, 16000, 1, 50, "samplerate 16000 channels 1 samples 50\n"},
    // The 16-byte read takes "da" of the data header, then moves back 2.
    {"Fmt14ThenData",
     [] { return riff().chunk("fmt ", head(pcm(1, 11025), 14)).chunk("data", zeros(40)).b; },
     42, 20, 11025, 1, 20, "samplerate 11025 channels 1 samples 20\n"},
    {"ListBeforeFmt",
     [] {
       return riff().chunk("LIST", zeros(26)).chunk("fmt ", pcm(1, 8000)).chunk("data", zeros(10)).b;
     },
     78, 5, 8000, 1, 5, "samplerate 8000 channels 1 samples 5\n"},
    {"ListBetween",
     [] {
       return riff().chunk("fmt ", pcm(1, 8000)).chunk("LIST", {'I', 'N', 'F', 'O'}).chunk("data", zeros(10)).b;
     },
     56, 5, 8000, 1, 5, "samplerate 8000 channels 1 samples 5\n"},
    {"DataBeforeFmt", [] { return riff().chunk("data", zeros(8)).chunk("fmt ", pcm(1, 8000)).b; },
     20, 4, 8000, 1, 4, "samplerate 8000 channels 1 samples 4\n"},
    {"SecondDataWins",
     [] {
       return riff().chunk("fmt ", pcm(1, 8000)).chunk("data", zeros(10)).chunk("data", zeros(20)).b;
     },
     62, 10, 8000, 1, 10, "samplerate 8000 channels 1 samples 10\n"},
    {"SecondFmtTestedBad",
     [] {
       return riff().chunk("fmt ", pcm(1, 8000)).chunk("fmt ", pcm(0, 8000)).chunk("data", zeros(4)).b;
     },
     0, 0, 0, 0, 0, "tmp_channels == 0\n"},
    {"SecondFmtTestedGood",
     [] {
       return riff().chunk("fmt ", fmt_body(3, 1, 8000, 32)).chunk("fmt ", pcm(1, 22050)).chunk("data", zeros(4)).b;
     },
     68, 2, 22050, 1, 2, "samplerate 22050 channels 1 samples 2\n"},
    // An odd-length chunk is followed by its pad byte.
    {"OddChunkPadByteSkipped",
     [] {
       return riff().chunk("fmt ", pcm(1, 8000)).chunk("junk", 5, {1, 2, 3, 4, 5, 0}).chunk("data", zeros(4)).b;
     },
     58, 2, 8000, 1, 2, "samplerate 8000 channels 1 samples 2\n"},
    // Left out by the writer: one byte on, "ata\x04" is no chunk id, "data" is.
    {"OddChunkPadByteMissing",
     [] {
       return riff().chunk("fmt ", pcm(1, 8000)).chunk("junk", 5, {1, 2, 3, 4, 5}).chunk("data", zeros(4)).b;
     },
     57, 2, 8000, 1, 2, "samplerate 8000 channels 1 samples 2\n"},
    // A printable pad byte: both places look like ids ("data", "Qdat"); the padded one wins.
    {"OddChunkPaddedIdPreferred",
     [] {
       return riff().chunk("fmt ", pcm(1, 8000)).chunk("junk", 5, {1, 2, 3, 4, 5, 'Q'}).chunk("data", zeros(4)).b;
     },
     58, 2, 8000, 1, 2, "samplerate 8000 channels 1 samples 2\n"},
    // No plausible id at either place: the walk goes on at the padded one, an
    // empty chunk of id 1,0,0,0, and then finds the data chunk.
    {"OddChunkNeitherIdPlausible",
     [] {
       return riff().chunk("fmt ", pcm(1, 8000)).chunk("junk", 5, {1, 2, 3, 4, 5, 0}).raw({1, 0, 0, 0, 0, 0, 0, 0})
           .chunk("data", zeros(4)).b;
     },
     66, 2, 8000, 1, 2, "samplerate 8000 channels 1 samples 2\n"},
    // After an odd data chunk too; its length counts without the pad.
    {"OddDataChunkThenFmt",
     [] { return riff().chunk("data", 3, {1, 2, 3, 0}).chunk("fmt ", pcm(1, 8000)).b; },
     20, 1, 8000, 1, 1, "samplerate 8000 channels 1 samples 1\n"},
    {"OddDataChunkUnpaddedThenFmt",
     [] { return riff().chunk("data", 3, {1, 2, 3}).chunk("fmt ", pcm(1, 8000)).b; },
     20, 1, 8000, 1, 1, "samplerate 8000 channels 1 samples 1\n"},
    {"DataLongerThanFile", [] { return riff().chunk("fmt ", pcm(1, 8000)).chunk("data", 100000, zeros(10)).b; },
     44, 50000, 8000, 1, 50000, "samplerate 8000 channels 1 samples 50000\n"},
    {"DataLength0", [] { return riff().chunk("fmt ", pcm(2, 8000)).chunk("data", {}).b; },
     44, 0, 8000, 2, 0, "samplerate 8000 channels 2 samples 0\n"},
    {"DataLength7", [] { return riff().chunk("fmt ", pcm(1, 8000)).chunk("data", zeros(7)).b; },
     44, 3, 8000, 1, 3, "samplerate 8000 channels 1 samples 3\n"},
    {"FloatTag3", [] { return riff().chunk("fmt ", fmt_body(3, 1, 8000, 32)).chunk("data", zeros(8)).b; },
     0, 0, 0, 0, 0, "unsupported fmt_tag 3\n"},
    {"ExtensibleTag65534",
     [] { return riff().chunk("fmt ", plus(fmt_body(65534, 2, 48000), zeros(24))).chunk("data", zeros(8)).b; },
     0, 0, 0, 0, 0, "unsupported fmt_tag 65534\n"},
    // A PBX's recordings: G.711 in a WAV file is not PCM to this reader.
    {"ALawTag6", [] { return riff().chunk("fmt ", fmt_body(6, 1, 8000, 8)).chunk("data", zeros(8)).b; },
     0, 0, 0, 0, 0, "unsupported fmt_tag 6\n"},
    {"MuLawTag7", [] { return riff().chunk("fmt ", fmt_body(7, 1, 8000, 8)).chunk("data", zeros(8)).b; },
     0, 0, 0, 0, 0, "unsupported fmt_tag 7\n"},
    // Samples are counted at the container width that the block align gives.
    {"Pcm8Bit", [] { return riff().chunk("fmt ", pcm(1, 8000, 8)).chunk("data", zeros(100)).b; },
     44, 100, 8000, 1, 100, "samplerate 8000 channels 1 samples 100\n", 1},
    {"Pcm24BitStereo", [] { return riff().chunk("fmt ", pcm(2, 48000, 24)).chunk("data", zeros(600)).b; },
     44, 200, 48000, 2, 100, "samplerate 48000 channels 2 samples 200\n", 3},
    {"Pcm32Bit", [] { return riff().chunk("fmt ", pcm(1, 44100, 32)).chunk("data", zeros(400)).b; },
     44, 100, 44100, 1, 100, "samplerate 44100 channels 1 samples 100\n", 4},
    {"Pcm12BitIn16", [] { return riff().chunk("fmt ", pcm(2, 8000, 12)).chunk("data", zeros(400)).b; },
     44, 200, 8000, 2, 100, "samplerate 8000 channels 2 samples 200\n", 2},
    {"Pcm5BitIn8", [] { return riff().chunk("fmt ", pcm(1, 8000, 5)).chunk("data", zeros(30)).b; },
     44, 30, 8000, 1, 30, "samplerate 8000 channels 1 samples 30\n", 1},
    {"Pcm24BitIn32", [] { return riff().chunk("fmt ", fmt_body(1, 2, 8000, 24, 8)).chunk("data", zeros(80)).b; },
     44, 20, 8000, 2, 10, "samplerate 8000 channels 2 samples 20\n", 4},
    // A partial last sample does not count.
    {"Pcm24BitLength7", [] { return riff().chunk("fmt ", pcm(1, 8000, 24)).chunk("data", zeros(7)).b; },
     44, 2, 8000, 1, 2, "samplerate 8000 channels 1 samples 2\n", 3},
    // The block align says the width, whatever the bits per sample say.
    {"AlignDecidesOverBits", [] { return riff().chunk("fmt ", fmt_body(1, 1, 8000, 16, 3)).chunk("data", zeros(9)).b; },
     44, 3, 8000, 1, 3, "samplerate 8000 channels 1 samples 3\n", 3},
    {"BlockAlign0", [] { return riff().chunk("fmt ", fmt_body(1, 1, 8000, 16, 0)).chunk("data", zeros(4)).b; },
     0, 0, 0, 0, 0, "invalid block align 0\n"},
    {"BlockAlignNotPerChannel", [] { return riff().chunk("fmt ", fmt_body(1, 2, 8000, 16, 3)).chunk("data", zeros(4)).b; },
     0, 0, 0, 0, 0, "invalid block align 3\n"},
    {"BlockAlignAbove4BytesEach", [] { return riff().chunk("fmt ", fmt_body(1, 2, 8000, 40, 10)).chunk("data", zeros(20)).b; },
     0, 0, 0, 0, 0, "invalid block align 10\n"},
    {"RateCheckedBeforeAlign", [] { return riff().chunk("fmt ", fmt_body(1, 1, 0, 16, 0)).chunk("data", zeros(4)).b; },
     0, 0, 0, 0, 0, "samplerate == 0\n"},
    {"EmptyFile", [] { return bytes{}; }, 0, 0, 0, 0, 0, "invalid size\n"},
    {"ElevenBytes", [] { return riff().cut(11).b; }, 0, 0, 0, 0, 0, "invalid size\n"},
    {"HeaderOnly12", [] { return riff().b; }, 0, 0, 0, 0, 0, "no fmtchunk, no datachunk\n"},
    {"OnlyData", [] { return riff().chunk("data", zeros(4)).b; }, 0, 0, 0, 0, 0,
     "no fmtchunk, parsed datachunk\n"},
    {"FmtBodyEndsAfter10", [] { return riff().chunk("fmt ", 16, head(pcm(1, 8000), 10)).b; },
     0, 0, 0, 0, 0, "invalid fmtchunk len=16\n"},
    {"ShortFmtAfterGoodOne",
     [] {
       return riff().chunk("fmt ", pcm(1, 8000)).chunk("data", zeros(4)).chunk("fmt ", 16, zeros(5)).b;
     },
     0, 0, 0, 0, 0, "invalid fmtchunk len=16\n"},
    {"ShortFmtLengthSigned", [] { return riff().chunk("fmt ", 0xFFFFFFFFu, zeros(10)).b; },
     0, 0, 0, 0, 0, "invalid fmtchunk len=-1\n"},
    {"BadRiff", [] { return riff("RIFX").chunk("fmt ", pcm(1, 8000)).chunk("data", zeros(4)).b; },
     0, 0, 0, 0, 0, "invalid  riff-signature\n"},
    {"BadWave", [] { return riff("RIFF", "AVI ").chunk("fmt ", pcm(1, 8000)).chunk("data", zeros(4)).b; },
     0, 0, 0, 0, 0, "invalid wav-signature\n"},
    {"ChannelsZero", [] { return riff().chunk("fmt ", pcm(0, 8000)).chunk("data", zeros(4)).b; },
     0, 0, 0, 0, 0, "tmp_channels == 0\n"},
    {"RateZero", [] { return riff().chunk("fmt ", pcm(1, 0)).chunk("data", zeros(4)).b; },
     0, 0, 0, 0, 0, "samplerate == 0\n"},
    // The floor: below 1,000 Hz no recording is made.
    {"Rate999", [] { return riff().chunk("fmt ", pcm(1, 999)).chunk("data", zeros(4)).b; },
     0, 0, 0, 0, 0, "samplerate 999 too low\n"},
    {"Rate1000", [] { return riff().chunk("fmt ", pcm(1, 1000)).chunk("data", zeros(4)).b; },
     44, 2, 1000, 1, 2, "samplerate 1000 channels 1 samples 2\n"},
    // The ceiling: above 768,000 Hz no recording is made.
    {"Rate768000", [] { return riff().chunk("fmt ", pcm(1, 768000)).chunk("data", zeros(4)).b; },
     44, 2, 768000, 1, 2, "samplerate 768000 channels 1 samples 2\n"},
    {"Rate768001", [] { return riff().chunk("fmt ", pcm(1, 768001)).chunk("data", zeros(4)).b; },
     0, 0, 0, 0, 0, "samplerate 768001 too high\n"},
    {"RateTwoToThe31", [] { return riff().chunk("fmt ", pcm(1, 2147483648u)).chunk("data", zeros(4)).b; },
     0, 0, 0, 0, 0, "samplerate 2147483648 too high\n"},
    {"LowRateCheckedBeforeAlign", [] { return riff().chunk("fmt ", fmt_body(1, 1, 1, 16, 0)).chunk("data", zeros(4)).b; },
     0, 0, 0, 0, 0, "samplerate 1 too low\n"},
    {"ChannelsCheckedBeforeTag", [] { return riff().chunk("fmt ", fmt_body(3, 0, 0)).chunk("data", zeros(4)).b; },
     0, 0, 0, 0, 0, "tmp_channels == 0\n"},
    {"TagCheckedBeforeRate", [] { return riff().chunk("fmt ", fmt_body(3, 1, 0)).chunk("data", zeros(4)).b; },
     0, 0, 0, 0, 0, "unsupported fmt_tag 3\n"},
    {"PartialHeaderEndsWalk",
     [] { return riff().chunk("fmt ", pcm(1, 8000)).chunk("data", zeros(4)).raw({'L', 'I', 'S', 'T', 9}).b; },
     44, 2, 8000, 1, 2, "samplerate 8000 channels 1 samples 2\n"},
    {"RiffLengthIgnored",
     [] { return riff("RIFF", "WAVE", 4).chunk("fmt ", pcm(1, 8000)).chunk("data", zeros(4)).b; },
     44, 2, 8000, 1, 2, "samplerate 8000 channels 1 samples 2\n"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// wav_case. Without it a failure would print the row as raw bytes.
void PrintTo(const wav_case& c, std::ostream* os) { *os << c.name; }

// A value that no row expects as a result. Zero would not do, because DataLength0 rightly yields 0
// for two outputs.
constexpr uint32_t kUntouched = 0xDEADBEEF;
const std::string kPrefix = "wavheader_fileparse: ";

class WavHeaderTable : public testing::TestWithParam<wav_case> {};

TEST_P(WavHeaderTable, ParsesAsTabulated) {
  const wav_case& c = GetParam();
  const std::string path = vt::make_temp_dir() + "/in.wav";
  vt::write_file(path, c.build());

  // Preset so that a write on a failing path shows up.
  uint32_t total = kUntouched, rate = kUntouched, channels = kUntouched, per = kUntouched,
           width = kUntouched;
  // The capture ends right after the call, so that err holds just what the parser wrote.
  // GoogleTest allows one stderr capture at a time, so each must be closed before the next begins.
  testing::internal::CaptureStderr();
  const int32_t offset = wavheader_fileparse(path.c_str(), &total, &rate, &channels, &per, &width);
  const std::string err = testing::internal::GetCapturedStderr();

  // Equality on the whole text also catches an extra or repeated message.
  EXPECT_EQ(err, kPrefix + c.message);
  EXPECT_EQ(offset, c.offset);
  if (c.offset == 0) {
    EXPECT_EQ(total, kUntouched);
    EXPECT_EQ(rate, kUntouched);
    EXPECT_EQ(channels, kUntouched);
    EXPECT_EQ(per, kUntouched);
    EXPECT_EQ(width, kUntouched);
  } else {
    EXPECT_EQ(total, c.total_values);
    EXPECT_EQ(rate, c.sample_rate);
    EXPECT_EQ(channels, c.channels);
    EXPECT_EQ(per, c.per_channel);
    EXPECT_EQ(width, c.sample_bytes);
  }
}

// The name becomes part of the test name, so it must be unique in the table and made of letters
// and digits; GoogleTest refuses others.
INSTANTIATE_TEST_SUITE_P(Cases, WavHeaderTable, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<wav_case>& i) { return std::string(i.param.name); });

// Passes null for the outputs, so it serves tests that look only at the message and the returned
// offset.
std::string parse_stderr(const char* path, int32_t* offset) {
  testing::internal::CaptureStderr();
  *offset = wavheader_fileparse(path, nullptr, nullptr, nullptr, nullptr);
  return testing::internal::GetCapturedStderr();
}

TEST(WavHeader, UnopenablePaths) {
  const std::string missing = vt::make_temp_dir() + "/absent.wav";
  // Starts at -1 so that the first check for 0 proves that the call returned it.
  int32_t offset = -1;
  EXPECT_EQ(parse_stderr(missing.c_str(), &offset), kPrefix + "can't open file " + missing + "\n");
  EXPECT_EQ(offset, 0);
  EXPECT_EQ(parse_stderr("", &offset), kPrefix + "can't open file \n");
  EXPECT_EQ(offset, 0);
  // A null path must end like any failed open, with "(null)" where the name would stand.
  EXPECT_EQ(parse_stderr(nullptr, &offset), kPrefix + "can't open file (null)\n");
  EXPECT_EQ(offset, 0);
}

TEST(WavHeader, NullResultPointersAreSkipped) {
  const std::string path = vt::make_temp_dir() + "/in.wav";
  vt::write_file(path, riff().chunk("fmt ", pcm(2, 16000)).chunk("data", zeros(400)).b);

  int32_t offset = 0;
  // The parse must still succeed and report in full with nowhere to store results: 400 bytes at 2
  // bytes each are 200 samples.
  EXPECT_EQ(parse_stderr(path.c_str(), &offset), kPrefix + "samplerate 16000 channels 2 samples 200\n");
  EXPECT_EQ(offset, 44);

  // The converter's way: everything but per_channel.
  uint32_t total = 0, rate = 0, channels = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(wavheader_fileparse(path.c_str(), &total, &rate, &channels, nullptr), 44);
  // The text is dropped here, but the call is still needed to end the capture.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(total, 200u);
  EXPECT_EQ(rate, 16000u);
  EXPECT_EQ(channels, 2u);
}

// Files with a chunk of gigabytes, made sparse so that they cost no disk:
// the image is written, then more bytes at a far offset.
std::string sparse_file(const bytes& start, off_t far, const bytes& tail) {
  const std::string path = vt::make_temp_dir() + "/big.wav";
  vt::write_file(path, start);
  // Opened without O_TRUNC, which would throw away the image just written.
  const int fd = open(path.c_str(), O_WRONLY);
  EXPECT_GE(fd, 0);
  // far counts from the start of the file, not from the end of the image. Writing past the end
  // extends the file, and the gap reads as zeros.
  EXPECT_EQ(pwrite(fd, tail.data(), tail.size(), far), static_cast<ssize_t>(tail.size()));
  close(fd);
  return path;
}

TEST(WavHeader, SkipsChunkOfNearly4GiB) {
  // Read as a signed 32-bit number this length is -16, so a signed skip would move backwards. It
  // is even, so no pad byte comes into play.
  constexpr uint32_t kHuge = 0xFFFFFFF0u;
  // fmt (8000 Hz), data, LIST of kHuge, then a second fmt (16000 Hz) that must win.
  const bytes start = riff().chunk("fmt ", pcm(1, 8000)).chunk("data", zeros(4)).chunk("LIST", kHuge, {}).b;
  // The image is 56 bytes, so far is 2^32 + 40; summed in 32 bits it would wrap to 40, hence the
  // widening to off_t first.
  const off_t far = static_cast<off_t>(start.size()) + kHuge;
  // riff_image{} starts without the 12-byte RIFF header that riff() supplies, so the tail is a
  // bare chunk.
  const std::string path = sparse_file(start, far, vt::riff_image{}.chunk("fmt ", pcm(1, 16000)).b);

  uint32_t rate = 0;
  testing::internal::CaptureStderr();
  // The offset is still that of the early data chunk; the rate of 16000 can only come from the fmt
  // chunk beyond the gap.
  EXPECT_EQ(wavheader_fileparse(path.c_str(), nullptr, &rate, nullptr, nullptr), 44);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), kPrefix + "samplerate 16000 channels 1 samples 2\n");
  EXPECT_EQ(rate, 16000u);
}

// A data chunk beyond what a positive 32-bit offset can express is not usable;
// being the latest data chunk, it leaves the file without one.
TEST(WavHeader, DataOffsetBeyond2GiBIsUnusable) {
  // Still positive as a signed 32-bit number, so it is the position of the next data body, not
  // this length, that goes out of range.
  constexpr uint32_t kBig = 0x7FFFFFF0u;
  const bytes start = riff().chunk("fmt ", pcm(1, 8000)).chunk("data", zeros(4)).chunk("LIST", kBig, {}).b;
  const off_t far = static_cast<off_t>(start.size()) + kBig;  // data body would start at 2^31 + 48
  const std::string path = sparse_file(start, far, vt::riff_image{}.chunk("data", zeros(4)).b);

  int32_t offset = -1;
  // The start of the file has a good data chunk at 44, but the parser must not fall back to it.
  EXPECT_EQ(parse_stderr(path.c_str(), &offset), kPrefix + "parsed fmtchunk, no datachunk\n");
  EXPECT_EQ(offset, 0);
}

}  // namespace
