// What the tests and fuzz checks know of the output types apart from the
// program's table, so that they check it rather than repeat it.
#pragma once

#include <cstdint>

#include "conv/output_types.h"

namespace vt {

// A mask over 1 << type of the rows that `has`.
inline uint32_t rows_mask(bool (*has)(const output_type&)) {
  uint32_t mask = 0;
  for (uint32_t i = 0; i < OUT_TYPE_COUNT; ++i)
    if (has(OUTPUT_TYPES[i])) mask |= 1u << i;
  return mask;
}

}  // namespace vt

// The encoding classes, as masks over 1 << type: the PCM class (16-bit PCM
// and companded), CELT and G.722.
inline const uint32_t OUT_CLASS_PCM = vt::rows_mask([](const output_type& t) {
  return t.encoding == &PCM_ENCODING || t.encoding == &COMPANDED_ENCODING;
});
inline const uint32_t OUT_CLASS_CELT =
    vt::rows_mask([](const output_type& t) { return t.encoding == &CELT_ENCODING; });
inline const uint32_t OUT_CLASS_G722 =
    vt::rows_mask([](const output_type& t) { return t.encoding == &G722_ENCODING; });
