// Rows into descending sets and bags nested in the groups of a set, their
// keys out of order: the insertion of all rows at once (which keeps such a
// collection ordered while it grows) against the rows inserted one by one
// (each placed by a scan of the list), for keys of one kind, keys of kinds
// whose order is not transitive, and a stored list that is not in order.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "../test_builders.hpp"
#include "core/scheme/dtd.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/value/numbers.hpp"
#include "driver_test_util.hpp"

using namespace stroke_test;

namespace {

// Groups G, each with a descending set or bag of (K, B, list of V[, S]).
struct nested_case {
  collsym inner;  // Set_minus or Bag_minus
  bool sum;       // S is summed per inner element
  std::vector<Tabment> rows;
};

scheme inner_element(const nested_case& c) {
  std::vector<scheme> l = {J("K"), J("B"), Coll_s(List, J("V"))};
  if (c.sum) l.push_back(J("S"));
  return Ts(std::move(l));
}

dtd case_dtd(const nested_case& c) {
  return Scheme_util::normal_dtd(
      {{"TABMENT", Coll_s(Set, Ts({J("G"), Coll_s(c.inner, inner_element(c))}))}});
}

Stroke::par case_par(const nested_case& c, const dtd& d) {
  Stroke::par p;
  if (c.sum) p.list(Syntax_util::Sum) = {"S"};
  std::vector<std::string> injnames;
  for (const std::string& n : Stroke::names_rightsides(d))
    if (n != "TABMENT" && !(c.sum && n == "S")) injnames.push_back(n);
  p.injs = Stroke::inj(injnames);
  return p;
}

Tabment source_of(const nested_case& c) {
  std::vector<scheme> l = {J("G"), J("K"), J("B"), J("V")};
  if (c.sum) l.push_back(J("S"));
  return Cl(List, Ts(std::move(l)), c.rows);
}

// The rows inserted into start at once, and one by one.
bool same_insertion(const nested_case& c, const Tabment& start, std::string& why) {
  const dtd d = case_dtd(c);
  const Stroke::par p = case_par(c, d);
  Tabment a, b;
  const auto outcome = [](auto&& f, Tabment& out) {
    return test_builders::result_or<std::exception>(
        [&] {
          out = f();
          return std::string();
        },
        [](const std::exception& e) { return std::string("failure: ") + e.what(); });
  };
  const std::string ea = outcome([&] { return Stroke::insert(p, d, source_of(c), start); }, a);
  const std::string eb = outcome(
      [&] {
        Tabment acc = start;
        for (const Tabment& row : c.rows) acc = Stroke::insert(p, d, row, acc);
        return acc;
      },
      b);
  why = "at once: " + (ea.empty() ? show(a) : ea) + "\nby rows: " + (eb.empty() ? show(b) : eb);
  if (!ea.empty() || !eb.empty()) return ea == eb;
  return generic_compare(a, b) == 0;
}

Tabment text(const std::string& s) { return El_tab(String_v(s)); }
Tabment word(const std::string& s) { return El_tab(Stringi_v(s)); }
Tabment decimal(int num, int den) { return El_tab(Ratio_v(Strint::of_int(num), Strint::of_int(den))); }

enum class keys { ints, texts, words, numbers, ints_and_texts, texts_and_words, tuple_mixed };

// A key (K, B) of the kind, drawn from a small range so that keys repeat.
std::pair<Tabment, Tabment> key_of(keys kind, std::mt19937& g) {
  const int n = static_cast<int>(g() % 40);
  const std::string s = std::string(1, static_cast<char>((g() % 2 ? 'a' : 'A') + n % 26)) + std::to_string(n / 26);
  switch (kind) {
    case keys::ints: return {I(n), I(0)};
    case keys::texts: return {text(s), I(0)};
    case keys::words: return {word(s), I(0)};
    case keys::numbers:
      switch (g() % 4) {
        case 0: return {F(n / 2.0), I(0)};
        case 1: return {decimal(n, 4), I(0)};
        case 2: return {F(std::numeric_limits<double>::quiet_NaN()), I(0)};
        default: return {I(n / 3), I(0)};
      }
    case keys::ints_and_texts: return {g() % 5 == 0 ? text(std::to_string(n)) : I(n), I(0)};
    case keys::texts_and_words: return {g() % 5 == 0 ? word(s) : text(s), I(0)};
    case keys::tuple_mixed: return {I(n % 3), g() % 7 == 0 ? text(std::to_string(n)) : I(n)};
  }
  return {I(0), I(0)};
}

nested_case random_case(collsym inner, keys kind, unsigned seed) {
  std::mt19937 g(seed);
  nested_case c{inner, g() % 2 == 0, {}};
  const unsigned n = 40 + g() % 120;
  for (unsigned i = 0; i < n; ++i) {
    const auto [k, b] = key_of(kind, g);
    std::vector<Tabment> l = {TI("G", g() % 3), Tg("K", k), Tg("B", b), TI("V", i)};
    if (c.sum) l.push_back(TI("S", static_cast<int>(g() % 9) - 3));
    c.rows.push_back(Tu(std::move(l)));
  }
  return c;
}

Tabment empty_target(const nested_case& c) {
  return Scheme_util::emptys(Scheme_util::type_n("TABMENT", case_dtd(c)));
}

}  // namespace

TEST(NestedMinus, OutOfOrderKeysAtOnceEqualOneByOne) {
  for (const collsym inner : {Set_minus, Bag_minus})
    for (const keys kind : {keys::ints, keys::texts, keys::words, keys::numbers, keys::ints_and_texts,
                            keys::texts_and_words, keys::tuple_mixed})
      for (unsigned seed = 1; seed <= 12; ++seed) {
        const nested_case c = random_case(inner, kind, seed);
        std::string why;
        EXPECT_TRUE(same_insertion(c, empty_target(c), why))
            << "inner " << static_cast<int>(inner) << " keys " << static_cast<int>(kind) << " seed " << seed
            << "\n" << why;
      }
}

// A group whose stored descending collection is not in descending order:
// the rows find the places the scan of the list gives them.
TEST(NestedMinus, StoredListOutOfOrder) {
  for (const collsym inner : {Set_minus, Bag_minus}) {
    nested_case c{inner, false, {}};
    std::vector<Tabment> stored;
    for (const int k : {5, 30, 2, 18, 18, 40, 1, 7, 33, 12, 25, 3, 9, 27, 14, 36, 21, 6, 11, 38})
      stored.push_back(Tu({TI("K", k), TI("B", 0), Cl(List, J("V"), {TI("V", -k)})}));
    const Tabment start =
        Cl(Set, Ts({J("G"), Coll_s(inner, inner_element(c))}), {Tu({TI("G", 0), Cl(inner, inner_element(c), stored)})});
    std::mt19937 g(7);
    for (int i = 0; i < 60; ++i)
      c.rows.push_back(Tu({TI("G", 0), TI("K", g() % 45), TI("B", 0), TI("V", i)}));
    std::string why;
    EXPECT_TRUE(same_insertion(c, start, why)) << "inner " << static_cast<int>(inner) << "\n" << why;
  }
}
