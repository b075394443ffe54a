// Text operators: substrings, delimiters, cutting at separators, random
// numbers, split and cut piece lists, trim, text ends, search and case.
#include "core/tab_oper/text.hpp"

#include <gtest/gtest.h>

#include "norm_test_util.hpp"
#include "../test_builders.hpp"

namespace {

using namespace tab_test;
using test_builders::text_of_failure;

const scheme Z_s = I("ZAHL");

// ------------------------------------------------------------ subtext

TEST(Subtext, PositionsAndLengthsCountCharacters) {
  struct K {
    Tabment t;
    int64_t p, l;
    const char* want;
  };
  // Positions start at 1. A start outside the text or a length below 1 gives an empty text, and a
  // length past the end stops there: position 4 with length 10 in "Hallo" gives "lo". Ä takes two
  // bytes but counts as one character, so position 2 of "Ärger" is the r. Structures keep their
  // shape while the texts inside are shortened. In the Set both elements shrink to "a" and leave a
  // single element.
  const std::vector<K> cases{
      {Txt("Hallo"), 2, 3, "\"all\""},     {Txt("Hallo"), 4, 10, "\"lo\""},
      {Txt("Hallo"), 0, 2, "\"\""},        {Txt("Hallo"), 6, 1, "\"\""},
      {Txt("Hallo"), 1, -1, "\"\""},       {Txt("Hallo"), 1, 0, "\"\""},
      {Txt(""), 1, 1, "\"\""},             {W("Hallo"), 1, 2, "'Ha'"},
      {O("1.2.10"), 3, 1, "'2'"},          {Txt("Ärger"), 2, 2, "\"rg\""},
      {Txt("xÄö"), 2, 5, "\"Äö\""},        {Z(12345), 1, 2, "12345"},
      {Tu({Z(7), Txt("abc")}), 2, 1, "[7; \"b\"]"},
      {Tg("A", Txt("abc")), 1, 2, "A:\"ab\""},
      {Li(Set, I("TEXT"), {Txt("ab"), Txt("ac")}), 1, 1, "Set(TEXT){\"a\"}"},
      {Al({I("TEXT")}, Txt("abc")), 3, 1, "<TEXT>(\"c\")"},
  };
  for (const K& k : cases) {
    EXPECT_EQ(str(Tab_oper::subtext_t_def1(k.t, Z(k.p), Z(k.l))), k.want) << str(k.t) << k.p << k.l;
  }
}

TEST(Subtext, OperandShapes) {
  const Tabment t = Tu({Txt("abc"), Li(I("TEXT"), {Txt("xy"), Txt("z")})});
  // An empty position or length makes the whole result empty, whatever the shape of the first
  // operand.
  EXPECT_EQ(str(Tab_oper::subtext_t_def1(t, Empty_t, Z(1))), "_");
  EXPECT_EQ(str(Tab_oper::subtext_t_def1(t, Z(1), Empty_t)), "_");
  // Tags around position and length are looked through, a float position leaves the text as it is,
  // and a tuple in that place is an error.
  EXPECT_EQ(str(Tab_oper::subtext_t_def1(Txt("abc"), Tg("P", Z(2)), Tg("L", Z(1)))), "\"b\"");
  EXPECT_EQ(str(Tab_oper::subtext_t_def1(Txt("abc"), P(1.0), Z(1))), "\"abc\"");
  EXPECT_EQ(text_of_failure([&] { Tab_oper::subtext_t_def1(t, Tu({Z(1), Z(2)}), Z(1)); }, "none"),
            "subtext nicht definiert 0");
}

TEST(Subtext3, TextBetweenDelimiters) {
  struct K {
    Tabment t;
    const char* a;
    const char* b;
    const char* want;
  };
  // The kind of the result depends on the text found, not on the operand: "bc" comes back as WORT
  // although it was cut from a TEXT, while "a b" with its blank stays TEXT. A missing closing
  // delimiter or an empty one gives an empty WORT, and numbers pass through unchanged.
  const std::vector<K> cases{
      {Txt("a[bc]d"), "[", "]", "'bc'"},
      {Txt("x(a b)y"), "(", ")", "\"a b\""},
      // The closing search begins one character past the opening delimiter.
      {Txt("[]x]"), "[", "]", "']x'"},
      {Txt("äö[x]"), "[", "]", "'x'"},
      {Txt("[ä]"), "[", "]", "'ä'"},
      {Txt("a[b"), "[", "]", "''"},
      {Txt("ab"), "b", "", "''"},
      {W("<<a>>"), "<<", ">>", "'a'"},
      {Z(5), "[", "]", "5"},
      {Tg("T", Txt("(1)")), "(", ")", "T:'1'"},
      {Tu({Txt("(1)"), Empty_t}), "(", ")", "['1'; _]"},
  };
  for (const K& k : cases) {
    EXPECT_EQ(str(Tab_oper::subtext2_t_def1(k.t, Txt(k.a), W(k.b))), k.want) << str(k.t);
  }
  // A tagged delimiter is no text atom beside an atom, but is looked
  // through beside a structure.
  EXPECT_EQ(str(Tab_oper::hsubtext2_t(Txt("(1)"), Tg("A", Txt("(")), Txt(")"))), "\"(1)\"");
  EXPECT_EQ(str(Tab_oper::hsubtext2_t(Tu({Txt("(1)")}), Tg("A", Txt("(")), Txt(")"))), "['1']");
  // An alternate is not descended into, even though it holds a plain text.
  EXPECT_EQ(text_of_failure([] { Tab_oper::hsubtext2_t(Al({I("TEXT")}, Txt("x")), Txt("("), Txt(")")); }, "none"),
            "subtext2_t");
}

TEST(TextCut, PiecesAtSeparator) {
  using V = std::vector<std::string>;
  struct K {
    const char* s;
    const char* d;
    V want;
  };
  // A leading separator yields no empty first piece, but a trailing one yields an empty last
  // piece: ",a,,b," becomes a, empty, b, empty. A text without the separator gets an extra empty
  // piece, except the empty text, which stays a single piece.
  const std::vector<K> cases{
      {"a,b,c", ",", {"a", "b", "c"}},
      {",a,,b,", ",", {"a", "", "b", ""}},
      {"abc", ",", {"abc", ""}},
      {"", ",", {""}},
      {"x::y", "::", {"x", "y"}},
  };
  for (const K& k : cases) EXPECT_EQ(Tab_oper::htextcut(k.s, k.d), k.want) << k.s;
  // The variant with separators returns each one as a piece of its own between its neighbours.
  EXPECT_EQ(Tab_oper::htextcutsep("a,b,c", ","), (V{"a", ",", "b", ",", "c"}));
  // Pieces are numbered from 0 here, unlike the character positions of subtext, so index 2 picks
  // the third piece.
  EXPECT_EQ(Tab_oper::hsubstr3("a;b;c", ";", 2), "c");
  EXPECT_EQ(Tab_oper::hsubstr3("abc", ";", 0), "abc");
  const std::vector<Tabment> t = Tab_oper::htextcut_t("a b", " ");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(str(t[0]), "\"a\"");
}

TEST(Rand, BoundsAndFailures) {
  // The draws are random, so the loop checks bounds instead of values. An integer bound of 1
  // leaves 0 as the sole result, a tag around the bound is looked through, and a float bound gives
  // a float.
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(str(Tab_oper::rand_t(Z(1))), "0");
    const Tabment r = Tab_oper::rand_t(Tg("A", Z(6)));
    ASSERT_EQ(r.kind(), tbt_kind::El_tab);
    const int64_t n = Velk_int::int_of_big_int(r.el().as_int());
    EXPECT_TRUE(n >= 0 && n < 6);
    const double f = Tab_oper::rand_t(P(2.5)).el().as_float();
    EXPECT_TRUE(f >= 0 && f < 2.5);
  }
  // Zero is accepted as a float bound but refused as an integer one, since no integer lies in the
  // range from 0 up to but excluding 0.
  EXPECT_EQ(str(Tab_oper::rand_t(P(0.0))), "0.");
  for (const Tabment& bad : {Z(0), Z(-5), P(-1.0)}) {
    EXPECT_EQ(text_of_failure([&] { Tab_oper::rand_t(bad); }, "none"), "rand (<0)");
  }
  // A bound of 2 to the power 30 fails with a different exception type than the bounds below 1, so
  // the type is named explicitly.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { Tab_oper::rand_t(Z(int64_t{1} << 30)); }), "Random.int");
  EXPECT_EQ(str(Tab_oper::rand_t(Txt("5"))), "_");
  EXPECT_EQ(str(Tab_oper::rand_t(Tu({Z(2), Z(3)}))), "_");
}

