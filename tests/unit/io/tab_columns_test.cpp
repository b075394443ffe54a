// The columns of a part of a table, as the tab form's walks count them: read
// off the part's scheme where no rule names more than one leaf, they are the
// columns that the rules of the whole table give it, for every part of
// tables whose tags hold values, tags over values, tuples or collections,
// whose parts differ from element to element, and that name TABMENT.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/scheme/dtd.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/types/types_print.hpp"
#include "io/text/tab_columns.hpp"
#include "tab_fixture.hpp"

using namespace tabfix;
namespace T2 = Tabment2table;

namespace {

// Every part of t, t first, the elements of its collections included.
void each_part(const Tabment& t, const std::function<void(const Tabment&)>& f) {
  f(t);
  switch (t.kind()) {
    case tbt_kind::Tuple_t:
      for (const Tabment& c : t.tuple()) each_part(c, f);
      return;
    case tbt_kind::Tag0:
      each_part(t.tag_tbt(), f);
      return;
    case tbt_kind::Alternate_t:
      each_part(t.alt_tbt(), f);
      return;
    case tbt_kind::Coll_t:
      for (const Tabment& e : Types_util::tabc_to_array(t.coll_contents())) each_part(e, f);
      return;
    default:
      return;
  }
}

// Every part of t counted by the rules of t, and by the counters of the tab
// form's walks: one given the rules (they tell whether they are leaf
// rules), one that asks whether the tags hold leaves before the rules.
void expect_counts_of_rules(const Tabment& t, const std::string& what) {
  const dtd d = Scheme_util::dtd_t(t, false);
  T2::column_counter given(d);
  T2::column_counter asked([&]() -> const dtd& { return d; },
                           [&] { return T2::column_counter::tags_hold_leaves(t); });
  each_part(t, [&](const Tabment& x) {
    const int64_t n = T2::column_count(x, d);
    EXPECT_EQ(given(x), n) << what << ": " << Types_print::pptbt(x);
    EXPECT_EQ(asked(x), n) << what << ": " << Types_print::pptbt(x);
  });
}

}  // namespace

TEST(TabColumns, CountsOffTheSchemeAreTheCountsOfTheRules) {
  const scheme kv = Tuple_s({Inj("K"), Inj("V")});
  const scheme abc = Tuple_s({Inj("A"), Inj("B"), Inj("C")});
  // Groups of a key and their rows, as a gib into an any-set makes them:
  // rows of one element and of several, and a group whose rows are
  // tagged otherwise.
  const auto group = [&](const std::string& k, std::vector<Tabment> rows) {
    return Tup({Tg("K", W(k)), Tg("V", I(static_cast<int64_t>(rows.size()))), Lst(abc, std::move(rows))});
  };
  const auto row = [](int64_t a, const std::string& b, double c) {
    return Tup({Tg("A", I(a)), Tg("B", T(b)), Tg("C", F(c))});
  };
  const scheme gs = Tuple_s({Inj("K"), Inj("V"), Coll_s(List, abc)});
  struct Case {
    const char* what;
    Tabment table;
  };
  const Case cases[] = {
      {"groups with lists of rows",
       Col(AnySet, gs, {group("x", {row(1, "a", 1.5)}), group("y", {row(2, "b b", 2.25), row(3, "", -0.0)})})},
      {"column tags over tags over values",
       Lst(kv, {Tup({Tg("001ZAHL", Tg("K", I(1))), Tg("002TEXT", T("a"))}), Tup({Tg("K", I(2)), Tg("V", T("b"))})})},
      {"a name that is a tag over a value and over a tag",
       Lst(kv, {Tup({Tg("K", I(1)), Tg("V", Tg("K", I(2)))}), Tup({Tg("K", T("t")), Tg("V", I(3))})})},
      {"a tag named as a base type",
       Lst(kv, {Tup({Tg("ZAHL", T("a")), Tg("V", I(1))}), Tup({Tg("ZAHL", I(2)), Tg("V", I(3))})})},
      {"a tag over a tuple: a rule of two leaves",
       Lst(Tuple_s({Inj("P"), Inj("V")}), {Tup({Tg("P", Tup({I(1), I(2)})), Tg("V", I(3))})})},
      {"a tag over a collection of one column",
       Tup({Tg("L", Lst(Inj("A"), {Tg("A", I(1)), Tg("A", I(2))})), Tg("V", I(3))})},
      {"a tag over a collection of two columns", Tup({Tg("L", Lst(kv, {Tup({Tg("K", I(1)), Tg("V", I(2))})})), I(3)})},
      {"a tag named TABMENT over a value", Lst(kv, {Tup({Tg("TABMENT", I(1)), Tg("V", I(2))})})},
      {"an empty collection whose scheme names TABMENT",
       Tup({Coll_t(List, Tuple_s({Inj("TABMENT"), Inj("Z")}), Empty_c), Tg("V", I(1))})},
      {"a collection of rows of several forms",
       Lst(Mixe_s, {I(1), Tup({Tg("K", I(1)), Tg("V", I(2))}), Tg("K", T("k"))})},
      {"alternatives", Lst(Alternate_s({Inj("K"), kv}),
                           {Alternate_t({Inj("K"), kv}, Tg("K", I(1))),
                            Alternate_t({Inj("K"), kv}, Tup({Tg("K", I(2)), Tg("V", I(3))}))})},
      {"nested any-sets", Col(AnySet, Tuple_s({Inj("K"), Coll_s(AnySet, kv)}),
                              {Tup({Tg("K", I(1)), Col(AnySet, kv, {Tup({Tg("K", I(2)), Tg("V", I(3))})})}),
                               Tup({Tg("K", I(4)), Coll_t(AnySet, kv, Empty_c)})})},
  };
  for (const Case& c : cases) expect_counts_of_rules(c.table, c.what);
}

