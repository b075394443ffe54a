/*
 * Checks the operations that build, read, transform and join the contents of collections, which
 * take the forms Empty_c, One_c, List_c and Tree_c. Helpers make contents from integers and texts
 * and turn results back into text, so that one expected string fixes the form, the stored count
 * and the order of the elements together. The order tests run a table of recorders over the same
 * tree under nine symbols and compare what each one met with a table of letters. The later tests
 * go through building, traversing and appending by single examples, and check refusals by their
 * message or by the source an assertion names.
 */
#include "core/types/contents.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../test_builders.hpp"

#include "core/types/cmp_tab.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/trace.hpp"

namespace {

using namespace Types;
namespace U = Types_util;

Tabment I(int64_t n) { return El_tab(Int_v(Velk_int::big_int_of_int(n))); }
Tabment S(const std::string& s) { return El_tab(String_v(s)); }
// Reads an integer element back as a machine number, for the mapping functions below that
// calculate with elements; x must hold an integer value.
int64_t num(const Tabment& x) { return Velk_int::int_of_big_int(x.el().as_int()); }

std::string text(const Tabment& x) { return Cmp_tab::ppflat(x); }

std::string texts(const std::vector<Tabment>& l) {
  std::string out;
  for (const Tabment& x : l) out += (out.empty() ? "" : ",") + text(x);
  return out;
}

// The elements of contents as stored: lists in order, trees ascending.
std::string stored(const tabc& t) { return texts(U::tabc_to_array(t)); }

// Shows the count field as stored beside the elements themselves, so a count that disagrees with
// the elements shows up in the expected string. Trees print ascending whatever their symbol: a
// Bag_minus tree of 2 and 1 reads "Tree_c 2: 1,2".
std::string form(const tabc& t) {
  switch (t.kind()) {
    case tabc_kind::Empty_c: return "Empty_c";
    case tabc_kind::One_c: return "One_c " + text(t.one());
    case tabc_kind::List_c: return "List_c " + std::to_string(t.list().count) + ": " + stored(t);
    case tabc_kind::Tree_c: return "Tree_c " + std::to_string(t.tree().count) + ": " + stored(t);
  }
  return "?";
}

// Takes the count from the vector, so the two agree, but does not choose the form: one element
// would still give a List_c, which the operations refuse. Callers therefore pass two or more
// elements.
tabc list(std::vector<Tabment> l) {
  const auto n = static_cast<int64_t>(l.size());
  return List_c(clist{n, std::move(l)});
}

// Tree contents holding 1, 2, 3 under the given symbol; 2 is at the root, so
// a pre-order walk (2, 1, 3) differs from both ascending and descending.
tabc tree123(collsym s) { return Tree_c(ctree{3, s, Tab_tree::list_to_ctree({I(2), I(1), I(3)}, Set).tree}); }

// Feeds the elements singly through a builder, the way contents grow in use. The builder is moved
// in and taken back at each step, and the final conversion picks the form from what is left in it.
tabc build(collsym s, std::initializer_list<int64_t> l) {
  U::cont b = U::cont_new(s);
  for (const int64_t n : l) b = U::cont_add_one(std::move(b), I(n));
  return U::cont_to_tabcont(std::move(b));
}

// Gives the text of the failure the call raises, or "no failure" when it returns normally, so an
// operation that wrongly succeeds shows up as an unequal string.
std::string fehler_text(const std::function<void()>& call) {
  return test_builders::text_of_failure(call, "no failure");
}

// ---- the order in which each operation meets the elements ---------------------

using Recorder = std::function<std::string(const tabc&)>;

// Hands run an empty vector to fill with the elements as it meets them, for operations whose
// result alone would not show the order of the calls.
std::string record(const std::function<void(std::vector<Tabment>&)>& run) {
  std::vector<Tabment> seen;
  run(seen);
  return texts(seen);
}

Tabment same(const Tabment& x) { return x; }

// Pairs the name of each operation with a function that runs it on given contents and returns the
// elements in the order met. The names are the keys of the expected table in the test below, so a
// new entry here needs a row there. The callbacks never end a walk early, since a walk cut short
// would show just part of the order.
std::vector<std::pair<const char*, Recorder>> recorders() {
  const auto pick_first = [](const Tabment& a, const Tabment&) { return a; };
  return {
      {"tabc_iter", [](const tabc& t) { return record([&](auto& seen) { U::tabc_iter([&](const Tabment& x) { seen.push_back(x); }, t); }); }},
      {"tabc_map_without_empty_t", [](const tabc& t) {
         return record([&](auto& seen) {
           U::tabc_map_without_empty_t([&](const Tabment& x) { seen.push_back(x); return x; }, List, t);
         });
       }},
      {"tabc_to_list", [](const tabc& t) { return texts(U::tabc_to_list(t)); }},
      {"tabc_to_CList", [](const tabc& t) { return stored(U::tabc_to_CList(t)); }},
      {"coll2list_t", [](const tabc& t) { return stored(U::coll2list_t(Coll_t(Bag, Inj("ZAHL"), t)).coll_contents()); }},
      {"tabc_le", [](const tabc& t) {
         return record([&](auto& seen) {
           // The contents are compared with themselves and the equality always holds, so the
           // comparison has to go on to the last element; the equality callback notes the left
           // element of each pair.
           U::tabc_le([](const Tabment&, const Tabment&) { return true; },
                      [&](const Tabment& a, const Tabment&) { seen.push_back(a); return true; }, t, t);
         });
       }},
      {"tabc_first, tabc_rest", [](const tabc& t) {
         return record([&](auto& seen) {
           // Peels off the first element until nothing is left. It ends because tabc_rest goes
           // down through One_c to Empty_c, and it shows that tabc_first and tabc_rest agree on
           // which end comes first.
           for (tabc rest = t; rest.kind() != tabc_kind::Empty_c; rest = U::tabc_rest(rest)) seen.push_back(U::tabc_first(rest));
         });
       }},
      {"tabc_map", [](const tabc& t) { return texts(U::tabc_map(same, t)); }},
      {"tabc_map_cont", [](const tabc& t) { return stored(U::tabc_map_cont(same, List, t)); }},
      {"tabc_map2_cont", [pick_first](const tabc& t) { return stored(U::tabc_map2_cont(pick_first, List, t, t)); }},
      {"tabc_fold_left", [](const tabc& t) {
         return texts(U::tabc_fold_left([](std::vector<Tabment> acc, const Tabment& x) { acc.push_back(x); return acc; },
                                        std::vector<Tabment>{}, t));
       }},
      {"tabc_it_list", [](const tabc& t) {
         return texts(U::tabc_it_list([](std::vector<Tabment> acc, const Tabment& x) { acc.push_back(x); return acc; },
                                      std::vector<Tabment>{}, t));
       }},
      {"tabc_nth", [](const tabc& t) { return texts({U::tabc_nth(t, 0), U::tabc_nth(t, 1), U::tabc_nth(t, 2)}); }},
      {"tabc_for_all", [](const tabc& t) {
         // The predicate answers true here, and false for tabc_exists below, because the opposite
         // answer would settle the result at the first element and end the walk.
         return record([&](auto& seen) { U::tabc_for_all([&](const Tabment& x) { seen.push_back(x); return true; }, t); });
       }},
      {"tabc_exists", [](const tabc& t) {
         return record([&](auto& seen) { U::tabc_exists([&](const Tabment& x) { seen.push_back(x); return false; }, t); });
       }},
      {"tabc_filter", [](const tabc& t) {
         return record([&](auto& seen) { U::tabc_filter([&](const Tabment& x) { seen.push_back(x); return true; }, t); });
       }},
  };
}

// Tree contents 1, 2, 3 met ascending (a), descending (d) or in pre-order
// (p, the root 2 first); one letter per symbol in the order Set, Bag, List,
// S1, Any, AnySet, Set_minus, Bag_minus, List_minus.
TEST(ContentsOrder, EveryOperationForEverySymbol) {
  // The position in this vector is the index into the letter strings below, so the two must keep
  // the same order.
  const std::vector<collsym> symbols{Set, Bag, List, S1, Any, AnySet, Set_minus, Bag_minus, List_minus};
  // Three families show here. Some operations follow the symbol, descending for Set_minus and
  // Bag_minus alone, or ascending for Set and Bag alone; some go ascending whatever the symbol;
  // and the predicate walks take the tree's own shape. In "aaaaaadda" the letters at index 6 and 7
  // are d, so tabc_iter meets 3,2,1 under Set_minus and Bag_minus but 1,2,3 under List_minus.
  const std::map<std::string, std::string> expected = {
      {"tabc_iter", "aaaaaadda"},
      {"tabc_map_without_empty_t", "aaaaaadda"},
      {"tabc_to_list", "aaddddddd"},
      {"tabc_to_CList", "aaddddddd"},
      {"coll2list_t", "aaddddddd"},
      {"tabc_le", "aaddddddd"},
      {"tabc_first, tabc_rest", "aaaaaadda"},
      {"tabc_map", "aaaaaaaaa"},
      {"tabc_map_cont", "aaaaaaaaa"},
      {"tabc_map2_cont", "aaaaaaaaa"},
      {"tabc_fold_left", "aaaaaaaaa"},
      {"tabc_it_list", "aaaaaaaaa"},
      {"tabc_nth", "aaaaaaaaa"},
      {"tabc_for_all", "ppppppppp"},
      {"tabc_exists", "ppppppppp"},
      {"tabc_filter", "ppppppppp"},
  };
  const std::map<char, std::string> orders = {{'a', "1,2,3"}, {'d', "3,2,1"}, {'p', "2,1,3"}};
  for (const auto& [op, rec] : recorders()) {
    // Stops the whole test when a recorder has no row, since the at() calls below would otherwise
    // throw.
    ASSERT_EQ(expected.count(op), 1u) << op;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
      // Flushed before the capture so that earlier trace text does not fall into it, and again
      // before it is read so that the warning is already there.
      Trace::flush();
      testing::internal::CaptureStderr();
      const std::string got = rec(tree123(symbols[i]));
      Trace::flush();
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(got, orders.at(expected.at(op)[i])) << op << " under symbol " << i;
      // Tree contents under a list symbol: one warning per walk that reads the symbol.
      const bool warns = (std::string(op) == "tabc_iter" || std::string(op) == "tabc_map_without_empty_t") &&
                         (symbols[i] == List || symbols[i] == S1 || symbols[i] == Any || symbols[i] == List_minus);
      // Compared for each pair, so operations that should stay silent are checked as well. AnySet
      // gives no warning, although it is neither a set nor a bag symbol here.
      EXPECT_EQ(err, warns ? "error in tabc_iter!\n" : "") << op << " under symbol " << i;
    }
    // List contents are met in list order by every operation.
    EXPECT_EQ(rec(list({I(3), I(1), I(2)})), "3,1,2") << op;
  }
}

