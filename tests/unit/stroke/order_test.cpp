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
