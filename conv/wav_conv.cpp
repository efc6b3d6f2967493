#include "conv/wav_conv.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "conv/block_chain.h"
#include "conv/output_types.h"
#include "conv/pcm_width.h"
#include "conv/wav_header.h"
#include "shared/failure.h"
#include "platform/mono.h"
#include "shared/owners.h"

namespace {

constexpr const char* WAV_NAME = "wav_conv";
constexpr int WAV_BLOCK_VALUES = 512;      // values read per block
constexpr int WAV_RESAMPLED_VALUES = 2048; // room after the first resampler

// A name that promises a WAV file: the input is then refused, not tried as MP3.
bool named_wav(const char* path) {
  size_t len = std::strlen(path);
  if (len < 4 || path[len - 4] != '.') return false;
  const char* ext = path + len - 3;
  return std::tolower(static_cast<unsigned char>(ext[0])) == 'w' &&
         std::tolower(static_cast<unsigned char>(ext[1])) == 'a' &&
         std::tolower(static_cast<unsigned char>(ext[2])) == 'v';
}

// One conversion's resources. The chain is declared last, so it goes first:
// encoder (and what its encoding loaded for it), first resampler, second
// resampler; then the input file.
struct wav_conversion {
  // The input's stream buffer: blocks of 1 KiB come in reads of 64 KiB.
  // Declared before the stream, so it outlives it.
  char in_buffer[1 << 16];
  scoped_file input;
  const char* in_path = nullptr;
  uint32_t remaining = 0;  // values of the data chunk still to read
  uint32_t channels = 0;
  uint32_t sample_bytes = 2;  // the file's width, turned into 16 bits after each read
  int block_values = WAV_BLOCK_VALUES;
  int16_t* read_pos = nullptr;
  // Each with the room its encoding asks for before it (encoding_room).
  alignas(16) uint8_t read_area[ENCODING_MAX_LEAD + PCM_MAX_SAMPLE_BYTES * WAV_BLOCK_VALUES];
  alignas(16) uint8_t resample_area[ENCODING_MAX_LEAD + 2 * WAV_RESAMPLED_VALUES];
  // A piece of a frame too wide for a block, read and mixed down piecewise.
  alignas(int16_t) uint8_t piece_area[PCM_MAX_SAMPLE_BYTES * WAV_BLOCK_VALUES];
  block_chain chain;
};

// Where blocks are read and where the chain works: each area has the
// encoding's room before it. Mixed-down reads take whole frames, so a block never
// splits one across the mix-down; with a first resampler a block is made
// small enough that its output fits.
int set_up(wav_conversion& w, const char* in_path, const chain_settings& settings,
           int32_t offset) {
  errno = 0;
  w.input.reset(std::fopen(in_path, "rb"));
  if (!w.input) return report_failure(WAV_NAME, "open", in_path);
  std::setvbuf(w.input.get(), w.in_buffer, _IOFBF, sizeof w.in_buffer);
  // A failed seek would read the header as audio.
  errno = 0;
  if (std::fseek(w.input.get(), offset, SEEK_SET) != 0)
    return report_failure(WAV_NAME, "seek", in_path);
  if (const int r = w.chain.open(settings); r != 0) return r;
  w.read_pos = reinterpret_cast<int16_t*>(w.read_area + encoding_room(settings.type));
  w.block_values = w.chain.block_values(WAV_BLOCK_VALUES, static_cast<int>(w.channels));
  return 0;
}

// After a short read: the end of the data when the stream saw no error,
// else the failed read (minus the error number, after its message).
int read_result(const wav_conversion& w) {
  if (!std::ferror(w.input.get())) return 0;
  return report_failure(WAV_NAME, "read", w.in_path);
}

// The sum of the next frame's values, read a piece at a time; false when
// the file ends inside it.
bool sum_frame(wav_conversion& w, int64_t* sum) {
  *sum = 0;
  for (uint32_t left = w.channels; left > 0;) {
    const size_t want = std::min<uint32_t>(left, WAV_BLOCK_VALUES);
    errno = 0;
    if (std::fread(w.piece_area, w.sample_bytes, want, w.input.get()) != want) return false;
    pcm_to_s16(w.piece_area, want, static_cast<int>(w.sample_bytes));
    const auto* s = reinterpret_cast<const int16_t*>(w.piece_area);
    for (size_t i = 0; i < want; ++i) *sum += s[i];
    left -= static_cast<uint32_t>(want);
  }
  return true;
}

// More channels than a block holds, and a chain that mixes them down: each
// frame is mixed down as it is read, and the mono values go through the
// chain in blocks of their own.
int run_wide_frames(wav_conversion& w, const volatile sig_atomic_t* stop) {
  const int per_block = w.chain.block_values(WAV_BLOCK_VALUES, 1);
  int filled = 0;
  int r = CHAIN_GO_ON;
  int64_t sum = 0;
  while (w.remaining >= w.channels && !*stop && sum_frame(w, &sum)) {
    w.remaining -= w.channels;
    w.read_pos[filled++] = mono_average(sum, static_cast<int>(w.channels));
    if (filled < per_block) continue;
    r = w.chain.block(w.read_pos, filled, 1);
    filled = 0;
    if (r != CHAIN_GO_ON) break;
  }
  if (r == CHAIN_GO_ON) r = read_result(w);
  if (r == CHAIN_GO_ON && filled > 0) r = w.chain.block(w.read_pos, filled, 1);
  if (r == CHAIN_DONE) return 0;
  if (r < 0) return r;
  r = w.chain.finish();
  return r < 0 ? r : 0;
}

int run_blocks(wav_conversion& w, const volatile sig_atomic_t* stop) {
  if (w.block_values == 0) return run_wide_frames(w, stop);
  while (w.remaining > 0 && !*stop) {
    size_t want = std::min<uint32_t>(static_cast<uint32_t>(w.block_values), w.remaining);
    errno = 0;
    size_t got = std::fread(w.read_pos, w.sample_bytes, want, w.input.get());
    if (got < want) {
      if (const int failed = read_result(w)) return failed;
    }
    if (got == 0) break;
    pcm_to_s16(reinterpret_cast<uint8_t*>(w.read_pos), got, static_cast<int>(w.sample_bytes));
    w.remaining -= static_cast<uint32_t>(got);
    int r = w.chain.block(w.read_pos, static_cast<int>(got), static_cast<int>(w.channels));
    if (r == CHAIN_DONE) return 0;
    if (r < 0) return r;
  }
  // The filters still hold the stream's last milliseconds.
  int r = w.chain.finish();
  return r < 0 ? r : 0;
}

}  // namespace

