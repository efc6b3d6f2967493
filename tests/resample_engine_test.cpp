// The resampler's engine is the program's choice: libsoxr would take it from
// SOXR_USE_SIMD and SOXR_USE_SIMD32 in the environment, and a user's setting
// would change the output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/resample.h"
#include "support/test_support.h"

#if defined(__arm__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

namespace {

// The engine the build is to take: the SIMD one on x86-64, and on 32-bit ARM
// where the CPU has NEON (under qemu, the CPU the suite names); the plain one
// on 32-bit ARM without NEON and on arm64, where Debian's libsoxr has no
// other.
std::string expected_engine() {
#if defined(__x86_64__)
  return "cr32s";
#elif defined(__arm__)
  return (getauxval(AT_HWCAP) & HWCAP_NEON) != 0 ? "cr32s" : "cr32";
#else
  return "cr32";
#endif
}

// Sets a variable for the scope and gives back what it held.
class scoped_variable {
 public:
  scoped_variable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~scoped_variable() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  scoped_variable(const scoped_variable&) = delete;
  scoped_variable& operator=(const scoped_variable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct conversion {
  std::string engine;
  std::vector<int16_t> out;
};

// A second of speech from 44.1 to 8 kHz, as the MP3 and WAV paths take it.
conversion convert_speech() {
  std::vector<int16_t> in = vt::speech(44100);
  in.resize(44100);
  scoped_resampler r(resample_init(44100, 8000));
  if (!r) return {};
  const char* engine = resample_engine(r.get());
  conversion c{engine ? engine : "none", std::vector<int16_t>(in.size())};
  int n = static_cast<int>(in.size());
  resample(r.get(), c.out.data(), in.data(), &n);
  int rest = static_cast<int>(c.out.size()) - n;
  resample_flush(r.get(), c.out.data() + n, &rest);
  c.out.resize(static_cast<size_t>(n + rest));
  return c;
}

struct setting {
  const char* name;
  const char* value;
};

constexpr setting SETTINGS[] = {
    {"SOXR_USE_SIMD", "0"},
    {"SOXR_USE_SIMD", "1"},
    {"SOXR_USE_SIMD32", "0"},
    {"SOXR_USE_SIMD32", "1"},
};

}  // namespace

// Whatever the environment says, the engine is the build's and the CPU's,
// and the output is the bytes of a run without the variables.
TEST(ResampleEngine, TheProgramChoosesItNotTheEnvironment) {
  std::optional<conversion> unset;
  {
    const scoped_variable simd("SOXR_USE_SIMD", nullptr);
    const scoped_variable simd32("SOXR_USE_SIMD32", nullptr);
    unset = convert_speech();
  }
  EXPECT_EQ(unset->engine, expected_engine());
  ASSERT_FALSE(unset->out.empty());
  for (const setting& s : SETTINGS) {
    SCOPED_TRACE(std::string(s.name) + "=" + s.value);
    const scoped_variable set(s.name, s.value);
    const conversion c = convert_speech();
    EXPECT_EQ(c.engine, expected_engine());
    EXPECT_EQ(c.out, unset->out);
  }
}
