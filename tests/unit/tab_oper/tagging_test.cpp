/*
 * Checks tagging, renaming and the generation of numbered names by comparing printed results with
 * exact text. Tests with many inputs keep them in tables of named cases, and a loop runs the
 * function once per row. The tagging walks take an oper_ctx, whose minibibo holds pairs of an old
 * and a new scheme; filt and replace_empty_c_s read these pairs, so what a test adds to its
 * context matters for its later calls. Refused operands are checked by the text of the failure.
 */
#include "core/tab_oper/tagging.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "norm_test_util.hpp"
#include "core/util/trace.hpp"
#include "../test_builders.hpp"

namespace {

using namespace tab_test;
using namespace Tab_oper;

std::string fehler_of(const std::function<void()>& f) { return test_builders::text_of_failure(f, ""); }

Tabment bare(const std::string& n) { return Tg(n, Empty_t); }
// Together with bare, the two operand shapes the operators expect: a name is a tag over Empty_t, a
// scheme travels as the element scheme of an empty S1 collection. TagT.OperandShapes shows that
// other shapes are refused.
Tabment carrier(const scheme& s) { return Coll_t(S1, s, Empty_c); }

// Two numbers around a text, so that a result shows both grouping and order: tagging ZAHL gives
// Z:[1; 2] first and leaves "a" behind it.
const Tabment row = Tu({Z(1), Txt("a"), Z(2)});

TEST(Tag, ByScheme) {
  oper_ctx ctx;
  const scheme zahl = I("ZAHL");
  const scheme pair_s = Ts({zahl, I("TEXT")});
  const Tabment set = Tr(Set, zahl, {Z(1), Z(2)});
  struct Case {
    const char* name;
    Tabment t;
    scheme s;
    std::string want;
  };
  // The scheme decides where the tag lands. ZAHL against the set tags each element and turns the
  // element scheme into Z, while Set(ZAHL) tags the set from outside and leaves its inside alone.
  // For pair_s the row's 1, "a" and 2 all belong to ZAHL or TEXT, so one tag covers them in their
  // old order. An empty collection given alone comes back untagged even under its own scheme, but
  // as a component it gets the tag.
  const std::vector<Case> cases{
      {"components grouped in front", row, zahl, "[Z:[1; 2]; \"a\"]"},
      {"all components", row, pair_s, "Z:[1; \"a\"; 2]"},
      {"set elements", set, zahl, "Set(Z){Z:1; Z:2}"},
      {"whole set", set, Cs(Set, zahl), "Z:Set(ZAHL){1; 2}"},
      {"list of pairs", Li(pair_s, {Tu({Z(1), Txt("x")}), Tu({Z(2), Txt("y")})}), zahl,
       "List([Z; TEXT]){[Z:1; \"x\"]; [Z:2; \"y\"]}"},
      {"tuple without the scheme", Tu({Txt("a"), set}), zahl, "[\"a\"; Set(ZAHL){1; 2}]"},
      {"empty collection reached alone", Li(zahl, {}), Cs(List, zahl), "List(ZAHL){}"},
      {"empty collection as a component", Tu({Li(zahl, {}), Txt("a")}), Cs(List, zahl),
       "[Z:List(ZAHL){}; \"a\"]"},
      {"tag by its name", Tu({Tg("n", Z(1))}), I("n"), "Z:n:1"},
      {"Empty_t", Empty_t, zahl, "_"},
  };
  for (const Case& c : cases) EXPECT_EQ(str(tag(ctx, c.t, "Z", c.s)), c.want) << c.name;
}

TEST(Tag, EmptyCollectionsFollowTheirNamesakes) {
  oper_ctx ctx;
  const scheme pair_s = Ts({I("ZAHL"), I("TEXT")});
  const Tabment full = Li(pair_s, {Tu({Z(1), Txt("x")})});
  // The second inner list has no element to tag. It still has to end with the scheme [Z; TEXT] of
  // its tagged neighbour, or it would no longer fit the element scheme of the outer list.
  const Tabment t = Li(Cs(List, pair_s), {full, Li(pair_s, {})});
  EXPECT_EQ(str(tag(ctx, t, "Z", I("ZAHL"))),
            "List(List([Z; TEXT])){List([Z; TEXT]){[Z:1; \"x\"]}; List([Z; TEXT]){}}");
  // A later walk starts from an empty list of replacements.
  minibibo_add(ctx, I("ZAHL"), I("STALE"));
  // List(ZAHL){} keeps its scheme, so the STALE pair had no effect. The tagged component also
  // moves to the front, although "a" came second.
  EXPECT_EQ(str(tag(ctx, Tu({Li(I("ZAHL"), {}), Txt("a")}), "Q", I("TEXT"))),
            "[Q:\"a\"; List(ZAHL){}]");
}

TEST(ReplaceEmpty, GivesBackWhatItDoesNotChange) {
  oper_ctx ctx;
  const scheme zahl = I("ZAHL");
  // Nothing to replace: the very node comes back, lists, sets and bags alike.
  const Tabment bag = Tr(Bag, zahl, {Z(1), Z(2), Z(2)});
  const Tabment clean = Tu({Tg("n", Z(1)), Li(Ts({zahl, I("TEXT")}), {Tu({Z(1), Txt("x")}), Tu({Z(2), Txt("y")})}),
                            Tr(Set, zahl, {Z(3), Z(1), Z(2)}), bag, Li(zahl, {})});
  // Comparing nodes rather than text is the point: a rebuilt copy would print the same and go
  // unnoticed.
  EXPECT_EQ(replace_empty_c_s(ctx, clean).node(), clean.node());
  // A set whose tree holds equal elements is built anew: it keeps one.
  EXPECT_EQ(str(replace_empty_c_s(ctx, Coll_t(Set, zahl, bag.coll_contents()))), "Set(ZAHL){1; 2}");
  // An empty collection the replacement list names takes the new scheme.
  minibibo_add(ctx, zahl, I("NEU"));
  // The pair is found by the element scheme ZAHL; the collection stays a List and only its element
  // scheme becomes NEU.
  EXPECT_EQ(str(replace_empty_c_s(ctx, Tu({Li(zahl, {}), Txt("a")}))), "[List(NEU){}; \"a\"]");
}

TEST(Tag, FiltTakesTheNewestPairAndTheFirstRecordWins) {
  oper_ctx ctx;
  minibibo_add(ctx, I("A"), I("B"));
  // A already has a pair, so this one is not recorded: filt still gives B, and three calls leave
  // two pairs. A scheme without a pair, such as Q, comes back as it is.
  minibibo_add(ctx, I("A"), I("C"));
  minibibo_add(ctx, I("X"), I("Y"));
  EXPECT_EQ(str(filt(ctx, I("A"))), "B");
  EXPECT_EQ(str(filt(ctx, I("X"))), "Y");
  EXPECT_EQ(str(filt(ctx, I("Q"))), "Q");
  EXPECT_EQ(ctx.minibibo.size(), 2u);
}

TEST(TagT, OperandShapes) {
  oper_ctx ctx;
  EXPECT_EQ(str(tag_t(ctx, row, Tu({bare("Z"), carrier(I("ZAHL"))}))), "[Z:[1; 2]; \"a\"]");
  EXPECT_EQ(fehler_of([&] { tag_t(ctx, row, bare("Z")); }), "<tag_t> tagneut0");
  EXPECT_EQ(fehler_of([&] {
              tag_t(ctx, row, Tu({Z(1), carrier(I("ZAHL"))}));
            }),
            "<name_of_tbt> must be invoked on a tagged empty tabment.");
  // Flushing first keeps earlier trace output out of the capture; flushing again afterwards brings
  // this call's output in before it is read.
  Trace::flush();
  testing::internal::CaptureStdout();
  EXPECT_EQ(fehler_of([&] {
              tag_t(ctx, row, Tu({bare("Z"), Z(1)}));
            }),
            "<scheme_of_tbt> must be invoked on an empty collection.");
  Trace::flush();
  EXPECT_FALSE(testing::internal::GetCapturedStdout().empty());
  EXPECT_TRUE(is_ele_list({}));
  EXPECT_TRUE(is_ele_list({Z(1), Txt("a")}));
  EXPECT_FALSE(is_ele_list({Tu({Z(1)})}));
}

TEST(RenameSchemeT, PositionByPosition) {
  const Tabment pair = Tu({Z(1), Txt("x")});
  struct Case {
    const char* name;
    Tabment t;
    scheme s;
    std::string want;
  };
  // Names go to components by position. A surplus of names, or a single value against a pair,
  // gives Empty_t and no failure. The kind of collection comes from the scheme, but elements keep
  // their order, so a list of 2 and 1 becomes Set(n){n:2; n:1}. A plain tag is replaced, while a
  // format tag such as _APO3 stays under the new name. For an S1 collection the name goes to the
  // element and into the element scheme.
  const std::vector<Case> cases{
      {"tuple", pair, Ts({I("a"), I("b")}), "[a:1; b:\"x\"]"},
      {"more components", pair, Ts({I("a"), I("b"), I("c")}), "_"},
      {"value against a pair", Z(5), Ts({I("a"), I("b")}), "_"},
      {"list", Li(I("ZAHL"), {Z(1), Z(2)}), Cs(List, I("n")), "List(n){n:1; n:2}"},
      {"list as set", Li(I("ZAHL"), {Z(2), Z(1)}), Cs(Set, I("n")), "Set(n){n:2; n:1}"},
      {"empty list", Li(I("ZAHL"), {}), Cs(Bag, I("n")), "Bag(n){}"},
      {"special names wrap a whole tuple", Tu({pair, Z(3)}), Ts({I("RGBA"), I("c")}),
       "[RGBA:[1; \"x\"]; c:3]"},
      {"TUP suffix", Tu({pair, Z(3)}), Ts({I("POINTTUP"), I("c")}), "[POINTTUP:[1; \"x\"]; c:3]"},
      {"top tag replaced", Tg("a", Z(5)), I("b"), "b:5"},
      {"inner tag renamed", Tu({Tg("a", Z(5)), Z(1)}), Ts({I("b"), I("c")}), "[b:5; c:1]"},
      {"format tag kept inside", Tu({Tg("_APO3", Z(5)), Z(1)}), Ts({I("b"), I("c")}),
       "[b:_APO3:5; c:1]"},
      {"value to optional", Tu({Z(5), Z(1)}), Ts({Cs(S1, I("b")), I("c")}), "[S1(b){b:5}; c:1]"},
      {"optional renamed", Tu({Li(S1, I("ZAHL"), {Z(5)}), Z(1)}), Ts({I("b"), I("c")}),
       "[S1(b){b:5}; c:1]"},
      {"Empty_t named", Tu({Empty_t, Z(1)}), Ts({I("b"), I("c")}), "[b:_; c:1]"},
  };
  for (const Case& c : cases) EXPECT_EQ(str(rename_scheme_t(c.t, carrier(c.s))), c.want) << c.name;
}

TEST(RenameSchemeT, Refusals) {
  const Tabment pair = Tu({Z(1), Txt("x")});
  const std::string msg =
      "Schemen der linken und rechten Seite der Zuweisung müssen kompatibel sein";
  struct Case {
    const char* name;
    Tabment t;
    scheme s;
    std::string want;
  };
  // Unlike the cases that yield Empty_t above, these must fail. A plain name such as p cannot take
  // a whole tuple, though RGBA and POINTTUP can.
  const std::vector<Case> cases{
      {"fewer components", pair, Cs(List, I("a")), msg},
      {"tuple under a plain name", Tu({pair, Z(3)}), Ts({I("p"), I("c")}), msg},
      {"value against a pair inside", Tu({Z(7), Z(3)}), Ts({Ts({I("p"), I("q")}), I("c")}), ""},
      {"collection against a name", Tu({Li(I("ZAHL"), {Z(1)}), Z(3)}), Ts({I("p"), I("c")}), msg},
  };
  for (const Case& c : cases) {
    Trace::flush();
    testing::internal::CaptureStdout();
    EXPECT_EQ(fehler_of([&] { rename_scheme_t(c.t, carrier(c.s)); }), c.want) << c.name;
    Trace::flush();
    // Trace output has to appear exactly for those refusals that carry a message.
    EXPECT_EQ(testing::internal::GetCapturedStdout().empty(), c.want.empty()) << c.name;
  }
}

TEST(RenameInjT, ByTagName) {
  const Tabment n = bare("n");
  EXPECT_EQ(str(rename_inj_t(Z(5), n)), "n:5");
  // The outermost tag is replaced whatever its name, here even the format tag _APO3, which
  // rename_scheme_t keeps inside a tuple.
  EXPECT_EQ(str(rename_inj_t(Tg("a", Z(5)), n)), "n:5");
  EXPECT_EQ(str(rename_inj_t(Tg("_APO3", Z(5)), n)), "n:5");
  EXPECT_EQ(str(rename_inj_t(Empty_t, n)), "_");
  EXPECT_EQ(str(rename_inj_t(Tu({Z(1), Z(2)}), n)), "n:[1; 2]");
  // ZAHL names an elementary type, so no tag is added.
  EXPECT_EQ(str(rename_inj_t(Tu({Z(1), Z(2)}), bare("ZAHL"))), "[1; 2]");
  EXPECT_EQ(str(rename_inj_t(Li(S1, I("ZAHL"), {Z(5)}), n)), "S1(n){n:5}");
  EXPECT_EQ(str(rename_inj_t(Li(S1, I("ZAHL"), {}), n)), "S1(n){}");
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { rename_inj_t(Z(5), Z(1)); }), "<name_of_tbt> must be invoked on a tagged empty tabment.");
}

