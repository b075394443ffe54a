// The matrix printers.
#include "io/jpg/str_of_xxx.hpp"

#include <algorithm>
#include <cstdio>

namespace Str_of_xxx {

namespace {

template <class... A>
void appendf(std::string& out, const char* fmt, A... a) {
  // Bounds one formatted piece, not the whole text. A huge double under %f can need more than 300
  // characters and is then cut.
  char buf[160];
  const int n = std::snprintf(buf, sizeof buf, fmt, a...);
  // snprintf returns the length the full text would have had, so it is capped at the 159
  // characters really stored. A negative result is an error and appends nothing.
  if (n > 0) out.append(buf, static_cast<size_t>(std::min<int>(n, sizeof buf - 1)));
}

}  // namespace

std::string string_of_iaa(const matrix<int>& m) {
  std::string out;
  for (const auto& row : m) {
    out += '\t';
    // The width is a minimum: 5 becomes "  5 ", but 1234 becomes "1234 " and shifts the columns.
    for (const int x : row) appendf(out, "%3i ", x);
    out += '\n';
  }
  return out;
}

std::string string_of_faa(const matrix<double>& m) {
  std::string out;
  for (const auto& row : m) {
    out += '\t';
    for (const double x : row) appendf(out, "%3.2f ", x);
    out += '\n';
  }
  return out;
}

std::string string_of_iiiaa(const matrix<std::array<int, 3>>& m) {
  std::string out;
  for (const auto& row : m) {
    out += '\t';
    for (const auto& x : row) appendf(out, "%3i %3i %3i", x[0], x[1], x[2]);
    out += '\n';
  }
  return out;
}

std::string string_of_fffaa(const matrix<std::array<double, 3>>& m) {
  std::string out = "[";
  for (const auto& row : m) {
    out += '[';
    for (const auto& x : row) appendf(out, "%5f %5f %5f", x[0], x[1], x[2]);
    out += ']';
  }
  out += ']';
  return out;
}

}  // namespace Str_of_xxx
