// Sets and bags of rows of single values read, united, sorted and grouped
// by several keys through typed keys of their cells give the answers and
// the very trees of the general way (every comparison through the
// Tabment order): for files that repeat their lines, columns of several
// kinds, decimals beside integers, texts beside words, negative zero and
// integers beyond machine integers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/scheme/scheme_text.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/util/fast_ways.hpp"
#include "runvelk/runvelk.hpp"
#include "../scratch_dir.hpp"
#include "table_text.hpp"
#include "wired_suite.hpp"

namespace {

class Typed_keys : public runvelk_test::Wired_suite {};

using runvelk_test::table;

std::string run(const std::string& program) { return Runvelk::run_string("tab", 100, "no", program); }

// The result's structure: each collection's symbol and scheme, the form
// of its contents and a tree's shape (the height of every node around its
// element); other Tabments as their one-line text. A failure as its text.
std::string structure(const Types::Tabment& t);

void tree_structure(std::string& out, const Types::tab_tree& n) {
  if (!n) {
    out += ".";
    return;
  }
  out += "(" + std::to_string(n->height) + " ";
  tree_structure(out, n->left);
  out += " " + structure(n->elem) + " ";
  tree_structure(out, n->right);
  out += ")";
}

std::string structure(const Types::Tabment& t) {
  if (t.kind() != Types::tbt_kind::Coll_t) return Cmp_tab::ppflat(t);
  std::string out = "{" + std::to_string(static_cast<int>(t.coll_sym())) + " " +
                    Scheme_util::string_of_scheme(t.coll_scheme());
  const Types::tabc& c = t.coll_contents();
  switch (c.kind()) {
    case Types::tabc_kind::Empty_c: out += " empty"; break;
    case Types::tabc_kind::One_c: out += " one " + structure(c.one()); break;
    case Types::tabc_kind::List_c:
      out += " list";
      for (const Types::Tabment& x : c.list().elems) out += " " + structure(x);
      break;
    case Types::tabc_kind::Tree_c:
      out += " tree " + std::to_string(c.tree().count) + " ";
      tree_structure(out, c.tree().tree);
      break;
  }
  return out + "}";
}

std::string result_structure(const std::string& program) {
  try {
    return structure(Runvelk::runtab(program));
  } catch (const std::exception& x) {
    return std::string("failure ") + x.what();
  }
}

// The answer and the result's tree are those without typed keys, and the
// answer that of every way off.
void expect_as_general(const std::string& program, const std::string& what) {
  const std::string answer = run(program), tree = result_structure(program);
  for (const Fast_ways::way w :
       {Fast_ways::way::typed_row_keys, Fast_ways::way::repeated_lines, Fast_ways::way::gib_sorted_keys}) {
    const Fast_ways::switched_off untyped({w});
    EXPECT_EQ(answer, run(program)) << what << ": " << program;
    EXPECT_EQ(tree, result_structure(program)) << what << ": " << program;
  }
  const Fast_ways::switched_off general;
  EXPECT_EQ(answer, run(program)) << what << " (every way off): " << program;
}

// n rows whose cells are made from the row's number.
std::vector<std::vector<std::string>> generated(int n, const std::function<std::vector<std::string>(int)>& row) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < n; ++i) rows.push_back(row(i));
  return rows;
}

// A table text without META rules.
std::string plain(const std::string& sym, const std::vector<std::vector<std::string>>& rows) {
  return table("", {"A", "B", "C"}, sym, rows);
}

}  // namespace