// ------------------------------------------------------------ split and cut

TEST(Split, PieceLists) {
  struct K {
    Tabment t;
    Tabment d;
    const char* want;
  };
  // Unlike htextcut, a leading separator gives an empty first piece and a trailing one gives
  // nothing: ",a" has two pieces, "a," has one. The separator may be a number, whose digits are
  // then searched for, so splitting '31415' at 1 leaves 3, 4 and 5. A single tag around the
  // separator is looked through, and an integer operand stays whole.
  const std::vector<K> cases{
      {W("a,b,,c"), W(","), "List(WORT){'a'; 'b'; ''; 'c'}"},
      {W(",a"), W(","), "List(WORT){''; 'a'}"},
      {W("a,"), W(","), "List(WORT){'a'}"},
      {Txt("a b,c"), W(","), "List(TEXT){\"a b\"; \"c\"}"},
      // Split at the blank itself: TEXT atoms, element scheme WORT.
      {Txt("a b c"), Txt(" "), "List(WORT){\"a\"; \"b\"; \"c\"}"},
      {Txt(""), W(","), "List(WORT){}"},
      {W("a,b"), W(",,"), "List(WORT){'a,b'}"},
      {Z(5), W(","), "5"},
      {W("31415"), Z(1), "List(WORT){'3'; '4'; '5'}"},
      {O("1.2.10"), Tg("S", W(".")), "List(WORT){'1'; '2'; '10'}"},
      {W("ä;ö"), W(";"), "List(WORT){'ä'; 'ö'}"},
  };
  for (const K& k : cases) EXPECT_EQ(str(Tab_oper::split_t(k.t, k.d)), k.want) << str(k.t);
  const Tabment s = Li(Set, I("WORT"), {W("a,b"), W("c")});
  const Tabment r = Tab_oper::split_t(s, W(","));
  // Splitting inside a Set keeps the outer symbol and its element scheme. The count of 2 shows
  // that the pieces of 'a,b' are not spread out as further elements of the Set.
  EXPECT_EQ(r.coll_sym(), Set);
  EXPECT_EQ(str(r.coll_scheme()), "WORT");
  EXPECT_EQ(Types_util::tabc_to_array(r.coll_contents()).size(), 2u);
}

