// A file read and then selected, or grouped into sums, counts and
// averages, with its rows tested as they are read gives the answer of the
// general way (the whole table read, then the statement), for sets with
// duplicates or out of order, bags, lists, named rows, columns of every
// type, tables the one-pass reader leaves to the general reader, and
// failures with their lines; and which programs stream at all.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/scheme/scheme_text.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/util/fast_ways.hpp"
#include "parser/velk_parser.hpp"
#include "runvelk/streamed.hpp"
#include "../scratch_dir.hpp"
#include "table_text.hpp"
#include "wired_suite.hpp"

namespace {

using namespace Syntax;

// Empty on purpose: TEST_F needs a fixture class of this name to group the tests, and whatever
// set-up they have is inherited from Wired_suite.
class Streamed : public runvelk_test::Wired_suite {};

// Both sides of a comparison come through here with the same fixed arguments, so two answers can
// differ only through the Fast_ways switches in force at the time of the call.
std::string run(const std::string& program) { return Runvelk::run_string("tab", 100, "no", program); }

std::string run_general(const std::string& program) {
  // The switches are off for as long as this object lives. It must be a named local: the result is
  // computed before it is destroyed, while an unnamed temporary would be gone before run is
  // called.
  const Fast_ways::switched_off general;
  return run(program);
}

// The structure of a result: a collection's symbol and scheme, what it is
// known to be, the form of its contents and, for a tree, its shape (each node's
// height, with its subtrees around its element); elements and other
// Tabments as their one-line text.
std::string structure(const Types::Tabment& t);

// Writes left subtree, element, right subtree, so the elements appear in the tree's own order. A
// node of height h with element e and no children becomes (h . e .). It and structure call each
// other, which is why structure is declared ahead of it.
void tree_structure(std::string& out, const Types::tab_tree& n) {
  // The dot keeps a missing child visible. Without it, b with a as its left child and a with b as
  // its right child would list the same elements and could be told apart only by where the
  // brackets fall.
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
  // The recursion ends here for everything that is not a collection. A collection held inside such
  // a value is therefore compared by its text alone, while a collection that is directly an
  // element of another is written out in full.
  if (t.kind() != Types::tbt_kind::Coll_t) return Cmp_tab::ppflat(t);
  std::string out = "{" + std::to_string(static_cast<int>(t.coll_sym())) + " " +
                    Scheme_util::string_of_scheme(t.coll_scheme()) + " ";
  // One digit for each fact, in the order of this list: 101 says that names_upper and one_form are
  // known and value_rows is not. A fast way that notes more or less about its rows than the
  // general way thus fails the comparison even when the elements are equal.
  for (const uint8_t f : {Types::coll_facts::names_upper, Types::coll_facts::value_rows, Types::coll_facts::one_form})
    out += t.coll_knows(f) ? "1" : "0";
  const Types::tabc& c = t.coll_contents();
  // The form is named before the elements, so the same rows held as a list on one side and as a
  // tree on the other count as different, as do a single element and a list of one.
  switch (c.kind()) {
    case Types::tabc_kind::Empty_c: out += " empty"; break;
    case Types::tabc_kind::One_c: out += " one " + structure(c.one()); break;
    case Types::tabc_kind::List_c:
      out += " list";
      for (const Types::Tabment& x : c.list().elems) out += " " + structure(x);
      break;
    case Types::tabc_kind::Tree_c:
      // The stored count is written beside the nodes themselves, so a tree built with a wrong
      // count is noticed even if its shape and elements are right.
      out += " tree " + std::to_string(c.tree().count) + " ";
      tree_structure(out, c.tree().tree);
      break;
  }
  return out + "}";
}

// The program's answer and the structure of its result are those of the
// general way.
void expect_as_general(const std::string& program, const std::string& what) {
  // The first of two comparisons: the printed answers, with the general side run with the ways
  // switched off as a whole. EXPECT rather than ASSERT lets the structures be compared too when
  // the texts already differ.
  EXPECT_EQ(run(program), run_general(program)) << what << ": " << program;
  std::string streamed, general;
  try {
    // runtab hands back the value itself and reports a failure by throwing, so the failure is
    // turned into text here. A failure on one side and a value on the other then compare as
    // different, and two failures must carry the same message.
    streamed = structure(Runvelk::runtab(program));
  } catch (const std::exception& x) {
    streamed = std::string("failure ") + x.what();
  }
  // The guard is declared inside this block so that the ways are on again as soon as the block is
  // left, by a result or by an exception; otherwise the next program's streamed side would run
  // with them off and the test would compare the general way with itself.
  try {
    // The statements' own ways off; the readers' (which note what they
    // know of the rows) as they are.
    const Fast_ways::switched_off g({Fast_ways::way::streamed_selection, Fast_ways::way::streamed_gib,
                                     Fast_ways::way::rows_as_texts});
    general = structure(Runvelk::runtab(program));
  } catch (const std::exception& x) {
    general = std::string("failure ") + x.what();
  }
  EXPECT_EQ(streamed, general) << what << ": " << program;
}

using runvelk_test::aligned;
using runvelk_test::table;

// A table text without META rules: its scheme line and rows, aligned.
std::string plain_table(const std::vector<std::string>& names, const std::string& sym,
                        const std::vector<std::vector<std::string>>& rows) {
  // names must hold at least one name, since the symbol is attached to the last one. For KEY and
  // VAL with symbol l the head cells become "KEY," and "VAL l"; an empty line then separates the
  // scheme from the rows, and with no rows the text ends there.
  std::vector<std::string> head = names;
  // Written as k + 1 < size because size - 1 would wrap around to a huge number for an empty list.
  for (size_t k = 0; k + 1 < head.size(); ++k) head[k] += ",";
  head.back() += " " + sym;
  std::string t = aligned(head) + "\n\n";
  for (const std::vector<std::string>& r : rows) t += aligned(r) + "\n";
  return t;
}

// n rows whose cells are made from the row's number.
std::vector<std::vector<std::string>> generated(int n, const std::function<std::vector<std::string>(int)>& row) {
  // Row numbers run from 0 to n - 1. The rows depend on nothing but that number, so a failing case
  // can be repeated exactly; no random source is involved.
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < n; ++i) rows.push_back(row(i));
  return rows;
}

