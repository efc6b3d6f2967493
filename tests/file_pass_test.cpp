// The in-place passes over the rewriter: refusal of what is not a regular
// file, failed writes to a regular file, and passes composed over blocks
// that split samples and frames.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "loaders/celt_plugin.h"
#include "codec/g722.h"
#include "codec/g722_file_pass.h"
#include "codec/speex_stage.h"
#include "codec/codec_wrapper.h"
#include "shared/file_rewriter.h"
#include "platform/normalizer.h"
#include "support/test_support.h"
#include "support/write_limit.h"

namespace {

struct file_pass {
  const char* name;  ///< first field of its messages
  std::function<int64_t(const char* path)> run;
};

int64_t normalize(const char* path) {
  normalizer_state st{1000};
  return normalizer_file(&st, path);
}

int64_t celt(const char* path) {
  celt_plugin plugin{};
  void* library = load_celt_plugin(&plugin);
  if (library == nullptr) return 1;  // fails the comparisons below
  void* encoder = plugin.encoder_init(1, 160);
  const int64_t r = plugin.file(encoder, path, 160);
  plugin.encoder_exit(encoder);
  close_module(library);
  return r;
}

const file_pass passes[] = {
    {"normalizer_file", normalize},
    {"g722_encode_file", [](const char* p) -> int64_t { return g722_encode_file(p); }},
    {"celt_file_if", celt},
    {"speex_encoder",
     [](const char* p) -> int64_t { return speex_encoder(p, nullptr, &vt::no_stop, true, CODEC_SPEEX); }},
};

class FilePass : public testing::TestWithParam<file_pass> {
 protected:
  std::string dir = vt::make_temp_dir();
};

// A pipe or a device would block or never end (/dev/full and /dev/zero read
// as endless zeros, never rewritten to their end): refused before any read,
// and a FIFO is not even waited on for a writer.
TEST_P(FilePass, RefusesWhatIsNotARegularFile) {
  const std::string fifo = dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/full"), std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    testing::internal::CaptureStderr();
    EXPECT_EQ(GetParam().run(path.c_str()), -EINVAL);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string(GetParam().name) + ": not a regular file " + path + "\n");
  }
}

// A write past the file size limit fails with EFBIG even where it
// overwrites bytes the file has: the pass must report it, not succeed.
TEST_P(FilePass, FailedWriteIsAnError) {
  const std::string file = dir + "/big.pcm";
  vt::write_pcm(file, std::vector<int16_t>(1 << 20, 1000));
  int64_t result;
  testing::internal::CaptureStderr();
  {
    const vt::file_size_limit limit(1 << 10);
    result = GetParam().run(file.c_str());
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, -EFBIG);
  EXPECT_EQ(err, std::string(GetParam().name) + ": can't write " + file + "\n");
}

INSTANTIATE_TEST_SUITE_P(Passes, FilePass, testing::ValuesIn(passes),
                         [](const auto& info) { return std::string(info.param.name); });

// Blocks of `bytes`, whatever the pass would ask for.
class small_blocks : public rewrite_pass {
 public:
  small_blocks(rewrite_pass& inner, size_t bytes) : inner_(inner), bytes_(bytes) {}
  size_t block_bytes() const override { return bytes_; }
  rewrite_placed apply(uint8_t* block, size_t length) override { return inner_.apply(block, length); }

 private:
  rewrite_pass& inner_;
  size_t bytes_;
};

// Doubles every sample in place: a gain that places its result where its
// input lay.
class doubling : public rewrite_pass {
 public:
  rewrite_placed apply(uint8_t* block, size_t length) override {
    auto* s = reinterpret_cast<int16_t*>(block);
    for (size_t i = 0; i < length / 2; ++i) s[i] = static_cast<int16_t>(s[i] * 2);
    return {block, length};
  }
};

// A gain, then the G.722 encoder carrying an odd sample from block to block:
// over blocks of an odd number of samples, and over blocks that split a
// sample, the file ends as the block encoder makes it of the doubled speech.
TEST(Rewriter, ComposedPassesOverBlocksThatSplitSamples) {
  const std::string dir = vt::make_temp_dir();
  std::vector<int16_t> pcm = vt::speech(16000);
  for (int16_t& s : pcm) s = static_cast<int16_t>(s / 2);
  std::vector<int16_t> doubled(pcm);
  for (int16_t& s : doubled) s = static_cast<int16_t>(s * 2);
  std::vector<uint8_t> expected(doubled.size() / 2);
  g722_state st{};
  expected.resize(static_cast<size_t>(
      g722_encode(&st, expected.data(), doubled.data(), static_cast<int>(doubled.size()))));

  for (size_t block : {size_t{1002}, size_t{4094}, size_t{REWRITE_BLOCK}}) {
    SCOPED_TRACE(block);
    const std::string file = dir + "/speech.pcm";
    vt::write_pcm(file, pcm);
    doubling gain;
    g722_file_pass encoder;
    rewrite_pair both(gain, encoder);
    small_blocks pass(both, block);
    EXPECT_EQ(rewrite_file("test", file.c_str(), pass), static_cast<int64_t>(expected.size()));
    EXPECT_EQ(vt::read_file(file), expected);
  }
}

}  // namespace