TEST(ContentsOrder, BrokenListsAreRefused) {
  // The count matches the elements, but a single element belongs in One_c; a List_c has to hold at
  // least two. Each walk is expected to stop with an assertion instead of reading it.
  const tabc broken = List_c(clist{1, {I(1)}});
  for (const auto& [op, rec] : recorders()) {
    if (std::string(op) == "coll2list_t") continue;  // keeps list contents as they are
    // the list walks of the contents check the count; the paired walk is the order's own
    const std::string source = std::string(op) == "tabc_map2_cont" ? "cmp_tab" : "types_util";
    // The assertion names the source it was raised in, which tells whose check caught the broken
    // list.
    EXPECT_EQ(test_builders::assert_source([&] { rec(broken); }), "\"core/types/" + source + "\"") << op;
  }
}

// ---- building contents ----------------------------------------------------------

TEST(Building, OneStepAndBuilders) {
  // The number of elements picks the form: none gives Empty_c, one gives One_c, more give List_c.
  // Nothing is sorted or dropped on this path, so 4,4 stays two elements.
  EXPECT_EQ(form(U::tablist_to_tabcontainer({})), "Empty_c");
  EXPECT_EQ(form(U::tablist_to_tabcontainer({I(4)})), "One_c 4");
  EXPECT_EQ(form(U::tablist_to_tabcontainer({I(4), I(4)})), "List_c 2: 4,4");
  EXPECT_EQ(form(U::tabarray_to_tabcontainer({I(2), I(1)})), "List_c 2: 2,1");

  // Set drops the second 2 and Bag keeps it. The form follows from what is left, so 5,5 under Set
  // ends as One_c and not as a tree of one. AnySet collects into a list and keeps equal elements,
  // despite its name.
  EXPECT_EQ(form(build(Set, {2, 1, 2})), "Tree_c 2: 1,2");
  EXPECT_EQ(build(Set, {2, 1, 2}).tree().cs, Set);
  EXPECT_EQ(form(build(Set, {5, 5})), "One_c 5");
  EXPECT_EQ(form(build(Bag, {2, 1, 2})), "Tree_c 3: 1,2,2");
  EXPECT_EQ(form(build(Bag_minus, {2, 1})), "Tree_c 2: 1,2");
  EXPECT_EQ(form(build(List, {3, 1, 2})), "List_c 3: 3,1,2");
  EXPECT_EQ(form(build(AnySet, {1, 1})), "List_c 2: 1,1");
  EXPECT_EQ(form(build(S1, {})), "Empty_c");

  U::cont b = U::cont_new(Set);
  EXPECT_FALSE(U::cont_len_greater_zero(b));
  b = U::cont_add_one(b, I(1));
  // The builder is copied here and b goes on growing; the checks below show that adding 0 to b
  // leaves this copy at one element.
  const U::cont kept = b;
  b = U::cont_add_one(b, S("1"));  // equal to 1: dropped
  EXPECT_TRUE(U::cont_len_greater_zero(b));
  EXPECT_EQ(U::cont_len(b), 1);
  b = U::cont_add_one(std::move(b), I(0));
  EXPECT_EQ(U::cont_len(kept), 1);  // builders are values
  EXPECT_EQ(form(U::cont_to_tabcont(kept)), "One_c 1");

  clist c = U::clist_new();
  for (const int64_t n : {1, 2, 3}) c = U::clist_add_one(std::move(c), I(n));
  EXPECT_EQ(U::clist_len(c), 3);
  EXPECT_EQ(form(U::clist_to_tabcont(c)), "List_c 3: 1,2,3");
  // The given count decides the form, not the length of the vector: two elements with count 1 give
  // One_c of the last one, and a count of 1 with no elements fails with "hd".
  EXPECT_EQ(form(U::clist_to_tabcont(U::clist_new_with_params({I(1), I(2)}, 1))), "One_c 2");
  EXPECT_EQ(test_builders::text_of_failure<Failure>([] { U::clist_to_tabcont(U::clist_new_with_params({}, 1)); }),
            "hd");
}

