// The file the benchmark table is kept in (doc/performance.md): the whole
// table from a full run, or, from a run of the instruction counts alone, a
// new instruction section in place of the file's own, the sections before
// it kept as they are.
#pragma once

#include <string>

// Writes md into path; with counts_only, md is the document's head and the
// instruction section, and an existing file keeps all before its section.
// A failed write ends the run.
void write_table_file(const std::string& path, const std::string& md, bool counts_only);