const std::vector<std::string> abc{"A", "B", "C"};
// Eight rows, six of them distinct: (3, x, 7) and (1, y, 5) come twice and apart from each other,
// and A is out of order. The twenty-digit number lies beyond a signed 64-bit integer, so a reader
// that takes A for machine integers meets a cell it cannot hold in the last row, after the others
// have been read.
const std::vector<std::vector<std::string>> abc_rows{{"3", "x", "7"},  {"1", "y", "5"},  {"3", "x", "7"},
                                                     {"2", "z", "9"},  {"1", "y", "5"},  {"5", "x", "-2"},
                                                     {"4", "w", "5"},  {"12345678901234567890", "v", "1"}};

}  // namespace

TEST_F(Streamed, SelectionAnswersAsTheGeneralWay) {
  // Made before the first file is written and kept to the end of the test, because the files are
  // written and then read by bare name.
  const test_builders::Scratch_dir tmp;
  const struct {
    const char* what;
    std::string text;
  } tables[] = {
      {"set with duplicates", table("A,B,C m", abc, "m", abc_rows)},
      {"bag with duplicates", table("A,B,C b", abc, "b", abc_rows)},
      {"list", table("A,B,C l", abc, "l", abc_rows)},
      {"named rows", table("ROW m\nROW ! A,B,C", abc, "m", abc_rows)},
      {"one column", table("A m", {"A"}, "m", {{"4"}, {"2"}, {"4"}, {"9"}}, "A ! ZAHL\n")},
      {"a text and a decimal",
       table("A,T,P m", {"A", "T", "P"}, "m", {{"1", "ab", "2.5"}, {"2", "Ab", "2"}, {"1", "ab", "2.5"}, {"7", "c", "0.1"}},
             "A ! ZAHL\nT ! TEXT\nP ! PZAHL\n")},
      {"lower-case columns", table("a,B,c m", {"a", "B", "c"}, "m", abc_rows, "a ! ZAHL\nB ! WORT\nc ! ZAHL\n")},
      {"an empty cell: the general reader", table("A,B,C m", abc, "m", {{"1", "x", "5"}, {"2", "", "6"}, {"3", "y", "7"}})},
      {"a cell not of its type", table("A,B,C m", abc, "m", {{"1", "x", "5"}, {"zwei", "y", "6"}})},
      {"no rows", table("A,B,C m", abc, "m", {})},
      {"one row", table("A,B,C m", abc, "m", {{"1", "x", "5"}})},
      {"many rows",
       table("A,B,C m", abc, "m", generated(500, [](int i) {
               // A runs through 0, 37, 74, 10 and so on, taking all values from 0 to 100 out of
               // order. Since 101, 7 and 13 share no factor, a whole row could repeat only after
               // 101 * 7 * 13 = 9191 rows, so these 500 are distinct but unsorted.
               return std::vector<std::string>{std::to_string(i * 37 % 101), "w" + std::to_string(i % 7),
                                               std::to_string(i % 13 - 4)};
             }))},
      {"cells of untested columns written in other ways",
       table("A,B,C m", abc, "m", {{"1", "x", "007"}, {"2", "äh", "-0"}, {"3", "x", "12345678901234567890123"},
                                   {"4", "_y", "-12"}, {"5", "x", "0"}})},
      {"a cell that may not be an integer in an untested column",
       table("A,B,C m", abc, "m", {{"1", "x", "5"}, {"2", "y", "+3"}, {"3", "z", "7"}})},
      {"many rows read in pieces",
       table("A,B,C b", abc, "b", generated(8000, [](int i) {
               // A repeats every 997 rows, so A = 3 holds for rows 3, 1000, 1997 and on to 7979,
               // nine in all. The matches are spread over the whole text, and a piece lost or read
               // twice changes the answer and the count.
               return std::vector<std::string>{std::to_string(i % 997), "w" + std::to_string(i % 7),
                                               std::to_string(i % 13 - 4)};
             }))},
      {"no META", "A  ,B  ,C m\n\n3   x   7\n1   y   5\n3   x   7\n"},
      {"no META, order numbers first", plain_table(abc, "l", {{"1.2", "x", "7"}, {"3", "y", "5"}, {"03", "x", "3"}})},
      {"no META, a column of two kinds", plain_table(abc, "m", {{"1", "x", "7"}, {"2", "3", "5"}, {"1", "x", "7"}})},
  };
  // Some of these name a column that most tables, or all of them, lack: P, c and X. They stay in
  // the full product on purpose, since the fast way must then give whatever the general way gives,
  // a failure included.
  const char* conditions[] = {"A = 3",          "A < 3",          "3 < A",    "(A >= 2) & (C < 7)", "(A = 1) or (C = 9)",
                              "A = 99",         "C <= -2",        "B = 3",    "(A = 1) & (B = y)",  "X = 1",
                              "(A = 3) or (B = x)", "A > 1000",   "A = 12345678901234567890", "c = 5", "P < 2",
                              "A + 1 = 2",      "C = 5"};
  for (const auto& t : tables) {
    // Each table overwrites the one before under the same name, so this has to come before the
    // programs of its round; the conditions below then all read the same text.
    test_builders::write_file("rows.tab", t.text);
    for (const char* c : conditions)
      // Alone, counted, and followed by selections (read with one test of
      // them all, a test that fails on some rows among them).
      for (const std::string& rest : {std::string(), std::string("++1\n"), std::string("sel A > 1\n"),
                                      std::string("sel (B = x) not\nsel C < 7\n++1\n"), std::string("sel B < 3\n")}) {
        // The condition is always the first statement after the file, for instance rows.tab, sel A
        // = 3, ++1. Only the printed answers are compared here, not the structures, unlike in the
        // grouping tests.
        const std::string program = "rows.tab\nsel " + std::string(c) + "\n" + rest;
        EXPECT_EQ(run(program), run_general(program)) << t.what << ": " << program;
      }
  }
}

