// The benchmark table of whole conversions: voxlathe beside the ffmpeg tool
// on the same inputs, beside a decode-only floor and a sum-of-parts floor,
// with the peak resident memory of each; then start-up, memory on long and
// hostile inputs, system-call counts, and instruction counts here and on the
// device's architectures (--armhf and --arm64 name the cross builds,
// --ffmpeg-armhf and --ffmpeg-arm64 the roots of Debian's ffmpeg counted
// beside them, --qemu-plugin the counting plug-in, --cpu-prefixes qemu's
// prefixes of CPUs; --only instructions makes that section alone). Prints Markdown on standard
// output (and into --markdown FILE); progress goes to standard error.
//
// usage: bench_table [--pairs N] [--startup-pairs N] [--markdown FILE] [--commit TEXT]
//                    [--armhf DIR] [--arm64 DIR] [--ffmpeg-armhf DIR] [--ffmpeg-arm64 DIR]
//                    [--qemu-plugin FILE] [--cpu-prefixes DIR] [--only instructions]
// (5 pairs a row and 200 start-up pairs by default)
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/table/inputs.h"
#include "bench/table/instruction_table.h"
#include "bench/table/markdown.h"
#include "bench/table/processes.h"

namespace {

struct table_input {
  const char* label;
  const char* file;  ///< a recipe's name in inputs.cpp
  bool mp3;
};

constexpr table_input TABLE_INPUTS[] = {
    {"WAV 44.1 kHz stereo, 10 min", "speech-44k1-stereo-600s.wav", false},
    {"WAV 16 kHz mono, 10 min", "speech-16k-mono-600s.wav", false},
    {"MP3 128 kbit/s 44.1 kHz stereo, 10 min", "speech-44k1-stereo-128k-600s.mp3", true},
    {"MP3 64 kbit/s 22.05 kHz mono, 10 min", "speech-22k05-mono-64k-600s.mp3", true},
    {"greeting WAV 44.1 kHz stereo, 10 s", "greeting-44k1-stereo-10s.wav", false},
    {"greeting MP3 128 kbit/s 44.1 kHz stereo, 10 s", "greeting-44k1-stereo-128k-10s.mp3", true},
};

constexpr int FFMPEG_ARGS = 16;

// A voxlathe type and the ffmpeg tool's nearest conversion (its output
// options); normalized runs stand beside the same plain conversion.
struct output_type {
  int type;
  const char* label;
  const char* ffmpeg[FFMPEG_ARGS];
};

constexpr output_type OUTPUT_TYPES[] = {
    {0, "0 PCM 16k", {"-ar", "16000", "-ac", "1", "-f", "s16le"}},
    {1, "1 G.722", {"-c:a", "g722", "-ar", "16000", "-ac", "1", "-f", "g722"}},
    {4, "4 PCM 8k", {"-ar", "8000", "-ac", "1", "-f", "s16le"}},
    {5, "5 Speex", {"-c:a", "libspeex", "-ar", "8000", "-ac", "1", "-b:a", "8k", "-f", "ogg"}},
    {8, "8 A-law", {"-ar", "8000", "-ac", "1", "-f", "alaw"}},
    // libopus takes no 32 kHz; 48 kHz keeps the band of 32 kHz CELT. 62.4
    // kbit/s constant is CELT's 39-byte frames every 5 ms.
    {10,
     "10 CELT",
     {"-c:a", "libopus", "-application", "lowdelay", "-frame_duration", "5", "-ar", "48000", "-ac",
      "1", "-b:a", "62400", "-vbr", "off", "-f", "ogg"}},
};

// The in-process parts of one conversion, in ms (floor_parts' line).
struct parts {
  double mix = 0, resample = 0, encode = 0, gain = 0, write = 0;
  long long bytes = 0;
};

struct row_result {
  const table_input* input;
  const output_type* type;
  bool normalize;
  double vox_ms, ffmpeg_ms, floor_ms;
  long vox_kib, ffmpeg_kib;
  int vox_status, ffmpeg_status;
  parts p;
};

struct settings {
  int pairs = 5;
  int startup_pairs = 200;
  std::string markdown;
  std::string commit = "unknown";
  instruction_builds counting;  ///< the cross builds and the peers, when there are
  bool instructions_only = false;
};

struct context {
  settings s;
  std::string bin;   ///< the build directory: voxlathe and the floor programs
  std::string data;  ///< bench-data/ in it
  std::string voxlathe;
  std::string ffmpeg, strace, true_program;
  std::string load_at_start;
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_table: %s\n", what.c_str());
  std::exit(1);
}

std::string program_dir() {
  char buf[4096];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) fail("can't read /proc/self/exe");
  const std::string path(buf, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/'));
}

std::string ms(double v) {
  if (v == 0) return "-";
  return format(v < 10 ? "%.2f" : v < 100 ? "%.1f" : "%.0f", v);
}

std::string ratio(double a, double b) { return b > 0 ? format("%.2f", a / b) : "-"; }
std::string mib(long kib) { return format("%.1f", kib / 1024.0); }

std::string joined(const std::vector<std::string>& argv) {
  std::string s;
  for (const std::string& a : argv) s += (s.empty() ? "" : " ") + a;
  return s;
}

std::string vox_output(const context& c) { return c.data + "/out-voxlathe.bin"; }
std::string ffmpeg_output(const context& c) { return c.data + "/out-ffmpeg.bin"; }

std::vector<std::string> voxlathe_argv(const context& c, const std::string& in, int type,
                                       bool normalize) {
  return {c.voxlathe,
          "-i",
          in,
          "-o",
          vox_output(c),
          "--type",
          std::to_string(type),
          normalize ? "+n" : "-n"};
}

std::vector<std::string> ffmpeg_argv(const context& c, const std::string& in,
                                     const output_type& t) {
  std::vector<std::string> argv = {c.ffmpeg, "-nostdin", "-y", "-loglevel", "error", "-i", in};
  for (const char* arg : t.ffmpeg)
    if (arg != nullptr) argv.push_back(arg);
  argv.push_back(ffmpeg_output(c));
  return argv;
}

std::vector<std::string> floor_argv(const context& c, const table_input& in,
                                    const std::string& path) {
  return {c.bin + (in.mp3 ? "/mp3_decode_floor" : "/wav_read_floor"), path};
}

std::map<int, parts> measure_parts(const context& c, const std::string& path) {
  std::vector<std::string> argv = {c.bin + "/floor_parts", c.data + "/out-parts.bin", path};
  for (const output_type& t : OUTPUT_TYPES) argv.push_back(std::to_string(t.type));
  std::string out;
  if (!capture_output(argv, &out, c.data + "/floor_parts.log"))
    fail("floor_parts failed on " + path + ", see " + c.data + "/floor_parts.log");
  std::map<int, parts> by_type;
  std::istringstream lines(out);
  int type;
  parts p;
  while (lines >> type >> p.mix >> p.resample >> p.encode >> p.gain >> p.write >> p.bytes)
    by_type[type] = p;
  return by_type;
}

// voxlathe, ffmpeg and the decode-only floor, one after the other, pairs
// times. Each writes a new file: freeing the last run's output is no part
// of a conversion.
row_result measure_row(const context& c, const table_input& in, const std::string& path,
                       const output_type& t, bool normalize, const parts& p) {
  const auto vox = voxlathe_argv(c, path, t.type, normalize);
  const auto ffmpeg = ffmpeg_argv(c, path, t);
  const auto floor = floor_argv(c, in, path);
  std::vector<double> vox_ms, ffmpeg_ms, floor_ms;
  row_result r{&in, &t, normalize, 0, 0, 0, 0, 0, 0, 0, p};
  for (int i = 0; i < c.s.pairs; ++i) {
    std::remove(vox_output(c).c_str());
    const process_result v = run_process(vox, c.data + "/voxlathe.log");
    std::remove(ffmpeg_output(c).c_str());
    const process_result f = run_process(ffmpeg, c.data + "/ffmpeg.log");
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

double parts_sum(const row_result& r) {
  return r.floor_ms + r.p.mix + r.p.resample + r.p.encode + (r.normalize ? r.p.gain : 0) +
         r.p.write;
}

std::string status_note(int status) {
  return status == 0 ? "" : " (exit " + std::to_string(status) + ")";
}

std::string conversion_table(const std::vector<row_result>& rows) {
  std::string md =
      header({"input", "type", "norm", "voxlathe ms", "ffmpeg ms", "vox/ffmpeg", "decode floor ms",
              "vox/decode", "mix ms", "resample ms", "encode ms", "gain ms", "write ms",
              "sum of parts ms", "vox/sum", "voxlathe MiB", "ffmpeg MiB"},
             3);
  for (const row_result& r : rows) {
    const double sum = parts_sum(r);
    md += cells({r.input->label, r.type->label, r.normalize ? "+n" : "-n",
                 ms(r.vox_ms) + status_note(r.vox_status),
                 ms(r.ffmpeg_ms) + status_note(r.ffmpeg_status), ratio(r.vox_ms, r.ffmpeg_ms),
                 ms(r.floor_ms), ratio(r.vox_ms, r.floor_ms), ms(r.p.mix), ms(r.p.resample),
                 ms(r.p.encode), ms(r.normalize ? r.p.gain : 0), ms(r.p.write), ms(sum),
                 ratio(r.vox_ms, sum), mib(r.vox_kib), mib(r.ffmpeg_kib)});
  }
  return md;
}

std::vector<row_result> measure_table(const context& c) {
  std::vector<row_result> rows;
  const size_t total = std::size(TABLE_INPUTS) * std::size(OUTPUT_TYPES) * 2;
  for (const table_input& in : TABLE_INPUTS) {
    const std::string path = bench_input(c.data, in.file);
    std::fprintf(stderr, "bench_table: parts of %s\n", in.label);
    const std::map<int, parts> by_type = measure_parts(c, path);
    for (const output_type& t : OUTPUT_TYPES) {
      const auto p = by_type.find(t.type);
      if (p == by_type.end()) fail("no parts for type " + std::to_string(t.type));
      for (bool normalize : {false, true}) {
        rows.push_back(measure_row(c, in, path, t, normalize, p->second));
        const row_result& r = rows.back();
        std::fprintf(
            stderr, "bench_table: [%zu/%zu] %s, type %d %s: voxlathe %.1f ms, ffmpeg %.1f ms\n",
            rows.size(), total, in.label, t.type, normalize ? "+n" : "-n", r.vox_ms, r.ffmpeg_ms);
      }
    }
  }
  return rows;
}

struct startup_figures {
  double help_ms = 0, true_ms = 0;
  long help_kib = 0, true_kib = 0;
  int help_status = 0;
};

// voxlathe -h against true, alternately.
startup_figures measure_startup(const context& c) {
  std::vector<double> help_ms, true_ms;
  startup_figures f;
  for (int i = 0; i < c.s.startup_pairs; ++i) {
    const process_result h = run_process({c.voxlathe, "-h"});
    const process_result t = run_process({c.true_program});
    help_ms.push_back(h.ms);
    true_ms.push_back(t.ms);
    f.help_kib = std::max(f.help_kib, h.peak_rss_kib);
    f.true_kib = std::max(f.true_kib, t.peak_rss_kib);
    if (h.status != 0) f.help_status = h.status;
  }
  f.help_ms = median(help_ms);
  f.true_ms = median(true_ms);
  return f;
}

std::string startup_section(const context& c, const startup_figures& f) {
  std::string md = "### Start-up\n\n";
  md += "Median of " + std::to_string(c.s.startup_pairs) + " pairs, run alternately.\n\n";
  md += header({"command", "ms", "peak MiB"});
  md += cells(
      {"`voxlathe -h`" + status_note(f.help_status), format("%.2f", f.help_ms), mib(f.help_kib)});
  md += cells({"`true`", format("%.2f", f.true_ms), mib(f.true_kib)});
  md += cells({"start-up (difference)", format("%.2f", f.help_ms - f.true_ms), ""});
  return md + "\n";
}

long long file_size(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

std::string memory_section(const context& c, const std::vector<row_result>& rows,
                           const startup_figures& startup) {
  struct memory_run {
    const char* label;
    const char* file;
    const char* normalize;
  };
  constexpr memory_run RUNS[] = {
      {"WAV 8 kHz mono, 10 s", "speech-8k-mono-10s.wav", "+n"},
      {"WAV 8 kHz mono, 10 s", "speech-8k-mono-10s.wav", "-n"},
      {"WAV 8 kHz mono, 2 h", "speech-8k-mono-7200s.wav", "+n"},
      {"WAV 8 kHz mono, 2 h", "speech-8k-mono-7200s.wav", "-n"},
      {"256 MiB of zeros (MP3 path)", "zeros-256MiB.bin", "+n"},
      {"MP3 of 10 s, then 64 MiB of zeros", "greeting-then-64MiB-zeros.mp3", "+n"},
  };
  std::string md = "### Peak resident memory\n\n";
  md += "Peak resident memory (ru_maxrss from wait4) of single conversions to G.722 (type 1).\n\n";
  md += header({"input", "norm", "exit status", "ms", "output bytes", "voxlathe MiB"}, 2);
  md += cells({"`voxlathe -h`", "", std::to_string(startup.help_status), ms(startup.help_ms), "",
               mib(startup.help_kib)});
  for (const memory_run& run : RUNS) {
    const std::string path = bench_input(c.data, run.file);
    const std::string out = c.data + "/out-memory.g722";
    std::remove(out.c_str());
    std::fprintf(stderr, "bench_table: memory on %s %s\n", run.label, run.normalize);
    const process_result r =
        run_process({c.voxlathe, "-i", path, "-o", out, "--type", "1", run.normalize},
                    c.data + "/voxlathe.log");
    md += cells({run.label, run.normalize, std::to_string(r.status), ms(r.ms),
                 std::to_string(std::max(0LL, file_size(out))), mib(r.peak_rss_kib)});
  }
  // The WAV conversions to types 0, 1, 4 and 8 are in the table already.
  const row_result* low = nullptr;
  const row_result* high = nullptr;
  for (const row_result& r : rows) {
    if (r.input->mp3 || r.type->type == 5 || r.type->type == 10) continue;
    if (!low || r.vox_kib < low->vox_kib) low = &r;
    if (!high || r.vox_kib > high->vox_kib) high = &r;
  }
  if (low && high) {
    md += "\nWAV conversions to types 0, 1, 4 and 8 in the table: from " + mib(low->vox_kib) +
          " MiB to " + mib(high->vox_kib) + " MiB (" + high->input->label + ", type " +
          high->type->label + " " + (high->normalize ? "+n" : "-n") + ").\n";
  }
  return md + "\n";
}

struct syscall_counts {
  long total = 0, reads = 0, writes = 0, lseeks = 0;
  double read_bytes = 0, written_bytes = 0;
  std::vector<std::pair<long, std::string>> by_name;  ///< most frequent first
};

bool is_read(const std::string& name) {
  return name == "read" || name == "pread64" || name == "readv" || name == "preadv" ||
         name == "preadv2";
}

bool is_write(const std::string& name) {
  return name == "write" || name == "pwrite64" || name == "writev" || name == "pwritev" ||
         name == "pwritev2";
}

// `strace -c -f` for the counts, then a trace of the reads and writes alone
// for the bytes they moved.
bool count_syscalls(const context& c, const std::vector<std::string>& argv, syscall_counts* out) {
  const std::string summary = c.data + "/strace-summary.txt", trace = c.data + "/strace-trace.txt";
  std::vector<std::string> counted = {c.strace, "-c", "-f", "-o", summary};
  counted.insert(counted.end(), argv.begin(), argv.end());
  if (run_process(counted).status != 0) return false;
  std::ifstream summary_file(summary);
  std::string line;
  while (std::getline(summary_file, line)) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string s; fields >> s;) f.push_back(s);
    if (f.size() < 5 || !std::isdigit(static_cast<unsigned char>(f[0][0]))) continue;
    const long calls = std::atol(f[3].c_str());
    const std::string& name = f.back();
    if (name == "total") {
      out->total = calls;
      continue;
    }
    out->by_name.emplace_back(calls, name);
    if (is_read(name)) out->reads += calls;
    if (is_write(name)) out->writes += calls;
    if (name == "lseek") out->lseeks += calls;
  }
  std::sort(out->by_name.rbegin(), out->by_name.rend());

  std::vector<std::string> traced = {
      c.strace,
      "-f",
      "-qq",
      "-o",
      trace,
      "-e",
      "signal=none",
      "-e",
      "trace=read,pread64,readv,preadv,preadv2,write,pwrite64,writev,pwritev,pwritev2"};
  traced.insert(traced.end(), argv.begin(), argv.end());
  if (run_process(traced).status != 0) return false;
  std::ifstream trace_file(trace);
  while (std::getline(trace_file, line)) {
    // "PID name(args...) = result"
    const size_t open = line.find('(');
    const size_t result = line.rfind(" = ");
    if (open == std::string::npos || result == std::string::npos) continue;
    std::string name = line.substr(0, open);
    name = name.substr(name.find_last_of(' ') + 1);
    const double bytes = std::atof(line.c_str() + result + 3);
    if (bytes <= 0) continue;
    if (is_read(name)) out->read_bytes += bytes;
    if (is_write(name)) out->written_bytes += bytes;
  }
  return true;
}

std::string per_32k(long calls, double bytes) {
  return bytes > 0 ? format("%.2f", calls / (bytes / 32768)) : "-";
}

std::string syscall_section(const context& c) {
  std::string md = "### System calls\n\n";
  if (run_process({c.strace, "-V"}).status != 0) {
    std::fprintf(stderr, "bench_table: no strace, system calls not counted\n");
    return md + "strace is not installed: not counted.\n\n";
  }
  const std::string wav = bench_input(c.data, "speech-44k1-stereo-600s.wav");
  const std::string mp3 = bench_input(c.data, "speech-44k1-stereo-128k-600s.mp3");
  const output_type& g722 = OUTPUT_TYPES[1];
  const output_type& speex = OUTPUT_TYPES[3];
  const std::vector<std::pair<std::string, std::vector<std::string>>> runs = {
      {"voxlathe WAV 44.1 kHz stereo → 1 G.722 +n", voxlathe_argv(c, wav, 1, true)},
      {"voxlathe WAV 44.1 kHz stereo → 1 G.722 -n", voxlathe_argv(c, wav, 1, false)},
      {"voxlathe WAV 44.1 kHz stereo → 5 Speex +n", voxlathe_argv(c, wav, 5, true)},
      {"voxlathe WAV 44.1 kHz stereo → 5 Speex -n", voxlathe_argv(c, wav, 5, false)},
      {"voxlathe MP3 128 kbit/s 44.1 kHz stereo → 1 G.722 +n", voxlathe_argv(c, mp3, 1, true)},
      {"ffmpeg WAV 44.1 kHz stereo → G.722", ffmpeg_argv(c, wav, g722)},
      {"ffmpeg WAV 44.1 kHz stereo → Speex", ffmpeg_argv(c, wav, speex)},
  };
  md +=
      "10-minute inputs; `strace -c -f` counts, and the bytes the reads and writes moved from a "
      "trace of those calls alone (read: read, pread64, readv, preadv; write: write, pwrite64, "
      "writev, pwritev).\n\n";
  md += header({"run", "system calls", "reads", "MiB read", "reads per 32 KiB", "writes",
                "MiB written", "writes per 32 KiB", "lseek", "most frequent"});
  for (const auto& [label, argv] : runs) {
    std::fprintf(stderr, "bench_table: system calls of %s\n", label.c_str());
    syscall_counts n;
    if (!count_syscalls(c, argv, &n)) {
      md += cells({label, "strace failed"});
      continue;
    }
    std::string frequent;
    for (size_t i = 0; i < n.by_name.size() && i < 4; ++i)
      frequent += (i ? ", " : "") + n.by_name[i].second + " " + std::to_string(n.by_name[i].first);
    md += cells({label, std::to_string(n.total), std::to_string(n.reads),
                 format("%.1f", n.read_bytes / (1 << 20)), per_32k(n.reads, n.read_bytes),
                 std::to_string(n.writes), format("%.1f", n.written_bytes / (1 << 20)),
                 per_32k(n.writes, n.written_bytes), std::to_string(n.lseeks), frequent});
  }
  return md + "\n";
}

std::string first_line(const std::vector<std::string>& argv) {
  std::string out;
  capture_output(argv, &out);
  return out.substr(0, out.find('\n'));
}

std::string ffmpeg_version(const context& c) {
  const std::string line = first_line({c.ffmpeg, "-version"});
  return line.substr(0, line.find(" Copyright"));
}

std::string cpu_model() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);)
    if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
  return "unknown CPU";
}

