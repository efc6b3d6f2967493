// The program's modules: shared objects opened by their full path beside
// the running program, then in lib/voxlathe/ of the installed layout; each
// loader keeps its own open flags and messages.
#pragma once

#include <string>
#include <vector>

#include "shared/owners.h"

void close_module(void* library);
using scoped_module = owner<void, close_module>;

// The running program's own file (/proc/self/exe, which qemu-user also
// gives its guest), or empty when it cannot be told.
std::string program_file();

// Where the module `file` may lie, in the order it is looked for: beside the
// program, then ../lib/voxlathe/ from there. Empty when the program's
// directory cannot be told.
std::vector<std::string> module_paths(const char* file);

// Opens the module `file` at the first of its paths that holds a file, with
// the dlopen flags given. Neither the environment nor the working directory
// plays a part: a search through them could run any file planted there. On
// failure returns null with the loader's reason, which names the path, in
// *why.
void* open_module(const char* file, int flags, std::string* why);
