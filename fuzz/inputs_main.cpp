// The plain program of a fuzz target, built without libFuzzer: replays
// saved inputs through the target's check, or writes its seeds.
//
//   NAME PATH...        checks every file named, and every file in every
//                       folder named; fails when there was none
//   NAME --seeds DIR    writes the seed inputs into DIR
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Files of a folder in name order, so that a run is repeatable.
std::vector<fs::path> inputs_of(const fs::path& path) {
  if (!fs::is_directory(path)) return {path};
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(path))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--seeds") {
    std::error_code ec;
    fs::create_directories(argv[2], ec);
    const int n = write_seeds(argv[2]);
    std::printf("%d seeds in %s\n", n, argv[2]);
    return n > 0 ? 0 : 1;
  }
  int checked = 0;
  for (int i = 1; i < argc; ++i) {
    for (const fs::path& file : inputs_of(argv[i])) {
      // Named first, so that a failing check shows which input it was.
      std::printf("%s\n", file.c_str());
      std::fflush(stdout);
      const std::vector<uint8_t> bytes = read_all(file);
      check_one(bytes.data(), bytes.size());
      ++checked;
    }
  }
  std::printf("%d inputs checked\n", checked);
  return checked > 0 ? 0 : 1;
}