TEST_F(Streamed, GroupSumsAnswerAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  const std::vector<std::string> kv{"KEY", "VAL"};
  // The expected sums depend on the collection. In a list or bag k2 gives 5 + 5 + 0 = 10 and k1
  // gives 7 + 1 + 7 = 15; a set holds (k2, 5) and (k1, 7) once, which makes 5 and 8. Summing while
  // reading is therefore right for a set only if repeated rows are kept out of the sums.
  const std::vector<std::vector<std::string>> words{{"k2", "5"}, {"k1", "7"}, {"k2", "5"}, {"k3", "-4"},
                                                    {"k1", "1"}, {"k2", "0"}, {"k9", "3"}, {"k1", "7"}};
  // This is 2^62 - 1. Two of them add up to 9223372036854775806, one below the largest signed
  // 64-bit integer, and the third passes it, so the overflow comes in the middle of a group that
  // already has a sum.
  const std::string big = "4611686018427387903";
  const struct {
    const char* what;
    std::string text;
  } tables[] = {
      {"a list of word keys", plain_table(kv, "l", words)},
      {"a bag", plain_table(kv, "b", words)},
      {"a set with duplicates", plain_table(kv, "m", words)},
      {"integer and word keys", plain_table(kv, "l", {{"10", "1"}, {"k", "2"}, {"10", "3"}, {"3", "4"}, {"k", "5"}})},
      {"order numbers among numbers",
       plain_table(kv, "l", {{"1.2.3", "1"}, {"4", "2"}, {"1.2.3", "3"}, {"04", "4"}, {"4", "5"}})},
      {"a decimal value", plain_table(kv, "l", {{"a", "1"}, {"b", "2"}, {"a", "2.5"}, {"b", "3"}})},
      {"sums beyond machine integers", plain_table(kv, "l", {{"a", big}, {"a", big}, {"b", "1"}, {"a", big}})},
      {"one key", plain_table(kv, "l", {{"a", "1"}, {"a", "2"}, {"a", "3"}})},
      {"many keys", plain_table(kv, "l", generated(2000, [](int i) {
                                  // 389 is prime, so the keys come as k0, k139, k278, k28 and
                                  // reach all 389 before one returns. In 2000 rows each key is met
                                  // five or six times, always far from its last row, so groups
                                  // must be found again and not just continued.
                                  return std::vector<std::string>{"k" + std::to_string(i * 7919 % 389),
                                                                  std::to_string(i * 31 % 1000 - 300)};
                                }))},
      {"many integer keys", plain_table(kv, "l", generated(1000, [](int i) {
                                          // Each row adds 1, so a key's sum is the number of its
                                          // rows, four or five for 1000 rows over 211 keys. A row
                                          // dropped or counted twice shows directly in the sum.
                                          return std::vector<std::string>{std::to_string(i * 7919 % 211), "1"};
                                        }))},
      {"one row", plain_table(kv, "l", {{"a", "1"}})},
      {"no rows", plain_table(kv, "l", {})},
      {"lower-case names", plain_table({"key", "VAL"}, "l", words)},
      {"a third column", plain_table({"KEY", "VAL", "X"}, "l", {{"a", "1", "x"}, {"a", "2", "y"}, {"b", "3", "x"}})},
      {"a quoted text", plain_table(kv, "l", {{"a", "1"}, {"\"b c\"", "2"}, {"a", "3"}})},
      {"under META rules", table("KEY,VAL l", kv, "l", words, "KEY ! WORT\nVAL ! ZAHL\n")},
      {"a META set", table("KEY,VAL m", kv, "m", words, "KEY ! WORT\nVAL ! ZAHL\n")},
  };
  // Not every program here is one the reader can take: a gib into l does not group, and X is a
  // column of just one table. Those cases check that stepping aside leaves the answer and the
  // structure as they were.
  const char* programs[] = {
      "t.tab\ngib (KEY, VAL) m VAL := VAL ! ++\n",     "t.tab\ngib (KEY, VAL) l VAL := VAL ! ++\n",
      "t.tab\ngib (KEY, VAL) b VAL := VAL ! ++\n++1\n", "t.tab\ngib (VAL, KEY) m VAL := VAL ! ++\n",
      "t.tab\ngib (KEY, VAL) m VAL := VAL ! ++max\n",   "t.tab\ngib (KEY, X) m X := X ! ++\n",
      "t.tab\ngib (KEY, VAL) m VAL := VAL ! ++\nsel VAL > 4\n",
  };
  for (const auto& t : tables) {
    test_builders::write_file("t.tab", t.text);
    for (const char* program : programs) expect_as_general(program, t.what);
  }
}

