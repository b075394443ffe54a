// Groups of rows summed and averaged over every kind of number: decimals
// summed in the order the gib merges them, exact ratios, integers beyond
// the machine's, negative and mixed columns, one row and none. Each
// program answers as the general way does (every fast way off), whether
// the rows are grouped as the file is read or over the table read whole.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/types/cmp_tab.hpp"
#include "core/util/fast_ways.hpp"
#include "core/util/run_limits.hpp"
#include "../scratch_dir.hpp"
#include "table_text.hpp"
#include "wired_suite.hpp"

namespace {

class Number_groups : public runvelk_test::Wired_suite {};

using runvelk_test::aligned;
using runvelk_test::table;

// The answer with its META rules, which name each column's kind.
std::string run(const std::string& program) { return Runvelk::run_string("tab", 100, "both", program); }

// The answer's text and the result's one-line text (or the failure).
std::string both(const std::string& program) {
  std::string flat;
  try {
    flat = Cmp_tab::ppflat(Runvelk::runtab(program));
  } catch (const std::exception& x) {
    flat = std::string("failure ") + x.what();
  }
  return run(program) + "\n" + flat;
}

void expect_as_general(const std::string& program, const std::string& what) {
  const std::string fast = both(program);
  std::string general;
  {
    const Fast_ways::switched_off off;
    general = both(program);
  }
  EXPECT_EQ(fast, general) << what << ": " << program;
}

std::vector<std::vector<std::string>> generated(int n, const std::function<std::vector<std::string>(int)>& row) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < n; ++i) rows.push_back(row(i));
  return rows;
}

// A text without META rules.
std::string plain(const std::vector<std::string>& names, const std::string& sym,
                  const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::string> head = names;
  for (size_t k = 0; k + 1 < head.size(); ++k) head[k] += ",";
  head.back() += " " + sym;
  std::string t = aligned(head) + "\n\n";
  for (const std::vector<std::string>& r : rows) t += aligned(r) + "\n";
  return t;
}

const std::vector<std::string> kpq{"K", "P", "Q"};
const std::string decimal_rules = "K ! WORT\nP ! PZAHL\nQ ! ZAHL\n";

// Decimals whose sum depends on the order they are added in: large and
// small magnitudes, negative ones and zeros of both signs.
std::vector<std::vector<std::string>> decimal_rows(int n) {
  static const char* const p[] = {"0.1",    "1e16",  "-1e16", "0.2",  "799.95", "-0.0", "0.3",
                                  "-12.75", "3.5e-7", "0.05", "1e16", "0.0",    "7.1",  "-3.3"};
  return generated(n, [](int i) {
    return std::vector<std::string>{"z" + std::to_string(i * 7 % 5), p[(i * 11) % 14], std::to_string(i % 9 - 4)};
  });
}

}  // namespace

TEST_F(Number_groups, SumsAndAveragesOfEveryNumberAnswerAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  const std::string big = "4611686018427387903";
  const struct {
    const char* what;
    std::string text;
  } tables[] = {
      {"decimals in a list", table("K,P,Q l", kpq, "l", decimal_rows(400), decimal_rules)},
      {"decimals in a bag (merged in the bag's order)", table("K,P,Q b", kpq, "b", decimal_rows(400), decimal_rules)},
      {"decimals in a set in order",
       table("K,P,Q m", kpq, "m",
             {{"a", "0.1", "1"}, {"a", "1e16", "2"}, {"a", "2.5", "3"}, {"b", "-0.0", "1"}, {"b", "-0.5", "2"}, {"c", "3", "1"}},
             decimal_rules)},
      {"negative decimals only", table("K,P,Q l", kpq, "l", {{"a", "-0.0", "-1"}, {"a", "-0.0", "-2"}, {"b", "-1.25", "-3"}},
                                       decimal_rules)},
      {"ratios", table("K,P,Q l", kpq, "l",
                       {{"a", "1/3", "1"}, {"a", "1/6", "2"}, {"b", "-2/7", "3"}, {"a", "1/2", "4"}, {"b", "2/7", "5"}},
                       "K ! WORT\nP ! RATIO\nQ ! ZAHL\n")},
      {"integers beyond the machine's",
       table("K,P,Q l", kpq, "l", {{"a", big, big}, {"a", big, "-" + big}, {"b", "-" + big, "1"}, {"a", big, big}},
             "K ! WORT\nP ! ZAHL\nQ ! ZAHL\n")},
      {"integers and decimals in one column", plain(kpq, "l", {{"a", "1", "1"}, {"a", "2.5", "2"}, {"b", "3", "3"},
                                                               {"a", "4", "4"}, {"b", "-0.25", "5"}, {"b", "7", "6"}})},
      {"sums that are integers in one group and decimals in another",
       plain(kpq, "l", {{"a", "1", "1"}, {"b", "2.5", "2"}, {"a", "4", "3"}, {"b", "1", "4"}, {"c", "-3", "5"}})},
      {"decimals and ratios in one column", plain(kpq, "l", {{"a", "1.5", "1"}, {"a", "1/3", "2"}, {"b", "2/3", "3"}, {"b", "0.5", "4"}})},
      {"words among decimals", plain(kpq, "l", {{"a", "1.5", "1"}, {"a", "x", "2"}, {"b", "2.5", "3"}, {"b", "si", "4"}})},
      {"one row", table("K,P,Q l", kpq, "l", {{"a", "2.25", "1"}}, decimal_rules)},
      {"no rows", table("K,P,Q l", kpq, "l", {}, decimal_rules)},
  };
  const char* programs[] = {
      "t.tab\ngib (K, P) m P := P ! ++\n",
      "t.tab\ngib (K, S, D, N) m S := P ! ++ D := P ! ++: N := P ! ++1\n",
      "t.tab\ngib (K, D) m D := P ! ++:\n",
      "t.tab\ngib (Q, S, D) m S := P ! ++ D := P ! ++:\n",
      "t.tab\ngib (K, P, Q) m P := P ! ++ Q := Q ! ++:\n",
      // The table read whole (the file is read twice): the gib over its rows.
      "t.tab\nt.tab\ngib (K, S, D) m S := P ! ++ D := P ! ++:\n",
      // A computed column summed.
      "t.tab\nV := Q * P\ngib (K, V) m V := V ! ++\n",
      "t.tab\nV := P + Q\ngib (K, D, N) m D := V ! ++: N := V ! ++1\n",
      // Two keys, and sets nested in sets (the answer's rules are read off
      // its rows: a column of sums of two kinds must say so).
      "t.tab\ngib (K, Q, S) m S := P ! ++\n",
      "t.tab\ngib (K, (Q, S) m) m S := P ! ++\n",
      "t.tab\ngib (K, (Q, (P) m) m) m\n",
      "t.tab\ngib (Q, (K, S, N) m) m S := P ! ++ N := P ! ++1\n",
  };
  for (const auto& t : tables) {
    test_builders::write_file("t.tab", t.text);
    for (const char* program : programs) expect_as_general(program, t.what);
  }
}

