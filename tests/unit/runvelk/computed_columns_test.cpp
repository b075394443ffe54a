// New columns over rows of single values in one pass: the computed columns
// of gib and the extension statement give the table (and the failure) that
// the extension gives column by column, on generated tables and on the
// tables the one pass leaves alone; gib's columns computed row by row as
// the grouping places the rows give the answer of the extended table.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/stroke/driver.hpp"
#include "core/stroke/row_extension.hpp"
#include "core/tab_oper/add.hpp"
#include "core/tab_oper/arith.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/types/strint.hpp"
#include "core/types/velk_int.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/util/base/exn.hpp"
#include "io/tab/tab2tbt.hpp"
#include "parser/velk_parser.hpp"
#include "ext/ext.hpp"
#include "runvelk/params.hpp"
#include "ext/row_columns.hpp"
#include "runvelk/runvelk.hpp"
#include "table_texts.hpp"
#include "../test_builders.hpp"

namespace {

using namespace Types;
using namespace Syntax;
using table_texts::rules;
using table_texts::table;

// named: under the tag of a file's name, as the runner reads a file.
std::string answer(const std::string& tab, bool named, const std::string& items, bool one_pass, bool& took) {
  // Cleared before the work starts, so that a throw while the table is read or the items are
  // parsed still reports that the one pass made nothing.
  took = false;
  try {
    const Tabment read = Tab2tbt::tab2tbt_t("", tab, false);
    const Tabment t = named ? Tag0("rows", read) : read;
    // The items are put into a whole gib statement, ended by its newline. The parser gives a
    // block, and the statement is the first entry of its body. An empty body would make at() throw
    // std::out_of_range, which the handler below does not catch, so it could not pass for a
    // failure text.
    const tree_com s = Velk_parser::parse_string("gib " + items + "\n").as<tc_block_r>().body.at(0);
    const env e = Runvelk::toplevel_env(std::nullopt, t);
    // One call serves both ways, and only the switch on row_columns differs. A difference between
    // the two answers therefore comes from the one pass and not from how the test set it up.
    const auto columns = [&] { return Runvelk::computed_columns(e, t, std::nullopt, s.as<tc_stroke_r>().parl, &took); };
    const Tabment r = one_pass ? columns() : test_builders::without_ways({Fast_ways::way::row_columns}, columns);
    // The rules are part of the text, so a pass that computes the right values but gives a new
    // column another type is noticed too.
    return Types_print::pptbt(r, true) + "\n" + rules(Runvelk::get_dtd(r, std::nullopt));
  } catch (const Velk::Exn& x) {
    // A failure is an answer like a table: its identity and text are compared, so both ways must
    // fail alike.
    return std::string("failure ") + x.identity() + ": " + x.text();
  }
}

// Rows for the columns A, B, C. For n = 200 and keys = 7 the modulus is 213, so row 1 is 38, w1, 1
// and row 8 is 91, w3, 1. 7919 is a prime, so the first column holds no value twice while n + 13
// is below it, and a set keeps all n rows. keys must not be 0, and n beyond about 271000 would
// overflow the int product.
std::vector<std::vector<std::string>> rows(int n, int keys) {
  std::vector<std::vector<std::string>> out;
  for (int i = 0; i < n; ++i)
    out.push_back({std::to_string((i * 7919) % (n + 13)), "w" + std::to_string(i % 5), std::to_string(i % keys)});
  return out;
}

// The statements of the cases name these columns, so their order must go with the order of the
// kinds and of the cells that rows() makes.
const std::vector<std::string> abc{"A", "B", "C"};

// A .tab text as table() makes it, in columns wide enough for any 64-bit
// integer.
std::string wide_table(const std::vector<std::string>& names, const std::string& sym,
                       const std::vector<std::string>& kinds, const std::vector<std::vector<std::string>>& rows) {
  // Pads to 24 characters. A 64-bit integer takes at most 20 with its sign, which leaves four
  // blanks between columns. The subtraction is unsigned: a text longer than 24 would wrap to a
  // huge count and the string constructor would throw.
  const auto cell = [](const std::string& x) { return x + std::string(24 - x.size(), ' '); };
  std::string t = "<META!\nTABMENT ! ";
  for (size_t i = 0; i < names.size(); ++i) t += (i > 0 ? "," : "") + names[i];
  t += " " + sym + "\n";
  // One rule for each column, as in "A ! ZAHL"; kinds must hold at least as many entries as names.
  for (size_t i = 0; i < names.size(); ++i) t += names[i] + " ! " + kinds[i] + "\n";
  t += "!META>\n";
  // Each name but the last fills 23 characters and its comma the 24th, so the next name starts
  // where the cells of its column start. The last name is not padded, as the collection symbol
  // follows it.
  for (size_t i = 0; i < names.size(); ++i) t += i + 1 < names.size() ? cell(names[i]).substr(0, 23) + "," : names[i];
  t += " " + sym + "\n\n";
  for (const std::vector<std::string>& row : rows) {
    for (const std::string& x : row) t += cell(x);
    t += "\n";
  }
  return t;
}

// The tree of a set or bag in pre-order, each element with its height: the
// shape the printed table does not show.
void pre_order(const tab_tree& t, std::string& out) {
  // An empty subtree leaves a mark of its own. Without it, a node with only a left child and one
  // with only a right child would give the same text.
  if (!t) {
    out += ".";
    return;
  }
  // The height stored in the node is written as well, so two trees with the same elements in the
  // same places still differ if a height was set wrongly.
  out += "(" + Types_print::pptbt(t->elem) + "/" + std::to_string(t->height);
  pre_order(t->left, out);
  pre_order(t->right, out);
  out += ")";
}

// Gives the empty text unless the table, below its tags, is a collection held as a tree. For other
// tables the comparison rests on the printed table and its rules alone.
std::string tree_shape(const Tabment& t) {
  // The walk goes down through the tags by pointer into t, so the table itself is not copied.
  const Tabment* x = &t;
  while (x->kind() == tbt_kind::Tag0) x = &x->tag_tbt();
  // The order of the two tests matters: the contents are looked at only once the table is known to
  // be a collection.
  if (x->kind() != tbt_kind::Coll_t || x->coll_contents().kind() != tabc_kind::Tree_c) return "";
  std::string out = "tree ";
  pre_order(x->coll_contents().tree().tree, out);
  return out;
}

}  // namespace

