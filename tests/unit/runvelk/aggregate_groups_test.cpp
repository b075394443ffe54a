// Groups of rows by every aggregate of the language, with keys and without:
// maxima and minima, products, `or2` and `&&`, the statistics (median,
// variance, mean deviation, linear regression), over integers, decimals
// (zeros of both signs, NaN), integers beyond the machine's, ratios, words
// among numbers, truth values, lists, bags and sets, one row and none.
// Each program answers as the general way does (every fast way off),
// whether the rows are grouped as the file is read, after a computed
// column, or over the table read whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/types/cmp_tab.hpp"
#include "core/types/types_print.hpp"
#include "core/util/fast_ways.hpp"
#include "../scratch_dir.hpp"
#include "table_text.hpp"
#include "wired_suite.hpp"

namespace {

class Aggregate_groups : public runvelk_test::Wired_suite {};

using runvelk_test::aligned;
using runvelk_test::table;

// The answer with its META rules, then the result's one-line text (or the
// failure).
std::string both(const std::string& program) {
  std::string flat;
  try {
    flat = Cmp_tab::ppflat(Runvelk::runtab(program));
  } catch (const std::exception& x) {
    flat = std::string("failure ") + x.what();
  }
  return Runvelk::run_string("tab", 100, "both", program) + "\n" + flat;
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

// Decimals of large and small magnitudes, negative ones, zeros of both
// signs (a maximum of 0.0 and -0.0 keeps the later one) and repeated
// values, under five keys, with small integers beside them.
std::vector<std::vector<std::string>> decimal_rows(int n) {
  static const char* const p[] = {"0.1",  "1e16", "-1e16", "0.2",  "799.95", "-0.0", "0.3",
                                  "-12.75", "0.0", "0.05", "1e16", "0.0",    "7.1",  "-0.0"};
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < n; ++i)
    rows.push_back({"z" + std::to_string(i * 7 % 5), p[(i * 11) % 14], std::to_string(i % 9 - 4)});
  return rows;
}

// The tables every program below runs over.
struct named_table {
  const char* what;
  std::string text;
};

std::vector<named_table> number_tables() {
  const std::string big = "4611686018427387903";
  return {
      {"decimals in a list", table("K,P,Q l", kpq, "l", decimal_rows(300), decimal_rules)},
      {"decimals in a bag", table("K,P,Q b", kpq, "b", decimal_rows(300), decimal_rules)},
      {"decimals in a set", table("K,P,Q m", kpq, "m", decimal_rows(300), decimal_rules)},
      {"integers beyond the machine's",
       table("K,P,Q l", kpq, "l", {{"a", big, big}, {"a", big, "-" + big}, {"b", "-" + big, "1"}, {"a", "3", big}},
             "K ! WORT\nP ! ZAHL\nQ ! ZAHL\n")},
      {"integers and decimals in one column (2 = 2.0)",
       plain(kpq, "l", {{"a", "2", "1"}, {"a", "2.0", "2"}, {"b", "3", "3"}, {"a", "1.5", "4"}, {"b", "3.0", "5"}, {"b", "7", "6"}})},
      {"ratios", table("K,P,Q l", kpq, "l", {{"a", "1/3", "1"}, {"a", "1/6", "2"}, {"b", "-2/7", "3"}},
                       "K ! WORT\nP ! RATIO\nQ ! ZAHL\n")},
      {"words among numbers", plain(kpq, "l", {{"a", "1.5", "1"}, {"a", "x", "2"}, {"b", "2.5", "3"}, {"b", "si", "4"}})},
      {"words alone", plain(kpq, "l", {{"a", "x", "1"}, {"a", "y", "2"}, {"b", "z", "3"}})},
      {"one row", table("K,P,Q l", kpq, "l", {{"a", "2.25", "1"}}, decimal_rules)},
      {"no rows", table("K,P,Q l", kpq, "l", {}, decimal_rules)},
  };
}

TEST_F(Aggregate_groups, EveryAggregatePerKeyAnswersAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  const char* programs[] = {
      "t.tab\ngib (K, H, L) m H := P ! max L := P ! min\n",
      "t.tab\ngib (K, H, S, N) m H := Q ! max S := P ! ++ N := P ! ++1\n",
      "t.tab\ngib (K, R) m R := P ! **\n",
      "t.tab\ngib (K, R, L) m R := Q ! ** L := Q ! min\n",
      "t.tab\ngib (K, M, V, D) m M := P ! median V := P ! variance D := P ! mad\n",
      "t.tab\ngib (K, M) m M := Q ! median\n",
      "t.tab\ngib (K, G) m G := P ! linreg\n",
      // Keys of integers, a maximum of the key column's neighbour.
      "t.tab\ngib (Q, H) m H := P ! max\n",
      // The table read whole (the file is read twice): the gib over its rows.
      "t.tab\nt.tab\ngib (K, H, L, M) m H := P ! max L := P ! min M := P ! median\n",
      // After a computed column.
      "t.tab\nV := Q * P\ngib (K, H, L) m H := V ! max L := V ! min\n",
      "t.tab\nV := Q * P\ngib (K, R, M) m R := V ! ** M := V ! median\n",
      // Into a descending set: by words, decimals (zeros of both signs),
      // two keys, after a computed column.
      "t.tab\ngib (K, S, N) m- S := P ! ++ N := Q ! ++1\n",
      "t.tab\ngib (P, H) m- H := Q ! max\n",
      "t.tab\nt.tab\ngib (Q, K, M) m- M := P ! median\n",
      "t.tab\nV := Q * P\ngib (K, S) m- S := V ! ++\n",
  };
  for (const named_table& t : number_tables()) {
    test_builders::write_file("t.tab", t.text);
    for (const char* program : programs) expect_as_general(program, t.what);
  }
}

// A gib without keys gathers every row into its one element: a sum, a
// tuple of aggregates, a set of one element (of a tuple or of one column),
// after a computed column.
TEST_F(Aggregate_groups, GibWithoutKeysAnswersAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  const char* programs[] = {
      "t.tab\ngib S S := P ! ++\n",
      "t.tab\ngib H H := P ! max\n",
      "t.tab\ngib N N := P ! ++1\n",
      "t.tab\ngib D D := Q ! ++:\n",
      "t.tab\ngib (S, H, L, N, D) S := P ! ++ H := P ! max L := Q ! min N := P ! ++1 D := P ! ++:\n",
      "t.tab\ngib (S, M) m S := Q ! ++ M := P ! median\n",
      "t.tab\ngib S m S := P ! ++\n",
      "t.tab\ngib (H) m H := Q ! max\n",
      "t.tab\ngib M m M := P ! median\n",
      "t.tab\nV := Q * P\ngib S m S := V ! ++\n",
      "t.tab\ngib S m- S := P ! ++\n",
      "t.tab\ngib (S, N) m- S := P ! ++ N := Q ! ++1\n",
      "t.tab\nV := Q * P * Q\ngib S S := V ! ++\n",
      "t.tab\nV := P + Q\ngib (S, H) S := V ! ++ H := V ! max\n",
      "t.tab\nt.tab\ngib (S, R) S := P ! ++ R := Q ! **\n",
  };
  for (const named_table& t : number_tables()) {
    test_builders::write_file("t.tab", t.text);
    for (const char* program : programs) expect_as_general(program, t.what);
  }
}

// A gib of keys alone gives the set of the rows' keys: one key (the set of
// its cells), two and three, descending, texts equal but for case, zeros of
// both signs, after a computed column, over the table read whole; a bag
// keeps each row's keys. Keys of several columns, the first of decimals or
// of integers beyond the machine word, are ordered as the general gib
// orders them.
TEST_F(Aggregate_groups, GibOfKeysAloneAnswersAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  const char* programs[] = {
      "t.tab\ngib (K) m\n",      "t.tab\ngib (P) m-\n",        "t.tab\ngib (K, Q) m\n",
      "t.tab\ngib (Q, K, P) m-\n", "t.tab\ngib (K) b\n",        "t.tab\nV := Q * 2\ngib (V, K) m\n",
      "t.tab\nt.tab\ngib (K, P) m\n", "t.tab\nsel Q > 0\ngib (K) m\n",
      // Keys sorted by their first column's number first: decimals, and
      // integers beyond the machine word.
      "t.tab\ngib (P, Q) m\n", "t.tab\ngib (P, K, S) m- S := Q ! ++\n", "t.tab\ngib (Q, P, N) m N := K ! ++1\n",
  };
  std::vector<named_table> tables = number_tables();
  tables.push_back({"texts equal but for case",
                    table("K,P,Q l", kpq, "l", {{"Ab", "1", "1"}, {"ab", "1", "2"}, {"AB", "2", "1"}}, "K ! TEXT\nP ! ZAHL\nQ ! ZAHL\n")});
  for (const named_table& t : tables) {
    test_builders::write_file("t.tab", t.text);
    for (const char* program : programs) expect_as_general(program, t.what);
  }
}

// A gib column named as the table read from the file (t.tab gives the
// table T): the general gib reads the name as the table's tag, and so does
// every way of grouping the rows as they are read, whether after a
// selection or a computed column, with keys or without.
TEST_F(Aggregate_groups, ColumnNamedAsTheTableAnswersAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  const char* programs[] = {
      "t.tab\ngib (K, T) m T := P ! ++\n",
      "t.tab\ngib (T, N) m T := P ! ++ N := Q ! ++1\n",
      "t.tab\ngib T m T := P ! ++\n",
      "t.tab\ngib (K, T) m- T := Q ! max\n",
      "t.tab\nsel Q < 3\ngib (K, T) m T := P ! ++\n",
      "t.tab\nV := Q * P\ngib (K, T) m T := V ! ++\n",
      "t.tab\nsel Q < 3\nV := Q * P\ngib (K, T) m T := V ! ++\n",
  };
  test_builders::write_file("t.tab", table("K,P,Q l", kpq, "l", decimal_rows(40), decimal_rules));
  for (const char* program : programs) expect_as_general(program, "a column named as the table");
}

// `or2` and `&&` over truth values, and over columns that hold others.
TEST_F(Aggregate_groups, TruthValuesAnswerAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  const named_table tables[] = {
      {"truth values", table("K,B,Q l", {"K", "B", "Q"}, "l",
                             {{"a", "si", "1"}, {"a", "no", "2"}, {"b", "no", "3"}, {"c", "si", "4"}, {"b", "no", "5"}},
                             "K ! WORT\nB ! BOOL\nQ ! ZAHL\n")},
      {"truth values in a bag", table("K,B,Q b", {"K", "B", "Q"}, "b",
                                      {{"a", "si", "1"}, {"a", "no", "2"}, {"b", "no", "3"}, {"a", "si", "4"}},
                                      "K ! WORT\nB ! BOOL\nQ ! ZAHL\n")},
      {"numbers", plain({"K", "B", "Q"}, "l", {{"a", "1", "1"}, {"a", "0", "2"}, {"b", "2.5", "3"}})},
  };
  const char* programs[] = {
      "t.tab\ngib (K, E, A) m E := B ! or2 A := B ! &&\n",
      "t.tab\ngib (E, A) E := B ! or2 A := B ! &&\n",
      "t.tab\ngib (K, E, N) m E := B ! or2 N := Q ! ++\n",
  };
  for (const named_table& t : tables) {
    test_builders::write_file("t.tab", t.text);
    for (const char* program : programs) expect_as_general(program, t.what);
  }
}

// Integers of 19 to 40 digits summed from their texts as the rows are
// read (a wide sum per key), beside small ones, negative ones, texts kept
// as written (leading zeros) and sums that come back within 63 bits.
TEST_F(Aggregate_groups, IntegersBeyondTheMachineAnswerAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  const auto rows = [](int n) {
    std::vector<std::vector<std::string>> r;
    for (int i = 0; i < n; ++i) {
      std::string digits = std::to_string(1000003 * (i + 1)) + std::string(static_cast<size_t>(12 + i % 22), '7');
      if (i % 5 == 3) digits = "-" + digits;
      if (i % 7 == 6) digits = std::to_string(i * 13 - 40);
      r.push_back({"g" + std::to_string(i % 6), digits, std::to_string(i % 4)});
    }
    return r;
  };
  // The columns 48 characters wide, under META rules (or none, sym "").
  const auto wide = [](const std::string& sym, const std::vector<std::vector<std::string>>& rows, bool rules = true) {
    const auto line = [](const std::vector<std::string>& cells) {
      std::string l;
      for (size_t k = 0; k < cells.size(); ++k) l += k + 1 < cells.size() ? cells[k] + std::string(48 - cells[k].size(), ' ') : cells[k];
      return l + "\n";
    };
    std::string t = rules ? "<META!\nTABMENT ! K,P,Q " + sym + "\nK ! WORT\nP ! ZAHL\nQ ! ZAHL\n!META>\n" : "";
    t += line({"K,", "P,", "Q " + sym}) + "\n";
    for (const std::vector<std::string>& r : rows) t += line(r);
    return t;
  };
  const std::string big = "98765432109876543210987654321";
  const named_table tables[] = {
      {"in a list", wide("l", rows(200))},
      {"in a bag", wide("b", rows(200))},
      {"sums back within 63 bits",
       wide("l", {{"a", big, "1"}, {"a", "-" + big, "2"}, {"a", "5", "3"}, {"b", "-" + big, "4"}, {"b", big, "5"}})},
      {"leading zeros and a negative zero",
       wide("l", {{"a", big, "1"}, {"a", "000" + big, "2"}, {"a", "-0", "3"}, {"b", "0007", "4"}, {"b", big, "5"}})},
      {"without META rules", wide("l", rows(60), false)},
  };
  const char* programs[] = {
      "t.tab\ngib (K, S) m S := P ! ++\n",
      "t.tab\ngib (K, S, D, H) m S := P ! ++ D := P ! ++: H := P ! max\n",
      "t.tab\ngib S S := P ! ++\n",
      "t.tab\nV := P + Q\ngib (K, S) m S := V ! ++\n",
  };
  for (const named_table& t : tables) {
    test_builders::write_file("t.tab", t.text);
    for (const char* program : programs) expect_as_general(program, t.what);
  }
}

// The whole make of an answer: each collection's symbol, scheme, what its
// builder knew of it (coll_facts) and its contents, a tree node by node
// with its height; the answers of two ways must be alike in all of it.
std::string made_of(const Types::Tabment& t);

std::string made_of_tree(const Types::tab_tree& n) {
  if (!n) return ".";
  return "(" + made_of_tree(n->left) + " " + made_of(n->elem) + "^" + std::to_string(n->height) + " " +
         made_of_tree(n->right) + ")";
}

std::string made_of(const Types::Tabment& t) {
  using Types::tbt_kind;
  using Types::tabc_kind;
  switch (t.kind()) {
    case tbt_kind::Tag0: return "<" + t.tag_name() + ">" + made_of(t.tag_tbt());
    case tbt_kind::Tuple_t: {
      std::string out = "[";
      for (const Types::Tabment& x : t.tuple()) out += made_of(x) + ";";
      return out + "]";
    }
    case tbt_kind::Coll_t: break;
    default: return Types_print::flat_str_of_tbt(t);
  }
  std::string out = "{" + std::to_string(static_cast<int>(t.coll_sym())) + " " + Types_print::ppscheme(t.coll_scheme());
  for (const uint8_t fact : {1, 2, 4, 8})
    if (t.coll_knows(fact)) out += " +" + std::to_string(fact);
  const Types::tabc& c = t.coll_contents();
  switch (c.kind()) {
    case tabc_kind::Empty_c: out += " empty"; break;
    case tabc_kind::One_c: out += " one " + made_of(c.one()); break;
    case tabc_kind::List_c:
      out += " list";
      for (const Types::Tabment& x : c.list().elems) out += " " + made_of(x);
      break;
    case tabc_kind::Tree_c:
      out += " tree " + std::to_string(c.tree().count) + " " + std::to_string(static_cast<int>(c.tree().cs)) + " " +
             made_of_tree(c.tree().tree);
      break;
  }
  return out + "}";
}

// A gib into a set of one set of the groups (`(K, (Q) m) m` is the set of
// one set of the tuples of K and Q), or into a set of outer keys each with a
// set of inner keys and aggregates within it, gives the very answer of the
// general way, in its forms and its make: by words, integers, decimals
// (zeros of both signs), texts equal but for case, ratios; descending
// sets, lists and bags inside (which the grouping leaves); an aggregate
// beside the inner set; two levels; after a selection and a computed column,
// over the table read whole.
TEST_F(Aggregate_groups, GibIntoNestedSetsAnswersAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  const char* programs[] = {
      "t.tab\ngib (K, (Q) m) m\n",
      "t.tab\ngib ((K) m) m\n",
      "t.tab\ngib (K, (Q, S) m) m S := P ! ++\n",
      "t.tab\ngib (Q, (K, H, L, N) m) m H := P ! max L := P ! min N := P ! ++1\n",
      "t.tab\ngib (K, (P, Q) m) m\n",
      "t.tab\ngib (P, (K, M, D) m) m M := Q ! median D := Q ! ++:\n",
      "t.tab\ngib (K, (Q) m-) m\n",
      "t.tab\ngib (K, (Q) m) m-\n",
      "t.tab\ngib (K, (Q) l) m\n",
      "t.tab\ngib (K, (Q) b) m\n",
      "t.tab\ngib (K, N, (Q) m) m N := P ! ++1\n",
      "t.tab\ngib (K, (Q) m, N) m N := P ! ++1\n",
      "t.tab\ngib (S m) m S := P ! ++\n",
      "t.tab\ngib (K, (Q, (P) m) m) m\n",
      "t.tab\ngib (K, (Q, (P, S) m) m) m S := P ! ++\n",
      "t.tab\ngib (K, (Q, (P) m-) m) m\n",
      "t.tab\ngib (P, (K, (Q, N) m) m) m N := Q ! ++1\n",
      "t.tab\ngib (K, Q, (P, H) m) m H := P ! max\n",
      "t.tab\ngib (Q, K, (P, H) m-) m H := P ! max\n",
      "t.tab\ngib (Q, K, (P, (S) m) m) m S := P ! ++\n",
      "t.tab\nV := Q * 2\ngib (K, (V, S) m) m S := P ! ++\n",
      "t.tab\nsel Q > 0\ngib (K, (Q) m) m\n",
      "t.tab\nsel Q > 99\ngib (K, (Q) m) m\n",
      "t.tab\nt.tab\ngib (K, (Q, S) m) m S := P ! ++\n",
  };
  std::vector<named_table> tables = number_tables();
  tables.push_back({"texts equal but for case",
                    table("K,P,Q l", kpq, "l", {{"Ab", "1", "1"}, {"ab", "1", "2"}, {"AB", "2", "1"}}, "K ! TEXT\nP ! ZAHL\nQ ! ZAHL\n")});
  for (const named_table& t : tables) {
    test_builders::write_file("t.tab", t.text);
    for (const char* program : programs) {
      std::string fast;
      std::string general;
      const auto made = [&] {
        try {
          return made_of(Runvelk::runtab(program));
        } catch (const std::exception& x) {
          return std::string("failure ") + x.what();
        }
      };
      fast = made();
      {
        const Fast_ways::switched_off off;
        general = made();
      }
      // (A nested list is another way's: its builder may know more of it.)
      if (std::string(program).find(") l)") == std::string::npos) {
        EXPECT_EQ(fast, general) << t.what << ": " << program;
      }
      expect_as_general(program, t.what);
    }
  }
}

}  // namespace
