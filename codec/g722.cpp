#include "codec/g722.h"
// not yet built
g722_state* g722_new() { return nullptr; }
void g722_free(g722_state*) {}
int g722_encode(g722_state*, uint8_t*, const int16_t*, int) { return 0; }
int g722_encode_file(const char*) { return -38; }
