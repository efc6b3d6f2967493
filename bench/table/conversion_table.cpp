#include "bench/table/conversion_table.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

#include "bench/table/fail.h"
#include "bench/table/inputs.h"
#include "bench/table/markdown.h"
#include "bench/table/processes.h"

namespace {

constexpr table_input TABLE_INPUTS[] = {
    {"WAV 44.1 kHz stereo, 10 min", "speech-44k1-stereo-600s.wav", false},
    {"WAV 16 kHz mono, 10 min", "speech-16k-mono-600s.wav", false},
    {"MP3 128 kbit/s 44.1 kHz stereo, 10 min", "speech-44k1-stereo-128k-600s.mp3", true},
    {"MP3 64 kbit/s 22.05 kHz mono, 10 min", "speech-22k05-mono-64k-600s.mp3", true},
    {"greeting WAV 44.1 kHz stereo, 10 s", "greeting-44k1-stereo-10s.wav", false},
    {"greeting MP3 128 kbit/s 44.1 kHz stereo, 10 s", "greeting-44k1-stereo-128k-10s.mp3", true},
};

std::vector<std::string> floor_argv(const bench_programs& p, const table_input& in,
                                    const std::string& path) {
  return {p.bin + (in.mp3 ? "/mp3_decode_floor" : "/wav_read_floor"), path};
}

std::map<int, conversion_parts> measure_parts(const bench_programs& p, const std::string& path) {
  std::vector<std::string> argv = {p.bin + "/floor_parts", p.data + "/out-parts.bin", path};
  for (const compared_type& t : COMPARED_TYPES) argv.push_back(std::to_string(t.type));
  std::string out;
  if (!capture_output(argv, &out, p.data + "/floor_parts.log"))
    fail("floor_parts failed on " + path + ", see " + p.data + "/floor_parts.log");
  std::map<int, conversion_parts> by_type;
  std::istringstream lines(out);
  int type;
  conversion_parts parts;
  while (lines >> type >> parts.mix >> parts.resample >> parts.encode >> parts.gain >>
         parts.write >> parts.bytes)
    by_type[type] = parts;
  return by_type;
}

// voxlathe, ffmpeg and the decode-only floor, one after the other, pairs
// times. Each writes a new file: freeing the last run's output is no part
// of a conversion.
conversion_row measure_row(const bench_programs& p, int pairs, const table_input& in,
                           const std::string& path, const compared_type& t, bool normalize,
                           const conversion_parts& parts) {
  const auto vox = voxlathe_argv(p, path, t.type, normalize);
  const auto ffmpeg = ffmpeg_argv(p, path, t);
  const auto floor = floor_argv(p, in, path);
  std::vector<double> vox_ms, ffmpeg_ms, floor_ms;
  conversion_row r{&in, &t, normalize, 0, 0, 0, 0, 0, 0, 0, parts};
  for (int i = 0; i < pairs; ++i) {
    std::remove(voxlathe_output(p).c_str());
    const process_result v = run_process(vox, p.data + "/voxlathe.log");
    std::remove(ffmpeg_output(p).c_str());
    const process_result f = run_process(ffmpeg, p.data + "/ffmpeg.log");
    const process_result d = run_process(floor);
    if (d.status != 0) fail("decode floor failed on " + path);
    vox_ms.push_back(v.ms);
    ffmpeg_ms.push_back(f.ms);
    floor_ms.push_back(d.ms);
    r.vox_kib = std::max(r.vox_kib, v.peak_rss_kib);
    r.ffmpeg_kib = std::max(r.ffmpeg_kib, f.peak_rss_kib);
    if (v.status != 0) r.vox_status = v.status;
    if (f.status != 0) r.ffmpeg_status = f.status;
  }
  r.vox_ms = median(vox_ms);
  r.ffmpeg_ms = median(ffmpeg_ms);
  r.floor_ms = median(floor_ms);
  return r;
}

double parts_sum(const conversion_row& r) {
  return r.floor_ms + r.parts.mix + r.parts.resample + r.parts.encode +
         (r.normalize ? r.parts.gain : 0) + r.parts.write;
}

std::string table(const std::vector<conversion_row>& rows) {
  std::string md =
      header({"input", "type", "norm", "voxlathe ms", "ffmpeg ms", "vox/ffmpeg", "decode floor ms",
              "vox/decode", "mix ms", "resample ms", "encode ms", "gain ms", "write ms",
              "sum of parts ms", "vox/sum", "voxlathe MiB", "ffmpeg MiB"},
             3);
  for (const conversion_row& r : rows) {
    const double sum = parts_sum(r);
    md += cells({r.input->label, r.type->label, r.normalize ? "+n" : "-n",
                 ms(r.vox_ms) + status_note(r.vox_status),
                 ms(r.ffmpeg_ms) + status_note(r.ffmpeg_status), ratio(r.vox_ms, r.ffmpeg_ms),
                 ms(r.floor_ms), ratio(r.vox_ms, r.floor_ms), ms(r.parts.mix),
                 ms(r.parts.resample), ms(r.parts.encode), ms(r.normalize ? r.parts.gain : 0),
                 ms(r.parts.write), ms(sum), ratio(r.vox_ms, sum), mib(r.vox_kib),
                 mib(r.ffmpeg_kib)});
  }
  return md;
}

std::string notes(int pairs) {
  std::string md =
      "Times are wall-clock medians of " + std::to_string(pairs) +
      " runs per row, each from fork to wait4; voxlathe, ffmpeg and the decode floor run one after "
      "the other in every round, each writing a new output (the last run's is removed before, "
      "untimed). Memory is the largest ru_maxrss of the row's runs, as wait4 "
      "reports it; a forked child counts the runner's own few pages, so no figure falls below "
      "`true`'s.\n\n"
      "- **ffmpeg**: `ffmpeg -nostdin -y -loglevel error -i IN OPTIONS OUT` with OPTIONS per "
      "type: ";
  std::string per_type;
  for (const compared_type& t : COMPARED_TYPES)
    per_type += (per_type.empty() ? "" : "; ") + std::to_string(t.type) + ": `" +
                ffmpeg_options(t) + "`";
  md += per_type +
        ". Type 10 is compared with Opus at 48 kHz (libopus takes no 32 kHz). Normalized rows "
        "stand beside the same plain conversion.\n"
        "- **decode floor**: a process that reads the WAV in 64 KiB reads and discards it "
        "(`wav_read_floor`), or parses and decodes the MP3 with the MP3 module's libavcodec build "
        "and discards the samples (`mp3_decode_floor`).\n"
        "- **parts**, measured in one process on the same audio (`floor_parts`), each part alone "
        "in blocks of 4096 values, median of 5: **mix** `convert_to_mono` (none for mono), "
        "**resample** the resampler at the type's rate, set-up and flush included (none at equal "
        "rates), **encode** the encoder alone (`g722_encode`, `alaw_encode_block`, Speex through "
        "the codec wrapper, CELT through the plug-in; PCM has none), **gain** the normalizer's "
        "peak statistics and a table gain over the final stream (+n rows; A-law takes no "
        "normalization), **write** one write() of the output's size into a new file, and its "
        "close. The MP3 decoder's float-to-16-bit conversion is in no part.\n"
        "- **sum of parts** = decode floor + mix + resample + encode + gain + write.\n\n";
  return md;
}

}  // namespace

