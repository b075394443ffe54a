// Rows ordered into sets and bags, and the difference and intersection of
// two ordered collections, against the rules taken literally: the order
// of the typed keys (texts after a prefix all of them share, rows already
// in order) against one-by-one insertion under the Tabment order; the
// merge of two sets or bags against the scans of membership and removal;
// the comparison of texts against a byte-by-byte reference.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "../test_builders.hpp"
#include "core/scheme/segments.hpp"
#include "core/tab_oper/sets.hpp"
#include "core/types/cmp_rows.hpp"
#include "core/types/cmp_tab.hpp"
#include "norm_test_util.hpp"

namespace {

using namespace tab_test;
using namespace Tab_oper;

const scheme Z_s = I("ZAHL");

// Random rows of one kind: lot texts sharing a long prefix in both cases,
// words, tagged (text, integer, decimal) rows with -0.0 beside 0.0 and
// duplicates, integers, rows with NaN, rows beyond 63 bits, rows with a
// nested list riding along, and rows of mixed kinds in a column.
struct Rows {
  std::mt19937_64 rng{83};
  int kind = 0;
  static constexpr int kinds = 8;
  Tabment lot() {
    const int n = static_cast<int>(rng() % 40);
    const char* head[] = {"Los ", "LOS ", "los "};
    return Txt(head[rng() % 3] + std::to_string(n * (rng() % 2 ? 10 : 1)));
  }
  Tabment row() {
    const int n = static_cast<int>(rng() % 6);
    const double d[] = {0.0, -0.0, 1.5, std::numeric_limits<double>::quiet_NaN()};
    switch (kind) {
      case 0: return lot();
      case 1: return W(std::string(rng() % 2 ? "Sku" : "sku") + std::to_string(rng() % 30));
      case 2: return Tu({Tg("LOT", lot()), Tg("N", Z(n % 3)), Tg("W", P(d[rng() % 3]))});
      case 3: return Z(static_cast<int64_t>(rng() % 50) - 25);
      case 4: return Tu({Tg("LOT", lot()), Tg("W", P(d[rng() % 4]))});
      case 5: return Tu({Tg("K", n % 2 ? Zs("98765432109876543210") : Z(n % 3)), Tg("V", W(n % 4 ? "w" : "W"))});
      case 6: return Tu({Tg("K", Z(n % 3)), Tg("L", Li(Z_s, {Z(n % 2), Z(1)}))});
      default: return Tu({Tg("K", n % 2 ? Z(n) : Txt(std::to_string(n))), Tg("V", Z(1))});
    }
  }
  scheme row_scheme() const {
    switch (kind) {
      case 0: return I("TEXT");
      case 1: return I("WORT");
      case 3: return Z_s;
      default: return Tab_tree::type_t(Tu({Tg("A", Z(1))}));
    }
  }
  tabments rows(std::size_t n) {
    tabments l;
    for (std::size_t i = 0; i < n; ++i) l.push_back(row());
    return l;
  }
};

// The rules taken literally: membership and removal scans.
tabments match_by_steps(const tabments& la, const tabments& lb, bool keep) {
  tabments work = lb, r;
  for (const Tabment& h : la) {
    const bool m = mem_set_t(h, work);
    if (m) work = omit_one_ts(h, work);
    if (m == keep) r.push_back(h);
  }
  return r;
}

std::string texts(const tabments& l) { return str(Li(Empty_s, l)); }

// The row numbers in the order of inserting the rows one after the other
// into a set (the first of equal rows kept) or a bag.
std::vector<uint32_t> by_insertion(const tabments& rows, bool set) {
  std::vector<uint32_t> order;
  for (uint32_t i = 0; i < rows.size(); ++i) {
    std::size_t at = order.size();
    bool equal = false;
    for (std::size_t p = 0; p < order.size(); ++p) {
      const int c = Cmp_tab::cmp_tabment(rows[i], rows[order[p]]);
      if (c == 0) equal = true;
      if (c < 0) {
        at = p;
        break;
      }
    }
    if (set && equal) continue;
    order.insert(order.begin() + static_cast<std::ptrdiff_t>(at), i);
  }
  return order;
}

TEST(OrderedRows, TheOrderOfInsertionOneByOne) {
  Rows g;
  for (int kind = 0; kind < Rows::kinds; ++kind) {
    g.kind = kind;
    for (int round = 0; round < 30; ++round) {
      tabments rows = g.rows(1 + g.rng() % 60);
      // Every third round the rows come in order already.
      if (round % 3 == 0) {
        const std::vector<uint32_t> up = by_insertion(rows, false);
        tabments sorted;
        for (const uint32_t i : up) sorted.push_back(rows[i]);
        rows = sorted;
      }
      for (const bool set : {true, false}) {
        const std::optional<std::vector<uint32_t>> order = Cmp_rows::ordered_rows(rows, set);
        // Rows with a nested list, integers beyond 63 bits or mixed kinds
        // in a column have no typed keys.
        if (!order) {
          EXPECT_GE(kind, 5);
          continue;
        }
        if (kind == 6) ADD_FAILURE() << "typed keys of rows with a list";
        EXPECT_EQ(*order, by_insertion(rows, set)) << kind << " " << set << " " << texts(rows);
      }
    }
  }
  EXPECT_FALSE(Cmp_rows::ordered_rows({}, true).has_value());
}

// Both operands sets or bags (their elements ascending): the merge gives
// the scans' answer, with the typed keys on and off, whatever the rows.
TEST(OrderedRows, DifferenceAndIntersectionOfOrderedCollections) {
  Rows g;
  for (int kind = 0; kind < Rows::kinds; ++kind) {
    g.kind = kind;
    const scheme s = g.row_scheme();
    for (int round = 0; round < 30; ++round) {
      const collsym ca = round % 2 ? Set : Bag, cb = round % 3 ? Bag : Set;
      const tabments la = Scheme_util::tbt2list(Tr(ca, s, g.rows(g.rng() % 40)));
      const tabments lb = Scheme_util::tbt2list(Tr(cb, s, g.rows(g.rng() % 40)));
      for (const bool off : {false, true}) {
        const auto both = [&] {
          EXPECT_EQ(texts(except_l(la, lb)), texts(match_by_steps(la, lb, false))) << kind << " " << off;
          EXPECT_EQ(texts(intersect0_l(la, lb)), texts(match_by_steps(la, lb, true))) << kind << " " << off;
        };
        if (off) test_builders::general_way(both);
        else both();
      }
    }
  }
  // Empty operands.
  const tabments one = {Tu({Tg("A", Txt("x")), Tg("B", Z(1))})};
  EXPECT_EQ(texts(except_l({}, one)), texts({}));
  EXPECT_EQ(texts(except_l(one, {})), texts(one));
  EXPECT_EQ(texts(intersect0_l(one, {})), texts({}));
}

// The byte-by-byte reference of the text order: A-Z folded to a-z on the
// sides that fold, unsigned bytes, a prefix first.
int reference(const std::string& a, const std::string& b, bool fa, bool fb) {
  const auto f = [](unsigned char c, bool fold) { return fold && c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const int x = f(static_cast<unsigned char>(a[i]), fa), y = f(static_cast<unsigned char>(b[i]), fb);
    if (x != y) return x < y ? -1 : 1;
  }
  return (a.size() > b.size()) - (a.size() < b.size());
}

TEST(OrderedRows, TextsComparedAsByteByByte) {
  std::mt19937_64 rng(5);
  const std::string bytes = std::string("aAbBzZ[`@_09 ") + "\xc3\xa9\xff";
  const auto text = [&] {
    std::string t;
    for (std::size_t n = rng() % 20; n > 0; --n) t += bytes[rng() % bytes.size()];
    return t;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string a = text(), b = round % 2 ? text() : a;
    if (round % 2 == 0 && !b.empty()) b[rng() % b.size()] = bytes[rng() % bytes.size()];
    const value ta = String_v(a), tb = String_v(b), wa = Stringi_v(a), wb = Stringi_v(b);
    EXPECT_EQ(Cmp_tab::cmp_value(ta, tb), reference(a, b, true, true)) << a << " | " << b;
    EXPECT_EQ(Cmp_tab::cmp_value(wa, wb), reference(a, b, false, false)) << a << " | " << b;
    EXPECT_EQ(Cmp_tab::cmp_value(wa, tb), reference(a, b, true, true)) << a << " | " << b;
    EXPECT_EQ(Cmp_rows::cmp_cell(Cmp_rows::cell_kind::text, Cmp_rows::cell{.t = &a}, Cmp_rows::cell{.t = &b}),
              reference(a, b, true, true))
        << a << " | " << b;
  }
}

}  // namespace
