// The command line: the six settings, the table that drives both the parser
// and the usage text, and the parser.
#pragma once

#include <cstddef>
#include <cstdint>

// The settings, at their defaults until parse_options writes them through
// option_table; nothing else writes them. The driver reads them into its
// run_plan (front/plan.h).
extern const char* in_file;
extern const char* out_file;
extern int32_t out_type;
extern int32_t normalize;  ///< 2: on, 1: off
extern int32_t limit_kb;
extern int32_t show_help;

inline constexpr uint32_t OPT_FLAG = 257;    ///< no value; stores 2 for '+', 1 for '-'
inline constexpr uint32_t OPT_INT = 258;     ///< decimal or 0x-hexadecimal value
inline constexpr uint32_t OPT_STRING = 260;  ///< text value
inline constexpr uint32_t OPT_END = 263;     ///< end marker

struct option_entry {
  uint32_t kind;     ///< low 16 bits: kind code; high 16 bits: matches accepted (0 as 1)
  const char* name;  ///< text after the argument's sign character
  void* value;       ///< one slot per accepted match, of the setting's type
  const char* help;  ///< usage line, or null
  uint32_t count;    ///< matches so far
};

// Writable: the parser counts matches in it.
extern option_entry option_table[];

// Walks argv from position 1 and writes the settings. Returns null, or the
// offending text (a pointer into one of the arguments).
const char* parse_options(option_entry* table, int argc, char** argv);

// The help text of entry index: "" for an entry without one, null for the
// end marker and beyond.
const char* option_help(const option_entry* table, size_t index);

// The usage text, on standard error.
void print_usage(const char* program);

bool is_decimal_in_range(const char* text, size_t length);
bool is_hex_number(const char* text, size_t length);
