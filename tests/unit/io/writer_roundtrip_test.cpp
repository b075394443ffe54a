// Round trips: what the table writers write, the readers read back equal.
#include <gtest/gtest.h>

#include "../test_builders.hpp"

#include "core/stroke/driver.hpp"
#include "core/types/contents.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/scheme/dtd.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/types/velk_int.hpp"
#include "io/tab/tab2tbt.hpp"
#include "io/tab/tabment2table.hpp"
#include "io/text/tab_meta.hpp"
#include "io/hsq/tabment2table_hsq.hpp"
#include "core/util/trace.hpp"

using namespace Types;

namespace {

Tabment zahl(const char* n, int64_t v) { return Tag0(n, El_tab(Int_v(Velk_int::big_int_of_int(v)))); }
Tabment pzahl(const char* n, double v) { return Tag0(n, El_tab(Float_v(v))); }
Tabment ratio(const char* n, int64_t a, int64_t b) {
  return Tag0(n, El_tab(Ratio_v(Velk_int::big_int_of_int(a), Velk_int::big_int_of_int(b))));
}
Tabment text(const char* n, const char* v) { return Tag0(n, El_tab(String_v(v))); }
Tabment word(const char* n, const char* v) { return Tag0(n, El_tab(Stringi_v(v))); }
Tabment boolean(const char* n, bool v) { return Tag0(n, El_tab(Bool_v(v))); }
Tabment onr(const char* n, const char* v) { return Tag0(n, El_tab(Onr_v(v))); }
Tabment bar(const char* n) { return Tag0(n, El_tab(Bar)); }

Tabment coll(collsym c, const scheme& s, std::vector<Tabment> l) {
  if (l.empty()) return Coll_t(c, s, Empty_c);
  if (l.size() == 1) return Coll_t(c, s, One_c(l.front()));
  const auto n = static_cast<int64_t>(l.size());
  return Coll_t(c, s, List_c(clist{n, std::move(l)}));
}

// The elements of a list as a set (its tree).
Tabment as_set(const Tabment& l) {
  return Coll_t(Set, l.coll_scheme(),
                Types_util::tabc_map_cont([](const Tabment& x) { return x; }, Set, l.coll_contents()));
}

struct named_case {
  const char* what;
  Tabment t;
};

// Tables whose every value has the type its text suggests (a text holds a
// blank), so that a reader without declared types restores it.
std::vector<named_case> tables() {
  const scheme ab = Tuple_s({Inj("A"), Inj("B")});
  const scheme cd = Tuple_s({Inj("C"), Inj("D")});
  const scheme nested = Tuple_s({Inj("A"), Inj("B"), Coll_s(List, cd)});
  const scheme with_set = Tuple_s({Inj("K"), Coll_s(List, Inj("V"))});
  const scheme all =
      Tuple_s({Inj("Z"), Inj("P"), Inj("R"), Inj("T"), Inj("W"), Inj("O"), Inj("J"), Inj("S")});
  return {
      {"flat list", coll(List, ab, {Tuple_t({zahl("A", 1), text("B", "x y")}),
                                    Tuple_t({zahl("A", 2), word("B", "zä")}),
                                    Tuple_t({zahl("A", 1), text("B", "x y")})})},
      {"nested lists", coll(List, nested,
                            {Tuple_t({word("A", "a1"), text("B", "grüne Wiese"),
                                      coll(List, cd, {Tuple_t({zahl("C", 1), word("D", "d")}),
                                                      Tuple_t({zahl("C", 2), word("D", "e")})})}),
                             Tuple_t({word("A", "a2"), word("B", "b"), coll(List, cd, {})}),
                             Tuple_t({word("A", "a3"), word("B", "c"),
                                      coll(List, cd, {Tuple_t({zahl("C", 3), word("D", "ö")})})})})},
      {"list of values", coll(List, with_set,
                              {Tuple_t({word("K", "k1"), coll(List, Inj("V"), {zahl("V", 5), zahl("V", 7)})}),
                               Tuple_t({word("K", "k2"), coll(List, Inj("V"), {})})})},
      {"value types", coll(List, all,
                           {Tuple_t({zahl("Z", -12), pzahl("P", 2.5), ratio("R", 1, 3), text("T", "zwei Wörter"),
                                     word("W", "Straße"), onr("O", "1.2.3"), boolean("J", true), bar("S")}),
                            Tuple_t({zahl("Z", 123456789), pzahl("P", -0.125), ratio("R", -2, 7),
                                     text("T", "a b"), word("W", "x"), onr("O", "4.5.6"), boolean("J", false),
                                     bar("S")})})},
      {"empty list", coll(List, ab, {})},
      // Sets and bags, also inside a list, built in their own order.
      {"set", Stroke::gib_s(coll(List, ab, {Tuple_t({zahl("A", 2), word("B", "y")}),
                                            Tuple_t({zahl("A", 1), text("B", "x x")})}),
                            Coll_s(Set, ab))},
      {"set in list", Stroke::gib_s(coll(List, with_set,
                                         {Tuple_t({word("K", "k1"), coll(List, Inj("V"), {zahl("V", 7), zahl("V", 5)})}),
                                          Tuple_t({word("K", "k0"), coll(List, Inj("V"), {zahl("V", 1)})})}),
                                    Coll_s(List, Tuple_s({Inj("K"), Coll_s(Bag, Inj("V"))})))},
      {"empty set", coll(Set, ab, {})},
      // Records that begin with a collection; at the top, one such record.
      {"records that begin with a list",
       coll(List, Tuple_s({Coll_s(List, Inj("V")), Inj("A"), Inj("B")}),
            {Tuple_t({coll(List, Inj("V"), {zahl("V", 1), zahl("V", 2)}), word("A", "a"), text("B", "b c")}),
             Tuple_t({coll(List, Inj("V"), {}), word("A", "d"), zahl("B", 3)}),
             Tuple_t({coll(List, Inj("V"), {zahl("V", 4)}), word("A", "e"), zahl("B", 5)})})},
      {"record that begins with a list", Tuple_t({coll(List, Inj("V"), {zahl("V", 1), zahl("V", 2)}),
                                                  word("A", "a"), coll(List, cd, {Tuple_t({zahl("C", 1), word("D", "d")})})})},
      {"record that begins with an empty list", Tuple_t({coll(List, Inj("V"), {}), word("A", "a")})},
      {"records that begin with a list in records",
       coll(List, Tuple_s({Inj("K"), Coll_s(List, Tuple_s({Coll_s(List, Inj("V")), Inj("A")}))}),
            {Tuple_t({word("K", "k1"),
                      coll(List, Tuple_s({Coll_s(List, Inj("V")), Inj("A")}),
                           {Tuple_t({coll(List, Inj("V"), {zahl("V", 1)}), word("A", "a")}),
                            Tuple_t({coll(List, Inj("V"), {}), word("A", "b")})})}),
             Tuple_t({word("K", "k2"), coll(List, Tuple_s({Coll_s(List, Inj("V")), Inj("A")}), {})})})},
  };
}

// Rows of collections keyed by an optional value (A? below): a row whose
// value is absent starts with "_" in the table text, also where nothing
// else is in it.
std::vector<named_case> keyed_by_optional() {
  // An optional A (absent for a negative n) and a list of words B.
  const auto opt = [](int64_t n, const char* name = "A") {
    return n < 0 ? coll(S1, Inj(name), {}) : coll(S1, Inj(name), {zahl(name, n)});
  };
  const auto opt_row = [opt](int64_t n, std::vector<const char*> b) {
    std::vector<Tabment> l;
    for (const char* w : b) l.push_back(word("B", w));
    return Tuple_t({opt(n), coll(List, Inj("B"), std::move(l))});
  };
  const scheme opt_list = Tuple_s({Coll_s(S1, Inj("A")), Coll_s(List, Inj("B"))});
  const scheme list_opt = Tuple_s({Coll_s(List, Inj("B")), Coll_s(S1, Inj("A"))});
  const scheme opts = Tuple_s({Coll_s(S1, Inj("A")), Coll_s(S1, Inj("C"))});
  return {
      {"optional before a list", coll(List, opt_list, {opt_row(1, {"x", "w"}), opt_row(-1, {"y"}), opt_row(2, {}),
                                                       opt_row(-1, {}), opt_row(-1, {"z"})})},
      {"list before an optional",
       coll(List, list_opt, {Tuple_t({coll(List, Inj("B"), {word("B", "x"), word("B", "y")}), opt(1)}),
                             Tuple_t({coll(List, Inj("B"), {word("B", "z")}), opt(-1)}),
                             Tuple_t({coll(List, Inj("B"), {}), opt(-1)})})},
      {"optionals only", coll(List, opts, {Tuple_t({opt(1), opt(-1, "C")}), Tuple_t({opt(-1), opt(2, "C")}),
                                           Tuple_t({opt(-1), opt(-1, "C")})})},
      {"optional before a list at the top", opt_row(-1, {"x", "y"})},
      {"list before an optional at the top",
       Tuple_t({coll(List, Inj("B"), {word("B", "x"), word("B", "y")}), opt(-1)})},
      // A set's rows come from its tree; a row's further lines follow it.
      {"set keyed by an optional",
       as_set(coll(List, opt_list, {opt_row(3, {"x", "w"}), opt_row(-1, {"y", "v"}), opt_row(2, {"u", "t"})}))},
      {"sets keyed by an optional in a set",
       as_set(coll(List, Tuple_s({Inj("K"), Coll_s(Set, opt_list)}),
                   {Tuple_t({zahl("K", 1), as_set(coll(List, opt_list, {opt_row(-1, {"y", "v"}), opt_row(2, {"u", "t"})}))}),
                    Tuple_t({zahl("K", 0), as_set(coll(List, opt_list, {opt_row(-1, {"s"}), opt_row(-1, {"r", "q"})}))})}))},
  };
}

// Tables whose rules the reader needs: with a META block the declared
// types decide, so a word column stays a word column and a text column a
// text column. The rules tag the rows again: a name on two levels stays on
// its own level (the outer value never wanders into the inner rows), also
// where the rules' tag around an inner tuple is left out of the rows; a
// collection of nothing beside columns keeps every row.
std::vector<named_case> with_rules() {
  const scheme ab = Tuple_s({Inj("A"), Inj("B")});
  const scheme nx = Tuple_s({Inj("N"), Inj("X")});
  const scheme nl = Tuple_s({Inj("N"), Inj("L")});
  const auto n_l = [&](int64_t n, std::vector<Tabment> l) {
    return Tuple_t({zahl("N", n), Tag0("L", coll(List, nx, std::move(l)))});
  };
  const auto nx_row = [](int64_t n, const char* x) { return Tuple_t({zahl("N", n), word("X", x)}); };
  const scheme tpl = Tuple_s({Inj("T"), Inj("P"), Inj("L")});
  const auto t_p_l = [&](const char* t, int64_t n, const char* x, std::vector<Tabment> l) {
    return Tuple_t({word("T", t), Tag0("P", Tuple_t({zahl("N", n), word("T", x)})),
                    Tag0("L", coll(List, Tuple_s({Inj("N"), Inj("T")}), std::move(l)))});
  };
  const auto nt_row = [](int64_t n, const char* t) { return Tuple_t({zahl("N", n), word("T", t)}); };
  const scheme afb = Tuple_s({Inj("A"), Inj("F"), Inj("B")});
  const auto a_f_b = [&](const char* a, std::vector<Tabment> b) {
    return Tuple_t({word("A", a), Tag0("F", coll(List, Empty_s, {})), Tag0("B", coll(List, Inj("V"), std::move(b)))});
  };
  return {
      {"text and word columns",
       coll(List, ab, {Tuple_t({zahl("A", 1), text("B", "x")}), Tuple_t({zahl("A", 2), text("B", "y z")})})},
      {"name on two levels",
       coll(List, nl, {n_l(1, {nx_row(2, "a"), nx_row(3, "b")}), n_l(4, {}), n_l(5, {nx_row(5, "c")})})},
      {"name on two levels in a set",
       Stroke::gib_s(coll(List, nl, {n_l(7, {nx_row(1, "a")}), n_l(4, {nx_row(2, "b"), nx_row(3, "c")})}),
                     Coll_s(Set, nl))},
      {"name on two levels at the top", n_l(1, {nx_row(2, "a"), nx_row(3, "b")})},
      {"name on two levels beside a tagged tuple",
       coll(List, tpl, {t_p_l("m", 1, "x", {nt_row(2, "a"), nt_row(3, "b")}), t_p_l("n", 4, "y", {})})},
      {"list of nothing beside columns",
       coll(List, afb, {a_f_b("x", {zahl("V", 1), zahl("V", 2)}), a_f_b("y", {})})},
      {"list of nothing in a tuple", Tuple_t({zahl("A", 1), Tag0("F", coll(Set, Empty_s, {}))})},
      // Rows keyed by an optional value beside a list that the rules name
      // (BL ! Bl): rebuilt by names, the rows of the set would become one.
      {"set keyed by an optional beside a tagged list",
       as_set(coll(List, Tuple_s({Coll_s(S1, Inj("A")), Inj("BL")}),
                   {Tuple_t({coll(S1, Inj("A"), {}), Tag0("BL", coll(List, Inj("B"), {word("B", "y"), word("B", "v")}))}),
                    Tuple_t({coll(S1, Inj("A"), {zahl("A", 2)}), Tag0("BL", coll(List, Inj("B"), {word("B", "u")}))}),
                    Tuple_t({coll(S1, Inj("A"), {zahl("A", 3)}), Tag0("BL", coll(List, Inj("B"), {}))})}))},
      {"the word _ as an optional key",
       coll(List, Tuple_s({Coll_s(S1, Inj("K")), Coll_s(List, Inj("V"))}),
            {Tuple_t({coll(S1, Inj("K"), {word("K", "_")}), coll(List, Inj("V"), {word("V", "_")})}),
             Tuple_t({coll(S1, Inj("K"), {}), coll(List, Inj("V"), {word("V", "x")})})})},
  };
}

// The constructor text: symbols, names, values and element order. (A set
// read back holds its elements as a list in their order, the written one as
// a tree, so structural equality of the nodes is too strict.)
std::string show(const Tabment& t) { return Types_print::flat_str_of_tbt(t); }

}  // namespace

