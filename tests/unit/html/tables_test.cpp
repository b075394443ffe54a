// Table builders, heading texts, class operations and the scheme table.
#include <gtest/gtest.h>

#include "../test_builders.hpp"
#include "html_builders.hpp"

namespace {

using namespace Htmlprint;
using namespace html_builders;

// Its class is exactly the text given, so the tests can tell a cell that was passed through from
// one that a builder made.
xml_tree td(const std::string& cls) { return Element("td", {{"class", cls}}, Text("v")); }

TEST(Builders, TableOfRowsClassesAndBodyNodes) {
  const xml_tree row = Element("tr", {}, Empty);
  // A Set puts "TBTM " in front of the class argument " TBT", which explains the two blanks. The
  // heading row does not get that mark, and each heading text serves both as content and as first
  // class of its cell. A node that is already a row is taken as it is.
  EXPECT_EQ(xml2string(makeTableOfTR(Set, " TBT", "", false, {"A", "B"}, {row})),
            "<table class=\"TBTM  TBT\">\n"
            "    <tr class=\" TBT\">\n"
            "        <th class=\"A TBT\">A</th>\n"
            "        <th class=\"B TBT\">B</th>\n"
            "    </tr>\n"
            "    <tr/>\n"
            "</table>\n");
  // The prefix and the heading-row flag; a cell gets a row of class TBT, any
  // other node a row without attributes around a cell of class TBT; no
  // heading texts still give a heading row.
  EXPECT_EQ(xml2string(makeTableOfTR(List, " TBT", "Person", true, {}, {td("c"), Text("t")})),
            "<table class=\"Person TBT\">\n"
            "    <tr class=\"Person TBT2\">\n"
            "    </tr>\n"
            "    <tr class=\"TBT\">\n"
            "        <td class=\"c\">v</td>\n"
            "    </tr>\n"
            "    <tr>\n"
            "        <td class=\"TBT\">t</td>\n"
            "    </tr>\n"
            "</table>\n");
  // A Bag is marked with TBTB in the same way as a Set with TBTM; the List above gets no mark.
  EXPECT_EQ(makeTableOfTR(Bag, " TBT", "", false, {}, {}).attrs()[0].second, "TBTB  TBT");
  // Takes the rows as lists of cells and wraps each list in a row itself, while makeTableOfTR
  // takes finished nodes. The prefix P goes to the table and the heading row, not to the data row.
  EXPECT_EQ(xml2string(makeTableOfTD(" TBT", "P", {"H"}, {{td("x")}})),
            "<table class=\"P TBT\">\n"
            "    <tr class=\"P TBT\">\n"
            "        <th class=\"H TBT\">H</th>\n"
            "    </tr>\n"
            "    <tr class=\" TBT\">\n"
            "        <td class=\"x\">v</td>\n"
            "    </tr>\n"
            "</table>\n");
}

TEST(Builders, CellsTakeTheOptionalMarkerOfTheirTable) {
  // The marker moves: TBT5 is removed from the table's class, leaving it empty, and is added to
  // the cell around it.
  EXPECT_EQ(xml2string(makeTD(" TBT", Element("table", {{"class", " TBT5"}}, Empty))),
            "<td class=\" TBT TBT5\">\n    <table class=\"\"/>\n</td>\n");
  // TBT4 is removed just like TBT5, and the rest of the table's class, "X TBT", is kept.
  EXPECT_EQ(makeTD(" TBT", Element("table", {{"class", "X TBT TBT4"}}, Empty))
                .content()
                .attrs()[0]
                .second,
            "X TBT");
  // A table with other attributes, a cell, a text.
  const xml_tree other = Element("table", {{"class", "a TBT5"}, {"id", "i"}}, Empty);
  // With a second attribute the table is not searched for a marker, so the cell has only its own
  // class although the table's class ends in TBT5.
  EXPECT_EQ(makeTD(" TBT", other).attrs()[0].second, " TBT");
  // A node that is already a cell is not wrapped again and keeps its own class; the class argument
  // is not used.
  EXPECT_EQ(makeTD(" TBT", td("c")).attrs()[0].second, "c");
  EXPECT_EQ(xml2string(makeTD("K", Text("t"))), "<td class=\"K\">t</td>\n");
}

TEST(Headings, HeadingTextsOfSchemes) {
  const dtd none;
  // Uses an empty set of rules, so names in the scheme stand for themselves and only the shape and
  // the mode decide the headings.
  const auto h = [&](const scheme& s, const std::string& meta = "normal") {
    return getHeadingOfScheme(none, s, meta);
  };
  using V = std::vector<std::string>;
  // A tuple gives one heading per component; a collection of a single name is that name plus its
  // sign, without brackets.
  EXPECT_EQ(h(Ts({N("Name"), Coll_s(Set, N("Kind"))})), (V{"Name", "Kindm"}));
  // The modes "no" and "only" give no headings at all, while "both" behaves like "normal".
  EXPECT_EQ(h(Ts({N("Name"), Coll_s(Set, N("Kind"))}), "no"), V{});
  EXPECT_EQ(h(N("A"), "only"), V{});
  EXPECT_EQ(h(N("A"), "both"), V{"A"});
  // A collection on the outside gives one heading in all, and the brackets show how far its sign
  // reaches.
  EXPECT_EQ(h(Coll_s(List, Ts({N("A"), N("B")}))), V{"(A,B l)"});
  EXPECT_EQ(h(Coll_s(S1, Ts({N("A"), N("B")}))), V{"(A,B ?)"});
  // Inside an alternative the names of a tuple are joined with a comma and a blank, but a tuple
  // nested in a tuple, as in the next check, is joined with a comma alone.
  EXPECT_EQ(h(Alternate_s({N("A"), Ts({N("B"), N("C")})})), V{"A| B, C"});
  EXPECT_EQ(h(Ts({N("A"), Ts({N("B"), N("C")})})), (V{"A", "B,C"}));
  EXPECT_EQ(h(Empty_s), V{});
  EXPECT_EQ(h(Mixe_s), V{"MIXE"});
}

TEST(Headings, NamesFollowedThroughTheRules) {
  const scheme tuple = Ts({N("A"), N("B")});
  // Three kinds of chain: X reaches a tuple through Y, Z leads straight to a base type, and F
  // leads to one through the format name _APO3.
  const dtd d{
      {"X", N("Y")}, {"Y", tuple}, {"Z", N("ZAHL")}, {"F", N("_APO3")}, {"_APO3", N("ZAHL")}};
  // Both renaming steps are followed, from X to Y and from Y to the tuple.
  EXPECT_EQ(Types::generic_compare(getBetter(d, N("X")), tuple), 0);
  // The walk stops at the last name before a base type, so the result is Z and not ZAHL. For F it
  // stops even before the format name.
  EXPECT_EQ(getBetter(d, N("Z")).inj_name(), "Z");
  EXPECT_EQ(getBetter(d, N("F")).inj_name(), "F");
  EXPECT_EQ(getBetter(d, N("ZAHL")).inj_name(), "ZAHL");
  // A name without a rule gives the empty scheme, which callers have to tell apart from a name
  // that stays as it is.
  EXPECT_EQ(getBetter(d, N("nothing")).kind(), scheme_kind::Empty_s);
  // A cycle of renaming rules ends instead of running forever.
  const dtd cycle{{"P", N("Q")}, {"Q", N("P")}};
  EXPECT_EQ(getBetter(cycle, N("P")).kind(), scheme_kind::Empty_s);
  EXPECT_FALSE(isSTuple(cycle, N("P")));

  EXPECT_TRUE(isSTuple(d, N("X")));
  EXPECT_FALSE(isSTuple(d, N("Z")));
  // The tag itself has no rule in d; the tuple inside it decides.
  EXPECT_TRUE(isTuple(d, Tg("t", Tp({I(1), I(2)}))));
  // The collection is empty, so the answer comes from its scheme X, which the rules resolve to a
  // tuple. A List of tuples, below, does not count as one.
  EXPECT_TRUE(isTuple(d, Cl(S1, N("X"), {})));
  EXPECT_FALSE(isTuple(d, Lst(tuple, {})));
  EXPECT_FALSE(isTuple(d, I(1)));
}

TEST(Headings, SchemeOfATabmentLooksThroughFormatTags) {
  const Tabment t = Tp({Tg("_APO3", I(1)), Tg("A", S("x")), F(1.5), Lst(N("B"), {})});
  // The tag _APO3 is replaced by the scheme of its content, ZAHL, while the ordinary tag A stays
  // as a name. An empty list still shows its element scheme.
  EXPECT_EQ(test_builders::scheme_text(getSchemeOfTbt(t)), "[ZAHL; A; PZAHL; List(B)]");
}

TEST(Classes, AddNumberAndReadClasses) {
  const auto cls = [](const xml_tree& x) { return std::string(x.attrs()[0].second); };
  // Numbers start at the second argument and rise by one per cell; the new class is put in front
  // of the existing ones.
  const std::vector<xml_tree> cells = numCol("c", 1, {td("x y"), td("z w"), td("v u")});
  EXPECT_EQ(cls(cells[0]) + "|" + cls(cells[1]) + "|" + cls(cells[2]), "c1 x y|c2 z w|c3 v u");
  const xml_tree two = Element("td", {{"class", "a"}, {"id", "b"}}, Empty);
  // An element with a second attribute is returned unchanged, so its class stays "a" and gets no
  // addition.
  EXPECT_EQ(addClass("c", two).attrs().size(), 2u);
  EXPECT_EQ(cls(addClass("c", two)), "a");
  EXPECT_EQ(addClass("c", Text("t")).kind(), xml_kind::Text);

  // The result is the text before the first blank, which is empty when the class begins with one.
  // A class without a blank ends in Not_found, whereas a missing class attribute gives "noclass".
  EXPECT_EQ(getClass({{"class", " ZAHL TBT"}}), "");
  EXPECT_EQ(getClass({{"class", "TBTM  TBT"}}), "TBTM");
  EXPECT_EQ(getClass({{"id", "x"}}), "noclass");
  EXPECT_EQ(test_builders::text_of_failure<Types::Not_found>([&] { getClass({{"class", "TBT"}}); }), "");
}

TEST(SchemeTable, RowsOfTheRulesInOrder) {
  const dtd d{{"TABMENT", Coll_s(Set, N("Person"))}, {"Person", Ts({N("Name"), N("Age")})}};
  const Tabment t = dtd2tbt(d);
  const std::vector<Tabment> rows = Types_util::tabc_to_list(t.coll_contents());
  // An ASSERT, because the lines below index both rows.
  ASSERT_EQ(rows.size(), 2u);
  const auto text = [](const Tabment& row, size_t i) {
    // Each cell is a tag around a text element, the rule's name first and its scheme second.
    return row.tuple()[i].tag_tbt().el().as_text();
  };
  EXPECT_EQ(text(rows[0], 0) + "=" + text(rows[0], 1), "TABMENT=Personm");
  EXPECT_EQ(text(rows[1], 0) + "=" + text(rows[1], 1), "Person=Name,Age");
  // A List and not a Set, so that the rows keep the order of the rules.
  EXPECT_EQ(t.coll_sym(), List);
  // A single rule is stored as One_c and no rules as Empty_c, so code that reads the contents has
  // to handle these kinds too.
  EXPECT_EQ(dtd2tbt({{"A", N("ZAHL")}}).coll_contents().kind(), tabc_kind::One_c);
  EXPECT_EQ(dtd2tbt({}).coll_contents().kind(), tabc_kind::Empty_c);

  const struct {
    scheme s;
    std::string text;
  } compact[] = {
      {Empty_s, "EMPTY"},
      {Coll_s(S1, Ts({N("A"), N("B")})), "A,B?"},
      {Coll_s(Bag, Ts({N("A"), N("B")})), "(A,B b)"},
      {Coll_s(List_minus, N("X")), "Xl-"},
      {Alternate_s({N("A"), N("B")}), "A| B"},
      {Mix_s, "MIX"},
  };
  // Only the text half of the pair is compared. Unlike the headings above, an optional tuple is
  // written here without brackets, "A,B?", while a Bag of the same tuple keeps them.
  for (const auto& c : compact) EXPECT_EQ(scheme2pair({"r", c.s}).second, c.text);
}

}  // namespace
