#include "loaders/celt_plugin.h"

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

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

void* refused(std::string* why, std::string reason) {
  if (why != nullptr) *why = std::move(reason);
  return nullptr;
}

}  // namespace

void* load_celt_plugin(celt_plugin* plugin, std::string* why) {
  *plugin = {};
  std::string reason;
  scoped_plugin_library library(open_module(CELT_PLUGIN_FILE, RTLD_LAZY, &reason));
  if (!library) return refused(why, reason);
  for (const plugin_symbol& symbol : plugin_symbols) {
    void* address = dlsym(library.get(), symbol.name);
    if (address == nullptr) {
      const char* error = dlerror();
      return refused(why, error ? error : std::string(symbol.name) + " is missing");
    }
    symbol.fill(*plugin, address);
  }
  return library.release();
}
