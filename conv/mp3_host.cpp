#include "conv/mp3_host.h"

#include <new>

#include "conv/block_chain.h"
#include "conv/output_types.h"

// The opaque chain is the program's block_chain.
struct voxmp3_chain : block_chain {};

namespace {

voxmp3_chain* chain_new() { return new (std::nothrow) voxmp3_chain; }
void chain_delete(voxmp3_chain* c) { delete c; }
int chain_open(voxmp3_chain* c, const chain_settings* s) { return c->open(*s); }
int chain_set_rate(voxmp3_chain* c, uint32_t rate) { return c->set_rate(rate); }
int chain_block_values(const voxmp3_chain* c, int values, int channels) {
  return c->block_values(values, channels);
}
int chain_block(voxmp3_chain* c, int16_t* read_pos, int n, int channels) {
  return c->block(read_pos, n, channels);
}
int chain_finish(voxmp3_chain* c) { return c->finish(); }
int32_t chain_end(voxmp3_chain* c, int32_t status) { return c->end(status); }
int chain_mixes_down(const voxmp3_chain* c) { return c->mixes_down() ? 1 : 0; }
int chain_write_failed(const voxmp3_chain* c) { return c->write_failed() ? 1 : 0; }

constexpr voxmp3_host HOST = {
    sizeof(voxmp3_host), MP3_HOST_VERSION,   chain_new,   chain_delete, chain_open,
    chain_set_rate,      chain_block_values, chain_block, chain_finish, chain_end,
    chain_mixes_down,    chain_write_failed, encoding_room,
};

}  // namespace

const voxmp3_host* mp3_host() { return &HOST; }
