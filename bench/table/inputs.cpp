#include "bench/table/inputs.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/table/fail.h"
#include "bench/table/processes.h"

namespace {

constexpr const char* SPEECH_TEXT =
    "Hello. You have reached the voice mail of the front desk. Please leave a message after "
    "the tone. We will call you back as soon as possible. Thank you for calling, and have a "
    "nice day.";

constexpr int RECIPE_ARGS = 20;

// One input: the command that makes it, in which "{in}" stands for the file
// of `source` and "{out}" for the file made.
struct recipe {
  const char* name;
  const char* source;  ///< null for none
  const char* argv[RECIPE_ARGS];
};

// The speech lasts about 10.3 s: 60 of it (59 repeats) cut at 600 s make
// ten minutes.
#define SOX_SPEECH(rate, channels, repeats, seconds)                                        \
  {                                                                                         \
    "sox", "-R", "-D", "{in}", "-r", rate, "-c", channels, "{out}", "gain", "-3", "repeat", \
        repeats, "trim", "0", seconds                                                       \
  }

constexpr recipe RECIPES[] = {
    {"voice.wav", nullptr, {"espeak-ng", "-w", "{out}", SPEECH_TEXT}},
    {"speech-44k1-stereo-600s.wav", "voice.wav", SOX_SPEECH("44100", "2", "59", "600")},
    {"speech-16k-mono-600s.wav", "voice.wav", SOX_SPEECH("16000", "1", "59", "600")},
    {"speech-22k05-mono-600s.wav", "voice.wav", SOX_SPEECH("22050", "1", "59", "600")},
    {"speech-8k-mono-7200s.wav", "voice.wav", SOX_SPEECH("8000", "1", "700", "7200")},
    {"speech-8k-mono-10s.wav", "voice.wav", SOX_SPEECH("8000", "1", "0", "10")},
    {"greeting-44k1-stereo-10s.wav", "voice.wav", SOX_SPEECH("44100", "2", "0", "10")},
    // The instruction counts' short inputs, in two lengths.
    {"speech-16k-mono-1s.wav", "voice.wav", SOX_SPEECH("16000", "1", "0", "1")},
    {"speech-16k-mono-2s.wav", "voice.wav", SOX_SPEECH("16000", "1", "0", "2")},
    {"speech-44k1-stereo-1s.wav", "voice.wav", SOX_SPEECH("44100", "2", "0", "1")},
    {"speech-44k1-stereo-2s.wav", "voice.wav", SOX_SPEECH("44100", "2", "0", "2")},
    {"speech-44k1-stereo-128k-1s.mp3",
     "speech-44k1-stereo-1s.wav",
     {"lame", "--quiet", "-b", "128", "{in}", "{out}"}},
    {"speech-44k1-stereo-128k-2s.mp3",
     "speech-44k1-stereo-2s.wav",
     {"lame", "--quiet", "-b", "128", "{in}", "{out}"}},
    {"speech-44k1-stereo-128k-600s.mp3",
     "speech-44k1-stereo-600s.wav",
     {"lame", "--quiet", "-b", "128", "{in}", "{out}"}},
    {"speech-22k05-mono-64k-600s.mp3",
     "speech-22k05-mono-600s.wav",
     {"lame", "--quiet", "-b", "64", "-m", "m", "{in}", "{out}"}},
    {"greeting-44k1-stereo-128k-10s.mp3",
     "greeting-44k1-stereo-10s.wav",
     {"lame", "--quiet", "-b", "128", "{in}", "{out}"}},
    // Sparse: what matters is what a converter does with 256 MiB of zeros.
    {"zeros-256MiB.bin", nullptr, {"truncate", "-s", "256M", "{out}"}},
    {"greeting-then-64MiB-zeros.mp3",
     "greeting-44k1-stereo-128k-10s.mp3",
     {"sh", "-c", "cp \"$1\" \"$2\" && truncate -s +64M \"$2\"", "sh", "{in}", "{out}"}},
};

#undef SOX_SPEECH

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string bench_input(const std::string& dir, const std::string& name) {
  const std::string path = dir + "/" + name;
  if (exists(path)) return path;
  const recipe* r = nullptr;
  for (const recipe& candidate : RECIPES)
    if (name == candidate.name) r = &candidate;
  if (r == nullptr) fail("no recipe for " + name);
  const std::string source = r->source ? bench_input(dir, r->source) : "";
  // Made under a name of the same extension (the tools go by it), then
  // renamed: an interrupted run leaves nothing half made under the real name.
  const std::string part = dir + "/part-" + name;
  std::vector<std::string> argv;
  for (const char* arg : r->argv) {
    if (arg == nullptr) break;
    argv.push_back(std::strcmp(arg, "{in}") == 0    ? source
                   : std::strcmp(arg, "{out}") == 0 ? part
                                                    : arg);
  }
  std::fprintf(stderr, "bench_table: making %s\n", path.c_str());
  std::remove(part.c_str());
  const process_result made = run_process(argv, dir + "/part.log");
  if (made.status != 0 || std::rename(part.c_str(), path.c_str()) != 0)
    fail("can't make " + path + " (" + argv[0] + " ended with " + std::to_string(made.status) +
         ", see " + dir + "/part.log)");
  return path;
}
