// What the benchmark table's command line asks for.
#pragma once

#include <string>

#include "bench/table/instruction_table.h"

struct table_settings {
  int pairs = 5;            ///< rounds of each conversion row
  int startup_pairs = 200;  ///< rounds of `voxlathe -h` against `true`
  std::string markdown;     ///< also write the table into this file
  std::string commit = "unknown";
  instruction_builds counting;  ///< the cross builds and the peers, when there are
  bool instructions_only = false;
};

// The settings of argv; a wrong argument ends the run with the usage line.
table_settings parse_table_settings(int argc, char** argv);