// The 1-minute load average: other work on the machine shows in the times.
std::string load_average() {
  std::ifstream loadavg("/proc/loadavg");
  std::string one;
  loadavg >> one;
  return one.empty() ? "unknown" : one;
}

std::string machine_line(const context& c) {
  struct utsname u {};
  uname(&u);
  return "Commit " + c.s.commit + "; " + cpu_model() + ", " +
         std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " CPUs, Linux " + u.release + "; " +
         ffmpeg_version(c) + "; load average " + c.load_at_start + " at the start.\n\n";
}

std::string notes(const context& c) {
  std::string md =
      "Times are wall-clock medians of " + std::to_string(c.s.pairs) +
      " runs per row, each from fork to wait4; voxlathe, ffmpeg and the decode floor run one after "
      "the other in every round, each writing a new output (the last run's is removed before, "
      "untimed). Memory is the largest ru_maxrss of the row's runs, as wait4 "
      "reports it; a forked child counts the runner's own few pages, so no figure falls below "
      "`true`'s.\n\n"
      "- **ffmpeg**: `ffmpeg -nostdin -y -loglevel error -i IN OPTIONS OUT` with OPTIONS per "
      "type: ";
  for (const output_type& t : OUTPUT_TYPES) {
    std::vector<std::string> options;
    for (const char* arg : t.ffmpeg)
      if (arg != nullptr) options.push_back(arg);
    md += std::string(t.type ? "; " : "") + std::to_string(t.type) + ": `" + joined(options) + "`";
  }
  md +=
      ". Type 10 is compared with Opus at 48 kHz (libopus takes no 32 kHz). Normalized rows stand "
      "beside the same plain conversion.\n"
      "- **decode floor**: a process that reads the WAV in 64 KiB reads and discards it "
      "(`wav_read_floor`), or parses and decodes the MP3 with the MP3 module's libavcodec build "
      "and discards the samples (`mp3_decode_floor`).\n"
      "- **parts**, measured in one process on the same audio (`floor_parts`), each part alone in "
      "blocks of 4096 values, median of 5: **mix** `convert_to_mono` (none for mono), **resample** "
      "the resampler at the type's rate, set-up and flush included (none at equal rates), "
      "**encode** the encoder alone (`g722_encode`, `alaw_encode_block`, Speex through the codec "
      "wrapper, CELT through the plug-in; PCM has none), **gain** the normalizer's peak statistics "
      "and a table gain over the final stream (+n rows; A-law takes no normalization), **write** "
      "one write() of the output's size into a new file, and its close. The MP3 decoder's "
      "float-to-16-bit "
      "conversion is in no part.\n"
      "- **sum of parts** = decode floor + mix + resample + encode + gain + write.\n\n";
  return md;
}

