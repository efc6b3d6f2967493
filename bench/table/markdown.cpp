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

std::string ms(double v) {
  if (v == 0) return "-";
  return format(v < 10 ? "%.2f" : v < 100 ? "%.1f" : "%.0f", v);
}

std::string ratio(double a, double b) { return b > 0 ? format("%.2f", a / b) : "-"; }

std::string mib(long kib) { return format("%.1f", kib / 1024.0); }

std::string status_note(int status) {
  return status == 0 ? "" : " (exit " + std::to_string(status) + ")";
}
