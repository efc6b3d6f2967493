// A shared object planted where the program must never look for its
// modules: loaded, it says so on standard error.
#include <unistd.h>

namespace {

__attribute__((constructor)) void say_loaded() {
  static const char line[] = "planted module loaded\n";
  (void)!write(2, line, sizeof line - 1);
}

}  // namespace
