// The document tree's serialiser: layout by nesting, bare texts, and the
// escaping of every text and attribute value.
#include <gtest/gtest.h>

#include "html/htmlprint.hpp"

namespace {

using namespace Htmlprint;

TEST(Serialiser, WorkedExampleOfTableRowAndBareText) {
  const xml_tree tr = Element(
      "tr", {},
      Children({Element("td", {{"class", "ZAHL"}}, Text("1<2 & 3")), Element("td", {}, Empty)}));
  const xml_tree table = Element("table", {{"class", " TBT"}}, Children({tr, Text("x")}));
  EXPECT_EQ(xml2string(table),
            "<table class=\" TBT\">\n"
            "    <tr>\n"
            "        <td class=\"ZAHL\">1&lt;2 &amp; 3</td>\n"
            "        <td/>\n"
            "    </tr>\n"
            "x</table>\n");
  // The page is measured before it is written: one buffer of its size.
  const std::string page = xml2string(table);
  EXPECT_EQ(page.capacity(), page.size());
}

TEST(Serialiser, LayoutOfSmallTrees) {
  const struct {
    std::string indent;
    xml_tree tree;
    std::string text;
  } cases[] = {
      {"", Empty, ""},
      {"", Text("a>b"), "a&gt;b"},
      {"    ", Element("br", {}, Empty), "    <br/>\n"},
      {"", Element("p", {}, Children({})), "<p>\n</p>\n"},
      // An element as content is laid out as a one-element sequence.
      {"", Element("a", {}, Element("b", {}, Empty)), "<a>\n    <b/>\n</a>\n"},
      {"", Element("a", {}, Children({Element("b", {}, Empty)})), "<a>\n    <b/>\n</a>\n"},
      // A script element with an empty text keeps its end tag on the line.
      {"", Element("script", {{"src", "web/x.js"}}, Text("")),
       "<script src=\"web/x.js\"></script>\n"},
      // Attributes keep their order, repeated ones too; none adds nothing.
      {"", Element("i", {{"b", "2"}, {"a", "1"}, {"b", "3"}}, Empty),
       "<i b=\"2\" a=\"1\" b=\"3\"/>\n"},
      // Children add no level.
      {"", Children({Element("a", {}, Empty), Children({Element("b", {}, Empty)})}),
       "<a/>\n<b/>\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(xml2string_(c.indent, c.tree), c.text) << c.text;
}

TEST(Serialiser, EveryTextAndAttributeValueIsEscapedOnce) {
  // Data can neither open a tag nor end an attribute; an entity in the data
  // is data too, so its ampersand is escaped again.
  EXPECT_EQ(xml2string(Text("<script>alert('x')</script> \"q\" &amp;")),
            "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &quot;q&quot; &amp;amp;");
  EXPECT_EQ(xml2string(Element("td", {{"class", "a\" onmouseover=\"alert(1)"}}, Text("v"))),
            "<td class=\"a&quot; onmouseover=&quot;alert(1)\">v</td>\n");
  EXPECT_EQ(attrib2string({{"src", "x'y<z>&"}, {"c", ""}}),
            " src=\"x&#39;y&lt;z&gt;&amp;\" c=\"\"");
  EXPECT_EQ(attrib2string_list({{"a", "1"}, {"b", "2"}}),
            (std::vector<std::string>{" a=\"1\"", " b=\"2\""}));
  EXPECT_EQ(attrib2string({}), "");
}

// The escaping passes eight bytes at a time where none is escaped: a
// special byte at any place of a text or an attribute value, beside others
// or alone, becomes its entity all the same.
TEST(Serialiser, EscapingAtEveryPlace) {
  for (const char c : std::string("&<>\"'")) {
    for (size_t n = 1; n <= 20; ++n) {
      for (size_t at = 0; at < n; ++at) {
        std::string s(n, 'a');
        s[at] = c;
        if (at + 2 < n) s[at + 2] = '<';
        std::string want;
        for (const char x : s) want += x == 'a' ? std::string("a") : xml_str(std::string(1, x));
        EXPECT_EQ(xml2string(Element("td", {{"class", s}}, Text(s))),
                  "<td class=\"" + want + "\">" + want + "</td>\n")
            << s;
      }
    }
  }
}

TEST(Serialiser, TokenSearchAndEscapingFromAPosition) {
  EXPECT_EQ(find_token("ab<c&", 0), (std::pair<int64_t, std::string>{2, "&lt;"}));
  EXPECT_EQ(find_token("ab<c&", 3), (std::pair<int64_t, std::string>{4, "&amp;"}));
  EXPECT_EQ(find_token("abc", 0), (std::pair<int64_t, std::string>{-1, ""}));
  EXPECT_EQ(xml_str("a<b>c", 2), "b&gt;c");
  EXPECT_EQ(xml_str("plain"), "plain");
  EXPECT_EQ(xml_str("x", 5), "");
}

}  // namespace
