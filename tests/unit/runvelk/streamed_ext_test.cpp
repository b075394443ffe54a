// A file read and then extended by a computed column, its rows extended as
// they are read, gives the answer of the general way (the whole table
// read, then the extension) in every answer form, with and without META in
// the answer: for sets with duplicates or out of order, bags, lists, rows
// read in pieces, tables without META rules, columns that fail to add or
// are not integers, and failures with their lines; and which programs
// extend the rows as they are read at all. The table reader's row maker:
// the rows it extends, the tree of a set of them, and the rows given back
// as read where it declines one.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/types/strint.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "io/tab/tab2tbt.hpp"
#include "io/tab/tab2tbt_flat.hpp"
#include "core/util/fast_ways.hpp"
#include "parser/velk_parser.hpp"
#include "runvelk/streamed.hpp"
#include "syntree/ordered_cont.hpp"
#include "../scratch_dir.hpp"
#include "table_text.hpp"
#include "wired_suite.hpp"

namespace {

using namespace Syntax;
using namespace Types;

class Streamed_ext : public runvelk_test::Wired_suite {};

std::string run(const std::string& form, const std::string& meta, const std::string& program) {
  return Runvelk::run_string(form, 100, meta, program);
}

std::string run_general(const std::string& form, const std::string& meta, const std::string& program) {
  const Fast_ways::switched_off general;
  return run(form, meta, program);
}

// The answer (form tab, META both) of a program whose rows may be taken
// from their texts, checked against the general way's and against that of
// the rows typed and extended one by one.
std::string answer_as_typed(const std::string& program, const std::string& what) {
  const std::string fast = run("tab", "both", program);
  EXPECT_EQ(fast, run_general("tab", "both", program)) << what << ": " << program;
  const Fast_ways::switched_off typed({Fast_ways::way::extended_row_texts});
  EXPECT_EQ(fast, run("tab", "both", program)) << what << ": " << program;
  return fast;
}

using runvelk_test::aligned;
using runvelk_test::table;

std::vector<std::vector<std::string>> generated(int n, const std::function<std::vector<std::string>(int)>& row) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < n; ++i) rows.push_back(row(i));
  return rows;
}

const std::vector<std::string> abc{"A", "B", "C"};
const std::vector<std::vector<std::string>> abc_rows{{"3", "x", "7"},  {"1", "y", "5"},  {"3", "x", "7"},
                                                     {"2", "z", "9"},  {"1", "y", "5"},  {"5", "x", "-2"},
                                                     {"4", "w", "5"},  {"12345678901234567890", "v", "1"}};
// Rows in the order of a set of (A, B, C), as the benchmark writes them.
std::vector<std::vector<std::string>> ascending(int n) {
  return generated(n, [](int i) {
    return std::vector<std::string>{std::to_string(i), "name" + std::to_string(i % 10), std::to_string(i % 7)};
  });
}

}  // namespace

