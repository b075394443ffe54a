// The scheme-text reader: what texts read as, that it reads back the scheme
// writer's texts, its failures, its guard against deep nesting, and the small
// text tests it is built from.
#include "core/scheme/scheme_read.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/util/trace.hpp"
#include "../test_builders.hpp"

using namespace Types;
using namespace Types_util;
using namespace Scheme_util;

namespace {

scheme I(const std::string& n) { return Inj(n); }
scheme T(std::vector<scheme> l) { return Tuple_s(std::move(l)); }
scheme A(std::vector<scheme> l) { return Alternate_s(std::move(l)); }
scheme C(collsym c, scheme s) { return Coll_s(c, std::move(s)); }
// Constructor notation is used for failure messages because it names each node; the compact text
// would print a tuple of one and its bare member alike.
std::string show(const scheme& s) { return string_of_scheme5(s); }

// Runs f, expecting Fehler with text `msg` and the line `printed` on stdout.
template <class F>
void expect_fehler_printing(F f, const std::string& msg, const std::string& printed) {
  // Message and stdout text are compared as one value, so a reader that throws the right error but
  // prints another line still fails.
  EXPECT_EQ(test_builders::printed_failure(f), (test_builders::Printed_failure{msg, printed}));
}

// Neither "," nor "|" binds tighter: the rightmost one outside parentheses splits the text. So
// "A,B|C" is an alternate whose first branch is the tuple A,B, while "A|B,C" is a tuple whose
// first part is the alternate A|B. A symbol glued to a name takes that name alone; one after a
// blank, or after a closing parenthesis that has content, takes everything before it at that
// level.
TEST(GetScheme, ReadsTexts) {
  const scheme a = I("A"), b = I("B"), c = I("C"), d = I("D");
  const struct {
    const char* text;
    scheme want;
  } cases[] = {
      {"", Empty_s},
      {"   ", Empty_s},
      {"()", Empty_s},
      {"ZAHL", I("ZAHL")},
      {"A B", I("AB")},
      {"MIXE", I("MIXE")},
      {"MIX", I("MIX")},
      {"A\r", I("A\r")},
      {"ZAHLm", C(Set, I("ZAHL"))},
      {"ZAHL m", C(Set, I("ZAHL"))},
      {"ZAHL#m##", C(Set, I("ZAHL"))},
      {"ZAHL?", C(S1, I("ZAHL"))},
      {"ZAHL ?", C(S1, I("ZAHL"))},
      {"Am-", C(Set_minus, a)},
      {"NAMEl-", C(List_minus, I("NAME"))},
      {"A b-", C(Bag_minus, a)},
      {"()m", C(Set, Empty_s)},
      {"() m", C(Set, Empty_s)},
      {"#m##", C(Set, Empty_s)},
      {"(NAME, ZAHL) m", C(Set, T({I("NAME"), I("ZAHL")}))},
      {"NAME, (TEL) l", C(List, T({I("NAME"), I("TEL")}))},
      {"NAME, (TEL l)", T({I("NAME"), C(List, I("TEL"))})},
      {"A,(B,C m)", T({a, C(Set, T({b, c}))})},
      {"(A,B)b-", C(Bag_minus, T({a, b}))},
      {"A,B#m##", C(Set, T({a, b}))},
      {"(A|B),C", T({A({a, b}), c})},
      {"A|B,C", T({A({a, b}), c})},
      {"A,B|C", A({T({a, b}), c})},
      {"A|(B,C)", A({a, T({b, c})})},
      {"(B,C)|A", A({T({b, c}), a})},
      {"A,(B,C)", T({a, b, c})},
      {"((A))", a},
      {"(A)", a},
      {"(A,B)|(C,D)", A({T({a, b}), T({c, d})})},
      {"A|()", A({a, Empty_s})},
      {"A|B|C", A({a, b, c})},
      {"A,B,C,D", T({a, b, c, d})},
      {"NAME,(TEL l,FAX s)m",
       C(Set, T({I("NAME"), C(AnySet, T({C(List, I("TEL")), I("FAX")}))}))},
      // "()" with the symbol glued to it is a collection of nothing on its
      // own; set off by a blank, the symbol takes all before it.
      {"A,()m", T({a, C(Set, Empty_s)})},
      {"A,() m", C(Set, a)},
      {"A,()m l", C(List, T({a, C(Set, Empty_s)}))},
      {"A,()l-", T({a, C(List_minus, Empty_s)})},
      {"A,( )m", C(Set, a)},
  };
  // The comparison is on structure, so these texts need not be what the writer would produce.
  // "A,() m" shows two reductions: the empty part drops out of the tuple, then the tuple of one
  // collapses to A, leaving a set of A. An alternate keeps its empty branch, as in "A|()".
  for (const auto& k : cases) {
    const scheme got = get_scheme(k.text);
    EXPECT_TRUE(equal_s(got, k.want)) << "«" << k.text << "» gave " << show(got);
  }
}

// What the writer writes, the reader gives back (in normal form), also for
// alternates whose alternatives are tuples or collections of tuples.
TEST(GetScheme, ReadsBackTheWritersText) {
  const scheme a = I("A"), b = I("B"), c = I("C");
  const std::vector<scheme> schemes{
      Empty_s,
      I("ZAHL"),
      C(Set, I("ZAHL")),
      C(List_minus, I("NAME")),
      C(S1, I("WERT")),
      C(Set, Empty_s),
      C(Bag, T({a, b})),
      C(AnySet, C(Set, a)),
      C(List, C(Bag_minus, T({a, C(S1, b)}))),
      T({a, b, c}),
      T({a, C(Set, b), c}),
      T({C(Set, Empty_s), a}),
      T({a, C(List, T({b, c}))}),
      T({C(Set, T({a, b})), C(Bag, c)}),
      T({a, C(Any, T({b, C(Set_minus, T({c, I("D")}))}))}),
      C(Set, T({I("NAME"), C(AnySet, T({C(List, I("TEL")), I("FAX")}))})),
      A({a, b}),
      T({A({a, b}), c}),
      T({a, A({b, c})}),
      C(Set, A({a, C(List, b)})),
      A({C(Set, a), C(Bag, b)}),
      A({a, T({b, c})}),
      A({T({a, b}), c}),
      A({a, C(List, T({b, c}))}),
      T({I("001ZAHL"), I("002TEXT"), C(Set, T({I("003NAME_2"), I("004-")}))}),
  };
  for (const scheme& s : schemes) {
    const std::string text = string_of_scheme(s);
    const scheme got = get_scheme(text);
    // Text can hold less structure than the scheme it came from, since a tuple inside a tuple is
    // written flat. The result is therefore compared with normal_s(s), not with s itself.
    EXPECT_TRUE(equal_s(got, normal_s(s)))
        << show(s) << " written «" << text << "» read " << show(got);
  }
}

// Collections of nothing beside other parts: the writer glues "()" to the
// symbol at the head of a tuple, after another collection, inside a
// collection and in an alternate, and brackets it after a plain component.
// Each text reads as its scheme and that scheme is written as the text.
TEST(GetScheme, CollectionsOfNothingBesideOtherParts) {
  // In "C,(() l),()l l" the first empty list follows the plain name C, so it is bracketed with a
  // blank inside; the second follows a collection, so it is glued. The final " l" then takes all
  // three parts. Without those brackets, "C,() l" would read as a list of C alone.
  const scheme a = I("A"), c = I("C");
  const scheme nl = C(List, Empty_s), nm = C(Set, Empty_s);
  const struct {
    const char* text;
    scheme s;
  } cases[] = {
      {"C,(() l),()l l", C(List, T({c, nl, nl}))},
      {"A,(() m),()m", T({a, nm, nm})},
      {"A,(() m),()m,C", T({a, nm, nm, c})},
      {"()m,A", T({nm, a})},
      {"()l,C l", C(List, T({nl, c}))},
      {"()l,()l", T({nl, nl})},
      {"Al,()m", T({C(List, a), nm})},
      {"Al,()l,C", T({C(List, a), nl, c})},
      {"C,ZAHLl,()l l", C(List, T({c, C(List, I("ZAHL")), nl}))},
      {"Al,()?", T({C(List, a), C(S1, Empty_s)})},
      {"Al,()b-", T({C(List, a), C(Bag_minus, Empty_s)})},
      {"()l l", C(List, nl)},
      {"()m l", C(List, nm)},
      {"C,(()l l) l", C(List, T({c, C(List, nl)}))},
      {"(()l l),C", T({C(List, nl), c})},
      {"(A|()m)", A({a, nm})},
      {"(()l|A)", A({nl, a})},
  };
  for (const auto& k : cases) {
    const scheme got = get_scheme(k.text);
    EXPECT_TRUE(equal_s(got, k.s)) << "«" << k.text << "» gave " << show(got);
    // Spelling matters in this direction: every blank and bracket must match, which the structural
    // check above cannot notice.
    EXPECT_EQ(string_of_scheme(k.s), k.text) << show(k.s);
  }
}

// The printed line is the piece that could not be read, in the form it had by then. That is why "Y
// a-" appears as "Y#a-#": the symbol was already rewritten, although "a-" names no collection.
TEST(GetScheme, Failures) {
  expect_fehler_printing([] { get_scheme("Name"); }, "getschem", "Name\n");
  expect_fehler_printing([] { get_scheme("12"); }, "getschem", "12\n");
  expect_fehler_printing([] { get_scheme("(A"); }, "getschem", "(A\n");
  // the right-hand part is read first, so it is the one reported
  expect_fehler_printing([] { get_scheme("X,Y a-"); }, "getschem", "Y#a-#\n");
  expect_fehler_printing([] { get_scheme("bad,Worse"); }, "getschem", "Worse\n");
  // A surplus closing parenthesis ends differently from a missing one: the search for its partner
  // runs off the text and raises Invalid_argument, with no "getschem" failure.
  for (const char* text : {"A)", ")", "(A))"}) {
    EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { get_scheme(text); }), "index out of bounds")
        << text;
  }
}

