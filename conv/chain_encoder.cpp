/*
 * Chooses CELT or G.722 by the chain's type; the chain_encoder owns what is made, and the chain
 * borrows raw pointers, set only on success.
 */
#include "conv/chain_encoder.h"

#include <cstdio>

#include "conv/block_chain.h"
#include "conv/output_types.h"

bool make_chain_encoder(chain_encoder* e, block_chain* chain, int celt_frame) {
  if (chain->type == OUT_TYPE_CELT) {
    e->plugin_library.reset(load_celt_plugin(&e->plugin));
    if (e->plugin_library) {
      e->celt_encoder = scoped_celt_encoder(e->plugin.encoder_init(1, celt_frame),
                                            celt_encoder_releaser{e->plugin.encoder_exit});
    }
    // Also catches a failed library load, which skips making the encoder.
    if (!e->celt_encoder) {
      std::fprintf(stderr, "%s: no celt-encoder\n", chain->owner);
      return false;
    }
    // Points into e itself, so e must neither move nor go away while the chain encodes.
    chain->celt = &e->plugin;
    chain->celt_encoder = e->celt_encoder.get();
    return true;
  }
  e->g722.reset(g722_new());
  if (!e->g722) {
    std::fprintf(stderr, "%s: no g722-encoder\n", chain->owner);
    return false;
  }
  chain->g722 = e->g722.get();
  return true;
}