// A computed column, then a gib of it or a selection by it: the rows are
// extended and then grouped or tested as they are read. The answers are
// the general way's for decimals, integers, columns of two kinds, sets,
// bags, tables without META rules, one row, none, an extension that fails,
// and conditions the test cannot decide.
TEST_F(Number_groups, ComputedColumnsGroupedOrSelectedAnswerAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  const struct {
    const char* what;
    std::string text;
  } tables[] = {
      {"decimals in a list", table("K,P,Q l", kpq, "l", decimal_rows(300), decimal_rules)},
      {"decimals in a bag", table("K,P,Q b", kpq, "b", decimal_rows(300), decimal_rules)},
      {"decimals in a set", table("K,P,Q m", kpq, "m", decimal_rows(300), decimal_rules)},
      {"integers", table("K,P,Q l", kpq, "l",
                         generated(200, [](int i) {
                           return std::vector<std::string>{"z" + std::to_string(i % 4), std::to_string(i * 37 % 101 - 50),
                                                           std::to_string(i % 7 - 3)};
                         }),
                         "K ! WORT\nP ! ZAHL\nQ ! ZAHL\n")},
      {"ratios", table("K,P,Q l", kpq, "l", {{"a", "1/3", "1"}, {"a", "1/6", "2"}, {"b", "-2/7", "3"}},
                       "K ! WORT\nP ! RATIO\nQ ! ZAHL\n")},
      {"integers and decimals in one column", plain(kpq, "l", {{"a", "1", "1"}, {"a", "2.5", "2"}, {"b", "3", "3"}})},
      {"without META rules", plain(kpq, "l", decimal_rows(50))},
      {"one row", table("K,P,Q l", kpq, "l", {{"a", "2.25", "3"}}, decimal_rules)},
      {"no rows", table("K,P,Q l", kpq, "l", {}, decimal_rules)},
      {"decimals read in pieces", table("K,P,Q l", kpq, "l", decimal_rows(9000), decimal_rules)},
  };
  const char* extensions[] = {"V := Q * P", "V := P - Q * 2", "V := P + K"};
  const char* rests[] = {
      "gib (K, V) m V := V ! ++\n",
      "gib (K, S, D, N) m S := V ! ++ D := V ! ++: N := V ! ++1\n",
      "gib (K, V) b V := V ! ++\n",
      "sel V > 40.5\n",
      "sel (V >= 0.0) & (Q < 3)\n",
      "sel (V = 1e16) or (V < -0.0)\n",
      "sel V < 3\n",
      "sel K = z1\n",
      "sel V > 40.5\n++1\n",
  };
  for (const auto& t : tables) {
    test_builders::write_file("t.tab", t.text);
    for (const char* x : extensions)
      for (const char* rest : rests) expect_as_general("t.tab\n" + std::string(x) + "\n" + rest, t.what);
  }
}