TEST(RoundTrip, TabWriterToTabReader) {
  std::vector<named_case> cases = tables();
  for (named_case& c : keyed_by_optional()) cases.push_back(std::move(c));
  for (const named_case& c : cases) {
    for (const bool tabh : {false, true}) {
      const std::string written = Tabment2table::tab_of_tabment(tabh, 0, "normal", c.t, Scheme_util::dtd_t(c.t));
      const Tabment back = Tab2tbt::tab2tbt_t("", written, tabh);
      EXPECT_EQ(show(back), show(c.t)) << c.what << (tabh ? " (tabh)\n" : "\n") << written;
    }
  }
}

TEST(RoundTrip, TabWriterWithMetaToTabReader) {
  std::vector<named_case> all = with_rules();
  for (named_case& c : keyed_by_optional()) all.push_back(std::move(c));
  for (const named_case& c : all) {
    for (const bool tabh : {false, true}) {
      const std::string written = Tabment2table::tab_of_tabment(tabh, 0, "both", c.t, Scheme_util::dtd_t(c.t));
      const std::string back =
          test_builders::result_or_failure([&] { return show(Tab2tbt::tab2tbt_t("", written, tabh)); });
      EXPECT_EQ(back, show(c.t)) << c.what << (tabh ? " (tabh)\n" : "\n") << written;
    }
  }
}