TEST_F(Typed_keys, SetsAndBagsAnswerAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  const std::string big = "12345678901234567890";
  const std::vector<std::vector<std::string>> repeated{{"3", "x", "7"}, {"3", "x", "7"}, {"1", "y", "5"},
                                                       {"1", "y", "5"}, {"2", "x", "9"}, {"2", "x", "9"},
                                                       {"-4", "w", "5"}, {"3", "x", "7"}, {"0", "z", "0"}};
  const std::vector<std::vector<std::string>> others{{"2", "x", "9"}, {"5", "v", "1"}, {"1", "y", "5"},
                                                     {"5", "v", "1"}, {"-9", "a", "2"}, {"3", "x", "8"}};
  const auto many = [](int n, int mult, int off) {
    return generated(n, [=](int i) {
      const int id = off + (i / 2 * mult) % (n / 2);  // every row twice
      return std::vector<std::string>{std::to_string(id), "t" + std::to_string(id % 13),
                                      std::to_string(id % 7 - 3)};
    });
  };
  const std::string decimals = "A ! PZAHL\nB ! WORT\nC ! ZAHL\n";
  const std::string texts = "A ! ZAHL\nB ! TEXT\nC ! ZAHL\n";
  const struct {
    const char* what;
    std::string x, y;
  } pairs[] = {
      {"lines repeated, no META", plain("m", repeated), plain("m", others)},
      {"lines repeated, bags", plain("b", repeated), plain("b", others)},
      {"lines repeated under META rules", table("A,B,C m", {"A", "B", "C"}, "m", repeated),
       table("A,B,C m", {"A", "B", "C"}, "m", others)},
      {"many rows repeated", plain("m", many(3000, 7919, 0)), plain("m", many(3000, 7907, 700))},
      {"many rows repeated, bags", plain("b", many(3000, 7919, 0)), plain("b", many(3000, 7907, 700))},
      {"a column of integers and words", plain("m", {{"3", "x", "1"}, {"x", "3", "2"}, {"10", "y", "3"}, {"3", "x", "1"}, {"9", "z", "0"}}),
       plain("m", {{"10", "a", "1"}, {"3", "x", "1"}})},
      {"decimals beside integers",
       plain("m", {{"1.5", "x", "1"}, {"2", "x", "1"}, {"2.0", "x", "1"}, {"1.5", "x", "1"}, {"-3", "y", "2"}}),
       plain("b", {{"2", "x", "1"}, {"0.5", "z", "1"}})},
      {"decimals under a PZAHL rule, integers among them",
       table("A,B,C b", {"A", "B", "C"}, "b", {{"1.5", "x", "1"}, {"2", "x", "1"}, {"2.25", "y", "3"}, {"1.5", "x", "1"}}, decimals),
       table("A,B,C b", {"A", "B", "C"}, "b", {{"0.5", "x", "1"}, {"2.25", "y", "3"}}, decimals)},
      {"negative zero", table("A,B,C m", {"A", "B", "C"}, "m", {{"-0.0", "x", "1"}, {"0.0", "x", "1"}, {"0.5", "x", "1"}, {"-0.5", "x", "1"}}, decimals),
       table("A,B,C b", {"A", "B", "C"}, "b", {{"0.0", "x", "1"}, {"-0.0", "x", "1"}, {"-0.0", "x", "2"}}, decimals)},
      {"texts folded, words not",
       table("A,B,C m", {"A", "B", "C"}, "m", {{"1", "Ab", "1"}, {"1", "ab", "1"}, {"1", "aB", "2"}, {"2", "b", "1"}, {"1", "AB", "1"}}, texts),
       plain("m", {{"1", "Ab", "1"}, {"1", "ab", "1"}, {"1", "AB", "1"}})},
      {"texts beside words", plain("m", {{"1", "Ab", "1"}, {"1", "\"ab c\"", "1"}, {"1", "ab", "1"}}),
       table("A,B,C m", {"A", "B", "C"}, "m", {{"1", "ab", "1"}, {"1", "AB", "1"}}, texts)},
      {"words alike in their first eight bytes",
       plain("m", {{"7", "abcdefghX", "1"}, {"7", "abcdefghA", "2"}, {"7", "abcdefghM", "0"}, {"7", "abcdefgh", "3"}, {"7", "abcdefghA", "2"}}),
       plain("m", {{"7", "abcdefghB", "9"}, {"7", "abcdefgh", "1"}})},
      {"integers beyond machine integers",
       plain("m", {{big, "x", "1"}, {"1", "x", "1"}, {big, "x", "1"}, {"-" + big, "y", "2"}, {"4611686018427387904", "z", "3"}}),
       plain("b", {{"1", "x", "1"}, {big, "x", "1"}})},
  };
  const char* programs[] = {"x.tab\n",
                            "x.tab +coll y.tab\n",
                            "y.tab +coll x.tab\n",
                            "x.tab +coll y.tab +coll x.tab\n",
                            "x.tab\ngib (C, B, A) m\n",
                            "x.tab\ngib (B, A) m\n",
                            "x.tab\ngib (A, B) b\n",
                            "x.tab\ngib (B, C, N) m N := A ! ++\n",
                            "x.tab +coll y.tab\ngib (B, A, C) m\n",
                            "x.tab\ngib (C, A) m\n",
                            "x.tab\ngib (B, C) l\n",
                            "x.tab\ngib B, (C, A m) m\n",
                            "x.tab\ngib (A, B, C, A) m\n"};
  for (const auto& p : pairs) {
    test_builders::write_file("x.tab", p.x);
    test_builders::write_file("y.tab", p.y);
    for (const char* program : programs) expect_as_general(program, p.what);
  }
}

