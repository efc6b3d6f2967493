/*
 * Makes files on demand and finds them again by a hash of the text that describes them. The hash
 * gives a stem in the fixture directory, and the finished file, its lock and its half-written form
 * all take their names from that stem. A file already under its final name is returned without
 * touching the lock. Command output takes the same path, with a recipe built from the arguments
 * and from the program that PATH leads to.
 */
#include "support/fixture_cache.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "support/test_support.h"

namespace vt {
namespace {

// FNV-1a: enough to tell recipes apart, and the same on every host.
uint64_t recipe_hash(const std::string& text) {
  uint64_t h = 0xcbf29ce484222325u;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3u;
  }
  return h;
}

const std::string& fixture_dir() {
  static const std::string dir = [] {
    std::filesystem::create_directories(VOXLATHE_FIXTURES);
    return std::string(VOXLATHE_FIXTURES);
  }();
  return dir;
}

// A lock on one fixture's name, held while it is made.
class name_lock {
 public:
  explicit name_lock(const std::string& path)
      : fd_(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ < 0) throw std::runtime_error("cannot open " + path);
    // A signal can interrupt the wait with EINTR, which only starts it again; any other error
    // throws.
    while (flock(fd_, LOCK_EX) != 0)
      if (errno != EINTR) throw std::runtime_error("cannot lock " + path);
  }
  // Closing the descriptor drops the lock. O_CLOEXEC keeps a tool started meanwhile from holding
  // it on after its exec.
  ~name_lock() { close(fd_); }
  name_lock(const name_lock&) = delete;
  name_lock& operator=(const name_lock&) = delete;

 private:
  int fd_;
};

// The program that execvp would run for name, or "" when PATH has none.
std::string program_on_path(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  // An empty entry means the current directory, and `<=` lets one at the end count: "/bin:" tries
  // "/bin", then ".".
  for (size_t at = 0; at <= dirs.size();) {
    size_t end = dirs.find(':', at);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = (end > at ? dirs.substr(at, end - at) : ".") + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return "";
}

}  // namespace

std::string cached_file(const std::string& recipe, const std::string& label,
                        const std::function<void(const std::string& path)>& make) {
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016" PRIx64, recipe_hash(recipe));
  const std::string stem = fixture_dir() + "/" + hash;
  const std::string path = stem + "-" + label;
  if (file_exists(path)) return path;

  const name_lock lock(stem + ".lock");
  if (file_exists(path)) return path;  // made by another process meanwhile
  const std::string part = path + "." + std::to_string(getpid()) + ".part";
  try {
    make(part);
  } catch (...) {
    // The unwinding then releases the lock, so the next caller can try again from the start.
    std::remove(part.c_str());
    throw;
  }
  if (std::rename(part.c_str(), path.c_str()) != 0)
    throw std::runtime_error("cannot rename " + part + " to " + path);
  return path;
}

std::string command_recipe(const std::vector<std::string>& argv) {
  std::string recipe;
  // The newline keeps {"ab", "c"} and {"a", "bc"} apart. An empty argv throws at the at(0) below.
  for (const std::string& a : argv) recipe += a + '\n';
  const std::string program = program_on_path(argv.at(0));
  struct stat st {};
  if (!program.empty() && stat(program.c_str(), &st) == 0)
    recipe += program + " " + std::to_string(st.st_size) + " " + std::to_string(st.st_mtime);
  return recipe;
}

void run_writing(const std::vector<std::string>& argv, const std::string& path) {
  std::vector<std::string> run = argv;
  // Only an argument that equals OUTPUT as a whole is replaced, not one that contains it.
  for (std::string& a : run)
    if (a == OUTPUT) a = path;
  const run_result r = run_command(run);
  if (r.status != 0) throw std::runtime_error(argv[0] + " failed: " + r.err);
}

std::string cached_command_output(const std::vector<std::string>& argv, const std::string& label) {
  return cached_file(command_recipe(argv), label,
                     [&](const std::string& path) { run_writing(argv, path); });
}

}  // namespace vt
