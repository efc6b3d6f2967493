#include "loaders/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

void close_module(void* library) {
  if (library != nullptr) dlclose(library);
}

std::string program_file() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < path.size()) {
      path.resize(static_cast<size_t>(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::vector<std::string> module_paths(const char* file) {
  const std::string program = program_file();
  const size_t slash = program.rfind('/');
  if (slash == std::string::npos) return {};
  const std::string dir = program.substr(0, slash + 1);
  return {dir + file, dir + "../lib/voxlathe/" + file};
}

void* open_module(const char* file, int flags, std::string* why) {
  const std::vector<std::string> paths = module_paths(file);
  if (paths.empty()) {
    *why = std::string("the program's directory is unknown: ") + std::strerror(errno);
    return nullptr;
  }
  // A path that holds no file sends the search on; any other failure is
  // the module's and ends it, with the loader's own words.
  for (const std::string& path : paths) {
    if (access(path.c_str(), F_OK) != 0 && &path != &paths.back()) continue;
    if (void* library = dlopen(path.c_str(), flags)) return library;
    const char* error = dlerror();
    *why = error ? error : path + ": cannot be loaded";
    return nullptr;
  }
  return nullptr;
}
