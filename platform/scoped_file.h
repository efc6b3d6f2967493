// The owner of a C stream, shared by every layer that opens files.
#pragma once

#include <cstdio>
#include <memory>

struct file_closer {
  void operator()(FILE* f) const { std::fclose(f); }
};
// Closes on every path it is left on, without looking at the result: a
// written file is closed explicitly (release, then fclose) and its close
// checked, never left to this owner.
using scoped_file = std::unique_ptr<FILE, file_closer>;