int32_t wav_conv_noting_stop(const char* in_path, const char* out_path, uint32_t type,
                             bool normalize, int32_t limit_kb,
                             const volatile sig_atomic_t* stop, bool* stopped) {
  *stopped = false;
  uint32_t total_values = 0, rate = 0, channels = 0, sample_bytes = 0;
  const int32_t offset =
      wavheader_fileparse(in_path, &total_values, &rate, &channels, nullptr, &sample_bytes);
  if (offset == 0) return in_path && named_wav(in_path) ? -13 : 0;

  wav_conversion w;
  w.in_path = in_path;
  w.remaining = total_values;
  w.channels = channels;
  w.sample_bytes = sample_bytes;
  const chain_settings settings = {
      WAV_NAME, out_path, type, normalize, limit_kb, rate,
      {reinterpret_cast<int16_t*>(w.resample_area + encoding_room(type)), WAV_RESAMPLED_VALUES}};
  int32_t result = set_up(w, in_path, settings, offset);
  if (result == 0) result = run_blocks(w, stop);
  int32_t total = w.chain.end(result);
  const output_type* row = output_type_of(type);
  if (total > 0 && !normalize && row && row->wav_reports_values) total /= 2;
  *stopped = total == 0 && *stop;
  return total;
}

int32_t wav_conv(const char* in_path, const char* out_path, uint32_t type, bool normalize,
                 int32_t limit_kb, const volatile sig_atomic_t* stop) {
  bool stopped;
  return wav_conv_noting_stop(in_path, out_path, type, normalize, limit_kb, stop, &stopped);
}
