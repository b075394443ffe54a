// The runner's dtds of tables whose reader knows their rows to be rows of
// single values: the rules come from the first row, and they are the rules
// a walk over every row gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../test_builders.hpp"
#include "core/types/strint.hpp"
#include "core/types/types_print.hpp"
#include "core/scheme/dtd.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "runvelk/runvelk.hpp"

namespace {

using namespace Types;

Tabment I(int64_t n) { return El_tab(Int_v(Strint::strint_of_string(std::to_string(n)))); }
Tabment W(const std::string& s) { return El_tab(Stringi_v(s)); }

std::string rules(const dtd& d) {
  std::string out;
  for (const rule& r : d) out += r.first + " ! " + Types_print::ppscheme(r.second) + "\n";
  return out;
}

// The contents of l as a tree (in-order l) or as a list.
tabc contents(const std::vector<Tabment>& l, bool tree, collsym c) {
  if (l.size() == 1) return One_c(l.front());
  if (!tree) return List_c(clist{static_cast<int64_t>(l.size()), l});
  return Tree_c(ctree{static_cast<int64_t>(l.size()), c, test_builders::balanced_tree(l, 0, l.size())});
}

}  // namespace

TEST(KnownRows, DtdOfRowsOfSingleValuesIsThatOfEveryRow) {
  struct rows_case {
    const char* what;
    collsym sym;
    bool tree;
    std::vector<Tabment> rows;
  };
  const auto row = [](int64_t a, const std::string& b) { return Tuple_t({Tag0("A", I(a)), Tag0("B", W(b))}); };
  const rows_case cases[] = {
      {"a list", List, false, {row(1, "x"), row(2, "y"), row(3, "z")}},
      {"a set", Set, true, {row(1, "x"), row(2, "y"), row(3, "z"), row(4, "w")}},
      {"a descending set", Set_minus, true, {row(1, "x"), row(2, "y"), row(3, "z")}},
      {"one row", Bag, false, {row(1, "x")}},
      {"a name twice, over values of two kinds", List, false,
       {Tuple_t({Tag0("A", I(1)), Tag0("A", W("x"))}), Tuple_t({Tag0("A", I(2)), Tag0("A", W("y"))})}},
      {"untagged values", List, false, {Tuple_t({I(1), W("x")}), Tuple_t({I(2), W("y")})}},
  };
  for (const rows_case& c : cases) {
    const scheme s = Scheme_util::true_type_t(c.rows.front());
    const tabc cs = contents(c.rows, c.tree, c.sym);
    for (const bool tagged : {false, true}) {
      const auto wrap = [&](const Tabment& x) { return tagged ? Tag0("T", x) : x; };
      const Tabment known = wrap(Coll_t_known(c.sym, s, cs, coll_facts::value_rows));
      const Tabment walked = wrap(Coll_t(c.sym, s, cs));
      const std::string what = std::string(c.what) + (tagged ? ", under a tag" : "");
      EXPECT_EQ(rules(Runvelk::get_dtd(known, std::nullopt)), rules(Scheme_util::dtd_t(walked))) << what;
      EXPECT_EQ(rules(Scheme_util::true_dtd_t(known)), rules(Scheme_util::true_dtd_t(walked))) << what;
      const Scheme_util::dtd_pair both = Scheme_util::dtd_and_true_dtd_t(known);
      EXPECT_EQ(rules(both.merged), rules(Scheme_util::dtd_t(walked))) << what;
      ASSERT_TRUE(both.unmerged.has_value()) << what;
      EXPECT_EQ(rules(*both.unmerged), rules(Scheme_util::true_dtd_t(walked))) << what;
    }
  }
}

// Rows of a list or a tree whose visits would repeat those of the row before
// (the same names over values of the same kinds, collections known to hold
// rows of one form whose first rows are alike) are not visited again; a row
// that differs is. The rules are those of a walk over every row, which a
// tuple of the same rows gets (the rule of the whole aside).
TEST(KnownRows, RowsBesideKnownRowsGiveTheRulesOfEveryRow) {
  const auto inner = [](const Tabment& a, const Tabment& b, const char* bname = "B") {
    const Tabment r = Tuple_t({Tag0("A", a), Tag0(bname, b)});
    return Coll_t_known(List, Scheme_util::true_type_t(r), One_c(r), coll_facts::value_rows);
  };
  const auto row = [](const Tabment& k, const Tabment& in) { return Tuple_t({Tag0("K", k), in}); };
  const Tabment f = El_tab(Float_v(1.5));
  struct rows_case {
    const char* what;
    std::vector<Tabment> rows;
  };
  const rows_case cases[] = {
      {"alike", {row(I(1), inner(I(1), W("x"))), row(I(2), inner(I(2), W("y"))), row(I(3), inner(I(3), W("z")))}},
      {"a key of another kind",
       {row(I(1), inner(I(1), W("x"))), row(I(2), inner(I(2), W("y"))), row(f, inner(I(3), W("z")))}},
      {"an inner value of another kind",
       {row(I(1), inner(I(1), W("x"))), row(I(2), inner(I(2), W("y"))), row(I(3), inner(W("v"), W("z"))),
        row(I(4), inner(I(4), W("z")))}},
      {"an inner name of another",
       {row(I(1), inner(I(1), W("x"))), row(I(2), inner(I(2), W("y"))), row(I(3), inner(I(3), W("z"), "C"))}},
      {"rows of values",
       {Tuple_t({Tag0("A", I(1)), Tag0("B", W("x"))}), Tuple_t({Tag0("A", I(2)), Tag0("B", W("y"))}),
        Tuple_t({Tag0("A", f), Tag0("B", W("y"))}), Tuple_t({Tag0("A", I(3)), Tag0("B", W("y"))})}},
  };
  const auto without_whole = [](dtd d) {
    d.erase(d.begin());
    return rules(d);
  };
  for (const rows_case& c : cases) {
    const std::string every = without_whole(Scheme_util::dtd_t(Tuple_t(c.rows)));
    const scheme s = Scheme_util::true_type_t(c.rows.front());
    for (const bool tree : {false, true}) {
      const Tabment t = Coll_t(tree ? Set : List, s, contents(c.rows, tree, tree ? Set : List));
      const std::string what = std::string(c.what) + (tree ? ", a tree" : ", a list");
      EXPECT_EQ(without_whole(Scheme_util::dtd_t(t)), every) << what;
      EXPECT_EQ(without_whole(Scheme_util::dtd_and_true_dtd_t(t).merged), every) << what;
    }
  }
}
