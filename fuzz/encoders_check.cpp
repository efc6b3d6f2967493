// The encoders and the sample stages over arbitrary samples and block
// splits: a stream cut into blocks gives exactly what it gives in one call
// (G.722, A-law, CELT records, the mix-down in whole frames, the resampler),
// in place as well as between two buffers, and no call writes past its
// documented bound. Output buffers are allocated to that bound exactly, so
// that AddressSanitizer sees one byte more.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/alaw.h"
#include "loaders/celt_plugin.h"
#include "codec/g722.h"
#include "conv/output_types.h"
#include "fuzz/encoders_input.h"
#include "fuzz/fuzz_check.h"
#include "platform/mono.h"
#include "platform/resample.h"
#include "tests/support/file_bytes.h"
#include "tests/support/g722_owner.h"

namespace {

constexpr int ENC_CELT_RECORD = 40;

// Calls the function once per block, cycling through the block sizes,
// with the offset and length of each block of `total` values.
template <typename F>
void for_each_block(const std::vector<int>& blocks, size_t total, size_t unit, F&& f) {
  size_t at = 0;
  for (size_t i = 0; at < total; ++i) {
    // The last block is cut to what is left: sizes {3, 5} with a unit of 2 over 20 values give
    // lengths 6, 10 and 4. The list must be non-empty and hold a positive size, or the loop could
    // not advance; a total of 0 makes no call.
    const size_t n = std::min(static_cast<size_t>(blocks[i % blocks.size()]) * unit, total - at);
    f(at, n);
    at += n;
  }
}

// An area of exactly `count` values, at least one, so that ASan sees its end.
template <typename T>
std::unique_ptr<T[]> exact(size_t count) {
  return std::make_unique<T[]>(std::max<size_t>(count, 1));
}

// Runs the same samples through three separate states, because a state carries an unpaired sample
// from one call to the next and sharing one would mix the streams.
void check_g722(const encoder_case& c) {
  const std::vector<int16_t>& s = c.samples;
  const int n = static_cast<int>(s.size());
  scoped_g722 whole_state(g722_new());
  fuzz_require(whole_state != nullptr, "a G.722 state");
  auto whole = exact<uint8_t>(s.size() / 2);
  fuzz_require(g722_encode(whole_state.get(), whole.get(), s.data(), n) == n / 2,
               "G.722 gives a byte per pair of samples");

  // Between buffers, and in place.
  scoped_g722 split_state(g722_new()), inplace_state(g722_new());
  std::vector<uint8_t> split, inplace;
  for_each_block(c.blocks, s.size(), 1, [&](size_t at, size_t len) {
    // A carried sample can complete a pair at the start of the block, so the bound rounds up: with
    // one carried, 3 samples give 2 bytes.
    auto out = exact<uint8_t>((len + 1) / 2);
    const int placed =
        g722_encode(split_state.get(), out.get(), s.data() + at, static_cast<int>(len));
    split.insert(split.end(), out.get(), out.get() + placed);
    fuzz_require(split.size() == (at + len) / 2, "G.722 carries an odd sample to the next call");
    auto area = exact<int16_t>(len);
    std::memcpy(area.get(), s.data() + at, len * sizeof(int16_t));
    uint8_t* bytes = reinterpret_cast<uint8_t*>(area.get());
    const int in_place = g722_encode(inplace_state.get(), bytes, area.get(), static_cast<int>(len));
    inplace.insert(inplace.end(), bytes, bytes + in_place);
  });
  fuzz_require(std::equal(split.begin(), split.end(), whole.get(), whole.get() + n / 2),
               "G.722 in blocks gives the bytes of one call");
  fuzz_require(inplace == split, "G.722 in place gives the bytes between buffers");
}

// Moves bit i to bit 7 - i, so 0xD5 becomes 0xAB.
uint8_t reversed_bits(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | (((b >> i) & 1) << (7 - i)));
  return r;
}

void check_alaw(const encoder_case& c) {
  const std::vector<int16_t>& s = c.samples;
  auto whole = exact<uint8_t>(s.size());
  fuzz_require(alaw_encode_block(whole.get(), s.data(), static_cast<int>(s.size())) ==
                   static_cast<int>(s.size()),
               "A-law gives a byte per sample");
  for (size_t i = 0; i < s.size(); ++i)
    fuzz_require(whole[i] == reversed_bits(static_cast<uint8_t>(alaw_from_linear(s[i]))),
                 "A-law bytes are the codes with their bits reversed");
  std::vector<uint8_t> inplace;
  for_each_block(c.blocks, s.size(), 1, [&](size_t at, size_t len) {
    auto area = exact<int16_t>(len);
    std::memcpy(area.get(), s.data() + at, len * sizeof(int16_t));
    // Byte i of the output lands at or before sample i, so an encoder working front to back
    // overwrites samples it has already read.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(area.get());
    alaw_encode_block(bytes, area.get(), static_cast<int>(len));
    inplace.insert(inplace.end(), bytes, bytes + len);
  });
  fuzz_require(std::equal(inplace.begin(), inplace.end(), whole.get(), whole.get() + s.size()),
               "A-law in place and in blocks gives the bytes of one call");
}

