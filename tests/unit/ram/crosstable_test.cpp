// The two pivots: meta (rows into columns, with the common element scheme
// of the collections that held them) and verticols (a stretch of columns
// into rows), reached through the operator table as the engine reaches
// them.
#include "ram/crosstable.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../test_builders.hpp"
#include "core/tab_oper/names.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/util.hpp"
#include "expression/expression.hpp"
#include "ram/update.hpp"
#include "runvelk/runvelk.hpp"
#include "startup_wiring.hpp"

namespace {

using namespace Types;
using namespace Syntax;
using test_builders::quiet_kind_and_text_of_failure;

// The number goes through its decimal text into the big integer that Int_v holds.
Tabment num(int n) { return El_tab(Int_v(Strint::strint_of_string(std::to_string(n)))); }
Tabment wort(const std::string& s) { return El_tab(Stringi_v(s)); }
// The element scheme is passed separately because an empty list has no element to take it from, as
// the FEB column in VerticolsOfCollectionColumns shows.
Tabment list_of(const scheme& s, std::vector<Tabment> l) {
  return Coll_t(List, s, Types_util::tablist_to_tabcontainer(std::move(l)));
}

class Pivot : public testing::Test {
 protected:
  // Runs once before the first Pivot test. The operator calls and programs below rely on it;
  // Crosstable_helpers is a plain suite and calls its functions without this set-up.
  static void SetUpTestSuite() {
    Util::init();
    Velk_int::init();
    Update::init();
    Startup::wire();
    Runvelk::init();
  }
  // The Tabment a program computes.
  static Tabment of(const std::string& program) { return Runvelk::runtab(program + "\n"); }
  // A Tabment as the form "tab" shows it with its scheme.
  static std::string shown(const Tabment& t) { return Runvelk::print_tbt("tab", 100, "both", t); }
  // The pivot name travels as a tag around Empty_t. The call goes through the operator table,
  // while MetaFailures calls Crosstable::meta_t itself.
  static Tabment meta(const Tabment& t, const std::string& pivot) {
    return Expression::apply_oper2(Op2_meta, t, Tag0(pivot, Empty_t), nullptr);
  }
  // The three schemes are turned into Tabments and packed into one tuple, because the operator
  // takes a single right-hand argument. Their order counts: row, first column, last column.
  static Tabment verticols(const Tabment& t, const scheme& row, const scheme& start, const scheme& end) {
    const Tabment o = Tuple_t({Tab_oper::tbt_of_scheme(row), Tab_oper::tbt_of_scheme(start),
                               Tab_oper::tbt_of_scheme(end)});
    return Expression::apply_oper2(Op3_verticols, t, o, nullptr);
  }
};

// A set of (NR, list of (MNAME, MWERT[, EINHEIT])) from rows of one table.
std::string properties(bool unit) {
  // The program enters flat rows and then groups them by NR, giving a set of two elements: 1 with
  // the rows farbe and groesse, 2 with farbe alone. That missing groesse row is what the optional
  // columns are tested with.
  const std::string cols = unit ? "NR,MNAME,MWERT,EINHEIT" : "NR,MNAME,MWERT";
  std::string t = "<TAB!\n<META!\nTABMENT ! " + cols + " l\nNR ! ZAHL\nMNAME ! WORT\nMWERT ! WORT\n" +
                  (unit ? "EINHEIT ! WORT\n" : "") + "!META>\n" +
                  (unit ? "NR,MNAME  ,MWERT ,EINHEIT l\n\n" : "NR,MNAME  ,MWERT l\n\n");
  t += unit ? "1  farbe   rot    -\n1  groesse 170    cm\n2  farbe   blau   -\n"
            : "1  farbe   rot\n1  groesse 170\n2  farbe   blau\n";
  return t + "!TAB>\ngib NR, (MNAME, " + (unit ? "MWERT, EINHEIT" : "MWERT") + " l) m";
}

// The values of MNAME become column names and MNAME itself disappears. Both new columns are marked
// optional, even FARBE, which both elements have. With two names left over, farbe and MWERT join
// to FARBEMWERT, and the unit "-" is an ordinary word.
TEST_F(Pivot, MetaTurnsRowsIntoColumns) {
  // Rows that some elements lack become optional columns.
  EXPECT_EQ(shown(meta(of(properties(false)), "MNAME")),
            "<META!\nTABMENT ! NR,FARBE?,GROESSE? m\nNR ! ZAHL\nFARBE ! WORT\nGROESSE ! WORT\n!META>\n"
            "NR ,FARBE? ,GROESSE?  m\n\n1   rot     170\n2   blau");
  // A rest of two names: the group name goes in front of each.
  EXPECT_EQ(shown(meta(of(properties(true)), "MNAME")),
            "<META!\nTABMENT ! NR,FARBEMWERT?,FARBEEINHEIT?,GROESSEMWERT?,GROESSEEINHEIT? m\nNR ! ZAHL\n"
            "FARBEMWERT ! WORT\nFARBEEINHEIT ! WORT\nGROESSEMWERT ! WORT\nGROESSEEINHEIT ! WORT\n!META>\n"
            "NR ,FARBEMWERT? ,FARBEEINHEIT? ,GROESSEMWERT? ,GROESSEEINHEIT?  m\n\n"
            "1   rot          -              170            cm\n2   blau         -");
  // A list of tagged values of the pivot name becomes numbered columns.
  const Tabment person = Tuple_t({Tag0("NAME", wort("Ute")),
                                  list_of(Inj("TEL"), {Tag0("TEL", num(11)), Tag0("TEL", num(22)), Tag0("TEL", num(33))})});
  // The pivot name tags the values directly here, so there is no text to make names from: the
  // three TEL values become TEL1, TEL2 and TEL3 in list order. Comparing printed texts checks tags
  // and values together.
  EXPECT_EQ(Types_print::pptbt(meta(person, "TEL"), true),
            Types_print::pptbt(Tuple_t({Tag0("NAME", wort("Ute")), Tag0("TEL1", num(11)), Tag0("TEL2", num(22)),
                                        Tag0("TEL3", num(33))}),
                               true));
}

TEST_F(Pivot, MetaGroupNames) {
  const struct {
    // Blanks become underscores and ASCII letters turn upper case, while ö and ß stay as they are.
    // True gives "SI", a number its digits, and an empty text an empty name.
    value v;
    std::string name;
  } cases[]{
      {Stringi_v("dark red"), "DARK_RED"}, {String_v("größe"), "GRößE"}, {Stringi_v("Farbe"), "FARBE"},
      {Stringi_v("farbe"), "FARBE"},       {Int_v(Strint::strint_of_string("42")), "42"},
      {Bool_v(true), "SI"},                {String_v(""), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Crosstable::to_upper(c.v), c.name) << c.name;
  // The group names of a pivot collection, in its order; equal names twice.
  const scheme row = Tuple_s({Inj("M"), Inj("W")});
  const auto pivot_row = [](const std::string& m, int w) { return Tuple_t({Tag0("M", wort(m)), Tag0("W", num(w))}); };
  // The names b and B both become B. The two columns are neither merged nor numbered, so the
  // result has two B tags with 2 and 3, and the empty name gives an empty tag. With W as the
  // single name left over, the group name replaces it.
  const Tabment t = Tuple_t({Tag0("ID", num(1)), list_of(row, {pivot_row("dark red", 1), pivot_row("b", 2),
                                                               pivot_row("B", 3), pivot_row("", 4)})});
  EXPECT_EQ(Types_print::pptbt(meta(t, "M"), true),
            Types_print::pptbt(Tuple_t({Tag0("ID", num(1)), Tag0("DARK_RED", num(1)), Tag0("B", num(2)),
                                        Tag0("B", num(3)), Tag0("", num(4))}),
                               true));
}

TEST_F(Pivot, MetaLeavesWhatThePivotDoesNotReach) {
  EXPECT_EQ(Types_print::pptbt(meta(Empty_t, "M")), Types_print::pptbt(Empty_t));
  // No collection reaches the name: the Tabment normalised, formats gone.
  const Tabment plain = Tag0("T", Tuple_t({Tag0("A", num(1)), Tag0("_APO3", Tag0("B", num(2)))}));
  // Expected is the same nesting without the _APO3 tag, so a Tabment the pivot does not reach may
  // still come back changed.
  const Tabment want = Tag0("T", Tuple_t({Tag0("A", num(1)), Tag0("B", num(2))}));
  EXPECT_EQ(Types_print::pptbt(meta(plain, "M"), true), Types_print::pptbt(want, true));
  // An optional collection is never entered.
  const Tabment optional = Tuple_t({Tag0("A", num(1)),
                                    Coll_t(S1, Tuple_s({Inj("M"), Inj("W")}),
                                           One_c(Tuple_t({Tag0("M", wort("x")), Tag0("W", num(2))})))});
  // The S1 collection does begin with M, yet the Tabment must come back as it was: the collection
  // symbol decides, not the name alone.
  EXPECT_EQ(Types_print::pptbt(meta(optional, "M"), true), Types_print::pptbt(optional, true));
}

TEST_F(Pivot, MetaFailures) {
  const scheme row = Tuple_s({Inj("M"), Inj("W")});
  const struct {
    // The third case has a tuple under M, which cannot serve as a single value to name a column.
    // The first tags a value where the pivot must be a tagged empty one, and the last hands over
    // an alternative, which is refused as a whole.
    Tabment t;
    Tabment pivot;
    std::string failure;
  } cases[]{
      {num(1), Tag0("M", num(1)), "Types.Fehler: <name_of_tbt> must be invoked on a tagged empty tabment."},
      // The first row makes the collection a pivot collection; the second
      // does not begin with the tagged attribute.
      {list_of(row, {Tuple_t({Tag0("M", wort("x")), Tag0("W", num(1))}), Tuple_t({num(1), Tag0("W", num(2))})}),
       Tag0("M", Empty_t), "Types.Fehler: Der Name muss das erste Attribut im Tupel sein!"},
      {list_of(row, {Tuple_t({Tag0("M", Tuple_t({num(1), num(2)})), Tag0("W", num(2))})}), Tag0("M", Empty_t),
       "Types.Fehler: tab2value"},
      {Alternate_t({Inj("A"), Inj("B")}, Tag0("A", num(1))), Tag0("M", Empty_t), "Types.Fehler: :normal_colls_t:"},
  };
  // The expected text starts with the kind of the failure, so a failure of another kind with the
  // same message would not pass.
  for (const auto& c : cases)
    EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Crosstable::meta_t(c.t, c.pivot); }), c.failure) << c.failure;
}

