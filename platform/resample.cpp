// Streaming mono resampler over libsoxr: 16-bit in and out, high quality,
// linear phase, no dither, one thread.
//
// Behaviour of libsoxr 0.1.3 that this relies on (measured over 44100->16000,
// 44100->8000, 22050->16000, 8000->4000, 16000->32000, 48000->8000,
// 11025->16000, 2000->16000, 8000->32000, 16000->16001 in blocks of 1 to 4096):
// - its output is delay-compensated and never runs ahead of the exact ratio,
//   so after I input samples at most floor(I * out/in) are ready. An output
//   room of ceil(count * out/in) per call therefore keeps pace with the input
//   and no slack is needed; without slack a 512-value block at ratio 4 still
//   fits a 2048-value area.
// - given that room it took every input sample offered (idone == ilen). The
//   layer still queues whatever soxr declines and offers it first next time.
// - the concatenated output is the same bytes for any block split, and after
//   end of input the total is round(I * out/in), ties upward. The layer caps
//   the total at that figure and pads with silence should soxr fall short,
//   so the count is exact whatever the library version does.
#include "platform/resample.h"

#include <soxr.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "shared/vector_unit.h"

namespace {

// Queue room allocated up front: a few blocks of the converters' sizes.
constexpr size_t INITIAL_QUEUE = 8192;

// What libsoxr reads from the environment at each soxr_create: its engine
// (SOXR_USE_SIMD overrides SOXR_USE_SIMD32), its threads, table sizes and
// coefficient interpolation, all of which the program sets itself.
constexpr const char* LIBRARY_VARIABLES[] = {
    "SOXR_USE_SIMD",       "SOXR_USE_SIMD32",  "SOXR_USE_SIMD64",  "SOXR_MIN_DFT_SIZE",
    "SOXR_LARGE_DFT_SIZE", "SOXR_COEFS_SIZE",  "SOXR_NUM_THREADS", "SOXR_COEF_INTERP",
    "SOXR_STRICT_BUF",     "SOXR_NOSMALLINTOPT", "SOXR_TRACE"};

// One look through the environment, all that the common case (none of
// libsoxr's variables set) costs.
bool library_variables_set() {
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "SOXR_", 5) == 0) return true;
  return false;
}

// The command line is the only source of the program's settings: a user's
// SOXR_USE_SIMD=0 would otherwise change the output. Said before every
// soxr_create, which reads the environment each time. Left to itself,
// libsoxr takes its SIMD engine on x86-64, where SSE is always there. On
// ARM the program says: on 32-bit ARM libsoxr's CPU test asks libavutil,
// which Debian builds it without, and so never finds NEON (AT_HWCAP
// answers instead); on arm64 the NEON engine is the project's build's
// (Debian's library has none there and keeps its plain one).
void settle_library_environment() {
  if (library_variables_set())
    for (const char* name : LIBRARY_VARIABLES) unsetenv(name);
#if VECTOR_UNIT_NEON
  setenv("SOXR_USE_SIMD32", vector_unit_present() ? "1" : "0", 1);
#endif
}

}  // namespace

struct resampler {
  uint32_t in_rate = 0;
  uint32_t out_rate = 0;
  owner<soxr, soxr_delete> engine;  ///< null for a pass-through
  // Input not yet taken by soxr. Every block is copied here first, which also
  // makes out == in safe: soxr never reads from the caller's buffer.
  std::vector<int16_t> queue;
  size_t queued = 0;
  uint64_t in_total = 0;   ///< samples accepted
  uint64_t out_total = 0;  ///< samples placed
  bool flushed = false;    ///< end of input given; the stream is finished
};

