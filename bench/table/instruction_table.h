// The section of instruction counts: the main conversions on the build's own
// architecture (callgrind) and on the device's, armhf with and without NEON
// and arm64, from the cross builds under qemu-user.
#pragma once

#include <string>

// Where the programs are: the native build, and the cross builds (empty
// when there is none; its columns then say so).
struct instruction_builds {
  std::string native, armhf, arm64;
};

// The heading the section starts with.
inline constexpr const char* INSTRUCTION_HEADING = "## Instructions per input sample\n\n";

// The section in Markdown, the machine line given under its heading; inputs
// are made in data_dir, and runs counted at most `parallel` at a time.
std::string instruction_section(const instruction_builds& builds, const std::string& data_dir,
                                int parallel, const std::string& machine);
