// The word and collection inclusion operators.
#include "core/tab_oper/inclusion.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "norm_test_util.hpp"

namespace {

using namespace tab_test;
using namespace Tab_oper;

std::string fehler_of(const std::function<void()>& f) {
  return test_builders::text_of_failure(f, "");
}

// One element scheme for the three builders below, so that operands differ in their symbol and
// elements, not in their type.
const scheme Z_s = I("ZAHL");
Tabment S(const std::vector<Tabment>& l) { return Tr(Set, Z_s, l); }
Tabment B(const std::vector<Tabment>& l) { return Tr(Bag, Z_s, l); }
Tabment L(std::vector<Tabment> l) { return Li(Z_s, std::move(l)); }

TEST(WordInclusion, AllOrOneWordIgnoringCase) {
  // Every word on the left must occur on the right, so "Haus, Dach" fails for want of Dach, and a
  // text without words is included in anything. Words are collected through tags, rows and lists.
  // Empty_t on either side gives Empty_t back.
  check_op2(in_t, {
                      {"word in text", Txt("Haus"), Txt("Das haus ist rot"), "si"},
                      {"two words", Txt("Haus, Dach"), Txt("das Haus"), "no"},
                      {"number as word", Z(5), Txt("Zimmer 5"), "si"},
                      {"Empty_t left", Empty_t, Txt("a"), "_"},
                      {"Empty_t right", Txt("a"), Empty_t, "_"},
                      {"no words", Txt(""), Txt("a"), "si"},
                      {"umlaut case", Txt("\xc3\x84pfel"), Txt("\xc3\xa4pfel"), "si"},
                      {"truth value as word", Bo(true), Txt("True story"), "si"},
                      {"decimal as one word", P(2.5), Txt("2.5"), "no"},
                      {"words of a tagged row", Tu({Txt("rot"), Z(5)}),
                       Tg("R", Tu({Tg("A", Txt("Zimmer 5")), L({Z(1)}), W("Rot")})), "si"},
                      {"empty list right", Txt("a"), L({}), "no"},
                  });
  // One shared word is enough here, which turns the edge cases round: no words on the left, or
  // Empty_t there, gives "no", where in_t gives "si" and "_".
  check_op2(onein_t, {
                         {"one word", Txt("Haus"), Txt("ein Dach, ein HAUS"), "si"},
                         {"Empty_t left", Empty_t, Txt("a"), "no"},
                         {"no words", Txt(""), Txt("a"), "no"},
                         {"none shared", Txt("x y"), Txt("a b"), "no"},
                     });
}

TEST(CollectionInclusion, ByTheLeftSymbol) {
  // A set asks only that its elements occur, a bag that they occur often enough, and a list that
  // they occur in the same order, gaps allowed: 1, 3 is found in 1, 2, 3, but 3, 1 is not. A
  // single value is looked up as an element.
  check_op2(inmath_t, {
                          {"set in list", S({Z(1), Z(2)}), L({Z(1), Z(2), Z(3)}), "si"},
                          {"bag twice in bag once", B({Z(1), Z(1)}), B({Z(1), Z(2)}), "no"},
                          {"bag twice in bag twice", B({Z(1), Z(1)}), B({Z(1), Z(1), Z(2)}), "si"},
                          {"list in order", L({Z(1), Z(3)}), L({Z(1), Z(2), Z(3)}), "si"},
                          {"list out of order", L({Z(3), Z(1)}), L({Z(1), Z(2), Z(3)}), "no"},
                          {"value in set", Z(2), S({Z(1), Z(2)}), "si"},
                          {"tagged value", Tg("x", Z(2)), Tg("y", S({Z(1), Z(2)})), "si"},
                          {"Empty_t in set", Empty_t, S({Z(1)}), "no"},
                          {"Empty_t twice", Empty_t, Empty_t, "_"},
                          {"set in Empty_t", S({Z(1)}), Empty_t, "_"},
                          {"Empty_t in value", Empty_t, Z(1), "_"},
                      });
  // The trailing space belongs to the message and is compared with it.
  const std::string text =
      "inmath ist nicht definiert, linke und rechte Seite muessen gleiche Kollektionstypen sein ";
  // With a plain value on the right there is nothing to search, so both calls fail; Empty_t on the
  // left is the exception in the cases above.
  EXPECT_EQ(fehler_of([] { inmath_t(Z(2), Z(2)); }), text);
  EXPECT_EQ(fehler_of([] { inmath_t(S({Z(2)}), Z(2)); }), text);

  // Here the two symbols must agree: a set and a list sharing the element 1 give "no" and no
  // failure, although inmath_t accepts a set in a list.
  check_op2(oneinmath_t, {
                             {"sets sharing", S({Z(1)}), S({Z(1), Z(2)}), "si"},
                             {"set and list", S({Z(1)}), L({Z(1), Z(2)}), "no"},
                             {"value in list", Z(1), L({Z(1), Z(2)}), "si"},
                             {"Empty_t right", Z(1), Empty_t, "_"},
                             {"Empty_t left", Empty_t, Z(1), "_"},
                         });
  EXPECT_EQ(fehler_of([] { oneinmath_t(S({Z(1)}), Z(1)); }),
            "oneinmath ist nicht definiert, linke und rechte Seite muessen gleiche "
            "Kollektionstypen sein ");
}

}  // namespace