TEST_F(Streamed_ext, ExtensionAnswersAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  const struct {
    const char* what;
    std::string text;
  } tables[] = {
      {"set in order", table("A,B,C m", abc, "m", ascending(40))},
      {"set with duplicates out of order", table("A,B,C m", abc, "m", abc_rows)},
      {"bag with duplicates", table("A,B,C b", abc, "b", abc_rows)},
      {"list", table("A,B,C l", abc, "l", abc_rows)},
      {"two columns", table("A,C m", {"A", "C"}, "m", {{"2", "1"}, {"1", "9"}, {"2", "1"}}, "A ! ZAHL\nC ! ZAHL\n")},
      {"named rows", table("ROW m\nROW ! A,B,C", abc, "m", abc_rows)},
      {"lower-case columns", table("a,B,c m", {"a", "B", "c"}, "m", abc_rows, "a ! ZAHL\nB ! WORT\nc ! ZAHL\n")},
      {"a text and a decimal",
       table("A,T,C m", {"A", "T", "C"}, "m", {{"1", "ab", "2.5"}, {"2", "Ab", "2"}, {"1", "ab", "2.5"}},
             "A ! ZAHL\nT ! TEXT\nC ! PZAHL\n")},
      {"a decimal column",
       table("A,B,C l", abc, "l", {{"1", "x", "5"}, {"2", "y", "6"}, {"3", "z", "2.5"}, {"4", "w", "1"}},
             "A ! ZAHL\nB ! WORT\nC ! PZAHL\n")},
      {"a column X already", table("A,X,C m", {"A", "X", "C"}, "m", abc_rows, "A ! ZAHL\nX ! WORT\nC ! ZAHL\n")},
      {"an empty cell: the general reader", table("A,B,C m", abc, "m", {{"1", "x", "5"}, {"2", "", "6"}})},
      {"one row", table("A,B,C m", abc, "m", {{"1", "x", "5"}})},
      {"one row, many times", table("A,B,C m", abc, "m", {{"1", "x", "5"}, {"1", "x", "5"}, {"1", "x", "5"}})},
      {"no rows", table("A,B,C m", abc, "m", {})},
      {"set read in pieces", table("A,B,C m", abc, "m", ascending(9000))},
      {"bag read in pieces, out of order",
       table("A,B,C b", abc, "b", generated(9000, [](int i) {
               return std::vector<std::string>{std::to_string(i * 7919 % 4001), "w" + std::to_string(i % 7),
                                               std::to_string(i % 13 - 4)};
             }))},
      {"no META", table("", abc, "m", abc_rows)},
      {"no META, a list", table("", abc, "l", abc_rows)},
  };
  const char* extensions[] = {"X := A + C",      "X := A - C * 2", "X := (A + 3) * C", "X := A + B",
                              "X := A",          "X := 7",         "A := A + C",       "x := A + C",
                              "X := A + T",      "X := C * C",     "ROWS := A + C",    "X := A + c",
                              "X := A + C at B", "X := A + 1.5",   "X := A = C",
                              // Remainders (by zero where A is); columns
                              // one after the other, the second reading
                              // the first, a name it lacks, or the same name.
                              "X := A rest 3",   "X := C rest A",  "X := A + C\nY := X * C",
                              "X := A + C\nY := X + Z", "X := A * 2\nX := X + 1", "X := A + C\nY := C - 1\nZ := Y * X"};
  for (const auto& t : tables) {
    test_builders::write_file("rows.tab", t.text);
    for (const char* x : extensions)
      for (const char* rest : {"", "++1\n", "sel X > 4\n", "sel X > 4\n++1\n", "gib (B, X) m X := X ! ++\n"}) {
        const std::string program = "rows.tab\n" + std::string(x) + "\n" + rest;
        for (const char* form : {"tab", "csv", "xml"})
          for (const char* meta : {"no", "both"}) {
            // Only the tab answer of the large tables: the others only
            // write the same rows again.
            if (std::string(t.what).find("pieces") != std::string::npos && (std::string(form) != "tab" || *rest != '\0'))
              continue;
            EXPECT_EQ(run(form, meta, program), run_general(form, meta, program))
                << t.what << ": " << program << " as " << form << ", META " << meta;
          }
      }
  }
}

TEST_F(Streamed_ext, FailuresKeepTheirLines) {
  const test_builders::Scratch_dir tmp;
  test_builders::write_file("rows.tab", table("A,B,C m", abc, "m", abc_rows));
  for (const char* program : {"rows.tab\nX := A + Y\n", "rows.tab\nX := A + C\nsel Q + 1 = 2\n",
                              "missing.tab\nX := A + C\n"}) {
    const std::string answer = run("tab", "no", program);
    EXPECT_EQ(answer, run_general("tab", "no", program)) << program;
    EXPECT_NE(answer.find("Zeile"), std::string::npos) << program << answer;
  }
}