TEST(Split, SeparatorsAndFailures) {
  EXPECT_EQ(str(Tab_oper::splitsep_t(W("a,b"), W(","))), "List(WORT){'a'; ','; 'b'}");
  EXPECT_EQ(str(Tab_oper::splitsep_t(W("a,"), W(","))), "List(WORT){'a'; ','}");
  // Every separator is kept, so two leading ones give an empty piece before each: empty, comma,
  // empty, comma, a.
  EXPECT_EQ(str(Tab_oper::splitsep_t(W(",,a"), W(","))), "List(WORT){''; ','; ''; ','; 'a'}");
  const char* format = "<split>[tab_oper] Ungültiges Format für Trennzeichen.";
  // One tag around the separator is accepted by split_t, two are not; the third value pins that
  // limit.
  for (const Tabment& d : {Empty_t, Tu({W(","), W(";")}), Tg("A", Tg("B", W(",")))}) {
    EXPECT_EQ(text_of_failure([&] { Tab_oper::split_t(W("a"), d); }, "none"), format) << str(d);
    EXPECT_EQ(text_of_failure([&] { Tab_oper::splitsep_t(W("a"), d); }, "none"), format) << str(d);
  }
  EXPECT_EQ(text_of_failure([] { Tab_oper::split_t(W("a"), Txt("")); }, "none"),
            "Separator muss mindestens ein Zeichen enthalten");
}

