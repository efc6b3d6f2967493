#include "mp3/mp3_conv.h"

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "mp3/mp3_decoder.h"
#include "mp3/mp3_plausibility.h"
#include "mp3/mpeg_audio_header.h"
#include "shared/failure.h"
#include "shared/owners.h"

namespace {

constexpr const char* MP3_NAME = "vox_lathe";

// The one buffer of a call and its regions: the window, its zero tail
// (which the decoder never sees), then the decoded and the resampled area,
// each behind the room the type's encoding asks for (encoding_room), which
// it may write into ahead of the samples it encodes.
constexpr int MP3_WINDOW_BYTES = 4096;
constexpr int MP3_WINDOW_TAIL = 32;
constexpr int MP3_DECODED_BYTES = 192000;
constexpr int MP3_RESAMPLED_BYTES = 4 * MP3_DECODED_BYTES;

constexpr int MP3_DECODED_VALUES = MP3_DECODED_BYTES / 2;
constexpr int MP3_RESAMPLED_VALUES = MP3_RESAMPLED_BYTES / 2;

// Where the regions lie for a room of `room` bytes.
struct mp3_areas {
  size_t decoded;
  size_t resampled;
  size_t bytes;  ///< of the whole buffer
};

constexpr mp3_areas areas_for(size_t room) {
  const size_t decoded = MP3_WINDOW_BYTES + MP3_WINDOW_TAIL + room;
  const size_t resampled = decoded + MP3_DECODED_BYTES + room;
  return {decoded, resampled, resampled + MP3_RESAMPLED_BYTES};
}

// The program's chain through the host's table, deleted through it too.
class host_chain {
 public:
  explicit host_chain(const voxmp3_host* host) : host_(host), chain_(host->chain_new()) {}
  host_chain(const host_chain&) = delete;
  host_chain& operator=(const host_chain&) = delete;
  ~host_chain() {
    if (chain_) host_->chain_delete(chain_);
  }
  // -12 when the chain itself could not be had.
  int open(const chain_settings& s) { return chain_ ? host_->chain_open(chain_, &s) : -12; }
  int set_rate(uint32_t rate) { return host_->chain_set_rate(chain_, rate); }
  int block_values(int values, int channels) const {
    return host_->chain_block_values(chain_, values, channels);
  }
  int block(int16_t* read_pos, int n, int channels) {
    return host_->chain_block(chain_, read_pos, n, channels);
  }
  int finish() { return host_->chain_finish(chain_); }
  int32_t end(int32_t status) { return chain_ ? host_->chain_end(chain_, status) : status; }
  bool mixes_down() const { return host_->chain_mixes_down(chain_) != 0; }
  bool write_failed() const { return chain_ && host_->chain_write_failed(chain_) != 0; }
  int encoding_room(uint32_t type) const { return host_->encoding_room(type); }

 private:
  const voxmp3_host* host_;
  voxmp3_chain* chain_;
};

// One conversion's resources. Members are destroyed in reverse order of
// declaration, which is the order they are released in: encoder (and what
// its encoding loaded for it), first resampler, second resampler, buffer,
// input file, and last the decoder (closed if it was opened, then freed).
struct mp3_conversion {
  explicit mp3_conversion(const voxmp3_host* host) : chain(host) {}
  mp3_decoder decoder;
  // The input's stream buffer: windows of 4 KiB come in reads of 64 KiB.
  // Declared before the stream, so it outlives it.
  char in_buffer[1 << 16];
  scoped_file input;
  const char* in_path = nullptr;
  scoped_buffer buffer;
  host_chain chain;

  int window_length = 0;
  bool input_ended = false;
  int read_error = 0;  ///< minus the error number of a failed read of the input
  // Counted wider than the messages print them, so hours of audio cannot wrap.
  int64_t consumed = 0;
  int64_t decoded = 0;
  int64_t tag_bytes = 0;  ///< ID3v2 tags skipped in front: consumed 0 lies there in the file
  int64_t quiet_until = 0;  ///< decode failures before this position print no message
  int last_error = 0;
  mp3_plausibility frames;  // where the decoded frames lay in the input
  bool judging = false;     // decoding on after the output ended, for the plausibility test