TEST(Building, BuilderFromContents) {
  // cont_new gives Set_minus a tree builder; tabcont_to_cont a list builder.
  EXPECT_EQ(U::cont_new(Set_minus).kind(), U::cont_kind::Cont_tree);
  EXPECT_EQ(U::tabcont_to_cont(Set_minus, Empty_c).kind(), U::cont_kind::Cont_list);

  // A list builder takes the elements of a tree descending even though the tree's symbol is Set,
  // so 0 lands behind 3,2,1. The tabc_to_list walk, by contrast, reads the same tree ascending.
  U::cont b = U::tabcont_to_cont(List, tree123(Set));
  b = U::cont_add_one(std::move(b), I(0));
  EXPECT_EQ(form(U::cont_to_tabcont(std::move(b))), "List_c 4: 3,2,1,0");

  U::cont l = U::tabcont_to_cont(Any, list({I(5), I(4)}));
  l = U::cont_add_one(std::move(l), I(3));
  EXPECT_EQ(form(U::cont_to_tabcont(std::move(l))), "List_c 3: 5,4,3");

  U::cont s = U::tabcont_to_cont(Set, list({I(2), I(1), I(2)}));
  EXPECT_EQ(U::cont_len(s), 2);
  // The requested symbol rules further insertions, not the one the tree came with: a Set tree
  // taken over as Bag accepts a second 2.
  U::cont g = U::tabcont_to_cont(Bag, tree123(Set));
  g = U::cont_add_one(std::move(g), I(2));
  EXPECT_EQ(form(U::cont_to_tabcont(std::move(g))), "Tree_c 4: 1,2,2,3");
  EXPECT_EQ(form(U::cont_to_tabcont(U::tabcont_to_cont(Set, One_c(I(1))))), "One_c 1");

  // These symbols refuse contents that already hold a list, although cont_new accepts them and
  // Set_minus takes Empty_c above.
  for (const collsym sym : {AnySet, Set_minus, Bag_minus})
    EXPECT_EQ(fehler_text([&] { U::tabcont_to_cont(sym, list({I(1), I(2)})); }), "tab_cont_to_cont");
}