// The plug-in stays loaded for the process: loading it per input would cost
// more than encoding.
const celt_plugin& celt() {
  static celt_plugin plugin;
  // Runs once, after plugin exists, and fills it. The library handle is not released here, so the
  // function pointers behind the returned reference stay usable for later inputs.
  static const void* library = load_celt_plugin(&plugin);
  fuzz_require(library != nullptr, "libceltcodec.so is found");
  return plugin;
}

size_t celt_bound(size_t count) {
  // Rounds up to whole frames: with up to CELT_FRAME_SAMPLES - 1 samples carried over, even a
  // single new sample can complete a frame and bring out a full 40-byte record.
  return ENC_CELT_RECORD * ((count + CELT_FRAME_SAMPLES - 1) / CELT_FRAME_SAMPLES);
}

void check_celt(const encoder_case& c) {
  const celt_plugin& p = celt();
  const std::vector<int16_t>& s = c.samples;
  const int n = static_cast<int>(s.size());
  const celt_encoder_releaser release{p.encoder_exit};
  scoped_celt_encoder whole_encoder(p.encoder_init(1, CELT_FRAME_SAMPLES), release);
  scoped_celt_encoder split_encoder(p.encoder_init(1, CELT_FRAME_SAMPLES), release);
  fuzz_require(whole_encoder && split_encoder, "a CELT encoder");
  const size_t records = s.size() / CELT_FRAME_SAMPLES * ENC_CELT_RECORD;

  auto area = exact<uint8_t>(celt_bound(s.size()));
  const int placed = p.encode_block(whole_encoder.get(), area.get(), CELT_FRAME_SAMPLES, n,
                                    s.data(), CELT_FRAME_SAMPLES);
  fuzz_require(static_cast<size_t>(placed) == records, "CELT gives a record per whole frame");
  const std::vector<uint8_t> whole(area.get(), area.get() + placed);
  fuzz_require(vt::whole_records(whole, ENC_CELT_RECORD), "CELT records are 40 bytes behind a length byte of 39");

  // Split, each block in one buffer behind the lead the records start in.
  std::vector<uint8_t> split;
  const size_t lead = static_cast<size_t>(c.celt_lead);
  fuzz_require(p.encode_block(split_encoder.get(), area.get(), CELT_FRAME_SAMPLES - 1, n, s.data(),
                              CELT_FRAME_SAMPLES) == 0,
               "CELT refuses another frame size");
  for_each_block(c.blocks, s.size(), 1, [&](size_t at, size_t len) {
    const size_t bound = celt_bound(len);
    auto buffer = exact<uint8_t>(std::max(lead + 2 * len, bound));
    int16_t* samples = reinterpret_cast<int16_t*>(buffer.get() + lead);
    std::memcpy(samples, s.data() + at, len * sizeof(int16_t));
    const int got = p.encode_block(split_encoder.get(), buffer.get(), CELT_FRAME_SAMPLES,
                                   static_cast<int>(len), samples, CELT_FRAME_SAMPLES);
    fuzz_require(got >= 0 && static_cast<size_t>(got) <= bound, "CELT keeps its bound per call");
    split.insert(split.end(), buffer.get(), buffer.get() + got);
    fuzz_require(split.size() == (at + len) / CELT_FRAME_SAMPLES * ENC_CELT_RECORD,
                 "CELT carries a partial frame to the next call");
  });
  fuzz_require(split == whole, "CELT in blocks gives the records of one call");
}

// The rounded average by its definition: to nearest, ties away from zero.
int16_t rounded_average(const int16_t* frame, int channels) {
  int64_t sum = 0;
  for (int i = 0; i < channels; ++i) sum += frame[i];
  const int64_t twice = 2 * (sum < 0 ? -sum : sum);
  // Adds half before dividing, all doubled to stay in integers. Working on the magnitude makes
  // halves round away from zero on both sides: a sum of -5 over 2 channels gives (10 + 2) / 4 = 3,
  // so -3.
  const int64_t magnitude = (twice + channels) / (2 * channels);
  return static_cast<int16_t>(sum < 0 ? -magnitude : magnitude);
}