  mp3_areas areas{};

  uint8_t* window() { return static_cast<uint8_t*>(buffer.get()); }
  int16_t* decoded_area() { return reinterpret_cast<int16_t*>(window() + areas.decoded); }
};

int printed(int64_t count) { return static_cast<int>(std::min<int64_t>(count, INT_MAX)); }

// Every failure ends with -1 (the counters being 0, the plausibility test
// then fails too), after the message printed here or by the chain, except a
// failed write of the type's header, which ends with the output's error
// number. A chain that cannot be had at all (-12 from host_chain::open)
// prints nothing of its own: the plausibility test's message is all.
// The chain's settings come without their layout, which lies in the buffer
// allocated here.
int set_up(mp3_conversion& m, const char* in_path, chain_settings settings) {
  if (!m.decoder.find()) {
    std::fprintf(stderr, "%s: codec not found\n", MP3_NAME);
    return -1;
  }
  if (!m.decoder.allocate()) {
    std::fprintf(stderr, "%s: avcodec_alloc_context() failed\n", MP3_NAME);
    return -1;
  }
  m.in_path = in_path;
  m.input.reset(std::fopen(in_path, "rb"));
  if (!m.input) {
    std::fprintf(stderr, "%s: can't open %s\n", MP3_NAME, printable(in_path).c_str());
    return -1;
  }
  std::setvbuf(m.input.get(), m.in_buffer, _IOFBF, sizeof m.in_buffer);
  m.areas = areas_for(static_cast<size_t>(m.chain.encoding_room(settings.type)));
  m.buffer.reset(std::calloc(1, m.areas.bytes));
  if (!m.buffer) {
    std::fprintf(stderr, "%s: could not reserve memory\n", MP3_NAME);
    return -1;
  }
  settings.layout = {reinterpret_cast<int16_t*>(m.window() + m.areas.resampled),
                     MP3_RESAMPLED_VALUES};
  if (int r = m.chain.open(settings)) return m.chain.write_failed() ? r : -1;
  if (!m.decoder.open()) {
    std::fprintf(stderr, "%s: could not open codec\n", MP3_NAME);
    return -1;
  }
  return 0;
}

// A short read ends the input; with an error on the stream it is a failed
// read, reported once, that ends the conversion.
void fill_window(mp3_conversion& m) {
  const size_t want = static_cast<size_t>(MP3_WINDOW_BYTES - m.window_length);
  if (want == 0 || m.input_ended) return;
  errno = 0;
  const size_t got = std::fread(m.window() + m.window_length, 1, want, m.input.get());
  m.window_length += static_cast<int>(got);
  if (got == want) return;
  m.input_ended = true;
  if (std::ferror(m.input.get())) m.read_error = report_failure(MP3_NAME, "read", m.in_path);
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

constexpr int ID3_HEADER = 10;

// An ID3v2 header as the format defines it: "ID3", version bytes below 0xFF,
// flags without the bits its version leaves unused (2.2 uses two, 2.3
// three, 2.4 four), a syncsafe size. "ID3" in front of anything else is no
// tag.
bool id3v2_header(const uint8_t* w) {
  if (std::memcmp(w, "ID3", 3) != 0 || w[3] == 0xFF || w[4] == 0xFF) return false;
  const uint8_t unused = w[3] <= 2 ? 0x3F : w[3] == 3 ? 0x1F : 0x0F;
  return (w[5] & unused) == 0 && ((w[6] | w[7] | w[8] | w[9]) & 0x80) == 0;
}

// ID3v2 tags in front of the audio (pictures of hundreds of KiB are common)
// are skipped unparsed and do not count as consumed: they are no MP3 data,
// and a short message behind a big picture must not look implausible.
void skip_id3v2(mp3_conversion& m) {
  fill_window(m);
  const uint8_t* w = m.window();
  while (m.window_length >= ID3_HEADER && id3v2_header(w)) {
    // The size is syncsafe, seven bits a byte, and excludes header and footer.
    long size = (long{w[6]} << 21) | (long{w[7]} << 14) | (long{w[8]} << 7) | long{w[9]};
    size += ID3_HEADER;
    if (w[5] & 0x10) size += ID3_HEADER;
    m.tag_bytes += size;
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

// One message per window's worth of input at most: a run of bad frames,
// each now dropped alone, says no more than one dropped window did.
void report_decode_failure(mp3_conversion& m, int code) {
  if (code != MP3_INCOMPLETE_FRAME) m.last_error = code;
  if (m.consumed < m.quiet_until) return;
  m.quiet_until = m.consumed + MP3_WINDOW_BYTES;
  const int consumed = printed(m.consumed);
  const int decoded = printed(m.decoded);
  if (code == MP3_INCOMPLETE_FRAME) {
    std::fprintf(stderr, "%s: incomplete frame detected: %d / %d\n", MP3_NAME, consumed, decoded);
    return;
  }
  if (code == MP3_NOT_LAYER3)
    std::fprintf(stderr, "%s: MPEG 1 Layer 2.5 detected. Format not supported: %d/%d\n", MP3_NAME,
                 consumed, decoded);
  else
    std::fprintf(stderr, "%s: error while decoding: %d/%d\n", MP3_NAME, consumed, decoded);
}

// The MPEG audio header at input position `at`, read from the file.
bool header_at(mp3_conversion& m, int64_t at, mpeg_audio_header* h) {
  uint8_t bytes[MPEG_HEADER_SIZE];
  return fseeko(m.input.get(), at + m.tag_bytes, SEEK_SET) == 0 &&
         std::fread(bytes, 1, sizeof bytes, m.input.get()) == sizeof bytes &&
         parse_mpeg_audio_header(bytes, h);
}

// Where a frame can begin after the one at `at` failed: past it when the
// next header of the same stream follows it (a frame of another layer, or
// one whose body is corrupt: no sync word inside it is a frame's); else at
// the next byte, since a false header (a stray byte before a real one reads
// as one) may cover good frames.
int64_t resume_after(mp3_conversion& m, int64_t at) {
  mpeg_audio_header h, next;
  if (header_at(m, at, &h) && h.frame_size > 0 && header_at(m, at + h.frame_size, &next) &&
      same_stream(h, next))
    return at + h.frame_size;
  return at + 1;
}

// A failed decode drops only what could not be decoded: the input is read
// again, through a fresh parser, from the next position where a frame can
// begin, so that no frame that decodes is lost. Where the failure has no
// place in the input, or the input cannot be read again, the whole window is
// dropped. Returns true when the input is read again.
bool drop_failed(mp3_conversion& m) {
  const int64_t failed = m.decoder.failed_at();
  if (failed >= 0 && failed < m.consumed + m.window_length && m.decoder.restart()) {
    const int64_t at = resume_after(m, failed);
    if (fseeko(m.input.get(), at + m.tag_bytes, SEEK_SET) == 0) {
      m.consumed = at;
      m.window_length = 0;
      m.input_ended = false;
      return true;
    }
  }
  m.consumed += m.window_length;
  m.window_length = 0;
  return false;
}

// Runs one frame's values through the chain, in pieces small enough that the
// first resampler's output always fits the resampled area. An MP3 frame is
// at most 1152 sample frames, so one piece is the rule.
int run_chain(mp3_conversion& m, const mp3_pcm& pcm) {
  const int piece = m.chain.block_values(pcm.values, pcm.channels);
  if (piece <= 0) return CHAIN_GO_ON;
  int16_t* read_pos = m.decoded_area();
  for (int at = 0; at < pcm.values; at += piece) {
    const int n = std::min(piece, pcm.values - at);
    const int r = m.chain.block(read_pos + at, n, pcm.channels);
    if (r != CHAIN_GO_ON) return r;
  }
  return CHAIN_GO_ON;
}

// Takes every frame the decoder has ready through the chain.
int run_frames(mp3_conversion& m, bool* got_frame) {
  for (;;) {
    mp3_pcm pcm;
    // The chain's mix-down, done as the samples are converted.
    const int r = m.decoder.receive(m.decoded_area(), MP3_DECODED_VALUES, &pcm,
                                    m.chain.mixes_down());
    if (r == 0) return CHAIN_GO_ON;
    if (r == MP3_FALSE_HEADER) {
      drop_failed(m);
      return CHAIN_GO_ON;
    }
    if (r < 0) {
      report_decode_failure(m, r);
      drop_failed(m);
      return CHAIN_GO_ON;
    }
    *got_frame = true;
    mp3_plausibility_add(&m.frames, pcm.frame_at, pcm.frame_bytes);
    if (m.judging) continue;
    m.decoded += pcm.decoded;
    if (pcm.values == 0) continue;
    // A new stream rate gets a new first resampler; what the old one still
    // holds goes out first, at the old rate.
    if (int f = m.chain.set_rate(static_cast<uint32_t>(pcm.rate)); f != CHAIN_GO_ON)
      return f;
    if (int c = run_chain(m, pcm); c != CHAIN_GO_ON) return c;
  }
}

// End of input. A frame that fails there may be a false header that ran
// past the end over real frames: they are read again, and the loop goes on
// (*ended false).
int flush_decoder(mp3_conversion& m, bool* ended) {
  *ended = true;
  int r = m.decoder.flush(m.consumed);
  if (r < 0) {
    report_decode_failure(m, r);
    if (drop_failed(m)) {
      *ended = false;
      return CHAIN_GO_ON;
    }
    r = m.decoder.flush(m.consumed);
    if (r < 0) report_decode_failure(m, r);
  }
  bool got_frame = false;
  return run_frames(m, &got_frame);
}

// One decode pass. Sets *ended when the loop is to end after it.
int decode_pass(mp3_conversion& m, const volatile sig_atomic_t* stop, bool* ended) {
  fill_window(m);
  if (m.read_error != 0) {
    *ended = true;
    return m.read_error;
  }
  if (m.window_length == 0) return flush_decoder(m, ended);
  if (*stop) {
    *ended = true;
    return CHAIN_GO_ON;
  }
  int used = m.decoder.decode(m.window(), m.window_length, m.consumed);
  // No frame, and no failure to report.
  if (used == MP3_FALSE_HEADER) {
    drop_failed(m);
    return CHAIN_GO_ON;
  }
  if (used < 0) {
    report_decode_failure(m, used);
    drop_failed(m);
    return CHAIN_GO_ON;
  }
  if (used > m.window_length) {
    std::fprintf(stderr, "%s: inbuf overread! %d/%d", MP3_NAME, printed(m.consumed),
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
      (m.input_ended || m.window_length == MP3_WINDOW_BYTES))
    return flush_decoder(m, ended);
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
  skip_id3v2(m);
  bool ended = false;
  int r = CHAIN_GO_ON;
  while (r == CHAIN_GO_ON && !ended) r = decode_pass(m, stop, &ended);
  // The filters still hold the stream's last milliseconds.
  if (r == CHAIN_GO_ON) r = m.chain.finish();
  if (r == CHAIN_DONE || (r == CHAIN_GO_ON && *stop)) judge_rest(m);
  if (r < 0) return r;
  return m.read_error;
}

// A decode that yields next to nothing, or only scattered frames, was no MP3
// worth the name. A failed output keeps its own error.
int32_t plausibility(const mp3_conversion& m, int32_t result) {
  // A failed read has said why the input ended.
  if (m.read_error != 0) return result;
  if (mp3_plausible(m.frames, m.decoded)) return result;
  std::fprintf(stderr, "%s: maybe corrupt/unsupported mp3-file: %d/%d\n", MP3_NAME,
               printed(m.consumed), printed(m.decoded));
  if (m.chain.write_failed()) return result;
  return m.last_error != 0 ? m.last_error : -1;
}

}  // namespace

int32_t mp3_conv(const voxmp3_host* host, const char* in_path, const char* out_path,
                 uint32_t type, bool normalize, int32_t limit_kb,
                 const volatile sig_atomic_t* stop) {
  // libavcodec's own log must stay off standard error, which carries the
  // converter's messages alone.
  av_log_set_level(AV_LOG_QUIET);
  mp3_conversion m(host);
  // The stream's rate comes with its first frame.
  const chain_settings settings = {MP3_NAME, out_path, type, normalize, limit_kb, 0, {}};
  int32_t result = set_up(m, in_path, settings);
  if (result == 0) result = decode_loop(m, stop);
  return m.chain.end(plausibility(m, result));
}
