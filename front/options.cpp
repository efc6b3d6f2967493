/*
 * Turns the command line into the global settings the driver reads, through one table that ties
 * option names to their targets and also supplies the usage text. The parser takes the first entry
 * that fits an argument, then stores a flag or a value; numbers are checked as text before they
 * are converted. It stops at the first argument it can't use and hands that back for the caller's
 * message, with earlier settings already stored. Match counts stay in the table, so a second parse
 * carries on from them.
 */
#include "front/options.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "conv/output_types.h"

const char* in_file = "test.mp3";
const char* out_file = "out.g722";
int32_t out_type = 1;
int32_t normalize = 2;
int32_t limit_kb = 0;
int32_t show_help = 0;

option_entry option_table[] = {
    {OPT_STRING, "i", &in_file, "-i <mp3/wav-infile>", 0},
    {OPT_STRING, "o", &out_file, "-o <outfile>", 0},
    {OPT_INT, "-limit", &limit_kb, "--limit <kbyte>", 0},
    {OPT_INT, "-type", &out_type, output_types_usage(), 0},
    {OPT_FLAG, "n", &normalize, "+n/-n: normalize (default)", 0},
    {OPT_FLAG, "?", &show_help, nullptr, 0},
    {OPT_FLAG, "-help", &show_help, nullptr, 0},
    {OPT_FLAG, "h", &show_help, nullptr, 0},
    {OPT_END, nullptr, nullptr, nullptr, 0},
};

namespace {

uint32_t kind_code(const option_entry& e) { return e.kind & 0xFFFF; }
// The high half of kind; a 0 there still lets the first match through.
uint32_t matches_accepted(const option_entry& e) { return e.kind >> 16; }

bool matches(const option_entry& e, const char* text) {
  if (kind_code(e) == OPT_FLAG) return std::strcmp(text, e.name) == 0;
  // A prefix is enough, so a value may be attached: "ofoo" fits "o" and leaves "foo".
  return std::strncmp(text, e.name, std::strlen(e.name)) == 0;
}

option_entry* find_entry(option_entry* table, const char* text) {
  for (option_entry* e = table; e->kind != OPT_END; ++e)
    if (matches(*e, text)) return e;
  return nullptr;
}

// Stores a value that passed one of the two tests: decimal as atoi gives it
// on this platform (the low 32 bits), hexadecimal as a 32-bit pattern.
bool store_int(int32_t* slot, const char* v) {
  const size_t len = std::strlen(v);
  if (is_decimal_in_range(v, len)) {
    *slot = static_cast<int32_t>(static_cast<uint32_t>(std::strtoll(v, nullptr, 10)));
    return true;
  }
  if (is_hex_number(v, len)) {
    unsigned int u = 0;
    std::sscanf(v, "%x", &u);
    *slot = static_cast<int32_t>(u);
    return true;
  }
  return false;
}

}  // namespace

const char* parse_options(option_entry* table, int argc, char** argv) {
  int i = 1;
  while (i < argc) {
    char* s = argv[i];
    if (s[0] != '+' && s[0] != '-') return s;
    const char* text = s + 1;
    option_entry* e = find_entry(table, text);
    if (!e) return s;
    if (e->count != 0 && e->count >= matches_accepted(*e)) return s;
    // The k-th match fills the k-th slot, so a target needs room for every match its entry
    // accepts.
    const uint32_t k = e->count++;

    const size_t name_len = std::strlen(e->name);
    const bool attached = std::strlen(text) > name_len;
    // A separate value is taken even when it starts with a sign, so "--limit -5" stores -5.
    const char* value = attached ? text + name_len : (i + 1 < argc ? argv[i + 1] : nullptr);
    switch (kind_code(*e)) {
      case OPT_FLAG:
        // Either sign gives a non-zero value: "-n" stores 1, not 0.
        static_cast<int32_t*>(e->value)[k] = s[0] == '+' ? 2 : 1;
        i += 1;
        continue;
      case OPT_INT:
        if (!value) return s;
        if (!store_int(static_cast<int32_t*>(e->value) + k, value)) return attached ? text : value;
        break;
      case OPT_STRING:
        if (!value) return s;
        // Only the pointer is kept, so argv's strings must outlive the setting.
        static_cast<const char**>(e->value)[k] = value;
        break;
      default:
        return s;
    }
    i += attached ? 1 : 2;
  }
  return nullptr;
}

const char* option_help(const option_entry* table, size_t index) {
  for (size_t i = 0; table[i].kind != OPT_END; ++i)
    if (i == index) return table[i].help ? table[i].help : "";
  return nullptr;
}

void print_usage(const char* program) {
  std::fprintf(stderr, "%s convert mp3/wav to various format\n", program);
  for (size_t i = 0; const char* help = option_help(option_table, i); ++i)
    if (*help) std::fprintf(stderr, "\t%s\n", help);
}

bool is_decimal_in_range(const char* text, size_t length) {
  if (length == 0) return false;
  const bool has_sign = length > 1 && (text[0] == '-' || text[0] == '+');
  const char* bound = length > 1 && text[0] == '-' ? "-2147483648" : "4294967295";
  for (size_t i = has_sign ? 1 : 0; i < length; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  const size_t bound_len = std::strlen(bound);
  // Length decides first and counts signs and leading zeros: "+4294967295" has 11 characters
  // against 10 and is refused. At equal length the first differing character decides, so
  // "4294967296" fails on its last digit.
  if (length != bound_len) return length < bound_len;
  for (size_t i = 0; i < length; ++i)
    if (text[i] != bound[i]) return text[i] < bound[i];
  return true;
}

bool is_hex_number(const char* text, size_t length) {
  // "0x" and one to eight digits, which is what 32 bits hold.
  if (length < 3 || length > 10) return false;
  if (text[0] != '0' || text[1] != 'x') return false;
  for (size_t i = 2; i < length; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}