TEST_F(Streamed, GroupCountsAndAveragesAnswerAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  const std::string big = "4611686018427387903";
  // Rows in the order of a set of (A, B, C): ascending A.
  const auto ascending = [](int n) {
    // A is -40, -37, -34 and so on, strictly rising, so each row is greater than the one before it
    // by its first column alone. That makes a set of them in order and free of duplicates, while
    // the keys B and C still come back again and again.
    return generated(n, [](int i) {
      return std::vector<std::string>{std::to_string(i * 3 - 40), "w" + std::to_string(i * 7 % 5),
                                      std::to_string(i * 13 % 7)};
    });
  };
  const struct {
    const char* what;
    std::string text;
  } tables[] = {
      {"a set in order", table("A,B,C m", abc, "m", ascending(300))},
      {"a set out of order", table("A,B,C m", abc, "m", abc_rows)},
      {"a set with duplicates in order", table("A,B,C m", abc, "m", {{"1", "x", "5"}, {"1", "x", "5"}, {"2", "x", "5"}})},
      {"a bag with duplicates", table("A,B,C b", abc, "b", abc_rows)},
      {"a list", table("A,B,C l", abc, "l", abc_rows)},
      {"a list without META", plain_table(abc, "l", abc_rows)},
      {"a set without META", plain_table(abc, "m", {{"1", "x", "5"}, {"2", "y", "5"}, {"3", "x", "6"}})},
      {"sums beyond machine integers", table("A,B,C l", abc, "l", {{big, "x", "1"}, {big, "x", "1"}, {"3", "y", "1"}})},
      {"a decimal to average", table("A,B,C l", abc, "l", {{"1", "x", "5"}, {"2", "x", "2.5"}}, "A ! ZAHL\nB ! WORT\nC ! PZAHL\n")},
      {"text keys equal but for case",
       table("A,T,C l", {"A", "T", "C"}, "l", {{"1", "ab", "5"}, {"2", "Ab", "6"}, {"3", "ab", "7"}},
             "A ! ZAHL\nT ! TEXT\nC ! ZAHL\n")},
      {"many keys", table("A,B,C l", abc, "l", generated(3000, [](int i) {
                            // With 1499 possible values of C and 3000 rows, each key is met twice,
                            // and 0 and 424 three times. Nearly every average is thus taken over
                            // two rows that stand 1499 rows apart.
                            return std::vector<std::string>{std::to_string(i * 31 % 1000 - 300), "w" + std::to_string(i % 3),
                                                            std::to_string(i * 7919 % 1499)};
                          }))},
      {"one row", table("A,B,C m", abc, "m", {{"1", "x", "5"}})},
      {"no rows", table("A,B,C m", abc, "m", {})},
  };
  // Take C = 5 in abc_rows: the rows have A = 1, 1 and 4. As a list that is a count of 3 and an
  // average of 6 / 3 = 2; as a set the repeated row goes, leaving a count of 2 and an average of 5
  // / 2. T exists in one table only, and the program with N before its key C is not streamed.
  const char* programs[] = {
      "t.tab\ngib (C, N, D) m N := C ! ++1 D := A ! ++:\n",
      "t.tab\ngib (B, N) m N := A ! ++1\n",
      "t.tab\ngib (B, S, D) m S := A ! ++ D := C ! ++:\n",
      "t.tab\ngib (B, C, N, S) m N := A ! ++1 S := A ! ++\n",
      "t.tab\ngib (T, N, D) m N := C ! ++1 D := C ! ++:\n",
      "t.tab\ngib (C, A) m A := A ! ++:\n++1\n",
      "t.tab\ngib (N, C) m N := C ! ++1\n",
      "t.tab\ngib (C, N, D) m N := C ! ++1 D := A ! ++:\nsel N > 1\n",
  };
  for (const auto& t : tables) {
    test_builders::write_file("t.tab", t.text);
    for (const char* program : programs) expect_as_general(program, t.what);
  }
}