// Each case runs four times, plain and named, each with the one pass switched off and on. Where
// one_pass is false the two answers must still be equal: the pass then has to leave the table to
// the general way, not give a table of its own.
TEST(ComputedColumns, OnePassGivesTheTableOfTheExtension) {
  // The tables the pass must decline have a single row or none, an empty cell, a computed column
  // that reads another one (D reads N), or one that takes the name of a column of the table (A).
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
      {"one column", table(abc, "m", {"ZAHL", "WORT", "ZAHL"}, rows(30, 3)), "(C, N) m N := C ! ++1", true},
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
      // Two flags, so that the second run cannot hide what the first one reported.
      bool took_general = false, took_fast = false;
      const std::string general = answer(c.tab, named, c.items, false, took_general);
      const std::string fast = answer(c.tab, named, c.items, true, took_fast);
      EXPECT_EQ(fast, general) << c.what << (named ? ", named" : "");
      // If the switch had no effect, the general answer would come from the one pass too and the
      // comparison above would compare it with itself.
      EXPECT_FALSE(took_general) << c.what;
      // Equal answers alone would also come from a pass that declines each table, so the test asks
      // as well whether it did the work.
      EXPECT_EQ(took_fast, c.one_pass) << c.what << (named ? ", named" : "") << "\n" << general;
    }
}

