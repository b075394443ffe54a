// The pages of the forms "web", "html"/"bild" and "edit" and the debug page.
#include <gtest/gtest.h>

#include "core/scheme/dtd.hpp"
#include "html_builders.hpp"
#include "io/text/tab_meta.hpp"
#include "../test_builders.hpp"

namespace {

using namespace Htmlprint;
using namespace html_builders;

// Compared byte for byte, so a change to the printed base style must be repeated here. The opening
// newline follows the one already ending the style tag's line in page(), which gives the blank
// line seen in the output.
const char base_style[] =
    "\n"
    ".TBT {background-color: lightgrey}\n"
    ".TBT2 {background-color: grey}\n"
    "td.TBT, th.TBT { white-space:normal;border-width:1px; padding:2px;width:50}\n"
    "td.TBT {background-color: RGB(194, 210, 191)}\n"
    "tr.TBT { vertical-align:top;border-width:1px}\n"
    "table.TBT {text-align:left; font-family:monospace; border-width:1px; "
    "border-collapse:collapse}\n"
    "td.ZAHL, td.PZAHL, td.RATIO {text-align:right}\n"
    "table.TBT-F, td.TBT-F, th.TBT-F { border-style:solid }\n";

// Comes right after base_style on the pages of a set. Pages laid out by directives carry their own
// rules in this place instead, and the page of a bare tuple carries nothing there.
const char colour_style[] =
    "table.TBTM {background-color:RGB(180,200,182) } \n"
    "th.TBT {background-color:RGB( 90,116, 92) } \n"
    "table.TBTB {background-color:RGB(255,0,0) } \n"
    "body.ALL {background-color:RGB(164,190,166) } \n";

// The first literal is made a std::string because two character arrays cannot be joined with +.
// The closing style tag follows extra_style directly, so a style without a final newline, such as
// "img.Bild\t{}", shares its line with that tag. The body must bring its own eight-space indent
// and its own final newline.
std::string page(const std::string& extra_style, const std::string& body) {
  return std::string(
             "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
             "    <head>\n"
             "        <style text=\"text/css\">\n") +
         base_style + extra_style +
         "        </style>\n"
         "        <title>output</title>\n"
         "    </head>\n"
         "    <body class=\"ALL\">\n" +
         body +
         "    </body>\n"
         "</html>\n";
}

// Its scheme prints as "ZAHLm" in the meta part: the element name followed by "m" for Set.
Tabment one_two() { return Cl(Set, N("ZAHL"), {I(1), I(2)}); }

TEST(Pages, WebPageOfTheSetOneTwoByteForByte) {
  const Tabment t = one_two();
  // Shared by both expectations, because the mode changes only the meta part and the heading
  // cells, not the data rows or the end of the table.
  const std::string data_rows =
      "            <tr class=\"TBT\">\n"
      "                <td class=\" ZAHL TBT-F TBT\">1</td>\n"
      "            </tr>\n"
      "            <tr class=\"TBT\">\n"
      "                <td class=\" ZAHL TBT-F TBT\">2</td>\n"
      "            </tr>\n"
      "        </table>\n";
  // In mode "both" the scheme stands between the META marks and two empty lines separate it from
  // the page. Those two newlines remain in the second call below, where mode "no" drops the meta
  // part, and the heading row is still written there but has no cells.
  EXPECT_EQ(web_of_tabment("both", t, {}),
            "<META!\nTABMENT ! ZAHLm\n!META>\n\n\n" +
                page(colour_style,
                     "        <table class=\"TBTM  TBT-F TBT\">\n"
                     "            <tr class=\" TBT-F TBT\">\n"
                     "                <th class=\"ZAHL TBT-F TBT\">ZAHL</th>\n"
                     "            </tr>\n" +
                         data_rows));
  // "html" (and "bild") with mode "no": no meta part, no heading cells.
  EXPECT_EQ(html_of_tabment("no", t, Scheme_util::dtd_t(t)),
            "\n\n" + page(colour_style,
                          "        <table class=\"TBTM  TBT-F TBT\">\n"
                          "            <tr class=\" TBT-F TBT\">\n"
                          "            </tr>\n" +
                              data_rows));
}

TEST(Pages, MetaPartOfTheWebFormByMode) {
  const Tabment t = one_two();
  // Mode "only" ends after the meta part and its blank lines; no html follows.
  EXPECT_EQ(web_of_tabment("only", t, {}), "TABMENT ! ZAHLm\n\n\n");
  const std::string normal = web_of_tabment("normal", t, {});
  // Seven characters are the five of "ZAHLm" and two newlines, so here the meta part has neither
  // the META marks nor the word TABMENT.
  EXPECT_EQ(normal.substr(0, 7), "ZAHLm\n\n");
  // "normal": the scheme table, a rule, the data table. Pages carry the whole
  // style sheet, so their parts are checked, not the page.
  const size_t rule = normal.find("        <hr/>\n");
  // An ASSERT, because the order checks below use this position; with npos, the largest size_t,
  // "less than rule" would hold for any text that was found.
  ASSERT_NE(rule, std::string::npos);
  EXPECT_NE(normal.find(">TABMENT</td>"), std::string::npos);
  // The scheme table names TABMENT in a cell, and standing before the rule shows that it is the
  // first of the two tables.
  EXPECT_LT(normal.find(">TABMENT</td>"), rule);
  EXPECT_GT(normal.find(">1</td>"), rule);
  // Another mode: the meta part of "both", no heading cells.
  const std::string other = web_of_tabment("bogus", t, {});
  EXPECT_EQ(other.substr(0, 7), "<META!\n");
  // Searching for the open tag "<th" without its end also catches cells that carry a class.
  EXPECT_EQ(other.find("<th"), std::string::npos);
}

TEST(Pages, DirectiveColumnLaysOutTheRest) {
  // The worked example: Name as a heading, Bild as an image.
  const Tabment t = Tp({Tg("Name", S("Eva")), Tg("Bild", S("eva.png")),
                        Tg("FORMAT", Directives({Directive("Name", "h1", {"farbe:rot", "fett"}),
                                                 Directive("Bild", "img", {})}))});
  // The FORMAT component steers the page and is not printed itself. Each directive gives one rule,
  // written as element, dot, name, tab and braces: "farbe:rot" becomes color:red and "fett"
  // becomes font-weight:bold, while a directive without properties leaves the braces empty. Rules
  // are joined by a newline with none after the last. The image takes its text as the src address
  // instead of as content.
  EXPECT_EQ(html_of_tabment("no", t, Scheme_util::dtd_t(t)),
            "\n\n" + page("h1.Name\t{color:red;font-weight:bold}\nimg.Bild\t{}",
                          "        <h1 class=\"Name\">Eva</h1>\n"
                          "        <img src=\"eva.png\" class=\"Bild\"/>\n"));
  // The same directive table as the last component itself, under a tag.
  const Tabment tagged =
      Tg("R", Tp({Tg("Name", S("Eva")), Directives({Directive("Name", "h2", {})})}));
  // Here the directives are the last component without a FORMAT tag, and the whole tuple sits
  // under the tag R. The rule dtd passed in is empty, so the layout does not depend on it.
  EXPECT_NE(html_of_tabment("no", tagged, {}).find("        <h2 class=\"Name\">Eva</h2>\n"),
            std::string::npos);
  // A tuple without directives has only the base style.
  const std::string plain = html_of_tabment("no", Tp({I(1), I(2)}), {});
  // Finding base_style immediately followed by the closing tag proves that nothing was added
  // between them, neither colours nor directive rules.
  EXPECT_NE(plain.find(std::string(base_style) + "        </style>\n"), std::string::npos);
  // A directive naming an element that runs code fails the page.
  const Tabment bad =
      Tp({Tg("X", S("alert(1)")), Tg("FORMAT", Directives({Directive("X", "script", {})}))});
  // The refusal is a Types::Fehler for the whole call, not a page with the component left out, and
  // its message quotes the element name from the directive.
  EXPECT_EQ(test_builders::text_of_failure<Types::Fehler>([&] { html_of_tabment("no", bad, {}); }), "Elementname nicht zugelassen: \"script\"");
}

TEST(Pages, PictureOfTheClientsPictureDirective) {
  // The same two points, (0,0) and (10,5), are checked pixel by pixel in the raster tests, where
  // they give a picture of 800 by 401.
  const Tabment points = Lst(Ts({N("X"), N("Y")}), {Tp({Tg("X", I(0)), Tg("Y", I(0))}),
                                                    Tp({Tg("X", I(10)), Tg("Y", I(5))})});
  const Tabment t =
      Tp({Tg("COLL11", points), Tg("FORMAT", Directives({Directive("COLL11", "svg", {})}))});
  const std::string p = html_of_tabment("normal", t, {});
  // The style rule keeps the directive's element name "svg", although the body shows the
  // collection as an img element. With a single directive no newline precedes the closing tag.
  EXPECT_NE(p.find("svg.COLL11\t{}        </style>"), std::string::npos);
  // Only the start of the data address is compared, which is enough to show that the picture is
  // embedded in the page and not linked as a file.
  EXPECT_NE(p.find("        <img src=\"data:image/png;base64,iVBORw0KGgo"), std::string::npos);
}

TEST(Pages, DebugPageListsTheTraceOldestFirst) {
  // The newest entry is at the front of the vector: "2" comes before "1" here, and the page must
  // reverse that order.
  const std::vector<debug_entry> trace{{{{"TABMENT", N("ZAHL")}}, Strint::strint_of_string("2")},
                                       {{{"TABMENT", N("TEXT")}}, Strint::strint_of_string("1")}};
  const std::string p = debug_of_dtdlist(trace);
  // There is no meta part, only the two newlines that also open an html page in mode "no".
  EXPECT_EQ(p.substr(0, 2), "\n\n");
  EXPECT_LT(p.find(">1</td>"), p.find(">2</td>"));
  // The scheme of an entry has to move together with its value, so TEXT, which belongs to "1",
  // also comes first.
  EXPECT_LT(p.find(">TEXT</td>"), p.find(">ZAHL</td>"));
  EXPECT_EQ(p.find("<th"), std::string::npos);
  // No entries: one empty Any table, a heading row without cells.
  EXPECT_NE(debug_of_dtdlist({}).find("        <table class=\" TBT-F TBT\">\n"
                                      "            <tr class=\" TBT-F TBT\">\n"
                                      "            </tr>\n"
                                      "        </table>\n"),
            std::string::npos);
}

// Everything up to the opening of the "dtd" div, which is the same whatever value is edited. The
// edit page has its own style sheet and uses neither base_style nor colour_style, so page() cannot
// build its expected text.
const char edit_head[] =
    "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n"
    "    <head>\n"
    "        <script type=\"text/javascript\" src=\"web/tableedit.js\"></script>\n"
    "        <style text=\"text/css\">\n"
    ".TBT2 {background-color: lightgrey}\n"
    ".TBT3 {background-color: lightyellow}\n"
    ".TBT4 {background-color: #EEFFEE}\n"
    ".TBT5 {}\n"
    "td, th { white-space:normal; border-width:1px; border-style:solid; padding:2px;width:50}\n"
    "tr { vertical-align:top; border-width:1px;border-style:solid}\n"
    "table {background-color:white; text-align:left; font-family:monospace; border-width:1px; "
    "border-style:solid; border-collapse:collapse}\n"
    "</style>\n"
    "    </head>\n"
    "    <body>\n"
    "        <div style=\"background-color:lightyellow;position:absolute;top:10px;right:10px\">\n"
    "[Strg]-Q: Tabelle einfuegen (in gelben Zellen)            <br/>\n"
    "[Strg]-[oben]: Zeile einfuegen (ber aktueller)            <br/>\n"
    "[Strg]-[unten]: Zeile einfuegen (unter aktueller)            <br/>\n"
    "[Strg]-[Entf]: Zeile loeschen / Tabelle loeschen (wenn Cursor im Tabellenkopf)        </div>\n"
    "        <table style=\"float:left\">\n"
    "            <tr>\n"
    "                <th>filename</th>\n"
    "                <td id=\"filename\">noname.xml</td>\n"
    "            </tr>\n"
    "        </table>\n"
    "        <input type=\"button\" value=\"save\"/>\n"
    "        <div id=\"dtd\">\n";

TEST(EditPage, EmptyTextGivesAnEmptyCellUnderROOT) {
  const Tabment t = S("");
  // The page is compared whole only here; the next test checks parts. Mode "no" empties the
  // heading row of the scheme table, but the ROOT heading of the editable table stays, since it is
  // the name of the value and not a column heading.
  EXPECT_EQ(edit_of_tabment("no", t, Scheme_util::dtd_t(t)),
            std::string(edit_head) +
                "            <table class=\" TBT-F TBT\">\n"
                "                <tr class=\" TBT-F TBT\">\n"
                "                </tr>\n"
                "                <tr class=\" TBT-F TBT\">\n"
                "                    <td class=\"TAG TEXT TBT-F TBT\">ROOT</td>\n"
                "                    <td class=\"TYPE TEXT TBT-F TBT\"></td>\n"
                "                </tr>\n"
                "            </table>\n"
                "        </div>\n"
                "        <hr/>\n"
                "        <div id=\"table\">\n"
                "            <table>\n"
                "                <tr class=\"TBT2\">\n"
                "                    <th>ROOT</th>\n"
                "                </tr>\n"
                "                <td></td>\n"
                "            </table>\n"
                "        </div>\n"
                "    </body>\n"
                "</html>\n");
}

TEST(EditPage, PlainListWrappedInROOTAndTagKeptAsRoot) {
  // The list has no tag of its own, so the page has to supply a name for it; the second half of
  // the test puts the same list under a tag to show the difference.
  const Tabment list = Lst(Ts({N("A"), N("B")}), {Tp({Tg("A", I(1)), Tg("B", S("x"))})});
  // an edit page is large (style and script); its parts are checked
  const std::string wrapped = edit_of_tabment("normal", list, Scheme_util::dtd_t(list));
  // Even in mode "normal" the edit page starts with the html element itself, with no meta part and
  // no blank lines in front.
  EXPECT_EQ(wrapped.substr(0, 5), "<html");
  EXPECT_NE(wrapped.find("<th>ROOT</th>"), std::string::npos);
  EXPECT_NE(wrapped.find(">ROOT</td>"), std::string::npos);
  // ROOT is used in three places: as heading of the editable table, as a rule in the scheme table
  // and as class of the table that shows the list.
  EXPECT_NE(wrapped.find("<table class=\"ROOT TBT-F TBT\">"), std::string::npos);

  const Tabment tagged = Tg("People", list);
  const std::string kept = edit_of_tabment("normal", tagged, Scheme_util::dtd_t(tagged));
  EXPECT_NE(kept.find("<th>People</th>"), std::string::npos);
  // The existing tag takes over the role of ROOT, so that word must not occur anywhere on the
  // page.
  EXPECT_EQ(kept.find("ROOT"), std::string::npos);
  // Rules that only name base types are left out of the scheme table.
  EXPECT_EQ(filter_dtd(Scheme_util::dtd_t(tagged)).size(), 1u);
  // getTABMENT gives the name that the TABMENT rule refers to, here the outer tag, and an empty
  // text when there are no rules at all.
  EXPECT_EQ(getTABMENT(Scheme_util::dtd_t(tagged)), "People");
  EXPECT_EQ(getTABMENT({}), "");
}

}  // namespace
