// The run's plan, decided before anything is done: what stage one converts,
// within which limit, whether a Speex stage follows and whether the output
// is rewritten in place (and so must be a regular file).
#include <gtest/gtest.h>

#include <string>

#include "conv/output_type_table.h"
#include "front/plan.h"

namespace {

// The stage after stage one, by its framing.
enum class staged { none, tam, pure };

struct plan_case {
  uint32_t type;
  int32_t normalize;  // as the option gives it: 2 on, 1 off
  int32_t limit_kb;
  uint32_t stage_one;
  int32_t stage_one_limit_kb;
  staged stage;
  bool in_place;
};

// Speex limits by hand: a TAM frame is 20 bytes and its length byte, a pure
// one 20 bytes, for 160 samples of 2 bytes each.
constexpr plan_case PLAN_CASES[] = {
    {0, 2, 0, 0, 0, staged::none, true},
    {0, 1, 8, 0, 8, staged::none, false},
    {1, 2, 8, 1, 8, staged::none, true},
    {1, 1, 0, 1, 0, staged::none, false},
    {3, 2, -1, 3, -1, staged::none, true},
    {5, 2, 100, 4, 1522, staged::tam, true},
    {5, 1, 0, 4, 0, staged::tam, true},
    {5, 1, -1, 4, -1, staged::tam, true},  // the first block, then stop
    {11, 1, 100, 4, 1600, staged::pure, true},
    {11, 2, 3000000, 4, 2097151, staged::pure, true},  // within the output cap
    // A-law is never normalized, so nothing is rewritten.
    {6, 2, 0, 6, 0, staged::none, false},
    {9, 2, 8, 9, 8, staged::none, false},
    {10, 2, 0, 10, 0, staged::none, true},
    {10, 1, 0, 10, 0, staged::none, false},
};

TEST(Plan, EveryTypeWithTheSwitchesAndLimit) {
  for (const plan_case& c : PLAN_CASES) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " normalize " + std::to_string(c.normalize) +
                 " limit " + std::to_string(c.limit_kb));
    ASSERT_NE(output_type_of(c.type), nullptr);
    run_plan plan;
    ASSERT_EQ(plan_run(c.type, c.normalize, c.limit_kb, &plan), 0);
    EXPECT_EQ(plan.type, c.stage_one);
    EXPECT_EQ(plan.normalize, c.normalize == 2);
    EXPECT_EQ(plan.limit_kb, c.stage_one_limit_kb);
    if (c.stage == staged::none) {
      EXPECT_EQ(plan.staged, nullptr);
    } else {
      EXPECT_EQ(plan.staged, output_type_of(c.type));
      ASSERT_NE(plan.staged, nullptr);
      EXPECT_EQ(plan.staged->length_prefixed, c.stage == staged::tam);
    }
    EXPECT_EQ(plan.rewrites_in_place, c.in_place);
  }
}

TEST(Plan, NumbersWithoutARowHaveNoType) {
  EXPECT_EQ(output_type_of(OUT_TYPE_COUNT), nullptr);
  EXPECT_EQ(output_type_of(0xFFFFFFFFu), nullptr);
  EXPECT_NE(output_type_of(OUT_TYPE_COUNT - 1), nullptr);
}

}  // namespace
