// The table generator, rendering by formats and the rotation of tables.
#include <gtest/gtest.h>

#include "../test_builders.hpp"
#include "core/scheme/dtd.hpp"
#include "html_builders.hpp"

namespace {

using namespace Htmlprint;
using namespace html_builders;

std::string table(const Tabment& t, const std::string& meta = "both", bool framed = true,
                  const format_map& fm = {}) {
  return xml2string(tbt2ht(nullptr, fm, framed, Scheme_util::dtd_t(t, true), true, "", t, meta));
}

// The class of the element at the path of child positions (content of an
// element, then the i-th child of a sequence).
std::string class_at(xml_tree x, const std::vector<size_t>& path) {
  for (const size_t i : path) {
    x = x.content();
    if (x.kind() == xml_kind::Children) x = x.children().at(i);
  }
  return std::string(x.attrs()[0].second);
}

TEST(Generator, TupleValueAndEmptyTables) {
  EXPECT_EQ(table(Tp({Tg("A", S("x")), Tg("B", I(1))})),
            "<table class=\" TBT-F TBT\">\n"
            "    <tr class=\" TBT-F TBT2\">\n"
            "        <th class=\"A TBT-F TBT\">A</th>\n"
            "        <th class=\"B TBT-F TBT\">B</th>\n"
            "    </tr>\n"
            "    <tr class=\" TBT-F TBT\">\n"
            "        <td class=\"A TEXT TBT-F TBT\">x</td>\n"
            "        <td class=\"B ZAHL TBT-F TBT\">1</td>\n"
            "    </tr>\n"
            "</table>\n");
  EXPECT_EQ(table(I(7), "both", false),
            "<table class=\" TBT\">\n"
            "    <tr class=\" TBT\">\n"
            "    </tr>\n"
            "    <tr class=\" TBT\">\n"
            "        <td class=\" ZAHL TBT\">7</td>\n"
            "    </tr>\n"
            "</table>\n");
  // Texts from data are escaped where they are written.
  EXPECT_NE(
      table(S("<script>alert(1)</script>")).find(">&lt;script&gt;alert(1)&lt;/script&gt;</td>"),
      std::string::npos);
}

TEST(Generator, ClassesOfCollectionTables) {
  const scheme row = Ts({N("A"), N("B")});
  const std::vector<Tabment> rows{Tp({Tg("A", I(1)), Tg("B", I(2))}),
                                  Tp({Tg("A", I(3)), Tg("B", I(4))})};
  const struct {
    collsym c;
    std::string cls;
  } cases[] = {{Set, "TBTM  TBT-F TBT"},
               {Bag, "TBTB  TBT-F TBT"},
               {List, " TBT-F TBT"},
               {Any, " TBT-F TBT"},
               {AnySet, " TBT-F TBT"}};
  for (const auto& c : cases) {
    const Tabment t = Cl(c.c, row, rows);
    EXPECT_EQ(
        class_at(tbt2ht(nullptr, {}, true, Scheme_util::dtd_t(t, true), true, "", t, "both"), {}),
        c.cls)
        << test_builders::sym_text(c.c);
  }
}

// The rows of a large table are made as the page is written: the page is
// the one of its rows made first, written into one buffer of its size.
TEST(Generator, RowsOfLargeTablesMadeAsTheyAreWritten) {
  std::vector<Tabment> rows;
  for (int k = 0; k < 1500; ++k)
    rows.push_back(Tp({Tg("A", I(k)), Tg("B", Cl(List, N("C"), {Tg("C", S("x<" + std::to_string(k))), Tg("C", I(k))}))}));
  const Tabment t = Cl(List, Ts({N("A"), N("B")}), rows);
  const xml_tree tree = tbt2ht(nullptr, {}, true, Scheme_util::dtd_t(t, true), true, "", t, "both");
  const std::string made = xml2string(tree);
  EXPECT_EQ(made.capacity(), made.size());
  ASSERT_EQ(tree.content().children().size(), 1501u);  // the heading row and the rows, now kept
  EXPECT_EQ(xml2string(tree), made);
  // 1,500 rows: the last one stands for the rest
  EXPECT_NE(made.find("<td class=\"C TEXT TBT-F TBT\">x&lt;1499</td>"), std::string::npos);
}

// The texts of the number cells of a large table (kept for the numbers that
// come again) are the texts of the values' default format, for integers,
// big ones, decimals near the ends of their range and -0.0.
TEST(Generator, NumberCellsOfLargeTablesAreTheirDefaultTexts) {
  const std::vector<Tabment> values{I(0), I(-7), I(4611686018427387903), F(-0.0), F(1e300), F(0.1), F(2.5e-7),
                                    F(123456789012.5), F(1.0 / 3), El_tab(Int_v(Strint::strint_of_string("123456789012345678901234567890")))};
  std::vector<Tabment> rows;
  std::string want;
  for (int k = 0; k < 3000; ++k) {
    const Tabment& v = values[(k * 7) % values.size()];
    const Tabment x = k % 3 == 0 ? F(k / 8.0) : v;
    rows.push_back(Tp({Tg("A", x), Tg("B", I(k % 50))}));
    if (k == 2999)
      want = "<td class=\"A " + Types_util::type_v(x.el()) + " TBT-F TBT\">" +
             Types_util::get_string_by_fmt_opt(nullptr, x.el()) + "</td>";
  }
  const Tabment t = Cl(List, Ts({N("A"), N("B")}), rows);
  const std::string made = xml2string(tbt2ht(nullptr, {}, true, Scheme_util::dtd_t(t, true), true, "", t, "both"));
  for (const Tabment& v : values) {
    const std::string cell = ">" + Types_util::get_string_by_fmt_opt(nullptr, v.el()) + "</td>";
    EXPECT_NE(made.find(cell), std::string::npos) << cell;
  }
  EXPECT_NE(made.find(want), std::string::npos) << want;
  EXPECT_NE(made.find("<td class=\"B ZAHL TBT-F TBT\">49</td>"), std::string::npos);
}

TEST(Generator, OptionalPartsAndFormatTags) {
  // An empty optional part is an empty cell marked TBT4, also at the top.
  EXPECT_EQ(table(Cl(S1, N("ZAHL"), {})), "<td class=\" TBT-F TBT TBT4\"/>\n");
  // A filled one renders its element and marks it TBT5.
  EXPECT_EQ(
      class_at(tbt2ht(nullptr, {}, true, {}, false, "", Cl(S1, N("ZAHL"), {I(5)}), "both"), {}),
      " ZAHL TBT-F TBT TBT5");
  // A number-format tag formats the value under it, not the values of a
  // collection under it
  // (the apostrophes of the grouping are escaped like every quote in a text)
  EXPECT_EQ(table(Tg("_APO3", I(1234567))), "<table class=\" TBT-F TBT\">\n    <tr class=\" TBT-F TBT\">\n    </tr>\n    <tr class=\" TBT-F TBT\">\n        <td class=\" ZAHL TBT-F TBT\">1&#39;234&#39;567</td>\n    </tr>\n</table>\n");
  EXPECT_EQ(table(Tg("_APO3", Lst(N("ZAHL"), {I(1234567)}))), "<table class=\" TBT-F TBT\">\n    <tr class=\" TBT-F TBT\">\n        <th class=\"ZAHL TBT-F TBT\">ZAHL</th>\n    </tr>\n    <tr class=\"TBT\">\n        <td class=\" ZAHL TBT-F TBT\">1234567</td>\n    </tr>\n</table>\n");
  // A tag without a format gives its name to the class of its content.
  EXPECT_EQ(class_at(tbt2ht(nullptr, {}, true, {}, false, "", Tg("N", I(1)), "both"), {}),
            "N ZAHL TBT-F TBT");
  // Modes without heading cells keep the heading row, empty.
  EXPECT_EQ(table(Lst(N("ZAHL"), {I(1), I(2)}), "no"), "<table class=\" TBT-F TBT\">\n    <tr class=\" TBT-F TBT\">\n    </tr>\n    <tr class=\"TBT\">\n        <td class=\" ZAHL TBT-F TBT\">1</td>\n    </tr>\n    <tr class=\"TBT\">\n        <td class=\" ZAHL TBT-F TBT\">2</td>\n    </tr>\n</table>\n");
}

TEST(Formats, TagsAndCollectionsRenderedByTheirFormats) {
  // The worked example: a name as a heading, a picture file as an image.
  const format_map m{{"Name", Fstring{"h1"}}, {"Bild", Fimg{}}};
  const Tabment data = Tp({Tg("Name", S("Eva")), Tg("Bild", S("eva.png"))});
  EXPECT_EQ(xml2string(tbt2html_rec(false, default_format, m, {}, data, "both")),
            "<h1 class=\"Name\">Eva</h1>\n<img src=\"eva.png\" class=\"Bild\"/>\n");
  // VIDEO hands its format to the tags inside it.
  const Tabment video = Tg("VIDEO", Tp({Tg("A", S("a.png")), Tg("B", Tp({S("b"), S(".png")}))}));
  EXPECT_EQ(xml2string(tbt2html_rec(false, default_format, {{"VIDEO", Fimg{}}}, {}, video, "both")),
            "<img src=\"a.png\" class=\"A\"/>\n<img src=\"b.png\" class=\"B\"/>\n");
  // An empty element name: no wrapper, and the content inherits the format.
  EXPECT_EQ(xml2string(tbt2html_rec(false, default_format, {{"W", Fstring{""}}, {"X", Fimg{}}}, {},
                                    Tg("W", Tg("X", S("x.png"))), "both")),
            "<img src=\"x.png\" class=\"X\"/>\n");
  // A collection of a tag named by its key renders once by its format.
  const Tabment people = Lst(N("P"), {Tg("P", S("a")), Tg("P", S("b"))});
  EXPECT_EQ(
      xml2string(tbt2html_rec(false, default_format, {{"_P_", Fstring{"ul"}}, {"P", Fstring{"li"}}},
                              {}, people, "both")),
      "<ul class=\"_P_\">\n    <li class=\"P\">a</li>\n    <li class=\"P\">b</li>\n</ul>\n");
  // An image source with a script scheme is refused.
  EXPECT_EQ(test_builders::text_of_failure(
                [] {
                  tbt2html_rec(false, default_format, {{"B", Fimg{}}}, {},
                               Tg("B", S("javascript:alert(1)")), "no");
                },
                "none"),
            "Bildquelle mit Skript nicht zugelassen: \"javascript:alert(1)\"");
  EXPECT_EQ(getDataOfTbt(Tp({I(1), Lst(N("X"), {S("a"), S("b")}), Tg("T", Empty_t)})), "1ab");
}

// Three rows of two values as a table of the tag N.
Tabment three_rows() {
  return Lst(Ts({N("A"), N("B")}),
             {Tp({Tg("A", I(1)), Tg("B", I(2))}), Tp({Tg("A", I(3)), Tg("B", I(4))}),
              Tp({Tg("A", I(5)), Tg("B", I(6))})});
}

// The texts of the cells of each row of a table.
std::vector<std::string> rows_of(const xml_tree& t) {
  std::vector<std::string> out;
  for (const xml_tree& r : t.content().children()) {
    std::string line;
    for (const xml_tree& c : getRow(r))
      line += (line.empty() ? "" : " ") + std::string(c.content().text());
    out.push_back(line);
  }
  return out;
}

TEST(Rotation, TablesTransposedAndNumbered) {
  using V = std::vector<std::string>;
  const xml_tree kept =
      tbt2html_table_format(Ftable{true, 1, true}, {}, "N", {}, three_rows(), "both");
  EXPECT_EQ(rows_of(kept), (V{"A 1 3 5", "B 2 4 6"}));
  EXPECT_EQ(class_at(kept, {0}), "TBT");
  EXPECT_EQ(class_at(kept, {0, 0}), "N-1 A TBT-F TBT");
  EXPECT_EQ(class_at(kept, {1, 3}), "N-4 B ZAHL TBT-F TBT");
  // Rotation 0 with the heading row is the generator's table of the tag.
  EXPECT_EQ(
      xml2string(tbt2html_table_format(Ftable{true, 0, true}, {}, "N", {}, three_rows(), "both")),
      xml2string(tbt2ht(nullptr, {}, true, {}, true, "N", three_rows(), "both")));
  // Without the heading row, even unrotated.
  EXPECT_EQ(
      rows_of(tbt2html_table_format(Ftable{true, 0, false}, {}, "N", {}, three_rows(), "both")),
      (V{"1 2", "3 4", "5 6"}));
  EXPECT_EQ(
      rows_of(tbt2html_table_format(Ftable{true, 1, false}, {}, "N", {}, three_rows(), "both")),
      (V{"1 3 5", "2 4 6"}));
}

TEST(Rotation, ATableWithoutHeadingCellsKeepsItsRows) {
  // The heading row of mode "no" has no cells; it gives nothing to the
  // columns instead of cutting every new row to nothing.
  using V = std::vector<std::string>;
  EXPECT_EQ(rows_of(tbt2html_table_format(Ftable{true, 1, true}, {}, "N", {}, three_rows(), "no")),
            (V{"1 3 5", "2 4 6"}));
  // Rows of different lengths are cut to the shortest.
  const xml_tree ragged = Element("table", {{"class", "T x"}},
                                  Children({Element("tr", {}, Children({Text("a"), Text("b")})),
                                            Element("tr", {}, Text("c"))}));
  EXPECT_EQ(xml2string(rotHTMLtable(1, ragged)),
            "<table class=\"T x\">\n    <tr class=\"TBT\">\n"
            "ac"
            "    </tr>\n</table>\n");
}

TEST(Rotation, NestedTablesByTheCount) {
  const xml_tree inner =
      Element("table", {{"class", " i"}},
              Children({Element("tr", {},
                                Children({Element("td", {{"class", "a"}}, Text("1")),
                                          Element("td", {{"class", "b"}}, Text("2"))}))}));
  const xml_tree outer =
      Element("table", {{"class", "TBTM  o"}},
              Children({Element("tr", {}, Children({Element("td", {{"class", "c"}}, inner)}))}));
  // Rotation 1 leaves the inner table; rotation 2 transposes it too; a
  // class that begins with a blank gives an empty stem.
  EXPECT_EQ(class_at(rotHTMLtable(1, outer), {0, 0}), "TBTM-1 c");
  EXPECT_EQ(rotHTMLtable(1, outer)
                .content()
                .children()[0]
                .content()
                .children()[0]
                .content()
                .content()
                .children()
                .size(),
            1u);
  const xml_tree twice = rotHTMLtable(2, outer);
  const xml_tree inner_rotated = twice.content().children()[0].content().children()[0].content();
  EXPECT_EQ(inner_rotated.content().children().size(), 2u);
  EXPECT_EQ(class_at(inner_rotated, {1, 0}), "-1 b");
  EXPECT_EQ(xml2string(rotHTMLtable(0, outer)), xml2string(outer));
}

TEST(Generator, DeepDataEndsWithStackOverflow) {
  // Data nested deeper than the walks may go ends the page, not the process,
  // also where the generator and the format-driven renderer call each other.
  Tabment tags = I(1);
  for (int i = 0; i < 12000; ++i) tags = Tg("X", tags);
  Tabment lists = I(1);
  for (int i = 0; i < 6000; ++i) lists = Lst(N("X"), {Tg("X", lists)});
  test_builders::on_worker_stack([&] {
    EXPECT_EQ(test_builders::text_of_failure<Types::Stack_overflow>([&] { tbt2ht(nullptr, {}, true, {}, true, "", tags, "no"); }), "tbt2ht");
    EXPECT_EQ(test_builders::text_of_failure<Types::Stack_overflow>([&] { tbt2html_rec(false, default_format, {{"X", Fstring{"div"}}}, {}, tags, "no"); }), "toHTMLbyFormat");
    EXPECT_EQ(test_builders::text_of_failure<Types::Stack_overflow>([&] { tbt2html_rec(false, default_format, {{"Y", Fimg{}}}, {}, tags, "no"); }), "tbt2ht");
    EXPECT_EQ(test_builders::text_of_failure<Types::Stack_overflow>([&] { getDataOfTbt(lists); }), "getDataOfTbt");
  });
}

}  // namespace
