// A converter called in-process, as the driver calls it: into a fresh
// directory, with what it printed on standard error kept for the checks.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace vt {

using converter = int32_t (*)(const char* in_path, const char* out_path, uint32_t type,
                              bool normalize, int32_t limit_kb, const volatile sig_atomic_t* stop);

template <converter Convert>
struct converter_test : ::testing::Test {
  std::string dir = make_temp_dir();
  std::string out = dir + "/out.raw";
  std::string err;  ///< standard error of the last conversion

  // Converts in to `to`, or to out when `to` is empty.
  int32_t convert(const std::string& in, uint32_t type, bool normalize = false,
                  int32_t limit_kb = 0, const std::string& to = "",
                  const volatile sig_atomic_t* stop = &no_stop) {
    testing::internal::CaptureStderr();
    const int32_t r =
        Convert(in.c_str(), (to.empty() ? out : to).c_str(), type, normalize, limit_kb, stop);
    err = testing::internal::GetCapturedStderr();
    return r;
  }
  // The path of a file named `name` in dir that holds bytes.
  std::string write_input(const std::vector<uint8_t>& bytes, const std::string& name) {
    const std::string path = dir + "/" + name;
    write_file(path, bytes);
    return path;
  }
  bool err_has(const std::string& text) const { return err.find(text) != std::string::npos; }
};

}  // namespace vt