// The extension statement: its table against the extension's own way
// (then noted as rows of single values and normalised, as the statement
// does), and the one pass where it takes the table, the shape of a set's
// or bag's tree included (the pass makes a set's tree without comparing
// its rows).
TEST(ComputedColumns, ExtensionStatementGivesTheTableOfTheExtension) {
  // Some tables are chosen for the order of their new rows. The sums beyond 64 bits cross both
  // ends of the range: 9223372036854775807 + 1 gives 9223372036854775808 and -9223372036854775807
  // + -9 gives -9223372036854775816, beside small ones such as 5 + 1. The equal sums are 6, 6, 6,
  // 13, 13, so neighbouring rows differ only in their old columns.
  const struct {
    const char* what;
    std::string tab;
    std::string statement;
    // Whether rows_with_columns is to give a table; where false, it must return nothing and fast
    // keeps its first text.
    bool one_pass;
  } cases[] = {
      {"a sum", table(abc, "m", {"ZAHL", "WORT", "ZAHL"}, rows(300, 7)), "X := A + C", true},
      {"a sum with negative numbers", table(abc, "m", {"ZAHL", "WORT", "ZAHL"},
                                            {{"99999999999", "x", "1"}, {"-9999999999", "y", "-5"}, {"-3", "z", "7"}}),
       "X := C + A", true},
      {"a sum of a word and a number", table(abc, "m", {"ZAHL", "WORT", "ZAHL"}, rows(40, 4)), "X := B + A", true},
      {"a bag, a product", table(abc, "b", {"ZAHL", "WORT", "ZAHL"}, {{"1", "x", "2"}, {"1", "x", "2"}, {"3", "y", "2"}}),
       "X := A * C + 1", true},
      {"a list, a comparison", table(abc, "l", {"ZAHL", "WORT", "ZAHL"}, rows(40, 3)), "X := A < C", true},
      {"decimals", table(abc, "m", {"ZAHL", "WORT", "ZAHL"}, rows(40, 3)), "X := A - 0.5", true},
      {"a column named like a keyword", table({"SEL", "B", "C"}, "m", {"ZAHL", "WORT", "ZAHL"}, rows(40, 4)),
       "X := SEL + C", true},
      {"a word", table(abc, "m", {"ZAHL", "WORT", "ZAHL"}, rows(40, 4)), "X := B", true},
      {"a word and a number", table(abc, "m", {"ZAHL", "WORT", "ZAHL"}, rows(40, 4)), "X := B + 1", true},
      {"a name the table holds", table(abc, "m", {"ZAHL", "WORT", "ZAHL"}, rows(40, 4)), "C := A + 1", false},
      {"one row", table(abc, "m", {"ZAHL", "WORT", "ZAHL"}, rows(1, 4)), "X := A + C", false},
      {"no rows", table(abc, "m", {"ZAHL", "WORT", "ZAHL"}, {}), "X := A + C", false},
      {"missing values", table(abc, "m", {"ZAHL", "WORT", "ZAHL"}, {{"1", "x", "2"}, {"2", "", "3"}, {"", "z", "2"}}),
       "X := A + C", false},
      {"sums beyond 64 bits among small ones", wide_table(abc, "m", {"ZAHL", "WORT", "ZAHL"},
                                                     {{"9223372036854775807", "x", "1"}, {"5", "y", "1"},
                                                      {"9223372036854775806", "z", "2"}, {"7", "w", "-1"},
                                                      {"8", "v", "-2"}, {"-9223372036854775807", "u", "-9"}}),
       "X := A + C", true},
      {"equal sums in a row", table(abc, "m", {"ZAHL", "WORT", "ZAHL"},
                                    {{"1", "a", "5"}, {"2", "b", "4"}, {"3", "c", "3"}, {"4", "d", "9"}, {"5", "e", "8"}}),
       "X := C + A", true},
      {"a set with a decimal column", table(abc, "m", {"PZAHL", "WORT", "ZAHL"},
                                            {{"1.5", "x", "2"}, {"-0.25", "y", "3"}, {"2.", "z", "2"}, {"7.75", "w", "1"}}),
       "X := A + C", true},
      {"a set of words", table(abc, "m", {"WORT", "WORT", "ZAHL"}, {{"b", "x", "2"}, {"a", "y", "3"}, {"c", "z", "2"}, {"B", "w", "1"}}),
       "X := C + C", true},
      {"a bag, a sum", table(abc, "b", {"ZAHL", "WORT", "ZAHL"}, {{"1", "x", "2"}, {"1", "x", "2"}, {"3", "y", "2"}, {"0", "y", "2"}}),
       "X := A + C", true},
      {"a list, a sum", table(abc, "l", {"ZAHL", "WORT", "ZAHL"}, {{"3", "x", "2"}, {"1", "x", "2"}, {"3", "x", "2"}, {"0", "y", "2"}}),
       "X := A + C", true},
  };
  for (const auto& c : cases)
    for (const bool named : {false, true}) {
      const std::string what = std::string(c.what) + (named ? ", named" : "");
      // The text compared for each way: table, rules and tree. A tree built in another shape can
      // print the same table, so its shape is added.
      const auto result = [](const Tabment& r) {
        return Types_print::pptbt(r, true) + "\n" + rules(Runvelk::get_dtd(r, std::nullopt)) + "\n" + tree_shape(r);
      };
      const auto failure = [](const Velk::Exn& x) { return std::string("failure ") + x.identity() + ": " + x.text(); };
      // fast starts as the text expected of a declined table, and is replaced only when the pass
      // returns one.
      std::string general, statement, fast = "not taken";
      try {
        const Tabment read = Tab2tbt::tab2tbt_t("", c.tab, false);
        const Tabment t = named ? Tag0("rows", read) : read;
        const tree_com s = Velk_parser::parse_string(c.statement + "\n").as<tc_block_r>().body.at(0);
        const env e = Runvelk::toplevel_env(std::nullopt, t);
        const dtd d = Scheme_util::dtd_t(t);
        // The new column's name is the text before the first blank, "X" for "X := A + C", so each
        // statement of the cases needs a blank after its name.
        const std::string name = c.statement.substr(0, c.statement.find(' '));
        // The statement's expression names its value: the new name over the
        // expression that computes it.
        const ex x = s.as<tc_ext_r>().expr.as<generic2_r>().arg1;
        // The extension of one table by the one column, in the environment and with the rules of
        // t. It makes the general answer and is also what the one pass is handed.
        const auto ext = [&](const Tabment& y) { return Ext::ext1(e, name, x, {}, y, d, false); };
        // The extension has its own handler, so that its failure does not skip the statement and
        // the one pass, which are still to be compared with it.
        try {
          general = result(Tab_oper::normal2_t(Types_util::with_value_rows_known(ext(t))));
        } catch (const Velk::Exn& f) {
          general = failure(f);
        }
        try {
          Runvelk::trace_list tl;
          statement = result(Runvelk::run(false, tl, e, s, t, std::nullopt).second);
        } catch (...) {
          statement = "failure";  // reported as a run error
        }
        // The pass returns its table before normalising, so it goes through normal2_t here as the
        // general one did; otherwise the two could differ for that reason alone.
        if (const std::optional<Tabment> r = Row_columns::rows_with_columns(e, t, d, {{name, x}}, ext))
          fast = result(Tab_oper::normal2_t(*r));
      } catch (const Velk::Exn& f) {
        // Reached when reading or parsing fails, among others. statement is then still empty,
        // which the check below does not accept, so a broken case cannot pass unnoticed.
        general = failure(f);
      }
      // The handler of the statement keeps no text, so for a failure only the fact that both ways
      // failed is compared; for a table the whole text is.
      if (general.rfind("failure", 0) == 0) {
        EXPECT_EQ(statement, "failure") << what;
      } else {
        EXPECT_EQ(statement, general) << what;
      }
      EXPECT_EQ(fast, c.one_pass ? general : "not taken") << what;
    }
}

