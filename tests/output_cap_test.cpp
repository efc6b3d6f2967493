// The 2 GiB cap belongs to the output a conversion delivers: the raw PCM
// that the post-pass of normalized G.722 and CELT shrinks may be as large as
// what becomes an output of 2 GiB - 1 bytes.
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "conv/block_chain.h"
#include "support/test_support.h"

namespace {

TEST(OutputCap, RawPcmOfAPostPassIsCappedAtWhatItBecomes) {
  struct Case {
    uint32_t type;
    int normalize;
    int64_t cap;
  };
  constexpr Case kCases[] = {
      {1, 1, 4 * CHAIN_MAX_OUTPUT},  {10, 1, 8 * CHAIN_MAX_OUTPUT}, {1, 0, CHAIN_MAX_OUTPUT},
      {10, 0, CHAIN_MAX_OUTPUT},     {0, 1, CHAIN_MAX_OUTPUT},      {3, 1, CHAIN_MAX_OUTPUT},
      {4, 1, CHAIN_MAX_OUTPUT},      {8, 1, CHAIN_MAX_OUTPUT},      {3, 0, CHAIN_MAX_OUTPUT},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(chain_written_cap(c.type, c.normalize), c.cap)
        << "type " << c.type << " normalize " << c.normalize;
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

// Disk and time for gigabytes: the native suite only.
bool gigabytes_allowed(const std::string& dir, uint64_t bytes) {
  struct statvfs fs {};
  return !SANITIZED && std::string(VOXLATHE_EMULATOR).empty() && statvfs(dir.c_str(), &fs) == 0 &&
         uint64_t{fs.f_bavail} * fs.f_frsize > bytes;
}

// A sparse 16 kHz WAV of just over 2 GiB of silence to normalized G.722:
// the raw PCM passes 2 GiB, the G.722 file is a quarter of it, and the
// conversion succeeds: the 32-bit cap is on the output delivered, not on
// the raw PCM the post-pass encodes.
TEST(OutputCap, NormalizedG722OfMoreThan2GiBOfPcmConverts) {
  const std::string dir = vt::make_temp_dir();
  constexpr uint32_t DATA = 0x80000000u + (1u << 20);
  if (!gigabytes_allowed(dir, 3ull * DATA))
    GTEST_SKIP() << "needs gigabytes of disk, natively and without the sanitizers";
  const std::string in = dir + "/long.wav";
  std::vector<uint8_t> header = vt::wav_bytes(16000, 1, {});
  for (int i = 0; i < 4; ++i) header[40 + i] = static_cast<uint8_t>(DATA >> (8 * i));
  for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<uint8_t>((DATA + 36) >> (8 * i));
  vt::write_file(in, header);
  ASSERT_EQ(truncate(in.c_str(), static_cast<off_t>(44) + static_cast<off_t>(DATA)), 0);

  const std::string out = dir + "/long.g722";
  const vt::run_result r = vt::run_voxlathe({"-i", in, "-o", out, "--type", "1", "+n"}, 280);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(vt::file_size(out), DATA / 4);
  EXPECT_EQ(r.out, vt::decoded_line(in, out, DATA / 4));
}

}  // namespace