TEST(Building, ContentsAsCountedTree) {
  EXPECT_EQ(U::tabc_to_ctree(Bag, Empty_c).count, 0);
  EXPECT_EQ(U::tabc_to_ctree(Bag, One_c(I(1))).cs, Bag);
  EXPECT_EQ(U::tabc_to_ctree(List, tree123(Set)).cs, Set);  // a tree keeps its own symbol

  Trace::flush();
  testing::internal::CaptureStderr();
  // Set merges the two 2s, so three elements become two, while Set_minus keeps both of its equal
  // elements. Each conversion from a list writes one line to the error output, hence the two lines
  // expected.
  const ctree set = U::tabc_to_ctree(Set, list({I(2), I(2), I(1)}));
  const ctree bag = U::tabc_to_ctree(Set_minus, list({I(2), I(2)}));
  Trace::flush();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "avoid this  call/tabc_to_tree\navoid this  call/tabc_to_tree\n");
  EXPECT_EQ(set.count, 2);
  EXPECT_EQ(bag.count, 2);

  Trace::flush();
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  // Both outputs are captured because this call writes to each of them before it fails: the
  // general line on the error output and the AnySet warning on standard output. The assertion
  // itself comes from the tree code.
  const std::string source = test_builders::assert_source([&] { U::tabc_to_ctree(AnySet, list({I(1), I(2)})); });
  Trace::flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "{types_util}[tabc_to_ctree] Warning! AnySet Variant not implemented.\n");
  Trace::flush();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "avoid this  call/tabc_to_tree\n");
  EXPECT_EQ(source, "\"core/types/tab_tree\"");

  // A counted tree of one element becomes One_c, so that a Tree_c holds two or more; larger trees
  // pass through with their nodes shared.
  EXPECT_EQ(form(U::ctree_to_tabcont(ctree{1, Bag, Tab_tree::singleton(I(4))})), "One_c 4");
  const ctree three = Tab_tree::list_to_ctree({I(1), I(2), I(3)}, Set);
  EXPECT_EQ(U::ctree_to_tabcont(three).tree().tree.get(), three.tree.get());  // shared, not copied
}

TEST(Building, SchemeOfContents) {
  EXPECT_TRUE(generic_equal(U::type_c(Empty_c), Empty_s));
  EXPECT_TRUE(generic_equal(U::type_c(list({S("a"), I(1)})), Inj("TEXT")));
  // The root element decides, not the smallest: 2 is at the root here.
  const tabc mixed = Tree_c(ctree{3, Bag, Tab_tree::list_to_ctree({S("x"), I(1), Tag0("t", Empty_t)}, Set).tree});
  // The text "x" is at the root and 1 lies below it. Going by the smallest element would give the
  // scheme of 1 instead of TEXT.
  EXPECT_TRUE(generic_equal(U::type_c(mixed), Inj("TEXT")));
  // The count claims two elements but the tree is empty, so there is no root to take a scheme from
  // and the call fails.
  EXPECT_EQ(fehler_text([] { U::type_c(Tree_c(ctree{2, Set, {}})); }), "type_c");
}

TEST(Building, ValueAccessors) {
  EXPECT_EQ(U::type_v(Bar), "BAR");
  EXPECT_EQ(U::type_v(Onr_v("1")), "ONR");
  EXPECT_EQ(U::int_of_v(Int_v(Velk_int::big_int_of_int(-3))), -3);
  EXPECT_EQ(fehler_text([] { U::int_of_v(Float_v(1.0)); }), "int_of_v nicht definiert");
  // The number is 2^62, one above the largest 63-bit signed integer, so it is a valid big integer
  // that does not fit the machine conversion. The message differs from the one for values that are
  // no integers at all.
  EXPECT_EQ(test_builders::text_of_failure<Failure>([&] { U::int_of_v(Int_v(Strint::strint_of_string("4611686018427387904"))); }), "int_of_string");
  EXPECT_EQ(U::ohne_inj(Inj("Name")), "Name");
  // A scheme of another form has no name to give and yields the empty string instead of a failure.
  EXPECT_EQ(U::ohne_inj(Coll_s(Set, Inj("Name"))), "");
}

// ---- reading and traversing ----------------------------------------------------------

