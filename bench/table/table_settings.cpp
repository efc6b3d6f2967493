#include "bench/table/table_settings.h"

#include <cstdlib>

#include "bench/table/fail.h"

namespace {

constexpr const char* USAGE =
    "usage: bench_table [--pairs N] [--startup-pairs N] [--markdown FILE] [--commit TEXT] "
    "[--armhf DIR] [--arm64 DIR] [--ffmpeg-armhf DIR] [--ffmpeg-arm64 DIR] [--qemu-plugin FILE] "
    "[--cpu-prefixes DIR] [--only instructions]";

int count_value(const std::string& value) {
  char* end = nullptr;
  const long n = std::strtol(value.c_str(), &end, 10);
  if (value.empty() || *end != '\0' || n < 1 || n > 100000) fail(USAGE);
  return static_cast<int>(n);
}

}  // namespace

table_settings parse_table_settings(int argc, char** argv) {
  table_settings s;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) fail(USAGE);
    const std::string value = argv[++i];
    if (arg == "--pairs")
      s.pairs = count_value(value);
    else if (arg == "--startup-pairs")
      s.startup_pairs = count_value(value);
    else if (arg == "--markdown")
      s.markdown = value;
    else if (arg == "--commit")
      s.commit = value;
    else if (instruction_option(arg, value, &s.counting))
      continue;
    else if (arg == "--only" && value == "instructions")
      s.instructions_only = true;
    else
      fail(USAGE);
  }
  return s;
}