// An extension then a gib reads only the columns both read: the others
// (a column of unique numbers, a decimal column) are checked, not typed; a
// cell that does not fit its column's type fails at its line all the same,
// read or not, in a row the gib counts or in any other.
TEST_F(Streamed_ext, UnreadColumnsAreOnlyChecked) {
  const test_builders::Scratch_dir tmp;
  const std::vector<std::string> cols{"NR", "K", "Q", "P", "R"};
  const std::string rules = "NR ! ZAHL\nK ! WORT\nQ ! ZAHL\nP ! PZAHL\nR ! PZAHL\n";
  const auto rows = [](int bad_line, int bad_column, const char* bad) {
    return generated(300, [=](int i) {
      std::vector<std::string> r{std::to_string(i + 1), "k" + std::to_string(i % 7), std::to_string(i % 11),
                                 std::to_string(i % 50) + "." + std::to_string(i % 10) + "5",
                                 "0." + std::to_string(i % 9)};
      if (i == bad_line) r[static_cast<size_t>(bad_column)] = bad;
      return r;
    });
  };
  const struct {
    const char* what;
    int line, column;
    const char* bad;
  } cases[] = {
      {"every cell fits", -1, 0, ""},
      {"a word in the unread unique column", 200, 0, "x201"},
      {"a word in the unread decimal column", 150, 4, "abc"},
      {"an integer in the unread decimal column", 151, 4, "3"},
      {"a word in a column read", 120, 2, "q"},
      {"a word in the unread column of the first row", 0, 0, "x1"},
  };
  for (const auto& c : cases) {
    test_builders::write_file("rows.tab", table("NR,K,Q,P,R m", cols, "m", rows(c.line, c.column, c.bad), rules));
    for (const char* rest : {"gib (K, X) m X := X ! ++\n", "gib (K, X) m X := X ! ++:\n", "sel X > 40\n"}) {
      const std::string program = "rows.tab\nX := Q * P\n" + std::string(rest);
      for (const char* meta : {"no", "both"}) {
        const std::string answer = run("tab", meta, program);
        EXPECT_EQ(answer, run_general("tab", meta, program)) << c.what << ": " << program << ", META " << meta;
        if (*c.bad != '\0' && std::string(c.bad) != "3") {
          EXPECT_NE(answer.find("Zeile"), std::string::npos) << c.what << ": " << program << answer;
        }
      }
    }
  }
}

// The programs whose rows are extended as they are read, and those that
// extend the table read.
TEST_F(Streamed_ext, WhichProgramsExtendAsRead) {
  const struct {
    const char* program;
    bool streams;
  } cases[] = {
      {"rows.tab\nX := A + C\n", true},
      {"rows.tab\nX := A + C\n++1\n", true},
      {"rows.tab\nX := (A - 3) * C + 2\n", true},
      {"rows.tab\nA := A + C\n", true},       // the pass itself finds A taken
      {"rows.tab\nX := A = C\n", false},      // a comparison
      {"rows.tab\nX := A + 1.5\n", true},
      {"rows.tab\nX := A * 0.5 - C\n", true},
      {"rows.tab\nROWS := A + C\n", false},   // the table's own name
      {"rows.csv\nX := A + C\n", true},
      {"rows.xml\nX := A + C\n", false},      // another reader
      {"rows.tab\nX := A + C at B\n", false},  // a place given
      {"rows.tab\nX := A + C\nrows.tab\n", false},  // the file read again
      {"rows.tab\nX := A rest 7\n", true},
      {"rows.tab\nX := A + C\nY := X * 2\ngib (B, Y) m Y := Y ! ++\n", true},
      {"rows.tab\nX := A = C\nY := A * 2\n", false},  // a comparison first
  };
  for (const auto& c : cases) {
    const tree_com p = Velk_parser::parse_string(c.program);
    const env e = Runvelk::toplevel_env(std::nullopt, Types::Empty_t);
    EXPECT_EQ(Runvelk::Streamed::file_read_for_next(e, p.as<tc_block_r>().body, 0).has_value(), c.streams)
        << c.program;
  }
  // The statements after the extension the read answers for: a selection
  // then a gib of groups both (the gib's answer from the groups), a
  // selection alone none (it runs over the rows kept).
  const struct {
    const char* program;
    size_t later;
  } chains[] = {
      {"rows.tab\nX := A + C\nsel X > 1\ngib (B, S) m S := X ! ++\n", 2},
      {"rows.tab\nX := A + C\nY := X * 2\nsel Y > 1\ngib (B, S) m S := X ! ++\n", 3},
      {"rows.tab\nX := A + C\nsel X > 1\n", 0},
      {"rows.tab\nX := A + C\nsel X > 1\n++1\n", 2},  // the rows kept counted: the selection and the count
      {"rows.tab\nX := A + C\ngib (B, S) m S := X ! ++\n", 1},
      // A count right after the extensions: the rows counted as read.
      {"rows.tab\nX := A + C\n++1\n", 1},
      {"rows.tab\nX := A + C\nY := X * 2\n++1\n", 2},
      // A selection before the extensions: each extension and the gib.
      {"rows.tab\nsel A > 1\nX := A + C\ngib (B, S) m S := X ! ++\n", 2},
      {"rows.tab\nsel A > 1\nX := A + C\nY := X * 2\ngib (B, S) m S := Y ! ++\n", 3},
      // No gib after them, or a test of a new column: the selection alone.
      {"rows.tab\nsel A > 1\nX := A + C\n", 0},
      {"rows.tab\nsel X > 1\nX := A + C\ngib (B, S) m S := X ! ++\n", 0},
  };
  for (const auto& c : chains) {
    const tree_com p = Velk_parser::parse_string(c.program);
    const env e = Runvelk::toplevel_env(std::nullopt, Types::Empty_t);
    const auto read = Runvelk::Streamed::file_read_for_next(e, p.as<tc_block_r>().body, 0);
    ASSERT_TRUE(read.has_value()) << c.program;
    EXPECT_EQ(read->later.size(), c.later) << c.program;
  }
}