TEST(Traversal, MappingIntoContents) {
  const auto zero = [](const Tabment&) { return I(0); };
  const tabc three = list({I(3), I(1), I(2)});
  // Mapping everything to 0 shows whether the target symbol merges equal results: Set leaves a
  // single 0 and so One_c, List keeps three.
  EXPECT_EQ(form(U::tabc_map_cont(zero, Set, three)), "One_c 0");
  EXPECT_EQ(form(U::tabc_map_cont(zero, List, three)), "List_c 3: 0,0,0");
  // List contents mapped under Set_minus keep their form and order, while Bag sorts them into a
  // tree. Tree contents under Bag_minus stay a tree and take over the new symbol, as the next
  // checks show.
  EXPECT_EQ(form(U::tabc_map_cont(same, Set_minus, three)), "List_c 3: 3,1,2");
  EXPECT_EQ(form(U::tabc_map_cont(same, Bag, three)), "Tree_c 3: 1,2,3");
  EXPECT_EQ(form(U::tabc_map_cont(zero, Bag_minus, tree123(Set))), "Tree_c 3: 0,0,0");
  EXPECT_EQ(U::tabc_map_cont(zero, Bag_minus, tree123(Set)).tree().cs, Bag_minus);
  EXPECT_EQ(form(U::tabc_map_cont(zero, Set, tree123(Set))), "One_c 0");
  EXPECT_EQ(form(U::tabc_map_cont(zero, AnySet, One_c(I(5)))), "One_c 0");
  EXPECT_EQ(form(U::tabc_map_cont0(zero, S1)(tree123(Set))), "List_c 3: 0,0,0");

  // Turns 2 into an empty S1 collection, which counts as empty here although it is not Empty_t
  // itself. The form is chosen after the empties are gone, so a One_c whose element vanishes gives
  // Empty_c.
  const auto without_twos = [](const Tabment& x) { return num(x) == 2 ? Coll_t(S1, Empty_s, Empty_c) : x; };
  EXPECT_EQ(form(U::tabc_map_without_empty_t(without_twos, Set, list({I(3), I(2), I(1)}))), "Tree_c 2: 1,3");
  EXPECT_EQ(form(U::tabc_map_without_empty_t(without_twos, List, One_c(I(2)))), "Empty_c");
}

TEST(Traversal, MappingPairs) {
  const auto plus = [](const Tabment& a, const Tabment& b) { return I(num(a) + num(b)); };
  EXPECT_EQ(form(U::tabc_map2_cont(plus, List, One_c(I(1)), One_c(I(2)))), "One_c 3");
  // The sums 1+2 and 2+1 are both 3: Set merges them into One_c, Bag keeps two.
  EXPECT_EQ(form(U::tabc_map2_cont(plus, Set, list({I(1), I(2)}), list({I(2), I(1)}))), "One_c 3");
  EXPECT_EQ(form(U::tabc_map2_cont(plus, Bag, list({I(1), I(2)}), list({I(2), I(1)}))), "Tree_c 2: 3,3");

  // Other symbols map the pairs from the last to the first.
  std::vector<Tabment> calls;
  // The tree is paired ascending in spite of its Set_minus symbol: the sums are 1+1, 2+2 and 3+3,
  // where a descending reading would give 4 three times. The calls run backwards, yet the results
  // keep the order of the pairs.
  const tabc out = U::tabc_map2_cont(
      [&](const Tabment& a, const Tabment& b) {
        calls.push_back(a);
        return plus(a, b);
      },
      AnySet, list({I(1), I(2), I(3)}), tree123(Set_minus));
  EXPECT_EQ(texts(calls), "3,2,1");
  EXPECT_EQ(form(out), "List_c 3: 2,4,6");

  // Pairs exist just for contents of equal length, so one against two, two against three and none
  // against one are all refused with the same message.
  const auto fails = [&](const tabc& a, const tabc& b) {
    return test_builders::text_of_failure<Invalid_argument>([&] { U::tabc_map2_cont(plus, List, a, b); });
  };
  EXPECT_EQ(fails(One_c(I(1)), list({I(1), I(2)})), "tabc_map2_cont");
  EXPECT_EQ(fails(list({I(1), I(2)}), list({I(1), I(2), I(3)})), "tabc_map2_cont");
  EXPECT_EQ(fails(Empty_c, One_c(I(1))), "tabc_map2_cont");

  // The count must match the elements in both directions. A count of 3 over two elements ends in
  // an assertion, a count of 2 over three elements in an index failure.
  EXPECT_EQ(test_builders::assert_source([&] { U::tabc_map_cont_helper(same, clist{3, {I(1), I(2)}}); }), "\"core/types/types_util\"");
  EXPECT_EQ(test_builders::text_of_failure<Invalid_argument>([&] { U::tabc_map_cont_helper(same, clist{2, {I(1), I(2), I(3)}}); }), "index out of bounds");
}

