// The C boundary between the program and its MP3 module, libvoxmp3.so: the
// module gets the program's block chain through this table, handed to its
// one exported entry, and resolves no symbol of the program. A table that is
// older or smaller than the module expects is refused on entry.
#pragma once

#include <signal.h>
#include <stdint.h>

#include "conv/chain_settings.h"

inline constexpr const char* MP3_MODULE_FILE = "libvoxmp3.so";
inline constexpr const char* MP3_MODULE_ENTRY = "voxmp3_convert";
// Raised whenever an entry changes its meaning; new entries go at the end.
inline constexpr uint32_t MP3_HOST_VERSION = 2;

extern "C" {

// The program's block chain, opaque to the module.
struct voxmp3_chain;

// Each entry does what the block_chain member of the same name does.
struct voxmp3_host {
  uint32_t size;  ///< sizeof(struct voxmp3_host) as the program was built
  uint32_t version;
  struct voxmp3_chain* (*chain_new)(void);  ///< null when memory is exhausted
  void (*chain_delete)(struct voxmp3_chain* chain);
  int (*chain_open)(struct voxmp3_chain* chain, const struct chain_settings* settings);
  int (*chain_set_rate)(struct voxmp3_chain* chain, uint32_t rate);
  int (*chain_block_values)(const struct voxmp3_chain* chain, int values, int channels);
  int (*chain_block)(struct voxmp3_chain* chain, int16_t* read_pos, int n, int channels);
  int (*chain_finish)(struct voxmp3_chain* chain);
  int32_t (*chain_end)(struct voxmp3_chain* chain, int32_t status);
  int (*chain_mixes_down)(const struct voxmp3_chain* chain);
  int (*chain_write_failed)(const struct voxmp3_chain* chain);
};

// The module's entry: the MP3 converter with the six arguments of both
// converters, over the host's chain.
typedef int32_t voxmp3_convert_fn(const struct voxmp3_host* host, const char* in_path,
                                  const char* out_path, uint32_t type, bool normalize,
                                  int32_t limit_kb, const volatile sig_atomic_t* stop);
voxmp3_convert_fn voxmp3_convert;
}

// The program's table, for the module's entry.
const voxmp3_host* mp3_host();