TEST(Cut, FixedLengthPieces) {
  struct K {
    Tabment t;
    Tabment n;
    const char* want;
  };
  // The last piece holds whatever is left, and an exact multiple adds no empty piece: six
  // characters cut by 3 give two pieces. The empty text still gives one empty piece. Integers are
  // cut by their digits into WORT pieces, and umlauts count as single characters.
  const std::vector<K> cases{
      {Txt("abcdefg"), Z(3), "List(TEXT){\"abc\"; \"def\"; \"g\"}"},
      {Txt("abcdef"), Z(3), "List(TEXT){\"abc\"; \"def\"}"},
      {Txt(""), Z(3), "List(TEXT){\"\"}"},
      {Z(12345), Z(2), "List(WORT){'12'; '34'; '5'}"},
      {W("Wort"), Z(10), "List(WORT){'Wort'}"},
      {Txt("äöüß"), Z(3), "List(TEXT){\"äöü\"; \"ß\"}"},
      {Tg("A", Txt("ab")), Z(1), "A:List(TEXT){\"a\"; \"b\"}"},
  };
  for (const K& k : cases) EXPECT_EQ(str(Tab_oper::cut_t(k.t, k.n)), k.want) << str(k.t);
  // The count must be a bare integer. Even a tagged one is refused, in contrast to the separator
  // of split_t.
  for (const Tabment& n : {Tg("N", Z(3)), P(3.0), Txt("3"), Empty_t}) {
    EXPECT_EQ(text_of_failure([&] { Tab_oper::cut_t(Txt("abc"), n); }, "none"), "Keine Zahl in cut ") << str(n);
    EXPECT_EQ(text_of_failure([&] { Tab_oper::cutsplit_t(Txt("abc"), n); }, "none"), "Keine Zahl in cut ");
  }
}

// A count below 1 would never use a text up: it is refused.
TEST(Cut, CountBelowOneFails) {
  for (const int64_t n : {0, -1}) {
    EXPECT_EQ(text_of_failure([&] { Tab_oper::cut_t(Txt("abc"), Z(n)); }, "none"),
              "Anzahl in cut muss mindestens 1 sein");
    // The count is checked for the empty text too, although there would be nothing to cut.
    EXPECT_EQ(text_of_failure([&] { Tab_oper::cut_t(Txt(""), Z(n)); }, "none"),
              "Anzahl in cut muss mindestens 1 sein");
    EXPECT_EQ(text_of_failure([&] { Tab_oper::cutsplit_t(Txt("a b"), Z(n)); }, "none"),
              "Anzahl in cutsplit muss mindestens 1 sein");
  }
  // The string functions refuse the count themselves, so direct callers get the same error as
  // those going through a Tabment.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Fehler>([&] { Tab_oper::cut_str("abc", 0); }), "Anzahl in cut muss mindestens 1 sein");
  EXPECT_EQ(test_builders::text_of_failure<Velk::Fehler>([&] { Tab_oper::cutsplit_str("abc", 0); }), "Anzahl in cutsplit muss mindestens 1 sein");
}

TEST(Cutsplit, BreaksAfterBlanks) {
  using V = std::vector<std::string>;
  // Pieces hold at most the given number of characters and end after a blank where possible. With
  // 8, the window "Hallo sc" breaks after its blank, and the next piece starts at "schöne ".
  // Blanks at both ends of the whole text are dropped.
  EXPECT_EQ(Tab_oper::cutsplit_str("  Hallo schöne Welt  ", 8), (V{"Hallo ", "schöne ", "Welt"}));
  // Without a blank in the window the text is cut hard at the limit. In the next case the tab
  // offers no break, so "ab", tab and "cd" stay together as five characters.
  EXPECT_EQ(Tab_oper::cutsplit_str("abcdefghij", 4), (V{"abcd", "efgh", "ij"}));
  EXPECT_EQ(Tab_oper::cutsplit_str("ab\tcd ef", 5), (V{"ab\tcd", "ef"}));
  // A text of white space alone gives no pieces, whereas cut gives one empty piece for an empty
  // text.
  EXPECT_EQ(Tab_oper::cutsplit_str(" \r\n ", 3), V{});
  EXPECT_EQ(str(Tab_oper::cutsplit_t(Txt("   "), Z(3))), "List(TEXT){}");
  EXPECT_EQ(str(Tab_oper::cutsplit_t(Z(123456), Z(4))), "List(WORT){'1234'; '56'}");
}

