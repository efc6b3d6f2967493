// Files as bytes, for the tests and the fuzz checks alike: a whole file read
// or written, and the framing of fixed-size records checked. Header-only, so
// that the fuzz targets compile it in with the check that uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vt {

// The bytes of the file at path, or nothing when it cannot be opened.
inline std::optional<std::vector<uint8_t>> try_read_file(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::vector<uint8_t> bytes;
  uint8_t block[1 << 16];
  for (size_t got; (got = std::fread(block, 1, sizeof block, f)) > 0;)
    bytes.insert(bytes.end(), block, block + got);
  std::fclose(f);
  return bytes;
}

// The bytes of the file at path; none when it cannot be opened.
inline std::vector<uint8_t> read_file(const std::string& path) {
  return try_read_file(path).value_or(std::vector<uint8_t>{});
}

// Creates or empties the file at path and writes size bytes at data into it;
// throws std::runtime_error when that fails.
inline void write_file(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot create " + path);
  if (size && std::fwrite(data, 1, size, f) != size) {
    std::fclose(f);
    throw std::runtime_error("write " + path);
  }
  if (std::fclose(f) != 0) throw std::runtime_error("close " + path);
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  write_file(path, bytes.data(), bytes.size());
}

// True when bytes are whole records of `record` bytes, each led by its length
// byte, record - 1: the framing of CELT and of Speex in TAM records at the
// device's fixed bit rates.
inline bool whole_records(const std::vector<uint8_t>& bytes, int record) {
  const size_t step = static_cast<size_t>(record);
  if (bytes.size() % step != 0) return false;
  for (size_t at = 0; at < bytes.size(); at += step)
    if (bytes[at] != record - 1) return false;
  return true;
}

}  // namespace vt
