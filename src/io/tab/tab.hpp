// The plain-text table of the form "tab2022": a Tabment of value texts
// flattened into columns of cells, then written with a header line that spells
// out the nesting, and framed by the meta mode.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Tab {

// Blanks before and after every cell, and the widths of the left and right
// parts of the column's texts.
struct width {
  int64_t p = 0;
  int64_t s = 0;
  int64_t l = 0;
  int64_t r = 0;
  bool operator==(const width&) const = default;
};

using column = std::vector<Types::Tabment>;

struct tbl {
  std::vector<width> widths;
  Types::scheme names;
  std::vector<column> values;
};

tbl tbl_of_strtbt(const Types::Tabment& t);

template <class T>
std::vector<T> combmap2(const std::function<T(const T&, const T&)>& f, const std::vector<T>& xs,
                        const std::vector<T>& ys) {
  std::vector<T> out;
  const size_t n = std::min(xs.size(), ys.size());
  for (size_t k = 0; k < n; ++k) out.push_back(f(xs[k], ys[k]));
  for (size_t k = n; k < xs.size(); ++k) out.push_back(xs[k]);
  for (size_t k = n; k < ys.size(); ++k) out.push_back(ys[k]);
  return out;
}

std::string makestr_lr(int64_t p, int64_t s, int64_t wl, const std::string& left,
                       const std::string& right, int64_t wr);
std::string makestr_float(const width& w, const std::string& text);
std::string makestr_ratio(const width& w, const std::string& text);
std::string makestr_int(const width& w, const std::string& text);
std::string makestr_wide(const width& w, const std::string& text);
std::pair<std::string, std::string> split_spaces(const std::string& s);

// The header line (or nothing), two line feeds and the body.
std::string str_of_tbl(const tbl& t, bool with_header = true);
std::string tab_of_tbt(const Types::Tabment& t, bool with_header = true);
// The answer of the form "tab2022" under the meta mode.
std::string tab_fullstring_of_tbt(const std::string& meta, const Types::Tabment& t);

}  // namespace Tab
