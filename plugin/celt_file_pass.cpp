#include "plugin/celt_file_pass.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <iterator>
#include <memory>

#include <unistd.h>

#include "platform/scoped_file.h"

namespace {

// Frames per read: 10 KiB of PCM in, 1280 bytes of records out.
constexpr int CHUNK_FRAMES = 32;

int error_code() { return errno != 0 ? -errno : -EIO; }

int fail(const char* what, const char* path) {
  const int code = error_code();
  std::fprintf(stderr, "celt_file_if: can't %s %s\n", what, path);
  return code;
}

// Encodes the whole frames of one chunk into records; returns their bytes.
int encode_chunk(celt_frame_encoder* state, const int16_t* pcm, int frames, uint8_t* records) {
  int placed = 0;
  for (int i = 0; i < frames; ++i) {
    std::copy(pcm + i * CELT_FRAME, pcm + (i + 1) * CELT_FRAME, state->frame);
    placed += celt_frame_encoder_record(state, records + placed);
  }
  return placed;
}

// The encoding loop. The records of a chunk are written behind the chunk just
// read (40 bytes per 320), so no unread PCM is ever overwritten. Returns the
// records' total size or a negative error.
long long encode_stream(celt_frame_encoder* state, FILE* file, const char* path) {
  int16_t pcm[CHUNK_FRAMES * CELT_FRAME];
  uint8_t records[CHUNK_FRAMES * CELT_RECORD_BYTES];
  long long read_at = 0;
  long long write_at = 0;
  for (;;) {
    errno = 0;
    if (fseeko(file, read_at, SEEK_SET) != 0) return fail("read", path);
    const size_t got = std::fread(pcm, sizeof(int16_t), std::size(pcm), file);
    if (got < std::size(pcm) && std::ferror(file)) return fail("read", path);
    const int frames = static_cast<int>(got / CELT_FRAME);
    if (frames == 0) return write_at;
    read_at += static_cast<long long>(frames) * CELT_FRAME * sizeof(int16_t);
    const int bytes = encode_chunk(state, pcm, frames, records);
    errno = 0;
    if (fseeko(file, write_at, SEEK_SET) != 0 ||
        std::fwrite(records, 1, bytes, file) != static_cast<size_t>(bytes) ||
        std::fflush(file) != 0)
      return fail("write", path);
    write_at += bytes;
    if (got < std::size(pcm)) return write_at;  // the partial frame is dropped
  }
}

}  // namespace

int celt_file_encode(celt_frame_encoder* state, const char* path) {
  celt_frame_encoder_reset(state);
  errno = 0;
  scoped_file file(std::fopen(path, "rb+"));
  if (!file) return fail("open", path);
  const long long size = encode_stream(state, file.get(), path);
  if (size < 0) return static_cast<int>(size);
  if (size > INT_MAX) {
    errno = EOVERFLOW;
    return fail("write", path);
  }
  errno = 0;
  if (ftruncate(fileno(file.get()), size) != 0) return fail("truncate", path);
  errno = 0;
  if (std::fclose(file.release()) != 0) return fail("write", path);
  return static_cast<int>(size);
}