namespace {

// Appends the row's number as N to each row, up to the row `until`, which
// it declines.
class numbering : public Formats::row_maker {
 public:
  explicit numbering(int64_t until) : until_(until) {}
  bool start(collsym, const scheme& elem, const std::vector<Tabment>&) override {
    elem_ = elem;
    n_ = 0;
    return true;
  }
  bool extend(std::vector<Tabment>& cells) override {
    if (n_ == until_) return false;
    cells.push_back(Tag0("N", El_tab(Int_v(Strint::of_int(n_++)))));
    return true;
  }
  scheme elem() const override { return elem_; }

 private:
  int64_t until_;
  int64_t n_ = 0;
  scheme elem_;
};

// Whether two trees have the same shape and elements.
bool same_tree(const tab_tree& a, const tab_tree& b) {
  if (!a || !b) return !a && !b;
  return a->height == b->height && Types_print::pptbt(a->elem) == Types_print::pptbt(b->elem) &&
         same_tree(a->left, b->left) && same_tree(a->right, b->right);
}

const Tabment& collection(const Tabment& t) { return t.kind() == tbt_kind::Tag0 ? collection(t.tag_tbt()) : t; }

}  // namespace

TEST_F(Streamed_ext, TheReaderExtendsRowsOrGivesThemBack) {
  const std::string many =
      table("A,B,C m", abc, "m", generated(300, [](int i) {
              return std::vector<std::string>{std::to_string(i * 37 % 101), "w" + std::to_string(i % 7), "1"};
            }));
  for (const std::string& text : {many, table("A,B,C b", abc, "b", abc_rows), table("A,B,C l", abc, "l", abc_rows)}) {
    const std::string as_read = Types_print::pptbt(Tab2tbt::tab2tbt_t("", text, false));
    // Declined at the first row, at a later one: the rows as read.
    for (const int64_t until : {0, 1, 5}) {
      numbering m(until);
      Formats::row_request request;
      request.add = &m;
      EXPECT_EQ(Types_print::pptbt(Tab2tbt::tab2tbt_t("", text, false, &request)), as_read) << until << text;
      EXPECT_FALSE(request.used);
    }
    numbering m(-1);
    Formats::row_request request;
    request.add = &m;
    const Tabment t = Tab2tbt::tab2tbt_t("", text, false, &request);
    ASSERT_TRUE(request.used) << text;
    const Tabment& c = collection(t);
    // Every row extended; a set's or bag's tree is that of inserting the
    // extended rows in ascending order.
    std::vector<Tabment> rows;
    if (c.coll_contents().kind() == tabc_kind::List_c) {
      rows = c.coll_contents().list().elems;
    } else {
      ASSERT_EQ(c.coll_contents().kind(), tabc_kind::Tree_c);
      rows = Tab_tree::ctree_to_list(c.coll_contents().tree().tree);
      Ordered_cont::builder b(c.coll_sym());
      for (const Tabment& r : rows) b.add(r);
      const tabc inserted = std::move(b).done();
      ASSERT_EQ(inserted.kind(), tabc_kind::Tree_c);
      EXPECT_TRUE(same_tree(c.coll_contents().tree().tree, inserted.tree().tree)) << text;
    }
    for (const Tabment& r : rows) {
      ASSERT_EQ(r.tuple().size(), 4u);
      EXPECT_EQ(r.tuple()[3].tag_name(), "N");
    }
  }
}

