#include "conv/output_types.h"

#include "conv/output_type_table.h"

namespace {

constexpr void append(char* text, size_t* at, const char* part) {
  while (*part) text[(*at)++] = *part++;
}

// "--type", then " N:words" for each row, with a line break and a tab
// instead of the space where a row starts a new line; `text` null counts.
constexpr size_t write_usage(char* text) {
  char scratch[8] = {};
  size_t at = 0;
  const auto put = [&](const char* part) {
    if (text) {
      append(text, &at, part);
    } else {
      while (*part++) ++at;
    }
  };
  put("--type");
  for (uint32_t i = 0; i < OUT_TYPE_COUNT; ++i) {
    put(OUTPUT_TYPES[i].usage_on_new_line ? "\n\t" : " ");
    size_t n = 0;
    if (i >= 10) scratch[n++] = static_cast<char>('0' + i / 10);
    scratch[n++] = static_cast<char>('0' + i % 10);
    scratch[n++] = ':';
    scratch[n] = '\0';
    put(scratch);
    put(OUTPUT_TYPES[i].usage);
  }
  return at;
}

constexpr auto TYPE_USAGE = [] {
  std::array<char, write_usage(nullptr) + 1> text{};
  write_usage(text.data());
  return text;
}();

}  // namespace

const output_type* output_type_of(uint32_t type) {
  return type < OUT_TYPE_COUNT ? &OUTPUT_TYPES[type] : nullptr;
}

const uint8_t* pcma_header(uint32_t type) {
  const output_type* t = output_type_of(type);
  return t && t->pcma ? t->header.data() : nullptr;
}

static_assert(ENCODING_MAX_LEAD % 16 == 0);

int encoding_room(uint32_t type) {
  const output_type* t = output_type_of(type);
  return t ? (t->encoding->lead + 15) / 16 * 16 : 0;
}

uint32_t first_resampler_rate(uint32_t flags) {
  if (flags & OUT_32K) return 32000;
  if (flags & OUT_16K) return 16000;
  return 8000;
}

const char* output_types_usage() { return TYPE_USAGE.data(); }