namespace {

// The extension handed over by gib, counting what the restructuring asks
// of it.
struct counted_extension : Stroke::row_extension {
  // Shares ownership of the wrapped extension, which must not be null, as the methods call it
  // without asking.
  explicit counted_extension(std::shared_ptr<Stroke::row_extension> in) : in(std::move(in)) {}
  std::optional<scheme> open() override { return in->open(); }
  bool cells(const Tabment& row, std::span<const Tabment>& out) override {
    // Counted before the call is passed on, so a row whose cells the extension refuses or fails on
    // counts as asked for.
    ++rows;
    return in->cells(row, out);
  }
  void close() override { in->close(); }
  Tabment whole() override {
    // Noted before the call, so the request stays on record even if making the whole table throws.
    whole_asked = true;
    return in->whole();
  }
  std::shared_ptr<Stroke::row_extension> in;
  int rows = 0;
  bool whole_asked = false;
};

// The answer of a gib statement: row_by_row, its computed columns as gib
// hands them to the restructuring; else the table with its columns added
// column by column first. grouped: the rows went through the grouping
// with their new cells, the extended table never made.
std::string gib_answer(const std::string& tab, bool named, const std::string& items, bool row_by_row, bool& grouped) {
  // Stays false on a failure, since it is set only after the restructuring has returned. The cases
  // that fail therefore expect false, however many rows were asked for before the throw.
  grouped = false;
  try {
    const Tabment read = Tab2tbt::tab2tbt_t("", tab, false);
    const Tabment t = named ? Tag0("rows", read) : read;
    const tree_com s = Velk_parser::parse_string("gib " + items + "\n").as<tc_block_r>().body.at(0);
    const tc_stroke_r& g = s.as<tc_stroke_r>();
    const env e = Runvelk::toplevel_env(std::nullopt, t);
    Syntax_util::par p = Syntax_util::empty_par();
    Tabment source;
    std::shared_ptr<counted_extension> counted;
    // deferred may come back null. No counter is made then, the name check and the restructuring
    // get a null extension, and grouped ends as false.
    if (row_by_row) {
      std::shared_ptr<Stroke::row_extension> deferred;
      std::tie(source, p) = Runvelk::gen_parm(e, p, t, std::nullopt, g.parl, &deferred);
      if (deferred) counted = std::make_shared<counted_extension>(deferred);
    } else {
      // computed_columns returns a table and nothing else, so the names and aggregations of the
      // items are entered into p here.
      for (const Syntax::par& item : g.parl) Syntax_util::par_add(p, item.name, item.agg);
      source = test_builders::without_ways({Fast_ways::way::row_columns},
                                           [&] { return Runvelk::computed_columns(e, t, std::nullopt, g.parl); });
    }
    // In the extended way the columns have been computed by now, so a column's failure comes
    // before that of a name the table lacks. The case with both A ^ 20000000 and Q holds the row
    // by row way to the same failure.
    Runvelk::check_gib_names(g.target, p, source, counted.get());
    // Set after the branches, because the result of gen_parm replaces p as a whole and would drop
    // names entered earlier.
    p.injs = g.names;
    const Tabment r = Stroke::stroke(source, Stroke::par(p), g.target, counted);
    // All three are needed: an extension was handed over, the grouping asked it for at least one
    // row, and it never fell back to the whole extended table. Rows asked for before such a
    // fallback do not count.
    grouped = counted && counted->rows > 0 && !counted->whole_asked;
    return Types_print::pptbt(r, true);
  } catch (const Velk::Exn& x) {
    return std::string("failure ") + x.identity() + ": " + x.text();
  }
}

}  // namespace