// A computed column of integers, decimals and ratios worked out from the
// numbers of the row's cells answers as the operators do: products of
// integers and decimals, negative values, integers beyond 53 and 63 bits,
// sums and products that overflow a machine integer, exact ratios, and
// failures with their lines; followed by nothing, a gib of sums or a
// selection, and against the general way and the way without the numbers.
TEST_F(Streamed_ext, NumbersOfTheRowAnswerAsTheOperators) {
  const test_builders::Scratch_dir tmp;
  const std::vector<std::string> names{"K", "Q", "P", "R", "B"};
  const std::string rules = "K ! WORT\nQ ! ZAHL\nP ! PZAHL\nR ! RATIO\nB ! ZAHL\n";
  const std::vector<std::vector<std::string>> plain{
      {"k1", "31", "714.81", "1/3", "5"},           {"k2", "-13", "512.58", "-2/7", "-9"},
      {"k1", "22", "0.1", "5/1", "0"},              {"k3", "0", "-31.31", "7/2", "3037000500"},
      {"k2", "60", "799.95", "1/10", "-4611686018427387904"}, {"k1", "2", "0.3", "3/4", "12"}};
  std::vector<std::vector<std::string>> wide = plain;
  // Beyond 53 bits beside a decimal, beyond 63 bits, a product that
  // overflows a machine integer.
  wide.push_back({"k3", "9007199254740993", "0.5", "1/3", "12345678901234567890"});
  wide.push_back({"k2", "3037000500", "1.25", "1/2", "3037000500"});
  // A later row whose decimal is written as an integer: of another form.
  std::vector<std::vector<std::string>> mixed = plain;
  mixed.push_back({"k2", "7", "5", "1/3", "2"});
  mixed.push_back({"k1", "8", "2.5", "1/3", "2"});
  const std::string tables[] = {table("K,Q,P,R,B l", names, "l", plain, rules), table("", names, "l", mixed),
                                table("K,Q,P,R,B m", names, "m", wide, rules),
                                table("K,Q,P,R,B b", names, "b", wide, rules),
                                table("", names, "l", plain)};
  const char* extensions[] = {"V := Q * P",     "V := P - Q",     "V := Q * P + 3", "V := P * 2 - Q * 7",
                              "V := B * B",     "V := Q + B",     "V := B - Q * 3", "V := R * Q",
                              "V := P * R",     "V := Q * P * P", "V := Q * K",     "V := Q * P + 0.25",
                              "V := P * B"};
  const char* rests[] = {"", "gib (K, V) m V := V ! ++\n", "sel V > 400.0\n", "sel V < 0\n"};
  for (const std::string& text : tables) {
    test_builders::write_file("rows.tab", text);
    for (const char* x : extensions)
      for (const char* rest : rests) {
        const std::string program = "rows.tab\n" + std::string(x) + "\n" + rest;
        const std::string fast = run("tab", "both", program);
        EXPECT_EQ(fast, run_general("tab", "both", program)) << program << text;
        const Fast_ways::switched_off without({Fast_ways::way::row_numbers});
        EXPECT_EQ(fast, run("tab", "both", program)) << program << text;
      }
  }
  // The products of the first rows, and a failure at a later row with its
  // text and line.
  test_builders::write_file("rows.tab", table("K,Q,P,R,B l", names, "l", plain, rules));
  const std::string products = run("tab", "no", "rows.tab\nV := Q * P\n");
  for (const char* v : {"22159.11", "-6663.54", "2.2"}) EXPECT_NE(products.find(v), std::string::npos) << products;
  for (const char* program : {"rows.tab\nV := Q * P\nW := V / (Q - 22)\n", "rows.tab\nV := Q * P\nsel V + K > 1\n"}) {
    const std::string answer = run("tab", "no", program);
    EXPECT_EQ(answer, run_general("tab", "no", program)) << program;
    const Fast_ways::switched_off without({Fast_ways::way::row_numbers});
    EXPECT_EQ(answer, run("tab", "no", program)) << program;
  }
}

