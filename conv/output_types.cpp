#include "conv/output_types.h"

namespace {

constexpr uint8_t PCMA_HEADERS[4][PCMA_HEADER_SIZE] = {
    {0xAB, 0xAA, 0xAA, 0xAA},  // 6: 4 kHz, 0 sec
    {0xAA, 0xAA, 0xAA, 0xAA},  // 7: 4 kHz, 1 sec
    {0xAB, 0xAB, 0xAA, 0xAA},  // 8: 8 kHz, 0 sec
    {0xAA, 0xAB, 0xAA, 0xAA},  // 9: 8 kHz, 1 sec
};

}  // namespace

const uint8_t* pcma_header(uint32_t type) {
  if (type < 6 || type > 9) return nullptr;
  return PCMA_HEADERS[type - 6];
}

uint32_t first_resampler_rate(uint32_t flags) {
  if (flags & OUT_32K) return 32000;
  if (flags & OUT_16K) return 16000;
  return 8000;
}
