// Fixture files made once per build directory and shared by every test
// process: ctest runs each test in a process of its own, and speech, MP3 and
// long WAV files are too costly to make again in each.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vt {

// The path of the file that `recipe` describes, made first if it is not
// there. The recipe names everything that decides the file's bytes; its hash
// names the file, so a changed recipe makes a new file rather than reusing a
// stale one. `make` writes the file at the path it is given; the file is then
// renamed into place, so a process never sees half of it, and a lock keeps
// two processes from making the same file at once. `label` ends the file's
// name, for whoever looks into the directory.
std::string cached_file(const std::string& recipe, const std::string& label,
                        const std::function<void(const std::string& path)>& make);

// The recipe of a file made by running argv, a host tool searched on PATH,
// where the argument OUTPUT stands for the file: the arguments and the size
// and time of the tool's program, so that another version of it makes a new
// file.
inline constexpr const char* OUTPUT = "{output}";
std::string command_recipe(const std::vector<std::string>& argv);

// Runs argv with OUTPUT replaced by path; a failing run throws with its
// standard error.
void run_writing(const std::vector<std::string>& argv, const std::string& path);

// cached_file of what argv writes at OUTPUT.
std::string cached_command_output(const std::vector<std::string>& argv, const std::string& label);

}  // namespace vt
