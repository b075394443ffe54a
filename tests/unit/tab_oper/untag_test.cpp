/*
 * Checks the functions that take tags off the top of a tabment, the test for a single name tag,
 * and the walkers that change or tag each value. The untagging functions differ in which tags they
 * spare, so their tables reuse similar inputs with different answers. Format tags, such as _APO3,
 * are the recurring exception. Where nothing has to change, several tests compare nodes and not
 * text, because the input itself must come back without a rebuild.
 */
#include "core/tab_oper/untag.hpp"

#include <gtest/gtest.h>

#include "norm_test_util.hpp"
#include "../test_builders.hpp"

namespace {

using namespace tab_test;

// An input and its expected printed form; the printed input serves as the label when a case fails.
struct Case {
  Tabment in;
  std::string want;
};

// Only the top tag is considered, and at most one goes: A:B:1 becomes B:1. It stays when it is a
// format tag itself or stands directly over a value or a format tag. _ROUND and _MANT count as
// format tags only with their digits, so _MANT2 stays over a tuple and _MANT goes.
TEST(Untag01, KeepsValueTagsAndFormatTags) {
  const std::vector<Case> cases{
      {Tg("A", Z(3)), "A:3"},
      {Tg("A", Tu({Z(1), Z(2)})), "[1; 2]"},
      {Tg("_APO3", Tu({Z(1), Z(2)})), "_APO3:[1; 2]"},
      {Tg("A", Tg("_ROUND3", Z(5))), "A:_ROUND3:5"},
      {Tg("A", Tg("B", Z(1))), "B:1"},
      // "_ROUND" alone is no format tag, so the tag above it goes.
      {Tg("A", Tg("_ROUND", Z(1))), "_ROUND:1"},
      {Tg("_ROUND", Tu({Z(1), Z(2)})), "[1; 2]"},
      {Tg("_MANT", Tu({Z(1), Z(2)})), "[1; 2]"},
      {Tg("_MANT2", Tu({Z(1), Z(2)})), "_MANT2:[1; 2]"},
      {Tu({Tg("A", Tu({Z(1), Z(2)})), Z(3)}), "[A:[1; 2]; 3]"},
      {Empty_t, "_"},
  };
  for (const Case& k : cases) EXPECT_EQ(str(Tab_oper::untag01_t(k.in)), k.want) << str(k.in);
  const Tabment t = Tg("A", Z(3));
  EXPECT_EQ(Tab_oper::untag01_t(t).node(), t.node());
}

// Here the top tag goes even over a plain value, unless it is a format tag. An S1 collection with
// a plain name as its scheme has its element untagged instead, and there a format tag goes too.
// The new element scheme comes from the content, so 3 gives ZAHL.
TEST(Untag0ExceptFormat, TopTagAndOptionalElement) {
  const std::vector<Case> cases{
      {Tg("A", Z(3)), "3"},
      {Tg("_NORM10E", Z(3)), "_NORM10E:3"},
      {Tg("A", Tg("B", Z(3))), "B:3"},
      {Li(S1, I("P"), {Tg("P", Z(3))}), "S1(ZAHL){3}"},
      {Li(S1, I("P"), {Tg("_APO3", Z(3))}), "S1(ZAHL){3}"},
      // The element scheme is the first name of the untagged element.
      {Li(S1, I("P"), {Tg("P", Tu({Tg("N", Txt("x")), Z(2)}))}), "S1(N){[N:\"x\"; 2]}"},
      {Li(S1, I("P"), {Tg("P", Tg("Q", Z(2)))}), "S1(Q){Q:2}"},
      // Only an optional collection of one tagged element under an Inj scheme.
      {Li(S1, Ts({I("P")}), {Tg("P", Z(3))}), "S1([P]){P:3}"},
      {Li(Set, I("P"), {Tg("P", Z(3))}), "Set(P){P:3}"},
      {Li(S1, I("ZAHL"), {Z(3)}), "S1(ZAHL){3}"},
      {Li(S1, I("P"), {}), "S1(P){}"},
      {Tu({Tg("A", Z(1)), Z(2)}), "[A:1; 2]"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(str(Tab_oper::untag0_except_format_t(k.in)), k.want) << str(k.in);
  }
  // Untagging leaves Empty_t, which offers no first name for the element scheme. The failure is a
  // Velk::Failure and not the default kind, so it has to be named.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Failure>(
                [] { Tab_oper::untag0_except_format_t(Li(S1, I("P"), {Tg("P", Empty_t)})); }),
            "hd");
}

// The walk passes through nested tuples but removes tags over collections only: S over the set
// goes, while T over a tuple and n over a number stay.
TEST(Untag0Tup, TagsOverCollectionsInTuples) {
  const Tabment set = Tr(Set, I("ZAHL"), {Z(2), Z(1)});
  const std::vector<Case> cases{
      {Tu({Tg("S", set), Tg("n", Z(3))}), "[Set(ZAHL){1; 2}; n:3]"},
      {Tu({Z(1), Tu({Tg("S", set), Tg("T", Tu({Z(1), Z(2)}))})}), "[1; [Set(ZAHL){1; 2}; T:[1; 2]]]"},
      {Tg("S", set), "Set(ZAHL){1; 2}"},
      // Only a tag directly over the collection goes.
      {Tu({Tg("S", Tg("T", set)), Z(1)}), "[S:T:Set(ZAHL){1; 2}; 1]"},
      {Tg("A", Z(1)), "A:1"},
  };
  for (const Case& k : cases) EXPECT_EQ(str(Tab_oper::untag0_tup_t(k.in)), k.want) << str(k.in);
  const Tabment t = Tu({Tg("n", Z(3)), Z(4)});
  EXPECT_EQ(Tab_oper::untag0_tup_t(t).node(), t.node());
}

