#include "loaders/celt_plugin.h"

#include <memory>
#include <type_traits>

#include <dlfcn.h>

namespace {

template <auto Slot>
void assign(celt_plugin& plugin, void* symbol) {
  using fn = std::remove_reference_t<decltype(plugin.*Slot)>;
  plugin.*Slot = reinterpret_cast<fn>(symbol);
}

struct plugin_symbol {
  const char* name;
  void (*fill)(celt_plugin&, void*);
};

// In slot order.
constexpr plugin_symbol plugin_symbols[] = {
    {"celt_encoder_init_if", assign<&celt_plugin::encoder_init>},
    {"celt_encoder_exit_if", assign<&celt_plugin::encoder_exit>},
    {"celt_encode_block_if", assign<&celt_plugin::encode_block>},
    {"celt_file_if", assign<&celt_plugin::file>},
};

}  // namespace

void* load_celt_plugin(celt_plugin* plugin) {
  *plugin = {};
  scoped_plugin_library library(dlopen("libceltcodec.so", RTLD_LAZY));
  if (!library) return nullptr;
  for (const plugin_symbol& symbol : plugin_symbols) {
    void* address = dlsym(library.get(), symbol.name);
    if (address == nullptr) return nullptr;
    symbol.fill(*plugin, address);
  }
  return library.release();
}
