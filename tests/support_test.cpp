#include <gtest/gtest.h>

#include "support/test_support.h"

// The helpers other tests lean on: a speech fixture that really is speech at
// the asked rate, and a process runner that reports status and both streams.
TEST(Support, SpeechHasTheAskedRateAndChannels) {
  auto mono = vt::speech(16000);
  auto stereo = vt::speech(16000, 2);
  ASSERT_GT(mono.size(), 16000u * 3);
  EXPECT_EQ(stereo.size(), mono.size() * 2);
}

TEST(Support, RunCommandSeparatesStreamsAndStatus) {
  auto r = vt::run_command({"sh", "-c", "echo out; echo err >&2; exit 3"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out, "out\n");
  EXPECT_EQ(r.err, "err\n");
}
