// The ordering of an insertion's result against the sort it stands for:
// rows that come in order already are left where they are, and that must be
// what the stable sort gives, for ties, for texts equal but for case, for
// -0.0 beside 0.0 and for NaN (which no order places).
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "core/scheme/dtd.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/contents.hpp"
#include "core/types/tab_tree.hpp"
#include "core/util/fast_ways.hpp"
#include "driver_test_util.hpp"

using namespace stroke_test;

namespace {

Tabment text(const char* s) { return El_tab(String_v(s)); }
Tabment word(const char* s) { return El_tab(Stringi_v(s)); }

// A cell of column `col` for one of a handful of kinds, with many ties.
Tabment cell(std::mt19937& g, int kind, bool nan) {
  static const char* const texts[] = {"a", "A", "b", "B", "ab", "\xc3\xa9", "Z", "["};
  switch (kind) {
    case 0: return I(static_cast<int64_t>(g() % 4) - 1);
    case 1: {
      static const double fs[] = {-1.5, -0.0, 0.0, 0.5, 2.0};
      if (nan && g() % 8 == 0) return F(std::numeric_limits<double>::quiet_NaN());
      return F(fs[g() % 5]);
    }
    case 2: return text(texts[g() % 8]);
    default: return word(texts[g() % 8]);
  }
}

std::vector<Tabment> rows(std::mt19937& g, size_t n, int ka, int kb, bool nan, bool mixed) {
  std::vector<Tabment> l;
  for (size_t i = 0; i < n; ++i) {
    // Now and then a row of another kind in the first column: no order
    // of one kind then.
    const int a = mixed && g() % 16 == 0 ? (ka + 1) % 4 : ka;
    l.push_back(Tu({Tg("A", cell(g, a, nan)), Tg("B", cell(g, kb, nan))}));
  }
  return l;
}

}  // namespace

TEST(Ordering, RowsInOrderStayAsTheStableSortLeavesThem) {
  const Stroke::par p;
  const scheme s = Ts({J("A"), J("B")});
  std::mt19937 g(20261216);
  for (const collsym c : {Set_minus, Bag_minus}) {
    const bool down = c == Set_minus || c == Bag_minus;
    const Types_util::Tcmp cmp = [down](const Tabment& a, const Tabment& b) {
      return down ? Stroke::le_tabment2(b, a) : Stroke::le_tabment2(a, b);
    };
    for (int round = 0; round < 120; ++round) {
      const int ka = round % 4, kb = (round / 4) % 4;
      const bool nan = round % 3 == 0, mixed = round % 5 == 0;
      std::vector<Tabment> l = rows(g, 2 + g() % 40, ka, kb, nan, mixed);
      if (c == Set || c == Set_minus) {  // a set holds no two equal elements
        std::vector<Tabment> distinct;
        for (const Tabment& r : l) {
          bool seen = false;
          for (const Tabment& d : distinct) seen = seen || Cmp_tab::cmp_tabment(d, r) == 0;
          if (!seen) distinct.push_back(r);
        }
        l = std::move(distinct);
      }
      const Types::tabc once = Types_util::tabc_sort(cmp, Types_util::tablist_to_tabcontainer(l));
      // The rows at random, and the rows as the sort put them.
      for (const std::vector<Tabment>& in : {l, Types_util::tabc_to_list(once)}) {
        const Types::tabc want = Types_util::tabc_sort(cmp, Types_util::tablist_to_tabcontainer(in));
        const std::vector<Tabment> got = elems(Stroke::sort_t2(p, Cl(c, s, in)));
        const std::vector<Tabment> w = Types_util::tabc_to_list(want);
        ASSERT_EQ(got.size(), w.size());
        for (size_t i = 0; i < w.size(); ++i)
          EXPECT_EQ(got[i].node(), w[i].node())
              << "symbol " << static_cast<int>(c) << " round " << round << " at " << i << "\n"
              << show(Cl(c, s, in)) << "\n" << show(Cl(c, s, got));
      }
    }
  }
}

