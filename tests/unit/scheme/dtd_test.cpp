/*
 * Checks how a dtd, a list of rules that pair a name with a scheme, is derived from a tab value,
 * and how schemes and dtds are searched, untagged and tested. Values come from small builders, and
 * results are mostly turned into text by str and compared with the text a table of cases expects.
 * Where rows can be handed over in a special shape, with numbered names or with facts known to
 * their builder, the same rows also go in plainly and both results must agree. The last tests feed
 * recursive rules and very deep values, where a walk must end with a result or a failure of its
 * own.
 */
#include "core/scheme/dtd.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/types/contents.hpp"
#include "core/types/tab_tree.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "dtd_test_util.hpp"
#include "../test_builders.hpp"

using namespace Types;
using namespace Types_util;
using namespace Scheme_util;
using namespace dtd_test;

namespace {

// Gives a fixed text when f returns normally, so that a failure that does not come shows up as a
// mismatch instead of passing unnoticed.
template <class F>
std::string fehler_text(F&& f) {
  return test_builders::text_of_failure(f, "(no failure)");
}

Tabment ratio(const char* n, const char* d) {
  return El_tab(Ratio_v(Strint::strint_of_string(n), Strint::strint_of_string(d)));
}
Tabment onr(const char* s) { return El_tab(Onr_v(s)); }
Tabment wort(const char* s) { return El_tab(Stringi_v(s)); }
Tabment boolean(bool b) { return El_tab(Bool_v(b)); }

// The last rule named n of a dtd, as text.
std::string rule_of(const std::string& n, const dtd& d) {
  std::string r = "(none)";
  // The loop runs on after a match because a name can have several rules; the last one wins, and a
  // name without a rule gives the text for none.
  for (const auto& [m, s] : d) {
    if (m == n) r = str(s);
  }
  return r;
}

// ------------------------------------------------------- dtd of a Tabment

TEST(Dtd, DerivedRules) {
  // The two ages differ in kind, 30 as ZAHL and 30.5 as PZAHL. In a list of both, the rule of age
  // is widened to PZAHL and ends up behind that of name.
  const Tabment p1 = tag("p", tup({tag("age", zahl("30")), tag("name", text("Anna"))}));
  const Tabment p2 = tag("p", tup({tag("age", pzahl(30.5)), tag("name", text("Beat"))}));
  const Tabment a1 = tag("a", zahl("1")), b1 = tag("b", zahl("1"));
  // The inner list is empty but stores n as its scheme, so the outer and the inner n both have the
  // scheme [ZAHL; List(n)] and one rule is enough.
  const Tabment deep_n =
      tag("n", tup({zahl("1"), coll(List, I("n"), {tag("n", tup({zahl("2"), coll(List, I("n"), {})}))})}));
  struct Case {
    const char* what;
    Tabment t;
    // When set, a tag such as _APO3 gets no rule and is seen through: age around _APO3 around 1
    // gives age the rule ZAHL instead of _APO3.
    bool no_ftags;
    std::string expected;
  };
  // Rules stand in the order in which names are first met, behind the one for TABMENT. Empty
  // contents can leave a name with several rules: e holding nothing, nothing, 1, nothing, 2 ends
  // with E, E and ZAHL. A real widening folds them into one: nothing, 1 and a text leave just
  // TEXT.
  const std::vector<Case> cases = {
      {"no tags", tup({zahl("1"), text("x")}), false, "TABMENT ! [ZAHL; TEXT]\n"},
      {"nothing", Empty_t, false, "TABMENT ! E\n"},
      {"a tag", tag("n", zahl("1")), false, "TABMENT ! n\nn ! ZAHL\n"},
      {"ages 30 and 30.5", coll(List, I("p"), {p1, p2}), false,
       "TABMENT ! List(p)\np ! [age; name]\nname ! TEXT\nage ! PZAHL\n"},
      {"widened rule moves behind", tup({tag("r", ratio("1", "2")), tag("x", zahl("1")), tag("r", zahl("1"))}),
       false, "TABMENT ! [r; x; r]\nx ! ZAHL\nr ! RATIO\n"},
      {"a scheme met before is widened again after the rule changed",
       tup({tag("r", zahl("1")), tag("r", zahl("2")), tag("x", zahl("1")), tag("r", ratio("1", "2")),
            tag("y", zahl("1")), tag("r", zahl("3"))}),
       false, "TABMENT ! [r; r; x; r; y; r]\nx ! ZAHL\ny ! ZAHL\nr ! RATIO\n"},
      {"same scheme keeps its place", tup({tag("r", zahl("1")), tag("x", zahl("1")), tag("r", zahl("2"))}),
       false, "TABMENT ! [r; x; r]\nr ! ZAHL\nx ! ZAHL\n"},
      {"empty contents", tup({tag("e", Empty_t), tag("e", Empty_t), tag("e", zahl("1")), tag("e", Empty_t),
                              tag("e", zahl("2"))}),
       false, "TABMENT ! [e; e; e; e; e]\ne ! E\ne ! E\ne ! ZAHL\n"},
      {"widening replaces all rules of a name",
       tup({tag("e", Empty_t), tag("e", zahl("1")), tag("e", text("t"))}), false,
       "TABMENT ! [e; e; e]\ne ! TEXT\n"},
      {"recursive data", deep_n, false, "TABMENT ! n\nn ! [ZAHL; List(n)]\n"},
      {"format tag without no_ftags", tag("age", tag("_APO3", zahl("1"))), false,
       "TABMENT ! age\nage ! _APO3\n_APO3 ! ZAHL\n"},
      {"format tag with no_ftags", tag("age", tag("_APO3", zahl("1"))), true, "TABMENT ! age\nage ! ZAHL\n"},
      {"tags inside a format tag", tag("_APO3", tag("x", zahl("1"))), true, "TABMENT ! x\nx ! ZAHL\n"},
      {"chosen alternative only", Alternate_t({I("a"), I("b")}, tag("b", zahl("1"))), false,
       "TABMENT ! <a | b>\nb ! ZAHL\n"},
      {"empty collection", coll(Set, I("p"), {}), false, "TABMENT ! Set(p)\n"},
      {"set ascending", coll(Set, Empty_s, {a1, b1}), false, "TABMENT ! Set(E)\na ! ZAHL\nb ! ZAHL\n"},
      {"minus set descending", coll(Set_minus, Empty_s, {a1, b1}), false,
       "TABMENT ! Set_minus(E)\nb ! ZAHL\na ! ZAHL\n"},
  };
  // The last two cases hand over the same two members, but the minus set is walked from its end,
  // so the rule of b comes before that of a.
  for (const Case& c : cases) EXPECT_EQ(str(dtd_t(c.t, c.no_ftags)), c.expected) << c.what;
}

TEST(Dtd, WideningOfATagMetTwice) {
  const Tabment z = zahl("1"), r = ratio("1", "3"), p = pzahl(2.5), o = onr("1.2"), w = wort("w"),
                 t = text("t"), b = boolean(true);
  // Contents with a tag inside. Meeting a plain number they give MIX, where values without tags
  // that do not fit together give MIXE.
  const Tabment with_tag = tup({tag("q", z)});
  struct Case {
    std::vector<Tabment> values;
    std::string expected;
  };
  // Widening goes by pairs and is not transitive: ZAHL with PZAHL gives PZAHL and PZAHL with ONR
  // gives ONR, but ZAHL with ONR gives MIXE. TEXT takes in ZAHL in either order. Once a rule is
  // MIXE or MIX, a further ZAHL leaves it so.
  const std::vector<Case> cases = {
      {{z, r}, "RATIO"},   {{r, z}, "RATIO"}, {{z, p}, "PZAHL"},   {{p, o}, "ONR"},
      {{o, w}, "WORT"},    {{z, o}, "MIXE"},  {{r, p}, "MIXE"},    {{b, z}, "MIXE"},
      {{z, with_tag}, "MIX"}, {{z, t}, "TEXT"}, {{t, z}, "TEXT"}, {{z, o, z}, "MIXE"},
      {{z, with_tag, z}, "MIX"}, {{z, tup({z, t})}, "MIXE"}, {{z, z}, "ZAHL"},
  };
  for (const Case& c : cases) {
    std::vector<Tabment> l;
    // All values go under the one name m, so that their schemes meet in a single rule.
    for (const Tabment& v : c.values) l.push_back(tag("m", v));
    EXPECT_EQ(rule_of("m", dtd_t(tup(l))), c.expected) << c.expected;
  }
}

// The rules of a list's rows, rows of one form among them passed over, are
// those of the same rows walked one by one as a tuple's members (the top
// rule aside), in the same order: where a row of the form before it changes
// a rule (a name widened anew moves behind the others), it is walked.
TEST(Dtd, RowsOfOneFormInAListGiveTheRulesOfEveryRow) {
  const auto row = [](std::vector<std::pair<std::string, Tabment>> cells) {
    std::vector<Tabment> l;
    for (auto& [n, v] : cells) l.push_back(tag(n, v));
    return tup(l);
  };
  // Rows b and c have one form, with N as ZAHL; a brings N as PZAHL, so its place among them
  // decides when the rule of N is widened. Row d holds N twice, as 2 and as 0.5, and so widens the
  // rule within itself.
  const Tabment a = row({{"N", pzahl(1.5)}}), b = row({{"N", zahl("2")}, {"M", text("x")}}),
                c = row({{"N", zahl("3")}, {"M", text("y")}}), d = row({{"N", zahl("2")}, {"N", pzahl(0.5)}}),
                e = row({{"K", wort("k")}, {"V", zahl("1")}}), f = row({{"K", wort("j")}, {"V", zahl("4")}});
  const std::vector<std::vector<Tabment>> cases = {
      {a, b, c, c, b}, {b, c, a, c, c}, {d, d, d, c}, {e, f, e, f, f}, {e, row({{"K", wort("k")}, {"V", text("1")}}), f, f},
  };
  // The list and the tuple differ in their TABMENT rule, so it is cut off before comparing. This
  // needs a dtd with at least one rule, which holds here because even an empty value gets a
  // TABMENT rule.
  const auto without_top = [](const dtd& x) { return str(dtd(x.begin() + 1, x.end())); };
  for (const std::vector<Tabment>& rows : cases) {
    // The member scheme E shows only in the top rule; the rules below it come from the rows
    // themselves.
    const Tabment list = Coll_t(List, Empty_s, tablist_to_tabcontainer(rows));
    for (const bool no_ftags : {false, true})
      EXPECT_EQ(without_top(dtd_t(list, no_ftags)), without_top(dtd_t(tup(rows), no_ftags)));
    EXPECT_EQ(without_top(true_dtd_t(list)), without_top(true_dtd_t(tup(rows))));
    const dtd_pair both = dtd_and_true_dtd_t(list);
    EXPECT_EQ(without_top(both.merged), without_top(dtd_t(tup(rows))));
  }
}

// Rows of tags as a reader makes them (their names numbered) give the rules
// that the same rows of plain tags give: a kind that widens a column
// further down, another name at a place, a row of another width or order,
// and a plain row between them.
TEST(Dtd, RowsOfTagsGiveTheRulesOfPlainRows) {
  const shared_name n("N"), m("M"), k("K");
  // A cell points to its shared name, so the names above must outlive the cells. The text has to
  // spell the same name, since one builder uses the number and the other the text.
  struct cell {
    const shared_name* name;
    std::string text;
    Tabment v;
  };
  // The numbers and the values are parallel lists: the number at a place names the value at that
  // place. The values go in bare, without a tag around them.
  const auto tag_row = [](std::vector<cell> cells) {
    std::vector<uint16_t> nos;
    std::vector<Tabment> l;
    for (cell& c : cells) {
      nos.push_back(c.name->number());
      l.push_back(c.v);
    }
    return Tag_row_moved(nos.data(), l);
  };
  const auto plain_row = [](std::vector<cell> cells) {
    std::vector<Tabment> l;
    for (cell& c : cells) l.push_back(tag(c.text, c.v));
    return tup(l);
  };
  const auto nm = [&](const Tabment& a, const Tabment& b) {
    return std::vector<cell>{{&n, "N", a}, {&m, "M", b}};
  };
  // In the last case N meets 1, 1, a text and 1, while M meets three texts and then 7, so each
  // column mixes ZAHL and TEXT in another order and both end as TEXT.
  const std::vector<std::vector<std::vector<cell>>> cases = {
      {nm(zahl("1"), text("a")), nm(zahl("2"), text("b")), nm(pzahl(0.5), text("c")), nm(zahl("3"), text("d"))},
      {nm(zahl("1"), text("a")), {{&n, "N", zahl("2")}, {&k, "K", text("b")}}, nm(zahl("3"), text("c"))},
      {nm(zahl("1"), text("a")), {{&n, "N", zahl("2")}, {&m, "M", text("b")}, {&k, "K", pzahl(2.5)}},
       {{&m, "M", text("c")}, {&n, "N", zahl("3")}}, nm(pzahl(4.5), text("d"))},
      {nm(zahl("1"), text("a")), nm(zahl("1"), text("a")), nm(text("x"), text("b")), nm(zahl("1"), zahl("7"))},
  };
  const auto without_top = [](const dtd& x) { return str(dtd(x.begin() + 1, x.end())); };
  for (size_t i = 0; i < cases.size(); ++i) {
    std::vector<Tabment> tagged, plain;
    for (size_t j = 0; j < cases[i].size(); ++j) {
      tagged.push_back(tag_row(cases[i][j]));
      plain.push_back(plain_row(cases[i][j]));
      if (j == 1) {
        // A plain row between the rows of tags.
        tagged.push_back(plain_row(cases[i][j]));
        // The plain list gets the row a second time as well, so both lists hold the same rows in
        // the same order.
        plain.push_back(plain_row(cases[i][j]));
      }
    }
    const Tabment a = Coll_t(List, Empty_s, tablist_to_tabcontainer(tagged));
    const Tabment b = Coll_t(List, Empty_s, tablist_to_tabcontainer(plain));
    for (const bool no_ftags : {false, true})
      EXPECT_EQ(without_top(dtd_t(a, no_ftags)), without_top(dtd_t(b, no_ftags))) << i;
    EXPECT_EQ(without_top(true_dtd_t(a)), without_top(true_dtd_t(b))) << i;
    EXPECT_EQ(without_top(dtd_and_true_dtd_t(a).merged), without_top(dtd_t(b))) << i;
  }
}

// Plain rows whose tags hold their names' numbers (tags of shared names
// over values), mixed with tags of the same texts that hold none and with
// a name too long to be numbered, give the rules that the rows of plain
// tags give: the rows' names are told alike by number or by text.
TEST(Dtd, PlainRowsOfNumberedAndTextNamesGiveTheSameRules) {
  const std::string long_name(70, 'L');
  const shared_name n("N"), m("M"), k("K"), l(long_name);
  const auto numbered = [](const shared_name& name, const Tabment& v) { return Tag0(name, v); };
  const auto nm = [&](const Tabment& a, const Tabment& b) { return tup({numbered(n, a), numbered(m, b)}); };
  // The places where number and text meet vary: between two rows, as in the first case, or inside
  // one row, as in the third, where N is numbered and M is not. In the second case K replaces M,
  // once by number and once by text.
  const std::vector<std::vector<Tabment>> cases = {
      {nm(zahl("1"), text("a")), tup({tag("N", zahl("2")), tag("M", text("b"))}), nm(pzahl(0.5), text("c"))},
      {nm(zahl("1"), text("a")), nm(zahl("2"), text("b")), nm(zahl("5"), text("e")),
       tup({numbered(n, zahl("3")), numbered(k, text("c"))}), tup({tag("N", zahl("4")), tag("K", text("d"))})},
      {tup({numbered(n, zahl("1")), tag("M", text("a"))}), nm(zahl("2"), text("b")), nm(zahl("3"), text("c")),
       tup({numbered(k, zahl("4")), numbered(m, text("d"))})},
      {tup({tag("N", zahl("1")), tag("M", text("a"))}), nm(zahl("2"), text("b")), nm(zahl("3"), zahl("4"))},
      {tup({numbered(n, zahl("1")), numbered(l, text("a"))}), tup({numbered(n, zahl("2")), tag(long_name, text("b"))}),
       tup({numbered(n, zahl("3")), numbered(m, text("c"))})},
  };
  // Builds each tag anew from the text of its name, so the copy no longer depends on how the
  // original held it. Each row must be a tuple made up of tags.
  const auto as_text = [](const Tabment& r) {
    std::vector<Tabment> c;
    for (const Tabment& x : r.tuple()) c.push_back(tag(x.tag_name(), x.tag_tbt()));
    return tup(c);
  };
  const auto without_top = [](const dtd& x) { return str(dtd(x.begin() + 1, x.end())); };
  for (size_t i = 0; i < cases.size(); ++i) {
    std::vector<Tabment> plain;
    for (const Tabment& r : cases[i]) plain.push_back(as_text(r));
    // The contents are put together by hand here, so the count in front has to match the number of
    // rows.
    const Tabment a = Coll_t(List, Mixe_s, List_c({static_cast<int64_t>(cases[i].size()), cases[i]}));
    const Tabment b = Coll_t(List, Mixe_s, List_c({static_cast<int64_t>(plain.size()), plain}));
    for (const bool no_ftags : {false, true})
      EXPECT_EQ(without_top(dtd_t(a, no_ftags)), without_top(dtd_t(b, no_ftags))) << i;
    EXPECT_EQ(without_top(dtd_and_true_dtd_t(a).merged), without_top(dtd_t(b))) << i;
  }
}

TEST(Dtd, TrueDtdKeepsEveryScheme) {
  // The third t repeats the scheme of the first and adds no rule, while 1.5 gets one of its own
  // instead of widening ZAHL. The tag _APO3 is treated like any other name. The collection under m
  // stores E, yet its rule shows a scheme taken from its members.
  const Tabment t = tup({tag("t", zahl("1")), tag("t", pzahl(1.5)), tag("t", zahl("2")),
                         tag("_APO3", zahl("3")),
                         tag("m", coll(Any, Empty_s, {tup({zahl("1"), text("x")}), tup({text("y")})}))});
  EXPECT_EQ(str(true_dtd_t(t)),
            "TABMENT ! [t; t; t; _APO3; m]\nt ! ZAHL\nt ! PZAHL\n_APO3 ! ZAHL\nm ! Any([ZAHL; TEXT])\n");
}

// A name met with many different schemes, each more than once: every
// scheme gives one rule, in the order first met (past the few rules of a
// name that are compared one by one).
TEST(Dtd, TrueDtdOfANameOfManySchemes) {
  std::vector<Tabment> l;
  std::vector<std::string> want;
  for (int round = 0; round < 3; ++round) {
    // Each k makes a row of k values, 1 and x in turn, so a round gives twelve different schemes
    // and the two later rounds only repeat them.
    for (int k = 1; k <= 12; ++k) {
      std::vector<Tabment> row;
      for (int j = 0; j < k; ++j) row.push_back(j % 2 == 0 ? zahl("1") : text("x"));
      // A single value stands by itself, because a tuple of one would have another scheme.
      const Tabment t = k == 1 ? row.front() : tup(row);
      l.push_back(tag("t", t));
      // Only the first round fills the wanted list; rules added by a repeat would make the result
      // longer than these twelve.
      if (round == 0) want.push_back(str(Tab_tree::type_t(t)));
    }
  }
  std::vector<std::string> got;
  for (const auto& [n, s] : true_dtd_t(tup(l)))
    if (n == "t") got.push_back(str(s));
  EXPECT_EQ(got, want);
  // The merged derivation folds the same twelve schemes into one rule.
  EXPECT_EQ(rule_of("t", dtd_t(tup(l))), "MIXE");
}

// Both rule lists from one walk equal those of the two derivations; a
// failure of the unmerged ones is left to true_dtd_t.
TEST(Dtd, BothRuleListsFromOneWalk) {
  const Tabment any_member = coll(Any, Empty_s, {tup({zahl("1"), text("x")}), tup({text("y")})});
  const std::vector<Tabment> cases = {
      Empty_t,
      tup({tag("t", zahl("1")), tag("t", pzahl(1.5)), tag("t", zahl("2")), tag("m", any_member)}),
      any_member,
      tup({tag("e", Empty_t), tag("e", Empty_t), tag("e", zahl("1")), tag("e", text("t")), tag("e", zahl("2"))}),
      tup({tag("r", ratio("1", "2")), tag("x", zahl("1")), tag("r", zahl("1")), tag("r", zahl("1"))}),
      coll(Set, Empty_s, {tag("a", zahl("1")), tag("b", zahl("1"))}),
  };
  for (const Tabment& t : cases) {
    const dtd_pair both = dtd_and_true_dtd_t(t);
    EXPECT_EQ(str(both.merged), str(dtd_t(t)));
    // Stops the test here if there is no second list, since the next line reads it.
    ASSERT_TRUE(both.unmerged.has_value());
    EXPECT_EQ(str(*both.unmerged), str(true_dtd_t(t)));
  }
  // An any-collection whose member is neither a tuple nor optional.
  const Tabment broken = tup({tag("k", zahl("1")), tag("m", coll(Any, Empty_s, {zahl("1")}))});
  // The merged rules must still come out whole; only the unmerged list is left empty. Asking
  // true_dtd_t for it directly then raises the failure.
  const dtd_pair both = dtd_and_true_dtd_t(broken);
  EXPECT_EQ(str(both.merged), str(dtd_t(broken)));
  EXPECT_FALSE(both.unmerged.has_value());
  EXPECT_NE(fehler_text([&] { true_dtd_t(broken); }), "(no failure)");
}

// Rows of single values that their builder knew as such: the first row
// answers for all when its names differ, whatever their number; a name met
// twice in a row lets every row count, as for rows nobody knew.
TEST(Dtd, KnownRowsOfValues) {
  // Gives the same rows twice, once as an ordinary list and once with the fact set that its rows
  // hold single values, so a difference in the rules can only come from that fact.
  const auto rows = [](const std::vector<std::vector<Tabment>>& l) {
    std::vector<Tabment> out;
    for (const auto& r : l) out.push_back(tup(r));
    const Tabment plain = coll(List, Tab_tree::type_t(out.front()), out);
    const Tabment known = with_value_rows_known(plain);
    // Makes sure that the fact was really set; otherwise the test would compare two ordinary lists
    // and prove nothing.
    EXPECT_TRUE(known.coll_knows(coll_facts::value_rows));
    return std::make_pair(plain, known);
  };
  // In the second and third case a stands twice in a row with different kinds, so the rule of a
  // must be widened, to TEXT and to PZAHL.
  const std::vector<std::vector<std::vector<Tabment>>> cases = {
      {{tag("a", zahl("1")), tag("b", text("x"))}, {tag("a", zahl("2")), tag("b", text("y"))}},
      {{tag("a", zahl("1")), tag("a", text("x"))}, {tag("a", zahl("2")), tag("a", text("y"))}},
      {{tag("a", zahl("1")), tag("b", zahl("1")), tag("a", pzahl(0.5))},
       {tag("a", zahl("2")), tag("b", zahl("3")), tag("a", pzahl(1.5))}},
  };
  for (const auto& c : cases) {
    const auto [plain, known] = rows(c);
    EXPECT_EQ(str(dtd_t(known)), str(dtd_t(plain)));
  }
  // 200,000 columns: a comparison of every pair of names took minutes.
  const int n = 200000;
  std::vector<Tabment> wide_row;
  for (int i = 0; i < n; ++i) wide_row.push_back(tag("C" + std::to_string(i), zahl("1")));
  const auto [plain, known] = rows({wide_row, wide_row});
  const auto t0 = std::chrono::steady_clock::now();
  const dtd d = dtd_t(known);
  // The limit is wide on purpose: 200,000 names make about 20 billion pairs, so a slow machine
  // passes but a pairwise comparison does not.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 20.0);
  // One rule for each column and one for TABMENT. As TABMENT is at index 0, index n holds the last
  // column, C199999.
  ASSERT_EQ(d.size(), static_cast<size_t>(n + 1));
  EXPECT_EQ(d[n].first + " ! " + str(d[n].second), "C199999 ! ZAHL");
}

// Rows of one form (a picture's pixels: a colour that is a tuple of
// values between two tagged decimals) that their builder knew as such give
// the rules, merged and unmerged, of the same rows nobody knew.
TEST(Dtd, KnownRowsOfOneForm) {
  std::vector<Tabment> rows;
  for (int i = 0; i < 5; ++i)
    rows.push_back(tup({tag("X", pzahl(0.01 * i)), tag("RGB", tup({zahl("1"), zahl(std::to_string(i)), zahl("3")})),
                        tag("Y", pzahl(0.5))}));
  const Tabment plain = coll(List, Tab_tree::type_t(rows.front()), rows);
  // Takes over the scheme and the contents of the plain list, so the two lists differ in nothing
  // but the fact.
  const Tabment known = Coll_t_known(List, plain.coll_scheme(), plain.coll_contents(), coll_facts::one_form);
  EXPECT_EQ(str(dtd_t(known)), str(dtd_t(plain)));
  EXPECT_EQ(str(true_dtd_t(known)), str(true_dtd_t(plain)));
  const dtd_pair k = dtd_and_true_dtd_t(known), p = dtd_and_true_dtd_t(plain);
  EXPECT_EQ(str(k.merged), str(p.merged));
  // Both unmerged lists must exist before they are read below.
  ASSERT_TRUE(k.unmerged && p.unmerged);
  EXPECT_EQ(str(*k.unmerged), str(*p.unmerged));
}

// ------------------------------------------ scheme without format tags

TEST(Dtd, SchemeWithoutFormatTags) {
  const Tabment z = zahl("1");
  struct Case {
    const char* what;
    Tabment t;
    std::string expected;
  };
  // A stored scheme that names a format tag is replaced by that of an element: the first one of a
  // list, the root of the tree for a set, which for a, 1, c is the 1 in the middle. Without
  // elements E takes its place. A stored scheme such as p, which is no format tag, is kept even if
  // the element is a ZAHL.
  const std::vector<Case> cases = {
      {"format tag", tag("_APO3", z), "ZAHL"},
      {"two format tags", tag("_APO3", tag("_ROUND2", z)), "ZAHL"},
      {"ordinary tag", tag("age", tag("_APO3", z)), "age"},
      {"empty tag name left out", tup({tag("", z), text("x")}), "[TEXT]"},
      {"only empty tag names", tup({tag("", z)}), "[]"},
      {"stored scheme names a format tag, no elements", coll(List, I("_APO3"), {}), "List(E)"},
      {"first list element", coll(List, I("_APO3"), {tag("_APO3", z), text("x")}), "List(ZAHL)"},
      {"root tree element", coll(Set, I("_APO3"), {text("a"), z, text("c")}), "Set(ZAHL)"},
      {"stored scheme kept", coll(Set, I("p"), {z}), "Set(p)"},
      {"alternatives as stored", Alternate_t({I("_APO3")}, z), "<_APO3>"},
  };
  for (const Case& c : cases) EXPECT_EQ(str(type_t_no_ftags(c.t)), c.expected) << c.what;

  // With the flag set, the part of the name before the underscore is put in front of the inner
  // scheme: abc_APO3 around a ZAHL gives abcZAHL. With nothing before the underscore the tag's own
  // name stays.
  EXPECT_EQ(str(type_t_no_ftags(tag("abc_APO3", z), true)), "abcZAHL");
  EXPECT_EQ(str(type_t_no_ftags(tag("_APO3", z), true)), "_APO3");
  // The prefix goes to each member of a tuple, so the tag x becomes abcx.
  EXPECT_EQ(str(type_t_no_ftags_int3("", tag("abc_APO3", tup({z, tag("x", z)})))), "[abcZAHL; abcx]");
  EXPECT_EQ(str(type_t_no_ftags_int3("p", coll(Set, I("_APO3"), {z}))), "Set(_APO3)");

  // An empty tree has no root whose scheme could be taken, so this fails, whereas the empty
  // contents have the scheme E.
  EXPECT_EQ(fehler_text([] { type_c_noftags(Tree_c(ctree{0, Set, tab_tree{}})); }), "type_c");
  EXPECT_EQ(str(type_c_noftags(Empty_c)), "E");
}

// ------------------------------------------------------------ untagging

TEST(Dtd, Untagging) {
  const Tabment one = zahl("1"), t = text("t");
  const Tabment row = tag("p", tup({tag("a", one), tag("b", t)}));
  struct Case {
    const char* what;
    Tabment in;
    // What untagele_t, untagele2_t and untag_all_but_colu_t make of the same value, in this order.
    std::string ele, ele2, all_but_colu;
  };
  // The three differ in few places. Only the first keeps the tag RGBx, and only the third keeps a
  // around _APO3. In collections and alternatives the first two also replace the stored scheme p
  // by [a; b], while the third leaves it as p.
  const std::vector<Case> cases = {
      {"value tag stays", tag("n", one), "n:1", "n:1", "n:1"},
      {"grouping tag goes", row, "[a:1; b:\"t\"]", "[a:1; b:\"t\"]", "[a:1; b:\"t\"]"},
      {"tag around a format tag", tag("a", tag("_APO3", one)), "_APO3:1", "_APO3:1", "a:_APO3:1"},
      {"RGB tag", tag("RGBx", tup({tag("a", one)})), "RGBx:[a:1]", "[a:1]", "[a:1]"},
      {"short RG tag", tag("RG", tup({tag("a", one)})), "[a:1]", "[a:1]", "[a:1]"},
      {"chain of tags", tag("x", tag("y", tup({one}))), "[1]", "[1]", "[1]"},
      {"collection of tagged tuples", coll(List, I("p"), {row}), "List([a; b]){[a:1; b:\"t\"]}",
       "List([a; b]){[a:1; b:\"t\"]}", "List(p){[a:1; b:\"t\"]}"},
      {"tag without rule", coll(List, I("q"), {}), "List(q){}", "List(q){}", "List(q){}"},
      {"alternative", Alternate_t({I("p")}, row), "<{[a; b]} [a:1; b:\"t\"]>", "<{[a; b]} [a:1; b:\"t\"]>",
       "<{p} [a:1; b:\"t\"]>"},
      {"no tags", tup({one, coll(List, I("ZAHL"), {one})}), "[1; List(ZAHL){1}]", "[1; List(ZAHL){1}]",
       "[1; List(ZAHL){1}]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(str(untagele_t(c.in)), c.ele) << c.what;
    EXPECT_EQ(str(untagele2_t(c.in)), c.ele2) << c.what;
    EXPECT_EQ(str(untag_all_but_colu_t(c.in)), c.all_but_colu) << c.what;
  }
  const Tabment untagged = tup({one, coll(Set, I("ZAHL"), {one, zahl("2")}), tag("n", one)});
  // With nothing to untag, the very same node must come back and not merely an equal value.
  EXPECT_EQ(untagele_t(untagged).node(), untagged.node());
  EXPECT_EQ(untag_all_but_colu_t(untagged).node(), untagged.node());

  // The same on schemes, where the rules come from this dtd instead of the data. The name p gives
  // way to its tuple, while a stays because its rule is a plain value.
  const dtd d = {{"TABMENT", C(Set, I("p"))}, {"p", T({I("a"), I("b")})}, {"a", I("ZAHL")}};
  EXPECT_EQ(str(untagele_s(C(Set, I("p")), d)), "Set([a; b])");
  // The two mixed schemes have no rule in the dtd and pass through unchanged.
  EXPECT_EQ(str(untagele2_s(T({I("a"), Mixe_s, I("MIX")}), d)), "[a; MIXE; MIX]");
  EXPECT_EQ(str(untag_all_but_colu_s(C(Set, I("p")), d)), "Set(p)");
}

// ------------------------------------------------ any-collections in schemes

TEST(Dtd, AnyCollectionsInSchemes) {
  const scheme any_set = C(Set, C(AnySet, I("ZAHL")));
  EXPECT_TRUE(any_in_scheme(any_set));
  EXPECT_TRUE(any_in_scheme(A({I("a"), any_set})));
  EXPECT_FALSE(any_in_scheme(T({I("a"), C(Set, I("b")), Mixe_s})));
  // Inside an alternative the any-collection is not looked up and E comes back, although
  // any_in_scheme reports it for alternatives too.
  EXPECT_EQ(str(scheme_of_any(A({any_set}))), "E");
  EXPECT_EQ(str(scheme_of_any(any_set)), "ZAHL");

  const scheme bc = T({I("b"), I("c")});
  const scheme with_any = T({I("a"), C(Any, bc)});
  EXPECT_EQ(str(scheme_of_any(with_any)), "[b; c]");
  // The result is what stands inside a collection around the any-collection. Here no such
  // collection is there, so it is E; one line below, the set gives its whole tuple.
  EXPECT_EQ(str(redany_s(with_any)), "E");
  EXPECT_EQ(str(redany_s(C(Set, with_any))), "[a; Any([b; c])]");
  EXPECT_EQ(str(redany_s(C(Set, I("a")))), "E");

  const scheme data = C(Set, T({I("a"), I("d"), C(Set, T({I("b"), I("e")}))}));
  // The columns b and c are looked for in the data. b lies in the inner set, so the names of the
  // level above, a and d, are returned, but not its neighbour e.
  EXPECT_EQ(str(sup_anyname_s(C(Any, bc), data)), "a d");
  EXPECT_EQ(str(sup_anyname_s(C(Set, I("x")), data)), "");
  // The first scheme has no any-collection, which gave nothing one line above; here a column named
  // # in the data marks the level instead, and a stands above it.
  EXPECT_EQ(str(sup_anyname_s(C(Set, I("x")), C(Set, T({I("a"), C(Set, T({I("#"), I("e")}))})))), "a");

  // Collects names along the way down to the any-collection, one from each level.
  EXPECT_EQ(str(sup_any_s(T({I("a"), C(Set, T({I("b"), C(Any, I("x"))}))}))), "a b");
  EXPECT_EQ(str(sup_any_s(T({I("a"), C(Set, I("b"))}))), "");

  EXPECT_FALSE(any_in_dtd({}));
  EXPECT_FALSE(any_in_dtd({{"TABMENT", C(Set, I("p"))}}));
  // The any-collection is in the rule of p, so looking at the TABMENT rule alone would miss it.
  EXPECT_TRUE(any_in_dtd({{"TABMENT", C(Set, I("p"))}, {"p", T({I("a"), C(Any, I("b"))})}}));
}

// ------------------------------------- zero test, collection-only schemes

TEST(Dtd, ZeroAndCollectionOnlySchemes) {
  // Tags are seen through at any depth, but a tuple is not, even with a single 0 in it. Of the
  // numbers, 0 and -0.0 count as zero, while the fraction 0/1 and NaN do not.
  EXPECT_TRUE(is_zero(tag("a", tag("b", zahl("0")))));
  EXPECT_TRUE(is_zero(pzahl(-0.0)));
  EXPECT_FALSE(is_zero(text("0")));
  EXPECT_FALSE(is_zero(tup({zahl("0")})));
  EXPECT_FALSE(is_zero(ratio("0", "1")));
  EXPECT_FALSE(is_zero(pzahl(std::nan(""))));
  EXPECT_FALSE(is_zero(zahl("5")));
  EXPECT_FALSE(is_zero(zahl("-100000000000000000000000")));
  EXPECT_FALSE(is_zero(Empty_t));

  // The empty tuple passes, as it has no member that is not a collection.
  EXPECT_TRUE(colls(T({})));
  EXPECT_EQ(str(emptys(T({}))), "[]");
  const scheme nested = T({C(Set, I("ZAHL")), T({C(List, I("TEXT")), C(Bag, I("x"))})});
  EXPECT_TRUE(colls(nested));
  // The empty value keeps the nesting of the tuples and the kind and member scheme of each
  // collection.
  EXPECT_EQ(str(emptys(nested)), "[Set(ZAHL){}; [List(TEXT){}; Bag(x){}]]");
  EXPECT_FALSE(colls(T({C(Set, I("ZAHL")), I("a")})));
  EXPECT_FALSE(colls(A({C(Set, I("ZAHL"))})));
  // A scheme that colls refuses makes emptys fail, so colls is the test to make first.
  EXPECT_EQ(fehler_text([] { emptys(T({C(Set, I("ZAHL")), I("a")})); }), "emptys");
}

// ------------------------------------------------------- recursive dtds

// Every function that walks a dtd ends on recursive dtds, with its result or
// with Fehler. rec is recursive through a set, loop through tuples only.
TEST(Dtd, RecursiveDtds) {
  const dtd rec = {{"TABMENT", C(Set, I("node"))}, {"node", T({I("label"), C(Set, I("node"))})}, {"label", I("TEXT")}};
  const dtd loop = {{"TABMENT", T({I("a"), I("p")})}, {"p", T({I("b"), I("q")})}, {"q", T({I("c"), I("p")})}};
  const scheme top = I("TABMENT");
  const auto yes_no = [](bool b) { return std::string(b ? "true" : "false"); };
  // Two nodes, one inside the other; the inner one ends the data with an empty set that still
  // names node as its scheme.
  const Tabment rec_data =
      tag("node", tup({tag("label", text("r")),
                       coll(Set, I("node"), {tag("node", tup({tag("label", text("s")), coll(Set, I("node"), {})}))})}));
  struct Case {
    const char* what;
    // Each call waits in a function that returns text, so results of different types fit one table
    // and a failure stays with its own case.
    std::function<std::string()> run;
    std::string expected;  // "*": any result or Fehler will do
  };
  // Forgetting label leaves one member in the tuple of node, so the tuple itself goes and
  // Set(node) remains. The name searches may list a name more than once. is_comp2_dtd does not
  // find label inside the set unless a star follows the name, whereas c in loop is found without
  // one, as only tuples lie on the way.
  const std::vector<Case> cases = {
      {"forget_dtd", [&] { return str(forget_dtd(rec, {"label"})); }, "TABMENT ! Set(node)\nnode ! Set(node)\n"},
      {"forget_dtd loop", [&] { return str(forget_dtd(loop, {"c"})); }, "TABMENT ! [a; p]\np ! [b; q]\nq ! p\n"},
      {"new_names", [&] { return str(new_names({"TEXT"}, rec)); }, "label TEXT"},
      {"all_names", [&] { return str(all_names({"TEXT"}, rec)); }, "label label TEXT"},
      {"direct_outer_tags", [&] { return str(direct_outer_tags({"node"}, rec)); }, "TABMENT node"},
      {"outer_tags", [&] { return str(outer_tags({"label"}, rec)); }, "label node TABMENT node TABMENT node"},
      {"direct_inner_tags", [&] { return str(direct_inner_tags({"node"}, rec)); }, "label node"},
      {"inner_tags", [&] { return str(inner_tags({"node"}, rec)); }, "label node TEXT"},
      {"inner_tags loop", [&] { return str(inner_tags({"p"}, loop)); }, "c p"},
      {"nur2weg", [&] { return str(nur2weg({"label"}, rec)); }, ""},
      {"nur2weg loop", [&] { return str(nur2weg({"q"}, loop)); }, ""},
      {"is_comp2_dtd", [&] { return yes_no(is_comp2_dtd("label", rec, top)); }, "false"},
      {"is_comp2_dtd star", [&] { return yes_no(is_comp2_dtd("label*", rec, top)); }, "true"},
      {"is_comp2_dtd recursive name", [&] { return yes_no(is_comp2_dtd("node*", rec, top)); }, "true"},
      {"is_comp2_dtd loop found", [&] { return yes_no(is_comp2_dtd("c", loop, top)); }, "true"},
      {"is_comp2_dtd loop missing", [&] { return yes_no(is_comp2_dtd("zz", loop, top)); }, "false"},
      {"is_comp2_dtd_names", [&] { return yes_no(is_comp2_dtd_names({"zz", "b"}, loop, top)); }, "true"},
      {"is_comp3_dtd", [&] { return yes_no(is_comp3_dtd("label", rec, top)); }, "true"},
      {"is_comp3_dtd loop", [&] { return yes_no(is_comp3_dtd("zz", loop, top)); }, "false"},
      {"is_comp4_dtd", [&] { return yes_no(is_comp4_dtd("label", rec)(top)); }, "true"},
      {"is_comp4_dtd missing", [&] { return yes_no(is_comp4_dtd("zz", rec)(top)); }, "false"},
      {"is_comp4_dtd loop", [&] { return yes_no(is_comp4_dtd("zz", loop)(top)); }, "false"},
      {"is_comp4_dtd_names", [&] { return yes_no(is_comp4_dtd_names({"zz", "label"}, rec, top)); }, "true"},
      {"untagele_s", [&] { return str(untagele_s(top, rec)); }, "*"},
      {"untagele_s loop", [&] { return str(untagele_s(top, loop)); }, "*"},
      {"untagele_t", [&] { return str(untagele_t(rec_data)); }, "*"},
      {"untagele2_t", [&] { return str(untagele2_t(rec_data)); }, "*"},
      {"untag_all_but_colu_t", [&] { return str(untag_all_but_colu_t(rec_data)); },
       "[label:\"r\"; Set(node){[label:\"s\"; Set(node){}]}]"},
      {"dtd_t", [&] { return str(dtd_t(rec_data)); },
       "TABMENT ! node\nnode ! [label; Set(node)]\nlabel ! TEXT\n"},
      {"true_dtd_t", [&] { return str(true_dtd_t(rec_data)); },
       "TABMENT ! node\nnode ! [label; Set(node)]\nlabel ! TEXT\n"},
      {"any_in_dtd", [&] { return yes_no(any_in_dtd(rec)); }, "false"},
  };
  for (const Case& c : cases) {
    const std::string got = test_builders::result_or_failure(c.run);
    // For a star, getting here at all is the check: the call has ended.
    if (c.expected != "*") {
      EXPECT_EQ(got, c.expected) << c.what;
    }
  }
}

// ------------------------------------------------------------ deep data

TEST(Dtd, DeepTabments) {
  // Tags are walked with a stack of the walk's own: any depth gives its rules.
  Tabment tags = zahl("1");
  for (int i = 0; i < 50000; ++i) tags = tag("n", tags);
  // The innermost n holds a ZAHL and the others hold a tag n, so the schemes meet as a number and
  // a tag do and give MIX.
  EXPECT_EQ(str(dtd_t(tags)), "TABMENT ! n\nn ! MIX\n");
  // No tag has this name, so the search goes down all 50,000 levels before it answers E.
  EXPECT_EQ(str(get_first_comp2("zz", tags)), "E");

  // Schemes of directly nested tuples are bounded.
  Tabment tuples = zahl("1");
  for (int i = 0; i < 12000; ++i) tuples = tup({tuples});
  // The failure must be of the type Stack_overflow, and its text names the function that gave up.
  // With format tags left out that is type_t_no_ftags, and untagele_t gives up in type_t as well.
  EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { dtd_t(tuples); }), "type_t");
  EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { dtd_t(tuples, true); }), "type_t_no_ftags");
  EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { true_dtd_t(tuples); }), "type_t");
  EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { untagele_t(tuples); }), "type_t");

  // As many levels as the tuples above, but made of format tags, which add nothing to the scheme:
  // no limit is hit. The innermost value is 0 so that is_zero has to go through all of them to say
  // yes.
  Tabment ftags = zahl("0");
  for (int i = 0; i < 12000; ++i) ftags = tag("_APO3", ftags);
  EXPECT_EQ(str(dtd_t(ftags, true)), "TABMENT ! ZAHL\n");
  EXPECT_EQ(str(type_t_no_ftags(tup({ftags}))), "[ZAHL]");
  EXPECT_TRUE(is_zero(ftags));
}

}  // namespace
