#include "conv/wav_conv.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "conv/block_chain.h"
#include "conv/chain_encoder.h"
#include "conv/output_types.h"
#include "conv/pcm_width.h"
#include "conv/scoped.h"
#include "conv/wav_header.h"
#include "platform/normalizer.h"

namespace {

constexpr const char* kName = "wav_conv";
constexpr int kLead = 80;               // CELT output room before the samples
constexpr int kBlockValues = 512;       // values read per block
constexpr int kResampledValues = 2048;  // room after the first resampler

// A name that promises a WAV file: the input is then refused, not tried as MP3.
bool named_wav(const char* path) {
  size_t len = std::strlen(path);
  if (len < 4 || path[len - 4] != '.') return false;
  const char* ext = path + len - 3;
  return std::tolower(static_cast<unsigned char>(ext[0])) == 'w' &&
         std::tolower(static_cast<unsigned char>(ext[1])) == 'a' &&
         std::tolower(static_cast<unsigned char>(ext[2])) == 'v';
}

// One conversion's resources. Members are destroyed in reverse order of
// declaration, which is the order they are released in: encoder, plug-in
// library, first resampler, second resampler, input file.
struct wav_conversion {
  scoped_file input;
  scoped_resampler second;
  scoped_resampler first;
  chain_encoder encoder;
  normalizer_state normalizer{};
  block_chain chain;
  uint32_t remaining = 0;  // values of the data chunk still to read
  uint32_t channels = 0;
  uint32_t sample_bytes = 2;  // the file's width, turned into 16 bits after each read
  int block_values = kBlockValues;
  int16_t* read_pos = nullptr;
  int16_t* sample_area = nullptr;
  alignas(int16_t) uint8_t read_area[kLead + PCM_MAX_SAMPLE_BYTES * kBlockValues];
  alignas(int16_t) uint8_t resample_area[kLead + 2 * kResampledValues];
  // The output's stream buffer: blocks of a few hundred bytes go out in
  // writes of 64 KiB. The output is closed before this goes.
  char out_buffer[1 << 16];
};

int open_failure(const char* path) {
  int err = errno;
  std::fprintf(stderr, "%s: can't open %s\n", kName, path);
  return -err;
}

int make_resamplers(wav_conversion& w, uint32_t rate) {
  const uint32_t flags = w.chain.flags;
  if (!(flags & OUT_RESAMPLED)) return 0;
  w.first.reset(resample_init(rate, first_resampler_rate(flags)));
  if (!w.first) {
    std::fprintf(stderr, "%s: can't initialize resampler\n", kName);
    return -22;
  }
  w.chain.first = w.first.get();
  if (flags & OUT_4K) {
    w.second.reset(resample_init(8000, 4000));
    if (!w.second) return -22;
    w.chain.second = w.second.get();
  }
  return 0;
}

// Where blocks are read and where the chain works. Mixed-down reads take
// whole frames, so a block never splits one across the mix-down; with a
// first resampler a block is made small enough that its output fits.
void place_areas(wav_conversion& w) {
  if (w.first) {
    w.read_pos = reinterpret_cast<int16_t*>(w.read_area);
    w.sample_area = reinterpret_cast<int16_t*>(w.resample_area + kLead);
    w.chain.sample_capacity = kResampledValues;
  } else {
    w.read_pos = reinterpret_cast<int16_t*>(w.read_area + kLead);
    w.sample_area = w.read_pos;
    w.chain.sample_capacity = kBlockValues;
  }
  w.block_values = chain_block_values(&w.chain, kBlockValues, static_cast<int>(w.channels));
  w.chain.celt_lead = kLead;
  w.chain.celt_room = 160;
}

int set_up(wav_conversion& w, const char* in_path, const char* out_path, int32_t offset,
           uint32_t rate) {
  w.input.reset(std::fopen(in_path, "rb"));
  if (!w.input) return open_failure(in_path);
  std::fseek(w.input.get(), offset, SEEK_SET);
  w.chain.out = std::fopen(out_path, "wb");
  if (!w.chain.out) {
    int r = open_failure(out_path);
    w.input.reset();
    return r;
  }
  std::setvbuf(w.chain.out, w.out_buffer, _IOFBF, sizeof w.out_buffer);
  if (!make_chain_encoder(&w.encoder, &w.chain, CELT_FRAME_SAMPLES)) return -22;
  if (int r = make_resamplers(w, rate)) return r;
  if (w.chain.flags & OUT_PCMA) {
    if (int r = chain_start_pcma(&w.chain)) return r;
  }
  place_areas(w);
  return 0;
}

int run_blocks(wav_conversion& w, const volatile sig_atomic_t* stop) {
  while (w.remaining > 0 && !*stop) {
    size_t want = std::min<uint32_t>(static_cast<uint32_t>(w.block_values), w.remaining);
    size_t got = std::fread(w.read_pos, w.sample_bytes, want, w.input.get());
    if (got == 0) break;
    pcm_to_s16(reinterpret_cast<uint8_t*>(w.read_pos), got, static_cast<int>(w.sample_bytes));
    w.remaining -= static_cast<uint32_t>(got);
    int r = chain_block(&w.chain, w.read_pos, w.sample_area, static_cast<int>(got),
                        static_cast<int>(w.channels));
    if (r == CHAIN_DONE) return 0;
    if (r < 0) return r;
  }
  // The filters still hold the stream's last milliseconds.
  int r = chain_finish(&w.chain, w.sample_area);
  return r < 0 ? r : 0;
}

}  // namespace

int32_t wav_conv(const char* in_path, const char* out_path, uint32_t type, int normalize,
                 int32_t limit_kb, const volatile sig_atomic_t* stop) {
  const int32_t limit = compute_limit(limit_kb, type, normalize);
  uint32_t total_values = 0, rate = 0, channels = 0, sample_bytes = 0;
  const int32_t offset =
      wavheader_fileparse(in_path, &total_values, &rate, &channels, nullptr, &sample_bytes);
  if (offset == 0) return in_path && named_wav(in_path) ? -13 : 0;

  wav_conversion w;
  normalizer_init(&w.normalizer);
  w.chain.owner = kName;
  w.chain.out_path = out_path;
  w.chain.type = type;
  w.chain.flags = type < type_flags.size() ? type_flags[type] : 0;
  w.chain.normalize = normalize ? 1 : 0;
  w.chain.limit = limit;
  w.chain.normalizer = &w.normalizer;
  w.remaining = total_values;
  w.channels = channels;
  w.sample_bytes = sample_bytes;

  int32_t result = set_up(w, in_path, out_path, offset, rate);
  if (result == 0) result = run_blocks(w, stop);
  const int closed = chain_close_output(&w.chain);
  if (result < 0) return result;
  if (closed < 0) return closed;
  int32_t total = chain_post_pass(&w.chain);
  if (total > 0 && !w.chain.normalize && type == OUT_TYPE_PCM16K) total /= 2;
  return total;
}
