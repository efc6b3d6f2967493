#include "bench/table/compared_types.h"

#include "bench/table/fail.h"

const compared_type& compared_type_of(int type) {
  for (const compared_type& t : COMPARED_TYPES)
    if (t.type == type) return t;
  fail("type " + std::to_string(type) + " is not in the table");
}

std::string ffmpeg_options(const compared_type& t) {
  std::string line;
  for (const char* arg : t.ffmpeg) {
    if (arg == nullptr) continue;
    if (!line.empty()) line += ' ';
    line += arg;
  }
  return line;
}

std::string voxlathe_output(const bench_programs& p) { return p.data + "/out-voxlathe.bin"; }
std::string ffmpeg_output(const bench_programs& p) { return p.data + "/out-ffmpeg.bin"; }

std::vector<std::string> voxlathe_argv(const bench_programs& p, const std::string& in, int type,
                                       bool normalize) {
  return {p.voxlathe,
          "-i",
          in,
          "-o",
          voxlathe_output(p),
          "--type",
          std::to_string(type),
          normalize ? "+n" : "-n"};
}

std::vector<std::string> ffmpeg_argv(const bench_programs& p, const std::string& in,
                                     const compared_type& t) {
  std::vector<std::string> argv = {p.ffmpeg, "-nostdin", "-y", "-loglevel", "error", "-i", in};
  for (const char* arg : t.ffmpeg)
    if (arg != nullptr) argv.push_back(arg);
  argv.push_back(ffmpeg_output(p));
  return argv;
}
