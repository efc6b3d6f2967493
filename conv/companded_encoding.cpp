// A byte a sample by the row's companding law, in place. Never normalized:
// there is no pass that compands a normalized file.
#include "conv/encodings.h"
#include "conv/output_types.h"

namespace {

int encode(block_encoder& e, int16_t* samples, int n) {
  return e.row->compand(reinterpret_cast<uint8_t*>(samples), samples, n);
}

}  // namespace

const encoding_record COMPANDED_ENCODING = {
    .name = "companded", .encode = encode, .normalizable = false};
