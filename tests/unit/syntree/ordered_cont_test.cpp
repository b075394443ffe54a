/*
 * Checks that collecting elements with Ordered_cont::builder ends in the same contents as adding
 * them one at a time with cont_add_one. Both ways get the same vector, and describe turns each
 * result into a string, so one comparison covers the kind of contents and, for trees, count,
 * symbol, shape, heights and element nodes. The vector has to be shared because elements are told
 * apart by node address, and equal values built a second time need not have the same nodes. The
 * first test feeds ascending runs of many sizes, the second short sequences under five symbols.
 */
#include "syntree/ordered_cont.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/types/contents.hpp"
#include "tabment_text.hpp"

using namespace Types;
using namespace tabment_text;

namespace {

// The tree in pre-order: element node, height, and where the children are.
void shape(const tab_tree& t, std::string& out) {
  // The dot keeps a lone left child, (a/2(b/1..).), distinct from a lone right one, (a/2.(b/1..)).
  if (!t) {
    out += ".";
    return;
  }
  out += "(" + std::to_string(reinterpret_cast<uintptr_t>(t->elem.node())) + "/" +
         std::to_string(t->height);
  shape(t->left, out);
  shape(t->right, out);
  out += ")";
}

std::string describe(const tabc& c) {
  switch (c.kind()) {
    case tabc_kind::Empty_c: return "empty";
    case tabc_kind::One_c: return "one " + std::to_string(reinterpret_cast<uintptr_t>(c.one().node()));
    case tabc_kind::List_c: return "list " + std::to_string(c.list().count);
    case tabc_kind::Tree_c: {
      std::string s = "tree " + std::to_string(c.tree().count) + " " +
                      std::to_string(static_cast<int>(c.tree().cs)) + " ";
      shape(c.tree().tree, s);
      return s;
    }
  }
  return "?";
}

tabc by_insertion(collsym c, const std::vector<Tabment>& l) {
  Types_util::cont b = Types_util::cont_new(c);
  for (const Tabment& x : l) b = Types_util::cont_add_one(std::move(b), x);
  return Types_util::cont_to_tabcont(std::move(b));
}

tabc by_builder(collsym c, const std::vector<Tabment>& l, bool ascending = false) {
  Ordered_cont::builder b(c, ascending);
  for (const Tabment& x : l) b.add(x);
  // done() is called on the moved builder, so the count is read first. The expected length comes
  // from a separate insertion because cont_len takes the container before its conversion to tabc.
  EXPECT_EQ(b.count(), Types_util::cont_len([&] {
              Types_util::cont r = Types_util::cont_new(c);
              for (const Tabment& x : l) r = Types_util::cont_add_one(std::move(r), x);
              return r;
            }()));
  return std::move(b).done();
}

std::vector<Tabment> ints(const std::vector<int64_t>& l) {
  std::vector<Tabment> r;
  for (int64_t n : l) r.push_back(Z(n));
  return r;
}

// Integer division repeats each value step_div times: n = 7 with step_div = 3 gives 0, 0, 0, 1, 1,
// 1, 2.
std::vector<Tabment> ascending(int64_t n, int64_t step_div = 1) {
  std::vector<int64_t> l;
  for (int64_t i = 0; i < n; ++i) l.push_back(i / step_div);
  return ints(l);
}

Tabment row(int64_t a, const std::string& b) { return U({G("A", Z(a)), G("B", W(b))}); }

Tabment F(double x) { return El_tab(Float_v(x)); }
Tabment S(const std::string& s) { return El_tab(String_v(s)); }

}  // namespace

