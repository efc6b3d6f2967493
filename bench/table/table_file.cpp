#include "bench/table/table_file.h"

#include <fstream>
#include <sstream>

#include "bench/table/fail.h"
#include "bench/table/instruction_table.h"

namespace {

// The file's text up to its instruction section, empty when it has none.
std::string before_counts(const std::string& path) {
  std::ifstream file(path);
  if (!file) return "";
  std::ostringstream text;
  text << file.rdbuf();
  const std::string whole = text.str();
  const size_t at = whole.find(INSTRUCTION_HEADING);
  return at == std::string::npos ? "" : whole.substr(0, at);
}

}  // namespace

void write_table_file(const std::string& path, const std::string& md, bool counts_only) {
  std::string text = md;
  if (counts_only) {
    const std::string kept = before_counts(path);
    if (!kept.empty()) text = kept + md.substr(md.find(INSTRUCTION_HEADING));
  }
  std::ofstream file(path);
  file << text;
  if (!file) fail("can't write " + path);
}
