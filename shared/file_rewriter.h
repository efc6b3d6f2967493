// One in-place pass over a closed output file: blocks read at the read
// position, each turned into what it becomes and written at the write
// position behind it, and the file cut after the last byte written. The
// normalizer, the G.722 and CELT file passes and the Speex stage each say
// only what they do to a block.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes read per step, unless a pass asks for whole frames of its own size.
inline constexpr size_t REWRITE_BLOCK = 1 << 16;
// Room in front of every block: a pass may place its result that far ahead
// of its input, for a record that completes on the first bytes of a block.
inline constexpr size_t REWRITE_LEAD = 64;

struct rewrite_placed {
  uint8_t* at;
  size_t length;
};

// What a pass does to the file, block by block. A pass may hold bytes back
// (a partial frame) for the next block; what it still holds at the end is
// dropped.
class rewrite_pass {
 public:
  virtual ~rewrite_pass() = default;

  // Bytes per block, at most REWRITE_BLOCK; a pass that works in frames
  // gives a whole number of them, so only the last block carries a part.
  virtual size_t block_bytes() const { return REWRITE_BLOCK; }

  // Turns the `length` bytes at `block` into what they become and says where
  // that lies: at most REWRITE_LEAD bytes before `block`, never over a byte
  // of the block not yet consumed, and in all never more bytes than the pass
  // has been given.
  virtual rewrite_placed apply(uint8_t* block, size_t length) = 0;

  // True once the pass takes no more blocks; the file then ends after what
  // it placed.
  virtual bool stopped() const { return false; }
};

// Two passes over every block, the second on what the first placed: the
// first must place its result where its input lay (a gain, say), so that the
// second still has the lead in front of it.
class rewrite_pair : public rewrite_pass {
 public:
  rewrite_pair(rewrite_pass& first, rewrite_pass& second) : first_(first), second_(second) {}
  size_t block_bytes() const override;
  rewrite_placed apply(uint8_t* block, size_t length) override;
  bool stopped() const override;

 private:
  rewrite_pass& first_;
  rewrite_pass& second_;
};

// Rewrites the regular file at path through pass, in place. Returns the new
// size, or minus the error number after one line on standard error, in
// owner's name: "can't open", "not a regular file" (-EINVAL: a pipe or a
// device would block or never end), "can't read", "can't write", "can't
// truncate".
int64_t rewrite_file(const char* owner, const char* path, rewrite_pass& pass);

// The same pass from the regular file at source into dest, which is created
// or emptied; source is left as it is. Returns the bytes written to dest or,
// as rewrite_file, minus the error number.
int64_t rewrite_into(const char* owner, const char* source, const char* dest, rewrite_pass& pass);

// The size of the regular file at path, opened for writing as a pass would
// open it, for a pass that turns out to have nothing to change. Same
// failures as rewrite_file.
int64_t rewrite_size(const char* owner, const char* path);