void check_mono(const encoder_case& c) {
  const std::vector<int16_t>& s = c.samples;
  const size_t ch = static_cast<size_t>(c.channels);
  const size_t frames = s.size() / ch;
  auto whole = exact<int16_t>(frames);
  fuzz_require(convert_to_mono(whole.get(), s.data(), static_cast<int>(s.size()), c.channels) ==
                   static_cast<int>(frames),
               "the mix-down gives a value per whole frame");
  for (size_t i = 0; i < frames; ++i)
    fuzz_require(whole[i] == rounded_average(s.data() + i * ch, c.channels),
                 "the mix-down is the rounded average");
  // Blocks of whole frames, in place; the last may end in a partial frame.
  std::vector<int16_t> inplace;
  // The channel count as unit keeps each block start on a frame boundary; the mix-down takes no
  // state that could join a frame cut in two.
  for_each_block(c.blocks, s.size(), ch, [&](size_t at, size_t len) {
    auto area = exact<int16_t>(len);
    std::memcpy(area.get(), s.data() + at, len * sizeof(int16_t));
    const int got = convert_to_mono(area.get(), area.get(), static_cast<int>(len), c.channels);
    fuzz_require(got == static_cast<int>(len / ch), "the mix-down drops a partial frame");
    inplace.insert(inplace.end(), area.get(), area.get() + got);
  });
  fuzz_require(std::equal(inplace.begin(), inplace.end(), whole.get(), whole.get() + frames),
               "the mix-down in blocks gives the values of one call");
}

// Drains what the filter holds, `room` values at a time.
void flush_into(resampler* r, std::vector<int16_t>& out, int room) {
  for (;;) {
    auto area = exact<int16_t>(static_cast<size_t>(room));
    // n goes in as the room and comes back as the number of values placed. A short result does not
    // end the loop, an empty one does.
    int n = room;
    const int got = resample_flush(r, area.get(), &n);
    fuzz_require(got == n && n >= 0 && n <= room, "a flush keeps to its room");
    if (n == 0) return;
    out.insert(out.end(), area.get(), area.get() + n);
  }
}

void check_resample(const encoder_case& c) {
  const std::vector<int16_t>& s = c.samples;
  scoped_resampler whole_state(resample_init(c.in_rate, c.out_rate));
  scoped_resampler split_state(resample_init(c.in_rate, c.out_rate));
  fuzz_require(whole_state && split_state, "a resampler for usable rates");

  // Asked before any samples go in. Testing both most and most + 1 rejects an answer that is too
  // small as well as one too large.
  const int most = resample_max_input(whole_state.get(), c.flush_room);
  fuzz_require(resample_bound(whole_state.get(), most) <= c.flush_room &&
                   resample_bound(whole_state.get(), most + 1) > c.flush_room,
               "the most input for a room is the largest that fits");

  std::vector<int16_t> whole;
  {
    int n = static_cast<int>(s.size());
    const int bound = resample_bound(whole_state.get(), n);
    auto out = exact<int16_t>(static_cast<size_t>(bound));
    const int got = resample(whole_state.get(), out.get(), s.data(), &n);
    fuzz_require(got == n && n >= 0 && n <= bound, "a resample call keeps to its bound");
    whole.assign(out.get(), out.get() + n);
    flush_into(whole_state.get(), whole, ENC_MAX_ROOM);
  }
  // round(N * out / in), ties up.
  const uint64_t exact_count =
      (2 * uint64_t{s.size()} * c.out_rate + c.in_rate) / (2 * uint64_t{c.in_rate});
  // Three samples from rate 2 to rate 1 come to (6 + 2) / 4 = 2, the tie at 1.5 going up. The
  // flush has to come before this test, as the filter may hold back part of the stream until then.
  fuzz_require(whole.size() == exact_count, "a stream comes to its rounded length");

  std::vector<int16_t> split;
  for_each_block(c.blocks, s.size(), 1, [&](size_t at, size_t len) {
    int n = static_cast<int>(len);
    const int bound = resample_bound(split_state.get(), n);
    // One area takes the input and then the output, so it needs the larger of the two: the bound
    // can exceed len when the rate goes up and fall below it when it goes down.
    auto area = exact<int16_t>(std::max<size_t>(len, static_cast<size_t>(bound)));
    std::memcpy(area.get(), s.data() + at, len * sizeof(int16_t));
    const int got = resample(split_state.get(), area.get(), area.get(), &n);
    fuzz_require(got == n && n >= 0 && n <= bound, "a resample call keeps to its bound");
    split.insert(split.end(), area.get(), area.get() + n);
  });
  flush_into(split_state.get(), split, c.flush_room);
  fuzz_require(split == whole, "the resampler in blocks, in place, gives the stream of one call");
}

}  // namespace

int check_one(const uint8_t* data, size_t size) {
  encoder_case c;
  // An input that makes no case is passed over with nothing checked. The checks build their own
  // states from the same unchanged case, so their order does not matter.
  if (!encoder_case_of(data, size, &c)) return 0;
  check_g722(c);
  check_alaw(c);
  check_celt(c);
  check_mono(c);
  check_resample(c);
  return 0;
}
