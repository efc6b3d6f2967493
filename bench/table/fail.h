// The table's one way out when it cannot go on: a message on standard
// error and exit status 1, so that no table is written from a broken run.
#pragma once

#include <string>

[[noreturn]] void fail(const std::string& what);
