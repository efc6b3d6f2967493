// Seeds of the option target: argument vectors built from the words of the
// usage text, as the option table gives it, one NUL between arguments.
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "front/options.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/seed_files.h"

namespace {

using args = std::vector<std::string>;

// The option words of the help texts ("-i", "--type", "+n", "-n") and the
// type numbers listed in them ("0" to "11").
void words_of_usage(args* options, args* numbers) {
  for (size_t i = 0; const char* help = option_help(option_table, i); ++i) {
    std::string word;
    for (const char* p = help;; ++p) {
      const char c = *p;
      if (c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == '/' || c == ':') {
        if (!word.empty() && (word[0] == '-' || word[0] == '+')) options->push_back(word);
        if (c == ':' && !word.empty() && std::isdigit(static_cast<unsigned char>(word[0])))
          numbers->push_back(word);
        word.clear();
        if (c == '\0') break;
      } else {
        word += c;
      }
    }
  }
}

std::vector<uint8_t> joined(const args& a) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < a.size(); ++i) {
    if (i) bytes.push_back(0);
    bytes.insert(bytes.end(), a[i].begin(), a[i].end());
  }
  return bytes;
}

}  // namespace

int write_seeds(const std::string& dir) {
  args options, numbers;
  words_of_usage(&options, &numbers);
  const args values = {"in.wav", "0x5", "+5", "0X5", "=5", "-1", "4294967295", "4294967296",
                       "-2147483648", "00000000001", "0xffffffff", "-o"};
  std::vector<args> vectors = {{}, {"-h"}, {"-?"}, {"--help"}, {"-help"}, {"-h", "-?", "--help"},
                               {"-i", "-o"}, {"-i", "a", "-i", "b"}, {"in.wav"}, {""}};
  for (const std::string& o : options) {
    vectors.push_back({o});
    for (const std::string& v : values) {
      vectors.push_back({o, v});
      vectors.push_back({o + v});
    }
    std::string plus = o;
    plus[0] = '+';
    vectors.push_back({plus, "1"});
  }
  for (const std::string& t : numbers) {
    vectors.push_back({"-i", "msg.mp3", "-o", "msg.out", "--type", t, "--limit", "100", "-n"});
    vectors.push_back({"-imsg.wav", "-omsg.out", "--type" + t, "+n", "-h"});
  }
  int n = 0;
  for (const args& a : vectors) seeds::write_seed(dir, "args" + std::to_string(n++), joined(a));
  return n;
}
