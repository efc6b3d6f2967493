#include "front/plan.h"

int32_t plan_run(uint32_t number, int32_t normalize, int32_t limit_kb, run_plan* plan) {
  const output_type& type = *output_type_of(number);
  const encoding_stage* stage = type.encoding->stage;
  *plan = {};
  plan->type = stage ? type.stage_one_type : number;
  plan->normalize = normalize == 2;
  plan->limit_kb = limit_kb;
  plan->staged = stage ? &type : nullptr;
  // A negative limit keeps its meaning: the first block, then stop.
  if (stage && limit_kb > 0) {
    const int32_t stage_one_limit = stage->stage_one_limit(type, static_cast<uint32_t>(limit_kb));
    if (stage_one_limit < 0) return stage_one_limit;
    plan->limit_kb = stage_one_limit;
  }
  plan->rewrites_in_place = stage || normalizes(*output_type_of(plan->type), plan->normalize);
  return 0;
}
