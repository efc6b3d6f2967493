// Feeds arbitrary bytes to the WAV header reader through a file, since it
// only reads by path, and the sample bytes it points to through the width
// conversion, checked against a plain computation. The reader's one message
// per call goes to stderr; run with -close_fd_mask=2 to silence it.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "conv/pcm_width.h"
#include "conv/wav_header.h"
#include "fuzz/fuzz_check.h"

namespace {

// One scratch file per process, rewritten for every input.
struct scratch_file {
  std::string path;
  scratch_file() {
    char tmpl[] = "/tmp/wav_header_fuzz.XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd < 0) std::abort();
    close(fd);
    path = tmpl;
  }
  ~scratch_file() { unlink(path.c_str()); }
};

const std::string& input_path() {
  static const scratch_file file;
  return file.path;
}

// A new file each time: emptying the old one would make the file system
// write it out at the close, and the run would go at the disk's pace.
void write_input(const uint8_t* data, size_t size) {
  unlink(input_path().c_str());
  FILE* f = std::fopen(input_path().c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

// The 16-bit value of one sample of `bytes` bytes at p: the unsigned byte
// shifted up, or the signed value rounded to nearest (halves up), saturated.
int16_t expected_value(const uint8_t* p, uint32_t bytes) {
  int64_t v = 0;
  for (uint32_t i = 0; i < bytes; ++i) v |= static_cast<int64_t>(p[i]) << (8 * i);
  if (bytes == 1) return static_cast<int16_t>((v - 128) * 256);
  const int64_t sign = int64_t{1} << (8 * bytes - 1);
  if (v & sign) v -= 2 * sign;
  const double scale = std::ldexp(1.0, 8 * static_cast<int>(bytes) - 16);
  return static_cast<int16_t>(std::min(32767.0, std::floor(v / scale + 0.5)));
}

// Converts the samples that the file holds after the data offset, as the
// converter does a block, and checks each value.
void check_samples(const uint8_t* data, size_t size, int32_t offset, uint32_t total,
                   uint32_t bytes) {
  const size_t n = std::min<size_t>(total, (size - static_cast<size_t>(offset)) / bytes);
  std::vector<int16_t> block((n * std::max<uint32_t>(bytes, 2) + 1) / 2);
  if (n) std::memcpy(block.data(), data + offset, n * bytes);
  pcm_to_s16(reinterpret_cast<uint8_t*>(block.data()), n, static_cast<int>(bytes));
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = data + offset + i * bytes;
    int16_t want = expected_value(p, bytes);
    if (bytes == 2) std::memcpy(&want, p, 2);  // the chain's own, in host order
    fuzz_require(block[i] == want, "a sample converts to its 16-bit value");
  }
}

}  // namespace

int check_one(const uint8_t* data, size_t size) {
  write_input(data, size);
  uint32_t total = 0, rate = 0, channels = 0, per = 0, bytes = 0;
  const int32_t offset =
      wavheader_fileparse(input_path().c_str(), &total, &rate, &channels, &per, &bytes);
  if (offset == 0) return 0;
  // What a caller relies on after success.
  fuzz_require(offset >= 20 && channels != 0 && channels <= 65535 && rate >= 1000 &&
                   per == total / channels,
               "a parsed header gives a usable format");
  fuzz_require(bytes >= 1 && bytes <= PCM_MAX_SAMPLE_BYTES, "a sample is 1 to 4 bytes");
  // A data chunk's header always lies inside the file.
  fuzz_require(static_cast<size_t>(offset) <= size, "the data lies inside the file");
  check_samples(data, size, offset, total, bytes);
  return 0;
}
