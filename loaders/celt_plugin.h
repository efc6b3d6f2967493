// Loading the CELT plug-in at run time.
#pragma once

#include <memory>
#include <string>

#include "boundary/celt_entry_points.h"
#include "loaders/module.h"
#include "shared/owners.h"

struct celt_plugin {
  celt_encoder_init_fn* encoder_init;
  celt_encoder_exit_fn* encoder_exit;
  celt_encode_block_fn* encode_block;
  celt_file_fn* file;
};

inline constexpr const char* CELT_PLUGIN_FILE = "libceltcodec.so";

// Opens CELT_PLUGIN_FILE by its full path, as the program's modules are
// (platform/module.h), and fills the record; returns the library handle, or
// null, printing nothing, with the loader's reason in *why when why is given.
void* load_celt_plugin(celt_plugin* plugin, std::string* why = nullptr);

using scoped_plugin_library = scoped_module;

// The encoder is released through the plug-in that made it, so its owner must
// be destroyed before the library's.
struct celt_encoder_releaser {
  celt_encoder_exit_fn* exit = nullptr;
  void operator()(void* encoder) const {
    if (exit) exit(encoder);
  }
};
using scoped_celt_encoder = std::unique_ptr<void, celt_encoder_releaser>;
