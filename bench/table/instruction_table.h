// The section of instruction counts: the main conversions on the build's own
// architecture (callgrind) and on the device's, armhf with and without NEON
// and arm64, from the cross builds under qemu-user; beside armhf with NEON
// and arm64, Debian's ffmpeg of those architectures on the same conversions.
#pragma once

#include <map>
#include <string>
#include <vector>

// Where the programs are: the native build, and the cross builds (empty
// when there is none; its columns then say so).
struct instruction_builds {
  std::string native, armhf, arm64;
  std::string qemu_plugin;                 ///< the counting plug-in; empty: qemu's exec log
  std::string ffmpeg_armhf, ffmpeg_arm64;  ///< roots of Debian's ffmpeg; empty: no peer
  /// A directory of qemu prefixes named after CPUs, each holding that CPU's
  /// proc/cpuinfo for the libraries that read it; empty for none.
  std::string cpu_prefixes;
  /// The ffmpeg tool's output options for each voxlathe type it has.
  std::map<int, std::vector<std::string>> ffmpeg_options;
};

// The heading the section starts with.
inline constexpr const char* INSTRUCTION_HEADING = "## Instructions per input sample\n\n";

// Takes the command-line option `name` (--armhf, --arm64, --qemu-plugin,
// --ffmpeg-armhf, --ffmpeg-arm64, --cpu-prefixes) with its value into
// *builds; false for any other name.
bool instruction_option(const std::string& name, const std::string& value,
                        instruction_builds* builds);

// The section in Markdown, the machine line given under its heading; inputs
// are made in data_dir, and runs counted at most `parallel` at a time.
std::string instruction_section(const instruction_builds& builds, const std::string& data_dir,
                                int parallel, const std::string& machine);