TEST(Cut, InvalidUtf8StaysInsideTheText) {
  // A lead byte at the end announces more bytes than the text has.
  const std::string cut_short = std::string("ab") + '\xE2';
  // The cut-off lead byte counts as one character, so position 3 returns just that byte and reads
  // nothing behind it.
  EXPECT_EQ(str(Tab_oper::subtext_t_def1(Txt(cut_short), Z(3), Z(5))), "\"\xE2\"");
  // E2 announces two more bytes, but F0 is not swallowed as one of them; each becomes its own
  // piece.
  EXPECT_EQ(Tab_oper::cut_str(cut_short + "\xF0", 1), (std::vector<std::string>{"a", "b", "\xE2", "\xF0"}));
  // F0 announces a longer character, yet the closing bracket after it must still be found.
  EXPECT_EQ(Tab_oper::hsubstr2_t("[\xF0]", "[", "]"), "\xF0");
  EXPECT_EQ(str(Tab_oper::text_end_t(Txt(cut_short), Z(-1))), "\"\xE2\"");
}

TEST(Addtag, TagsListElements) {
  // The element scheme is replaced by the new name, also in a list without elements.
  EXPECT_EQ(str(Tab_oper::addtag_t("N", Li(I("ZAHL"), {Z(1), Z(2)}))), "List(N){N:1; N:2}");
  EXPECT_EQ(str(Tab_oper::addtag_t("N", Li(I("ZAHL"), {}))), "List(N){}");
  for (const Tabment& t : {Li(Set, Z_s, {Z(1)}), Tr(Bag, Z_s, {Z(1), Z(2)}), Z(1)}) {
    EXPECT_EQ(text_of_failure([&] { Tab_oper::addtag_t("N", t); }, "none"), "addtag_t");
  }
  // Empty pieces are kept at both ends here, where htextcut drops the leading one and split_t the
  // trailing one.
  EXPECT_EQ(Tab_oper::split_str1(",a,,b,", ","), (std::vector<std::string>{"", "a", "", "b", ""}));
  EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { Tab_oper::split_str1("a", ""); }), "index out of bounds");
}

// ------------------------------------------------------------ trim, ends, search, case

TEST(TrimAndCase, TextAtomsOnly) {
  const Tabment t = Tu({Txt("  ab c\t"), W("\r\fx\n"), O(" 1.2 "), Z(5), Tg("A", Txt(" y "))});
  // White space goes from both ends, including carriage return and form feed, while the inner
  // blank stays. The walk reaches texts inside tuples and tags.
  EXPECT_EQ(str(Tab_oper::trim_t(t)), "[\"ab c\"; 'x'; #1.2; 5; A:\"y\"]");
  // Case changes touch ASCII letters and leave the others alone, so Ä stays upper case here and ß
  // stays as it is below.
  EXPECT_EQ(str(Tab_oper::lower_t(Tu({Txt("ÄBC"), W("XyZ"), O("A.1")}))), "[\"Äbc\"; 'xyz'; #A.1]");
  EXPECT_EQ(str(Tab_oper::upper_t(Tu({Txt("straße"), W("ab")}))), "[\"STRAßE\"; 'AB']");
  const Tabment same = Txt("ab");
  // The nodes are compared, not the texts: an operand with nothing to trim must come back as the
  // same node instead of an equal copy.
  EXPECT_EQ(Tab_oper::trim_t(same).node(), same.node());
}