namespace {

// Tables under META rules whose rows after the first may be taken from the
// texts of their cells: what they hold, and their text.
struct texts_table {
  const char* what;
  std::string text;
};
std::vector<texts_table> tables_of_texts() {
  const std::vector<std::string> names{"NR", "K", "T", "Q", "P", "R", "B"};
  const std::string rules = "NR ! ZAHL\nK ! WORT\nT ! TEXT\nQ ! ZAHL\nP ! PZAHL\nR ! PZAHL\nB ! ZAHL\n";
  const auto rows = [](int n, std::vector<std::string> late = {}, int at = 0) {
    static const char* const p[] = {"714.81", "-0.50", "0.10", "799.95", "123456789.123456789", "-12.75",
                                    "0.000000000000000001", "100.000", "3.14159265358979323846", "0.05"};
    std::vector<std::vector<std::string>> r = generated(n, [](int i) {
      return std::vector<std::string>{std::to_string(i + 1),
                                      "k" + std::to_string(i * 7 % 5),
                                      "Am Feld " + std::to_string(i * 3 % 4),
                                      std::to_string(i % 61 - 20),
                                      p[i * 3 % 10],
                                      "0." + std::to_string(i % 9) + "5",
                                      std::to_string((i % 5) * 1000003 - 2000000)};
    });
    if (!late.empty()) r[static_cast<size_t>(at)] = std::move(late);
    return r;
  };
  const std::string l = "NR,K,T,Q,P,R,B l";
  return {
      {"a list", table(l, names, "l", rows(300), rules)},
      {"read in pieces", table(l, names, "l", rows(9000), rules)},
      {"a bag", table("NR,K,T,Q,P,R,B b", names, "b", rows(300), rules)},
      {"a set", table("NR,K,T,Q,P,R,B m", names, "m", rows(300), rules)},
      {"an integer among the decimals", table(l, names, "l", rows(300, {"7", "k1", "o", "3", "12", "0.5", "1"}, 120), rules)},
      {"an integer among the decimals of the first row",
       table(l, names, "l", rows(300, {"1", "k1", "o", "3", "12", "0.5", "1"}, 0), rules)},
      {"an integer among the unread decimals",
       table(l, names, "l", rows(300, {"7", "k1", "o", "3", "0.5", "3", "1"}, 60), rules)},
      {"an integer beyond 53 bits",
       table(l, names, "l", rows(300, {"7", "k1", "o", "9007199254740993", "0.5", "0.5", "9007199254740993"}, 150), rules)},
      {"integers beyond 63 bits",
       table(l, names, "l", rows(300, {"7", "k1", "o", "12345678901234567890", "0.5", "0.5", "-4611686018427387905"}, 90),
             rules)},
      {"a product beyond 63 bits",
       table(l, names, "l", rows(300, {"7", "k1", "o", "3037000500", "0.5", "0.5", "3037000500"}, 30), rules)},
      {"a decimal with an exponent", table(l, names, "l", rows(300, {"7", "k1", "o", "2", "1e3", "0.5", "1"}, 200), rules)},
      {"a word among the integers", table(l, names, "l", rows(9000, {"7", "k1", "o", "x", "0.5", "0.5", "1"}, 8500), rules)},
      {"a word among the unread decimals", table(l, names, "l", rows(300, {"7", "k1", "o", "2", "0.5", "y", "1"}, 250), rules)},
      {"a new key late", table(l, names, "l", rows(300, {"7", "k9", "Am See", "2", "0.5", "0.5", "1"}, 280), rules)},
      {"negative zeros", table(l, names, "l", rows(300, {"7", "k1", "o", "-0", "-0.0", "0.5", "-0"}, 40), rules)},
  };
}

}  // namespace

// A computed column grouped by gib right after it, over a table under META
// rules whose rows after the first the groups count from the texts of their
// cells and the new column's number worked out from them: answers and
// failure lines as the general way's and as those of the rows typed and
// extended one by one, for products of integers and decimals, a decimal
// plus an integer constant, negatives, integers beyond 53 and 63 bits,
// decimals of many digits or written otherwise, an integer among decimals,
// a text that fails, keys of words, texts and integers and of the new
// column, a bag's and a set's rows, and rows read in pieces.
TEST_F(Streamed_ext, ComputedColumnsGroupedFromTheirTexts) {
  const test_builders::Scratch_dir tmp;
  const std::vector<texts_table> tables = tables_of_texts();
  const char* programs[] = {
      "V := Q * P\ngib (K, V) m V := V ! ++\n",
      "V := P + 3\ngib (T, V) m V := V ! ++\n",
      "V := 2 - Q * P\ngib (K, V, S) m V := V ! ++ S := P ! ++\n",
      "V := Q * B\ngib (Q, V, N) m V := V ! ++ N := NR ! ++1\n",
      "V := B - Q\ngib (K, T, V) m V := V ! ++\n",
      "V := P * Q\ngib (K, A) m A := V ! ++:\n",
      "V := Q * P\ngib (V, N) m N := Q ! ++1\n",
      // Keys among the new columns; remainders, of negative numbers and by
      // zero and negative divisors too; a column reading the one before.
      "V := NR rest 7\ngib (V, S) m S := P ! ++\n",
      "V := B rest 10\ngib (K, V, S) m S := Q ! ++\n",
      "V := NR rest Q\ngib (K, S) m S := V ! ++\n",
      "V := Q * P\nW := V * R\ngib (R, K, S) m S := W ! ++\n",
      "V := Q rest 4\nW := V - B\nX := W * P\ngib (V, S, N) m S := X ! ++ N := W ! ++1\n",
      "V := Q * P\nW := V + 1\ngib (W, N) m N := NR ! ++1\n",
  };
  for (const auto& t : tables) {
    test_builders::write_file("rows.tab", t.text);
    for (const char* x : programs) {
      const std::string program = "rows.tab\n" + std::string(x);
      const std::string fast = answer_as_typed(program, t.what);
      if (std::string(t.what).find("a word") != std::string::npos) {
        EXPECT_NE(fast.find("Zeile"), std::string::npos) << t.what << ": " << program << fast;
      }
    }
  }
}