TEST(TabColumns, LeafRulesAndTagsThatHoldLeaves) {
  EXPECT_TRUE(T2::column_counter::leaf_rules({}));
  EXPECT_TRUE(T2::column_counter::leaf_rules({{"TABMENT", Tuple_s({Inj("A"), Inj("B")})}, {"A", Inj("ZAHL")},
                                              {"B", Inj("A")}, {"C", Mixe_s}, {"D", Mix_s}, {"E", Empty_s}}));
  EXPECT_FALSE(T2::column_counter::leaf_rules({{"P", Tuple_s({Inj("A"), Inj("B")})}}));
  EXPECT_FALSE(T2::column_counter::leaf_rules({{"P", Inj("TABMENT")}}));
  EXPECT_TRUE(T2::column_counter::tags_hold_leaves(Tup({Tg("A", Tg("B", I(1))), Tg("C", Lst(Inj("D"), {}))})));
  EXPECT_FALSE(T2::column_counter::tags_hold_leaves(Tup({Tg("TABMENT", I(1))})));
  EXPECT_FALSE(T2::column_counter::tags_hold_leaves(Lst(Inj("P"), {Tg("P", Tup({I(1), I(2)}))})));
}

// The column-tagged table of the tab form is in the normal form, whether
// its walk vouches for that or it is normalised (a tuple within a tuple is
// opened); where the walk of a normal table found that every tag holds a
// leaf, the rows' counter takes its word, and so it is.
TEST(TabColumns, TaggedTableIsNormalAndItsLeavesAsNoted) {
  const scheme kv = Tuple_s({Inj("K"), Inj("V")});
  const scheme abc = Tuple_s({Inj("A"), Inj("B"), Inj("C")});
  const auto row = [](int64_t a, const std::string& b, double c) {
    return Tup({Tg("A", I(a)), Tg("B", T(b)), Tg("C", F(c))});
  };
  const scheme gs = Tuple_s({Inj("K"), Inj("V"), Coll_s(List, abc)});
  const Tabment groups = Col(AnySet, gs,
                             {Tup({Tg("K", W("x")), Tg("V", I(1)), Lst(abc, {row(1, "a", 1.5)})}),
                              Tup({Tg("K", W("y")), Tg("V", I(2)), Lst(abc, {row(2, "B", -0.0), row(3, "b", 0.0)})})});
  struct Case {
    const char* what;
    Tabment table;
    bool leaves_noted;
  };
  const Case cases[] = {
      {"groups with lists of rows", groups, true},
      {"a set of rows", Col(Set, kv, {Tup({Tg("K", I(2)), Tg("V", T("b"))}), Tup({Tg("K", I(1)), Tg("V", T("a"))})}),
       true},
      {"an empty list beside a value", Tup({Tg("V", I(1)), Coll_t(List, kv, Empty_c)}), true},
      {"a tuple within a tuple", Lst(Tuple_s({Inj("K"), Inj("A"), Inj("B")}),
                                     {Tup({Tg("K", I(1)), Tup({Tg("A", I(2)), Tg("B", I(3))})})}),
       false},
      {"a tag over a tuple", Lst(Tuple_s({Inj("P"), Inj("V")}), {Tup({Tg("P", Tup({I(1), I(2)})), Tg("V", I(3))})}),
       false},
      {"a tag named TABMENT over a value", Lst(kv, {Tup({Tg("TABMENT", I(1)), Tg("V", I(2))})}), false},
      {"alternatives", Lst(Alternate_s({Inj("K"), kv}),
                           {Alternate_t({Inj("K"), kv}, Tg("K", I(1))),
                            Alternate_t({Inj("K"), kv}, Tup({Tg("K", I(2)), Tg("V", I(3))}))}),
       false},
  };
  for (const Case& c : cases) {
    T2::colu_table ct;
    Tabment tagged;
    try {
      tagged = T2::colu_tab(ct, false, c.table);
    } catch (const std::exception&) {
      continue;  // no columns for it: nothing written either way
    }
    EXPECT_EQ(Tab_oper::norm_t(tagged).node(), tagged.node()) << c.what << ": " << Types_print::pptbt(tagged);
    const bool noted = ct.leaves_held_by.node() == tagged.node();
    if (noted) EXPECT_TRUE(T2::column_counter::tags_hold_leaves(tagged)) << c.what;
    if (c.leaves_noted) EXPECT_TRUE(noted) << c.what;
  }
}