// A set's or bag's file that repeats lines gives the very set or bag that
// every line read as a row gives: the same tree, and the same rows under a
// tree of the lines' order (a one-row set, lines in order, order numbers,
// truth values, cells of several kinds, the same row written otherwise).
TEST_F(Typed_keys, RepeatedLinesReadAsEveryLine) {
  const test_builders::Scratch_dir tmp;
  const std::string onr = "A ! ONR\nB ! WORT\nC ! ZAHL\n";
  const struct {
    const char* what;
    std::string text;
  } files[] = {
      {"one line many times", plain("m", {{"3", "x", "7"}, {"3", "x", "7"}, {"3", "x", "7"}})},
      {"one line many times, a bag", plain("b", {{"3", "x", "7"}, {"3", "x", "7"}})},
      {"lines in order, each twice", plain("m", {{"1", "a", "1"}, {"1", "a", "1"}, {"2", "b", "1"}, {"2", "b", "1"}})},
      {"lines in order, each twice, a bag",
       plain("b", {{"1", "a", "1"}, {"1", "a", "1"}, {"2", "b", "1"}, {"2", "b", "1"}})},
      {"order numbers among numbers",
       plain("m", {{"1.2", "x", "1"}, {"1.10", "x", "1"}, {"1.2", "x", "1"}, {"3", "y", "2"}, {"1.2.1", "x", "1"}})},
      {"order numbers among numbers, a bag",
       plain("b", {{"1.10", "x", "1"}, {"1.2", "x", "1"}, {"1.10", "x", "1"}, {"3", "y", "2"}, {"1.2.1", "x", "1"}})},
      {"truth values", plain("m", {{"si", "x", "1"}, {"no", "x", "1"}, {"si", "x", "1"}, {"no", "y", "1"}})},
      {"integers and words in a column, repeated",
       plain("m", {{"10", "x", "1"}, {"9", "x", "1"}, {"a", "x", "1"}, {"10", "x", "1"}, {"9", "x", "1"}})},
      {"integers and words in a column, a bag",
       plain("b", {{"10", "x", "1"}, {"a", "x", "1"}, {"10", "x", "1"}, {"9", "x", "1"}})},
      {"the same row written otherwise",
       plain("m", {{"2.0", "x", "1"}, {"2.00", "x", "1"}, {"2.0", "x", "1"}, {"1", "x", "1"}})},
      {"texts in quotes", plain("m", {{"1", "\"a b\"", "1"}, {"1", "\"a b\"", "1"}, {"2", "c", "1"}})},
      {"under META rules", table("A,B,C m", {"A", "B", "C"}, "m", {{"1.2", "x", "1"}, {"1.2", "x", "1"}, {"1.1", "y", "1"}}, onr)},
  };
  for (const auto& f : files) {
    test_builders::write_file("x.tab", f.text);
    for (const char* program : {"x.tab\n", "x.tab +coll x.tab\n", "x.tab\n++1\n"}) {
      const std::string answer = run(program), tree = result_structure(program);
      const Fast_ways::switched_off every_line({Fast_ways::way::repeated_lines});
      EXPECT_EQ(answer, run(program)) << f.what << ": " << program;
      EXPECT_EQ(tree, result_structure(program)) << f.what << ": " << program;
    }
  }
}

