// 64-bit file positions even on 32-bit targets: a chunk may be skipped by up
// to 4 GiB. Must come before any system header.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif

#include "conv/wav_header.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "conv/pcm_width.h"
#include "shared/failure.h"
#include "shared/owners.h"

static_assert(sizeof(off_t) >= 8, "chunk skips need 64-bit file positions");

namespace {

constexpr const char* WAV_HEADER_NAME = "wavheader_fileparse";
constexpr size_t CHUNK_HEADER_BYTES = 8;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

bool read_exact(FILE* f, uint8_t* buf, size_t n) { return std::fread(buf, 1, n, f) == n; }

struct format_chunk {
  uint16_t tag;
  uint16_t channels;
  uint32_t sample_rate;
  uint16_t block_align;
};

// What the chunk walk leaves behind: the latest chunk of each kind wins.
struct walk_result {
  bool have_fmt = false;
  bool have_data = false;
  bool short_fmt = false;  ///< the walk ended in a format body cut short
  uint32_t fmt_length = 0;
  format_chunk fmt{};
  int32_t data_offset = 0;
  uint32_t data_length = 0;
};

constexpr off_t FIRST_CHUNK_AT = 12;

// Four printable ASCII characters, as every chunk id is.
bool plausible_id(const uint8_t* id) {
  return std::all_of(id, id + 4, [](uint8_t c) { return c >= 0x20 && c <= 0x7E; });
}

// Reads the header of the chunk after a body that ends at `end`. An odd-length
// body is followed by a pad byte; some writers leave it out, and their next
// header starts one byte early. The walk tries the position it prefers
// first; the other one is taken only when the preferred position holds no
// plausible chunk id and the other one does.
bool read_next_header(FILE* f, off_t end, bool odd, bool pad_first, uint8_t* header) {
  const off_t padded = odd ? end + 1 : end;
  const off_t first = pad_first ? padded : end;
  const off_t other = pad_first ? end : padded;
  fseeko(f, first, SEEK_SET);
  const bool got = read_exact(f, header, CHUNK_HEADER_BYTES);
  if (!odd || (got && plausible_id(header))) return got;
  uint8_t second[CHUNK_HEADER_BYTES];
  fseeko(f, other, SEEK_SET);
  if (read_exact(f, second, sizeof second) && plausible_id(second)) {
    std::memcpy(header, second, sizeof second);
    return true;
  }
  // Neither is a plausible id: the walk goes on by its preference.
  fseeko(f, first + CHUNK_HEADER_BYTES, SEEK_SET);
  return got;
}

// One walk over the chunks after the file header.
walk_result walk_chunks(FILE* f, bool pad_first) {
  walk_result r;
  uint8_t header[CHUNK_HEADER_BYTES];
  fseeko(f, FIRST_CHUNK_AT, SEEK_SET);
  bool more = read_exact(f, header, sizeof header);
  while (more) {
    const uint32_t length = le32(header + 4);
    const off_t body_at = ftello(f);
    if (std::memcmp(header, "fmt ", 4) == 0) {
      uint8_t body[16];
      if (!read_exact(f, body, sizeof body)) {
        r.short_fmt = true;
        r.fmt_length = length;
        return r;
      }
      r.fmt = {le16(body), le16(body + 2), le32(body + 4), le16(body + 12)};
      r.have_fmt = true;
    } else if (std::memcmp(header, "data", 4) == 0) {
      // The offset is returned as a positive 32-bit value; a data chunk that
      // starts beyond that cannot be used, and as the latest data chunk it
      // leaves none usable.
      r.have_data = body_at > 0 && body_at <= INT32_MAX;
      r.data_offset = r.have_data ? static_cast<int32_t>(body_at) : 0;
      r.data_length = length;
    }
    // A format chunk declared shorter than 16 bytes moves back over what was
    // read beyond it.
    more = read_next_header(f, body_at + static_cast<off_t>(length), (length & 1) != 0, pad_first,
                            header);
  }
  return r;
}

bool walk_found_both(const walk_result& r) { return !r.short_fmt && r.have_fmt && r.have_data; }

// The walk with pad bytes decides; only when it finds no format or no data
// chunk is the file walked again as one written without them, so a file
// that is well formed either way is read with its pad bytes.
walk_result choose_walk(FILE* f) {
  const walk_result padded = walk_chunks(f, true);
  if (padded.short_fmt || walk_found_both(padded)) return padded;
  const walk_result unpadded = walk_chunks(f, false);
  return walk_found_both(unpadded) ? unpadded : padded;
}

// Bytes per sample: the container width, which a block of one sample per
// channel gives. 0 when the block align fits no width the converter reads.
uint32_t sample_bytes_of(const format_chunk& fmt) {
  if (fmt.block_align == 0 || fmt.block_align % fmt.channels != 0) return 0;
  const uint32_t bytes = fmt.block_align / fmt.channels;
  return bytes <= PCM_MAX_SAMPLE_BYTES ? bytes : 0;
}

// Returns false (after its message) when the format is not integer PCM.
bool format_usable(const format_chunk& fmt) {
  if (fmt.channels == 0) {
    std::fprintf(stderr, "%s: tmp_channels == 0\n", WAV_HEADER_NAME);
    return false;
  }
  if (fmt.tag != 1) {
    std::fprintf(stderr, "%s: unsupported fmt_tag %d\n", WAV_HEADER_NAME,
                 static_cast<int>(fmt.tag));
    return false;
  }
  if (fmt.sample_rate == 0) {
    std::fprintf(stderr, "%s: samplerate == 0\n", WAV_HEADER_NAME);
    return false;
  }
  // No recording is made this slowly; a tiny file declaring such a rate
  // would be resampled into an output far larger than any greeting.
  if (fmt.sample_rate < WAV_MIN_SAMPLE_RATE) {
    std::fprintf(stderr, "%s: samplerate %u too low\n", WAV_HEADER_NAME, fmt.sample_rate);
    return false;
  }
  if (fmt.sample_rate > WAV_MAX_SAMPLE_RATE) {
    std::fprintf(stderr, "%s: samplerate %u too high\n", WAV_HEADER_NAME, fmt.sample_rate);
    return false;
  }
  if (sample_bytes_of(fmt) == 0) {
    std::fprintf(stderr, "%s: invalid block align %u\n", WAV_HEADER_NAME,
                 static_cast<unsigned>(fmt.block_align));
    return false;
  }
  return true;
}

// Returns false (after its message, file closed as each case wants) when the
// file header is not RIFF/WAVE.
bool file_header_valid(scoped_file& file) {
  uint8_t header[12];
  if (!read_exact(file.get(), header, sizeof header)) {
    std::fprintf(stderr, "%s: invalid size\n", WAV_HEADER_NAME);
    return false;
  }
  if (std::memcmp(header, "RIFF", 4) != 0) {
    file.reset();
    std::fprintf(stderr, "%s: invalid  riff-signature\n", WAV_HEADER_NAME);
    return false;
  }
  if (std::memcmp(header + 8, "WAVE", 4) != 0) {
    file.reset();
    std::fprintf(stderr, "%s: invalid wav-signature\n", WAV_HEADER_NAME);
    return false;
  }
  return true;
}

void store(uint32_t* dst, uint32_t value) {
  if (dst) *dst = value;
}

}  // namespace