// Every tree size up to a few hundred has its own shape of an ascending
// insertion; the builder must give exactly that tree, node for node.
TEST(OrderedCont, AscendingRunsGiveTheTreeOfInsertion) {
  for (int64_t n = 0; n <= 300; ++n) {
    const std::vector<Tabment> l = ascending(n);
    EXPECT_EQ(describe(by_builder(Set, l)), describe(by_insertion(Set, l))) << n;
    EXPECT_EQ(describe(by_builder(Bag, l)), describe(by_insertion(Bag, l))) << n;
    // Known to ascend: collected without comparing.
    EXPECT_EQ(describe(by_builder(Set, l, true)), describe(by_insertion(Set, l))) << n;
    // Repeats never step down but do not strictly ascend, so the flag is tried here on Bag and
    // List, and on Set only with distinct values.
    const std::vector<Tabment> repeats = ascending(n, 3);
    EXPECT_EQ(describe(by_builder(Bag, repeats, true)), describe(by_insertion(Bag, repeats))) << n;
    EXPECT_EQ(describe(by_builder(List, repeats, true)), describe(by_insertion(List, repeats))) << n;
  }
  // Sizes at and beside the points where the left part of the root grows
  // (3 * 2^k), and one far from them.
  for (const int64_t n : {3 * 1024, 3 * 1024 + 1, 3 * 4096 + 1, 3 * 16384, 3 * 16384 + 1, 70001}) {
    const std::vector<Tabment> big = ascending(n);
    EXPECT_EQ(describe(by_builder(Set, big)), describe(by_insertion(Set, big))) << n;
  }
}

// Runs that break, repeats, forms whose order is no total one, and symbols
// the builder leaves to the ordinary insertion.
TEST(OrderedCont, EverySequenceGivesTheContentsOfInsertion) {
  std::vector<Tabment> rows;
  for (int64_t i = 0; i < 40; ++i) rows.push_back(row(i, "w" + std::to_string(i % 7)));
  std::vector<Tabment> rows_same_a;  // ascending by the second column
  // Starting at 100 keeps the digits equal in number, so text order follows i; "w10" would sort
  // before "w2".
  for (int64_t i = 0; i < 40; ++i) rows_same_a.push_back(row(1, "w" + std::to_string(100 + i)));
  std::vector<Tabment> broken = ascending(50);
  // The run 0..49 breaks at 3; 3, 7 and 2 repeat earlier values, while 60, 61 and 70 exceed all
  // before them.
  for (Tabment& x : ints({3, 7, 60, 61, 2, 70})) broken.push_back(x);
  std::vector<Tabment> mixed = ints({1, 2, 3});
  mixed.push_back(F(3.5));
  for (Tabment& x : ints({4, 5, 6})) mixed.push_back(x);
  std::vector<Tabment> tagged_differently = rows;
  // Lands right after the row with A = 19, with the same number under another tag.
  tagged_differently.insert(tagged_differently.begin() + 20, U({G("X", Z(19)), G("B", W("z"))}));
  const std::vector<Tabment> one_row_twice = {row(1, "a"), row(1, "a"), row(2, "b")};
  // Ascends only when case is ignored: by character code "B" (66) comes before "a" (97).
  const std::vector<Tabment> folded = {S("a"), S("B"), S("b"), S("c")};

  const struct {
    const char* name;
    std::vector<Tabment> l;
  } cases[] = {
      {"rows", rows},
      {"rows ascending by a later column", rows_same_a},
      {"repeats", ascending(60, 3)},
      {"descending", ints({9, 8, 7, 6, 5, 4, 3, 2, 1})},
      {"a run that breaks", broken},
      {"numbers of two kinds", mixed},
      {"a row of another form", tagged_differently},
      {"an equal row", one_row_twice},
      {"texts equal but for case", folded},
      {"a single element", ints({4})},
      {"two equal elements", ints({4, 4})},
  };
  // The ascending flag stays false, since some of these lists step down.
  for (const auto& c : cases)
    for (collsym s : {Set, Bag, Set_minus, Bag_minus, List})
      EXPECT_EQ(describe(by_builder(s, c.l)), describe(by_insertion(s, c.l)))
          << c.name << " " << static_cast<int>(s);
}