TEST_F(Pivot, VerticolsTurnsColumnsIntoRows) {
  const Tabment months = of(
      "<TAB!\n<META!\nTABMENT ! ID,JAN,FEB,MAR,SUMME l\nID ! ZAHL\nJAN ! ZAHL\nFEB ! ZAHL\nMAR ! ZAHL\n"
      "SUMME ! ZAHL\n!META>\nID,JAN,FEB,MAR,SUMME l\n\n1  10  20  30  60\n2  1   2   3   6\n!TAB>");
  // The two names receive the column's name and its value: JAN with 10 becomes the row (Jan, 10).
  // ID and SUMME lie outside the stretch and stay columns, with SUMME following the new list.
  const scheme row = Coll_s(List, Tuple_s({Inj("MONAT"), Inj("WERT")}));
  EXPECT_EQ(shown(verticols(months, row, Inj("JAN"), Inj("MAR"))),
            "<META!\nTABMENT ! ID,(MONAT,WERT l),SUMME l\nID ! ZAHL\nMONAT ! WORT\nWERT ! ZAHL\nSUMME ! ZAHL\n!META>\n"
            "ID ,(MONAT ,WERT  l),SUMME  l\n\n"
            "1    Jan    10       60\n     Feb    20        \n     Mar    30        \n"
            "2    Jan     1        6\n     Feb     2        \n     Mar     3        ");
  // The same start and end: one row; no end column: the stretch runs on.
  const Tabment one = Tuple_t({Tag0("ID", num(1)), Tag0("JAN", num(10)), Tag0("FEB", num(20))});
  // A bare tuple scheme works as row scheme too and also gives a list of rows, as in the case
  // above with Coll_s around it.
  const scheme pair = Tuple_s({Inj("MONAT"), Inj("WERT")});
  const auto rows = [&](std::vector<std::pair<std::string, int>> l) {
    std::vector<Tabment> r;
    for (const auto& [m, w] : l) r.push_back(Tuple_t({Tag0("MONAT", wort(m)), Tag0("WERT", num(w))}));
    return list_of(pair, r);
  };
  // With JAN as both ends the stretch is one column, and FEB stays behind the new list as a column
  // of its own.
  EXPECT_EQ(Types_print::pptbt(verticols(one, pair, Inj("JAN"), Inj("JAN")), true),
            Types_print::pptbt(Tuple_t({Tag0("ID", num(1)), rows({{"Jan", 10}}), Tag0("FEB", num(20))}), true));
  // No column matches XYZ, so JAN and FEB both become rows and nothing is left after the list.
  EXPECT_EQ(Types_print::pptbt(verticols(one, pair, Inj("JAN"), Inj("XYZ")), true),
            Types_print::pptbt(Tuple_t({Tag0("ID", num(1)), rows({{"Jan", 10}, {"Feb", 20}})}), true));
}

