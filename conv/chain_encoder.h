// The encoder a conversion's chain uses for the block-encoded classes: the
// CELT plug-in and its encoder for type 10, G.722 otherwise.
#pragma once

#include "codec/celt_plugin.h"
#include "conv/scoped.h"

struct block_chain;

// Members are destroyed in reverse order: the encoder before the plug-in
// library that made it.
struct chain_encoder {
  scoped_plugin_library plugin_library;
  scoped_celt_encoder celt_encoder;
  scoped_g722 g722;
  celt_plugin plugin{};
};

// Makes the encoder of chain->type and hands it to the chain; CELT frames are
// celt_frame samples long. False, after a message in the chain owner's name,
// when the plug-in or the encoder cannot be had.
bool make_chain_encoder(chain_encoder* encoder, block_chain* chain, int celt_frame);
