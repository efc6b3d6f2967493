// Owners for the C resources a conversion takes: each releases its resource
// exactly once, and only if it was taken.
#pragma once

#include <cstdio>
#include <memory>

#include "codec/celt_plugin.h"
#include "codec/g722.h"
#include "platform/resample.h"
#include "platform/scoped_file.h"

struct resampler_releaser {
  void operator()(resampler* r) const { resample_exit(r); }
};
using scoped_resampler = std::unique_ptr<resampler, resampler_releaser>;

struct g722_releaser {
  void operator()(g722_state* s) const { g722_free(s); }
};
using scoped_g722 = std::unique_ptr<g722_state, g722_releaser>;

struct plugin_unloader {
  void operator()(void* library) const { unload_celt_plugin(library); }
};
using scoped_plugin_library = std::unique_ptr<void, plugin_unloader>;

// The encoder is released through the plug-in that made it, so its owner must
// be destroyed before the library's.
struct celt_encoder_releaser {
  celt_encoder_exit_fn* exit = nullptr;
  void operator()(void* encoder) const {
    if (exit) exit(encoder);
  }
};
using scoped_celt_encoder = std::unique_ptr<void, celt_encoder_releaser>;