// untag0_t takes off exactly one tag and untag00_t the whole chain, format tags included. Neither
// minds a value without a tag.
TEST(Untag0, OneOrAllTopTags) {
  const Tabment t = Tg("A", Tg("_APO3", Tg("B", Z(1))));
  EXPECT_EQ(str(Tab_oper::untag0_t(t)), "_APO3:B:1");
  EXPECT_EQ(str(Tab_oper::untag00_t(t)), "1");
  EXPECT_EQ(str(Tab_oper::untag0_t(Z(1))), "1");
  // The loop needs no stack for a long chain of tags.
  EXPECT_EQ(str(Tab_oper::untag00_t(deep_tags(200000, Z(7)))), "7");
}

// True for one name tag over a value or over a format tag, whatever that format tag covers. A
// second name tag, a bare tuple or a format tag on top makes it false.
TEST(IsTagged1, NameTagOverValue) {
  const std::vector<std::pair<Tabment, bool>> cases{
      {Tg("A", Z(1)), true},
      {Tg("A", Tg("_APO3", Z(1))), true},
      {Tg("A", Tg("_APO3", Tu({Z(1), Z(2)}))), true},
      {Tg("A", Tg("B", Z(1))), false},
      {Tg("_APO3", Z(1)), false},
      {Tg("A", Tu({Z(1), Z(2)})), false},
      {Z(1), false},
  };
  for (const auto& [t, want] : cases) EXPECT_EQ(Tab_oper::is_tagged1_t(t), want) << str(t);
}

TEST(ValueWalkers, ReplaceEveryValueKeepingStructure) {
  const Tabment t = Tu({Tg("a", Z(1)), Tr(Set, I("ZAHL"), {Z(1), Z(2), Z(3)}),
                        Al({I("ZAHL"), I("TEXT")}, Z(4)), Empty_t});
  // Maps every value to zero, so the set {1, 2, 3} must shrink to {0}, while the alternative keeps
  // its scheme and Empty_t is not passed through the function.
  const auto zero = [](const value&) { return Int_v(Strint::t{}); };
  // The set merges the elements that became equal.
  EXPECT_EQ(str(Tab_oper::apply_to_el_tab_v(zero, t)), "[a:0; Set(ZAHL){0}; <ZAHL | TEXT>(0); _]");
  // The function may return more than a bare value. The bag keeps the scheme ZAHL although its
  // elements now carry the tag v.
  const auto wrap = [](const Tabment& v) { return Tg("v", v); };
  EXPECT_EQ(str(Tab_oper::apply_to_el_tab(wrap, Li(Bag, I("ZAHL"), {Z(2), Z(1)}))),
            "Bag(ZAHL){v:1; v:2}");
  const auto same = [](const Tabment& v) { return v; };
  // When the function returns each value unchanged, the walker must hand back the original node.
  EXPECT_EQ(Tab_oper::apply_to_el_tab(same, t).node(), t.node());
  EXPECT_EQ(test_builders::text_of_failure(
                [&] { Tab_oper::apply_to_el_tab([](const Tabment&) -> Tabment { throw Velk::Fehler("f"); }, t); }),
            "f");
}

// The tag goes directly over each value, below name tags, and the schemes stay as they were. An
// existing _APO tag is replaced where it stands, so _APO4:[1; 2] becomes _APO3:[1; 2] and the
// components get none of their own. A _NORM10M tag is kept with _APO3 under it, yet norm10e_t does
// replace _APO3.
TEST(AddFtag, TagsEveryValueReplacingGroupingTags) {
  const Tabment set = Tr(Set, I("ZAHL"), {Z(1000), Z(2)});
  const std::vector<std::pair<Tabment, std::string>> apo3{
      {set, "Set(ZAHL){_APO3:2; _APO3:1000}"},
      {Tg("_NORM10M", Z(5)), "_NORM10M:_APO3:5"},
      {Tg("_APO4", Z(5)), "_APO3:5"},
      {Tg("_APO4", Tu({Z(1), Z(2)})), "_APO3:[1; 2]"},
      {Tg("A", Tu({Z(1), Txt("x")})), "A:[_APO3:1; _APO3:\"x\"]"},
      {Al({I("ZAHL")}, Z(1)), "<ZAHL>(_APO3:1)"},
      {Empty_t, "_"},
  };
  for (const auto& [t, want] : apo3) EXPECT_EQ(str(Tab_oper::apo3_t(t)), want) << str(t);
  EXPECT_EQ(str(Tab_oper::apo4_t(Tg("_APO3", Z(5)))), "_APO4:5");
  EXPECT_EQ(str(Tab_oper::norm10e_t(Tg("_APO3", Z(5)))), "_NORM10E:5");
  EXPECT_EQ(str(Tab_oper::norm10m_t(Z(5))), "_NORM10M:5");
  EXPECT_EQ(str(Tab_oper::addftag_t("_ROUND2", Tg("_ROUND3", Z(5)))), "_ROUND3:_ROUND2:5");
}

// The 20000 levels are tried on the test's own thread and must end in a failure, not a crash. On a
// worker stack 5000 levels pass; the tags are then taken off one by one in a loop to reach the
// innermost value and its new tag.
TEST(AddFtag, DeepTabmentEndsWithStackOverflow) {
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { Tab_oper::apo3_t(deep_tags(20000, Z(1))); }), "addftag_t");
  on_worker_stack([] {
    Tabment t = Tab_oper::apo3_t(deep_tags(5000, Z(1)));
    for (int i = 0; i < 5000; ++i) t = Tab_oper::untag0_t(t);
    EXPECT_EQ(str(t), "_APO3:1");
  });
}

}  // namespace
