// Loading the CELT plug-in at run time.
#pragma once

#include "codec/celt_entry_points.h"

struct celt_plugin {
  celt_encoder_init_fn* encoder_init;
  celt_encoder_exit_fn* encoder_exit;
  celt_encode_block_fn* encode_block;
  celt_file_fn* file;
};

// Opens "libceltcodec.so" by the loader's ordinary search and fills the
// record; returns the library handle, or null (printing nothing).
void* load_celt_plugin(celt_plugin* plugin);
void unload_celt_plugin(void* library);
