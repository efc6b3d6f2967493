// Seeds of the conversion target: every WAV and MP3 seed file, each behind
// a few of the conversions, so that every type, with and without
// normalizing and a limit, starts from real audio.
#include <string>
#include <vector>

#include "fuzz/conversion_input.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/seed_files.h"

int write_seeds(const std::string& dir) {
  std::vector<seeds::named_file> files = seeds::wav_files();
  for (seeds::named_file& f : seeds::mp3_files()) files.push_back(std::move(f));
  int n = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const bool is_wav = files[i].name.starts_with("wav");
    for (size_t k = 0; k < CONV_TYPES.size(); ++k) {
      conversion_case c;
      c.type = CONV_TYPES[(i + k) % CONV_TYPES.size()];
      c.normalize = (i + k) % 2 == 0;
      c.limit_kb = (i + k) % 3 == 0 ? static_cast<int32_t>(1 + (i * 7 + k) % CONV_MAX_LIMIT_KB) : 0;
      c.wav_name = is_wav && k % 4 != 3;
      const auto prefix = conversion_prefix(c);
      std::vector<uint8_t> input(prefix.begin(), prefix.end());
      input.insert(input.end(), files[i].bytes.begin(), files[i].bytes.end());
      if (input.size() - CONV_PREFIX > CONV_MAX_FILE) continue;
      seeds::write_seed(dir, files[i].name + "_type" + std::to_string(c.type), input);
      ++n;
    }
  }
  return n;
}