// Rows without META rules are grouped by the texts of their cells where
// every column is a key or a number summed: keys met again, keys written
// in other ways, numbers not written plainly and rows of every kind among
// them give what the general way gives.
TEST_F(Streamed, GroupsOfRowsByTheirTextsAnswerAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  const std::vector<std::string> kv{"KEY", "VAL"};
  const std::string big = "4611686018427387903";
  // Several of these change kind after groups have been started: a decimal, a word or a quoted
  // text in the third row, or a sum that passes the machine range with the last row. What was
  // gathered until then must be carried over or read again, never lost or added twice. The keys
  // 2000 and 2e3 check that grouping by text does not by itself decide which keys are equal.
  const struct {
    const char* what;
    std::string text;
  } tables[] = {
      {"many word keys met again", plain_table(kv, "l", generated(6000, [](int i) {
                                     // 6000 rows over 2503 keys, so each key comes two or three
                                     // times, with all the other keys in between.
                                     return std::vector<std::string>{"k" + std::to_string(i * 7919 % 2503),
                                                                     std::to_string(i * 31 % 1000 - 500)};
                                   }))},
      {"many integer keys, negative ones", plain_table(kv, "b", generated(5000, [](int i) {
                                             // The keys run from -950 to 950, so the minus sign is
                                             // part of the text to be matched: -7 and 7 must stay
                                             // two groups.
                                             return std::vector<std::string>{std::to_string(i * 7919 % 1901 - 950),
                                                                             std::to_string(i % 17)};
                                           }))},
      {"long keys sharing their first bytes",
       plain_table(kv, "l", generated(3000, [](int i) {
                     // The common part is 16 characters long and the 1200 keys differ only after
                     // it. A comparison that looked at the first 8 or 16 bytes and the length
                     // alone would merge long_common_key_10 and long_common_key_11.
                     return std::vector<std::string>{"long_common_key_" + std::to_string(i * 13 % 1200), "1"};
                   }))},
      {"numbers not written plainly", plain_table(kv, "l", {{"a", "1"}, {"a", "+3"}, {"b", "007"}, {"a", "-0"},
                                                            {"b", "2"}, {"a", "2e3"}, {"b", "-12"}, {"a", "0"}})},
      {"a key written in two ways", plain_table(kv, "l", {{"2000", "1"}, {"5", "2"}, {"2e3", "3"}, {"5", "4"}, {"2e3", "5"}})},
      {"keys of words and truth values", plain_table(kv, "l", {{"a", "1"}, {"si", "2"}, {"a", "3"}, {"no", "4"}, {"si", "5"}})},
      {"keys of words and integers", plain_table(kv, "l", {{"a", "1"}, {"7", "2"}, {"a", "3"}, {"7", "4"}, {"b", "5"}})},
      {"keys beyond machine integers", plain_table(kv, "l", {{"1", "1"}, {"12345678901234567890", "2"}, {"1", "3"}})},
      {"sums beyond machine integers", plain_table(kv, "l", {{"a", big}, {"b", "1"}, {"a", big}, {"a", "-1"}, {"a", big}})},
      {"a decimal among integers", plain_table(kv, "l", {{"a", "1"}, {"b", "2"}, {"a", "2.5"}, {"b", "3"}})},
      {"a word among integers", plain_table(kv, "l", {{"a", "1"}, {"b", "2"}, {"a", "x"}, {"b", "3"}})},
      {"a quoted text", plain_table(kv, "l", {{"a", "1"}, {"b", "2"}, {"\"a b\"", "3"}, {"b", "3"}})},
      {"one key", plain_table(kv, "l", generated(700, [](int i) { return std::vector<std::string>{"k", std::to_string(i)}; }))},
      {"a set in order", plain_table(kv, "m", {{"a", "1"}, {"a", "2"}, {"b", "1"}, {"c", "5"}})},
  };
  // The last program uses KEY twice, as the key and as the column counted, so a column is not
  // bound to a single role.
  const char* programs[] = {
      "t.tab\ngib (KEY, VAL) m VAL := VAL ! ++\n",
      "t.tab\ngib (KEY, S, D) m S := VAL ! ++ D := VAL ! ++:\n",
      "t.tab\ngib (KEY, N) m N := VAL ! ++1\n",
      "t.tab\ngib (KEY, VAL, N) m VAL := VAL ! ++ N := KEY ! ++1\n",
  };
  for (const auto& t : tables) {
    test_builders::write_file("t.tab", t.text);
    for (const char* program : programs) expect_as_general(program, t.what);
  }
  // Keys of two columns.
  const std::vector<std::string> abc{"A", "B", "C"};
  // The keys are pairs, and as 37 and 53 share no factor there are 37 * 53 = 1961 of them, each
  // met two or three times in 4000 rows. Neither A nor B alone identifies a group. The local abc
  // hides the one at the top of the file, with the same names.
  test_builders::write_file("t.tab", plain_table(abc, "l", generated(4000, [](int i) {
                                                   return std::vector<std::string>{
                                                       "w" + std::to_string(i % 37), std::to_string(i * 7 % 53),
                                                       std::to_string(i * 7919 % 1000 - 400)};
                                                 })));
  // The second program lists the keys as (B, A), the reverse of their order in the file, so the
  // result must be ordered by the key as written in the gib. It also takes a sum and an average
  // from the same column.
  for (const char* program : {"t.tab\ngib (A, B, C) m C := C ! ++\n", "t.tab\ngib (B, A, S, D) m S := C ! ++ D := C ! ++:\n"})
    expect_as_general(program, "keys of two columns");
}