TEST(RoundTrip, HsqWriterToHsqReader) {
  // The file form: the scheme line followed by the data lines; and the
  // file that save writes (the scheme line, or META rules where the table
  // needs them).
  std::vector<named_case> cases = tables();
  for (named_case& c : keyed_by_optional()) cases.push_back(std::move(c));
  for (named_case& c : with_rules()) cases.push_back(std::move(c));
  const size_t with_rules_from = cases.size() - with_rules().size();
  for (size_t i = 0; i < cases.size(); ++i) {
    const named_case& c = cases[i];
    for (const bool horizontal : {false, true}) {
      std::vector<std::string> files{Tabment2table::hsq_file_text(horizontal, c.t)};
      if (i < with_rules_from)
        files.push_back(Scheme_util::string_of_scheme(Tab_tree::type_t(c.t)) +
                        Tabment2table::segmentsstr(horizontal, c.t));
      for (const std::string& written : files) {
        Trace::flush();
        testing::internal::CaptureStdout();
        const std::string back = test_builders::result_or_failure(
            [&] { return show(Tab2tbt::hsqfile2tbt(true, "", written, horizontal)); });
        Trace::flush();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(back, show(c.t)) << c.what << (horizontal ? " (hsqh)\n" : "\n") << written;
      }
    }
  }
}