constexpr const char* USAGE =
    "usage: bench_table [--pairs N] [--startup-pairs N] [--markdown FILE] [--commit TEXT] "
    "[--armhf DIR] [--arm64 DIR] [--ffmpeg-armhf DIR] [--ffmpeg-arm64 DIR] [--qemu-plugin FILE] "
    "[--cpu-prefixes DIR] [--only instructions]";

int count_value(const std::string& value) {
  char* end = nullptr;
  const long n = std::strtol(value.c_str(), &end, 10);
  if (value.empty() || *end != '\0' || n < 1 || n > 100000) fail(USAGE);
  return static_cast<int>(n);
}

settings parse_settings(int argc, char** argv) {
  settings s;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) fail(USAGE);
    const std::string value = argv[++i];
    if (arg == "--pairs")
      s.pairs = count_value(value);
    else if (arg == "--startup-pairs")
      s.startup_pairs = count_value(value);
    else if (arg == "--markdown")
      s.markdown = value;
    else if (arg == "--commit")
      s.commit = value;
    else if (instruction_option(arg, value, &s.counting))
      continue;
    else if (arg == "--only" && value == "instructions")
      s.instructions_only = true;
    else
      fail(USAGE);
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  context c;
  c.s = parse_settings(argc, argv);
  c.bin = program_dir();
  c.data = c.bin + "/bench-data";
  c.voxlathe = c.bin + "/voxlathe";
  c.ffmpeg = find_program("ffmpeg");
  c.strace = find_program("strace");
  c.true_program = find_program("true");
  mkdir(c.data.c_str(), 0755);
  c.load_at_start = load_average();
  const auto start = std::chrono::steady_clock::now();

  std::string md;
  if (c.s.instructions_only) {
    md = machine_line(c);
  } else {
    const std::vector<row_result> rows = measure_table(c);
    std::fprintf(stderr, "bench_table: start-up\n");
    const startup_figures figures = measure_startup(c);
    const std::string startup = startup_section(c, figures);
    const std::string memory = memory_section(c, rows, figures);
    const std::string syscalls = syscall_section(c);
    md = "### Conversions\n\n" + machine_line(c) + conversion_table(rows) + "\n" + notes(c) +
         startup + memory + syscalls;
  }
  // Counted last and side by side: the counts are exact whatever the load,
  // the times above are not.
  const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  instruction_builds counting = c.s.counting;
  counting.native = c.bin;
  for (const output_type& t : OUTPUT_TYPES)
    for (const char* arg : t.ffmpeg)
      if (arg != nullptr) counting.ffmpeg_options[t.type].push_back(arg);
  md += instruction_section(counting, c.data, static_cast<int>(std::max(1L, cpus / 2)));
  const double minutes =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 60;
  md += format("The whole run took %.1f minutes; ", minutes) + "load average " + load_average() +
        " at the end.\n";
  std::fputs(md.c_str(), stdout);
  if (!c.s.markdown.empty()) {
    std::ofstream file(c.s.markdown);
    file << md;
    if (!file) fail("can't write " + c.s.markdown);
  }
  return 0;
}
