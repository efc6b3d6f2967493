// Feeds arbitrary bytes to the WAV header reader through a file, since it
// only reads by path. Its one message per call goes to stderr; run with
// -close_fd_mask=2 to silence it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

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

void write_input(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(input_path().c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();
}

}  // namespace

int check_one(const uint8_t* data, size_t size) {
  write_input(data, size);
  uint32_t total = 0, rate = 0, channels = 0, per = 0;
  const int32_t offset = wavheader_fileparse(input_path().c_str(), &total, &rate, &channels, &per);
  if (offset == 0) return 0;
  // What a caller relies on after success.
  fuzz_require(offset >= 20 && channels != 0 && channels <= 65535 && rate != 0 &&
                   per == total / channels,
               "a parsed header gives a usable format");
  // A data chunk's header always lies inside the file.
  fuzz_require(static_cast<size_t>(offset) <= size, "the data lies inside the file");
  return 0;
}
