/*
 * Checks the command-line option parser from the bottom up: first the two tests that decide
 * whether a text counts as a number, then whole argument lists run against a small table. The
 * parser writes values through the table's pointers and counts matches in the table itself, so
 * state carries over between calls within one test. A null result means every argument was
 * accepted; otherwise the offending argument comes back.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "front/options.h"

// The two value tests decide what the parser accepts; their boundaries are
// where atoi and sscanf would otherwise see garbage.
TEST(DecimalInRange, Boundaries) {
  struct Case {
    const char* text;
    bool ok;
  };
  constexpr Case kCases[] = {
      {"", false},
      {"0", true},
      {"4294967295", true},
      {"4294967296", false},
      {"0000000001", true},
      {"00000000001", false},  // 11 characters, longer than the bound
      {"-2147483648", true},
      {"-2147483649", false},
      {"-0000000001", true},
      {"+5", true},
      {"+999999999", true},    // '+' sorts below every digit
      {"+4294967295", false},  // 11 characters
      {"-", false},
      {"+", false},
      {"12a", false},
      {"1-2", false},
      {" 1", false},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(is_decimal_in_range(c.text, std::strlen(c.text)), c.ok) << '"' << c.text << '"';
}

// One to eight digits of either case may follow a lowercase 0x, so nine digits fail even though
// they are valid hex.
TEST(HexNumber, PrefixAndLength) {
  struct Case {
    const char* text;
    bool ok;
  };
  constexpr Case kCases[] = {
      {"0x5", true},        {"0xffffffff", true}, {"0xFFFFFFFF", true},
      {"0x123456789", false}, {"0x", false},      {"0X5", false},
      {"1x5", false},       {"0xg", false},       {"0x-1", false},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(is_hex_number(c.text, std::strlen(c.text)), c.ok) << '"' << c.text << '"';
}

// A private table, so that match counts start from zero.
class ParseOptions : public ::testing::Test {
 protected:
  const char* text = "unset";
  const char* texts[2] = {"a", "b"};
  int32_t number = 7;
  int32_t flag = 0;
  // The upper half of the type word holds how many matches an entry takes, here two for "m", whose
  // target is then an array.
  option_entry table[5] = {
      {OPT_STRING, "t", &text, "-t <text>", 0},
      {OPT_STRING | (2u << 16), "m", texts, nullptr, 0},
      {OPT_INT, "-num", &number, "--num <n>", 0},
      {OPT_FLAG, "f", &flag, "+f/-f", 0},
      {OPT_END, nullptr, nullptr, nullptr, 0},
  };
  // The parser skips the program name, so one is put in front. The returned pointer outlives the
  // vector because it points into a caller's literal.
  const char* parse(std::vector<const char*> args) {
    args.insert(args.begin(), "prog");
    return parse_options(table, static_cast<int>(args.size()), const_cast<char**>(args.data()));
  }
};

TEST_F(ParseOptions, EntryAcceptingTwoMatchesFillsSlotsInOrder) {
  EXPECT_EQ(parse({"-m", "x", "-my"}), nullptr);
  EXPECT_STREQ(texts[0], "x");
  EXPECT_STREQ(texts[1], "y");
  EXPECT_EQ(table[1].count, 2u);
  // The count of 2 is left from the first call, so a third match is refused.
  const char* bad = parse({"-mz"});
  EXPECT_STREQ(bad, "-mz");
}

TEST_F(ParseOptions, ValuesAndFlags) {
  EXPECT_EQ(parse({"--num", "0x10", "+f", "-tvalue"}), nullptr);
  EXPECT_EQ(number, 16);
  EXPECT_EQ(flag, 2);
  EXPECT_STREQ(text, "value");
}

TEST_F(ParseOptions, DecimalAboveInt32KeepsLowBits) {
  EXPECT_EQ(parse({"--num3000000000"}), nullptr);
  // 3000000000 - 2^32 = -1294967296.
  EXPECT_EQ(number, static_cast<int32_t>(3000000000u));
}

TEST_F(ParseOptions, SettingsBeforeTheOffenderStayWritten) {
  const char* args[] = {"-f", "--num", "x", "-tlater"};
  const char* bad = parse({args[0], args[1], args[2], args[3]});
  EXPECT_STREQ(bad, "x");
  EXPECT_EQ(flag, 1);
  EXPECT_STREQ(text, "unset");
}

TEST_F(ParseOptions, HelpWalksToTheEndMarker) {
  EXPECT_STREQ(option_help(table, 0), "-t <text>");
  EXPECT_STREQ(option_help(table, 1), "");
  EXPECT_EQ(option_help(table, 4), nullptr);
  // Index 9 lies past the five entries, so the lookup must stop at OPT_END instead of indexing
  // directly.
  EXPECT_EQ(option_help(table, 9), nullptr);
}
