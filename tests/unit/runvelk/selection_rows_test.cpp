// The selection over a table of rows of single values (noted so by its
// reader, or found so by the selection itself) notes the same of the rows
// it keeps: the note must hold (a walk over every kept row finds them so),
// and the answers in every form, the rules and the statements after the
// selection must be those of the same result without the note.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/types/contents.hpp"
#include "core/types/types_print.hpp"
#include "core/scheme/dtd.hpp"
#include "core/util/base/exn.hpp"
#include "io/tab/tab2tbt.hpp"
#include "parser/velk_parser.hpp"
#include "runvelk/runvelk.hpp"
#include "startup_wiring.hpp"
#include "table_texts.hpp"

namespace {

using namespace Types;
using namespace Syntax;
using table_texts::rules;
using table_texts::table;

// t with every collection below its grouping tags rebuilt without what its
// builder knew, so that every walk looks at every row.
Tabment unnoted(const Tabment& t) {
  if (t.kind() == tbt_kind::Tag0) return Tag0(t.tag_name(), unnoted(t.tag_tbt()));
  if (t.kind() == tbt_kind::Coll_t) return Coll_t(t.coll_sym(), t.coll_scheme(), t.coll_contents());
  return t;
}

const Tabment& below_tags(const Tabment& t) {
  const Tabment* x = &t;
  while (x->kind() == tbt_kind::Tag0) x = &x->tag_tbt();
  return *x;
}

tree_com statement(const std::string& text) {
  return Velk_parser::parse_string(text + "\n").as<tc_block_r>().body.at(0);
}

Tabment run(const tree_com& s, const Tabment& t) {
  const env e = Runvelk::toplevel_env(std::nullopt, t);
  Runvelk::trace_list tl;
  return Runvelk::run(false, tl, e, s, t, std::nullopt).second;
}

// Everything a program shows of a result: its forms, its rules and what
// the statement after it makes of it.
std::string shown(const Tabment& r, const std::string& next) {
  std::string out;
  for (const char* form : {"tab", "csv", "hsq", "json"}) {
    try {
      out += Runvelk::print_tbt(form, 100, "no", r) + "\n";
    } catch (const Velk::Exn& x) {
      out += std::string("failure ") + x.identity() + ": " + x.text() + "\n";
    }
  }
  out += rules(Runvelk::get_dtd(r, std::nullopt));
  try {
    out += Types_print::pptbt(run(statement(next), r), true);
  } catch (const Velk::Exn& x) {
    out += std::string("failure ") + x.identity() + ": " + x.text();
  }
  return out;
}

}  // namespace

TEST(SelectionRows, KeptRowsOfSingleValuesAreNotedTruthfully) {
  Startup::wire();
  const std::vector<std::vector<std::string>> abc{{"1", "x", "5"}, {"2", "y", "5"}, {"3", "x", "7"}, {"4", "z", "9"}};
  const struct {
    const char* what;
    std::string tab;
    std::vector<std::string> conditions;
    const char* next;
  } cases[] = {
      {"a set", table({"A", "B", "C"}, "m", {"ZAHL", "WORT", "ZAHL"}, abc),
       {"sel A = 2", "sel C < 6", "sel- C < 6", "sel C < 0", "sel C < 100", "sel B = x"}, "X := A + C"},
      {"a list", table({"A", "B", "C"}, "l", {"ZAHL", "WORT", "ZAHL"}, abc), {"sel A = 3", "sel C > 5"},
       "gib (C, N) m N := C ! ++1"},
      {"a bag", table({"A", "B", "C"}, "b", {"ZAHL", "WORT", "ZAHL"}, abc), {"sel B = x"}, "X := A + C"},
      {"one row", table({"A", "B"}, "m", {"ZAHL", "WORT"}, {{"1", "x"}}), {"sel A = 1", "sel A = 2"}, "X := A + 1"},
      {"no rows", table({"A", "B"}, "m", {"ZAHL", "WORT"}, {}), {"sel A = 1"}, "X := A + 1"},
      {"missing values", table({"A", "B?", "C?"}, "m", {"ZAHL", "WORT", "ZAHL"}, {{"1", "", "5"}, {"2", "y", ""}, {"3", "", ""}}),
       {"sel A > 1", "sel A = 3"}, "X := A + C"},
      {"mixed kinds", table({"A", "B"}, "m", {"MIXE", "ZAHL"}, {{"1", "5"}, {"x", "6"}, {"2.5", "7"}}),
       {"sel B > 5", "sel B = 6"}, "X := B + 1"},
      {"columns named like a type and a keyword", table({"ZAHL", "SEL"}, "m", {"ZAHL", "ZAHL"}, {{"1", "2"}, {"3", "4"}, {"5", "6"}}),
       {"sel SEL > 2", "sel ZAHL = 3"}, "X := SEL + 1"},
      {"one column", table({"A"}, "m", {"ZAHL"}, {{"1"}, {"2"}, {"3"}}), {"sel A > 1"}, "X := A + 1"},
  };
  int noted = 0;
  for (const auto& c : cases) {
    const Tabment t = Tag0("rows", Tab2tbt::tab2tbt_t("", c.tab, false));
    for (const std::string& cond : c.conditions) {
      const std::string what = std::string(c.what) + ": " + cond;
      Tabment r;
      try {
        r = run(statement(cond), t);
      } catch (const Velk::Exn& x) {
        // Failures (a table without rows has no names) are no results.
        EXPECT_EQ(below_tags(t).coll_contents().kind(), tabc_kind::Empty_c) << what << ": " << x.text();
        continue;
      }
      const Tabment plain = unnoted(r);
      const Tabment& rows = below_tags(r);
      if (rows.kind() == tbt_kind::Coll_t && rows.coll_knows(coll_facts::value_rows)) {
        ++noted;
        EXPECT_TRUE(Types_util::rows_of_single_values(below_tags(plain))) << what;
      }
      const std::string want = shown(plain, c.next);
      EXPECT_EQ(shown(r, c.next), want) << what;
      // The same table without its reader's note (as other statements
      // build tables) is looked at by the selection itself.
      const Tabment from_plain = run(statement(cond), unnoted(t));
      EXPECT_EQ(shown(from_plain, c.next), want) << what << ", the table without its note";
      EXPECT_EQ(below_tags(from_plain).kind() == tbt_kind::Coll_t &&
                    below_tags(from_plain).coll_knows(coll_facts::value_rows),
                rows.kind() == tbt_kind::Coll_t && rows.coll_knows(coll_facts::value_rows))
          << what << ", the table without its note";
    }
  }
  EXPECT_GT(noted, 10);
}
