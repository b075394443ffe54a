// Key-structure selection (keys) and its pattern form (keyslike).
#include "core/tab_oper/keys.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "norm_test_util.hpp"
#include "core/util/trace.hpp"
#include "../test_builders.hpp"

namespace {

using namespace tab_test;
using namespace Tab_oper;

std::string fehler_of(const std::function<void()>& f) {
  return test_builders::text_of_failure(f, "");
}

const scheme Z_s = I("ZAHL");
const scheme T_s = I("TEXT");
const scheme ZT = Ts({Z_s, T_s});
Tabment pair(int n, const std::string& s) { return Tu({Z(n), Txt(s)}); }
Tabment set_of(const scheme& s, const std::vector<Tabment>& l) { return Tr(Set, s, l); }
// A List goes through Li and the other kinds through Tr. The distinction matters for positions:
// the key list {3, 1} yields "c", "a", while the key set {3, 1} yields "a", "c".
Tabment ints(collsym c, std::vector<Tabment> l) {
  return c == List ? Li(Z_s, std::move(l)) : Tr(c, Z_s, l);
}
// The wildcard is a one-element Set of scheme WORT holding the word "*". It is a different value
// from a text such as Txt("A*"), which keyslike_t reads as a pattern.
Tabment star() { return Li(Set, I("WORT"), {W("*")}); }

const Tabment abc = Li(T_s, {Txt("a"), Txt("b"), Txt("c")});
const Tabment pairs = set_of(ZT, {pair(1, "a"), pair(2, "b")});

TEST(Keys, SelectsByValueInSetsAndByPositionInLists) {
  // Each row gives a name, a table, the keys and the expected text. A number means two things
  // here: in pairs, Z(2) is compared with the first component and finds [2; "b"], while in abc,
  // Z(3) is a position counted from 1 and finds "c". A position past the end is dropped, so {9, 1}
  // gives just "a".
  check_op2(keys_t,
            {
                {"one key", pairs, Z(2), "Set([ZAHL; TEXT]){[2; \"b\"]}"},
                {"absent key", pairs, Z(9), "Set([ZAHL; TEXT]){}"},
                {"empty key collection", pairs, ints(Set, {}), "Set([ZAHL; TEXT]){}"},
                {"wildcard", pairs, star(), "Set([ZAHL; TEXT]){[1; \"a\"]; [2; \"b\"]}"},
                {"key set on a list", abc, ints(Set, {Z(3), Z(1)}), "List(TEXT){\"a\"; \"c\"}"},
                {"key list on a list", abc, ints(List, {Z(3), Z(1)}), "List(TEXT){\"c\"; \"a\"}"},
                {"position twice", abc, ints(List, {Z(2), Z(2)}), "List(TEXT){\"b\"; \"b\"}"},
                {"position past the end", abc, ints(List, {Z(9), Z(1)}), "List(TEXT){\"a\"}"},
                {"bag element twice", Tr(Bag, Z_s, {Z(4), Z(4), Z(5)}), Z(4), "Bag(ZAHL){4}"},
                {"key pair in a set", pairs, Li(Set, ZT, {pair(1, "a")}),
                 "Set([ZAHL; TEXT]){[1; \"a\"]}"},
                {"Empty_t as keys", pairs, Empty_t, "_"},
                {"tagged table", Tg("T", pairs), Z(1), "T:Set([ZAHL; TEXT]){[1; \"a\"]}"},
                {"empty S1", Tu({Li(S1, Z_s, {}), abc}), Z(1), "[S1(ZAHL){}; List(TEXT){\"a\"}]"},
            });
  // Position 0 is an error of its own type, Invalid_argument, unlike position 9 above, which is
  // skipped.
  EXPECT_EQ(test_builders::text_of_failure<Invalid_argument>([&] { keys_t(abc, ints(List, {Z(0)})); }), "List.nth");
  // A bare tuple is no key for a single collection, even when it equals an element. To select by a
  // whole pair, the pair must sit in a key collection of scheme ZT, as in the "key pair in a set"
  // row.
  EXPECT_EQ(fehler_of([] { keys_t(pairs, Tu({Z(1), Z(2)})); }), ":keys_t:");
  EXPECT_EQ(fehler_of([] { keys_t(pairs, pair(1, "a")); }), ":keys_t:");
  // Lists are addressed by position alone, so neither a pair nor the text "a" is accepted,
  // although abc contains "a".
  EXPECT_EQ(fehler_of([] { keys_t(abc, Li(Set, ZT, {pair(1, "a")})); }),
            "Bei Listen sind nur Zahlwerte zugelassen.");
  EXPECT_EQ(fehler_of([] { keys_t(abc, Txt("a")); }), "Bei Listen sind nur Zahlwerte zugelassen.");
  EXPECT_EQ(fehler_of([] { keys_t(Li(S1, Z_s, {Z(1)}), ints(Set, {Z(1)})); }),
            "nur m oder l zugelassen");
  // The third table does hold a list, but behind an atom; the tuple's first component decides, and
  // it is no collection. The empty tuple has no first component and fails the same way.
  for (const Tabment& t : {Z(1), Empty_t, Tu({Z(1), abc}), Tu({})})
    EXPECT_EQ(fehler_of([&] { keys_t(t, Z(1)); }), " the table has to start with a collection");
}

TEST(Keys, NestedKeysAndTuples) {
  const scheme inner_s = Cs(Set, Ts({Z_s, T_s}));
  // One outer element with key 1 holds an inner set of two pairs, so what varies below is the
  // selection on the inner level.
  const Tabment nested =
      set_of(Ts({Z_s, inner_s}), {Tu({Z(1), set_of(ZT, {pair(2, "x"), pair(3, "y")})})});
  // Wraps the inner keys k together with the outer key 1, which matches the one element of nested.
  const auto key = [&](Tabment k) {
    return Li(Set, Ts({Z_s, Cs(Set, Z_s)}), {Tu({Z(1), std::move(k)})});
  };
  EXPECT_EQ(str(keys_t(nested, key(ints(Set, {Z(2)})))),
            "Set([ZAHL; Set([ZAHL; TEXT])]){[1; Set([ZAHL; TEXT]){[2; \"x\"]}]}");
  // An inner key without a match empties the inner set but does not remove the outer element,
  // because its own key 1 was found.
  EXPECT_EQ(str(keys_t(nested, key(ints(Set, {Z(7)})))),
            "Set([ZAHL; Set([ZAHL; TEXT])]){[1; Set([ZAHL; TEXT]){}]}");
  EXPECT_EQ(str(keys_t(nested, key(star()))), str(nested));
  // A tuple table: the key goes to the first component holding a true
  // collection; the others pass through.
  const Tabment head = Li(S1, T_s, {Txt("h")});
  EXPECT_EQ(str(keys_t(Tu({head, abc, abc}), Z(2))),
            "[S1(TEXT){\"h\"}; List(TEXT){\"b\"}; List(TEXT){\"a\"; \"b\"; \"c\"}]");
  // A tuple of keys is paired with a tuple of tables by component: position 1 applies to the first
  // list and position 3 to the second. A single key, as above, would reach just the first.
  EXPECT_EQ(str(keys_t(Tu({abc, abc}), Tu({ints(List, {Z(1)}), ints(List, {Z(3)})}))),
            "[List(TEXT){\"a\"}; List(TEXT){\"c\"}]");
}

TEST(Keys, OneElementCollectionsGiveAtMostOne) {
  // A repeated position counts once when the list has a single element. On the three-element abc
  // the same repetition, {2, 2}, gives "b" twice.
  EXPECT_EQ(str(keys_t(Li(T_s, {Txt("a")}), ints(List, {Z(1), Z(1)}))), "List(TEXT){\"a\"}");
  const scheme ks = Ts({Z_s, Cs(Set, Z_s)});
  const Tabment one = set_of(Ts({Z_s, Cs(Set, Z_s)}), {Tu({Z(1), ints(Set, {Z(5), Z(6)})})});
  const Tabment two_keys =
      Li(List, ks, {Tu({Z(1), ints(Set, {Z(6)})}), Tu({Z(1), ints(Set, {Z(5)})})});
  // Both keys find the same element 1, and the later key's nested set decides: the first asks for
  // 6, the second for 5, and 5 remains. The last case of MatchesPatterns shows keyslike_t settling
  // the same situation the other way round.
  EXPECT_EQ(str(keys_t(one, two_keys)), "Set([ZAHL; Set(ZAHL)]){[1; Set(ZAHL){5}]}");
}

TEST(Keys, FindsTheElementMetFirstOnTheDescent) {
  // Elements sharing their first component: the descent stops at the first
  // of them on its path from the root, which is no end of the order here.
  std::vector<Tabment> l;
  // The six pairs differ in the second component alone, so Z(1) matches all of them and the shape
  // of the tree decides which one is returned.
  for (const char* s : {"a", "b", "c", "d", "e", "f"}) l.push_back(pair(1, s));
  const Tabment t = set_of(ZT, l);
  // Reads the root straight from the set's tree. The next check pins it to [1; "b"], so a change
  // in how trees are built or balanced shows up there, while the keys_t check follows whatever the
  // root is.
  const Tabment root = t.coll_contents().tree().tree->elem;
  EXPECT_EQ(str(root), "[1; \"b\"]");
  EXPECT_EQ(str(keys_t(t, Z(1))), "Set([ZAHL; TEXT]){" + str(root) + "}");
  // Tags on the elements are looked through and kept.
  const Tabment tagged = set_of(Ts({I("K"), I("V")}), {Tu({Tg("K", Z(1)), Tg("V", Txt("a"))}),
                                                       Tu({Tg("K", Z(2)), Tg("V", Txt("b"))})});
  EXPECT_EQ(str(keys_t(tagged, Z(2))), "Set([K; V]){[K:2; V:\"b\"]}");
}

TEST(Keyslike, MatchesPatterns) {
  const Tabment fruit = set_of(
      Ts({T_s, Z_s}), {Tu({Txt("Apfel"), Z(1)}), Tu({Txt("Birne"), Z(2)}), Tu({Txt("Ast"), Z(3)})});
  // The same key text is a pattern for keyslike_t and a literal value for keys_t. No fruit is
  // named "A*", so the second call returns an empty set.
  EXPECT_EQ(str(keyslike_t(fruit, Txt("A*"))), "Set([TEXT; ZAHL]){[\"Apfel\"; 1]; [\"Ast\"; 3]}");
  EXPECT_EQ(str(keys_t(fruit, Txt("A*"))), "Set([TEXT; ZAHL]){}");
  const Tabment numbers = ints(Set, {Z(1), Z(10), Z(12), Z(2)});
  // Patterns match the digits of a number: "1*" takes 1, 10 and 12 but not 2.
  EXPECT_EQ(str(keyslike_t(numbers, Txt("1*"))), "Set(ZAHL){1; 10; 12}");
  const Tabment two = Li(List, T_s, {Txt("A*"), Txt("*l")});
  // "Apfel" matches both "A*" and "*l". A Set keeps it once; the Bag below gets it once per
  // matching pattern, so twice.
  EXPECT_EQ(str(keyslike_t(fruit, two)), "Set([TEXT; ZAHL]){[\"Apfel\"; 1]; [\"Ast\"; 3]}");
  const Tabment bag = Tr(Bag, Ts({T_s, Z_s}), {Tu({Txt("Apfel"), Z(1)}), Tu({Txt("Birne"), Z(2)})});
  EXPECT_EQ(str(keyslike_t(bag, two)), "Bag([TEXT; ZAHL]){[\"Apfel\"; 1]; [\"Apfel\"; 1]}");
  // The components of a tuple pattern must all match: "A*" admits Apfel and Ast, and "3" then
  // leaves Ast.
  EXPECT_EQ(str(keyslike_t(fruit, Tu({Txt("A*"), Txt("3")}))), "Set([TEXT; ZAHL]){[\"Ast\"; 3]}");
  EXPECT_EQ(str(keyslike_t(abc, ints(List, {Z(3)}))), "List(TEXT){\"c\"}");
  EXPECT_EQ(str(keyslike_t(fruit, star())), str(fruit));
  // An atom or Empty_t as the table comes back unchanged, where keys_t fails on both.
  EXPECT_EQ(str(keyslike_t(Z(5), Txt("x"))), "5");
  EXPECT_EQ(str(keyslike_t(Empty_t, Txt("x"))), "_");
  EXPECT_EQ(fehler_of([] { keyslike_t(abc, Txt("a*")); }), "hilf1l");
  // Trace output is flushed before the capture starts, so that earlier text does not count, and
  // again before the capture is read, so that the text of this failure has arrived. Without the
  // second flush the check for non-empty output could miss it.
  Trace::flush();
  testing::internal::CaptureStdout();
  EXPECT_EQ(fehler_of([&] {
              keyslike_t(fruit, Tu({Txt("A*"), Txt("1"), Txt("x")}));
            }),
            "liketup_t");
  Trace::flush();
  EXPECT_NE(testing::internal::GetCapturedStdout(), "");
  // One element, two patterns with their own nested keys: the first
  // pattern's result stays.
  const Tabment one =
      set_of(Ts({T_s, Cs(List, Z_s)}), {Tu({Txt("Ast"), ints(List, {Z(5), Z(6)})})});
  const scheme ks = Ts({T_s, Cs(List, Z_s)});
  // "Ast" matches "*t" as well as "A*". The first pattern asks for position 2 of {5, 6} and gives
  // 6; had the second won, the result would be 5.
  const Tabment keys =
      Li(List, ks, {Tu({Txt("*t"), ints(List, {Z(2)})}), Tu({Txt("A*"), ints(List, {Z(1)})})});
  EXPECT_EQ(str(keyslike_t(one, keys)), "Set([TEXT; List(ZAHL)]){[\"Ast\"; List(ZAHL){6}]}");
}

}  // namespace