TEST(TextEnd, BySignOfTheCount) {
  struct K {
    int64_t n;
    const char* want;
  };
  // A positive number is the position where the result begins, so 3 gives "llo"; a negative one is
  // a count from the end, so -2 gives "lo". Past the end in either direction the whole text
  // returns, and 0 gives an empty text.
  const std::vector<K> cases{{1, "\"Hallo\""}, {3, "\"llo\""}, {5, "\"o\""},    {6, "\"Hallo\""},
                             {0, "\"\""},      {-2, "\"lo\""}, {-5, "\"Hallo\""}, {-9, "\"Hallo\""}};
  for (const K& k : cases) EXPECT_EQ(str(Tab_oper::text_end_t(Txt("Hallo"), Z(k.n))), k.want) << k.n;
  EXPECT_EQ(str(Tab_oper::text_end_t(Txt("Hallo"), Tg("A", Tg("B", Z(3))))), "\"llo\"");
  EXPECT_EQ(str(Tab_oper::text_end_t(Tu({W("abc"), Z(12345)}), Z(2))), "['bc'; 12345]");
  EXPECT_EQ(str(Tab_oper::text_end_t(Tg("T", Txt("Ärger")), Z(-3))), "T:\"ger\"");
  for (const Tabment& n : {Empty_t, P(2.0), Tu({Z(1), Z(2)})}) {
    EXPECT_EQ(text_of_failure([&] { Tab_oper::text_end_t(Txt("Hallo"), n); }, "none"), "text_end nicht definiert");
  }
  // Here a positive number counts characters from the end, so 2 gives "lo" where text_end_t would
  // start at position 2. A count that is a text leaves the operand unchanged instead of failing.
  EXPECT_EQ(str(Tab_oper::text_endminus_t(Txt("Hallo"), Z(-1))), "\"\"");
  EXPECT_EQ(str(Tab_oper::text_endminus_t(Txt("Hallo"), Z(2))), "\"lo\"");
  EXPECT_EQ(str(Tab_oper::text_endminus_t(Txt("Hallo"), Z(7))), "\"Hallo\"");
  EXPECT_EQ(str(Tab_oper::text_endminus_t(Txt("Hallo"), Txt("2"))), "\"Hallo\"");
  EXPECT_EQ(str(Tab_oper::text_end_t(O("1.2.3"), Z(2))), "#1.2.3");
}

TEST(Textindex, BytePositions) {
  struct K {
    const char* s;
    const char* u;
    int64_t want;
  };
  // The result is the first byte position counted from 1, or 0 if nothing is found or the search
  // text is empty. In "äb" the b is at 3 because ä takes two bytes, so the result is not a
  // character position for subtext. "ac" in "xab" covers a match that begins but runs into the
  // end.
  const std::vector<K> cases{{"Hallo", "ll", 3}, {"Hallo", "o", 5}, {"Hallo", "x", 0}, {"Hallo", "Hallo!", 0},
                             {"Hallo", "", 0},   {"xab", "ac", 0},  {"äb", "b", 3}};
  for (const K& k : cases) {
    EXPECT_EQ(Tab_oper::textindex(k.s, k.u), k.want) << k.s << " " << k.u;
    EXPECT_EQ(str(Tab_oper::textindex_t(Txt(k.s), W(k.u))), std::to_string(k.want));
  }
  EXPECT_EQ(str(Tab_oper::textindex_t(Tg("A", W("Hallo")), Tg("B", Txt("l")))), "3");
  EXPECT_EQ(str(Tab_oper::textindex_t(Tu({Txt("a"), Txt("b")}), Txt("a"))), "_");
  EXPECT_EQ(str(Tab_oper::textindex_t(Z(123), Txt("2"))), "_");
  EXPECT_EQ(Tab_oper::textindex0("Hallo", "l"), 3);
  // The inner search signals a miss by an exception, which textindex reports as 0.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Not_found>([&] { Tab_oper::textindex0("Hallo", "x"); }), "");
}

}  // namespace