// A large file without META rules grouped or selected as it is read comes
// in pieces, never whole: the answers (and failures) are the general way's,
// also where a late line is quoted, of another kind or not UTF-8, or its
// first column makes order numbers.
TEST_F(Number_groups, LargeFilesWithoutRulesReadInPiecesAnswerAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  const auto rows = [](const std::vector<std::string>& late) {
    std::vector<std::vector<std::string>> r = generated(12000, [](int i) {
      return std::vector<std::string>{"k" + std::to_string(i * 7919 % 613), std::to_string(i * 31 % 1000 - 300),
                                      std::to_string(i % 5) + ".25"};
    });
    if (!late.empty()) r.insert(r.begin() + 11000, late);
    return r;
  };
  const struct {
    const char* what;
    std::string text;
  } tables[] = {
      {"plain rows", plain(kpq, "l", rows({}))},
      {"a late quoted cell", plain(kpq, "l", rows({"\"k 1\"", "5", "1.5"}))},
      {"a late word among integers", plain(kpq, "l", rows({"k1", "x", "1.5"}))},
      {"a late line not UTF-8", plain(kpq, "l", rows({"k\xff", "5", "1.5"}))},
      {"a bag", plain(kpq, "b", rows({}))},
      {"order numbers first", plain({"P", "K", "Q"}, "l", rows({"1.2.3", "k", "1"}))},
  };
  const char* programs[] = {
      "t.tab\ngib (K, P) m P := P ! ++\n",
      "t.tab\ngib (K, S, D) m S := Q ! ++ D := P ! ++:\n",
      "t.tab\nsel P > 600\n",
      "t.tab\nsel P < 3\n++1\n",
  };
  for (const auto& t : tables) {
    test_builders::write_file("t.tab", t.text);
    for (const char* program : programs) expect_as_general(program, t.what);
  }
}

// A cell of a column the groups do not read is only checked against its
// column's type as the row is read: every text that fits, and every one
// that does not (in the first row, a middle one and the last), answers or
// fails as the general way does.
TEST_F(Number_groups, CellsTheGroupsDoNotReadAnswerAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  const struct {
    const char* type;
    std::vector<std::string> texts;
  } columns[] = {
      {"ZAHL", {"0", "-0", "-3", "007", "00", "+5", "-", "5.", "1'000", "123456789012345678901234", "-0x", "7a"}},
      {"PZAHL", {"0", "-0", "-0.0", "0.10", "007", "-007", "5.", ".5", "-", "1e5", "+1.5", "1.2.3", "1-2", "12a",
                 "12345678901234567890123"}},
      {"WORT", {"a", "sku102", "\x7f" "a", "~x", "\xc3\x84rger", "x y"}},
  };
  const char* programs[] = {
      "t.tab\ngib (K, (Q) m) m\n",
      "t.tab\ngib (K, S) m S := Q ! ++\n",
  };
  for (const auto& c : columns) {
    const std::string rules = std::string("K ! WORT\nQ ! ZAHL\nV ! ") + c.type + "\n";
    for (const std::string& text : c.texts)
      for (const int at : {0, 40, 79}) {
        std::vector<std::vector<std::string>> rows = generated(80, [&](int i) {
          return std::vector<std::string>{"k" + std::to_string(i % 7), std::to_string(i % 11), c.texts.front()};
        });
        rows[static_cast<size_t>(at)][2] = text;
        test_builders::write_file("t.tab", table("K,Q,V l", {"K", "Q", "V"}, "l", rows, rules));
        for (const char* program : programs)
          expect_as_general(program, std::string(c.type) + " \"" + text + "\" in row " + std::to_string(at));
      }
  }
}

// One long text in the inner set's last column among many short lines: the
// nested answer is written whole within a budget of 1 GB, as the general
// way writes it (its lines are not each given the room of that text).
TEST_F(Number_groups, NestedAnswerWithOneLongTextInItsLastColumnIsWritten) {
  const test_builders::Scratch_dir tmp;
  std::vector<std::vector<std::string>> rows = generated(50000, [](int i) {
    return std::vector<std::string>{"k" + std::to_string(i % 50), "s" + std::to_string(i)};
  });
  const std::string long_text(100000, 'x');
  rows.push_back({"k1", long_text});
  test_builders::write_file("t.tab", table("K,S l", {"K", "S"}, "l", rows, "K ! WORT\nS ! TEXT\n"));
  const std::string program = "t.tab\ngib (K, (S) m) m\n";
  Run_limits::configure({std::chrono::milliseconds(120000), int64_t{1} << 30});
  std::string fast;
  std::string general;
  {
    const Run_limits::Scope run;
    fast = Runvelk::run_string("tab", 0, "no", program);
  }
  {
    const Run_limits::Scope run;
    const Fast_ways::switched_off off;
    general = Runvelk::run_string("tab", 0, "no", program);
  }
  Run_limits::configure({});
  EXPECT_NE(fast.rfind("* [", 0), 0u) << fast.substr(0, 200);
  EXPECT_NE(fast.find(long_text), std::string::npos);
  EXPECT_TRUE(fast == general) << fast.substr(0, 200) << "\n---\n" << general.substr(0, 200);
}
