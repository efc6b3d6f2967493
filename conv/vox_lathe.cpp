#include "conv/vox_lathe.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "conv/block_chain.h"
#include "conv/chain_encoder.h"
#include "conv/mp3_decoder.h"
#include "conv/mp3_plausibility.h"
#include "conv/output_types.h"
#include "conv/scoped.h"
#include "platform/normalizer.h"

namespace {

constexpr const char* kName = "vox_lathe";

// The one buffer of a call and its five regions. The decoder never sees the
// window's zero tail; the CELT areas give the encoder room in front of the
// samples it encodes.
constexpr int kWindowBytes = 4096;
constexpr int kWindowTail = 32;
constexpr int kCeltArea = 160;
constexpr int kDecodedBytes = 192000;
constexpr int kResampledBytes = 4 * kDecodedBytes;
constexpr size_t kCeltAreaA = kWindowBytes + kWindowTail;
constexpr size_t kDecodedArea = kCeltAreaA + kCeltArea;
constexpr size_t kCeltAreaB = kDecodedArea + kDecodedBytes;
constexpr size_t kResampledArea = kCeltAreaB + kCeltArea;
constexpr size_t kBufferBytes = kResampledArea + kResampledBytes;
static_assert(kBufferBytes == 964448);

constexpr int kDecodedValues = kDecodedBytes / 2;
constexpr int kResampledValues = kResampledBytes / 2;

struct buffer_freer {
  void operator()(uint8_t* p) const { std::free(p); }
};

// One conversion's resources. Members are destroyed in reverse order of
// declaration, which is the order they are released in: encoder, plug-in
// library, first resampler, second resampler, buffer, input file, and last
// the decoder (closed if it was opened, then freed).
struct mp3_conversion {
  mp3_decoder decoder;
  scoped_file input;
  std::unique_ptr<uint8_t, buffer_freer> buffer;
  scoped_resampler second;
  scoped_resampler first;
  chain_encoder encoder;
  normalizer_state normalizer{};
  block_chain chain;

  int window_length = 0;
  bool input_ended = false;
  // Counted wider than the messages print them, so hours of audio cannot wrap.
  int64_t consumed = 0;
  int64_t decoded = 0;
  int last_error = 0;
  mp3_plausibility frames;  // where the decoded frames lay in the input
  bool judging = false;     // decoding on after the output has ended, for the test only
  int previous_rate = 0;
  bool output_failed = false;  // a write or close of the output failed
  // The output's stream buffer: blocks of a few hundred bytes go out in
  // writes of 64 KiB. The output is closed before this goes.
  char out_buffer[1 << 16];