TEST_F(Pivot, VerticolsOfCollectionColumns) {
  // Collection columns keep their values as a collection tagged V; an empty
  // column gives no row.
  const scheme jan = Coll_s(List, Inj("JAN"));
  // JAN, FEB and MAR are lists here, so the start and end must be given as list schemes and not as
  // bare names.
  const Tabment t = Tuple_t({Tag0("ID", num(1)), list_of(Inj("JAN"), {Tag0("JAN", num(1)), Tag0("JAN", num(2))}),
                             list_of(Inj("FEB"), {}), list_of(Inj("MAR"), {Tag0("MAR", num(3))})});
  const scheme row = Coll_s(List, Tuple_s({Inj("M"), Coll_s(List, Inj("V"))}));
  // Two rows are expected for three columns: Jan with 1 and 2, Mar with 3. The values change their
  // tag from JAN or MAR to V, and the month survives in M.
  const Tabment want = Tuple_t(
      {Tag0("ID", num(1)),
       list_of(Tuple_s({Inj("M"), Coll_s(List, Inj("V"))}),
               {Tuple_t({Tag0("M", wort("Jan")), list_of(Inj("V"), {Tag0("V", num(1)), Tag0("V", num(2))})}),
                Tuple_t({Tag0("M", wort("Mar")), list_of(Inj("V"), {Tag0("V", num(3))})})})});
  EXPECT_EQ(Types_print::pptbt(verticols(t, row, jan, Coll_s(List, Inj("MAR"))), true),
            Types_print::pptbt(want, true));
}

