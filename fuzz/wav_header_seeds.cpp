// Seeds of the WAV header target: the WAV seed files as they are.
#include "fuzz/fuzz_check.h"
#include "fuzz/seed_files.h"

int write_seeds(const std::string& dir) {
  int n = 0;
  for (const seeds::named_file& f : seeds::wav_files()) {
    seeds::write_seed(dir, f.name, f.bytes);
    ++n;
  }
  return n;
}
