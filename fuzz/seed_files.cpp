/*
 * Synthesizes audio seeds in memory and returns them as named byte vectors; write_seed alone puts
 * one into the caller's folder. The samples come from one deterministic sweep, which is wrapped as
 * WAV and then patched or split at fixed offsets to vary the layout. For MP3 the sweep goes
 * through temporary WAV files and external encoders, and their output is read back. The offsets
 * depend on wav_bytes producing the 44-byte header.
 */
#include "fuzz/seed_files.h"

#include <cmath>
#include <cstdio>
#include <numbers>

#include "support/test_support.h"

namespace seeds {
namespace {

// Rewrites a field of a header that is there.
void put_le(std::vector<uint8_t>& b, size_t at, uint32_t v, size_t bytes) {
  // A vector too short for the whole field stays untouched, neither grown nor partly written.
  if (b.size() < at + bytes) return;
  for (size_t i = 0; i < bytes; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The tests' canonical 44-byte header with another declared sample width:
// the samples are read as 16-bit values whatever it says.
std::vector<uint8_t> wav_of_width(uint32_t rate, uint16_t channels, uint16_t bits, int ms) {
  std::vector<uint8_t> b = vt::wav_bytes(rate, channels, tone(rate, channels, ms));
  put_le(b, 34, bits, 2);
  return b;
}

// A chunk the reader must walk over, put in before the data chunk.
std::vector<uint8_t> with_chunk_before_data(const std::vector<uint8_t>& wav,
                                            const std::string& tag,
                                            const std::vector<uint8_t>& body) {
  // The first 36 bytes are the RIFF header (12) and the fmt chunk (24), so wav must hold at least
  // that many. A 3-byte body moves the data tag from 36 to 36 + 8 + 3 = 47.
  std::vector<uint8_t> b(wav.begin(), wav.begin() + 36);
  for (char c : tag) b.push_back(static_cast<uint8_t>(c));
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
  for (uint8_t v : body) b.push_back(v);
  for (size_t i = 36; i < wav.size(); ++i) b.push_back(wav[i]);
  return b;
}

}  // namespace

std::vector<int16_t> tone(uint32_t rate, int channels, int ms) {
  // Rounds down: 11025 Hz for 100 ms gives 1102 frames. With zero frames the loop never runs, so
  // its division by frames never meets zero.
  const size_t frames = static_cast<size_t>(rate) * static_cast<size_t>(ms) / 1000;
  std::vector<int16_t> s(frames * static_cast<size_t>(channels));
  double phase = 0;
  for (size_t i = 0; i < frames; ++i) {
    const double freq = 200 + 3000.0 * static_cast<double>(i) / static_cast<double>(frames);
    // Adding up phase steps keeps the wave continuous while freq climbs from 200 towards 3200 Hz.
    phase += 2 * std::numbers::pi * freq / rate;
    for (int c = 0; c < channels; ++c) {
      // Channel 0 peaks at 12000 and channel 1 at 10800; channel 10 is silent.
      const double level = 12000.0 * (1.0 - 0.1 * c);
      s[i * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
          static_cast<int16_t>(std::lround(level * std::sin(phase)));
    }
  }
  return s;
}

std::vector<named_file> wav_files() {
  std::vector<named_file> files;
  struct shape {
    uint32_t rate;
    uint16_t channels;
    uint16_t bits;
    int ms;
  };
  constexpr shape shapes[] = {
      {8000, 1, 16, 200},  {16000, 1, 16, 150}, {44100, 2, 16, 80}, {48000, 2, 24, 60},
      {22050, 1, 8, 120},  {11025, 3, 32, 100}, {32000, 1, 16, 90}, {4000, 1, 16, 300},
      {96000, 2, 16, 40},  {2000, 1, 16, 400},  {8000, 6, 16, 50},  {192000, 1, 16, 20},
  };
  for (const shape& s : shapes) {
    files.push_back({"wav_" + std::to_string(s.rate) + "_" + std::to_string(s.channels) + "ch_" +
                         std::to_string(s.bits) + "bit",
                     wav_of_width(s.rate, s.channels, s.bits, s.ms)});
  }
  // Long enough for every type to reach a limit of 1 KiB: a second of
  // Speex fills it.
  files.push_back({"long_wav_8000_1ch", wav_of_width(8000, 1, 16, 1200)});
  files.push_back({"long_wav_22050_2ch", wav_of_width(22050, 2, 16, 700)});
  const std::vector<uint8_t> plain = wav_of_width(16000, 1, 16, 100);
  files.push_back({"wav_list_chunk", with_chunk_before_data(plain, "LIST", {'I', 'N', 'F', 'O'})});
  files.push_back({"wav_odd_chunk", with_chunk_before_data(plain, "junk", {1, 2, 3})});
  // A data chunk that claims more than the file holds, and one that claims less.
  std::vector<uint8_t> longer = plain;
  // Offset 40 is the data chunk's size field: it claims 1048576 bytes, while 100 ms at 16 kHz is
  // 1600 samples, or 3200 bytes.
  put_le(longer, 40, 1u << 20, 4);
  files.push_back({"wav_data_claims_more", longer});
  std::vector<uint8_t> shorter = plain;
  // 1000 bytes cover the first 500 samples; the other 2200 bytes lie past the declared end.
  put_le(shorter, 40, 1000, 4);
  files.push_back({"wav_data_claims_less", shorter});
  files.push_back({"wav_empty_data", vt::wav_bytes(8000, 1, {})});
  // More channels than one block holds a frame of.
  files.push_back({"wav_600ch", vt::wav_bytes(8000, 600, tone(8000, 600, 5))});
  return files;
}

std::vector<named_file> mp3_files() {
  std::vector<named_file> files;
  const std::string dir = vt::make_temp_dir();
  struct encoding {
    uint32_t rate;
    int channels;
    std::vector<std::string> argv;  ///< with IN and OUT for the paths
  };
  // Covers constant and variable (-V) bit rates, an ID3v2 tag ahead of the audio, and a Layer II
  // stream, where -f mp2 overrides the .mp3 extension of the output path.
  const std::vector<encoding> encodings = {
      {8000, 1, {"lame", "--quiet", "-b", "8", "IN", "OUT"}},
      {22050, 1, {"lame", "--quiet", "-b", "32", "IN", "OUT"}},
      {44100, 2, {"lame", "--quiet", "-b", "64", "IN", "OUT"}},
      {16000, 1, {"lame", "--quiet", "-V", "4", "IN", "OUT"}},
      {32000, 2, {"lame", "--quiet", "-b", "48", "--tt", "greeting", "--add-id3v2", "IN", "OUT"}},
      {24000, 1, {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", "IN", "-c:a",
                  "libmp3lame", "-b:a", "24k", "OUT"}},
      {48000, 2, {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", "IN", "-c:a", "mp2",
                  "-b:a", "64k", "-f", "mp2", "OUT"}},
  };
  int n = 0;
  for (const encoding& e : encodings) {
    const std::string in = dir + "/tone" + std::to_string(n) + ".wav";
    const std::string out = dir + "/tone" + std::to_string(n) + ".mp3";
    vt::write_wav(in, e.rate, static_cast<uint16_t>(e.channels), tone(e.rate, e.channels, 1200));
    std::vector<std::string> argv = e.argv;
    // Only an argument that is exactly IN or OUT is replaced; the edit is made on a copy because
    // encodings is const.
    for (std::string& a : argv) a = a == "IN" ? in : a == "OUT" ? out : a;
    const vt::run_result r = vt::run_command(argv, 60);
    // An encoding that fails is skipped, so a machine with one encoder still gets that encoder's
    // files.
    if (r.status == 0 && vt::file_exists(out)) {
      const std::string name = "long_mp3_" + std::to_string(e.rate) + "_" +
                               std::to_string(e.channels) + "ch_" + argv[0] + std::to_string(n);
      files.push_back({name, vt::read_file(out)});
    }
    // Counts failures too, so a number stays with its encoding: the first ffmpeg entry is 5
    // whether or not lame ran.
    ++n;
  }
  return files;
}

void write_seed(const std::string& dir, const std::string& name,
                const std::vector<uint8_t>& bytes) {
  vt::write_file(dir + "/" + name, bytes);
}

}  // namespace seeds