TEST(GetScheme, DeepNesting) {
  // Redundant parentheses are peeled in a loop, however many there are.
  const int n = 100000;
  EXPECT_TRUE(equal_s(get_scheme(std::string(n, '(') + "A" + std::string(n, ')')), I("A")));

  // A wide header stays flat.
  std::string wide = "C0";
  // The loop starts at 1 because C0 is already in the text; it ends with 20000 names, the last
  // being C19999.
  for (int i = 1; i < 20000; ++i) wide += ",C" + std::to_string(i);
  const scheme w = get_scheme(wide);
  // This must be an ASSERT: the lines below take the tuple's members and index the last one, which
  // makes sense only for a tuple.
  ASSERT_EQ(w.kind(), scheme_kind::Tuple_s);
  EXPECT_EQ(w.schemes().size(), 20000u);
  EXPECT_TRUE(equal_s(w.schemes()[19999], I("C19999")));

  // Real nesting beyond the limit ends the request, not the process.
  std::string deep;
  // Each "A,(" puts the parentheses behind a name, so they do not enclose the whole text and
  // cannot be peeled in the loop. A short text of this shape, "A,(B,C)", ends up as a flat tuple,
  // but reading it still descends one level per parenthesis.
  for (int i = 0; i < 50000; ++i) deep += "A,(";
  deep += "B" + std::string(50000, ')');
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { get_scheme(deep); }), "get_scheme");
  std::string marks = "A";
  // Nesting needs no parentheses: each " m" wraps everything before it in another set, giving
  // 50000 levels here.
  for (int i = 0; i < 50000; ++i) marks += " m";
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { get_scheme(marks); }), "get_scheme");
}

