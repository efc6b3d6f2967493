// Descriptors 0, 1 and 2 as the program needs them before it opens a file.
#pragma once

#include <cstdint>

// Opens each of descriptors 0, 1 and 2 that is not open on null_path: 0 and
// 2 so that no file of the conversion takes their numbers and no message
// lands inside it, 1 read-only so that the result line still fails to be
// written, as it must when nobody can read the size. Returns 0, or minus the
// error number when null_path cannot be opened.
int32_t open_closed_standard_streams(const char* null_path = "/dev/null");
