/*
 * Builds the lines of a Markdown pipe table as strings that each end in a newline, so header and
 * rows can simply be concatenated.
 */
#include "bench/table/markdown.h"

#include <cstdio>

std::string format(const char* fmt, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, v);
  return buf;
}

std::string cells(const std::vector<std::string>& values) {
  std::string line = "|";
  for (const std::string& v : values) line += " " + v + " |";
  return line + "\n";
}

std::string header(const std::vector<std::string>& names, size_t text_columns) {
  std::string rule = "|";
  // Three names with text_columns 1 give |---|--:|--:|.
  for (size_t i = 0; i < names.size(); ++i) rule += i < text_columns ? "---|" : "--:|";
  return cells(names) + rule + "\n";
}
