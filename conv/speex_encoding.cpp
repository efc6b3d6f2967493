// Speex: made by the Speex stage from the PCM that the chain makes for the
// row's stage-one type, so the chain has nothing of its own to do. The
// normalize switch is taken: stage one's PCM is what gets normalized.
#include "codec/speex_stage.h"
#include "conv/encodings.h"
#include "conv/output_types.h"
#include "codec/codec_wrapper.h"

namespace {

int32_t stage_one_limit(const output_type& row, uint32_t limit_kb) {
  return speex_codec_limit(limit_kb, row.length_prefixed, row.encoding->stage->codec);
}

int32_t run(const output_type& row, const char* path, const volatile sig_atomic_t* stop) {
  return speex_encoder(path, nullptr, stop, row.length_prefixed, row.encoding->stage->codec);
}

constexpr encoding_stage SPEEX_STAGE = {CODEC_SPEEX, stage_one_limit, run};

}  // namespace

const encoding_record SPEEX_ENCODING = {
    .name = "speex", .stage = &SPEEX_STAGE, .normalizable = true};
