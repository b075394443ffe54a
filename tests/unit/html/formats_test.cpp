// Layout directives: reading a directive table into style lines and a
// format map, layout words, style keywords, and the names a program may
// choose for elements.
#include <gtest/gtest.h>

#include "../test_builders.hpp"
#include "html_builders.hpp"

namespace {

using namespace Htmlprint;
using namespace html_builders;

// A short text of a format.
std::string fmt(const html_format& f) {
  if (std::holds_alternative<Fimg>(f)) return "img";
  if (std::holds_alternative<Fsvg>(f)) return "svg";
  if (const auto* t = std::get_if<Ftable>(&f))
    return "table(" + std::to_string(t->frame) + "," + std::to_string(t->rotation) + "," +
           std::to_string(t->head) + ")";
  return "string(" + std::get<Fstring>(f).name + ")";
}

std::string map_text(const format_map& m) {
  std::string out;
  for (const auto& [k, f] : m) out += k + "=" + fmt(f) + ";";
  return out;
}

TEST(Directives, RowsGiveStyleLinesAndFormats) {
  const struct {
    std::vector<Tabment> rows;
    std::string style;
    std::string map;
  } cases[] = {
      // The picture button's directive.
      {{Directive("COLL11", "svg", {})}, "svg.COLL11\t{}", "COLL11=svg;"},
      {{Directive("Personm", "tabelle", {"ohnekopf", "rotation:2", "rotation:5", "farbe:blau"})},
       "table._Person_\t{color:blue}",
       "_Person_=table(1,2,0);"},
      {{Directive("Name", "h1", {"Farbe:Rot", "fett"}), Directive("Bild", "img", {})},
       "h1.Name\t{color:red;font-weight:bold}\nimg.Bild\t{}",
       "Bild=img;Name=string(h1);"},
      // "Html" ends in l: a collection key; one character stays a tag key.
      {{Directive("Html", "div", {}), Directive("m", "div", {})},
       "div._Htm_\t{}\ndiv.m\t{}",
       "_Htm_=string(div);m=string(div);"},
      // Layout words in any case but "rotation:" exactly; no effect on other kinds.
      {{Directive("T", "TABLE", {"OhneRahmen", "ROTATION", "Rotation:5"})},
       "TABLE.T\t{Rotation:5}",
       "T=table(0,100,1);"},
      {{Directive("D", "Div", {"ohnerahmen"})}, "Div.D\t{}", "D=string(div);"},
      {{Directive("P", "punkt", {})}, "rect.P\t{}", "P=string(rect);"},
      // Two rows with the same key: both lines, the first format.
      {{Directive("A", "img", {}), Directive("A", "svg", {"x"})},
       "img.A\t{}\nsvg.A\t{x}",
       "A=img;"},
  };
  for (const auto& c : cases) {
    const auto [style, m] = formtbt2css4map(Directives(c.rows));
    EXPECT_EQ(style, c.style);
    EXPECT_EQ(map_text(m), c.map) << c.style;
  }
}

TEST(Directives, MalformedRowsAndTablesOfOtherShapes) {
  // A text SELECT with a word TYPE is a malformed row.
  const Tabment mixed = Tp({Tg("SELECT", S("A")), Tg("TYPE", W("img")), Lst(N("STYLE"), {})});
  auto [style, m] = formtbt2css4map(Directives({mixed, Directive("B", "img", {})}));
  EXPECT_EQ(style, "\nimg.B\t{}");
  EXPECT_EQ(map_text(m), "=string(div);B=img;");
  // A STYLE set passes the table's test, but each row is malformed.
  const Tabment set_styles =
      Cl(Set, Ts({N("SELECT"), N("TYPE"), Coll_s(Set, N("STYLE"))}),
         {Tp({Tg("SELECT", W("A")), Tg("TYPE", W("img")), Cl(Set, N("STYLE"), {})})});
  std::tie(style, m) = formtbt2css4map(set_styles);
  EXPECT_EQ(style + "|" + map_text(m), "|=string(div);");
  // Not a directive table at all.
  std::tie(style, m) = formtbt2css4map(Lst(N("X"), {I(1)}));
  EXPECT_EQ(style + "|" + map_text(m), "|");
}

TEST(Directives, StyleItemsStopAtTheFirstNonText) {
  const rrk r = getRRK(true, 0, true,
                       {Tg("STYLE", W("ohnekopf")), Tg("STYLE", S("farbe:rot")), Tg("STYLE", I(3)),
                        Tg("STYLE", W("ohnerahmen"))});
  EXPECT_TRUE(r.frame);
  EXPECT_FALSE(r.head);
  EXPECT_EQ(r.styles, std::vector<std::string>{"farbe:rot"});
  EXPECT_EQ(getRRK(true, 0, true, {Tg("STYLE", W("rotation:1'000"))}).rotation, 1000);
  EXPECT_EQ(test_builders::text_of_failure<Types::Failure>([&] { getRRK(true, 0, true, {Tg("STYLE", W("rotation:x"))}); }), "int_of_string");
}

TEST(Directives, StyleTextsTranslated) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"Farbe:Rot", "color:red"},
      {"hintergrundfarbe:gelb", "background-color:yellow"},
      {"breite:50%", "width:50%"},
      {"fett", "font-weight:bold"},
      {"farbe:", "color"},
      {"padding:3px", "padding:3px"},
      {"farbe:#ff0000", "color:#ff0000"},
      {"RAND-LINKS:Mitte:x", "margin-left:middle:x"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(subst(c.in), c.out) << c.in;
  EXPECT_EQ(style_keywords().size(), 72u);
  EXPECT_EQ(type_subst("Tabelle"), "table");
  EXPECT_EQ(type_subst("Div"), "Div");
}

TEST(Directives, ElementNamesAndImageSourcesFromData) {
  for (const std::string ok : {"div", "h1", "span", "my-box", "rect"})
    EXPECT_TRUE(is_safe_element_name(ok)) << ok;
  for (const std::string bad :
       {"", "script", "SCRIPT", "iframe", "style", "a b", "x\"y", "1a", "svg:script", "img/"})
    EXPECT_FALSE(is_safe_element_name(bad)) << bad;
  EXPECT_EQ(test_builders::text_of_failure([] { formstring2format("script"); }, "none"),
            "Elementname nicht zugelassen: \"script\"");
  EXPECT_EQ(test_builders::text_of_failure(
                [] { formtbt2css4map(Directives({Directive("A", "Object", {})})); }, "none"),
            "Elementname nicht zugelassen: \"Object\"");

  for (const std::string bad :
       {"javascript:alert(1)", " JavaScript:x", "java\tscript:x", "\x01javascript:x", "vbscript:x"})
    EXPECT_TRUE(is_script_src(bad)) << bad;
  for (const std::string ok :
       {"eva.png", "data:image/png;base64,AA", "http://x/javascript:", "javascript"})
    EXPECT_FALSE(is_script_src(ok)) << ok;
}

}  // namespace
