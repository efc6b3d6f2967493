// The block chain's face in plain data: what a converter tells it when it
// opens it and what a block returns, so that the MP3 module can use it
// across its C boundary.
#pragma once

#include <stdint.h>

// What a block of the chain returns besides a negative result.
enum { CHAIN_GO_ON = 0, CHAIN_DONE = 1 /* the size limit has been reached */ };

// Where the converter's buffer lets the chain work. Before this area, as
// before the one it reads blocks into, the converter leaves the room the
// type's encoding asks for (voxmp3_host::encoding_room).
struct chain_layout {
  int16_t* resampled;  ///< the first resampler's output area
  int capacity;        ///< values it holds
};

struct chain_settings {
  const char* owner;  ///< converter name, first field of messages
  const char* out_path;
  uint32_t type;
  bool normalize;    ///< the switch as the plan turned it into a boolean
  int32_t limit_kb;  ///< 0 none; negative: the first block, then stop
  uint32_t rate;     ///< input rate, or 0 when the stream gives it later
  struct chain_layout layout;
};
