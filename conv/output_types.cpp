#include "conv/output_types.h"

namespace {

constexpr uint8_t kPcmaHeaders[4][PCMA_HEADER_SIZE] = {
    {0xAB, 0xAA, 0xAA, 0xAA},  // 6: 4 kHz, 0 sec
    {0xAA, 0xAA, 0xAA, 0xAA},  // 7: 4 kHz, 1 sec
    {0xAB, 0xAB, 0xAA, 0xAA},  // 8: 8 kHz, 0 sec
    {0xAA, 0xAB, 0xAA, 0xAA},  // 9: 8 kHz, 1 sec
};

}  // namespace

const uint8_t* pcma_header(uint32_t type) {
  if (type < 6 || type > 9) return nullptr;
  return kPcmaHeaders[type - 6];
}

uint32_t first_resampler_rate(uint32_t flags) {
  if (flags & OUT_32K) return 32000;
  if (flags & OUT_16K) return 16000;
  return 8000;
}

int32_t compute_limit(int32_t limit_kb, uint32_t type, int normalize) {
  // Wrapping multiplication: a product that does not fit turns negative and
  // then lets one block through, as a negative setting does.
  uint32_t limit = static_cast<uint32_t>(limit_kb) * 1024u;
  if (normalize && limit != 0) {
    if (type == OUT_TYPE_G722) limit *= 4u;
    if (type == OUT_TYPE_CELT) limit *= 8u;
  }
  return static_cast<int32_t>(limit);
}