TEST(Traversal, EndsAndPositions) {
  // tabc_first reads the symbol and takes the largest element under Set_minus, while tabc_first2
  // takes the smallest. The matching rest functions differ too: under AnySet, tabc_rest2 removes 3
  // and leaves 1,2.
  EXPECT_EQ(text(U::tabc_first(tree123(Set_minus))), "3");
  EXPECT_EQ(text(U::tabc_first2(tree123(Set_minus))), "1");
  EXPECT_EQ(form(U::tabc_rest(list({S("a"), S("b")}))), "One_c \"b\"");
  // Removes the element tabc_first would return, here the 3, and keeps the symbol. A tree of two
  // falls back to One_c, and a tree with count 1 is refused because that form should not occur.
  EXPECT_EQ(form(U::tabc_rest(tree123(Bag_minus))), "Tree_c 2: 1,2");
  EXPECT_EQ(U::tabc_rest(tree123(Bag_minus)).tree().cs, Bag_minus);
  EXPECT_EQ(form(U::tabc_rest(Tree_c(ctree{2, Set, Tab_tree::list_to_ctree({I(1), I(2)}, Set).tree}))), "One_c 2");
  EXPECT_EQ(form(U::tabc_rest2(tree123(Set))), "Tree_c 2: 2,3");
  EXPECT_EQ(form(U::tabc_rest2(tree123(AnySet))), "Tree_c 2: 1,2");
  EXPECT_EQ(test_builders::assert_source([&] { U::tabc_rest(Tree_c(ctree{1, Set, Tab_tree::singleton(I(1))})); }), "\"core/types/types_util\"");

  const auto invalid = [](const std::function<void()>& call) {
    return test_builders::text_of_failure<Invalid_argument>(call);
  };
  EXPECT_EQ(invalid([] { U::tabc_first(Empty_c); }), "index out of bounds: tabc_first");
  EXPECT_EQ(invalid([] { U::tabc_first2(Empty_c); }), "index out of bounds: tabc_first2");
  EXPECT_EQ(invalid([] { U::tabc_rest(Empty_c); }), "index out of bounds: tabc_rest");
  EXPECT_EQ(invalid([] { U::tabc_rest2(Empty_c); }), "index out of bounds: tabc_rest2");

  const auto failure = [](const tabc& t, int64_t n) {
    return test_builders::text_of_failure<Failure>([&] { U::tabc_nth(t, n); });
  };
  // Positions start at 0, so 3 is the first one past three elements. The number in the message
  // tells the form: 1 for empty, 2 for One_c, 3 for a list, 4 for a tree. A negative position
  // fails like one past the end.
  EXPECT_EQ(failure(Empty_c, 0), "<tabc_nth> 1");
  EXPECT_EQ(failure(One_c(I(1)), 1), "<tabc_nth> 2");
  EXPECT_EQ(failure(list({I(1), I(2), I(3)}), 3), "<tabc_nth> 3");
  EXPECT_EQ(failure(list({I(1), I(2), I(3)}), -1), "<tabc_nth> 3");
  EXPECT_EQ(failure(tree123(Set), 3), "<tabc_nth> 4");

  const tabc abcd = list({S("a"), S("b"), S("c"), S("d")});
  // tabc_nths takes elements from the front and rebuilds them under the given symbol; from a tree
  // it takes the smallest, even under Bag_minus. nths_list below takes them from the back instead:
  // the last 2 of 1,2,3 are 2,3, and asking for more than there are gives the whole list.
  EXPECT_EQ(form(U::tabc_nths(abcd, 2, List)), "List_c 2: \"a\",\"b\"");
  EXPECT_EQ(form(U::tabc_nths(abcd, 1, List)), "One_c \"a\"");
  EXPECT_EQ(form(U::tabc_nths(abcd, 0, List)), "Empty_c");
  EXPECT_EQ(form(U::tabc_nths(tree123(Bag_minus), 2, Set)), "Tree_c 2: 1,2");
  EXPECT_EQ(U::tabc_nths(tree123(Bag_minus), 2, Set).tree().cs, Set);
  EXPECT_EQ(texts(U::nths_list({I(1), I(2), I(3)}, 2)), "2,3");
  EXPECT_EQ(texts(U::nths_list({I(1), I(2)}, 5)), "1,2");
  EXPECT_EQ(texts(U::nths_list({I(1), I(2)}, 0)), "");
}

TEST(Traversal, FilterSortCompare) {
  EXPECT_EQ(form(U::tabc_filter([](const Tabment& x) { return num(x) == 2; }, tree123(Set))), "One_c 2");
  EXPECT_EQ(form(U::tabc_filter([](const Tabment&) { return false; }, tree123(Set))), "Empty_c");
  EXPECT_EQ(form(U::tabc_filter([](const Tabment& x) { return num(x) != 1; }, list({I(1), I(3), I(2)}))),
            "List_c 2: 3,2");
  EXPECT_EQ(form(U::tabc_filter_list([](const Tabment&) { return true; }, {I(9)})), "One_c 9");

  EXPECT_EQ(form(U::tabc_s1(list({S("a"), S("b"), S("c")}))), "One_c \"a\"");
  // Stable: equal keys (the texts compare folded) keep their order.
  const tabc words = list({S("b"), S("B"), S("a"), S("b "), S("A")});
  // "a" stood before "A" and "b" before "B", and they still do after sorting. "b " follows both
  // because it is longer, with "b" as its prefix.
  EXPECT_EQ(form(U::tabc_sort(Cmp_tab::cmp_tabment, words)), "List_c 5: \"a\",\"A\",\"b\",\"B\",\"b \"");
  const tabc t = tree123(Set);
  // Tree contents come back with the very same nodes; they are not sorted anew.
  EXPECT_EQ(U::tabc_sort(Cmp_tab::cmp_tabment, t).tree().tree.get(), t.tree().tree.get());

  const auto le = [](const Tabment& a, const Tabment& b) { return Cmp_tab::cmp_tabment(a, b) <= 0; };
  const auto eq = [](const Tabment& a, const Tabment& b) { return Cmp_tab::cmp_tabment(a, b) == 0; };
  // Works like a dictionary: a list that is a prefix of the other is at most equal to it, and
  // otherwise the first unequal pair decides. Hence 3 alone is not at most 1,2,3, although it is
  // shorter.
  EXPECT_TRUE(U::tabc_le(le, eq, list({I(1), I(2)}), list({I(1), I(2), I(0)})));
  EXPECT_FALSE(U::tabc_le(le, eq, list({I(1), I(2), I(0)}), list({I(1), I(2)})));
  EXPECT_TRUE(U::tabc_le(le, eq, Empty_c, Empty_c));
  EXPECT_FALSE(U::tabc_le(le, eq, One_c(I(3)), tree123(Set)));
}

