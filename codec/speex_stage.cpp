#include "codec/speex_stage.h"

#include "platform/codec_wrapper.h"
#include "platform/scoped_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>

namespace {

constexpr const char* STAGE = "speex_encoder";
constexpr int32_t ERR_CODEC = -119;
constexpr int32_t ERR_NOMEM = -12;

struct encoder_deleter {
  void operator()(codec_encoder* e) const { CodecWrapper_DeleteEncoder(e); }
};
using encoder_ptr = std::unique_ptr<codec_encoder, encoder_deleter>;

int32_t errno_result() { return errno ? -errno : -EIO; }

uint32_t samples_per_frame(const codec_info& info) {
  return (info.sample_rate * info.frame_duration) / 10000u;
}

// Closes a file that was written to; its buffered bytes may only fail here.
int32_t close_written(scoped_file& file, const char* name, int32_t result) {
  const bool failed = std::fclose(file.release()) != 0;
  if (failed && result >= 0) {
    result = errno_result();
    std::fprintf(stderr, "%s: can't write %s\n", STAGE, name);
  }
  return result;
}

struct frame_stream {
  FILE* in;
  FILE* out;         ///< the same stream as in when encoding in place
  const char* name;  ///< the output's path, for messages
  bool in_place;
};

int32_t seek_to(const frame_stream& s, long position) {
  if (std::fseek(s.out, position, SEEK_SET) == 0) return 0;
  const int32_t result = errno_result();
  std::fprintf(stderr, "%s: can't seek %s\n", STAGE, s.name);
  return result;
}

int32_t write_record(const frame_stream& s, const uint8_t* bytes, size_t size) {
  if (std::fwrite(bytes, 1, size, s.out) == size) return static_cast<int32_t>(size);
  const int32_t result = errno_result();
  std::fprintf(stderr, "%s: can't write %s\n", STAGE, s.name);
  return result;
}

// Encodes whole frames until the input ends or a stop is requested; returns
// the bytes written or minus the error number of a failed seek or write.
int32_t frame_loop(const frame_stream& s, codec_encoder* encoder, const codec_info& info,
                   uint8_t* frame, const volatile sig_atomic_t* stop, int tam) {
  const uint32_t samples = samples_per_frame(info);
  const long frame_bytes = static_cast<long>(samples) * 2;
  auto* pcm = reinterpret_cast<int16_t*>(frame);
  uint8_t* area = frame + frame_bytes;
  int32_t written = 0;
  for (long read_pos = 0;; read_pos += frame_bytes) {
    if (std::fread(pcm, sizeof(int16_t), samples, s.in) < samples) break;
    if (*stop) break;
    int len = static_cast<int>(info.max_frame_bytes);
    encoder->encode(encoder, pcm, static_cast<int>(samples), area + tam, &len);
    if (len > 0) {
      if (s.in_place) {
        if (int32_t r = seek_to(s, written); r < 0) return r;
      }
      if (tam) area[0] = static_cast<uint8_t>(len);
      const int32_t r = write_record(s, area, static_cast<size_t>(len + tam));
      if (r < 0) return r;
      written += r;
    }
    if (s.in_place) {
      if (int32_t r = seek_to(s, read_pos + frame_bytes); r < 0) return r;
    }
  }
  return written;
}

// Everything between opening the input and closing it. The owners are
// declared in acquisition order, so early returns release the encoder, then
// the output, then the input. The frame buffer belongs to the caller: it
// outlives the truncation.
int32_t encode_file(const char* path, const char* out_path, const codec_info& info,
                    std::unique_ptr<uint8_t[]>& frame, const volatile sig_atomic_t* stop,
                    int tam) {
  const bool in_place = out_path == nullptr;
  scoped_file in(std::fopen(path, in_place ? "rb+" : "rb"));
  if (!in) {
    const int32_t result = errno_result();
    std::fprintf(stderr, "%s: can't open %s\n", STAGE, path);
    return result;
  }
  scoped_file out;
  if (!in_place) {
    out.reset(std::fopen(out_path, "wb"));
    if (!out) {
      const int32_t result = errno_result();
      std::fprintf(stderr, "%s: can't open %s\n", STAGE, out_path);
      return result;
    }
  }
  encoder_ptr encoder(CodecWrapper_CreateEncoder(CODEC_SPEEX));
  int32_t result = 0;
  if (!encoder) {
    std::fprintf(stderr, "%s: can't create encoder\n", STAGE);
    result = ERR_CODEC;
  } else {
    frame.reset(new (std::nothrow) uint8_t[samples_per_frame(info) * 4]);
    if (!frame) {
      std::fprintf(stderr, "%s: cant't alloc memory\n", STAGE);
      result = ERR_NOMEM;
    }
  }
  if (result == 0) {
    const frame_stream s{in.get(), in_place ? in.get() : out.get(),
                         in_place ? path : out_path, in_place};
    result = frame_loop(s, encoder.get(), info, frame.get(), stop, tam);
  }
  encoder.reset();
  if (out) result = close_written(out, out_path, result);
  if (in_place) return close_written(in, path, result);
  in.reset();  // only read: its close cannot lose data
  return result;
}

// Cuts the file to the Speex bytes, or empties it after a failure. A missing
// file is left missing; its error was already reported by the open.
int32_t truncate_in_place(const char* path, int32_t result) {
  if (truncate64(path, result >= 0 ? result : 0) == 0 || result < 0) return result;
  result = errno_result();
  std::fprintf(stderr, "%s: can't truncate %s\n", STAGE, path);
  return result;
}

}  // namespace

int32_t speex_codec_limit(uint32_t limit_kb, int tam) {
  codec_info info;
  const bool known = CodecWrapper_GetCodecInfo(CODEC_SPEEX, &info) == 0;
  // A frame size of 0 bytes gives no ratio; treated like missing information.
  const uint32_t record_bytes = known ? info.max_frame_bytes + static_cast<uint32_t>(tam) : 0;
  if (record_bytes == 0) {
    std::fprintf(stderr, "%s: can't get encoder-info\n", "speex_codec_limit");
    return ERR_CODEC;
  }
  return static_cast<int32_t>(((limit_kb * samples_per_frame(info)) / record_bytes) * 2u);
}

int32_t speex_encoder(const char* path, const char* out_path, const volatile sig_atomic_t* stop,
                      int tam) {
  codec_info info;
  if (CodecWrapper_GetCodecInfo(CODEC_SPEEX, &info) != 0) {
    std::fprintf(stderr, "%s: can't get encoder-info\n", STAGE);
    return ERR_CODEC;
  }
  std::unique_ptr<uint8_t[]> frame;  // freed last, after the truncation
  int32_t result = encode_file(path, out_path, info, frame, stop, tam);
  if (out_path == nullptr) result = truncate_in_place(path, result);
  return result;
}