  uint8_t* window() { return buffer.get(); }
  int16_t* decoded_area() { return reinterpret_cast<int16_t*>(buffer.get() + kDecodedArea); }
  int16_t* sample_area() {
    return first ? reinterpret_cast<int16_t*>(buffer.get() + kResampledArea) : decoded_area();
  }
};

int printed(int64_t count) { return static_cast<int>(std::min<int64_t>(count, INT_MAX)); }

// Results of the chain below -1 are failures of the output file.
int chain_result(mp3_conversion& m, int r) {
  if (r < -1) m.output_failed = true;
  return r;
}

int open_files(mp3_conversion& m, const char* in_path, const char* out_path) {
  m.input.reset(std::fopen(in_path, "rb"));
  if (!m.input) {
    std::fprintf(stderr, "%s: can't open %s\n", kName, in_path);
    return -1;
  }
  m.chain.out = std::fopen(out_path, "wb");
  if (!m.chain.out) {
    std::fprintf(stderr, "%s: can't open %s\n", kName, out_path);
    return -1;
  }
  std::setvbuf(m.chain.out, m.out_buffer, _IOFBF, sizeof m.out_buffer);
  return 0;
}

// Every failure prints its own message and ends with -1 (the counters being
// 0, the plausibility test then fails too), except a failed write of the
// A-law header, which is the output's error number.
int set_up(mp3_conversion& m, const char* in_path, const char* out_path) {
  if (!m.decoder.find()) {
    std::fprintf(stderr, "%s: codec not found\n", kName);
    return -1;
  }
  if (!m.decoder.allocate()) {
    std::fprintf(stderr, "%s: avcodec_alloc_context() failed\n", kName);
    return -1;
  }
  if (open_files(m, in_path, out_path) < 0) return -1;
  if (!make_chain_encoder(&m.encoder, &m.chain, CELT_FRAME_SAMPLES)) return -1;
  if (!m.decoder.open()) {
    std::fprintf(stderr, "%s: could not open codec\n", kName);
    return -1;
  }
  m.buffer.reset(static_cast<uint8_t*>(std::calloc(1, kBufferBytes)));
  if (!m.buffer) {
    std::fprintf(stderr, "%s: could not reserve memory\n", kName);
    return -1;
  }
  if (m.chain.flags & OUT_4K) {
    m.second.reset(resample_init(8000, 4000));
    if (!m.second) return -1;
    m.chain.second = m.second.get();
  }
  if (m.chain.flags & OUT_PCMA) return chain_result(m, chain_start_pcma(&m.chain));
  return 0;
}

void fill_window(mp3_conversion& m) {
  const size_t want = static_cast<size_t>(kWindowBytes - m.window_length);
  if (want == 0 || m.input_ended) return;
  const size_t got = std::fread(m.window() + m.window_length, 1, want, m.input.get());
  m.window_length += static_cast<int>(got);
  if (got < want) m.input_ended = true;
}

// Takes the first `count` bytes out of the window.
void take_from_window(mp3_conversion& m, int count) {
  m.window_length -= count;
  std::memmove(m.window(), m.window() + count, static_cast<size_t>(m.window_length));
}

// Bytes before `count` more have been read past: seeks, or reads them away
// from an input that cannot seek.
void skip_input(mp3_conversion& m, long count) {
  if (std::fseek(m.input.get(), count, SEEK_CUR) == 0) return;
  while (count > 0 && !m.input_ended) {
    m.window_length = 0;
    fill_window(m);
    const int n = static_cast<int>(std::min<long>(count, m.window_length));
    take_from_window(m, n);
    count -= n;
  }
}

// ID3v2 tags in front of the audio (pictures of hundreds of KiB are common)
// are skipped unparsed and do not count as consumed: they are no MP3 data,
// and a short message behind a big picture must not look implausible.
void skip_id3v2(mp3_conversion& m) {
  constexpr int kTagHeader = 10;
  fill_window(m);
  const uint8_t* w = m.window();
  while (m.window_length >= kTagHeader && std::memcmp(w, "ID3", 3) == 0 &&
         ((w[6] | w[7] | w[8] | w[9]) & 0x80) == 0) {
    // The size is syncsafe, seven bits a byte, and excludes header and footer.
    long size = (long{w[6]} << 21) | (long{w[7]} << 14) | (long{w[8]} << 7) | long{w[9]};
    size += kTagHeader;
    if (w[5] & 0x10) size += kTagHeader;
    if (size <= m.window_length) {
      take_from_window(m, static_cast<int>(size));
    } else {
      const long beyond = size - m.window_length;
      m.window_length = 0;
      skip_input(m, beyond);
    }
    fill_window(m);
  }
}

void report_decode_failure(mp3_conversion& m, int code) {
  const int consumed = printed(m.consumed);
  const int decoded = printed(m.decoded);
  if (code == MP3_INCOMPLETE_FRAME) {
    std::fprintf(stderr, "%s: incomplete frame detected: %d / %d\n", kName, consumed, decoded);
    return;
  }
  if (code == MP3_NOT_LAYER3)
    std::fprintf(stderr, "%s: MPEG 1 Layer 2.5 detected. Format not supported: %d/%d\n", kName,
                 consumed, decoded);
  else
    std::fprintf(stderr, "%s: error while decoding: %d/%d\n", kName, consumed, decoded);
  m.last_error = code;
}

// A failed decode drops the whole window, the bytes after the failure too.
void drop_window(mp3_conversion& m) {
  m.consumed += m.window_length;
  m.window_length = 0;
}

// A new stream rate gets a new first resampler; what the old one still holds
// goes out first, at the old rate.
int follow_rate(mp3_conversion& m, int rate) {
  if (m.first && rate == m.previous_rate) return CHAIN_GO_ON;
  if (m.first) {
    const int r = chain_result(m, chain_drain(&m.chain, m.sample_area()));
    if (r != CHAIN_GO_ON) return r;
  }
  m.chain.first = nullptr;
  m.first.reset(resample_init(static_cast<uint32_t>(rate), first_resampler_rate(m.chain.flags)));
  if (!m.first) return -22;
  m.chain.first = m.first.get();
  m.previous_rate = rate;
  return CHAIN_GO_ON;
}

// Runs one frame's values through the chain, in pieces small enough that the
// first resampler's output always fits the resampled area. An MP3 frame is
// at most 1152 sample frames, so one piece is the rule.
int run_chain(mp3_conversion& m, const mp3_pcm& pcm) {
  const int piece = chain_block_values(&m.chain, pcm.values, pcm.channels);
  if (piece <= 0) return CHAIN_GO_ON;
  int16_t* read_pos = m.decoded_area();
  for (int at = 0; at < pcm.values; at += piece) {
    const int n = std::min(piece, pcm.values - at);
    const int r =
        chain_result(m, chain_block(&m.chain, read_pos + at, m.sample_area(), n, pcm.channels));
    if (r != CHAIN_GO_ON) return r;
  }
  return CHAIN_GO_ON;
}

// Takes every frame the decoder has ready through the chain.
int run_frames(mp3_conversion& m, bool* got_frame) {
  for (;;) {
    mp3_pcm pcm;
    const int r = m.decoder.receive(m.decoded_area(), kDecodedValues, &pcm);
    if (r == 0) return CHAIN_GO_ON;
    if (r < 0) {
      report_decode_failure(m, r);
      drop_window(m);
      return CHAIN_GO_ON;
    }
    *got_frame = true;
    mp3_plausibility_add(&m.frames, pcm.frame_at, pcm.frame_bytes);
    if (m.judging) continue;
    m.decoded += pcm.values;
    if (pcm.values == 0) continue;
    if (m.chain.flags & OUT_RESAMPLED) {
      if (int f = follow_rate(m, pcm.rate); f != CHAIN_GO_ON) return f;
    }
    if (int c = run_chain(m, pcm); c != CHAIN_GO_ON) return c;
  }
}

int flush_decoder(mp3_conversion& m) {
  const int r = m.decoder.flush(m.consumed);
  if (r < 0) report_decode_failure(m, r);
  bool got_frame = false;
  return run_frames(m, &got_frame);
}

// One decode pass. Sets *ended when the loop is to end after it.
int decode_pass(mp3_conversion& m, const volatile sig_atomic_t* stop, bool* ended) {
  fill_window(m);
  if (m.window_length == 0) {
    *ended = true;
    return flush_decoder(m);
  }
  if (*stop) {
    *ended = true;
    return CHAIN_GO_ON;
  }
  int used = m.decoder.decode(m.window(), m.window_length, m.consumed);
  if (used < 0) {
    report_decode_failure(m, used);
    drop_window(m);
    return CHAIN_GO_ON;
  }
  if (used > m.window_length) {
    std::fprintf(stderr, "%s: inbuf overread! %d/%d", kName, printed(m.consumed),
                 printed(m.decoded));
    used = m.window_length;
  }
  take_from_window(m, used);
  m.consumed += used;
  bool got_frame = false;
  const int r = run_frames(m, &got_frame);
  // A step that moves nothing on a window that cannot grow would be repeated
  // for ever: what the decoder holds is all there is.
  if (r == CHAIN_GO_ON && used == 0 && !got_frame &&
      (m.input_ended || m.window_length == kWindowBytes)) {
    *ended = true;
    return flush_decoder(m);
  }
  return r;
}

// The limit or a stop ends the output, not the plausibility test: a stream
// cut after a frame or two is decoded on, without output, until three of its
// frames have followed each other or the input ends. The values it decodes
// are not counted: too few of them before the end stay too few.
void judge_rest(mp3_conversion& m) {
  static const volatile sig_atomic_t go_on = 0;
  if (m.decoded < MP3_MIN_DECODED_VALUES) return;
  m.judging = true;
  bool ended = false;
  while (!ended && !m.frames.had_run) decode_pass(m, &go_on, &ended);
}

// Returns 0 when the loop ended with the output complete or cut at the limit,
// else the negative result that ended it.
int decode_loop(mp3_conversion& m, const volatile sig_atomic_t* stop) {
  m.chain.celt_lead = kCeltArea;
  m.chain.celt_room = kDecodedBytes;
  m.chain.sample_capacity = kResampledValues;
  skip_id3v2(m);
  bool ended = false;
  int r = CHAIN_GO_ON;
  while (r == CHAIN_GO_ON && !ended) r = decode_pass(m, stop, &ended);
  // The filters still hold the stream's last milliseconds.
  if (r == CHAIN_GO_ON) r = chain_result(m, chain_finish(&m.chain, m.sample_area()));
  if (r == CHAIN_DONE || (r == CHAIN_GO_ON && *stop)) judge_rest(m);
  return r < 0 ? r : 0;
}

// A decode that yields next to nothing, or only scattered frames, was no MP3
// worth the name. A failed output keeps its own error.
int32_t plausibility(const mp3_conversion& m, int32_t result) {
  if (mp3_plausible(m.frames, m.decoded)) return result;
  std::fprintf(stderr, "%s: maybe corrupt/unsupported mp3-file: %d/%d\n", kName,
               printed(m.consumed), printed(m.decoded));
  if (m.output_failed) return result;
  return m.last_error != 0 ? m.last_error : -1;
}

}  // namespace

int32_t vox_lathe(const char* in_path, const char* out_path, uint32_t type, int normalize,
                  int32_t limit_kb, const volatile sig_atomic_t* stop) {
  mp3_conversion m;
  m.chain.owner = kName;
  m.chain.out_path = out_path;
  m.chain.type = type;
  m.chain.flags = type < type_flags.size() ? type_flags[type] : 0;
  m.chain.normalize = normalize ? 1 : 0;
  m.chain.limit = compute_limit(limit_kb, type, normalize);
  normalizer_init(&m.normalizer);
  m.chain.normalizer = &m.normalizer;

  int32_t result = set_up(m, in_path, out_path);
  if (result == 0) {
    result = decode_loop(m, stop);
    if (result == 0) result = m.chain.total;
  }
  result = plausibility(m, result);
  const int closed = chain_close_output(&m.chain);
  if (closed < 0 && result > 0) result = closed;
  if (result > 0) result = chain_post_pass(&m.chain);
  return result;
}