namespace {

// round(in_total * out_rate / in_rate), ties upward.
uint64_t exact_total(const resampler* h) {
  return (2 * h->in_total * h->out_rate + h->in_rate) / (2 * uint64_t{h->in_rate});
}

bool enqueue(resampler* h, const int16_t* in, size_t count) {
  if (h->queued + count > h->queue.size()) {
    try {
      h->queue.resize(std::max(h->queued + count, 2 * h->queue.size()));
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  std::memcpy(h->queue.data() + h->queued, in, count * sizeof(int16_t));
  h->queued += count;
  return true;
}

void dequeue(resampler* h, size_t taken) {
  h->queued -= taken;
  if (h->queued > 0) {
    std::memmove(h->queue.data(), h->queue.data() + taken, h->queued * sizeof(int16_t));
  }
}

// One soxr step: offers the queue (or end of input when it is empty and the
// stream is flushing), places up to room values at out and adds their number
// to *placed. False when soxr neither took input nor gave output.
bool process(resampler* h, int16_t* out, size_t room, bool end, size_t* placed) {
  size_t taken = 0;
  size_t made = 0;
  soxr_error_t err;
  if (h->queued > 0 || !end) {
    err = soxr_process(h->engine.get(), h->queue.data(), h->queued, &taken, out, room, &made);
    taken = std::min(taken, h->queued);
    dequeue(h, taken);
  } else {
    err = soxr_process(h->engine.get(), nullptr, 0, nullptr, out, room, &made);
  }
  if (err) {
    std::fprintf(stderr, "resample: %s\n", soxr_strerror(err));
    return false;
  }
  made = std::min(made, room);
  *placed += made;
  return taken > 0 || made > 0;
}

}  // namespace

resampler* resample_init(uint32_t in_rate, uint32_t out_rate) {
  if (in_rate == 0 || out_rate == 0) return nullptr;
  std::unique_ptr<resampler> h(new (std::nothrow) resampler);
  if (!h) return nullptr;
  h->in_rate = in_rate;
  h->out_rate = out_rate;
  if (in_rate == out_rate) return h.release();

  soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  io.flags |= SOXR_NO_DITHER;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  settle_library_environment();
  soxr_error_t err = nullptr;
  h->engine.reset(soxr_create(in_rate, out_rate, 1, &err, &io, &quality, &runtime));
  if (err || !h->engine) return nullptr;
  try {
    h->queue.resize(INITIAL_QUEUE);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return h.release();
}

int resample_bound(const resampler* handle, int count) {
  if (!handle || count <= 0) return 0;
  const uint64_t n = static_cast<uint64_t>(count);
  const uint64_t bound = (n * handle->out_rate + handle->in_rate - 1) / handle->in_rate;
  return static_cast<int>(std::min<uint64_t>(bound, INT_MAX));
}

int resample_max_input(const resampler* handle, int room) {
  if (!handle || room <= 0) return 0;
  const uint64_t n = static_cast<uint64_t>(room);
  const uint64_t most = n * handle->in_rate / handle->out_rate;
  return static_cast<int>(std::min<uint64_t>(most, INT_MAX));
}

int resample(resampler* handle, int16_t* out, const int16_t* in, int* count) {
  const int n = *count;
  if (!handle || handle->flushed || n <= 0) return *count = 0;
  if (!handle->engine) {
    if (out != in) std::memmove(out, in, static_cast<size_t>(n) * sizeof(int16_t));
    return *count = n;
  }
  const size_t room = static_cast<size_t>(resample_bound(handle, n));
  if (!enqueue(handle, in, static_cast<size_t>(n))) {
    std::fprintf(stderr, "resample: out of memory\n");
    return *count = 0;
  }
  handle->in_total += static_cast<uint64_t>(n);
  size_t made = 0;
  process(handle, out, room, false, &made);
  handle->out_total += made;
  return *count = static_cast<int>(made);
}

int resample_queue(resampler* handle, const int16_t* in, int count) {
  if (!handle || handle->flushed || count <= 0 || !handle->engine) return 0;
  if (!enqueue(handle, in, static_cast<size_t>(count))) {
    std::fprintf(stderr, "resample: out of memory\n");
    return 0;
  }
  handle->in_total += static_cast<uint64_t>(count);
  return count;
}

int resample_take(resampler* handle, int16_t* out, int room) {
  if (!handle || handle->flushed || room <= 0 || !handle->engine || handle->queued == 0) return 0;
  const int due = resample_bound(handle, static_cast<int>(handle->queued));
  size_t made = 0;
  process(handle, out, static_cast<size_t>(std::min(room, due)), false, &made);
  handle->out_total += made;
  return static_cast<int>(made);
}

int resample_queued(const resampler* handle) {
  return handle ? static_cast<int>(handle->queued) : 0;
}

bool resample_is_copy(const resampler* handle) { return handle && !handle->engine; }

const char* resample_engine(const resampler* handle) {
  return handle && handle->engine ? soxr_engine(handle->engine.get()) : nullptr;
}

int resample_flush(resampler* handle, int16_t* out, int* count) {
  if (!handle || *count <= 0) return *count = 0;
  handle->flushed = true;
  if (!handle->engine) return *count = 0;
  const uint64_t target = exact_total(handle);
  const uint64_t missing = target > handle->out_total ? target - handle->out_total : 0;
  const size_t room =
      static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(*count), missing));
  size_t placed = 0;
  while (placed < room && process(handle, out + placed, room - placed, true, &placed)) {
  }
  // soxr has nothing more although the exact count is not reached: silence.
  std::fill(out + placed, out + room, int16_t{0});
  handle->out_total += room;
  return *count = static_cast<int>(room);
}

void resample_exit(resampler* handle) { delete handle; }
