// The Markdown pieces of the benchmark table's sections.
#pragma once

#include <string>
#include <vector>

// v printed by the printf format fmt.
std::string format(const char* fmt, double v);

// One row of a table.
std::string cells(const std::vector<std::string>& values);

// The head of a table: the first `text_columns` columns aligned left, the
// figures right.
std::string header(const std::vector<std::string>& names, size_t text_columns = 1);
