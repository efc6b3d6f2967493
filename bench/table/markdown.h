// The Markdown pieces of the benchmark table's sections, and its figures as
// the tables print them.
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

// Milliseconds to three significant digits, "-" for none.
std::string ms(double v);

// a / b to two decimals, "-" when b is none.
std::string ratio(double a, double b);

// KiB as MiB to one decimal.
std::string mib(long kib);

// " (exit N)" beside a figure whose run failed, nothing for status 0.
std::string status_note(int status);