// A trailing symbol becomes a four-character mark plus a blank: "#", the letter, "-" or "#", then
// "#". It counts as a symbol only after a space or a closing parenthesis, so the m in "(A,m)" and
// the one after a tab stay as they are. An empty text comes back as one blank, so callers cannot
// expect it to stay empty.
TEST(SchemeText, SymbolRewriteAndBlanks) {
  const struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"(NAME, ZAHL) m", "(NAME, ZAHL)#m## "},
      {"A, B l-", "A, B#l-# "},
      {"A)m", "A)#m## "},
      {"A)m-", "A)#m-# "},
      {"(A,m)", "(A,m)"},
      {"A\tm", "A\tm"},
      {"X a-", "X#a-# "},
      {"A ?", "A#?## "},
      {"", " "},
      {"A", "A"},
  };
  for (const auto& k : cases) EXPECT_EQ(addkreuz(k.in), k.want) << k.in;
  // A carriage return is not treated as a blank, which is why get_scheme reads "A\r" as a name
  // that includes it.
  EXPECT_EQ(elim_blank(" a\tb\nc\rd "), "abc\rd");
}

TEST(SchemeText, TagAndCollectionNames) {
  // Digits may begin a tag but cannot make up all of it: "001ZAHL" is read as a name elsewhere,
  // while "12" is refused below.
  for (const char* s : {"ZAHL", "NAME_2", "A1", "_", "-", "A-B", "A\r", "\xC3\x84"})
    EXPECT_TRUE(istag(s)) << s;
  for (const char* s : {"Name", "12", "A B", "", "A,B", "A#", "A?", "(A)", "\t", "1\r2"})
    EXPECT_FALSE(istag(s)) << s;

  // The part before the symbol must itself be a tag, so "12m" and a lone "m" are refused below.
  // "A-" is refused too, since a minus without a letter is just part of the name.
  for (const char* s : {"ZAHLm", "NAMEl-", "WERT?", "Xa", "Xs", "Xb-"})
    EXPECT_TRUE(iscollname(s)) << s;
  for (const char* s : {"ZAHL", "m", "Am+", "A-", "12m", "Xx", "Xa-b"})
    EXPECT_FALSE(iscollname(s)) << s;
  EXPECT_EQ(namestr("ZAHLm"), "ZAHL");
  EXPECT_EQ(namestr("NAMEl-"), "NAME");

  const struct {
    const char* letter;
    const char* mark;
    collsym sym;
  } forms[] = {{"m", "#m##", Set},       {"b", "#b##", Bag},       {"l", "#l##", List},
               {"?", "#?##", S1},        {"a", "#a##", Any},       {"s", "#s##", AnySet},
               {"m-", "#m-#", Set_minus}, {"b-", "#b-#", Bag_minus}, {"l-", "#l-#", List_minus}};
  // The short form and the mark are separate vocabularies: each predicate must accept its own
  // spelling and reject the other. Adding a symbol means adding a row with both.
  for (const auto& f : forms) {
    EXPECT_EQ(collsym_def1(f.letter), f.sym);
    EXPECT_EQ(collsym_(std::string("NAME") + f.letter), f.sym);
    EXPECT_TRUE(iscollsym(f.letter));
    EXPECT_TRUE(iscollsym3(f.mark));
    EXPECT_FALSE(iscollsym(f.mark));
    EXPECT_FALSE(iscollsym3(f.letter));
    EXPECT_EQ(iscollsym_any(f.sym), f.sym == Any || f.sym == AnySet);
  }
  // Only m, b and l have a minus form, and letters are case-sensitive, so "a-" and "M" fail like
  // an unknown letter.
  for (const char* bad : {"x", "a-", "", "M"}) {
    EXPECT_EQ(test_builders::text_of_failure([&] { collsym_def1(bad); }), "kein Kollektionsymbol") << bad;
  }
}