// gib computes its columns row by row while the grouping places the rows:
// the answer, and the failure, are those of the table extended first.
TEST(ComputedColumns, GibRowByRowGivesTheAnswerOfTheExtendedTable) {
  // A wrong grouping shows in the numbers: rows(200, 7) spreads 200 rows over seven keys, so N is
  // 29 for C from 0 to 3 and 28 for C from 4 to 6.
  const struct {
    const char* what;
    std::string tab;
    std::string items;
    bool grouped;  // the rows went through the grouping with their cells
  } cases[] = {
      {"count and average", table(abc, "m", {"ZAHL", "WORT", "ZAHL"}, rows(200, 7)),
       "(C, N, D) m N := C ! ++1 D := A ! ++:", true},
      {"a bag of repeated rows", table(abc, "b", {"ZAHL", "WORT", "ZAHL"}, {{"1", "x", "2"}, {"1", "x", "2"}, {"3", "y", "2"}}),
       "(C, N, D) m N := C ! ++1 D := A ! ++:", true},
      {"a list, words as keys", table(abc, "l", {"ZAHL", "WORT", "ZAHL"}, rows(50, 3)),
       "(B, S, P) m S := A + C ! ++ P := A * 2 ! ++", true},
      {"decimals, maximum and minimum", table(abc, "m", {"ZAHL", "WORT", "ZAHL"}, rows(60, 4)),
       "(C, M, N, D) m M := A - 0.5 ! max N := A - C ! min D := A * 0.25 ! ++:", true},
      {"the average of words", table(abc, "m", {"ZAHL", "WORT", "ZAHL"}, rows(30, 3)),
       "(C, N, D) m N := C ! ++1 D := B ! ++:", true},
      {"a list of the rows' values", table(abc, "m", {"ZAHL", "WORT", "ZAHL"}, rows(40, 3)),
       "(C, N, (A l)) m N := C ! ++1", true},
      {"two keys", table(abc, "m", {"ZAHL", "WORT", "ZAHL"}, rows(40, 3)), "(B, C, N) m N := A ! ++", true},
      {"one row", table(abc, "m", {"ZAHL", "WORT", "ZAHL"}, rows(1, 3)), "(C, N, D) m N := C ! ++1 D := A ! ++:", false},
      {"no rows", table(abc, "m", {"ZAHL", "WORT", "ZAHL"}, {}), "(C, N, D) m N := C ! ++1 D := A ! ++:", false},
      {"missing values", table(abc, "m", {"ZAHL", "WORT", "ZAHL"}, {{"1", "x", "2"}, {"2", "", "3"}, {"", "z", "2"}}),
       "(C, N, D) m N := C ! ++1 D := A ! ++:", false},
      {"a computed column in place of a column", table(abc, "m", {"ZAHL", "WORT", "ZAHL"}, rows(30, 3)),
       "(C, A, D) m A := A + 1 ! ++ D := A ! ++:", false},
      {"a column that fails", table(abc, "m", {"ZAHL", "WORT", "ZAHL"}, rows(30, 3)), "(C, N) m N := A ^ 20000000 ! ++",
       false},
      {"a column that fails, a name the table lacks", table(abc, "m", {"ZAHL", "WORT", "ZAHL"}, rows(30, 3)),
       "(C, Q, N) m N := A ^ 20000000 ! ++", false},
      {"a name the table lacks", table(abc, "m", {"ZAHL", "WORT", "ZAHL"}, rows(30, 3)), "(C, Q, N) m N := A ! ++1",
       false},
  };
  for (const auto& c : cases)
    for (const bool named : {false, true}) {
      const std::string what = std::string(c.what) + (named ? ", named" : "");
      // The extended way makes no counter, so its flag says nothing and is not checked.
      bool unused = false, grouped = false;
      const std::string extended = gib_answer(c.tab, named, c.items, false, unused);
      EXPECT_EQ(gib_answer(c.tab, named, c.items, true, grouped), extended) << what;
      // Checked apart from the answer, since a fallback to the extended table gives the same text
      // and would otherwise go unseen.
      EXPECT_EQ(grouped, c.grouped) << what << "\n" << extended;
    }
}

