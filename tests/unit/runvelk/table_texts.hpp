// Pieces the runner's tests share: a .tab text made from names, kinds and
// rows, and the rules of a result as one text.
#pragma once

#include <string>
#include <vector>

#include "core/types/types.hpp"
#include "core/types/types_print.hpp"

namespace table_texts {

inline std::string rules(const Types::dtd& d) {
  std::string out;
  for (const Types::rule& r : d) out += r.first + " ! " + Types_print::ppscheme(r.second) + "\n";
  return out;
}

// A .tab text: the rules, then the header and the rows in columns of
// fixed width (12 characters) as the table files are laid out. A name
// ending in "?" is that of a column whose cells may be missing.
inline std::string table(const std::vector<std::string>& names, const std::string& sym,
                         const std::vector<std::string>& kinds,
                         const std::vector<std::vector<std::string>>& rows) {
  const auto cell = [](const std::string& x) { return x + std::string(12 - x.size(), ' '); };
  std::string t = "<META!\nTABMENT ! ";
  for (size_t i = 0; i < names.size(); ++i) t += (i > 0 ? "," : "") + names[i];
  t += " " + sym + "\n";
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string bare = names[i].back() == '?' ? names[i].substr(0, names[i].size() - 1) : names[i];
    t += bare + " ! " + kinds[i] + "\n";
  }
  t += "!META>\n";
  for (size_t i = 0; i < names.size(); ++i) t += i + 1 < names.size() ? cell(names[i]).substr(0, 11) + "," : names[i];
  t += " " + sym + "\n\n";
  for (const std::vector<std::string>& row : rows) {
    for (const std::string& x : row) t += cell(x);
    t += "\n";
  }
  return t;
}

}  // namespace table_texts
