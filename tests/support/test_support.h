// Helpers shared by the tests: files, real speech, running processes under a
// time limit, test signals, and comparing audio.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/file_bytes.h"

namespace vt {

// The stop flag of a conversion or pass that nothing stops.
inline volatile sig_atomic_t no_stop = 0;

// A fresh directory, removed with its contents when the test process exits.
std::string make_temp_dir();

bool file_exists(const std::string& path);

// Raw little-endian 16-bit PCM: the samples in bytes from byte `from` on
// (an odd last byte is no sample), and the bytes of samples.
std::vector<int16_t> le16_samples(const std::vector<uint8_t>& bytes, size_t from = 0);
std::vector<uint8_t> le16_bytes(const std::vector<int16_t>& samples);
std::vector<int16_t> read_pcm(const std::string& path);
void write_pcm(const std::string& path, const std::vector<int16_t>& samples);

// A canonical 44-byte-header PCM WAV file.
std::vector<uint8_t> wav_bytes(uint32_t rate, uint16_t channels,
                               const std::vector<int16_t>& interleaved);
void write_wav(const std::string& path, uint32_t rate, uint16_t channels,
               const std::vector<int16_t>& interleaved);

// Real speech spoken by espeak-ng, converted by sox to the rate and channel
// count (a second channel carries the same voice, slightly quieter). Made once
// per build directory.
std::vector<int16_t> speech(uint32_t rate, int channels = 1);
std::string speech_wav(uint32_t rate, int channels = 1);

// Five minutes of a 48 kHz stereo tone: long enough to be caught while it is
// being converted. Made once per build directory.
const std::string& long_wav();

struct run_result {
  int status;       ///< exit code 0..255, or 128 + signal number
  std::string out;  ///< standard output
  std::string err;  ///< standard error
};

// Runs argv[0] (searched on PATH) with a time limit; a process still running
// at the limit is killed and reported with status 128 + SIGKILL.
run_result run_command(const std::vector<std::string>& argv, int timeout_s = 120,
                       const std::string& stdin_data = "", const std::string& cwd = "");
run_result run_voxlathe(const std::vector<std::string>& args, int timeout_s = 120);
// The program, or a copy of it at `program`, run in directory dir, where
// relative paths and its defaults resolve.
run_result run_voxlathe_in(const std::string& dir, const std::vector<std::string>& args,
                           const std::string& program = VOXLATHE_BIN);

// The program's line on standard output after a conversion, and after a
// failed one.
std::string decoded_line(const std::string& in, const std::string& out, long size);
std::string not_decoded_line(const std::string& in, const std::string& out);

// The words that start program, a build of voxlathe: the emulator of a cross
// build first (none natively), then the program's path. Every start of the
// program goes through them; the shell form is quoted for sh -c.
std::vector<std::string> program_argv(const std::string& program);
std::string program_shell_words(const std::string& program);
// True in a cross build, whose programs run under the emulator.
bool emulated();

// A conversion left running, for tests that signal it while it works.
struct running_process {
  int pid;
  int out_fd;
  int err_fd;
};
running_process start_voxlathe(const std::vector<std::string>& args);
// argv[0], searched on PATH, left running in the same way.
running_process start_command(const std::vector<std::string>& argv);
// Reads both streams to their end and reaps the process.
run_result finish(running_process& p);

long file_size(const std::string& path);  ///< -1 when there is no such file
// Waits, at most about four seconds, until path holds at least one byte.
bool wait_for_output(const std::string& path);

// amplitude * sin(2 pi freq n / rate), rounded, for n in [0, count).
std::vector<int16_t> tone(uint32_t rate, double freq, double amplitude, size_t count);

// The largest magnitude in s.
int peak(const std::vector<int16_t>& s);

// What n values at rate `from` become at rate `to`: n * to / from, rounded.
int64_t rounded_count(size_t n, uint32_t from, uint32_t to);

// Signal to noise ratio of test against ref over n samples, in dB.
double snr_db(const int16_t* ref, const int16_t* test, size_t n);

struct alignment {
  int lag;             ///< test[i + lag] lines up with ref[i]
  double correlation;  ///< normalized cross-correlation over the whole overlap at that lag
};
// The lag in -max_lag..max_lag at which test best follows ref, found by
// correlating the loudest few thousand samples of ref against test; the
// correlation is then taken over all the samples the two share at that lag.
alignment best_alignment(const std::vector<int16_t>& ref, const std::vector<int16_t>& test,
                         int max_lag);

// snr_db of test against ref after shifting test by a.lag, over the overlap.
double aligned_snr_db(const std::vector<int16_t>& ref, const std::vector<int16_t>& test,
                      int lag);

}  // namespace vt