// A set keeps one of its equal rows; texts that differ in case alone are
// equal, and a text less another tells them apart. The extension of the set
// extends the rows it keeps, so the rows extended as they are read must not
// come out as two rows where the set holds one: a set of four rows stays
// four, whatever its file's form and whatever follows.
TEST_F(Streamed_ext, EqualRowsOfASetAreExtendedOnce) {
  const test_builders::Scratch_dir tmp;
  const std::vector<std::vector<std::string>> rows{{"\"10\"", "\"x\""},  {"\"eva\"", "\"Eva\""}, {"\"no\"", "\"eva\""},
                                                   {"\"eva\"", "\"no\""}, {"\"no\"", "\"eva\""},  {"\"eva\"", "\"eva\""},
                                                   {"\"eva\"", "\"Eva\""}};
  const std::string rules = "K ! TEXT\nV ! TEXT\n";
  test_builders::write_file("s.tab", table("K,V m", {"K", "V"}, "m", rows, rules));
  test_builders::write_file("b.tab", table("K,V b", {"K", "V"}, "b", rows, rules));
  std::string hsq = "<META!\nTABMENT ! K,V m\n" + rules + "!META>\n";
  for (const auto& r : rows) hsq += r[0] + " " + r[1] + "\n";
  test_builders::write_file("s.hsq", hsq);
  for (const char* file : {"s.tab", "s.hsq"}) {
    const std::string read = std::string(file) + "\n";
    EXPECT_EQ(run("tab", "no", read + "A := V - K\n++1\n"), run("tab", "no", read + "++1\n")) << file;
  }
  for (const char* file : {"s.tab", "s.hsq", "b.tab"})
    for (const char* program : {"A := V - K\n", "A := V - K\n++1\n", "A := K - V\nsel A < 1\n",
                                "A := V - K\ngib (K, S) m S := A ! ++1\n", "A := V + K\nB := A - V\n"}) {
      const std::string p = std::string(file) + "\n" + program;
      EXPECT_EQ(run("tab", "no", p), run_general("tab", "no", p)) << p;
    }
}

// A computed column selected right after it by comparisons with numbers,
// over the tables of the test before: the rows the selection drops are
// dropped from the texts of their cells and the new columns' numbers worked
// out from them. Answers and failure lines as the general way's and as
// those of the rows typed, extended and tested one by one, for comparisons
// of every kind with integers and decimals, of the new columns and of the
// file's, joined and negated, that keep no row but the first, every row,
// or some; a column of texts compared with a number.
TEST_F(Streamed_ext, ComputedColumnsSelectedFromTheirTexts) {
  const test_builders::Scratch_dir tmp;
  const char* programs[] = {
      "V := Q * P\nsel V > 100.0\n",
      "V := P + 3\nsel V >= 700.0 & Q < 10\n",
      "V := Q * B\nsel V < 0 or NR > 290\n",
      "V := NR rest 7\nsel (V = 3) not\n",
      "V := Q * P\nW := V * R\nsel W <= 2.5 & B > 0\n",
      "V := Q * P\nsel V > 100000000000.0\n",
      "V := Q * P\nsel V > -1000000000000.0\n",
      "V := B * B\nsel V > 5\n",
      "V := Q * P\nsel V > 40\n",
      "V := Q + 1\nsel V < 2.5\n",
      "V := Q * 2\nsel P > 100.0 & V = 10 or P = 0.0\n",
      "V := Q * 2\nsel T > 5 & V < 10\n",
  };
  for (const texts_table& t : tables_of_texts()) {
    test_builders::write_file("rows.tab", t.text);
    for (const char* x : programs) {
      answer_as_typed("rows.tab\n" + std::string(x), t.what);
      // The rows kept counted as they come.
      answer_as_typed("rows.tab\n" + std::string(x) + "++1\n", t.what);
    }
  }
}

