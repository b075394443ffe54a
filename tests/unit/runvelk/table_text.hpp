// Table texts for the tests of reads that stream: the file's lines with
// their cells at the places of their columns.
#pragma once

#include <string>
#include <vector>

namespace runvelk_test {

// The cells of a line at the places of their columns: each but the last
// padded to 22 characters.
inline std::string aligned(const std::vector<std::string>& cells) {
  std::string line;
  for (size_t k = 0; k < cells.size(); ++k)
    line += k + 1 < cells.size() ? cells[k] + std::string(22 - cells[k].size(), ' ') : cells[k];
  return line;
}

// A table text: the rows' scheme under META rules (no META without a
// root), the names and symbol of the scheme line, the body's rows and the
// rules below the root (A and C integers, B a word, unless others given).
inline std::string table(const std::string& root, const std::vector<std::string>& names, const std::string& sym,
                         const std::vector<std::vector<std::string>>& rows,
                         const std::string& rules = "A ! ZAHL\nB ! WORT\nC ! ZAHL\n") {
  std::vector<std::string> head = names;
  for (size_t k = 0; k + 1 < head.size(); ++k) head[k] += ",";
  head.back() += " " + sym;
  std::string t = root.empty() ? "" : "<META!\nTABMENT ! " + root + "\n" + rules + "!META>\n";
  t += aligned(head) + "\n\n";
  for (const std::vector<std::string>& r : rows) t += aligned(r) + "\n";
  return t;
}

}  // namespace runvelk_test
