// The in-process parts of a conversion's sum-of-parts floor, measured on the
// audio of one input: the mix-down, the resampler at the type's rate, the
// encoder alone, the normalizer's statistics and gain, and one write of the
// output. Each part runs alone over audio that the part before it made
// beforehand, in blocks of PART_BLOCK values, and its time is the median of
// PART_RUNS runs. The input's decoding is not a part: the decode-only floor
// programs time it as a process.
//
// usage: floor_parts SCRATCH_FILE INPUT TYPE...
// One line per type: TYPE MIX_MS RESAMPLE_MS ENCODE_MS GAIN_MS WRITE_MS OUTPUT_BYTES
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/floor/mp3_frames.h"
#include "codec/alaw.h"
#include "loaders/celt_plugin.h"
#include "codec/g722.h"
#include "conv/wav_header.h"
#include "codec/codec_wrapper.h"
#include "platform/mono.h"
#include "platform/normalizer.h"
#include "platform/resample.h"
#include "tests/support/g722_owner.h"

namespace {

constexpr int PART_BLOCK = 4096;  // values per call; large enough that calls cost nothing
constexpr int PART_RUNS = 5;
constexpr int SPEEX_FRAME = 160;  // 20 ms at 8 kHz
constexpr int CELT_FRAME = 160;   // 5 ms at 32 kHz
constexpr int CELT_RECORD = 40;   // length byte and 39-byte frame
constexpr int TAM_SPEEX_RECORD = 21;
constexpr int PCMA_HEADER = 4;

enum class encoder_kind { none, g722, alaw, speex, celt };

struct type_parts {
  uint32_t type;
  uint32_t rate;  ///< the first resampler's target
  encoder_kind encoder;
  bool normalizes;  ///< A-law takes no normalization
};

constexpr type_parts TYPE_PARTS[] = {
    {0, 16000, encoder_kind::none, true}, {1, 16000, encoder_kind::g722, true},
    {4, 8000, encoder_kind::none, true},  {5, 8000, encoder_kind::speex, true},
    {8, 8000, encoder_kind::alaw, false}, {10, 32000, encoder_kind::celt, true},
};

struct pcm_audio {
  std::vector<int16_t> values;  ///< interleaved
  uint32_t rate = 0;
  int channels = 0;
};

// Keeps results the compiler could otherwise prove unused.
volatile int sink;

using clock_type = std::chrono::steady_clock;

// The median time of PART_RUNS runs, each after an untimed `prepare`.
template <typename Run, typename Prepare>
double median_ms(Run run, Prepare prepare) {
  std::array<double, PART_RUNS> ms;
  for (double& m : ms) {
    prepare();
    const auto start = clock_type::now();
    run();
    m = std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
  }
  std::sort(ms.begin(), ms.end());
  return ms[PART_RUNS / 2];
}

template <typename Run>
double median_ms(Run run) {
  return median_ms(run, [] {});
}

bool load_wav(const char* path, pcm_audio& audio) {
  uint32_t values = 0, rate = 0, channels = 0;
  const int32_t offset = wavheader_fileparse(path, &values, &rate, &channels, nullptr);
  if (offset == 0) return false;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  audio.values.resize(values);
  std::fseek(file, offset, SEEK_SET);
  audio.values.resize(std::fread(audio.values.data(), sizeof(int16_t), values, file));
  std::fclose(file);
  audio.rate = rate;
  audio.channels = static_cast<int>(channels);
  return true;
}

int16_t from_float(float x) {
  return static_cast<int16_t>(std::lrintf(std::clamp(x * 32768.0f, -32768.0f, 32767.0f)));
}

bool load_mp3(const char* path, pcm_audio& audio) {
  const int64_t samples = decode_mp3_frames(path, [&](const AVFrame& frame) {
    const int channels = frame.ch_layout.nb_channels;
    if (audio.rate == 0) {
      audio.rate = static_cast<uint32_t>(frame.sample_rate);
      audio.channels = channels;
    }
    if (channels != audio.channels || frame.format != AV_SAMPLE_FMT_FLTP) return;
    for (int i = 0; i < frame.nb_samples; ++i)
      for (int c = 0; c < channels; ++c)
        audio.values.push_back(
            from_float(reinterpret_cast<const float*>(frame.extended_data[c])[i]));
  });
  return samples > 0 && audio.rate != 0;
}

bool ends_with(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

double mix_part(const pcm_audio& audio) {
  if (audio.channels == 1) return 0;
  std::vector<int16_t> out(PART_BLOCK);
  const int step = PART_BLOCK * audio.channels;
  return median_ms([&] {
    for (size_t pos = 0; pos < audio.values.size(); pos += static_cast<size_t>(step)) {
      const int n = static_cast<int>(std::min<size_t>(step, audio.values.size() - pos));
      sink = convert_to_mono(out.data(), audio.values.data() + pos, n, audio.channels);
    }
  });
}

std::vector<int16_t> mixed_down(const pcm_audio& audio) {
  std::vector<int16_t> mono(audio.values.size() / static_cast<size_t>(audio.channels));
  convert_to_mono(mono.data(), audio.values.data(), static_cast<int>(audio.values.size()),
                  audio.channels);
  return mono;
}

// Resamples the whole stream in blocks, set-up and flush included, handing
// each piece of output to `take`.
template <typename Take>
void resample_stream(const std::vector<int16_t>& in, uint32_t from, uint32_t to, Take take) {
  scoped_resampler r(resample_init(from, to));
  if (!r) {
    std::fprintf(stderr, "floor_parts: no resampler from %u to %u Hz\n", from, to);
    std::exit(1);
  }
  std::vector<int16_t> out(static_cast<size_t>(resample_bound(r.get(), PART_BLOCK)));
  for (size_t pos = 0; pos < in.size(); pos += PART_BLOCK) {
    int n = static_cast<int>(std::min<size_t>(PART_BLOCK, in.size() - pos));
    take(out.data(), resample(r.get(), out.data(), in.data() + pos, &n));
  }
  for (;;) {
    int n = static_cast<int>(out.size());
    if (resample_flush(r.get(), out.data(), &n) <= 0) break;
    take(out.data(), n);
  }
}

std::vector<int16_t> resampled(const std::vector<int16_t>& mono, uint32_t from, uint32_t to) {
  if (from == to) return mono;
  std::vector<int16_t> out;
  resample_stream(mono, from, to,
                  [&](const int16_t* p, int n) { out.insert(out.end(), p, p + n); });
  return out;
}

// A pass-through resampler only copies; the floor needs no copy.
double resample_part(const std::vector<int16_t>& mono, uint32_t from, uint32_t to) {
  if (from == to) return 0;
  return median_ms(
      [&] { resample_stream(mono, from, to, [](const int16_t*, int n) { sink = n; }); });
}

// Runs `encode` over the samples a block at a time.
template <typename Encode>
void by_blocks(const std::vector<int16_t>& samples, Encode encode) {
  for (size_t pos = 0; pos < samples.size(); pos += PART_BLOCK)
    encode(samples.data() + pos,
           static_cast<int>(std::min<size_t>(PART_BLOCK, samples.size() - pos)));
}

const celt_plugin& celt() {
  static celt_plugin plugin;
  static void* library = load_celt_plugin(&plugin);
  if (library == nullptr) {
    std::fprintf(stderr, "floor_parts: can't load libceltcodec.so\n");
    std::exit(1);
  }
  return plugin;
}

double encode_part(encoder_kind kind, const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out(2 * PART_BLOCK + 2 * CELT_RECORD * (PART_BLOCK / CELT_FRAME + 2));
  switch (kind) {
    case encoder_kind::none:
      return 0;
    case encoder_kind::g722:
      return median_ms([&] {
        scoped_g722 state(g722_new());
        by_blocks(samples, [&](const int16_t* in, int n) {
          sink = g722_encode(state.get(), out.data(), in, n);
        });
      });
    case encoder_kind::alaw:
      return median_ms([&] {
        by_blocks(samples,
                  [&](const int16_t* in, int n) { sink = alaw_encode_block(out.data(), in, n); });
      });
    case encoder_kind::speex:
      return median_ms([&] {
        codec_encoder* encoder = CodecWrapper_CreateEncoder(CODEC_SPEEX);
        for (size_t pos = 0; pos + SPEEX_FRAME <= samples.size(); pos += SPEEX_FRAME) {
          int len = static_cast<int>(out.size());
          encoder->encode(encoder, samples.data() + pos, SPEEX_FRAME, out.data(), &len);
          sink = len;
        }
        CodecWrapper_DeleteEncoder(encoder);
      });
    case encoder_kind::celt: {
      const celt_plugin& plugin = celt();
      return median_ms([&] {
        void* encoder = plugin.encoder_init(1, CELT_FRAME);
        by_blocks(samples, [&](const int16_t* in, int n) {
          sink = plugin.encode_block(encoder, out.data(), CELT_FRAME, n, in, CELT_FRAME);
        });
        plugin.encoder_exit(encoder);
      });
    }
  }
  return 0;
}

// The normalizer's work on the final stream: the peak statistics, then every
// sample through a table of the gain, as the file pass applies it.
double gain_part(const std::vector<int16_t>& samples) {
  std::vector<int16_t> out(PART_BLOCK);
  return median_ms([&] {
    normalizer_state state;
    normalizer_init(&state);
    by_blocks(samples, [&](const int16_t* in, int n) { normalizer_addstatistic(&state, in, n); });
    const double gain =
        std::fmin(double{NORMALIZER_TARGET} / std::max(1, state.peak), std::pow(10.0, 24.0 / 20.0));
    std::vector<int16_t> table(65536);
    for (int v = INT16_MIN; v <= INT16_MAX; ++v)
      table[static_cast<uint16_t>(v)] =
          static_cast<int16_t>(std::clamp<long>(std::lround(v * gain), INT16_MIN, INT16_MAX));
    by_blocks(samples, [&](const int16_t* in, int n) {
      for (int i = 0; i < n; ++i) out[i] = table[static_cast<uint16_t>(in[i])];
      sink = out[0];
    });
  });
}

int64_t output_bytes(const type_parts& t, size_t samples) {
  const auto n = static_cast<int64_t>(samples);
  switch (t.encoder) {
    case encoder_kind::none:
      return 2 * n;
    case encoder_kind::g722:
      return n / 2;
    case encoder_kind::alaw:
      return PCMA_HEADER + n;
    case encoder_kind::speex:
      return n / SPEEX_FRAME * TAM_SPEEX_RECORD;
    case encoder_kind::celt:
      return n / CELT_FRAME * CELT_RECORD;
  }
  return 0;
}

// One write() of the whole output into a new file, and the close. The file
// of the run before is removed untimed: freeing its pages is not writing.
double write_part(const char* path, int64_t bytes) {
  const std::vector<uint8_t> data(static_cast<size_t>(bytes), 0x55);
  auto write_once = [&] {
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
    size_t done = 0;
    while (fd >= 0 && done < data.size()) {
      const ssize_t n = write(fd, data.data() + done, data.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (fd < 0 || done != data.size() || close(fd) != 0) {
      std::fprintf(stderr, "floor_parts: can't write %s\n", path);
      std::exit(1);
    }
  };
  return median_ms(write_once, [&] { unlink(path); });
}

const type_parts* find_type(const char* arg) {
  for (const type_parts& t : TYPE_PARTS)
    if (std::to_string(t.type) == arg) return &t;
  return nullptr;
}

struct rate_parts {
  std::vector<int16_t> samples;
  double resample_ms = 0;
  double gain_ms = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s SCRATCH_FILE INPUT TYPE...\n", argv[0]);
    return 2;
  }
  const char* scratch = argv[1];
  const std::string input = argv[2];
  pcm_audio audio;
  if (!(ends_with(input, ".wav") ? load_wav(input.c_str(), audio)
                                 : load_mp3(input.c_str(), audio))) {
    std::fprintf(stderr, "floor_parts: can't read %s\n", input.c_str());
    return 1;
  }
  const double mix_ms = mix_part(audio);
  const std::vector<int16_t> mono = mixed_down(audio);
  std::map<uint32_t, rate_parts> by_rate;
  for (int i = 3; i < argc; ++i) {
    const type_parts* t = find_type(argv[i]);
    if (t == nullptr) {
      std::fprintf(stderr, "floor_parts: no parts for type %s\n", argv[i]);
      return 2;
    }
    auto [at, added] = by_rate.try_emplace(t->rate);
    rate_parts& r = at->second;
    if (added) {
      r.samples = resampled(mono, audio.rate, t->rate);
      r.resample_ms = resample_part(mono, audio.rate, t->rate);
      r.gain_ms = gain_part(r.samples);
    }
    const double encode_ms = encode_part(t->encoder, r.samples);
    const int64_t bytes = output_bytes(*t, r.samples.size());
    const double write_ms = write_part(scratch, bytes);
    std::printf("%u %.3f %.3f %.3f %.3f %.3f %lld\n", t->type, mix_ms, r.resample_ms, encode_ms,
                t->normalizes ? r.gain_ms : 0.0, write_ms, static_cast<long long>(bytes));
    std::fflush(stdout);
  }
  return 0;
}
