// libFuzzer's entry point for any target: the target's check.
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return check_one(data, size);
}
