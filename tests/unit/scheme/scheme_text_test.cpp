/*
 * Checks how schemes, and the dtds, paths and collection symbols around them, are turned into
 * text. Most tests walk a table of values and compare the exact string, since blanks and brackets
 * carry meaning. A scheme has three renderings: the compact text, a constructor notation that
 * shows every node, and a list of pieces that is first split and then merged. The merged pieces
 * also fill the TYPE column when a dtd is turned into a table.
 */
#include "core/scheme/scheme_text.hpp"

#include <gtest/gtest.h>

#include "core/util/base/exn.hpp"
#include "../test_builders.hpp"

namespace {

using namespace Types;
using Scheme_util::concat_comma;
using Scheme_util::list_of_scheme;
using Scheme_util::string_of_scheme;
using Scheme_util::string_of_scheme5;

scheme I(const std::string& n) { return Inj(n); }

// The text is both the expected result and the label printed on failure, so a row needs no
// separate name.
struct Case {
  scheme s;
  std::string text;
};

// A symbol is glued to a single name ("Al") but set off by a blank after a tuple or another
// collection ("Al m"). Because a set-off symbol covers everything before it, a collection of a
// tuple is bracketed when it has neighbours: "A,(B,C b)" keeps A out of the bag. An empty tuple
// writes nothing, unlike Empty_s, which writes "()".
TEST(SchemeText, WrittenExamples) {
  const std::vector<Case> cases = {
      {Empty_s, "()"},
      {Mixe_s, "MIXE"},
      {Mix_s, "MIX"},
      {I("A"), "A"},
      {Tuple_s({}), ""},
      {Tuple_s({I("A")}), "A"},
      {Coll_s(Set, Tuple_s({I("SELECT"), I("TYPE"), Coll_s(List, I("STYLE"))})),
       "SELECT,TYPE,STYLEl m"},
      {Coll_s(List, Tuple_s({I("A"), I("B")})), "A,B l"},
      {Tuple_s({I("A"), Coll_s(Bag, Tuple_s({I("B"), I("C")}))}), "A,(B,C b)"},
      {Tuple_s({Coll_s(Set, Tuple_s({I("X"), I("Y")})), I("Z")}), "(X,Y m),Z"},
      {Coll_s(Set, Coll_s(List, I("A"))), "Al m"},
      {Coll_s(Set, Alternate_s({I("A"), I("B")})), "(A|B) m"},
      {Alternate_s({I("A"), Tuple_s({I("B"), I("C")})}), "(A|(B,C))"},
      {Alternate_s({I("A"), Coll_s(List, Tuple_s({I("B"), I("C")}))}), "(A|(B,C l))"},
      {Tuple_s({I("A"), Coll_s(Set, Empty_s), Coll_s(Set, Empty_s)}), "A,(() m),()m"},
      {Tuple_s({Tuple_s({I("A"), I("B")}), I("C")}), "A,B,C"},
      {Coll_s(Set, Empty_s), "()m"},
      {Tuple_s({Coll_s(Set, Empty_s), I("A")}), "()m,A"},
      {Coll_s(List, Mixe_s), "MIXE l"},
      {Coll_s(S1, I("A")), "A?"},
      {Coll_s(Set_minus, I("A")), "Am-"},
      {Coll_s(Bag_minus, I("A")), "Ab-"},
      {Coll_s(List_minus, I("A")), "Al-"},
      {Coll_s(Any, I("A")), "Aa"},
      {Coll_s(AnySet, I("A")), "As"},
      // a collection after a collection inside a tuple starts a new step
      {Tuple_s({Coll_s(List, I("A")), Coll_s(Bag, Tuple_s({I("B"), I("C")})), I("D")}),
       "Al,(B,C b),D"},
  };
  for (const auto& c : cases) EXPECT_EQ(string_of_scheme(c.s), c.text) << c.text;
}

// Nothing is simplified in this notation. Members are separated by ";", and a blank stands before
// the bracket of an alternate but not before that of a tuple.
TEST(SchemeText, ConstructorNotation) {
  const std::vector<Case> cases = {
      {Empty_s, "Empty_s"},
      {Coll_s(Set, Tuple_s({I("A"), I("B")})), "Coll_s(Set,Tuple_s[Inj \"A\";Inj \"B\"])"},
      {Alternate_s({I("A"), Mix_s}), "Alternate_s [Inj \"A\";Mix_s]"},
      {Coll_s(List_minus, Mixe_s), "Coll_s(List_minus,Mixe_s)"},
  };
  for (const auto& c : cases) EXPECT_EQ(string_of_scheme5(c.s), c.text) << c.text;
}

TEST(SchemeText, SplitAndMergedPieces) {
  using V = std::vector<std::string>;
  // In the merged form a comma joins the piece before it and an opening bracket the piece after
  // it, so "(", "A", "," become "(A,". The closing " m)" stays separate unless it directly follows
  // the bracket, as in "( m)". An alternate has empty pieces at its ends where a collection has
  // brackets, and merging keeps them.
  struct Split {
    scheme s;
    V raw;
    V merged;
  };
  const std::vector<Split> cases = {
      {Empty_s, {}, {}},
      {Coll_s(Set, Empty_s), {"(", " m)"}, {"( m)"}},
      {Coll_s(Set, Tuple_s({I("A"), I("B")})), {"(", "A", ",", "B", " m)"}, {"(A,", "B", " m)"}},
      {Tuple_s({I("A"), Coll_s(List, I("B")), I("C")}), {"A", ",", "Bl", ",", "C"},
       {"A,", "Bl,", "C"}},
      {Alternate_s({I("A"), I("B")}), {"", "A", "|", "B", ""}, {"", "A", "|", "B", ""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(list_of_scheme(c.s), c.raw);
    // The merge starts from the table's raw pieces, not from the result above, so an error in
    // splitting does not show up here as well.
    EXPECT_EQ(concat_comma(c.raw), c.merged);
  }
  const auto l = Scheme_util::scheme_to_list_str(Coll_s(Set, Tuple_s({I("A"), I("B")})));
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0].el().as_text(), "(A,");
}

// The kind of the contents follows the number of entries: Empty_c for none, One_c for one, List_c
// for two. Code that reads such a table must check the kind before it picks an accessor, as the
// ASSERT lines do here.
TEST(SchemeText, DtdAsTabment) {
  const Tabment empty = Scheme_util::dtd_to_tabment({});
  EXPECT_EQ(empty.coll_sym(), List);
  EXPECT_EQ(empty.coll_contents().kind(), tabc_kind::Empty_c);
  // The column scheme is present even when there are no rows.
  EXPECT_EQ(string_of_scheme(empty.coll_scheme()), "TAG,TYPE");

  const Tabment one = Scheme_util::dtd_to_tabment({{"TABMENT", Coll_s(Set, I("a"))}});
  ASSERT_EQ(one.coll_contents().kind(), tabc_kind::One_c);
  const Tabment& row = one.coll_contents().one();
  EXPECT_EQ(row.tuple()[0].tag_name(), "TAG");
  EXPECT_EQ(row.tuple()[0].tag_tbt().el().kind(), value_kind::Stringi_v);
  EXPECT_EQ(row.tuple()[0].tag_tbt().el().as_text(), "TABMENT");
  const Tabment& type = row.tuple()[1].tag_tbt();
  // The TYPE cell is itself a collection, even when the scheme fits in a single piece.
  EXPECT_EQ(type.coll_contents().one().el().as_text(), "am");

  const Tabment two = Scheme_util::dtd_to_tabment(
      {{"TABMENT", Coll_s(Set, Tuple_s({I("a"), I("b")}))}, {"a", I("ZAHL")}});
  ASSERT_EQ(two.coll_contents().kind(), tabc_kind::List_c);
  EXPECT_EQ(two.coll_contents().list().count, 2);
  const Tabment& pieces = two.coll_contents().list().elems[0].tuple()[1].tag_tbt();
  // Three is the merged count, for "(a,", "b" and " m)"; the unmerged list would have five pieces.
  EXPECT_EQ(pieces.coll_contents().list().count, 3);
}

// Each step writes its name and then its own separator: Mchild adds "/", Mdesc adds "//", Mleaf
// adds nothing. The first path thus grows as "/", "a/", "b//", "c". A child step with an empty
// name still writes its slash, which gives three in a row in "a///b".
TEST(SchemeText, Paths) {
  const auto path = [](std::vector<mstep> s) { return std::make_shared<std::vector<mstep>>(s); };
  using K = mstep_kind;
  EXPECT_EQ(Scheme_util::string_from_mpath(path({{K::Mslash, ""}, {K::Mchild, "a"},
                                                {K::Mdesc, "b"}, {K::Mleaf, "c"}})),
            "/a/b//c");
  EXPECT_EQ(Scheme_util::string_from_mpath(path({{K::Mdot, ""}, {K::Mleaf, "x*"}})), "./x*");
  EXPECT_EQ(Scheme_util::string_from_mpath(path({{K::Mdotdesc, ""}, {K::Mleaf, "x"}})), ".//x");
  EXPECT_EQ(Scheme_util::string_from_mpath(
                path({{K::Mdesc, "a"}, {K::Mchild, ""}, {K::Mleaf, "b"}})),
            "a///b");
  EXPECT_EQ(Scheme_util::string_from_mpath(path({{K::Mempty, ""}, {K::Mleaf, "a"}})), "a");
  EXPECT_EQ(Scheme_util::string_from_mpath(path({})), "");
}

TEST(SchemeText, CollectionSymbols) {
  const std::vector<std::string> shorts = {"m", "b", "l", "?", "a", "s", "m-", "b-", "l-"};
  const std::vector<std::string> codes = {"#m##", "#b##", "#l##", "#?##", "#a##",
                                          "#s##", "#m-#", "#b-#", "#l-#"};
  for (size_t i = 0; i < shorts.size(); ++i) {
    // The index is cast straight to collsym, so both lists must keep the order of the enum's
    // values.
    const auto c = static_cast<collsym>(i);
    EXPECT_EQ(Scheme_util::string_of_coll_sym(c), shorts[i]);
    EXPECT_EQ(Scheme_util::collsym3(codes[i]), c);
  }
  for (const char* bad : {"#m#", "m", "#x##", "#M##", ""}) {
    EXPECT_EQ(test_builders::text_of_failure([&] { Scheme_util::collsym3(bad); }), "kein Kollektionsymbol") << bad;
  }
}

TEST(SchemeText, DtdText) {
  EXPECT_EQ(Scheme_util::string_of_dtd({}), "[]");
  EXPECT_EQ(Scheme_util::string_of_dtd({{"a", I("ZAHL")}}), "[\"a\",Inj \"ZAHL\"]");
  const dtd d = {{"TABMENT", Coll_s(Set, I("a"))}, {"a", I("ZAHL")}};
  EXPECT_EQ(Scheme_util::string_of_dtd(d),
            "[\"TABMENT\",Coll_s(Set,Inj \"a\");\n\"a\",Inj \"ZAHL\"]");
  // The second argument replaces only what follows the semicolon between entries, a newline by
  // default; the semicolon itself stays.
  EXPECT_EQ(Scheme_util::string_of_dtd(d, " "),
            "[\"TABMENT\",Coll_s(Set,Inj \"a\"); \"a\",Inj \"ZAHL\"]");
}

TEST(SchemeText, HostileNestingEndsWithStackOverflow) {
  scheme s = I("A");
  // Each pass adds two levels, a tuple and the list around it. The scheme is built in a loop, so
  // the depth is first met by the writers, and each of the three must stop with an exception that
  // can be caught.
  for (int i = 0; i < 20000; ++i) s = Coll_s(List, Tuple_s({s, I("B")}));
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { string_of_scheme(s); }), "scheme text: nesting too deep");
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { string_of_scheme5(s); }), "scheme text: nesting too deep");
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { list_of_scheme(s); }), "scheme text: nesting too deep");
}

}  // namespace