TEST(GenNamesN, Ranges) {
  struct Case {
    std::string first, last, want;
  };
  // The prefix comes from the first name and the numbers run from its index to that of the last:
  // A1 to B3 gives A1, A2, A3. Leading zeros are lost, and a last index below the first gives an
  // empty tuple. If either name has no index, both names are kept and the second gets ".." in
  // front.
  const std::vector<Case> cases{
      {"A1", "A5", "[A1; A2; A3; A4; A5]"},
      {"A01", "A03", "[A1; A2; A3]"},
      {"A1", "B3", "[A1; A2; A3]"},
      {"X9", "X11", "[X9; X10; X11]"},
      {"A5", "A3", "[]"},
      {"A7", "A7", "[A7]"},
      {"A", "B5", "[A; ..B5]"},
      {"A1", "B", "[A1; ..B]"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(str(gen_names_n(c.first, c.last)), c.want) << c.first << c.last;
  // The result is the position where the closing digits begin, 1 in A12, or -1 when the name does
  // not end in digits. A name of digits alone fails.
  EXPECT_EQ(index_digits("A12"), 1);
  EXPECT_EQ(index_digits("A1B"), -1);
  EXPECT_EQ(test_builders::text_of_failure<Failure>([&] { index_digits("123"); }), "nth");
  EXPECT_EQ(test_builders::text_of_failure<Failure>([&] { index_digits(""); }), "nth");
  EXPECT_EQ(test_builders::text_of_failure<Failure>([&] { gen_names_n("A1", "A99999999999999999999"); }), "int_of_string");
  // 1 to 20000000 would be twice the permitted 10000000 names, so the range is refused.
  EXPECT_EQ(fehler_of([] { gen_names_n("A1", "A20000000"); }),
            "gen_names_n: mehr als 10000000 Elemente");
}

TEST(DeepData, WalksStopWithStackOverflow) {
  oper_ctx ctx;
  // Ten levels beyond the limit, so each walk must end in a Stack_overflow carrying its own name.
  const Tabment deep = deep_tags(Types::max_depth + 10, Z(1));
  on_worker_stack([&] {
    EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { tag(ctx, deep, "Z", I("ZAHL")); }), "tag");
    EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { replace_empty_c_s(ctx, Tu({deep})); }), "replace_empty_c_s");
  });
}

}  // namespace