TEST(RoundTrip, HsqAnswerWithMetaToHsqReader) {
  // An answer of meta mode "both" without its level name lines, as the
  // client saves it; its META rules give the types and the tags back.
  std::vector<named_case> all = with_rules();
  for (named_case& c : keyed_by_optional()) all.push_back(std::move(c));
  for (const named_case& c : all) {
    for (const bool horizontal : {false, true}) {
      const std::string answer = test_builders::result_or_failure(
          [&] { return Tabment2table::tabment2hsq(horizontal, 0, "both", c.t, {}); });
      const size_t meta_end = answer.find("!META>");
      const size_t data = answer.find("\n\n");
      if (meta_end == std::string::npos || data == std::string::npos) {
        ADD_FAILURE() << c.what << (horizontal ? " (hsqh)\n" : "\n") << answer;
        continue;
      }
      const std::string saved = answer.substr(0, meta_end + 6) + "\n" + answer.substr(data + 2);
      Trace::flush();
      testing::internal::CaptureStdout();
      const std::string back = test_builders::result_or_failure(
          [&] { return show(Tab2tbt::hsqfile2tbt(true, "", saved, horizontal)); });
      Trace::flush();
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(back, show(c.t)) << c.what << (horizontal ? " (hsqh)\n" : "\n") << saved;
    }
  }
}