// Trees of many rows, whose nodes are made a part at a time, have the shape
// of the general way's: a set and a bag read from lines each met twice, and
// their unions with another file's rows, half of them in both.
TEST_F(Typed_keys, LargeTreesGrowAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  const auto rows = [](int n, int mult, int off) {
    return generated(n, [=](int i) {
      const int id = off + (i / 2 * mult) % (n / 2);
      return std::vector<std::string>{std::to_string(id), "t" + std::to_string(id % 89), std::to_string(id % 5)};
    });
  };
  for (const char* sym : {"m", "b"}) {
    test_builders::write_file("x.tab", plain(sym, rows(140000, 7919, 0)));
    test_builders::write_file("y.tab", plain(sym, rows(140000, 7907, 35000)));
    for (const char* program : {"x.tab\n", "x.tab +coll y.tab\n"}) {
      const std::string tree = result_structure(program);
      const Fast_ways::switched_off untyped({Fast_ways::way::typed_row_keys});
      EXPECT_EQ(tree, result_structure(program)) << sym << ": " << program;
    }
  }
}

// A sorted set's runs of equal decimals are written as every cell is
// written: the same texts and padding in each mode, negative zero beside
// zero, decimals of many digits, the widths of the whole column.
TEST_F(Typed_keys, RunsOfEqualDecimalsWrittenAsEveryCell) {
  const test_builders::Scratch_dir tmp;
  const std::string decimals = "A ! PZAHL\nB ! ZAHL\nC ! WORT\n";
  test_builders::write_file(
      "x.tab", table("A,B,C l", {"A", "B", "C"}, "l",
                     {{"2.5", "1", "x"}, {"-0.0", "2", "y"}, {"2.5", "3", "x"}, {"0.0", "4", "z"}, {"-0.0", "5", "x"},
                      {"123456.125", "6", "y"}, {"2.5", "7", "z"}, {"0.1", "8", "x"}, {"0.1", "9", "y"}},
                     decimals));
  for (const char* meta : {"no", "both", "normal"}) {
    const std::string program = "x.tab\ngib (A, B, C) m\n";
    const std::string answer = Runvelk::run_string("tab", 100, meta, program);
    const Fast_ways::switched_off general;
    EXPECT_EQ(answer, Runvelk::run_string("tab", 100, meta, program)) << meta;
  }
}

// A list of many rows of eight columns sorted by a gib into a set of some of
// them (rows sorted by parts and blocks on several threads) gives the tree
// and the answer of the rows grouped by a hash of their keys: decimals with
// many ties first, then integers, words and texts with blanks; keys that
// leave columns aside, in another order than the columns', with runs of
// equal keys.
TEST_F(Typed_keys, ManyRowsSortedAsGrouped) {
  const test_builders::Scratch_dir tmp;
  const std::string rules =
      "N ! ZAHL\nZ ! WORT\nO ! TEXT\nS ! ZAHL\nQ ! ZAHL\nP ! PZAHL\nR ! PZAHL\nD ! ZAHL\n";
  const auto row = [](int i) {
    const int id = (i * 7919) % 140000;
    return std::vector<std::string>{std::to_string(id % 90000 - 100),
                                    "zone" + std::to_string(id % 373),
                                    "\"Am Feld " + std::to_string(id % 640) + "\"",
                                    std::to_string(id % 5000),
                                    std::to_string(id % 60 + 1),
                                    std::to_string(id % 1601 - 800) + "." + std::to_string(id % 10) + "5",
                                    "0." + std::to_string(id % 36 + 10),
                                    std::to_string(id % 365)};
  };
  test_builders::write_file("x.tab", table("N,Z,O,S,Q,P,R,D l", {"N", "Z", "O", "S", "Q", "P", "R", "D"}, "l",
                                           generated(140000, row), rules));
  for (const char* program : {"x.tab\ngib (P, N, Z) m\n", "x.tab\ngib (O, Q) m\n", "x.tab\ngib (Z, P, O) m\n"}) {
    const std::string answer = run(program), tree = result_structure(program);
    const Fast_ways::switched_off grouped({Fast_ways::way::gib_sorted_keys});
    EXPECT_EQ(answer, run(program)) << program;
    EXPECT_EQ(tree, result_structure(program)) << program;
  }
}
