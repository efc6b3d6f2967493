// Blocks gathered into batches before the first resampler: the stream that
// comes out is the one that block-by-block conversion gives, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mp3_fixtures.h"
#include "platform/resample.h"
#include "support/test_support.h"

namespace {

// The same speech through resample() a block at a time, and queued in
// batches of `batch` values then taken in areas of `room`.
TEST(ResampleBatches, QueuedBlocksGiveTheBlockByBlockStream) {
  const std::vector<int16_t> speech = vt::speech(44100);
  struct rates {
    uint32_t in, out;
    int room;
  };
  for (const rates& c : {rates{44100, 16000, 2048}, rates{8000, 32000, 2048},
                         rates{22050, 8000, 700}, rates{8000, 4000, 64}}) {
    SCOPED_TRACE(std::to_string(c.in) + " to " + std::to_string(c.out));
    scoped_resampler one(resample_init(c.in, c.out));
    scoped_resampler batched(resample_init(c.in, c.out));
    ASSERT_TRUE(one && batched);
    std::vector<int16_t> want, got, area(static_cast<size_t>(c.room) * 8);
    for (size_t at = 0; at < speech.size(); at += 512) {
      int n = static_cast<int>(std::min<size_t>(512, speech.size() - at));
      std::vector<int16_t> out(static_cast<size_t>(resample_bound(one.get(), n)));
      resample(one.get(), out.data(), speech.data() + at, &n);
      want.insert(want.end(), out.begin(), out.begin() + n);

      const int block = static_cast<int>(std::min<size_t>(512, speech.size() - at));
      ASSERT_EQ(resample_queue(batched.get(), speech.data() + at, block), block);
      if (resample_queued(batched.get()) < 4096 && at + 512 < speech.size()) continue;
      while (const int made = resample_take(batched.get(), area.data(), c.room))
        got.insert(got.end(), area.begin(), area.begin() + made);
    }
    for (resampler* r : {one.get(), batched.get()}) {
      std::vector<int16_t>& into = r == one.get() ? want : got;
      for (int n = c.room; resample_flush(r, area.data(), &n) > 0; n = c.room)
        into.insert(into.end(), area.begin(), area.begin() + n);
    }
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
  }
}

// Under a size limit every block goes on its own; a limit beyond the output
// so gives the unbatched conversion of the whole file, which the batched
// one must equal for every type that resamples.
TEST(ResampleBatches, ConversionsEqualTheirUnbatchedSelves) {
  const std::string dir = vt::make_temp_dir();
  const std::string inputs[] = {vt::speech_wav(44100, 2), vt::speech_wav(8000),
                                mp3t::speech_mp3(22050, 2, "64k")};
  for (const std::string& in : inputs) {
    for (const char* type : {"0", "1", "4", "6", "10", "5"}) {
      for (const char* normalize : {"+n", "-n"}) {
        SCOPED_TRACE(in + " type " + type + " " + normalize);
        const vt::run_result a =
            vt::run_voxlathe({"-i", in, "-o", dir + "/a", "--type", type, normalize});
        const vt::run_result b = vt::run_voxlathe(
            {"-i", in, "-o", dir + "/b", "--type", type, normalize, "--limit", "100000"});
        ASSERT_EQ(a.status, 0) << a.err;
        ASSERT_EQ(b.status, 0) << b.err;
        EXPECT_FALSE(vt::read_file(dir + "/a").empty());
        EXPECT_TRUE(vt::read_file(dir + "/a") == vt::read_file(dir + "/b"));
      }
    }
  }
}

}  // namespace