TEST(RoundTrip, TablesOfBareValuesReadBack) {
  // Unnamed values carry their type name as column name ("ZAHL l"), values
  // of several types the name MIXE; with a META block and without one the
  // table reads back equal. The one-name list columns of the .tabh form
  // quote a text that holds a blank, as the reader cuts the cell at blanks.
  // (A column of mixed values stands one value per line; under .tabh it is
  // left out here, since its cells are cut at blanks too.)
  const auto z = [](int64_t v) { return El_tab(Int_v(Velk_int::big_int_of_int(v))); };
  const auto s = [](const char* v) { return El_tab(String_v(v)); };
  const auto w = [](const char* v) { return El_tab(Stringi_v(v)); };
  const scheme zz = Tuple_s({Inj("ZAHL"), Inj("ZAHL")});
  const scheme zw = Tuple_s({Inj("ZAHL"), Coll_s(List, Inj("WORT"))});
  const scheme az = Tuple_s({Inj("A"), Inj("ZAHL")});
  struct bare_case {
    const char* what;
    Tabment t;
    bool tabh;
  };
  const bare_case cases[] = {
      {"integers", coll(List, Inj("ZAHL"), {z(1), z(2), z(1)}), true},
      {"one integer", coll(List, Inj("ZAHL"), {z(7)}), true},
      {"no integers", coll(List, Inj("ZAHL"), {}), true},
      {"texts", coll(List, Inj("TEXT"), {s("a b"), s("cä d")}), false},
      {"mixed values", coll(List, Mixe_s, {z(1), s("a b"), w("x"), El_tab(Float_v(2.5)), z(1)}), false},
      {"set of mixed values", Stroke::gib_s(coll(List, Inj("ZAHL"), {z(3), z(1)}), Coll_s(Set, Inj("ZAHL"))),
       true},
      {"texts with blanks in a list column",
       coll(List, Tuple_s({Inj("K"), Coll_s(List, Inj("V"))}),
            {Tuple_t({word("K", "k1"), coll(List, Inj("V"), {text("V", "a b"), text("V", "\"q\" r"),
                                                             text("V", "c d")})}),
             Tuple_t({word("K", "k2"), coll(List, Inj("V"), {text("V", "d  e")})})}),
       true},
      {"words", coll(List, Inj("WORT"), {w("ä"), w("b")}), true},
      {"pairs of integers", coll(List, zz, {Tuple_t({z(1), z(2)}), Tuple_t({z(3), z(-4)})}),
       true},
      {"set of integers",
       Stroke::gib_s(coll(List, Inj("ZAHL"), {z(3), z(1)}), Coll_s(Set, Inj("ZAHL"))), true},
      {"named and bare",
       coll(List, az, {Tuple_t({zahl("A", 1), z(5)}), Tuple_t({zahl("A", 2), z(6)})}), true},
      {"nested", coll(List, zw, {Tuple_t({z(1), coll(List, Inj("WORT"), {w("x"), w("y")})}),
                                 Tuple_t({z(2), coll(List, Inj("WORT"), {})})}), true},
  };
  for (const bare_case& c : cases) {
    for (const std::string meta : {"both", "normal"}) {
      for (const bool tabh : {false, true}) {
        if (tabh && !c.tabh) continue;
        const std::string written =
            Tabment2table::tab_of_tabment(tabh, 0, meta, c.t, Scheme_util::dtd_t(c.t));
        EXPECT_EQ(show(Tab2tbt::tab2tbt_t("", written, tabh)), show(c.t))
            << c.what << " meta " << meta << (tabh ? " (tabh)\n" : "\n") << written;
      }
    }
  }
}