// Many rows into a fresh descending set or bag at once against one by one:
// the keys found by a hash of their cells while every key has cells, then
// (a key of another kind in a column) by their order; equal keys merge in a
// set and keep their order in a bag.
TEST(Ordering, ManyRowsIntoDescendingCollectionAtOnceEqualOneByOne) {
  const scheme element = Ts({J("A"), J("B"), J("V")});
  std::mt19937 g(7);
  for (const collsym target : {Set_minus, Bag_minus})
    for (const int late : {0, 40, 150, 1000}) {  // the row of another kind; 1000: none
      std::vector<Tabment> l;
      for (int i = 0; i < 300; ++i) {
        const Tabment a = i == late ? F(static_cast<double>(g() % 7)) : I(static_cast<int64_t>(g() % 7));
        l.push_back(Tu({Tg("A", a), Tg("B", g() % 5 == 0 ? text("x") : text(g() % 2 ? "b" : "B")),
                        TI("V", i)}));
      }
      const Tabment source = Cl(List, Ts({J("A"), J("B"), J("V")}), l);
      const Tabment at_once = Stroke::gib_s(source, Coll_s(target, element));
      const dtd d = Scheme_util::normal_dtd({{"TABMENT", Coll_s(target, element)}});
      Stroke::par p;
      std::vector<std::string> injnames;
      for (const std::string& n : Stroke::names_rightsides(d))
        if (n != "TABMENT") injnames.push_back(n);
      p.injs = Stroke::inj(injnames);
      Tabment acc = Scheme_util::emptys(Scheme_util::type_n("TABMENT", d));
      for (const Tabment& row : l) acc = Stroke::insert(p, d, row, acc);
      EXPECT_EQ(show(at_once), show(Stroke::sort_t2(p, acc)))
          << "target " << static_cast<int>(target) << ", late " << late;
    }
}

// A tree whose elements come largest first (an any-set's groups, each its
// key cells and the list of its rows) or smallest first is ordered into the
// tree that inserting them one by one gives: shape, elements and count,
// whether their cells rise or fall strictly, or stop doing so at a tie, at
// texts equal but for case, at -0.0 beside 0.0, at a NaN or at a cell of
// another kind (where the order is not transitive: 10 = "10" < "9" < 10).
TEST(Ordering, GroupsLargestFirstOrderedAsInsertedOneByOne) {
  const Stroke::par p;
  const scheme s = Ts({J("K"), J("W"), Coll_s(List, J("R"))});
  const auto group = [](Tabment k, Tabment w, int64_t r) {
    return Tu({Tg("K", std::move(k)), Tg("W", std::move(w)), Cl(List, J("R"), {I(r), I(r + 1)})});
  };
  const auto keys = [&](std::vector<Tabment> ks) {
    std::vector<Tabment> l;
    for (size_t i = 0; i < ks.size(); ++i) l.push_back(group(ks[i], I(static_cast<int64_t>(i % 3)), static_cast<int64_t>(i)));
    return l;
  };
  std::vector<Tabment> down, up;
  for (int64_t i = 0; i < 200; ++i) up.push_back(group(I(i / 2), I(i % 2), i));
  down.assign(up.rbegin(), up.rend());
  std::vector<Tabment> tie = down;
  tie[120] = group(I(39), I(1), 7);  // the same cells as its neighbour, another list
  std::vector<Tabment> renamed = down;  // the same key under another tag
  renamed[61] = Tu({Tg("L", I(69)), Tg("W", I(0)), Cl(List, J("R"), {I(3)})});
  std::vector<Tabment> words;
  for (const char* w : {"z", "y", "x", "Eva", "eva", "d"}) words.push_back(text(w));
  std::vector<Tabment> zeros = {F(2.0), F(0.0), F(-0.0), F(-1.0)};
  std::vector<Tabment> nan = {F(2.0), F(1.0), F(std::numeric_limits<double>::quiet_NaN())};
  std::vector<Tabment> kinds = {I(10), text("9"), text("10"), I(9)};
  std::vector<Tabment> plain;  // elements that are values, no tuples
  for (int64_t i = 50; i > 0; --i) plain.push_back(I(i * 3));
  const struct {
    const char* what;
    std::vector<Tabment> in;  // the order of the tree's walk
    scheme s;
  } cases[] = {
      {"falling", down, s},
      {"rising", up, s},
      {"a tie", tie, s},
      {"another tag", renamed, s},
      {"Eva and eva", keys(words), s},
      {"-0.0 and 0.0", keys(zeros), s},
      {"NaN", keys(nan), s},
      {"numbers and texts", keys(kinds), s},
      {"values", plain, J("K")},
  };
  for (const auto& c : cases)
    for (const collsym sym : {AnySet, Bag, Set}) {
      // The tree walks its elements in the order given, whatever they hold.
      std::vector<Tabment> l = c.in;
      const Tabment t = Coll_t(sym, c.s,
                               Types_util::ctree_to_tabcont(ctree{static_cast<int64_t>(l.size()), sym,
                                                                  Tab_tree::ascending_tree(l)}));
      const Tabment got = Stroke::sort_t2(p, t);
      const Fast_ways::switched_off general{Fast_ways::way::flat_row_sort};
      const Tabment want = Stroke::sort_t2(p, t);
      EXPECT_EQ(generic_compare(got, want), 0) << c.what << " " << static_cast<int>(sym) << "\n"
                                               << tree_shape(got) << "\n" << tree_shape(want);
      EXPECT_EQ(got.coll_contents().tree().count, want.coll_contents().tree().count) << c.what;
    }
}