// A computed column, a selection of it by comparisons with numbers and a
// gib of groups, one after the other: the rows the test keeps are counted
// as they are read, those it drops are dropped, both from their texts where
// they can be. Answers and failure lines as the general way's and as those
// of the rows typed, extended, tested and counted one by one, over the
// tables of the tests before (a csv and an .hsq file of the same rows too),
// for tests that keep no row, every row or some, of the new column and of
// the file's, a key among the new columns, a test of a column the gib does
// not read, and a first row the test drops.
TEST_F(Streamed_ext, ComputedColumnsSelectedThenGroupedFromTheirTexts) {
  const test_builders::Scratch_dir tmp;
  const char* programs[] = {
      "V := Q * P\nsel V > 100.0\ngib (K, S) m S := V ! ++\n",
      "V := P + 3\nsel V >= 700.0 & Q < 10\ngib (T, N) m N := NR ! ++1\n",
      "V := Q * B\nsel V < 0 or NR > 290\ngib (K, V, S) m S := P ! ++\n",
      "V := NR rest 7\nsel (V = 3) not\ngib (V, A) m A := P ! ++:\n",
      "V := Q * P\nW := V * R\nsel W <= 2.5 & B > 0\ngib (K, S) m S := W ! ++\n",
      "V := Q * P\nsel V > 100000000000.0\ngib (K, S) m S := V ! ++\n",
      "V := Q * P\nsel V > -1000000000000.0\ngib (K, S) m S := V ! ++\n",
      "V := Q + 1\nsel NR > 1\ngib (K, S) m S := V ! ++\n",
      "V := Q * 2\nsel T > 5 & V < 10\ngib (K, S) m S := V ! ++\n",
      "V := Q - 1\nsel B < 0\ngib S S := V ! ++\n",
      // The selection before the extensions.
      "sel Q > 5\nV := Q * P\ngib (K, S) m S := V ! ++\n",
      "sel NR > 290 or B < 0\nV := P + 3\nW := V * Q\ngib (T, N, S) m N := NR ! ++1 S := W ! ++\n",
      "sel P < 8.0\nV := NR rest 7\ngib (V, A) m A := P ! ++:\n",
      "sel Q > 1000\nV := Q * P\ngib (K, S) m S := V ! ++\n",
      "sel V > 1\nV := Q * P\ngib (K, S) m S := V ! ++\n",  // V is not there yet
  };
  for (const texts_table& t : tables_of_texts()) {
    test_builders::write_file("rows.tab", t.text);
    for (const char* x : programs) answer_as_typed("rows.tab\n" + std::string(x), t.what);
  }
  // The same rows as a .csv file (lower-case names) and a plain .hsq.
  std::string csv = "nr,k,t,q,p,r,b\n", hsq = "<META!\nTABMENT ! NR,K,T,Q,P,R,B l\n"
                                                "NR ! ZAHL\nK ! WORT\nT ! TEXT\nQ ! ZAHL\nP ! PZAHL\nR ! PZAHL\nB ! ZAHL\n!META>\n";
  for (int i = 0; i < 400; ++i) {
    const std::string q = std::to_string(i % 61 - 20), p = std::to_string(i % 17) + "." + std::to_string(i % 10) + "5";
    const std::string k = "k" + std::to_string(i * 7 % 5), b = std::to_string((i % 5) * 1000003 - 2000000);
    csv += std::to_string(i + 1) + "," + k + ",Am Feld " + std::to_string(i % 4) + "," + q + "," + p + ",0.5," + b + "\n";
    hsq += std::to_string(i + 1) + " " + k + " \"Am Feld " + std::to_string(i % 4) + "\" " + q + " " + p + " 0.5 " + b + "\n";
  }
  test_builders::write_file("rows.csv", csv);
  test_builders::write_file("rows.hsq", hsq);
  for (const char* file : {"rows.csv", "rows.hsq"})
    for (const char* x : programs) answer_as_typed(std::string(file) + "\n" + x, file);
}
