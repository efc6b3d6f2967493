#include "front/driver.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <cstring>

#include "codec/speex_stage.h"
#include "conv/output_types.h"
#include "conv/vox_lathe.h"
#include "conv/wav_conv.h"
#include "front/options.h"
#include "front/signals.h"
#include "platform/crash_handler.h"

namespace {

constexpr int DRIVER_NO_SPEEX_STAGE = 12;

int decode_failed(int32_t r) {
  std::printf("vox_lathe: can't decode %s to %s\n", in_file, out_file);
  return r;
}

int32_t stage_one(uint32_t type, int normalize_on) {
  int32_t r = wav_conv(in_file, out_file, type, normalize_on, limit_kb, &stop_requested);
  if (r < 0) return decode_failed(r);
  if (r > 0) return r;
  r = vox_lathe(in_file, out_file, type, normalize_on, limit_kb, &stop_requested);
  if (r <= 0) return decode_failed(r == 0 ? -1 : r);
  return r;
}

}  // namespace

int voxlathe_main(int argc, char** argv) {
  install_crash_handler("voxlathe");
  install_signal_handlers();

  if (const char* bad = parse_options(option_table, argc, argv)) {
    std::fprintf(stderr, "\nvoxlathe: Argument: '%s'", bad);
    print_usage(argv[0]);
    return -1;
  }
  if (show_help) {
    print_usage(argv[0]);
    return 0;
  }
  if (static_cast<uint32_t>(out_type) > OUT_TYPE_MAX) {
    std::fprintf(stderr, "\nvoxlathe: invalid type: '%d'", out_type);
    return -1;
  }
  // libavcodec finds its decoders without set-up; only its own log must stay
  // off standard error, which carries voxlathe's messages alone.
  av_log_set_level(AV_LOG_QUIET);

  int final_stage = DRIVER_NO_SPEEX_STAGE;
  if (out_type == OUT_TYPE_TAM_SPEEX || out_type == OUT_TYPE_PURE_SPEEX) {
    const int tam = out_type == OUT_TYPE_TAM_SPEEX;
    if (limit_kb != 0) {
      const int32_t pcm_limit = speex_codec_limit(static_cast<uint32_t>(limit_kb), tam);
      if (pcm_limit < 0) return pcm_limit;
      limit_kb = pcm_limit;
    }
    final_stage = out_type;
    out_type = OUT_TYPE_PCM8K;
  }

  int32_t r = stage_one(static_cast<uint32_t>(out_type), normalize == 2 ? 1 : 0);
  if (r < 0) return r;

  if (final_stage != DRIVER_NO_SPEEX_STAGE) {
    r = speex_encoder(out_file, nullptr, &stop_requested, final_stage == OUT_TYPE_TAM_SPEEX);
    if (r < 0) {
      std::printf("vox_lathe: can't encode to speex %s (%s)\n", out_file, std::strerror(-r));
      return r;
    }
  }
  std::printf("vox_lathe: %s decoded to %s (size: %d)\n", in_file, out_file, r);
  return 0;
}