int32_t wavheader_fileparse(const char* path, uint32_t* total_values, uint32_t* sample_rate,
                            uint32_t* channels, uint32_t* per_channel, uint32_t* sample_bytes) {
  scoped_file file(path && *path ? std::fopen(path, "rb") : nullptr);
  if (!file) {
    std::fprintf(stderr, "%s: can't open file %s\n", WAV_HEADER_NAME, printable(path).c_str());
    return 0;
  }
  if (!file_header_valid(file)) return 0;

  const walk_result r = choose_walk(file.get());
  if (r.short_fmt) {
    file.reset();
    std::fprintf(stderr, "%s: invalid fmtchunk len=%d\n", WAV_HEADER_NAME,
                 static_cast<int32_t>(r.fmt_length));
    return 0;
  }
  if (!r.have_fmt || !r.have_data) {
    file.reset();
    std::fprintf(stderr, "%s: %s fmtchunk, %s datachunk\n", WAV_HEADER_NAME,
                 r.have_fmt ? "parsed" : "no", r.have_data ? "parsed" : "no");
    return 0;
  }
  if (!format_usable(r.fmt)) return 0;

  const uint32_t bytes = sample_bytes_of(r.fmt);
  const uint32_t values = r.data_length / bytes;
  store(total_values, values);
  store(channels, r.fmt.channels);
  store(sample_rate, r.fmt.sample_rate);
  store(per_channel, values / r.fmt.channels);
  store(sample_bytes, bytes);
  std::fprintf(stderr, "%s: samplerate %u channels %u samples %u\n", WAV_HEADER_NAME,
               r.fmt.sample_rate, static_cast<unsigned>(r.fmt.channels), values);
  return r.data_offset;
}
