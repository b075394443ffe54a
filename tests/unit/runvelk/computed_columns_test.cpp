// The computed columns of gib: the one pass over rows of single values gives
// the table (and the failure) that the extension gives column by column, on
// generated tables and on the tables the one pass leaves alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/types/types_print.hpp"
#include "core/types/types_util/dtd.hpp"
#include "core/util/base/exn.hpp"
#include "io/tab2tbt.hpp"
#include "parser/velk_parser.hpp"
#include "runvelk/params.hpp"
#include "runvelk/runvelk.hpp"

namespace {

using namespace Types;

std::string rules(const dtd& d) {
  std::string out;
  for (const rule& r : d) out += r.first + " ! " + Types_print::ppscheme(r.second) + "\n";
  return out;
}

// A .tab text: the rules, then the header and the rows in columns of
// fixed width (12 characters) as the table files are laid out.
std::string table(const std::vector<std::string>& names, const std::string& sym,
                  const std::vector<std::string>& kinds, const std::vector<std::vector<std::string>>& rows) {
  const auto cell = [](const std::string& x) { return x + std::string(12 - x.size(), ' '); };
  std::string t = "<META!\nTABMENT ! ";
  for (size_t i = 0; i < names.size(); ++i) t += (i > 0 ? "," : "") + names[i];
  t += " " + sym + "\n";
  for (size_t i = 0; i < names.size(); ++i) t += names[i] + " ! " + kinds[i] + "\n";
  t += "!META>\n";
  for (size_t i = 0; i < names.size(); ++i) t += i + 1 < names.size() ? cell(names[i]).substr(0, 11) + "," : names[i];
  t += " " + sym + "\n\n";
  for (const std::vector<std::string>& row : rows) {
    for (const std::string& x : row) t += cell(x);
    t += "\n";
  }
  return t;
}

// named: under the tag of a file's name, as the runner reads a file.
std::string answer(const std::string& tab, bool named, const std::string& items, bool one_pass, bool& took) {
  took = false;
  try {
    const Tabment read = Tab2tbt::tab2tbt_t("", tab, false);
    const Tabment t = named ? Tag0("rows", read) : read;
    const tree_com s = Velk_parser::parse_string("gib " + items + "\n").as<tc_block_r>().body.at(0);
    const env e = Runvelk::toplevel_env(std::nullopt, t);
    const Tabment r = Runvelk::computed_columns(e, t, std::nullopt, s.as<tc_stroke_r>().parl, one_pass, &took);
    return Types_print::pptbt(r, true) + "\n" + rules(Runvelk::get_dtd(r, std::nullopt));
  } catch (const Velk::Exn& x) {
    return std::string("failure ") + x.identity() + ": " + x.text();
  }
}

std::vector<std::vector<std::string>> rows(int n, int keys) {
  std::vector<std::vector<std::string>> out;
  for (int i = 0; i < n; ++i)
    out.push_back({std::to_string((i * 7919) % (n + 13)), "w" + std::to_string(i % 5), std::to_string(i % keys)});
  return out;
}

const std::vector<std::string> abc{"A", "B", "C"};

}  // namespace

TEST(ComputedColumns, OnePassGivesTheTableOfTheExtension) {
  const struct {
    const char* what;
    std::string tab;
    std::string items;
    bool one_pass;  // the one pass makes the table
  } cases[] = {
      {"count and average", table(abc, "m", {"ZAHL", "WORT", "ZAHL"}, rows(200, 7)),
       "(C, N, D) m N := C ! ++1 D := A ! ++:", true},
      {"a bag of repeated rows", table(abc, "b", {"ZAHL", "WORT", "ZAHL"}, {{"1", "x", "2"}, {"1", "x", "2"}, {"3", "y", "2"}}),
       "(C, N, D) m N := C ! ++1 D := A ! ++:", true},
      {"a list, sums of arithmetic", table(abc, "l", {"ZAHL", "WORT", "ZAHL"}, rows(50, 3)),
       "(B, S, P) m S := A + C ! ++ P := A * 2 ! ++", true},
      {"a column named like a keyword", table({"SEL", "B", "C"}, "m", {"ZAHL", "WORT", "ZAHL"}, rows(40, 4)),
       "(C, N, D) m N := C ! ++1 D := SEL ! ++:", true},
      {"the average of words", table(abc, "m", {"ZAHL", "WORT", "ZAHL"}, rows(30, 3)),
       "(C, N, D) m N := C ! ++1 D := B ! ++:", true},
      {"one column", table(abc, "m", {"ZAHL", "WORT", "ZAHL"}, rows(30, 3)), "(C, N) m N := C ! ++1", false},
      {"one row", table(abc, "m", {"ZAHL", "WORT", "ZAHL"}, rows(1, 3)),
       "(C, N, D) m N := C ! ++1 D := A ! ++:", false},
      {"no rows", table(abc, "m", {"ZAHL", "WORT", "ZAHL"}, {}), "(C, N, D) m N := C ! ++1 D := A ! ++:", false},
      {"missing values", table(abc, "m", {"ZAHL", "WORT", "ZAHL"}, {{"1", "x", "2"}, {"2", "", "3"}, {"", "z", "2"}}),
       "(C, N, D) m N := C ! ++1 D := A ! ++:", false},
      {"a column that reads another computed one", table(abc, "m", {"ZAHL", "WORT", "ZAHL"}, rows(30, 3)),
       "(C, N, D) m N := C ! ++1 D := N + A ! ++", false},
      {"a computed column in place of a column", table(abc, "m", {"ZAHL", "WORT", "ZAHL"}, rows(30, 3)),
       "(C, A, D) m A := A + 1 ! ++ D := A ! ++:", false},
  };
  for (const auto& c : cases)
    for (const bool named : {false, true}) {
      bool took_general = false, took_fast = false;
      const std::string general = answer(c.tab, named, c.items, false, took_general);
      const std::string fast = answer(c.tab, named, c.items, true, took_fast);
      EXPECT_EQ(fast, general) << c.what << (named ? ", named" : "");
      EXPECT_FALSE(took_general) << c.what;
      EXPECT_EQ(took_fast, c.one_pass) << c.what << (named ? ", named" : "") << "\n" << general;
    }
}