TEST_F(Streamed, FailuresKeepTheirLines) {
  const test_builders::Scratch_dir tmp;
  test_builders::write_file("rows.tab", table("A,B,C m", abc, "m", abc_rows));
  test_builders::write_file("bad.tab", "<META!\nTABMENT ! A,B m\nA ! ZAHL\n!META>\nA  ,B m\n\n1 x\n");
  // The failures arise at different points: a file that does not exist, named on the second line;
  // a column the table lacks; a table whose META rules cover A but not B; and a division after a
  // selection that went well. In the last one the line must still be right though file and
  // selection were handled in one step.
  for (const char* program : {"1\nmissing.tab\nsel A = 1\n", "rows.tab\nsel X = 1\n", "bad.tab\nsel A = 1\n",
                              "rows.tab\nsel A = 1\n1 / 0\n"}) {
    const std::string answer = run(program);
    EXPECT_EQ(answer, run_general(program)) << program;
    // Equality alone would also hold if both ways had lost the line, or if neither had failed.
    // This asks that the answer mentions a line at all; that the number in it agrees is left to
    // the comparison above.
    EXPECT_NE(answer.find("Zeile"), std::string::npos) << program << answer;
  }
}

// The programs whose read of the file drops rows, and those read whole.
TEST_F(Streamed, WhichProgramsStream) {
  // Each verdict is reached from the program text alone. No file is written in this test, so
  // rows.tab need not exist, and the decision cannot depend on the columns a file really has.
  const struct {
    const char* program;
    bool streams;
  } cases[] = {
      {"rows.tab\nsel A = 4711\n", true},
      {"rows.tab\nsel C < 50\n++1\n", true},
      {"rows.tab\nsel ((A >= 1) & (C = 2)) or (7 > A)\n", true},
      {"ROWS.TAB\nsel A = 1\n", true},
      {"rows.tab\nsel A = B\n", false},             // two columns
      {"rows.tab\nsel A = 1.5\n", true},            // a decimal
      {"rows.tab\nsel (T != \"a b\") or (P >= 0.25)\n", true},  // a text, the inequality
      {"rows.tab\nsel W = abc\n", true},             // a word
      {"rows.tab\nsel (A = 1) not\n", true},          // a negation
      {"rows.tab\nsel T like \"a*\"\n", true},       // a pattern
      {"rows.tab\nsel W textindex \"b\" > 0\n", true},  // a value computed from one column
      {"rows.tab\nsel A = B + 1\n", false},         // a computed value
      {"rows.tab\nsel A = 1\ngib (KEY, VAL) m VAL := VAL ! ++\n", true},  // the rows kept grouped
      {"rows.tab\nsel A ! A = 1\n", false},         // a selection level
      {"rows.tab\nsel ./A = 1\n", false},           // a path
      {"rows.csv\nsel A = 1\n", true},
      {"rows.json\nsel A = 1\n", true},
      {"rows.xml\nsel A = 1\n", false},             // another reader
      {"rows.tab\ngib (KEY, VAL) m VAL := VAL ! ++\n", true},
      {"rows.tab\ngib (KEY, A, VAL) m VAL := VAL ! ++ A := A ! ++\n", true},
      {"rows.tab\ngib (KEY, VAL) l VAL := VAL ! ++\n", false},  // no grouping
      {"rows.tab\ngib (C, N, D) m N := C ! ++1 D := A ! ++:\n", true},  // counts, averages
      {"rows.tab\ngib (KEY, VAL) m VAL := X ! ++\n", true},  // another column's sum
      {"rows.tab\ngib (N, C) m N := C ! ++1\n", false},  // an aggregate before a key
      {"rows.tab\ngib (C, N, M) m N := C ! ++1 M := N ! ++\n", false},  // an aggregate of an aggregate
      {"rows.tab\ngib (KEY, VAL) m\n", true},       // keys alone: the set of the keys
      {"rows.tab\ngib A m\n", true},
      {"rows.tab\ngib (KEY, VAL) b\n", false},      // a bag of them
      {"rows.tab\nsel A = 1\nsel C < 5\nsel W = abc\n", true},  // selections one after the other
      {"rows.tab\nsel A = 1\nsel A = B\n", true},  // the first of them
      {"rows.tab\nsel A = 1\nrows.tab\n", false},   // the file read again
      {"rows.tab\nsel A = 1\nrows1.tab,..,rows3.tab\n", false},  // maybe again
  };
  for (const auto& c : cases) {
    // The parsed program is kept in a local because the body handed on below is part of it. Every
    // case has at least two statements, so that it parses to a block, and the file read is the
    // statement at index 0.
    const tree_com p = Velk_parser::parse_string(c.program);
    const env e = Runvelk::toplevel_env(std::nullopt, Types::Empty_t);
    EXPECT_EQ(Runvelk::Streamed::file_read_for_next(e, p.as<tc_block_r>().body, 0).has_value(), c.streams)
        << c.program;
  }
}