TEST(Traversal, FullyEmptyAndListCollections) {
  // The test looks through S1 collections and alternates, and an empty tuple inside counts as
  // empty. An empty Set, a tag around Empty_t and a tuple holding Empty_t are not empty.
  EXPECT_TRUE(U::is_empty_t_full(Coll_t(S1, Empty_s, One_c(Tuple_t({})))));
  EXPECT_TRUE(U::is_empty_t_full(Alternate_t({}, Coll_t(S1, Empty_s, Empty_c))));
  EXPECT_TRUE(U::is_empty_t_full(Empty_t));
  EXPECT_FALSE(U::is_empty_t_full(Coll_t(Set, Empty_s, Empty_c)));
  EXPECT_FALSE(U::is_empty_t_full(Tag0("n", Empty_t)));
  EXPECT_FALSE(U::is_empty_t_full(Tuple_t({Empty_t})));

  const Tabment set_with_list = Coll_t(Set, Inj("ZAHL"), list({I(2), I(1)}));
  const Tabment as_list = U::coll2list_t(set_with_list);
  EXPECT_EQ(as_list.coll_sym(), List);
  // Comparing addresses shows that just the symbol changes: the list is shared and stays 2,1,
  // neither copied nor sorted.
  EXPECT_EQ(&as_list.coll_contents().list(), &set_with_list.coll_contents().list());
  EXPECT_EQ(fehler_text([] { U::coll2list_t(I(1)); }), "coll2list 0");
}

// ---- appending and merging ---------------------------------------------------------------

TEST(Appending, JoinTable) {
  EXPECT_EQ(form(U::tabc_append_cont(List, One_c(I(1)), One_c(I(2)))), "List_c 2: 1,2");
  EXPECT_EQ(form(U::tabc_append_cont(List, list({I(1), I(2)}), list({I(2), I(3)}))), "List_c 4: 1,2,2,3");
  EXPECT_EQ(form(U::tabc_append_cont(List, Empty_c, Empty_c)), "Empty_c");
  EXPECT_EQ(form(U::tabc_append_cont(Any, One_c(I(0)), list({I(1), I(2)}))), "List_c 3: 0,1,2");
  EXPECT_EQ(form(U::tabc_append_cont(Any, list({I(1), I(2)}), One_c(I(0)))), "List_c 3: 1,2,0");
  EXPECT_EQ(form(U::tabc_append_cont(Bag, tree123(Bag), One_c(I(2)))), "Tree_c 4: 1,2,2,3");

  const tabc with_two = tree123(Set);
  // The 2 is already in the tree, so joining under Set leaves three elements; the same join under
  // Bag above gives four.
  const tabc joined = U::tabc_append_cont(Set, One_c(I(2)), with_two);
  EXPECT_EQ(form(joined), "Tree_c 3: 1,2,3");

  // Under the minus symbols trees become lists first (in their descending order).
  EXPECT_EQ(form(U::tabc_append_cont(Set_minus, tree123(Set_minus), tree123(Set_minus))),
            "List_c 6: 3,2,1,3,2,1");

  // Some pairs have no join: a tree under List, even beside empty contents or a list, and two
  // trees under Set. They have to fail rather than return part of the elements.
  const std::string refused = "error in tabc_append_cont: not implemented yet";
  EXPECT_EQ(fehler_text([] { U::tabc_append_cont(List, tree123(Set), Empty_c); }), refused);
  EXPECT_EQ(fehler_text([] { U::tabc_append_cont(List, Empty_c, tree123(Set)); }), refused);
  EXPECT_EQ(fehler_text([] { U::tabc_append_cont(List, list({I(1), I(2)}), tree123(Set)); }), refused);
  EXPECT_EQ(fehler_text([] { U::tabc_append_cont(Set, tree123(Set), tree123(Set)); }), refused);
}

TEST(Appending, PrependAppendReverse) {
  EXPECT_EQ(form(U::tabc_prepend(One_c(I(2)), I(1))), "List_c 2: 1,2");
  EXPECT_EQ(form(U::tabc_append(One_c(I(2)), I(1))), "List_c 2: 2,1");
  EXPECT_EQ(form(U::tabc_prepend(Empty_c, I(1))), "One_c 1");
  EXPECT_EQ(form(U::tabc_append(list({I(1), I(2)}), I(3))), "List_c 3: 1,2,3");
  EXPECT_EQ(form(U::tabc_prepend(list({I(1), I(2)}), I(3))), "List_c 3: 3,1,2");
  // In a tree the order fixes the place, so prepending and appending both insert. The symbol
  // decides about equal elements: Set drops the second 2 and Bag keeps it.
  EXPECT_EQ(form(U::tabc_append(tree123(Set), I(2))), "Tree_c 3: 1,2,3");
  EXPECT_EQ(form(U::tabc_prepend(tree123(Bag), I(2))), "Tree_c 4: 1,2,2,3");
  // The walk to be reversed is the one the symbol gives: Bag_minus reads 3,2,1, so the result is
  // the list 1,2,3.
  EXPECT_EQ(form(U::tabc_rev(tree123(Bag_minus))), "List_c 3: 1,2,3");
  EXPECT_EQ(form(U::tabc_rev(list({I(1), I(2), I(3)}))), "List_c 3: 3,2,1");
  EXPECT_EQ(test_builders::assert_source([&] { U::tabc_append(List_c(clist{1, {I(1)}}), I(2)); }), "\"core/types/types_util\"");
}

