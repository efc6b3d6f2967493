#include "front/plan.h"

#include "codec/speex_stage.h"

int32_t plan_run(uint32_t number, int32_t normalize, int32_t limit_kb, run_plan* plan) {
  const output_type& type = OUTPUT_TYPES[number];
  *plan = {};
  plan->type = type.encoding->made_by_chain ? number : type.stage_one_type;
  plan->normalize = normalize == 2;
  plan->limit_kb = limit_kb;
  plan->speex = type.speex;
  // A negative limit keeps its meaning: the first block, then stop.
  if (type.speex != speex_framing::none && limit_kb > 0) {
    const int32_t pcm_limit =
        speex_codec_limit(static_cast<uint32_t>(limit_kb), type.speex == speex_framing::tam);
    if (pcm_limit < 0) return pcm_limit;
    plan->limit_kb = pcm_limit;
  }
  plan->rewrites_in_place = type.speex != speex_framing::none ||
                            normalizes(OUTPUT_TYPES[plan->type], plan->normalize);
  return 0;
}
