#include "platform/resample.h"
resampler* resample_init(uint32_t, uint32_t) { return nullptr; }
int resample(resampler*, int16_t*, const int16_t*, int* count) { return *count = 0; }
int resample_bound(const resampler*, int count) { return count; }
int resample_flush(resampler*, int16_t*, int* count) { return *count = 0; }
void resample_exit(resampler*) {}