TEST(SchemeText, PositionsAndHalves) {
  const std::string s = "(a(b)c)";
  // From position 5 the search goes left, skips the inner pair at 4 and 2, and stops at 0. From 3
  // it starts inside that pair and stops at 2. index_closing mirrors this to the right.
  EXPECT_EQ(index_opening(s, 5), 0);
  EXPECT_EQ(index_opening(s, 3), 2);
  EXPECT_EQ(index_closing(s, 1), 6);
  EXPECT_EQ(index_closing(s, 3), 4);
  EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { index_opening("a)", 0); }), "index out of bounds");
  EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>([&] { index_closing("(a", 1); }), "index out of bounds");

  EXPECT_EQ(string_indexr("a,b,c", ','), 3);
  // The two searches report a missing character differently: -1 from the right, 9999999 from the
  // left. A caller must test for the value that belongs to the search it used.
  EXPECT_EQ(string_indexr("", ','), -1);
  EXPECT_EQ(string_index("a,b,c", ','), 1);
  EXPECT_EQ(string_index("abc", ','), 9999999);

  const std::vector<int> l{1, 2, 3, 4, 5, 6};
  EXPECT_EQ(firsthalf(l), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(secondhalf(l), (std::vector<int>{4, 5, 6}));
  EXPECT_TRUE(firsthalf(std::vector<int>{}).empty());
  // The unary plus turns each lambda into a plain function pointer; without it the two would have
  // different types and could not share one braced list.
  for (const auto& f : {+[](const std::vector<int>& x) { return firsthalf(x); },
                        +[](const std::vector<int>& x) { return secondhalf(x); }}) {
    // An odd count is refused by both halves instead of being rounded, while an empty list counts
    // as even and passes.
    EXPECT_EQ(test_builders::text_of_failure([&] { f({1, 2, 3}); }), "ungerade Anzahl von Komponenten");
  }
}

}  // namespace
