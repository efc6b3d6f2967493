// Last words of a crashing process: the program name, the signal and a
// backtrace on standard error, then death by the same signal.
#pragma once

void install_crash_handler(const char* program);