TEST(RoundTrip, TableTextsMarkWhatTheirReadersPassOver) {
  // A row or line without any value has nothing its reader takes back, the
  // table text reader refuses collections of collections, and it cuts rows
  // at line ends: save refuses such tables before writing, naming the
  // collection or cell. The answers (meta "normal" and "both", written
  // under the run's notes) show them all the same, marked with that
  // refusal, which the client gives when it is asked to save them.
  const scheme nothing = Tuple_s({});
  const scheme al = Tuple_s({Inj("A"), Inj("L")});
  const Tabment list_of_nothing = coll(List, Empty_s, {Empty_t, Empty_t});
  const Tabment empty_records =
      coll(List, al, {Tuple_t({zahl("A", 1), Tag0("L", coll(List, nothing, {Tuple_t({}), Tuple_t({})}))}),
                      Tuple_t({zahl("A", 2), Tag0("L", coll(List, nothing, {}))})});
  const Tabment set_of_lists = as_set(coll(List, Coll_s(List, Inj("ZAHL")),
                                           {coll(List, Inj("ZAHL"), {zahl("ZAHL", 3), zahl("ZAHL", 4)}),
                                            coll(List, Inj("ZAHL"), {zahl("ZAHL", 1)})}));
  const Tabment line_end = coll(List, Inj("V"), {text("V", "zwei\nZeilen"), text("V", "eine")});
  struct refused_case {
    const char* what;
    Tabment t;
    const char* tab_says;  // what the refusal of tab and tabh says
    const char* hsq_says;  // that of hsq and hsqh; nullptr: they write it unmarked
    const char* shown;     // a text in the answers of tab and tabh
  };
  const refused_case cases[] = {
      {"list of nothing", list_of_nothing, "Die Form @ kann die Kollektion ()l mit Elementen ohne Werte",
       "Die Form @ kann die Kollektion ()l mit Elementen ohne Werte", "()l"},
      {"lists of empty records", empty_records, "Die Form @ kann die Kollektion L mit Elementen ohne Werte",
       "Die Form @ kann die Kollektion L mit Elementen ohne Werte", "2"},
      {"set of lists", set_of_lists, "Die Form @ kann die Kollektion von Kollektionen ZAHLl m", nullptr, "4"},
      {"text with a line end", line_end,
       "Der Text der Zelle V enthaelt einen Zeilenumbruch, den die Form @ nicht tragen kann: \"zwei\\nZeilen\"",
       nullptr, "Zeilen"},
  };
  // The text with the form's name for "@".
  const auto said = [](const char* says, const std::string& form) {
    std::string s = says;
    return s.replace(s.find('@'), 1, form);
  };
  for (const refused_case& c : cases) {
    for (const bool h : {false, true}) {
      const std::string tab = h ? "tabh" : "tab";
      const std::string hsq = h ? "hsqh" : "hsq";
      for (const char* meta : {"normal", "both"}) {
        const std::string where = std::string(c.what) + " " + meta + " ";
        {
          Tabment2table::Unsaveable_notes notes;
          const std::string answer = test_builders::result_or_failure(
              [&] { return Tabment2table::tab_of_tabment(h, 0, meta, c.t, {}, &notes); });
          EXPECT_NE(answer.find(c.shown), std::string::npos) << where << tab << "\n" << answer;
          EXPECT_NE(notes.reason().find(said(c.tab_says, tab)), std::string::npos) << where << tab << "\n"
                                                                                   << notes.reason();
        }
        // Without the notes (as save writes it): refused.
        EXPECT_NE(test_builders::result_or_failure([&] { return Tabment2table::tab_of_tabment(h, 0, meta, c.t, {}); })
                      .find(said(c.tab_says, tab)),
                  std::string::npos)
            << where << tab;
        if (std::string(c.what) == "text with a line end") continue;  // hsq refuses line ends in every answer
        Tabment2table::Unsaveable_notes notes;
        const std::string lines =
            test_builders::result_or_failure([&] { return Tabment2table::tabment2hsq(h, 0, meta, c.t, {}, &notes); });
        EXPECT_EQ(lines.find("Die Form"), std::string::npos) << where << hsq << "\n" << lines;
        if (c.hsq_says != nullptr)
          EXPECT_NE(notes.reason().find(said(c.hsq_says, hsq)), std::string::npos) << where << hsq << "\n"
                                                                                   << notes.reason();
        else
          EXPECT_EQ(notes.reason(), "") << where << hsq;
      }
      // Not a file: the rows are shown, unmarked.
      {
        Tabment2table::Unsaveable_notes notes;
        EXPECT_NO_THROW(Tabment2table::tab_of_tabment(h, 0, "no", c.t, {}, &notes)) << c.what << " " << tab;
        EXPECT_EQ(notes.reason(), "") << c.what << " " << tab;
      }
      // save's .hsq file, which takes no notes: refused (.tab: as tab
      // "both" without them, above).
      if (c.hsq_says != nullptr) {
        const std::string file =
            test_builders::result_or_failure([&] { return Tabment2table::hsq_file_text(h, c.t); });
        EXPECT_NE(file.find(said(c.hsq_says, hsq)), std::string::npos) << c.what << "\n" << file;
      }
    }
  }
  // Collections of nothing without elements, and records whose optional
  // values are all absent, are written as before.
  const Tabment no_elements =
      coll(List, al, {Tuple_t({zahl("A", 1), Tag0("L", coll(List, nothing, {}))})});
  for (const bool h : {false, true}) {
    EXPECT_NO_THROW(Tabment2table::tab_of_tabment(h, 0, "both", coll(List, Empty_s, {}), {}));
    EXPECT_NO_THROW(Tabment2table::tab_of_tabment(h, 0, "both", no_elements, {}));
    EXPECT_NO_THROW(Tabment2table::tabment2hsq(h, 0, "both", no_elements, {}));
  }
}
