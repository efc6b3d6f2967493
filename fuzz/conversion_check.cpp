// The whole conversion as the driver's stage one runs it, in-process: the
// WAV converter, the MP3 converter when the input is no WAV, and for the
// Speex types stage two in place. After each run the output file is held
// to what the converters promise about it.
extern "C" {
#include <libavutil/log.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "loaders/celt_plugin.h"
#include "conv/output_type_table.h"
#include "conv/wav_conv.h"
#include "conv/wav_header.h"
#include "fuzz/conversion_input.h"
#include "fuzz/fuzz_check.h"
#include "conv/mp3_host.h"
#include "mp3/mp3_conv.h"
#include "platform/normalizer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/test_types.h"

namespace {

// Resampled samples one run may make at most: a WAV at a few Hz would
// otherwise spend seconds on a single input. MP3 streams are 8 kHz or more,
// so they stay within four times their own length.
constexpr int64_t CONV_MAX_OUT_SAMPLES = 1 << 18;

// Never set: a run ends by itself.
volatile sig_atomic_t no_stop = 0;

// One folder per process for the input and the output, made at the first
// run and removed at exit.
struct scratch_dir {
  std::string path;
  std::string wav_input;    ///< a name that promises a WAV file
  std::string other_input;  ///< a name that leaves MP3 to be tried
  std::string output;

  scratch_dir() {
    char tmpl[] = "/tmp/voxlathe_conversion_fuzz.XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    path = tmpl;
    wav_input = path + "/in.wav";
    other_input = path + "/in.mp3";
    output = path + "/out";
  }
  ~scratch_dir() {
    for (const std::string* p : {&wav_input, &other_input, &output}) unlink(p->c_str());
    rmdir(path.c_str());
  }
};

// What stays for the life of the process: the folder, libavcodec's log kept
// quiet, and the CELT plug-in held open, so that each conversion's load and
// unload is cheap and its coverage stays mapped.
const scratch_dir& process_state() {
  static const scratch_dir dir;
  static const bool ready = [] {
    av_log_set_level(AV_LOG_QUIET);
    celt_plugin plugin;
    fuzz_require(load_celt_plugin(&plugin) != nullptr, "libceltcodec.so is found");
    return true;
  }();
  (void)ready;
  return dir;
}

// A new file each time: emptying the old one would make the file system
// write it out at the close, and the run would go at the disk's pace.
void write_new_file(const std::string& path, const uint8_t* data, size_t size) {
  unlink(path.c_str());
  vt::write_file(path, data, size);
}

struct file_bytes {
  bool exists = false;
  std::vector<uint8_t> bytes;
  int64_t size() const { return static_cast<int64_t>(bytes.size()); }
};

file_bytes read_file(const std::string& path) {
  std::optional<std::vector<uint8_t>> bytes = vt::try_read_file(path);
  if (!bytes) return {};
  return {true, std::move(*bytes)};
}

// A WAV file whose resampled length would make the run slow.
bool too_slow(const std::string& path, uint32_t type) {
  uint32_t total = 0, rate = 0, channels = 0;
  const int32_t offset = wavheader_fileparse(path.c_str(), &total, &rate, &channels, nullptr);
  if (offset == 0) return false;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return false;
  const int64_t stored = std::max<int64_t>(0, (st.st_size - offset) / 2);
  const int64_t frames = std::min<int64_t>(total, stored) / channels;
  const uint32_t flags = type_flags[type];
  const int64_t out_rate = (flags & OUT_RESAMPLED) ? first_resampler_rate(flags) : rate;
  return frames * out_rate / rate > CONV_MAX_OUT_SAMPLES;
}

int peak_of_pcm(const file_bytes& f) {
  int peak = 0;
  for (size_t i = 0; i + 1 < f.bytes.size(); i += 2) {
    const int16_t v = static_cast<int16_t>(f.bytes[i] | (f.bytes[i + 1] << 8));
    peak = std::max(peak, std::abs(static_cast<int>(v)));
  }
  return peak;
}

// Stage one's output after a result r of the converter that ran.
void check_stage_one(const std::string& path, uint32_t type, bool normalize, int32_t limit_kb,
                     bool from_wav, int32_t r) {
  const file_bytes out = read_file(path);
  const int64_t limit = int64_t{limit_kb} * 1024;
  const vt::test_type& t = vt::TEST_TYPES[type];
  const int64_t header = static_cast<int64_t>(t.header_size);
  if (r <= 0) {
    // A failed post-pass may leave the raw PCM it was given, which the
    // limit allows to be as many times the encoded size as the encoding
    // packs raw bytes into one (4 for G.722, 8 for CELT).
    int64_t allowed = limit;
    if (normalize && header == 0) allowed *= vt::raw_per_output_byte(t);
    if (limit > 0) fuzz_require(out.size() <= allowed, "a failed conversion kept the limit");
    return;
  }
  fuzz_require(out.exists, "a converted output exists");
  int64_t reported = out.size() - header;
  if (from_wav && t.wav_counts_values && !normalize) {
    fuzz_require(out.size() % 2 == 0, "type 0 from WAV is whole samples");
    reported = out.size() / 2;
  }
  fuzz_require(r == reported, "the result is the output's size");
  if (limit > 0) fuzz_require(out.size() <= limit, "the output keeps the limit");

  if (header > 0) {
    fuzz_require(out.size() >= header &&
                     std::memcmp(out.bytes.data(), t.header.data(), t.header_size) == 0,
                 "A-law output starts with its type's header");
    return;
  }
  if (t.records) {
    fuzz_require(vt::whole_records(out.bytes, t.frame_bytes), "CELT output is whole records");
    return;
  }
  fuzz_require(out.size() % t.frame_bytes == 0, "the output is whole frames");
  if (t.decoder == vt::peer::pcm16 && normalize)
    fuzz_require(peak_of_pcm(out) <= NORMALIZER_TARGET, "normalized PCM stays at its target");
}

void check_speex(const std::string& path, uint32_t type, int32_t limit_kb, int32_t r) {
  const file_bytes out = read_file(path);
  if (limit_kb > 0) fuzz_require(out.size() <= int64_t{limit_kb} * 1024, "Speex keeps the limit");
  if (r < 0) return;
  fuzz_require(r == out.size(), "the Speex result is the output's size");
  const vt::test_type& t = vt::TEST_TYPES[type];
  if (t.records)
    fuzz_require(vt::whole_records(out.bytes, t.frame_bytes), "TAM output is whole records");
  else
    fuzz_require(out.size() % t.frame_bytes == 0, "pure Speex is whole frames");
}

}  // namespace

int check_one(const uint8_t* data, size_t size) {
  if (size < CONV_PREFIX || size - CONV_PREFIX > CONV_MAX_FILE) return 0;
  const scratch_dir& dir = process_state();
  const conversion_case c = conversion_case_of(data);
  const std::string& in = c.wav_name ? dir.wav_input : dir.other_input;
  const uint8_t* file = data + CONV_PREFIX;
  const size_t file_size = size - CONV_PREFIX;
  write_new_file(in, file, file_size);
  unlink(dir.output.c_str());

  // The driver's mapping: a type that a stage makes runs as its stage-one
  // type within the limit that keeps the stage's output within the one
  // asked for.
  const output_type& row = OUTPUT_TYPES[c.type];
  const encoding_stage* stage = row.encoding->stage;
  const bool speex = stage != nullptr;
  uint32_t type = c.type;
  int32_t limit_kb = c.limit_kb;
  if (speex) {
    if (limit_kb > 0) {
      limit_kb = stage->stage_one_limit(row, static_cast<uint32_t>(limit_kb));
      fuzz_require(limit_kb > 0, "a Speex limit leaves room for PCM");
    }
    type = row.stage_one_type;
  }
  if (too_slow(in, type)) return 0;
  int32_t r = wav_conv(in.c_str(), dir.output.c_str(), type, c.normalize, limit_kb, &no_stop);
  const bool from_wav = r > 0;
  // The MP3 converter in this process rather than through its module, so
  // that the fuzzer's instrumentation covers it.
  if (r == 0)
    r = mp3_conv(mp3_host(), in.c_str(), dir.output.c_str(), type, c.normalize, limit_kb,
                 &no_stop);
  check_stage_one(dir.output, type, c.normalize, limit_kb, from_wav, r);

  if (speex && r > 0) {
    r = stage->run(row, dir.output.c_str(), &no_stop);
    check_speex(dir.output, c.type, c.limit_kb, r);
  }
  const file_bytes after = read_file(in);
  fuzz_require(after.bytes.size() == file_size &&
                   std::equal(after.bytes.begin(), after.bytes.end(), file),
               "the input is untouched");
  return 0;
}
