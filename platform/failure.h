// The one way a failed step is reported: one line on standard error whose
// first field names the function that failed, and minus the error number.
#pragma once

// Prints "<owner>: can't <what> <path>\n" and returns minus errno, or -EIO
// when the failed call left errno at 0 (a short fwrite may). errno is read
// before anything is printed.
int report_failure(const char* owner, const char* what, const char* path);

// minus errno, -EIO when it is 0.
int errno_result();
