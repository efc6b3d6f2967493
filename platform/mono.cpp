#include "platform/mono.h"
int convert_to_mono(int16_t*, const int16_t*, int count, int channels) { return count / channels; }