TEST_F(Pivot, VerticolsFailures) {
  const Tabment one = Tuple_t({Tag0("ID", num(1)), Tag0("JAN", num(10))});
  const scheme pair = Tuple_s({Inj("K"), Inj("V")});
  // The first two calls go to verticols_t directly, since the helper above can only build three
  // proper schemes: one passes two components, the other a number in place of the start scheme.
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] { Crosstable::verticols_t(one, Tuple_t({num(1), num(2)})); }),
            "Types.Fehler: Es muessen 3 Schemen eingegeben werden");
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] {
              Crosstable::verticols_t(one, Tuple_t({Tab_oper::tbt_of_scheme(pair), num(1), Tab_oper::tbt_of_scheme(pair)}));
            }),
            "Types.Fehler: <scheme_of_tbt> must be invoked on an empty collection.");
  // A row scheme of a single name leaves no place for the value, and the failure is of the kind
  // "Failure", not "Types.Fehler" as in the other cases.
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] { verticols(one, Inj("K"), Inj("JAN"), Inj("JAN")); }),
            "Failure: hd");
  // The start matches the untagged number by its type ZAHL, but without a tag there is no column
  // name to put into the row.
  EXPECT_EQ(quiet_kind_and_text_of_failure([&] { verticols(Tuple_t({Tag0("ID", num(1)), num(10)}), pair, Inj("ZAHL"),
                                                           Inj("ZAHL")); }),
            "Types.Fehler: verti_t 00 2");
  // Only the first letter stays upper case; digits and the underscore pass unchanged. The same
  // rule turns JAN into Jan in the rows above.
  EXPECT_EQ(Crosstable::wort_of_name("NOV_2024"), "Nov_2024");
  EXPECT_EQ(quiet_kind_and_text_of_failure([] { Crosstable::wort_of_name(""); }),
            "Types.Fehler: Name darf nicht leer sein");
}

TEST(Crosstable_helpers, SchemeAndListHelpers) {
  const scheme s = Tuple_s({Inj("A"), Coll_s(Set, Tuple_s({Inj("B"), Coll_s(S1, Inj("C"))}))});
  // Asking for B gives the whole component that holds it, the set, and not the name B itself. An
  // unknown name gives Empty_s instead of failing.
  EXPECT_TRUE(generic_equal(Crosstable::comp_of_s(s, "B"), s.schemes()[1]));
  EXPECT_TRUE(generic_equal(Crosstable::comp_of_s(s, "X"), Empty_s));
  EXPECT_TRUE(generic_equal(Crosstable::coll_of_s(s, "B"), s.schemes()[1]));
  // C is held by the optional S1 collection, and the answer is Empty_s, in line with meta, which
  // never enters an optional collection.
  EXPECT_TRUE(generic_equal(Crosstable::coll_of_s(s, "C"), Empty_s));
  // The first of equal elements is kept: 1, 2, 1, 3, 2 becomes 1, 2, 3, where keeping the last
  // ones would give 1, 3, 2.
  const Tabment dup = list_of(Inj("ZAHL"), {num(1), num(2), num(1), num(3), num(2)});
  std::string kept;
  for (const Tabment& t : Crosstable::elim_dup_end(dup)) kept += Types_print::pptbt(t, true);
  EXPECT_EQ(kept, Types_print::pptbt(num(1), true) + Types_print::pptbt(num(2), true) + Types_print::pptbt(num(3), true));
  // A list of one element is refused, so a caller has to deal with that size before the call.
  EXPECT_EQ(test_builders::quiet_text_of_failure([] { Crosstable::elim_dup_end(list_of(Inj("ZAHL"), {num(1)})); }),
            "Tabelle leer");
  EXPECT_EQ(test_builders::quiet_text_of_failure([] { Crosstable::coll2tup2_t(num(1)); }), "coll2list**");
}

}  // namespace