// Selections comparing columns with texts (with blanks, of other case),
// words, decimals and exact ratios, alone or joined by & and or, give the
// answer of the general way, where the reader types the cells by META
// rules, by look, or leaves a row to the general reader.
TEST_F(Streamed, SelectionsOfEveryKindOfConstantAnswerAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  const std::vector<std::string> ntwp{"N", "T", "W", "P"};
  // The cells sit close to the constants compared with them: 760.49, 760.5 and 760.51 around one
  // bound, "Am Feld 1" and "Am Feld 170" as a shorter and a longer neighbour of "Am Feld 17", and
  // the same text in other case. The first and the seventh row are equal, which matters for the
  // set.
  const std::vector<std::vector<std::string>> rows{
      {"1", "Am Feld 17", "abc", "760.5"},   {"2", "am feld 17", "ABC", "760.49"}, {"-3", "Am Feld 1", "b", "0.1"},
      {"5", "Am Feld 17", "5", "5"},         {"0", "x", "abc", "-0.5"},           {"17", "Am Feld 170", "zz", "2.5"},
      {"1", "Am Feld 17", "abc", "760.5"},   {"-12", "a b c", "_y", "799.95"},   {"9", "5", "a", "760.51"}};
  const std::string rules = "N ! ZAHL\nT ! TEXT\nW ! WORT\nP ! PZAHL\n";
  const struct {
    const char* what;
    std::string text;
  } tables[] = {
      {"a list under META rules", table("N,T,W,P l", ntwp, "l", rows, rules)},
      {"a set under META rules", table("N,T,W,P m", ntwp, "m", rows, rules)},
      {"a bag under META rules", table("N,T,W,P b", ntwp, "b", rows, rules)},
      {"words for texts", table("N,T,W,P l", ntwp, "l", rows, "N ! ZAHL\nT ! TEXT\nW ! TEXT\nP ! PZAHL\n")},
      {"decimals for integers", table("N,T,W,P l", ntwp, "l", rows, "N ! PZAHL\nT ! TEXT\nW ! WORT\nP ! PZAHL\n")},
      {"a row the one-pass reader leaves", table("N,T,W,P l", ntwp, "l",
                                                 {{"1", "Am Feld 17", "abc", "1.5"}, {"2", "", "x", "2"},
                                                  {"3", "Am Feld 17", "y", "760.5"}},
                                                 rules)},
      {"no META", plain_table({"N", "W", "P"}, "l",
                              {{"1", "abc", "760.5"}, {"2", "ABC", "3"}, {"-3", "5", "0.1"}, {"4", "abc", "x"},
                               {"5", "b", "760.50"}, {"6", "1.2", "2.5"}})},
  };
  // Constants next to each other check the bounds: in the list, P >= 760.5 and P > 760.49 keep the
  // same four rows. N < 2.5 and N >= 5 / 2 divide the nine rows into six and three, so the decimal
  // and the ratio must be compared as the same number. Where the constant stands on the left, the
  // comparison has to be turned round, not just its sides swapped.
  const char* conditions[] = {
      "T = \"Am Feld 17\"",
      "T = \"am feld 17\"",
      "T != \"Am Feld 17\"",
      "\"Am Feld 17\" = T",
      "T < \"Am Feld 17\"",
      "T >= \"b\"",
      "T = 5",
      "W = \"abc\"",
      "W = abc",
      "W != abc",
      "W > \"ABC\"",
      "W = 5",
      "P >= 760.5",
      "760.5 <= P",
      "P > 760.49",
      "P = 5",
      "P < 2.5",
      "P = \"x\"",
      "N > -3",
      "N = 5.0",
      "N < 2.5",
      "N != 1",
      "N >= 5 / 2",
      "(N > 0) & (P < 0.2) & (T != \"x\")",
      "N > 0 & P < 760.5 & W = abc",
      "(T = \"Am Feld 17\") or ((P < 1) & (N <= 0))",
      "(W = abc) or (W = b) or (P >= 799.95)",
      "(N != 1) & (X = 1)",
  };
  for (const auto& t : tables) {
    test_builders::write_file("rows.tab", t.text);
    for (const char* c : conditions)
      for (const std::string& rest : {std::string(), std::string("++1\n")}) {
        const std::string program = "rows.tab\nsel " + std::string(c) + "\n" + rest;
        EXPECT_EQ(run(program), run_general(program)) << t.what << ": " << program;
      }
  }
}

