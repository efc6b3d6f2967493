// Whole conversions of ten minutes of MP3 speech, as processes: voxlathe
// beside the ffmpeg tool doing the same conversion, and beside a decode-only
// loop over the same file with the same libavcodec decoder (the floor no
// converter can beat). Each iteration times all three, so the ratios compare
// runs made under the same load. The benchmark's own time is voxlathe's.
//
// The inputs are made on first use in bench-data/ beside this program:
// espeak-ng speech repeated to ten minutes, encoded by LAME through ffmpeg.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

// Finds the directory of the running executable through Linux's /proc, so the input data and the
// voxlathe binary are located whatever the working directory is.
std::string program_dir() {
  std::vector<char> buf(4096);
  // readlink adds no terminator, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) throw std::runtime_error("readlink /proc/self/exe");
  std::string path(buf.data(), static_cast<size_t>(n));
  return path.substr(0, path.rfind('/'));
}

// Runs argv to its end with standard output and error discarded; true on
// exit status 0.
bool run(const std::vector<std::string>& argv) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    std::FILE* null = std::freopen("/dev/null", "w", stdout);
    (void)null;
    // Must follow the freopen: descriptor 2 copies whatever descriptor 1 refers to at this moment.
    dup2(STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Names without a slash, such as ffmpeg, are looked up in PATH; voxlathe's full path is used
    // as it stands.
    execvp(args[0], args.data());
    // Reached only when execvp fails. _exit skips the exit handlers and stdio buffers inherited
    // from the parent, and the status 127 makes run() return false there.
    _exit(127);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The time covers process creation, the program's start-up and the wait for its end. The error
// text reads argv[0] to argv[2], so a command needs at least three elements.
double timed_run(const std::vector<std::string>& argv) {
  const auto start = clock_type::now();
  if (!run(argv)) throw std::runtime_error("failed: " + argv[0] + " " + argv[1] + " " + argv[2]);
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

bool exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

const std::string& data_dir() {
  static const std::string dir = [] {
    const std::string d = program_dir() + "/bench-data";
    // Fails harmlessly when the directory is already there, as on every run after the first.
    mkdir(d.c_str(), 0755);
    return d;
  }();
  return dir;
}

// Ten minutes and a few seconds of speech at 44.1 kHz stereo.
const std::string& long_speech_wav() {
  static const std::string path = [] {
    const std::string voice = data_dir() + "/voice.wav";
    const std::string wav = data_dir() + "/speech-600s.wav";
    // A file left by an earlier run is reused by name alone; delete it to have it made again.
    // sox's repeat count leaves out the first play, so 58 gives 59 * 10.5 = about 620 s.
    if (!exists(wav)) {
      run({"espeak-ng", "-w", voice,
           "Hello. You have reached the voice mail of the front desk. Please leave a message "
           "after the tone. We will call you back as soon as possible. Thank you for calling, "
           "and have a nice day."});
      // About 10.5 s a repetition.
      if (!run({"sox", voice, "-r", "44100", "-c", "2", wav, "gain", "-3", "repeat", "58"}))
        throw std::runtime_error("sox failed");
    }
    return wav;
  }();
  return path;
}

// The numbers are strings because they go straight into ffmpeg's command line; name serves as both
// file name and label.
struct input_file {
  const char* name;
  const char* rate;
  const char* channels;
  const char* bitrate;
};

// conversions() addresses these entries by index with a fixed bound of 2, so a new entry needs
// that bound raised.
constexpr input_file kInputs[] = {
    {"44k1-stereo-128k", "44100", "2", "128k"},
    {"22k05-mono-64k", "22050", "1", "64k"},
};

std::string mp3_path(const input_file& in) {
  const std::string path = data_dir() + "/" + in.name + ".mp3";
  // The WAV is asked for only when the MP3 is missing, so once both MP3s exist neither espeak-ng
  // nor sox is run.
  if (!exists(path) &&
      !run({"ffmpeg", "-nostdin", "-y", "-i", long_speech_wav(), "-ar", in.rate, "-ac",
            in.channels, "-c:a", "libmp3lame", "-b:a", in.bitrate, path}))
    throw std::runtime_error("ffmpeg failed to make " + path);
  return path;
}

// The ffmpeg tool's command for the same output as a voxlathe type.
std::vector<std::string> ffmpeg_command(int type, const std::string& in, const std::string& out) {
  // Every output is mono. The -y matters because the output file is reused, and each case names
  // its format with -f because out.bin's extension tells ffmpeg nothing.
  std::vector<std::string> cmd = {"ffmpeg", "-nostdin", "-y", "-loglevel", "error", "-i", in,
                                  "-ac", "1"};
  switch (type) {
    case 0:
      cmd.insert(cmd.end(), {"-ar", "16000", "-f", "s16le"});
      break;
    case 1:
      cmd.insert(cmd.end(), {"-ar", "16000", "-c:a", "g722", "-f", "g722"});
      break;
    case 4:
      cmd.insert(cmd.end(), {"-ar", "8000", "-f", "s16le"});
      break;
    case 8:
      cmd.insert(cmd.end(), {"-ar", "8000", "-c:a", "pcm_alaw", "-f", "alaw"});
      break;
    // A type added to conversions() needs a case above, or its benchmark throws here.
    default:
      throw std::runtime_error("no ffmpeg equivalent");
  }
  cmd.push_back(out);
  return cmd;
}

// Parses and decodes the whole file with the converter's decoder and does
// nothing with the samples. Returns the seconds it took.
double decode_only(const std::string& path) {
  // The clock starts before the decoder is set up, so opening and allocating count, but there is
  // no process start in this figure.
  const auto start = clock_type::now();
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MP3);
  // libavcodec's free functions take the address of the pointer, so small lambdas adapt them to
  // unique_ptr, which also releases everything when a set-up check throws.
  auto free_context = [](AVCodecContext* c) { avcodec_free_context(&c); };
  std::unique_ptr<AVCodecContext, decltype(free_context)> context(avcodec_alloc_context3(codec),
                                                                   free_context);
  if (!context || avcodec_open2(context.get(), codec, nullptr) < 0)
    throw std::runtime_error("decoder");
  auto close_parser = [](AVCodecParserContext* p) { av_parser_close(p); };
  std::unique_ptr<AVCodecParserContext, decltype(close_parser)> parser(
      av_parser_init(AV_CODEC_ID_MP3), close_parser);
  auto free_packet = [](AVPacket* p) { av_packet_free(&p); };
  std::unique_ptr<AVPacket, decltype(free_packet)> packet(av_packet_alloc(), free_packet);
  auto free_frame = [](AVFrame* f) { av_frame_free(&f); };
  std::unique_ptr<AVFrame, decltype(free_frame)> frame(av_frame_alloc(), free_frame);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                       std::fclose);
  if (!parser || !packet || !frame || !file) throw std::runtime_error("decode set-up");

  // The extra bytes are there because libavcodec's readers may run past the end of the data they
  // are given.
  uint8_t window[4096 + AV_INPUT_BUFFER_PADDING_SIZE] = {};
  int64_t samples = 0;
  auto drain = [&] {
    while (avcodec_receive_frame(context.get(), frame.get()) == 0) {
      samples += frame->nb_samples;
      av_frame_unref(frame.get());
    }
  };
  size_t length = 0;
  bool ended = false;
  while (!ended || length > 0) {
    if (!ended) {
      const size_t got = std::fread(window + length, 1, 4096 - length, file.get());
      length += got;
      // A short read is not the end; only a read of nothing is. The parser is then called once
      // more, and a length of 0 tells it to release the frame it still holds.
      ended = got == 0;
    }
    uint8_t* data = nullptr;
    int size = 0;
    const int used = av_parser_parse2(parser.get(), context.get(), &data, &size, window,
                                      static_cast<int>(length), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (used < 0) break;
    length -= static_cast<size_t>(used);
    std::memmove(window, window + used, length);
    if (size > 0) {
      packet->data = data;
      packet->size = size;
      if (avcodec_send_packet(context.get(), packet.get()) == 0) drain();
    } else if (used == 0 && ended) {
      // With no more input, a parser that neither consumes nor yields anything would keep this
      // loop running forever.
      break;
    }
  }
  // A null packet switches the decoder to draining, so that frames it has held back come out in
  // the last drain().
  avcodec_send_packet(context.get(), nullptr);
  drain();
  benchmark::DoNotOptimize(samples);
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Arguments: input index, output type, normalizing (0 or 1).
void BM_convert(benchmark::State& state) {
  const input_file& in = kInputs[state.range(0)];
  const int type = static_cast<int>(state.range(1));
  const bool normalize = state.range(2) != 0;
  // Made before the loop, so the cost of creating inputs on first use is not timed.
  const std::string mp3 = mp3_path(in);
  const std::string out = data_dir() + "/out.bin";
  const std::string voxlathe = program_dir() + "/voxlathe";
  double vox_total = 0, ffmpeg_total = 0, floor_total = 0;
  for (auto _ : state) {
    const double vox = timed_run({voxlathe, "-i", mp3, "-o", out, "--type", std::to_string(type),
                                  normalize ? "+n" : "-n"});
    const double ffmpeg = timed_run(ffmpeg_command(type, mp3, out));
    const double floor = decode_only(mp3);
    // With UseManualTime this is the time reported; ffmpeg and the floor appear only in the
    // counters.
    state.SetIterationTime(vox);
    vox_total += vox;
    ffmpeg_total += ffmpeg;
    floor_total += floor;
  }
  state.SetLabel(std::string(in.name) + " type " + std::to_string(type) +
                 (normalize ? " normalized" : ""));
  // kAvgIterations divides by the iteration count: 6 s over 3 iterations shows as 2.
  state.counters["ffmpeg_s"] = benchmark::Counter(ffmpeg_total, benchmark::Counter::kAvgIterations);
  state.counters["floor_s"] = benchmark::Counter(floor_total, benchmark::Counter::kAvgIterations);
  // Ratios of totals, so they need no averaging. Below 1 voxlathe was faster: 1.5 s against 3 s
  // gives 0.5.
  state.counters["vs_ffmpeg"] = vox_total / ffmpeg_total;
  state.counters["vs_floor"] = vox_total / floor_total;
}

// Registers six runs per input, twelve in all: four types plain, and types 0 and 1 again with
// normalizing.
void conversions(benchmark::internal::Benchmark* b) {
  for (int input = 0; input < 2; ++input) {
    for (int type : {0, 1, 4, 8}) b->Args({input, type, 0});
    for (int type : {0, 1}) b->Args({input, type, 1});
  }
}

// The count is fixed at 3 because one iteration already converts ten minutes of audio twice and
// decodes it once.
BENCHMARK(BM_convert)
    ->Apply(conversions)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