std::vector<conversion_row> measure_conversions(const bench_programs& p, int pairs) {
  std::vector<conversion_row> rows;
  const size_t total = std::size(TABLE_INPUTS) * std::size(COMPARED_TYPES) * 2;
  for (const table_input& in : TABLE_INPUTS) {
    const std::string path = bench_input(p.data, in.file);
    std::fprintf(stderr, "bench_table: parts of %s\n", in.label);
    const std::map<int, conversion_parts> by_type = measure_parts(p, path);
    for (const compared_type& t : COMPARED_TYPES) {
      const auto parts = by_type.find(t.type);
      if (parts == by_type.end()) fail("no parts for type " + std::to_string(t.type));
      for (bool normalize : {false, true}) {
        rows.push_back(measure_row(p, pairs, in, path, t, normalize, parts->second));
        const conversion_row& r = rows.back();
        std::fprintf(
            stderr, "bench_table: [%zu/%zu] %s, type %d %s: voxlathe %.1f ms, ffmpeg %.1f ms\n",
            rows.size(), total, in.label, t.type, normalize ? "+n" : "-n", r.vox_ms, r.ffmpeg_ms);
      }
    }
  }
  return rows;
}

std::string conversion_section(const std::vector<conversion_row>& rows, int pairs,
                               const std::string& machine) {
  return "## Conversions\n\n" + machine + table(rows) + "\n" + notes(pairs);
}