// A selection before a gib that groups: the rows it keeps are grouped as
// they are read, with the answer, the structure and the failure lines of
// the general way, whether the test keeps every row, some, none, or meets
// rows it cannot decide.
TEST_F(Streamed, SelectionBeforeGroupsAnswersAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  const std::vector<std::string> kv{"KEY", "VAL"};
  // The values reach from -300 to 699 and there are 257 keys. 3000 rows meet each key eleven or
  // twelve times, while 400 or 500 rows meet it once or twice, so a selection can empty many
  // groups altogether.
  const auto many = [](int n) {
    return generated(n, [](int i) {
      return std::vector<std::string>{"k" + std::to_string(i * 7919 % 257), std::to_string(i * 31 % 1000 - 300)};
    });
  };
  const struct {
    const char* what;
    std::string text;
  } tables[] = {
      {"many rows without META", plain_table(kv, "l", many(3000))},
      {"a bag without META", plain_table(kv, "b", many(500))},
      {"a set in order", plain_table(kv, "m", {{"a", "-5"}, {"a", "2"}, {"b", "1"}, {"c", "5"}})},
      {"a set out of order", plain_table(kv, "m", {{"b", "1"}, {"a", "2"}, {"c", "-5"}, {"a", "2"}})},
      {"under META rules", table("KEY,VAL l", kv, "l", many(400), "KEY ! WORT\nVAL ! ZAHL\n")},
      {"decimal values", table("KEY,VAL l", kv, "l", {{"a", "1.5"}, {"b", "2"}, {"a", "-0.5"}}, "KEY ! WORT\nVAL ! PZAHL\n")},
      {"numbers not written plainly", plain_table(kv, "l", {{"a", "1"}, {"a", "+3"}, {"b", "007"}, {"a", "-0"},
                                                            {"b", "2"}, {"a", "2e3"}, {"b", "-12"}, {"a", "0"}})},
      {"a word among integers", plain_table(kv, "l", {{"a", "1"}, {"b", "2"}, {"a", "x"}, {"b", "3"}})},
      {"an empty cell", plain_table(kv, "l", {{"a", "1"}, {"b", ""}, {"a", "3"}})},
      // The first column is made order numbers by a later row: "1.10" is then
      // the order number, not the decimal 1.1.
      {"order numbers in the first column", plain_table(kv, "l", {{"1.2", "3"}, {"1.10", "-3"}, {"1.10", "-3"},
                                                                  {"1.2", "-3"}, {"1.2.3", "-1"}, {"1.10", "-0"}})},
      {"one row", plain_table(kv, "l", {{"a", "1"}})},
      {"no rows", plain_table(kv, "l", {})},
  };
  // On the generated rows VAL >= -300 keeps all and VAL > 100000 none. For the set in order, VAL
  // >= 0 leaves (a, 2), (b, 1) and (c, 5), so a sums to 2 and not to -3; VAL < 0 leaves only (a,
  // -5), and b and c must not appear as groups without rows.
  const char* selections[] = {"VAL >= -300",  "VAL >= 0",        "VAL < 0",         "VAL > 100000", "VAL != 2",
                              "KEY = k5",     "KEY != \"K5\"",    "(VAL > 10) & (KEY < k3)",
                              "VAL >= 0.5",   "X = 1",           "VAL = \"x\""};
  // The gib into l does not group and the last one sums a column no table has, so here the
  // selection may be streamed while the gib has to be left to the general way, or fails as it
  // does.
  const char* gibs[] = {"gib (KEY, VAL) m VAL := VAL ! ++\n", "gib (KEY, N, D) m N := VAL ! ++1 D := VAL ! ++:\n",
                        "gib (KEY, VAL) m VAL := VAL ! ++\n++1\n", "gib (KEY, VAL) l VAL := VAL ! ++\n",
                        "gib (KEY, VAL) m VAL := X ! ++\n"};
  for (const auto& t : tables) {
    test_builders::write_file("t.tab", t.text);
    for (const char* s : selections)
      for (const char* g : gibs) {
        const std::string program = "t.tab\nsel " + std::string(s) + "\n" + g;
        expect_as_general(program, t.what);
        // The selection and the gib streamed one after the other, each alone.
        const std::string answer = run(program);
        // Made after answer has been computed with every way on, and destroyed at the end of this
        // round, so that the next program starts with the chain on again. This third run shows
        // that reading selection and gib in one step and in two gives the same text.
        const Fast_ways::switched_off chain({Fast_ways::way::streamed_chain});
        EXPECT_EQ(run(program), answer) << t.what << ": " << program;
      }
  }
}
