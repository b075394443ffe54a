// Word lists and sets, texts cut at separators, the values and the text of
// a Tabment, and the two text reductions.
#include "core/tab_oper/words.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "norm_test_util.hpp"

namespace {

using namespace tab_test;
using namespace Tab_oper;

// Returns an empty string when f raises no Velk::Fehler.
std::string fehler_of(const std::function<void()>& f) {
  return test_builders::text_of_failure(f, "");
}

// Each input is cut once into a list, which keeps order and repeats, and once into a set, which
// sorts and merges: "b a b" gives b, a, b and a, b. A text without words gives an empty
// collection, whereas Empty_t and an empty collection give Empty_t. Tags are dropped.
TEST(WordLists, CutTextsAtTheWordSeparators) {
  struct Case {
    const char* name;
    Tabment t;
    const char* list;
    const char* set;
  };
  const std::vector<Case> cases = {
      {"Empty_t", Empty_t, "_", "_"},
      {"empty collection", Li(I("ZAHL"), {}), "_", "_"},
      {"separators only", Txt(" ;"), "List(WORT){}", "Set(WORT){}"},
      {"empty text", Txt(""), "List(WORT){}", "Set(WORT){}"},
      {"comma and blank", Txt("Haus, Hof"), "List(WORT){'Haus'; 'Hof'}",
       "Set(WORT){'Haus'; 'Hof'}"},
      {"slash", Txt("a/b"), "List(WORT){'a'; 'b'}", "Set(WORT){'a'; 'b'}"},
      {"Empty_t beside a text", Tu({Empty_t, Txt("a b")}), "List(WORT){_; 'a'; 'b'}",
       "Set(WORT){_; 'a'; 'b'}"},
      {"negative integer", Z(-5), "List(WORT){'-5'}", "Set(WORT){'-5'}"},
      {"repeats", Txt("b a b"), "List(WORT){'b'; 'a'; 'b'}", "Set(WORT){'a'; 'b'}"},
      {"boolean", Bo(true), "List(WORT){'true'}", "Set(WORT){'true'}"},
      {"tags and collections", Tg("t", Tr(Set, I("TEXT"), {Txt("y x"), Txt("a")})),
       "List(WORT){'a'; 'y'; 'x'}", "Set(WORT){'a'; 'x'; 'y'}"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(str(wortl_t(k.t)), k.list) << k.name;
    EXPECT_EQ(str(wortm_t(k.t)), k.set) << k.name;
  }
}

// Separators are kept as pieces of their own, and the set of separators differs from that of
// wortl_t: the slash does not cut here, but the minus sign does, so -5 becomes '-' and '5'. A text
// that is not cut stays a text in double quotes, even if it is a lone separator; pieces of a cut
// text are words.
TEST(Wortsepl, CutsAroundEverySeparator) {
  struct Case {
    const char* name;
    Tabment t;
    const char* want;
  };
  const std::vector<Case> cases = {
      {"comma and blank", Txt("Haus, Hof"), "List(WORT){'Haus'; ','; ' '; 'Hof'}"},
      {"slash is no separator", Txt("a/b"), "List(WORT){\"a/b\"}"},
      {"negative integer", Z(-5), "List(WORT){'-'; '5'}"},
      {"boolean stays", Bo(true), "List(WORT){si}"},
      {"one separator", Txt("."), "List(WORT){\".\"}"},
      {"two separators", Txt(".."), "List(WORT){'.'; '.'}"},
      {"line feed", Txt("a\nb"), "List(WORT){'a'; '\n'; 'b'}"},
      {"tag kept", Tg("t", Txt("a b")), "t:List(WORT){'a'; ' '; 'b'}"},
      {"collection scheme", Li(I("t"), {Tg("t", Txt("x"))}), "List(List(t)){t:List(WORT){\"x\"}}"},
  };
  for (const Case& k : cases) EXPECT_EQ(str(wortsepl_t(k.t)), k.want) << k.name;
  EXPECT_EQ(fehler_of([] { wortsepl_t(Coll_t(Any, Mix_s, Empty_c)); }), "wortsepl_t *");
}

// value_helper puts each value it meets in front of acc. The walk meets "a", 2, 3 and 4, so they
// come out reversed, with the initial 1 last.
TEST(ValuesAndText, WalkOrder) {
  const std::vector<value> acc{Int_v(Strint::one())};
  const std::vector<value> v =
      value_helper(acc, Tu({Txt("a"), Tg("x", Z(2)), Li(I("ZAHL"), {Z(3), Z(4)})}));
  std::vector<std::string> texts;
  for (const value& x : v) texts.push_back(str(x));
  EXPECT_EQ(join(texts, " "), "4 3 2 \"a\" 1");

  struct Case {
    const char* name;
    Tabment t;
    const char* want;
  };
  // Texts and words are joined with a blank. A number adds nothing, not even a blank, but an empty
  // text still counts as a piece and leaves two blanks in a row. The order is that of the walk,
  // which is descending for a minus set.
  const std::vector<Case> cases = {
      {"two texts", Tu({Txt("a"), Txt("b")}), "\"a b\""},
      {"number and word", Tu({Z(5), W("x")}), "\"x\""},
      {"number", Z(5), "\"\""},
      {"Empty_t", Empty_t, "\"\""},
      {"empty text inside", Tu({Txt("a"), Txt(""), Txt("b")}), "\"a  b\""},
      {"tagged word", Tg("t", W("Wort")), "\"Wort\""},
      {"minus set descending", Tr(Set_minus, I("TEXT"), {Txt("a"), Txt("b")}), "\"b a\""},
  };
  for (const Case& k : cases) EXPECT_EQ(str(onlytext_t(k.t)), k.want) << k.name;
}

// textohne_t removes at most one line feed from each end, so two leading ones leave one, and inner
// ones stay. Words and tagged texts come back as plain texts.
TEST(TextReductions, TrimAndMerge) {
  EXPECT_EQ(str(textohne_t(Txt("\nab\n"))), "\"ab\"");
  EXPECT_EQ(str(textohne_t(Txt("\n\nab"))), "\"\nab\"");
  EXPECT_EQ(str(textohne_t(Txt("\n"))), "\"\"");
  EXPECT_EQ(str(textohne_t(Txt(""))), "\"\"");
  EXPECT_EQ(str(textohne_t(W("a\n"))), "\"a\"");
  EXPECT_EQ(str(textohne_t(Tg("t", Txt("a\nb")))), "\"a\nb\"");
  // Neither reduction looks into a tuple or converts a number; both answer Empty_t.
  for (const Tabment& t : {Tu({Txt("a"), Txt("b")}), Z(1), Empty_t}) {
    EXPECT_EQ(str(textohne_t(t)), "_");
    EXPECT_EQ(str(textredu_t(t)), "_");
  }
  // textredu_t joins the parts around a bar when the end of the left equals the start of the right
  // over 2 to 18 characters: abc|bcd shares bc and gives abcd, while a|a shares too little. All
  // letters of a18 and a19 differ, so each can overlap its copy only in full, which puts the two
  // on either side of the upper bound. In ab|abc|cd|cde the middle bar stays because abc and cd
  // share just c.
  const std::string a18 = "abcdefghijklmnopqr", a19 = "abcdefghijklmnopqrs";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"abc|bcd", "abcd"},
      {"ab|ab", "ab"},
      {"a|a", "a|a"},
      {"x|yz", "x|yz"},
      {"ab|abc|bcd", "abcd"},
      {"Hausfrau|frauenarzt", "Hausfrauenarzt"},
      {"ab|abc|cd|cde", "abc|cde"},
      {a18 + "|" + a18, a18},
      {a19 + "|" + a19, a19 + "|" + a19},
      {"no marker", "no marker"},
  };
  for (const auto& [in, want] : cases)
    EXPECT_EQ(str(textredu_t(Txt(in))), "\"" + want + "\"") << in;
  EXPECT_EQ(str(textredu_t(Tg("t", W("ab|ab")))), "\"ab\"");
}

}  // namespace
