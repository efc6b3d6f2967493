#include "platform/normalizer.h"
void normalizer_init(normalizer_state* s) { s->peak = 0; }
void normalizer_addstatistic(normalizer_state*, const int16_t*, int) {}
int32_t normalizer_file(const normalizer_state*, const char*) { return -38; }
