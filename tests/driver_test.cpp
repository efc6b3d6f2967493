/*
 * Runs the built program as a child process and compares what it prints, its exit status and the
 * files it leaves with expected values. Small helpers build the expected messages, and a table
 * drives the argument errors, which end before a conversion starts. The later tests do reach the
 * conversion step, with real speech for the limits and with missing inputs for the default names
 * and refusals. Those that write or look for files work under a temporary directory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/test_support.h"

// The command line as the device's scripts see it: exact bytes on both
// streams and the exit status.

namespace {

// Doubles as the first words of the expected usage text, so a test that starts the program under
// another name has to replace this prefix.
const std::string kBin = VOXLATHE_BIN;

std::string usage() {
  return kBin + " convert mp3/wav to various format\n"
         "\t-i <mp3/wav-infile>\n"
         "\t-o <outfile>\n"
         "\t--limit <kbyte>\n"
         "\t--type 0:  pcm (resampled to 16 KHz) 1: g722 2: pcm (original) mono 3: pcm "
         "(original) 4: (resampled to 8 KHz) 5: speex(tam-format)\n"
         "\t6: pcma-4kHz 0 sec Format (Header: AB AA AA AA) 7: pcma-4Khz 1 sec-Format (Header: "
         "AA AA AA AA) 8: pcma 0 sec-Format (Header: AB AB AA AA) 9: pcma 1 sec-Format (Header: "
         "AA AB AA AA) 10: celt 11: pure speex\n"
         "\t+n/-n: normalize (default)\n";
}

// The usage text follows the closing quote directly, with no line break between them, and the
// comparison is exact.
std::string argument_error(const std::string& text) {
  return "\nvoxlathe: Argument: '" + text + "'" + usage();
}

// Unlike a bad argument, a bad type prints no usage text and no final newline.
std::string invalid_type(const std::string& value) {
  return "\nvoxlathe: invalid type: '" + value + "'";
}

struct CliCase {
  const char* what;
  std::vector<std::string> args;
  int status;
  std::string err;
};

}  // namespace

TEST(Cli, ArgumentsHelpAndTypes) {
  // A status of 255 is -1 cut to eight bits. Out-of-range types are used because the message
  // echoes the parsed number: 0xc shows as 12, and 4294967295 shows as -1 after wrapping to a
  // signed 32-bit value. Where an unparsable value is attached to its option, the echoed text
  // lacks the first minus, so --type=5 is reported as -type=5.
  const std::vector<CliCase> cases = {
      {"help", {"-h"}, 0, usage()},
      {"help skips the type test", {"-h", "--type", "99"}, 0, usage()},
      {"three help entries", {"-h", "-?", "--help"}, 0, usage()},
      {"bad argument wins over help", {"-h", "stray"}, 255, argument_error("stray")},
      {"one-minus -help", {"-help"}, 255, argument_error("-help")},
      {"second -i", {"-i", "a", "-i", "b"}, 255, argument_error("-i")},
      {"--limit last", {"--type", "3", "--limit"}, 255, argument_error("--limit")},
      {"-i last", {"-i"}, 255, argument_error("-i")},
      {"equals sign", {"--type=5"}, 255, argument_error("-type=5")},
      {"upper-case X", {"--type", "0X5"}, 255, argument_error("0X5")},
      {"11 decimal characters", {"--type", "00000000012"}, 255, argument_error("00000000012")},
      {"above 4294967295", {"--type4294967296"}, 255, argument_error("-type4294967296")},
      {"path without -i", {"in.wav"}, 255, argument_error("in.wav")},
      {"empty argument", {""}, 255, argument_error("")},
      {"type 12", {"--type", "12"}, 255, invalid_type("12")},
      {"type -1", {"--type", "-1"}, 255, invalid_type("-1")},
      {"attached decimal", {"--type12"}, 255, invalid_type("12")},
      {"attached hexadecimal", {"--type0xc"}, 255, invalid_type("12")},
      {"plus sign", {"--type", "+12"}, 255, invalid_type("12")},
      {"plus in place of the first minus", {"+-type", "13"}, 255, invalid_type("13")},
      {"low 32 bits", {"--type", "4294967295"}, 255, invalid_type("-1")},
      {"eight f digits", {"--type", "0xffffffff"}, 255, invalid_type("-1")},
      {"negative limit accepted", {"--limit", "-5", "--type", "12"}, 255, invalid_type("12")},
      {"control bytes escaped", {"x\x1b[31m\n"}, 255, argument_error("x\\x1b[31m\\n")},
  };
  for (const CliCase& c : cases) {
    SCOPED_TRACE(c.what);
    vt::run_result r = vt::run_voxlathe(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
  }
}

// The usage text names the program as it was started, escaped as paths are.
TEST(Cli, ProgramNameIsEscapedInTheUsage) {
  const std::string dir = vt::make_temp_dir();
  const std::string named = dir + "/vox\x1b]0;title\x07";
  // Starting the program through a link puts the ESC and BEL bytes into its own name without
  // copying the binary.
  ASSERT_EQ(symlink(kBin.c_str(), named.c_str()), 0);
  const vt::run_result r = vt::run_voxlathe_in(dir, {"-h"}, named);
  EXPECT_EQ(r.status, 0);
  const std::string shown = dir + "/vox\\x1b]0;title\\x07";
  EXPECT_EQ(r.err.substr(0, shown.size()), shown) << r.err;
  // After the escaped name, the rest must match the normal usage text, so the kBin prefix is cut
  // off before comparing.
  EXPECT_EQ(r.err.substr(shown.size()), usage().substr(kBin.size()));
}

// The Speex types' limit goes through the PCM limit of stage one: a request
// whose PCM limit would pass 2^31 bytes is none below the output cap, and a
// negative one still means the first block of stage one, encoded.
TEST(Cli, SpeexLimitsPastThirtyTwoBitsAndNegative) {
  const std::string dir = vt::make_temp_dir();
  const std::string in = vt::speech_wav(16000);
  struct Case {
    const char* type;
    const char* limit;
  };
  // A frame is 320 bytes of PCM and becomes 20 bytes in type 11 or 21 in type 5. So 131072 kbyte
  // is 134217728 bytes, and times 320/20 that is exactly 2^31. For type 5, 137626 is the first
  // whole kbyte value whose PCM size passes 2^31; 137625 still stays below it.
  for (const Case& c : {Case{"11", "131072"}, Case{"5", "137626"}, Case{"5", "2147483647"}}) {
    SCOPED_TRACE(std::string(c.type) + " " + c.limit);
    const std::string whole = dir + "/whole.spx";
    const std::string limited = dir + "/limited.spx";
    ASSERT_EQ(vt::run_voxlathe({"-i", in, "-o", whole, "--type", c.type}).status, 0);
    const vt::run_result r = vt::run_voxlathe({"-i", in, "-o", limited, "--type", c.type,
                                               "--limit", c.limit});
    EXPECT_EQ(r.status, 0) << r.err;
    // The size expected in the printed line comes from the unlimited run, so a limit that wrapped
    // to something small would show here as well as in the file bytes.
    EXPECT_EQ(r.out, vt::decoded_line(in, limited, vt::file_size(whole)));
    EXPECT_TRUE(vt::read_file(limited) == vt::read_file(whole));
  }
  // At 8 kHz stage one's first block of 512 values holds three whole 20 ms
  // frames: three TAM records of 21 bytes, three pure frames of 20.
  const std::string in8 = vt::speech_wav(8000);
  struct First {
    const char* type;
    long bytes;
  };
  // 512 values give three frames of 160 and leave 32 over, which must not add a record: 63 bytes
  // with length bytes, 60 without.
  for (const First& c : {First{"5", 3 * 21}, First{"11", 3 * 20}}) {
    SCOPED_TRACE(c.type);
    const std::string first = dir + "/first.spx";
    const vt::run_result r =
        vt::run_voxlathe({"-i", in8, "-o", first, "--type", c.type, "--limit", "-1", "-n"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(vt::file_size(first), c.bytes);
  }
}

TEST(Cli, DefaultsConvertTestMp3ToOutG722) {
  const std::string dir = vt::make_temp_dir();
  // The fresh directory holds no test.mp3, so the default input name is certain to fail and shows
  // up in the output line.
  vt::run_result r = vt::run_voxlathe_in(dir, {});
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(r.out, vt::not_decoded_line("test.mp3", "out.g722"));
  // Searching backwards from position 0 can match only at the very start, so this checks the first
  // message and lets further text follow it.
  EXPECT_EQ(r.err.rfind("wavheader_fileparse: can't open file test.mp3\n", 0), 0u) << r.err;
  EXPECT_FALSE(vt::file_exists(dir + "/out.g722"));
}

TEST(Cli, DashIFollowedByDashOTakesItAsTheInput) {
  const std::string dir = vt::make_temp_dir();
  // The option takes the next argument whatever it looks like. No output name is left then, so the
  // default out.g722 stays even though type 3 is chosen.
  vt::run_result r = vt::run_voxlathe_in(dir, {"-i", "-o", "--type", "3"});
  EXPECT_EQ(r.out, vt::not_decoded_line("-o", "out.g722"));
  EXPECT_EQ(r.status, 255);
}

TEST(Cli, WavNameThatFailsToParseIsRefusedWithMinus13) {
  const std::string dir = vt::make_temp_dir();
  vt::run_result r = vt::run_voxlathe_in(dir, {"-imissing.WAV", "-o", "out.pcm"});
  // An exit status holds eight bits, so -13 arrives as 243.
  EXPECT_EQ(r.status, 256 - 13);
  EXPECT_EQ(r.out, vt::not_decoded_line("missing.WAV", "out.pcm"));
  // The whole stream is compared here, not just its start as for test.mp3, so any further message
  // after the failed parse would fail the test.
  EXPECT_EQ(r.err, "wavheader_fileparse: can't open file missing.WAV\n");
}