// The sum of two cells that a computed column makes without its tag is the
// value of the addition itself, tag stripped; other operands are left to
// the addition.
TEST(ComputedColumns, SumOfIntegerCellsIsTheAdditionsValue) {
  // Thirty digits, far beyond 64 bits, so the value is made from its text.
  const Tabment big = El_tab(Int_v(Strint::strint_of_string("123456789012345678901234567890")));
  // The sums taken are 42, 0, twice the thirty-digit number, and 9223372036854775808, one past the
  // largest 64-bit integer. Each of the others has an operand that is no integer under at most one
  // plain tag: a decimal, a word, a format tag, a tag within a tag, or nothing.
  const struct {
    const char* what;
    Tabment a, b;
    bool taken;
  } cases[] = {
      {"two tagged integers", Tag0("A", El_tab(Int_v(Velk_int::big_int_of_int(40)))), Tag0("C", El_tab(Int_v(Velk_int::big_int_of_int(2)))), true},
      {"plain and tagged", El_tab(Int_v(Velk_int::big_int_of_int(-7))), Tag0("C", El_tab(Int_v(Velk_int::big_int_of_int(7)))), true},
      {"beyond 64 bits", Tag0("A", big), Tag0("C", big), true},
      {"at the edge of 64 bits", El_tab(Int_v(Velk_int::big_int_of_int(INT64_MAX))), El_tab(Int_v(Velk_int::big_int_of_int(1))), true},
      {"an integer and a decimal", Tag0("A", El_tab(Int_v(Velk_int::big_int_of_int(1)))), Tag0("C", El_tab(Float_v(0.5))), false},
      {"a word", Tag0("A", El_tab(Stringi_v("w"))), Tag0("C", El_tab(Int_v(Velk_int::big_int_of_int(1)))), false},
      {"a format tag", Tag0("_APO3", El_tab(Int_v(Velk_int::big_int_of_int(1)))), Tag0("C", El_tab(Int_v(Velk_int::big_int_of_int(2)))), false},
      {"a tag in a tag", Tag0("A", Tag0("B", El_tab(Int_v(Velk_int::big_int_of_int(1))))), El_tab(Int_v(Velk_int::big_int_of_int(2))), false},
      {"nothing", Empty_t, El_tab(Int_v(Velk_int::big_int_of_int(2))), false},
  };
  for (const auto& c : cases) {
    const std::optional<Tabment> fast = Tab_oper::plus_int_cells(c.a, c.b);
    // A refusal is as much part of the contract as a sum: a value given for operands that belong
    // to the addition ends the test here.
    ASSERT_EQ(fast.has_value(), c.taken) << c.what;
    if (!fast) continue;
    const Tabment sum = Tab_oper::plus_t(c.a, c.b);
    // The addition may put its sum under a tag, which the short way leaves out, so one tag is
    // taken off before the texts are compared.
    const Tabment value = sum.kind() == tbt_kind::Tag0 ? sum.tag_tbt() : sum;
    EXPECT_EQ(Types_print::pptbt(*fast), Types_print::pptbt(value)) << c.what;
  }
}
