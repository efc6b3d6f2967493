#include "codec/celt_plugin.h"
void* load_celt_plugin(celt_plugin* plugin) { *plugin = {}; return nullptr; }
void unload_celt_plugin(void*) {}
