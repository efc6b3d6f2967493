#include "bench/table/fail.h"

#include <cstdio>
#include <cstdlib>

void fail(const std::string& what) {
  std::fprintf(stderr, "bench_table: %s\n", what.c_str());
  std::exit(1);
}
