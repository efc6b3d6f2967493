// Loading the CELT plug-in at run time.
#pragma once

#include <memory>

#include "boundary/celt_entry_points.h"
#include "loaders/module.h"
#include "shared/owners.h"

struct celt_plugin {
  celt_encoder_init_fn* encoder_init;
  celt_encoder_exit_fn* encoder_exit;
  celt_encode_block_fn* encode_block;
  celt_file_fn* file;
};

// Opens "libceltcodec.so" by the loader's ordinary search and fills the
// record; returns the library handle, or null (printing nothing).
void* load_celt_plugin(celt_plugin* plugin);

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
