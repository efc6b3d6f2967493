// Seeds of the conversion target: every WAV and MP3 seed file behind some
// of the conversions, the long ones behind all of them. A limit that cuts
// the output reaches no code that a larger one does not, so the fuzzer
// gets no sign to look for it: the seeds hold every type with and without
// normalizing, with no limit and with one of 1 KiB.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/conversion_input.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/seed_files.h"

namespace {

void write_case(const std::string& dir, const seeds::named_file& f, const conversion_case& c,
                int* n) {
  if (f.bytes.size() > CONV_MAX_FILE) return;
  const auto prefix = conversion_prefix(c);
  std::vector<uint8_t> input(CONV_PREFIX + f.bytes.size());
  std::copy(prefix.begin(), prefix.end(), input.begin());
  std::copy(f.bytes.begin(), f.bytes.end(), input.begin() + CONV_PREFIX);
  const std::string name = f.name + "_type" + std::to_string(c.type) + (c.normalize ? "_n" : "") +
                           (c.limit_kb ? "_limit" + std::to_string(c.limit_kb) : "") +
                           (c.wav_name ? "_named" : "");
  seeds::write_seed(dir, name, input);
  ++*n;
}

}  // namespace

int write_seeds(const std::string& dir) {
  std::vector<seeds::named_file> files = seeds::wav_files();
  for (seeds::named_file& f : seeds::mp3_files()) files.push_back(std::move(f));
  int n = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const seeds::named_file& f = files[i];
    const bool is_wav = f.name.find("wav") != std::string::npos;
    for (size_t k = 0; k < CONV_TYPES.size(); ++k) {
      conversion_case c;
      c.wav_name = is_wav;
      if (f.name.starts_with("long_")) {
        c.type = CONV_TYPES[k];
        for (int m = 0; m < 4; ++m) {
          c.normalize = m & 1;
          c.limit_kb = m & 2 ? 1 : 0;
          write_case(dir, f, c, &n);
        }
        continue;
      }
      c.type = CONV_TYPES[(i + k) % CONV_TYPES.size()];
      c.normalize = (i + k) % 2 == 0;
      c.limit_kb = (i + k) % 3 == 0 ? static_cast<int32_t>(1 + (i * 7 + k) % CONV_MAX_LIMIT_KB) : 0;
      c.wav_name = is_wav && k % 4 != 3;
      write_case(dir, f, c, &n);
    }
  }
  return n;
}