namespace {

uint64_t bits(double f) {
  uint64_t b = 0;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

}  // namespace

// The kept texts of decimals: found by their bits alone (0. and -0., NaNs of
// other payloads stay apart), only for the digits they were made with, the
// same after the store has grown, and never more than `most` of them.
TEST(TabColumns, DecimalTextsKeptByTheirBits) {
  T2::decimal_texts k;
  EXPECT_TRUE(k.find(bits(1.5), false).empty());
  const double nan1 = std::numeric_limits<double>::quiet_NaN();
  const double nan2 = -nan1;
  const std::vector<std::pair<double, std::string>> cases = {
      {0.0, "0."}, {-0.0, "-0."}, {1.5, "1.5"}, {nan1, "nan"}, {nan2, "-nan"}, {1e300, "1.e+300"}};
  for (const auto& [f, t] : cases) k.keep(bits(f), false, t);
  for (const auto& [f, t] : cases) EXPECT_EQ(k.find(bits(f), false), t) << t;
  EXPECT_TRUE(k.find(bits(1.5), true).empty());
  k.keep(bits(1.5), false, "other");  // the first text stays
  EXPECT_EQ(k.find(bits(1.5), false), "1.5");
  // Texts made with every digit replace those of the display.
  k.keep(bits(0.1), true, "0.1");
  EXPECT_TRUE(k.find(bits(1.5), false).empty());
  EXPECT_EQ(k.find(bits(0.1), true), "0.1");
  T2::decimal_texts many;
  const size_t n = T2::decimal_texts::most + 10;
  for (size_t i = 0; i < n; ++i) many.keep(bits(static_cast<double>(i) + 0.25), false, std::to_string(i));
  EXPECT_EQ(many.size(), T2::decimal_texts::most);
  for (size_t i = 0; i < n; i += 997) {
    const std::string_view t = many.find(bits(static_cast<double>(i) + 0.25), false);
    if (i < T2::decimal_texts::most) EXPECT_EQ(t, std::to_string(i));
    else EXPECT_TRUE(t.empty());
  }
}
