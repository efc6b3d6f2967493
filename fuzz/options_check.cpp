// The option parser over arbitrary argument vectors: the input split at its
// NUL bytes, after the program name. The parser's settings and counts are
// compared with a model of the documented parsing rules: which argument is
// refused, and what each setting holds.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "front/options.h"
#include "fuzz/fuzz_check.h"

namespace {

// Enough for every entry twice over, and then some.
constexpr size_t OPTS_MAX_ARGS = 32;
constexpr size_t OPTS_MAX_BYTES = 1024;
constexpr size_t OPTS_ENTRIES = 8;

struct settings {
  const char* in;
  const char* out;
  int32_t type;
  int32_t normalize;
  int32_t limit;
  int32_t help;
  bool operator==(const settings&) const = default;
};

settings current() { return {in_file, out_file, out_type, normalize, limit_kb, show_help}; }

// The values before any parse, taken once: the text settings are literals,
// compared by address.
const settings& initial() {
  static const settings first = [] {
    size_t entries = 0;
    while (option_table[entries].kind != OPT_END) ++entries;
    fuzz_require(entries <= OPTS_ENTRIES, "the model counts every entry");
    return current();
  }();
  return first;
}

void reset() {
  const settings& s = initial();
  in_file = s.in;
  out_file = s.out;
  out_type = s.type;
  normalize = s.normalize;
  limit_kb = s.limit;
  show_help = s.help;
  for (option_entry* e = option_table; e->kind != OPT_END; ++e) e->count = 0;
}

bool digits_only(const char* t, size_t n) {
  if (n == 0) return false;
  for (size_t i = 0; i < n; ++i)
    if (t[i] < '0' || t[i] > '9') return false;
  return true;
}

// At most 11 digits here, so the value fits 64 bits.
int64_t value_of(const char* t, size_t n) {
  int64_t v = 0;
  for (size_t i = 0; i < n; ++i) v = v * 10 + (t[i] - '0');
  return v;
}

// The decimal test by what it accepts: 0 to 4294967295 in at most 10
// characters, leading zeros included; with '-' down to -2147483648 in at
// most 11; with '+' one to nine digits.
bool model_decimal(const char* t, size_t n) {
  if (n > 1 && t[0] == '+') return digits_only(t + 1, n - 1) && n <= 10;
  if (n > 1 && t[0] == '-')
    return digits_only(t + 1, n - 1) && n <= 11 && value_of(t + 1, n - 1) <= 2147483648;
  return digits_only(t, n) && n <= 10 && value_of(t, n) <= 4294967295;
}

bool model_hex(const char* t, size_t n) {
  if (n < 3 || n > 10 || t[0] != '0' || t[1] != 'x') return false;
  for (size_t i = 2; i < n; ++i)
    if (!std::strchr("0123456789abcdefABCDEF", t[i]) || t[i] == '\0') return false;
  return true;
}

// A value that passed a test, as the 32-bit setting holds it: the low 32
// bits of the number.
int32_t model_int(const char* t) {
  const size_t n = std::strlen(t);
  if (model_decimal(t, n)) {
    const bool sign = t[0] == '+' || t[0] == '-';
    const int64_t v = value_of(t + sign, n - sign);
    return static_cast<int32_t>(static_cast<uint32_t>(t[0] == '-' ? -v : v));
  }
  uint32_t v = 0;
  for (size_t i = 2; i < n; ++i) {
    const char c = t[i];
    v = v * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return static_cast<int32_t>(v);
}

struct model {
  settings s = initial();
  std::array<uint32_t, OPTS_ENTRIES> counts{};
  const char* refused = nullptr;

  void store(const option_entry& e, int32_t v) {
    if (e.value == &out_type) s.type = v;
    else if (e.value == &limit_kb) s.limit = v;
    else if (e.value == &normalize) s.normalize = v;
    else if (e.value == &show_help) s.help = v;
    else fuzz_failed("an integer entry the model knows");
  }
  void store(const option_entry& e, const char* v) {
    if (e.value == &in_file) s.in = v;
    else if (e.value == &out_file) s.out = v;
    else fuzz_failed("a text entry the model knows");
  }
};

// The rules of the parser, one argument at a time.
model parse_by_rules(int argc, char** argv) {
  model m;
  for (int i = 1; i < argc;) {
    char* s = argv[i];
    if (s[0] != '+' && s[0] != '-') return m.refused = s, m;
    const char* text = s + 1;
    size_t j = 0;
    for (; option_table[j].kind != OPT_END; ++j) {
      const option_entry& e = option_table[j];
      const size_t len = std::strlen(e.name);
      const bool flag = (e.kind & 0xFFFF) == OPT_FLAG;
      if (flag ? std::strcmp(text, e.name) == 0 : std::strncmp(text, e.name, len) == 0) break;
    }
    const option_entry& e = option_table[j];
    if (e.kind == OPT_END) return m.refused = s, m;
    if (m.counts[j] >= std::max<uint32_t>(1, e.kind >> 16)) return m.refused = s, m;
    ++m.counts[j];
    const size_t name_len = std::strlen(e.name);
    const bool attached = std::strlen(text) > name_len;
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    switch (e.kind & 0xFFFF) {
      case OPT_FLAG:
        m.store(e, s[0] == '+' ? 2 : 1);
        i += 1;
        break;
      case OPT_INT: {
        const char* v = attached ? text + name_len : next;
        if (!v) return m.refused = s, m;
        const size_t n = std::strlen(v);
        if (!model_decimal(v, n) && !model_hex(v, n)) return m.refused = attached ? text : v, m;
        m.store(e, model_int(v));
        i += attached ? 1 : 2;
        break;
      }
      case OPT_STRING:
        if (attached) {
          m.store(e, text + name_len);
          i += 1;
        } else {
          if (!next) return m.refused = s, m;
          m.store(e, next);
          i += 2;
        }
        break;
      default:
        fuzz_failed("an entry kind the model knows");
    }
  }
  return m;
}

}  // namespace

int check_one(const uint8_t* data, size_t size) {
  if (size > OPTS_MAX_BYTES) return 0;
  initial();
  // The arguments live in one buffer for the run: the settings point into it.
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  std::vector<char*> argv = {const_cast<char*>("voxlathe")};
  if (size > 0) {
    for (size_t at = 0; at < size + 1; at += std::strlen(&text[at]) + 1) {
      if (argv.size() > OPTS_MAX_ARGS) return 0;
      argv.push_back(&text[at]);
    }
  }
  const int argc = static_cast<int>(argv.size());
  argv.push_back(nullptr);

  for (int i = 1; i < argc; ++i) {
    const size_t n = std::strlen(argv[i]);
    fuzz_require(is_decimal_in_range(argv[i], n) == model_decimal(argv[i], n), "the decimal test");
    fuzz_require(is_hex_number(argv[i], n) == model_hex(argv[i], n), "the hexadecimal test");
  }

  reset();
  const model expected = parse_by_rules(argc, argv.data());
  const char* refused = parse_options(option_table, argc, argv.data());

  fuzz_require(refused == expected.refused, "the refused text is the one the rules name");
  if (refused) {
    const bool inside = std::any_of(argv.begin() + 1, argv.begin() + argc, [&](const char* a) {
      return refused >= a && refused <= a + std::strlen(a);
    });
    fuzz_require(inside, "the refused text lies in an argument");
  }
  fuzz_require(current() == expected.s, "the settings are what the rules write");
  for (size_t j = 0; option_table[j].kind != OPT_END; ++j) {
    fuzz_require(option_table[j].count == expected.counts[j], "each entry counts its matches");
    fuzz_require(option_table[j].count <= std::max<uint32_t>(1, option_table[j].kind >> 16),
                 "no entry takes more matches than it accepts");
  }
  return 0;
}
