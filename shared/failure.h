// The one way a failed step is reported: one line on standard error whose
// first field names the function that failed, and minus the error number.
#pragma once

#include <string>

// Prints "<owner>: can't <what> <path>\n" and returns minus errno, or -EIO
// when the failed call left errno at 0 (a short fwrite may). errno is read
// before anything is printed.
int report_failure(const char* owner, const char* what, const char* path);

// minus errno, -EIO when it is 0.
int errno_result();

// A path as every message prints it: the control bytes 0x00 to 0x1F and
// 0x7F escaped (\n, \r, \t, else \xHH), so that a name cannot forge a line
// of its own; every other byte as it is. Null prints as "(null)".
std::string printable(const char* path);
