// The C boundary between the program and its MP3 module, libvoxmp3.so: the
// module gets the program's block chain through this table, handed to its
// one exported entry, and resolves no symbol of the program. A table that is
// older or smaller than the module expects is refused on entry.
#pragma once

#include <signal.h>
#include <stdint.h>

#include "boundary/chain_settings.h"

inline constexpr const char* MP3_MODULE_FILE = "libvoxmp3.so";
inline constexpr const char* MP3_MODULE_ENTRY = "voxmp3_convert";
// Raised whenever an entry changes its meaning; new entries go at the end.
inline constexpr uint32_t MP3_HOST_VERSION = 3;

extern "C" {

// The program's block chain, opaque to the module: made by chain_new, opened
// for one conversion, ended, then deleted.
struct voxmp3_chain;

// The program's side of the boundary: what the module may ask of the chain.
// The results are CHAIN_GO_ON (0) and CHAIN_DONE (1) of chain_settings.h,
// counts, or a negative status: minus an error number, or -1. A failure
// that a message explains prints it on standard error in the owner's name
// (chain_settings.owner) before it returns.
struct voxmp3_host {
  uint32_t size;     ///< sizeof(struct voxmp3_host) as the program was built
  uint32_t version;  ///< MP3_HOST_VERSION as the program was built

  // A new chain, not yet opened. Returns null, without a message, when
  // memory is exhausted.
  struct voxmp3_chain* (*chain_new)(void);

  // Releases `chain`, from chain_new, with all it still holds: the encoder
  // and what its encoding loaded for it, the resamplers, and the output
  // file if chain_end has not closed it.
  void (*chain_delete)(struct voxmp3_chain* chain);

  // Opens `chain` for one conversion: keeps `settings` (the strings it
  // points to must outlive the chain), creates the output file, makes the
  // type's encoder, the first resampler when settings->rate is known (0
  // leaves it to chain_set_rate) and the one to 4 kHz, and writes the type's
  // header, in this order. A type that cannot be normalized is converted
  // without, after a message; a type number without a row opens the output
  // alone, and every block then fails. Returns 0; minus the error number
  // when the output cannot be created ("can't open") or its header written
  // ("can't write", which chain_write_failed then says); -22 when an encoder
  // or a resampler cannot be had.
  int (*chain_open)(struct voxmp3_chain* chain, const struct chain_settings* settings);

  // The stream's rate is now `rate` Hz: what the first resampler holds back
  // goes through the chain at the old rate, then one for the new rate is
  // made. Does nothing for a type without resampling or for the rate the
  // chain has. Returns as chain_block, or -22 when the resampler cannot be
  // had.
  int (*chain_set_rate)(struct voxmp3_chain* chain, uint32_t rate);

  // How many of `values` interleaved values of `channels` channels one
  // chain_block may take: whole frames when the chain mixes down, and few
  // enough that the first resampler's output fits settings.layout.capacity,
  // one frame at least; 0 when `values` holds no whole frame. Changes
  // nothing and cannot fail.
  int (*chain_block_values)(const struct voxmp3_chain* chain, int values, int channels);

  // Runs `n` values at `read_pos`, interleaved over `channels` and at most
  // chain_block_values of them, through the chain: the mix-down in place,
  // the resamplers (the first writes to settings.layout.resampled), the
  // loudness statistics, the encoding, the size limit and the write.
  // Without a first resampler the chain encodes at read_pos itself. Before
  // read_pos, as before settings.layout.resampled, lie encoding_room(type)
  // bytes that the encoding may write into. Without a size limit, blocks
  // may wait in the first resampler until chain_finish. Returns
  // CHAIN_GO_ON; CHAIN_DONE once the size limit is reached (the output ends
  // there, where the encoding lets it end); -1 for a type the chain does
  // not encode (a number without a row, or one that a stage of the program
  // makes after the conversion); minus the error number of a
  // failed write ("can't write"); -EFBIG after "output too large" when the
  // bytes written would pass what a 32-bit result can report as the
  // output's size, the output then ending at that size. After a negative
  // result or CHAIN_DONE no more blocks go in.
  int (*chain_block)(struct voxmp3_chain* chain, int16_t* read_pos, int n, int channels);

  // The end of the stream's audio: what both resamplers hold back goes
  // through the rest of the chain, unless the size limit has been reached.
  // Returns as chain_block.
  int (*chain_finish)(struct voxmp3_chain* chain);

  // Ends the conversion with `status`: 0 when the audio went through (the
  // output complete or cut at the limit), else the negative result that
  // stopped it. Closes the output and checks the close, then, on success,
  // runs the type's post-pass (normalizing in place, and encoding in place
  // where the encoding is not the raw PCM). Returns `status` when it is negative; else
  // minus the close's error number ("can't write"); else the output's size
  // in bytes, or the post-pass's failure (0 or below, after its message).
  int32_t (*chain_end)(struct voxmp3_chain* chain, int32_t status);

  // 1 when the chain mixes its input down to one channel, else 0: the
  // decoder may then hand over mono values at once.
  int (*chain_mixes_down)(const struct voxmp3_chain* chain);

  // 1 once a write or the close of the output has failed or the output has
  // grown too large, else 0: the module then keeps the chain's status over
  // its own verdict on the input.
  int (*chain_write_failed)(const struct voxmp3_chain* chain);

  // The bytes of room to leave before each area the chain encodes in for
  // `type` (read_pos and settings.layout.resampled): what its encoding
  // writes ahead of the samples, 0 for most; 0 for a number without a row.
  // Cannot fail.
  int (*encoding_room)(uint32_t type);
};

// The module's entry, MP3_MODULE_ENTRY: the MP3 converter with the six
// arguments of both converters, over `host`'s chain. Returns as vox_lathe
// (loaders/mp3_module_loader.h): the output's size in bytes, or 0 or below on
// failure; -22 after "vox_lathe: libvoxmp3.so does not fit this program"
// for a null host, or one smaller than the module's or of another version.
typedef int32_t voxmp3_convert_fn(const struct voxmp3_host* host, const char* in_path,
                                  const char* out_path, uint32_t type, bool normalize,
                                  int32_t limit_kb, const volatile sig_atomic_t* stop);
voxmp3_convert_fn voxmp3_convert;
}
