// The audio the benchmark table converts, made on first use in one folder
// and kept there: espeak-ng speech repeated with sox (no dither, repeatable
// mode, so a rerun makes the same bytes), MP3s encoded by lame, and files of
// zeros for the hostile-input figures.
#pragma once

#include <string>

// The path of the input `name` in dir, made first (with what it is made
// from) when it is not there yet. Exits with a message when a tool fails.
std::string bench_input(const std::string& dir, const std::string& name);
