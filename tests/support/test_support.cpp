#include "support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>

#include "support/child_process.h"
#include "support/fixture_cache.h"
#include "support/wav_image.h"

namespace vt {
namespace {

std::vector<std::string>& temp_dirs() {
  static std::vector<std::string> dirs;
  return dirs;
}

void remove_temp_dirs() {
  for (const auto& d : temp_dirs()) {
    // With an error code remove_all reports failure instead of throwing, so one stubborn directory
    // neither ends the exit handler nor spares the others.
    std::error_code ec;
    std::filesystem::remove_all(d, ec);
  }
}

constexpr const char* SPEECH_TEXT =
    "Thank you for calling. All of our agents are busy at the moment. "
    "Please stay on the line, or leave a short message after the tone, "
    "and we will call you back as soon as possible.";

}  // namespace

std::string make_temp_dir() {
  char tmpl[] = "/tmp/voxlathe-test-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  // The empty() call has already constructed the static vector when the handler is registered.
  // Exit runs these in reverse order, so the handler still finds the vector alive. Only the first
  // directory registers it.
  if (temp_dirs().empty()) std::atexit(remove_temp_dirs);
  temp_dirs().push_back(tmpl);
  return tmpl;
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

std::vector<int16_t> le16_samples(const std::vector<uint8_t>& bytes, size_t from) {
  // An odd last byte is dropped: 7 bytes from 0 give 3 samples. The test on `from` keeps the
  // unsigned subtraction from wrapping when it lies past the end.
  std::vector<int16_t> s(from < bytes.size() ? (bytes.size() - from) / 2 : 0);
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<int16_t>(bytes[from + 2 * i] | (bytes[from + 2 * i + 1] << 8));
  return s;
}

std::vector<uint8_t> le16_bytes(const std::vector<int16_t>& samples) {
  std::vector<uint8_t> b;
  b.reserve(samples.size() * 2);
  for (int16_t v : samples) put_le(b, static_cast<uint16_t>(v), 2);
  return b;
}

std::vector<int16_t> read_pcm(const std::string& path) { return le16_samples(read_file(path)); }

void write_pcm(const std::string& path, const std::vector<int16_t>& samples) {
  write_file(path, le16_bytes(samples));
}

std::vector<uint8_t> wav_bytes(uint32_t rate, uint16_t channels,
                               const std::vector<int16_t>& interleaved) {
  return pcm_wav(rate, channels, 16, 2, le16_bytes(interleaved));
}

void write_wav(const std::string& path, uint32_t rate, uint16_t channels,
               const std::vector<int16_t>& interleaved) {
  write_file(path, wav_bytes(rate, channels, interleaved));
}

std::string speech_wav(uint32_t rate, int channels) {
  static std::mutex mu;
  static std::map<std::pair<uint32_t, int>, std::string> cache;
  // Held while the file is made too, so a second thread asking for the same speech waits and then
  // finds it in the map.
  std::lock_guard<std::mutex> lock(mu);
  auto key = std::make_pair(rate, channels);
  if (auto it = cache.find(key); it != cache.end()) return it->second;

  // The path of the voice file holds the hash of its own recipe and becomes an argument of sox
  // below. A changed text or a new espeak-ng therefore changes the recipe of each speech file made
  // from it.
  const std::string voice = cached_command_output({"espeak-ng", "-w", OUTPUT, SPEECH_TEXT},
                                                  "voice.wav");
  std::vector<std::string> cmd = {"sox", "-D", voice, "-b", "16", "-e", "signed-integer",
                                  "-r", std::to_string(rate), "-c", std::to_string(channels)};
  // sox writes a WAVE_FORMAT_EXTENSIBLE header for more than two channels;
  // keep the plain 44-byte layout by writing raw samples and framing them here.
  cmd.insert(cmd.end(), {"-t", "raw", OUTPUT});
  // The second channel is the first at 0.7 of its level, so the two can be told apart.
  if (channels == 2) {
    cmd.insert(cmd.end(), {"remix", "1", "1v0.7"});
  }
  cmd.insert(cmd.end(), {"rate", "-v", std::to_string(rate)});
  const std::string label =
      "speech-" + std::to_string(rate) + "-" + std::to_string(channels) + ".wav";
  // Runs on the temporary name that cached_file passes in; the raw file lies beside it and is
  // removed once framed.
  auto frame = [&](const std::string& wav) {
    const std::string raw = wav + ".raw";
    run_writing(cmd, raw);
    write_wav(wav, rate, static_cast<uint16_t>(channels), read_pcm(raw));
    std::remove(raw.c_str());
  };
  // cmd still holds OUTPUT here, not the raw path, so the recipe is the same in every process. The
  // framing is done outside sox and has to be named in the text to count in the hash.
  return cache[key] =
             cached_file(command_recipe(cmd) + "framed in a 44-byte WAV header\n", label, frame);
}

std::vector<int16_t> speech(uint32_t rate, int channels) {
  static std::map<std::pair<uint32_t, int>, std::vector<int16_t>> cache;
  const auto key = std::make_pair(rate, channels);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  return cache[key] = le16_samples(read_file(speech_wav(rate, channels)), 44);
}

const std::string& long_wav() {
  static const std::string path = cached_file(
      "48000 Hz, 2 channels, 300 s: value n is 8000 sin(0.01 n), truncated; 44-byte WAV header\n",
      "long.wav", [](const std::string& p) {
        // Interleaved, so consecutive values of one sine alternate between left and right. The
        // cache knows this formula only by the recipe text above: change both together, or an old
        // file is reused.
        std::vector<int16_t> s(48000u * 2 * 300);
        for (size_t i = 0; i < s.size(); ++i)
          s[i] = static_cast<int16_t>(8000 * std::sin(static_cast<double>(i) * 0.01));
        write_wav(p, 48000, 2, s);
      });
  return path;
}

namespace {

struct spawned {
  pid_t pid;
  int in_fd;  ///< the child's standard input, or -1 when it keeps the runner's
  int out_fd;
  int err_fd;
};

// Starts argv[0] (searched on PATH) with its standard output and error, and
// with_stdin its standard input, on pipes whose other ends are returned; in
// directory cwd unless that is empty.
spawned spawn(const std::vector<std::string>& argv, bool with_stdin, const std::string& cwd = "") {
  int out[2], err[2], in[2] = {-1, -1};
  if (pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC) || (with_stdin && pipe2(in, O_CLOEXEC)))
    throw std::runtime_error("pipe");
  const pid_t pid = start_child(argv, {in[0], out[1], err[1]}, cwd);
  if (pid < 0) throw std::runtime_error("fork");
  if (with_stdin) close(in[0]);
  close(out[1]);
  close(err[1]);
  return {pid, in[1], out[0], err[0]};
}

}  // namespace

run_result run_command(const std::vector<std::string>& argv, int timeout_s,
                       const std::string& stdin_data, const std::string& cwd) {
  const spawned child = spawn(argv, true, cwd);
  const pid_t pid = child.pid;
  if (!stdin_data.empty()) {
    ssize_t ignored = write(child.in_fd, stdin_data.data(), stdin_data.size());
    (void)ignored;
  }
  // Closed even when nothing was written, so a child that reads standard input sees its end rather
  // than waiting.
  close(child.in_fd);

  run_result result{0, {}, {}};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
  bool killed = false;
  pollfd fds[2] = {{child.out_fd, POLLIN, 0}, {child.err_fd, POLLIN, 0}};
  int open_fds = 2;
  while (open_fds > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    // An interrupted poll goes round again and meets the deadline check. The one-second cap also
    // keeps the value within int for a long timeout.
    if (poll(fds, 2, static_cast<int>(std::min<long long>(left, 1000))) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      // poll skips negative descriptors, which is how a finished pipe drops out. A hang-up still
      // leads to a read, since bytes may be left in the pipe; the read that returns 0 closes it.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_fds;
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  // A run past its deadline reports 128 + 9 = 137, the same as a child that something else killed
  // with SIGKILL.
  if (killed || WIFSIGNALED(status))
    result.status = 128 + (killed ? SIGKILL : WTERMSIG(status));
  else
    result.status = WEXITSTATUS(status);
  return result;
}

std::vector<std::string> program_argv(const std::string& program) {
  std::vector<std::string> words;
  const std::string emulator = VOXLATHE_EMULATOR;
  for (size_t at = 0; at < emulator.size();) {
    const size_t end = std::min(emulator.find('\t', at), emulator.size());
    if (end > at) words.push_back(emulator.substr(at, end - at));
    at = end + 1;
  }
  words.push_back(program);
  return words;
}

bool emulated() { return !std::string(VOXLATHE_EMULATOR).empty(); }

std::string program_shell_words(const std::string& program) {
  std::string line;
  for (const std::string& w : program_argv(program)) {
    if (!line.empty()) line += ' ';
    line += '\'';
    // A quote can't stand inside single quotes, so it closes them, adds an escaped quote and opens
    // them again: it's becomes 'it'\''s'.
    for (char c : w) line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}

namespace {
// The command line that runs the program at `program` with args.
std::vector<std::string> command_line(const std::string& program,
                                      const std::vector<std::string>& args) {
  std::vector<std::string> argv = program_argv(program);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}
}  // namespace

run_result run_voxlathe(const std::vector<std::string>& args, int timeout_s) {
  return run_command(command_line(VOXLATHE_BIN, args), timeout_s);
}

run_result run_voxlathe_in(const std::string& dir, const std::vector<std::string>& args,
                           const std::string& program) {
  // The child changes directory before it starts the program, so relative paths in args are looked
  // up in dir.
  return run_command(command_line(program, args), 120, "", dir);
}

running_process start_voxlathe(const std::vector<std::string>& args) {
  return start_command(command_line(VOXLATHE_BIN, args));
}

running_process start_command(const std::vector<std::string>& argv) {
  const spawned child = spawn(argv, false);
  return {child.pid, child.out_fd, child.err_fd};
}

std::string decoded_line(const std::string& in, const std::string& out, long size) {
  return "vox_lathe: " + in + " decoded to " + out + " (size: " + std::to_string(size) + ")\n";
}

std::string not_decoded_line(const std::string& in, const std::string& out) {
  return "vox_lathe: can't decode " + in + " to " + out + "\n";
}

namespace {
std::string read_to_end(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  close(fd);
  return s;
}
}  // namespace

run_result finish(running_process& p) {
  run_result r{0, {}, {}};
  r.err = read_to_end(p.err_fd);
  r.out = read_to_end(p.out_fd);
  int status = 0;
  waitpid(p.pid, &status, 0);
  // The same convention as run_command: a child ended by SIGTERM, 15, gives 143.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

long file_size(const std::string& path) {
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  // A missing file gives -1, which tells it from an empty one.
  return ec ? -1 : static_cast<long>(size);
}

bool wait_for_output(const std::string& path) {
  // 20000 rounds of 200 microseconds wait at least 4 seconds before giving up. A missing file and
  // an empty one both count as no output yet.
  for (int i = 0; i < 20000; ++i) {
    if (file_size(path) > 0) return true;
    usleep(200);
  }
  return false;
}

std::vector<int16_t> tone(uint32_t rate, double freq, double amplitude, size_t count) {
  std::vector<int16_t> s(count);
  // Rounds to nearest, where long_wav truncates. The amplitude must not exceed 32767 for the
  // result to fit a sample.
  for (size_t i = 0; i < count; ++i)
    s[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * freq * i / rate)));
  return s;
}

int peak(const std::vector<int16_t>& s) {
  int p = 0;
  // The result is an int because the peak can be 32768, from a sample of -32768.
  for (int16_t v : s) p = std::max(p, std::abs(static_cast<int>(v)));
  return p;
}

int64_t rounded_count(size_t n, uint32_t from, uint32_t to) {
  // 100 samples from 44100 to 16000 Hz make 36.28, so 36; a half rounds away from zero.
  return static_cast<int64_t>(std::llround(static_cast<double>(n) * to / from));
}

double snr_db(const int16_t* ref, const int16_t* test, size_t n) {
  double sig = 0, noise = 0;
  for (size_t i = 0; i < n; ++i) {
    double d = static_cast<double>(ref[i]) - test[i];
    sig += static_cast<double>(ref[i]) * ref[i];
    noise += d * d;
  }
  // Identical signals, and empty ones, get a finite 200 dB instead of a division by zero. A silent
  // ref with some noise gives minus infinity.
  if (noise == 0) return 200.0;
  return 10.0 * std::log10(sig / noise);
}

namespace {

// How much of ref finds the lag: a few hundred milliseconds of the loudest
// part tell the lag as surely as the whole signal, at a small part of the cost.
constexpr size_t ALIGN_EXCERPT = 4096;

struct products {
  int64_t xy = 0, xx = 0, yy = 0;
};

// Sums of products of ref[i] and test[i + lag] over the i in [from, to) that
// both signals hold. Integer sums: exact, and free to vectorize.
products correlate(const std::vector<int16_t>& ref, const std::vector<int16_t>& test,
                   size_t from, size_t to, long lag) {
  // These bounds keep i + lag inside test: at a lag of -3 the sum starts at i = 3. The caller must
  // keep `to` within ref, which isn't checked here.
  const long first = std::max(static_cast<long>(from), -lag);
  const long end = std::min(static_cast<long>(to), static_cast<long>(test.size()) - lag);
  products p;
  for (long i = first; i < end; ++i) {
    const int32_t x = ref[static_cast<size_t>(i)], y = test[static_cast<size_t>(i + lag)];
    // A product is at most 2^30 in size, so it fits int32_t before it joins the 64-bit sum.
    p.xy += x * y;
    p.xx += x * x;
    p.yy += y * y;
  }
  return p;
}

// Ranges from -1 to 1. Both energies must be above zero, which best_alignment makes sure of before
// it calls.
double correlation_of(const products& p) {
  return static_cast<double>(p.xy) /
         std::sqrt(static_cast<double>(p.xx) * static_cast<double>(p.yy));
}

// The start of the loudest ALIGN_EXCERPT samples of ref that stay inside
// test at every lag, or -1 when the signals are too short for one.
long loudest_excerpt(const std::vector<int16_t>& ref, const std::vector<int16_t>& test,
                     long max_lag) {
  // With 10000 samples in each and max_lag 100, starts run from 100 to 9900 - 4096 = 5804. The
  // last excerpt at the largest lag then ends at test[9999], and the first at the smallest lag
  // begins at test[0].
  const long last = std::min(static_cast<long>(ref.size()),
                             static_cast<long>(test.size()) - max_lag) -
                    static_cast<long>(ALIGN_EXCERPT);
  if (last < max_lag) return -1;
  int64_t energy = 0;
  for (long i = max_lag; i < max_lag + static_cast<long>(ALIGN_EXCERPT); ++i)
    energy += int32_t{ref[static_cast<size_t>(i)]} * ref[static_cast<size_t>(i)];
  long best = max_lag;
  int64_t best_energy = energy;
  for (long start = max_lag + 1; start <= last; ++start) {
    const int32_t out = ref[static_cast<size_t>(start - 1)];
    const int32_t in = ref[static_cast<size_t>(start) + ALIGN_EXCERPT - 1];
    // Slides the window by one sample, adding the one that enters and taking off the one that
    // leaves, so the search costs one step a start rather than 4096.
    energy += int64_t{in} * in - int64_t{out} * out;
    if (energy > best_energy) best = start, best_energy = energy;
  }
  return best;
}

}  // namespace

alignment best_alignment(const std::vector<int16_t>& ref, const std::vector<int16_t>& test,
                         int max_lag) {
  const long start = loudest_excerpt(ref, test, max_lag);
  const size_t from = start < 0 ? 0 : static_cast<size_t>(start);
  const size_t to = start < 0 ? ref.size() : from + ALIGN_EXCERPT;
  // -2 lies below any correlation, so the first lag with sound in both signals replaces it. If
  // none has, lag 0 and -2 come back as the sign that nothing could be compared.
  alignment best{0, -2.0};
  for (long lag = -max_lag; lag <= max_lag; ++lag) {
    const products p = correlate(ref, test, from, to, lag);
    if (p.xx == 0 || p.yy == 0) continue;
    const double c = correlation_of(p);
    // A positive lag means that test runs late: ref[i] matches test[i + lag]. On a tie the smaller
    // lag stays, since the search goes upward.
    if (c > best.correlation) best = {static_cast<int>(lag), c};
  }
  if (best.correlation > -2.0)
    best.correlation = correlation_of(correlate(ref, test, 0, ref.size(), best.lag));
  return best;
}

double aligned_snr_db(const std::vector<int16_t>& ref, const std::vector<int16_t>& test,
                      int lag) {
  std::vector<int16_t> a, b;
  for (size_t i = 0; i < ref.size(); ++i) {
    long j = static_cast<long>(i) + lag;
    // Samples without a partner are left out and count as neither signal nor noise. With no
    // overlap at all the result is the 200 dB that snr_db gives for empty input.
    if (j < 0 || j >= static_cast<long>(test.size())) continue;
    a.push_back(ref[i]);
    b.push_back(test[static_cast<size_t>(j)]);
  }
  return snr_db(a.data(), b.data(), a.size());
}

}  // namespace vt
