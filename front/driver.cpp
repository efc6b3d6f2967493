#include "front/driver.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "boundary/mp3_module.h"
#include "conv/output_types.h"
#include "conv/wav_conv.h"
#include "front/options.h"
#include "front/plan.h"
#include "front/signals.h"
#include "front/standard_streams.h"
#include "loaders/celt_plugin.h"
#include "loaders/module.h"
#include "loaders/mp3_module_loader.h"
#include "platform/crash_handler.h"
#include "shared/failure.h"

namespace {

constexpr int DRIVER_REFUSED = -22;

int decode_failed(int32_t r) {
  std::printf("vox_lathe: can't decode %s to %s\n", printable(in_file).c_str(),
              printable(out_file).c_str());
  return r;
}

int32_t not_regular(const char* path) {
  std::fprintf(stderr, "voxlathe: not a regular file %s\n", printable(path).c_str());
  return decode_failed(DRIVER_REFUSED);
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The program's file and its modules wherever they would be loaded from.
bool is_program_file(const struct stat& file) {
  std::vector<std::string> paths = module_paths(MP3_MODULE_FILE);
  for (std::string& path : module_paths(CELT_PLUGIN_FILE)) paths.push_back(std::move(path));
  paths.push_back(program_file());
  struct stat own;
  for (const std::string& path : paths)
    if (!path.empty() && stat(path.c_str(), &own) == 0 && same_file(own, file)) return true;
  return false;
}

// Refusals before stage one, each with its message and the failure line:
// an input that is not a regular file (a FIFO would be opened twice, a
// device may never end), an output that is the input itself (its open would
// empty the input before it is read), an output that is the program or one
// of its modules (truncating a mapped module kills the run, and the install
// is lost), and an output that is not a regular file when it is to be
// rewritten in place. A path that cannot be looked at is left to the
// converters, which say why.
int32_t refuse_paths(bool rewritten_in_place) {
  struct stat in, out;
  const bool have_in = stat(in_file, &in) == 0;
  const bool have_out = stat(out_file, &out) == 0;
  if (have_in && !S_ISREG(in.st_mode)) return not_regular(in_file);
  if (have_in && have_out && same_file(in, out)) {
    std::fprintf(stderr, "voxlathe: output %s is the input\n", printable(out_file).c_str());
    return decode_failed(DRIVER_REFUSED);
  }
  if (have_out && is_program_file(out)) {
    std::fprintf(stderr, "voxlathe: output %s is the program or one of its modules\n",
                 printable(out_file).c_str());
    return decode_failed(DRIVER_REFUSED);
  }
  if (have_out && rewritten_in_place && !S_ISREG(out.st_mode)) return not_regular(out_file);
  return 0;
}

int32_t stage_one(const run_plan& plan) {
  bool stopped = false;
  int32_t r = wav_conv_noting_stop(in_file, out_file, plan.type, plan.normalize,
                                   plan.limit_kb, &stop_requested, &stopped);
  if (r < 0) return decode_failed(r);
  // A stop before the first block ends a WAV conversion as at any block.
  if (r > 0 || stopped) return r;
  // Not a WAV file: the MP3 converter, loaded only now.
  r = vox_lathe(in_file, out_file, plan.type, plan.normalize, plan.limit_kb, &stop_requested);
  if (r <= 0) return decode_failed(r == 0 ? -1 : r);
  return r;
}

int32_t carry_out(const run_plan& plan) {
  if (int32_t r = refuse_paths(plan.rewrites_in_place)) return r;
  int32_t r = stage_one(plan);
  if (r < 0) return r;
  if (const output_type* row = plan.staged) {
    // A stop during stage one ended it; what it wrote is still encoded.
    begin_stage();
    r = row->encoding->stage->run(*row, out_file, &stage_stop_requested);
    if (r < 0) {
      std::printf("vox_lathe: can't encode to %s %s (%s)\n", row->name,
                  printable(out_file).c_str(), std::strerror(-r));
      return r;
    }
  }
  std::printf("vox_lathe: %s decoded to %s (size: %d)\n", printable(in_file).c_str(),
              printable(out_file).c_str(), r);
  return 0;
}

int run(int argc, char** argv) {
  install_crash_handler("voxlathe");
  install_signal_handlers();

  if (const char* bad = parse_options(option_table, argc, argv)) {
    std::fprintf(stderr, "\nvoxlathe: Argument: '%s'", printable(bad).c_str());
    print_usage(printable(argv[0]).c_str());
    return -1;
  }
  if (show_help) {
    print_usage(printable(argv[0]).c_str());
    return 0;
  }
  const uint32_t type = static_cast<uint32_t>(out_type);
  if (output_type_of(type) == nullptr) {
    std::fprintf(stderr, "\nvoxlathe: invalid type: '%d'", out_type);
    return -1;
  }
  run_plan plan;
  if (const int32_t r = plan_run(type, normalize, limit_kb, &plan)) return r;
  return carry_out(plan);
}

// The device reads the output's size from the result line: a line that
// could not be written fails the run, whatever the conversion did.
int checked_stdout(int r) {
  errno = 0;
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return r;
  const int failed = errno_result();
  std::fprintf(stderr, "voxlathe: can't write standard output\n");
  return failed;
}

}  // namespace

int voxlathe_main(int argc, char** argv) {
  // Before any message and any file: a descriptor the caller closed would
  // otherwise become the output's, and messages would be written into it.
  int r = open_closed_standard_streams();
  if (r < 0)
    std::fprintf(stderr, "voxlathe: can't open /dev/null\n");
  else
    r = checked_stdout(run(argc, argv));
  // The shell sees the low byte: a failure must never read as success.
  return r < 0 && (r & 0xFF) == 0 ? -1 : r;
}
