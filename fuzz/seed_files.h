// Seed material for the targets that read files: WAV files of several
// shapes built with the tests' WAV writer, and short MP3 files encoded from
// a generated tone by lame and ffmpeg when they are installed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace seeds {

struct named_file {
  std::string name;
  std::vector<uint8_t> bytes;
};

// A tone sweeping up through the voice band, `ms` long, the same on every
// channel but for a small level step per channel.
std::vector<int16_t> tone(uint32_t rate, int channels, int ms);

// Names begin with "long_" for files of a second or more of audio.
std::vector<named_file> wav_files();

// A second and more each; empty when neither encoder is installed.
std::vector<named_file> mp3_files();

void write_seed(const std::string& dir, const std::string& name,
                const std::vector<uint8_t>& bytes);

}  // namespace seeds