// Wraps the inserted element in a tag, which shows where it went and which of two equal elements
// was kept.
Tabment marked(const Tabment& x) { return Tag0("f", x); }
// Strictly greater, so for equal elements it holds in neither direction; the insertions below
// recognise equal elements by that, and it keeps their lists descending.
bool greater(const Tabment& a, const Tabment& b) { return Cmp_tab::cmp_tabment(a, b) > 0; }

TEST(Appending, OrderedInsertion) {
  const std::vector<Tabment> l{I(5), I(3), I(1)};
  // The new 4 passes 5 and stops before 3. For an equal element the symbol decides: under
  // Bag_minus the new 3 goes before the old one, under Set_minus it takes its place. An element
  // smaller than the rest goes to the end.
  EXPECT_EQ(texts(U::add_minus_l(Bag_minus, marked, greater, I(4), l)), "5,<f>(4),3,1");
  EXPECT_EQ(texts(U::add_minus_l(Bag_minus, marked, greater, I(3), l)), "5,<f>(3),3,1");
  EXPECT_EQ(texts(U::add_minus_l(Set_minus, marked, greater, I(3), l)), "5,<f>(3),1");
  EXPECT_EQ(texts(U::add_minus_l(Set_minus, marked, greater, I(0), l)), "5,3,1,<f>(0)");
  EXPECT_EQ(texts(U::add_minus_l(List, marked, greater, I(0), {})), "<f>(0)");
  // g holding both ways places x before y.
  const auto always = [](const Tabment&, const Tabment&) { return true; };
  EXPECT_EQ(texts(U::add_minus_l(Set_minus, marked, always, I(9), l)), "<f>(9),5,3,1");

  const auto eq = [](const Tabment& a, const Tabment& b) { return Cmp_tab::cmp_tabment(a, b) == 0; };
  EXPECT_TRUE(U::in_minus_l(eq, I(3), l));
  EXPECT_FALSE(U::in_minus_l(eq, I(4), l));
  EXPECT_FALSE(U::in_minus_l(eq, I(4), {}));
}

TEST(Appending, InsertingOneElement) {
  const tabc desc = list({I(5), I(3), I(1)});
  // The One_c side supplies the new element, whichever argument it is, and the list side stays
  // unmarked.
  EXPECT_EQ(form(U::tabc_append_cont2(Set_minus, marked, greater, One_c(I(3)), desc)), "List_c 3: 5,<f>(3),1");
  EXPECT_EQ(form(U::tabc_append_cont2(Bag_minus, marked, greater, desc, One_c(I(3)))), "List_c 4: 5,<f>(3),3,1");
  EXPECT_EQ(form(U::tabc_append_cont2(Set_minus, marked, greater, One_c(I(3)), One_c(I(3)))), "One_c <f>(3)");
  // With One_c on both sides the first argument is the one inserted and marked: 3 goes behind 5. A
  // single element joined to empty contents is marked too, while a list joined to Empty_c comes
  // back unchanged.
  EXPECT_EQ(form(U::tabc_append_cont2(Bag_minus, marked, greater, One_c(I(3)), One_c(I(5)))), "List_c 2: 5,<f>(3)");
  EXPECT_EQ(form(U::tabc_append_cont2(Bag_minus, marked, greater, Empty_c, One_c(I(5)))), "One_c <f>(5)");
  EXPECT_EQ(form(U::tabc_append_cont2(Bag_minus, marked, greater, desc, Empty_c)), "List_c 3: 5,3,1");
  // A Bag tree takes the element by its own order; neither the marking function nor the given
  // comparison leaves a trace in the result.
  EXPECT_EQ(form(U::tabc_append_cont2(Bag, marked, greater, tree123(Bag), One_c(I(2)))), "Tree_c 4: 1,2,2,3");
  EXPECT_EQ(fehler_text([&] { U::tabc_append_cont2(List, marked, greater, desc, desc); }),
            "error in tabc_append_cont2: not implemented yet");
  EXPECT_EQ(fehler_text([&] { U::tabc_append_cont2(List, marked, greater, Empty_c, tree123(Set)); }),
            "error in tabc_append_cont2: not implemented yet");
}

TEST(Appending, SpecialInsertionKeepsEveryElement) {
  // A three-way comparison, unlike the yes-or-no one above: zero means equal and makes the new
  // element replace the old one.
  const auto by_value = [](const Tabment& y, const Tabment& x) { return Cmp_tab::cmp_tabment(y, x); };
  const clist one = U::ladd_special(I(1), {}, by_value, marked);
  EXPECT_EQ(one.count, 1);
  EXPECT_EQ(texts(one.elems), "<f>(1)");
  const clist merged = U::ladd_special(I(3), {I(5), I(3), I(1)}, by_value, marked);
  // The returned count has to follow the merge: replacing the 3 leaves it at 3, while inserting a
  // 4 between 5 and 3 raises it to 4.
  EXPECT_EQ(merged.count, 3);
  EXPECT_EQ(texts(merged.elems), "5,<f>(3),1");
  // The first smaller element stays; the new one goes before it.
  const clist placed = U::ladd_special(I(4), {I(5), I(3), I(1)}, by_value, marked);
  EXPECT_EQ(placed.count, 4);
  EXPECT_EQ(texts(placed.elems), "5,<f>(4),3,1");
  EXPECT_EQ(texts(U::ladd_special(I(0), {I(5), I(3)}, by_value, marked).elems), "5,3,<f>(0)");
}

}  // namespace
