// The XML and DTD writer: the output form "xml", the printed element tree
// and the DTD declarations.
#include <gtest/gtest.h>

#include "../test_builders.hpp"
#include "io/answer.hpp"
#include "io/xml/maketbt.hpp"
#include "io/xml/tabment2table_ment.hpp"
#include "core/types/contents.hpp"
#include "core/types/ftag.hpp"

#include <cmath>
#include <functional>
#include <cstring>
#include <limits>
#include <random>

namespace {

using namespace Types;
using Maketbt::tbt2xml_string;
using Maketbt::xml_of_tabment;
using test_builders::balanced_tree;
namespace sc = test_builders::schemes;

Tabment str(const std::string& s) { return El_tab(String_v(s)); }
Tabment num(const std::string& n) { return El_tab(Int_v(Strint::strint_of_string(n))); }
Tabment tag(const std::string& n, Tabment t) { return Tag0(n, std::move(t)); }
Tabment coll(collsym c, scheme s, std::vector<Tabment> l) {
  return Coll_t(c, std::move(s), Types_util::tablist_to_tabcontainer(std::move(l)));
}
Tabment tup(std::vector<Tabment> l) { return Tuple_t(std::move(l)); }

// The set of the worked example: two (ITEM, COUNT) tuples, pear before plum.
Tabment fruit_set(bool with_ids) {
  auto row = [&](const std::string& id, const std::string& item, const std::string& count) {
    std::vector<Tabment> c{tag("ITEM", str(item)), tag("COUNT", num(count))};
    if (with_ids) c.insert(c.begin(), tag("@id", num(id)));
    return tup(std::move(c));
  };
  std::vector<Tabment> rows{row("1", "pear", "12"), row("2", "plum", "3")};
  std::vector<scheme> cols{sc::I("ITEM"), sc::I("COUNT")};
  if (with_ids) cols.insert(cols.begin(), sc::I("@id"));
  ctree t{2, Set, balanced_tree(rows, 0, 2)};
  return Coll_t(Set, sc::T(cols), Tree_c(t));
}

// The texts "pear" and "plum" would read back as words: the kind of ITEM
// is declared.
TEST(XmlForm, WorkedExampleAndSingleValueByteForByte) {
  EXPECT_EQ(xml_of_tabment("normal", fruit_set(false)),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
            "<!DOCTYPE TABM [<!ELEMENT TABM (ITEM,COUNT)*>\n"
            "<!ELEMENT ITEM (#PCDATA)>\n"
            "<!ATTLIST ITEM velk-typ CDATA #FIXED \"TEXT\">\n"
            "<!ELEMENT COUNT (#PCDATA)>\n"
            "]>\n"
            "\n"
            "<TABM>\n"
            "  <ITEM>pear</ITEM>\n"
            "  <COUNT>12</COUNT>\n"
            "  <ITEM>plum</ITEM>\n"
            "  <COUNT>3</COUNT>\n"
            "</TABM>");
  EXPECT_EQ(xml_of_tabment("normal", num("5")),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
            "<!DOCTYPE TABM [<!ELEMENT TABM (#PCDATA)>\n"
            "]>\n"
            "\n"
            "<TABM>5</TABM>");
}

// Rows that carry attributes are elements of their own (a part, named by
// its place): one element cannot carry an attribute twice.
TEST(XmlForm, RowsWithAttributesAreElementsOfTheirOwn) {
  EXPECT_EQ(xml_of_tabment("both", fruit_set(true)),
            "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
            "<!DOCTYPE TABM [<!ELEMENT TABM (TABM.0*)>\n"
            "<!ELEMENT TABM.0 (ITEM,COUNT)>\n"
            "<!ATTLIST TABM.0 id CDATA #REQUIRED>\n"
            "<!ELEMENT ITEM (#PCDATA)>\n"
            "<!ATTLIST ITEM velk-typ CDATA #FIXED \"TEXT\">\n"
            "<!ELEMENT COUNT (#PCDATA)>\n"
            "]>\n"
            "\n"
            "<TABM>\n"
            "  <TABM.0 id=\"1\">\n"
            "    <ITEM>pear</ITEM>\n"
            "    <COUNT>12</COUNT>\n"
            "  </TABM.0>\n"
            "  <TABM.0 id=\"2\">\n"
            "    <ITEM>plum</ITEM>\n"
            "    <COUNT>3</COUNT>\n"
            "  </TABM.0>\n"
            "</TABM>");
}

TEST(XmlForm, MetaModes) {
  const Tabment t = tag("a", str("x y"));
  const std::string head =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<!DOCTYPE a [<!ELEMENT a (#PCDATA)>\n]>\n";
  EXPECT_EQ(xml_of_tabment("no", t), "\n\n<a>x y</a>");
  EXPECT_EQ(xml_of_tabment("only", t), head + "\n\n");
  EXPECT_EQ(xml_of_tabment("normal", t), head + "\n<a>x y</a>");
  EXPECT_EQ(xml_of_tabment("whatever", t), head + "\n<a>x y</a>");
}

TEST(XmlTree, PrintedTrees) {
  const scheme item = sc::I("ITEM");
  const scheme z = sc::I("ZAHL");
  struct Case {
    const char* what;
    Tabment t;
    std::string xml;
  } cases[] = {
      {"empty Tabment", Empty_t, "<TABM></TABM>"},
      {"untagged empty collection", coll(Set, item, {}), "<TABM/>"},
      {"element over an empty collection", tag("ITEM", coll(List, z, {})), "<ITEM/>"},
      {"values between elements are elements named by their type", coll(List, z, {num("1"), num("2")}),
       "<TABM>\n  <ZAHL>1</ZAHL>\n  <ZAHL>2</ZAHL>\n</TABM>"},
      {"value kinds",
       tup({tag("b", El_tab(Bool_v(true))), tag("c", El_tab(Bool_v(false))),
            tag("r", El_tab(Ratio_v(Strint::strint_of_string("3"), Strint::strint_of_string("4")))),
            tag("s", El_tab(Bar)), tag("o", El_tab(Onr_v("1.2.3"))),
            tag("f", El_tab(Float_v(2.5)))}),
       "<TABM>\n  <b>si</b>\n  <c>no</c>\n  <r>3/4</r>\n  <s>|</s>\n  <o>1.2.3</o>\n  "
       "<f>2.5</f>\n</TABM>"},
      {"escaping of texts and attributes",
       tag("e", tup({tag("@q", str("a\"b<c\nd")), str("x<y & z &#65; 'q' \"r\"")})),
       "<e q=\"a&quot;b&lt;c&#10;d\">\n  <TEXT>x&lt;y &amp; z &amp;#65; &apos;q&apos; &quot;r&quot;</TEXT>\n</e>"},
      {"nested tuples flatten; a collection in a collection is a part named by its place",
       tag("t", tup({tup({tag("a", str("1")), tag("b", str("2"))}),
                     coll(List, sc::M(item), {coll(Set, item, {tag("ITEM", str("x"))})})})),
       "<t>\n  <a>1</a>\n  <b>2</b>\n  <t.2.0>\n    <ITEM>x</ITEM>\n  </t.2.0>\n</t>"},
      {"an alternate prints its chosen content",
       tag("u", Alternate_t({sc::I("a"), sc::I("b")}, tag("b", str("y")))),
       "<u>\n  <b>y</b>\n</u>"},
      {"a name ending in @ makes a bare text",
       tag("t", tup({tag("x@", str("hi")), tag("a", str("1"))})), "<t>\nhi\n  <a>1</a>\n</t>"},
      {"attribute and bare text over structure give ERROR",
       tag("t", tup({tag("@k", tup({str("1"), str("2")})), tag("x@", tag("a", str("1")))})),
       "<t @k=\"ERROR\">ERROR</t>"},
      {"non-ASCII text is written as it stands", tag("n", str("Grüße – ✓")), "<n>Grüße – ✓</n>"},
  };
  for (const auto& c : cases) EXPECT_EQ(tbt2xml_string(c.t), c.xml) << c.what;
}

// The document is written straight into the answer text; it must be the
// text the indented printer makes of the element tree, whatever holds
// back the layout (a first text, an attribute after children, a document
// that is one element or one text).
TEST(XmlTree, WrittenTextIsThePrintedTree) {
  const scheme ab = sc::A({sc::I("a"), sc::T({sc::I("b"), sc::I("c")})});
  std::vector<Tabment> rows;
  for (int i = 0; i < 300; ++i)
    rows.push_back(tup({tag("ITEM", str("w" + std::to_string(i))), tag("@n", num(std::to_string(i)))}));
  const struct Case {
    const char* what;
    Tabment t;
  } cases[] = {
      {"attribute after children", tag("e", tup({tag("a", str("1")), tag("b", str("2")), tag("@k", str("v"))}))},
      {"attribute after a held text", tag("e", tup({tag("x@", str("t")), tag("@k", str("v"))}))},
      {"texts among elements", tag("e", tup({tag("x@", str("t")), tag("y@", str("u")), tag("a", str("1"))}))},
      {"element after a held text", tag("e", tup({tag("x@", str("t<")), tag("a", str("1"))}))},
      {"alternate of a value at the top", Alternate_t({sc::I("ZAHL"), sc::I("TEXT")}, num("7"))},
      {"alternate of a tuple at the top",
       Alternate_t({sc::I("a"), sc::T({sc::I("b"), sc::I("c")})}, tup({tag("b", num("1")), tag("c", num("2"))}))},
      {"nested alternates", tag("u", Alternate_t({sc::I("a"), ab}, Alternate_t(ab.schemes(), tag("a", str("z")))))},
      {"a bare text is the document", tag("x@", str("a & b"))},
      {"an attribute at the top", tag("@k", str("v"))},
      {"rows with attributes are parts", coll(List, sc::T({sc::I("ITEM"), sc::I("@n")}), rows)},
      {"empty elements", tag("e", tup({tag("a", coll(List, sc::I("ZAHL"), {})), tag("b", Empty_t)}))},
  };
  for (const auto& c : cases)
    EXPECT_EQ(tbt2xml_string(c.t), Xml::to_string_fmt(Maketbt::tbt2xml(c.t))) << c.what;
}

// The rows of a table as a reader makes them (rows of tags of shared
// names) are written cell by cell into the text: the document is the
// printed tree, and the kinds its head declares are those of the walk that
// writes nothing (the mode "only"), whatever the cells hold: entities, a
// carriage return, other scripts, empty texts, texts, words and order
// numbers that read as other kinds, numbers of every kind, nothing, a
// name too long for the prepared tags, a column of several kinds whose
// texts carry their kinds.
TEST(XmlTree, CellsOfReadRowsAreThePrintedTree) {
  const std::string long_name(60, 'L');
  const std::vector<shared_name> names{shared_name("T"), shared_name("W"), shared_name("N"), shared_name("D"),
                                       shared_name("X"), shared_name(long_name)};
  std::vector<uint16_t> numbers;
  for (const shared_name& n : names) numbers.push_back(n.number());
  const std::vector<value> texts{String_v("a<b & \"c\" 'd'"), String_v("cr\rlf\n"), String_v("Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac"),
                                 String_v(""), String_v("12"), String_v("two  blanks "), Stringi_v("si"),
                                 Stringi_v("w1"), Onr_v("1.2"), String_v(std::string(300, 'x'))};
  const std::vector<value> numbers_of{Int_v(Strint::strint_of_string("-7")),
                                      Int_v(Strint::strint_of_string("123456789012345678901234567890")),
                                      Float_v(-0.0), Float_v(1e300), Float_v(0.1), Float_v(3.141592653589793),
                                      Float_v(2.5e-7), Ratio_v(Strint::strint_of_string("1"), Strint::strint_of_string("3")),
                                      Bool_v(true)};
  const auto rows = [&](bool several) {
    std::vector<Tabment> l;
    for (size_t i = 0; i < 40; ++i) {
      std::vector<Tabment> cells{El_tab(texts[i % texts.size()]), El_tab(Stringi_v(i % 3 == 0 ? "no" : "wort")),
                                 El_tab(numbers_of[i % numbers_of.size()]), El_tab(Float_v(static_cast<double>(i) / 8)),
                                 several && i % 2 == 0 ? El_tab(String_v("12")) : El_tab(Int_v(Strint::of_int(12))),
                                 i % 4 == 0 ? Empty_t : El_tab(String_v("z"))};
      l.push_back(Tag_row_moved(numbers.data(), cells));
    }
    return coll(List, sc::T({sc::I("T"), sc::I("W"), sc::I("N"), sc::I("D"), sc::I("X"), sc::I(long_name)}), l);
  };
  for (const bool several : {false, true}) {
    const Tabment t = tag("R", rows(several));
    EXPECT_EQ(tbt2xml_string(t), Xml::to_string_fmt(Maketbt::tbt2xml(t))) << several;
    const std::string only = xml_of_tabment("only", t);
    const std::string normal = xml_of_tabment("normal", t);
    ASSERT_GT(only.size(), 2u);
    EXPECT_EQ(normal.substr(0, only.size() - 1), only.substr(0, only.size() - 1)) << several;
    EXPECT_EQ(normal.find("<X velk-typ=\"TEXT\">12</X>") != std::string::npos, several);
  }
}

// The writer's own way to the texts of numbers gives Ftag's texts: decimals
// of few digits near the ends of its range (1e-4, 1e12, products near 2^50),
// neighbours of powers of ten, numbers that need all their digits, and
// machine integers beside big ones.
TEST(XmlForm, NumberTextsAreFtagsTexts) {
  std::vector<double> xs{0.0, -0.0, 1e-4, 9.9999999999999e-5, 1e12, 999999999999.0, 999999999999.5, 0.1 + 0.2,
                         1.0 / 3, 2.0 / 3, 5e-324, std::numeric_limits<double>::min(),
                         std::numeric_limits<double>::max(), 1125899906842624.0, 112589990684.2624, 0.30000000000000004,
                         205.03, -0.059, 123456789012.0, 12345678901.25, 4503599627370495.5, std::nan(""),
                         std::numeric_limits<double>::infinity()};
  for (int e = -6; e <= 14; ++e) {
    const double p = std::pow(10.0, e);
    for (double x = p, k = 0; k < 4; ++k, x = std::nextafter(x, 0.0)) xs.push_back(x);
    for (double x = p, k = 0; k < 4; ++k, x = std::nextafter(x, 1e300)) xs.push_back(-x);
  }
  std::mt19937_64 rng(9185);
  for (int i = 0; i < 200000; ++i) {
    const auto digits = static_cast<int>(rng() % 17) + 1;
    const auto scale = static_cast<int>(rng() % 22) - 8;
    const double m = static_cast<double>(rng() % static_cast<uint64_t>(std::pow(10.0, digits)));
    xs.push_back((i % 2 ? -1 : 1) * m * std::pow(10.0, scale - digits));
    uint64_t bits = rng();
    double y = 0;
    std::memcpy(&y, &bits, sizeof y);
    xs.push_back(y);
  }
  size_t wrong = 0;
  for (const double x : xs)
    if (Maketbt::float_text_all_digits(x) != Ftag::float_text_all_digits(x) && ++wrong < 10)
      ADD_FAILURE() << Maketbt::float_text_all_digits(x) << " against " << Ftag::float_text_all_digits(x);
  EXPECT_EQ(wrong, 0u);
  for (const char* n : {"0", "-7", "4611686018427387903", "-4611686018427387904", "4611686018427387904",
                        "-123456789012345678901234567890"}) {
    const Tabment t = tag("N", num(n));
    EXPECT_EQ(tbt2xml_string(t), "<N>" + Ftag::string_of_fmt_val(Ftag::empty_format_config(), t.tag_tbt().el()) +
                                     "</N>")
        << n;
  }
  const Tabment f = tag("F", El_tab(Float_v(0.125)));
  EXPECT_EQ(tbt2xml_string(f), "<F>0.125</F>");
}

// The head of the form and of a saved file declares the kinds of the texts,
// known only once the document is written; it goes in front of the document
// also where it outgrows the room kept for it (many columns of texts that
// look like numbers).
TEST(XmlForm, HeadOfKindsInFrontOfTheDocument) {
  for (const int columns : {2, 200}) {
    std::vector<Tabment> cells;
    for (int j = 0; j < columns; ++j) cells.push_back(tag("C" + std::to_string(j), str(std::to_string(j))));
    const Tabment t = tag("R", tup(cells));
    const std::string body = Xml::to_string_fmt(Maketbt::tbt2xml(t));
    for (const std::string& text : {xml_of_tabment("normal", t), Maketbt::xml_file_text(t)}) {
      ASSERT_GT(text.size(), body.size()) << columns;
      EXPECT_EQ(text.substr(text.size() - body.size()), body) << columns;
      const std::string head = text.substr(0, text.size() - body.size());
      size_t kinds = 0;
      for (size_t at = head.find("velk-typ"); at != std::string::npos; at = head.find("velk-typ", at + 1)) ++kinds;
      EXPECT_EQ(kinds, static_cast<size_t>(columns)) << columns;
    }
    // The declared kinds keep the texts texts when read back.
    const Tabment back = Maketbt::xmlstring2tbt(xml_of_tabment("normal", t));
    ASSERT_EQ(back.kind(), tbt_kind::Tag0);
    const Tabment& last = back.tag_tbt().tuple().back().tag_tbt();
    EXPECT_EQ(last.el().kind(), value_kind::String_v) << columns;
  }
}

TEST(XmlTree, FormatTagsReachOnlyTheValuesBelowThem) {
  const Tabment f = El_tab(Float_v(3.14159));
  const std::string plain = tbt2xml_string(tag("x", f));
  const std::string rounded = tbt2xml_string(tag("x", tag("_ROUND2", f)));
  EXPECT_EQ(rounded, "<x>3.14</x>");
  // Above an element the format tag has no effect; it makes no element.
  EXPECT_EQ(tbt2xml_string(tag("_ROUND2", tag("x", f))), plain);
  // A sibling of a formatted value keeps its own text.
  EXPECT_EQ(plain, "<x>3.14159</x>");
  EXPECT_EQ(tbt2xml_string(tag("t", tup({tag("a", tag("_ROUND2", f)), tag("b", f)}))),
            "<t>\n  <a>3.14</a>\n  <b>3.14159</b>\n</t>");
  EXPECT_EQ(Maketbt::get_root(tag("_ROUND2", tag("x", f))), "x");
  EXPECT_EQ(Maketbt::get_root(coll(List, sc::I("x"), {})), "TABM");
}

TEST(DtdWriter, DeclarationsOfRules) {
  struct Case {
    const char* what;
    rule r;
    std::string decl;
  } cases[] = {
      {"value", {"a", sc::I("ZAHL")}, "<!ELEMENT a (#PCDATA)>"},
      {"mixed value", {"a", Mixe_s}, "<!ELEMENT a (#PCDATA)>"},
      {"name", {"a", sc::I("b")}, "<!ELEMENT a (b)>"},
      {"list of a name", {"a", sc::C(List, sc::I("b"))}, "<!ELEMENT a (b*)>"},
      {"optional name", {"a", sc::Q(sc::I("b"))}, "<!ELEMENT a (b?)>"},
      // The elements of a repetition that are collections are parts.
      {"list of optional", {"a", sc::M(sc::Q(sc::I("b")))}, "<!ELEMENT a (a.0*)>\n<!ELEMENT a.0 (b?)>"},
      {"sequence under a list",
       {"a", sc::M(sc::T({sc::I("b"), sc::I("c")}))},
       "<!ELEMENT a (b,c)*>"},
      {"choice", {"a", sc::A({sc::I("b"), sc::I("TEXT")})}, "<!ELEMENT a (b|TEXT)>\n<!ELEMENT TEXT (#PCDATA)>"},
      // Elements without content are declared EMPTY.
      {"empty scheme", {"a", Empty_s}, "<!ELEMENT a EMPTY>"},
      {"names with @ give nothing", {"@a", sc::I("TEXT")}, ""},
      {"TABMENT naming the root gives nothing", {"TABMENT", sc::I("x")}, ""},
      {"TABMENT with structure declares TABM",
       {"TABMENT", sc::M(sc::I("x"))},
       "<!ELEMENT TABM (x*)>"},
      {"optional attribute only", {"a", sc::Q(sc::I("@k"))}, "<!ELEMENT a EMPTY>\n<!ATTLIST a k CDATA #IMPLIED>"},
      {"collection of attributes only", {"a", sc::M(sc::I("@k"))},
       "<!ELEMENT a (a.0*)>\n<!ELEMENT a.0 EMPTY>\n<!ATTLIST a.0 k CDATA #REQUIRED>"},
      {"required and implied attributes",
       {"a", sc::T({sc::I("@k"), sc::Q(sc::I("@m")), sc::Q(sc::T({sc::I("@n"), sc::I("b")})),
                    sc::I("c")})},
       // The attributes of an optional part may be missing: implied.
       "<!ELEMENT a (b?,c)>\n<!ATTLIST a k CDATA #REQUIRED>\n<!ATTLIST a m CDATA #IMPLIED>\n"
       "<!ATTLIST a n CDATA #IMPLIED>"},
      {"attributes inside alternates are dropped",
       {"a", sc::A({sc::I("@k"), sc::I("b")})},
       "<!ELEMENT a (b)>"},
      // Rows whose end their names tell run on in the element; a row that
      // may be nothing, or may end where the next one's first name would
      // go on, is a part.
      {"rows beginning with a required name", {"a", sc::M(sc::T({sc::I("b"), sc::Q(sc::I("c"))}))},
       "<!ELEMENT a (b,c?)*>"},
      {"rows ending with a required name", {"a", sc::M(sc::T({sc::Q(sc::I("b")), sc::I("c")}))},
       "<!ELEMENT a (b?,c)*>"},
      {"rows of optional names only", {"a", sc::M(sc::T({sc::Q(sc::I("b")), sc::Q(sc::I("c"))}))},
       "<!ELEMENT a (a.0*)>\n<!ELEMENT a.0 (b?,c?)>"},
      {"rows that may end before a name that also begins them",
       {"a", sc::M(sc::T({sc::Q(sc::I("b")), sc::I("c"), sc::Q(sc::I("b"))}))},
       "<!ELEMENT a (a.0*)>\n<!ELEMENT a.0 (b?,c,b?)>"},
      {"rows of a list of names", {"a", sc::M(sc::T({sc::C(List, sc::I("b")), sc::I("c")}))},
       "<!ELEMENT a (b*,c)*>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Maketbt::schemelist2dtd({c.r}), c.decl) << c.what;
  EXPECT_EQ(Maketbt::xmldtd_of_dtd({}, "R"), "<!DOCTYPE R [\n]>\n");
}

TEST(DtdWriter, TableSaveDocument) {
  // An untagged Tabment is declared by its dtd's root rule, renamed TABM,
  // so the saved table reads back.
  EXPECT_EQ(
      Maketbt::tbt2dtdxml(coll(List, sc::I("a"), {tag("a", str("1"))}), {{"TABMENT", sc::I("x")}}),
      "<!DOCTYPE TABM [<!ELEMENT TABM (x)>\n]>\n<TABM>\n  <a>1</a>\n</TABM>");
  EXPECT_EQ(Maketbt::tbt2dtdxml(str("1"), {}),
            "<!DOCTYPE TABM [<!ELEMENT TABM (#PCDATA)>\n]>\n<TABM>1</TABM>");
  EXPECT_EQ(Maketbt::tbt2dtdxml(tag("_ROUND2", str("1")), {{"x", sc::I("TEXT")}}),
            "<!DOCTYPE _ROUND2 [<!ELEMENT x (#PCDATA)>\n]>\n<TABM>1</TABM>");
}

// What XML cannot carry is refused before anything is written, with a text
// that names the form and the part.
TEST(DtdWriter, RefusalsNameTheFormAndThePart) {
  const auto refusal = [](auto&& f) { return test_builders::quiet_text_of_failure(f); };
  // A choice whose alternatives begin with the same element.
  EXPECT_EQ(refusal([] { Maketbt::schemelist2dtd({{"a", sc::A({sc::I("b"), sc::T({sc::I("b"), sc::I("c")})})}}); }),
            "xml: the content of element a has no deterministic content model: (b|(b,c))");
  // A name that is no XML name, of an element or of an attribute; a bare
  // text ("n@") has no name in the document.
  const std::string no_name = "\" nicht tragen: ein Name in XML beginnt mit einem Buchstaben, \"_\" oder \":\" und "
                              "enthaelt sonst nur Buchstaben, Ziffern, \"_\", \":\", \"-\" und \".\"";
  EXPECT_EQ(refusal([] { xml_of_tabment("normal", tag("data/x", str("1"))); }),
            "Die Form xml kann den Namen \"data/x" + no_name);
  EXPECT_EQ(refusal([] { xml_of_tabment("both", tag("R", tup({tag("@$id", str("1")), tag("A", str("x"))}))); }),
            "Die Form xml kann den Namen \"@$id" + no_name);
  EXPECT_EQ(refusal([] { Maketbt::xml_file_text(tag("R", tup({tag("A", str("x")), tag("1b", str("y"))}))); }),
            "Die Form xml kann den Namen \"1b" + no_name);
  EXPECT_EQ(refusal([] { xml_of_tabment("normal", tag("R", tup({tag("A", str("x")), tag("$t@", str("y"))}))); }),
            "no failure");
  // A structure under a name whose rule says a value (met as a value
  // elsewhere, the rule is widened).
  const Tabment pair = tup({num("1"), num("2")});
  EXPECT_EQ(refusal([&] {
              xml_of_tabment("normal", coll(List, sc::I("L"), {tag("L", pair), tag("L", str("x"))}));
            }),
            "Die Form xml kann die Zelle L (Tupel ZAHL,ZAHL; Regel L ! TEXT) nicht tragen");
  EXPECT_EQ(refusal([&] {
              xml_of_tabment("normal", coll(List, sc::I("L"), {tag("L", pair), tag("L", Empty_t)}));
            }),
            "Die Form xml kann die Zelle L (Tupel ZAHL,ZAHL; Regel L ! MIXE) nicht tragen");
  // A tuple in a collection whose scheme says MIXE (a colour among values):
  // refused before anything is written, in the words of the other forms.
  EXPECT_EQ(refusal([] { xml_of_tabment("normal", coll(List, Mixe_s, {num("1"), tup({num("2"), num("3")})})); }),
            "Die Form xml kann das Element (Tupel ZAHL,ZAHL) der Kollektion gemischter Werte MIXE l nicht tragen");
  // Lists side by side are parts; a text between elements is mixed content.
  EXPECT_EQ(Maketbt::schemelist2dtd({{"a", sc::T({sc::C(List, sc::I("ZAHL")), sc::C(List, sc::I("ZAHL"))})}}),
            "<!ELEMENT a (a.1,a.2)>\n<!ELEMENT a.1 (ZAHL*)>\n<!ELEMENT a.2 (ZAHL*)>\n<!ELEMENT ZAHL (#PCDATA)>");
  EXPECT_EQ(Maketbt::schemelist2dtd({{"t", sc::T({sc::I("x@"), sc::I("a")})}}), "<!ELEMENT t (#PCDATA|a)*>");
}

// A text, name or alternative that would not be well-formed XML, or not
// read back, is refused before anything is written, naming the cell (its
// path of tags and element numbers) and the cause; the answer in meta "no"
// need not read back, but is well formed.
// The answer looks for the refusals while it writes and names them as the
// walk before writing does, wherever the refused part stands: below a
// format tag, in an attribute of rows written as parts, in a bare text,
// among mixed values, and behind a part the writer itself would refuse
// first.
TEST(XmlForm, RefusalsMetWhileWritingAreTheWalks) {
  const auto refusal = [](auto&& f) { return test_builders::quiet_text_of_failure(f); };
  std::vector<Tabment> rows;
  for (int i = 0; i < 300; ++i)
    rows.push_back(tup({tag("ITEM", str("w")), tag("@n", str(i == 200 ? "b\x02" : "a"))}));
  const struct Case {
    const char* what;
    Tabment t;
  } cases[] = {
      {"below a format tag", tag("R", tup({tag("A", num("1")), tag("B", tag("_APO3", str("x\x01")))}))},
      {"an attribute of a row part", coll(List, sc::T({sc::I("ITEM"), sc::I("@n")}), rows)},
      {"a bare text", tag("R", tup({tag("x@", str("t\x03")), tag("A", str("1"))}))},
      {"a structure among mixed values",
       coll(List, sc::I("MIXE"), {str("a"), tup({tag("A", str("1")), tag("B", str("2"))})})},
      {"a tagged structure among mixed values",
       coll(List, sc::I("MIXE"), {str("a"), tag("T", tup({tag("A", str("1")), tag("B", str("2"))}))})},
      {"a text after a part the writer refuses",
       tag("R", tup({tag("A", str("x")), tag("A", tup({tag("B", str("y"))})), tag("C", str("\x04"))}))},
      {"a text in a nested list", tag("R", coll(List, sc::T({sc::I("A")}),
                                               {tup({tag("A", coll(Set, sc::I("TEXT"), {str("ok"), str("\x05")}))})}))},
  };
  for (const auto& c : cases)
    for (const bool readable : {false, true}) {
      const std::string walk = refusal([&] { Maketbt::refuse_what_xml_cannot_hold(c.t, "xml", readable); });
      EXPECT_NE(walk, "no failure") << c.what;
      EXPECT_EQ(refusal([&] { xml_of_tabment(readable ? "normal" : "no", c.t); }), walk) << c.what;
    }
}

// The answer written into its sink while it is made is the document
// written whole, in every mode: past many chunks, with escapes and numbers,
// with an attribute that comes after the children of an element whose start
// went on long before, with texts that must carry their kinds (known only at
// the end), and after a text begun. A refusal met part way leaves nothing
// of the document in the sink and names the walk's refusal.
TEST(XmlForm, AnswerWrittenWhileMadeIsTheWholeText) {
  const auto rows = [](int n, const std::function<Tabment(int)>& last) {
    std::vector<Tabment> l;
    for (int i = 0; i < n; ++i)
      l.push_back(tup({tag("ITEM", str(i % 7 == 0 ? "a&b <c> \"d\" 'e'" : "w" + std::to_string(i % 50))),
                       tag("COUNT", num(std::to_string(i * 37 - 500))), tag("P", El_tab(Float_v(i * 0.25 - 3.5))),
                       last(i)}));
    return coll(List, sc::T({sc::I("ITEM"), sc::I("COUNT"), sc::I("P"), sc::I("X")}), l);
  };
  const Tabment plain = tag("R", rows(6000, [](int i) { return tag("X", str(std::to_string(i % 3))); }));
  const Tabment late_attribute =
      tag("R", tup({tag("L", rows(6000, [](int) { return tag("X", str("x")); })), tag("@n", str("7"))}));
  const Tabment kinds = tag("R", rows(6000, [](int i) { return tag("X", i == 5000 ? str("12") : num("12")); }));
  const Tabment refused = tag("R", rows(6000, [](int i) { return tag("X", str(i == 5000 ? "b\x02" : "b")); }));
  for (const Tabment* t : {&plain, &late_attribute, &kinds})
    for (const char* mode : {"no", "only", "normal", "both"})
      for (const size_t memory : {Answer::memory_bound, size_t{4096}}) {
        const std::string whole = xml_of_tabment(mode, *t);
        Answer::sink o(memory);
        Maketbt::xml_of_tabment_to(o, mode, *t);
        EXPECT_EQ(std::string(std::move(o).text()), whole) << mode << " " << memory;
        Answer::sink after(memory);
        after.append("x\n");
        Maketbt::xml_of_tabment_to(after, mode, *t);
        EXPECT_EQ(std::string(std::move(after).text()), "x\n" + whole) << mode << " " << memory;
      }
  for (const char* mode : {"no", "both"}) {
    const std::string walk = test_builders::quiet_text_of_failure([&] { xml_of_tabment(mode, refused); });
    EXPECT_NE(walk, "no failure") << mode;
    Answer::sink o(4096);
    EXPECT_EQ(test_builders::quiet_text_of_failure([&] { Maketbt::xml_of_tabment_to(o, mode, refused); }), walk);
    EXPECT_TRUE(o.empty()) << mode;
  }
}

TEST(XmlForm, RefusesCellsXmlCannotCarry) {
  const auto refusal = [](auto&& f) { return test_builders::quiet_text_of_failure(f); };
  const auto record = [](const std::string& text) { return tag("R", tup({tag("A", str("ok")), tag("B", str(text))})); };
  const std::string unspeakable = ", das XML nicht darstellen kann";
  struct refused_case {
    const char* what;
    Tabment t;
    std::string why;  // after "Die Form F kann "
    // Refused in meta "no" too: no well-formed XML, not only a document
    // that would not read back.
    bool also_without_meta = true;
  };
  const scheme alternative = sc::A({sc::I("B"), sc::I("C")});
  const std::vector<refused_case> cases = {
      {"a control character", record("x\003y"),
       "die Zelle R/B (\"x\\x03y\") nicht tragen: der Text enthaelt das Steuerzeichen U+0003 an Stelle 2" +
           unspeakable},
      {"a NUL", record(std::string("a\0", 2)),
       "die Zelle R/B (\"a\\x00\") nicht tragen: der Text enthaelt das Steuerzeichen U+0000 an Stelle 2" +
           unspeakable},
      {"bytes that are no UTF-8", record("x\377y"),
       "die Zelle R/B (\"x\\xFFy\") nicht tragen: der Text ist kein UTF-8: das Byte 0xFF an Stelle 2 beginnt "
       "kein Zeichen"},
      {"a surrogate written as UTF-8", record("\xED\xA0\x80"),
       "die Zelle R/B (\"\\xED\\xA0\\x80\") nicht tragen: der Text ist kein UTF-8: das Byte 0xED an Stelle 1 "
       "beginnt kein Zeichen"},
      {"U+FFFF", record("x\xEF\xBF\xBF"),
       "die Zelle R/B (\"x\xEF\xBF\xBF\") nicht tragen: der Text enthaelt das Zeichen U+FFFF an Stelle 2" +
           unspeakable},
      {"a word of the second row",
       coll(List, sc::T({sc::I("A")}), {tup({tag("A", str("x"))}), tup({tag("A", El_tab(Stringi_v("y\x1b")))})}),
       "die Zelle TABM[2]/A (\"y\\x1B\") nicht tragen: der Text enthaelt das Steuerzeichen U+001B an Stelle 2" +
           unspeakable},
      {"an attribute", tag("R", tup({tag("@K", str("\x7f\x01")), tag("A", str("x"))})),
       "die Zelle R/@K (\"\\x7F\\x01\") nicht tragen: der Text enthaelt das Steuerzeichen U+0001 an Stelle 2" +
           unspeakable},
      {"a text too long for a reader", record(std::string(10000001, 'x')),
       "die Zelle R/B (\"" + std::string(40, 'x') +
           "...\") nicht tragen: der Text ist laenger als die 10000000 Bytes, die ein XML-Leser in einem Text nimmt",
       false},
      {"a name too long for a reader", tag(std::string(50001, 'N'), str("x")),
       "den Namen \"" + std::string(40, 'N') +
           "...\" nicht tragen: der Name ist laenger als die 50000 Bytes, die ein XML-Leser in einem Namen nimmt",
       false},
      {"a row with neither alternative",
       tag("T", coll(List, sc::T({sc::I("A"), alternative}),
                     {tup({tag("A", num("1")), Alternate_t({sc::I("B"), sc::I("C")}, tag("C", str("x")))}),
                      tup({tag("A", num("3")), Alternate_t({sc::I("B"), sc::I("C")}, Empty_t)})})),
       "die Zelle T[2] nicht tragen: sie haelt keine der Alternativen (B|C), sondern nichts", false},
  };
  for (const auto& c : cases) {
    for (const char* mode : {"normal", "both", "only", "no"}) {
      if (std::string(mode) == "no" && !c.also_without_meta) continue;
      EXPECT_EQ(refusal([&] { xml_of_tabment(mode, c.t); }), "Die Form xml kann " + c.why) << c.what << ", " << mode;
    }
    EXPECT_EQ(refusal([&] { Maketbt::xml_file_text(c.t); }), "Die Form xml kann " + c.why) << c.what;
    EXPECT_EQ(refusal([&] { Tabment2table::ment_file_text(c.t); }), "Die Form ment kann " + c.why) << c.what;
  }
  // Tabs, line ends, DEL, the C1 controls and characters beyond the BMP are
  // XML characters.
  EXPECT_EQ(refusal([&] { Maketbt::xml_file_text(record("a\tb\r\nc\x7f \xC2\x85 \xF0\x9F\x98\x80")); }),
            "no failure");
}

TEST(DtdWriter, Failures) {
  EXPECT_EQ(test_builders::quiet_text_of_failure([] {
              Maketbt::schemelist2dtd({{"a", sc::T({sc::I("b"), Mix_s})}});
            }),
            "Das XML kann den Teil a.2 nicht tragen: er hat Teile verschiedener Gestalt (MIX)");
  EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>(
                [] { tbt2xml_string(tag("", str("x"))); }, "none"),
            "index out of bounds");
  EXPECT_EQ(test_builders::text_of_failure<Velk::Invalid_argument>(
                [] {
                  Maketbt::schemelist2dtd({{"", sc::I("x")}});
                },
                "none"),
            "index out of bounds");
}

}  // namespace
