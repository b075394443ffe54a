// The XML Tabment reader, the .ment reader, the conversion of DTDs and
// document trees, and the round trip through the writers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../scratch_dir.hpp"
#include "../test_builders.hpp"
#include "io/xml/maketbt.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "io/text/tab_meta.hpp"
#include "io/xml/tabment2table_ment.hpp"

namespace {

using namespace Types;
using Maketbt::XML_Exception;
using test_builders::scheme_text;
namespace sc = test_builders::schemes;

Tabment str(const std::string& s) { return El_tab(String_v(s)); }
Tabment word(const std::string& s) { return El_tab(Stringi_v(s)); }
Tabment num(const std::string& n) { return El_tab(Int_v(Strint::strint_of_string(n))); }
Tabment tag(const std::string& n, Tabment t) { return Tag0(n, std::move(t)); }
Tabment tup(std::vector<Tabment> l) { return Tuple_t(std::move(l)); }
Tabment coll(collsym c, scheme s, std::vector<Tabment> l) {
  return Coll_t(c, std::move(s), Types_util::tablist_to_tabcontainer(std::move(l)));
}

void expect_same(const Tabment& got, const Tabment& want, const std::string& what) {
  EXPECT_TRUE(generic_equal(got, want))
      << what << "\n got:  " << Types_print::pptbt(got) << "\n want: " << Types_print::pptbt(want);
}

// The failure as "kind: text", standard output swallowed.
template <class F>
std::string failure_of(F&& f) {
  return test_builders::quiet_kind_and_text_of_failure(std::forward<F>(f));
}
const std::string xml_fail = "Maketbt.XML_Exception: ";

// A document with its DTD: "<!DOCTYPE root [dtd]>" followed by the data.
std::string doc(const std::string& root, const std::string& dtd, const std::string& data) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<!DOCTYPE " + root + " [" + dtd + "]>\n" +
         data;
}

// The raw conversion of a document (texts untyped).
Tabment raw(const std::string& dtd, const std::string& data) {
  return Maketbt::xml2tbt_def1(Xml::parse_string(data),
                               Maketbt::dtd2StringMap(Xml::parse_dtd(dtd)));
}

// ---------------------------------------------------------- DTD to scheme

TEST(DtdToScheme, PersonMapAndDeclarationRules) {
  const Maketbt::element_map m = Maketbt::dtd2StringMap(
      Xml::parse_dtd("<!ELEMENT person (name, age?)>\n"
                     "<!ATTLIST person id CDATA #REQUIRED nick CDATA #IMPLIED>\n"
                     "<!ELEMENT name (#PCDATA)>\n<!ELEMENT age (#PCDATA)>"));
  ASSERT_EQ(m.size(), 6u);  // person, name, age, @id, @nick and the empty name
  EXPECT_EQ(scheme_text(m.at("person")), "[@id; S1(@nick); name; S1(age)]");
  for (const char* n : {"name", "age", "@id", "@nick"})
    EXPECT_EQ(scheme_text(m.at(n)), "PCDATA_") << n;

  struct Case {
    const char* what;
    std::string dtd;
    const char* element;
    std::string scheme;
  } cases[] = {
      {"one-or-more reads like zero-or-more", "<!ELEMENT a (b+, c*)>", "a", "[List(b); List(c)]"},
      {"first declaration counts", "<!ELEMENT a (b)><!ELEMENT a (c)>", "a", "b"},
      {"EMPTY with attributes", "<!ELEMENT a EMPTY><!ATTLIST a k CDATA #IMPLIED>", "a",
       "[S1(@k); E]"},
      {"ANY", "<!ELEMENT a ANY>", "a", "Any(E)"},
      {"choice stays one component", "<!ELEMENT a (b|c)><!ATTLIST a k CDATA #REQUIRED>", "a",
       "[@k; <b | c>]"},
      {"defaults and fixed values make optional components",
       "<!ELEMENT a (#PCDATA)><!ATTLIST a k CDATA 'x' m CDATA #FIXED \"y\">", "a",
       "[S1(@k); S1(@m); PCDATA_]"},
      {"groups, marks and the system's own models",
       "<!-- c --><?pi x?><!ELEMENT a ((b,c)*,(#PCDATA*),(d?*),(e|#PCDATA))>", "a",
       "[List([b; c]); List(PCDATA_); List(S1(d)); <e | PCDATA_>]"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(scheme_text(Maketbt::dtd2StringMap(Xml::parse_dtd(c.dtd)).at(c.element)), c.scheme)
        << c.what;

  EXPECT_EQ(
      failure_of([] { Maketbt::dtd2StringMap(Xml::parse_dtd("<!ATTLIST x k CDATA #IMPLIED>")); }),
      "Not_found: attribute list of an undeclared element: x");
}

// ------------------------------------------------------ XML tree to Tabment

TEST(XmlToTabment, ElementWithAttributeAndMissingOptional) {
  const std::string dtd =
      "<!ELEMENT e (f, g?)><!ATTLIST e a CDATA #REQUIRED>"
      "<!ELEMENT f (#PCDATA)><!ELEMENT g (#PCDATA)>";
  expect_same(raw(dtd, "<e a=\"v\"><f>t</f></e>"),
              tag("e", tup({tag("@a", str("v")), tag("f", str("t")), coll(S1, sc::I("g"), {})})),
              "e/f/g");
}

TEST(XmlToTabment, MatchingRules) {
  const scheme pc = sc::I("PCDATA_");
  struct Case {
    const char* what;
    std::string dtd;
    std::string data;
    Tabment want;
  } cases[] = {
      {"empty text element", "<!ELEMENT p (#PCDATA)>", "<p/>", tag("p", str(""))},
      {"what follows the first text is dropped", "<!ELEMENT p (#PCDATA)><!ELEMENT b EMPTY>",
       "<p>x<b/>y</p>", tag("p", str("x"))},
      {"attributes and text give a tuple", "<!ELEMENT p (#PCDATA)><!ATTLIST p k CDATA #REQUIRED>",
       "<p k=\"1\">x</p>", tag("p", tup({tag("@k", str("1")), tag("PCDATA_", str("x"))}))},
      {"EMPTY drops its children", "<!ELEMENT p EMPTY><!ELEMENT b EMPTY>", "<p><b/></p>",
       tag("p", Empty_t)},
      {"ANY without content", "<!ELEMENT p ANY>", "<p/>", tag("p", coll(Any, Empty_s, {}))},
      {"plus matching nothing", "<!ELEMENT p (b+)><!ELEMENT b (#PCDATA)>", "<p/>",
       tag("p", coll(List, sc::I("b"), {}))},
      {"list in document order", "<!ELEMENT p (b*)><!ELEMENT b (#PCDATA)>",
       "<p><b>1</b><b>2</b></p>",
       tag("p", coll(List, sc::I("b"), {tag("b", str("1")), tag("b", str("2"))}))},
      {"optional text in an empty element holds one empty text", "<!ELEMENT p (#PCDATA?)>", "<p/>",
       tag("p", coll(S1, pc, {tag("PCDATA_", str(""))}))},
      {"repeated text reads every text", "<!ELEMENT p (#PCDATA*)>", "<p>a<![CDATA[<b>]]></p>",
       tag("p", coll(List, pc, {tag("PCDATA_", str("a<b>"))}))},
      {"choice skips an alternative that gives an empty collection",
       "<!ELEMENT p ((b*)|c)><!ELEMENT b (#PCDATA)><!ELEMENT c (#PCDATA)>", "<p><c>1</c></p>",
       tag("p", Alternate_t({sc::C(List, sc::I("b")), sc::I("c")}, tag("c", str("1"))))},
      {"blanks in front of texts and between tags are dropped",
       "<!ELEMENT p (b,#PCDATA)><!ELEMENT b EMPTY>", "<p>\n  <b/>\n  text \n</p>",
       tag("p", tup({tag("b", Empty_t), tag("PCDATA_", str("text \n"))}))},
      // A repeated group whose element reads no node would match forever.
      {"a repetition that reads nothing stops", "<!ELEMENT p (x?, #PCDATA)*><!ELEMENT x (#PCDATA)>",
       "<p/>", tag("p", coll(List, sc::T({sc::Q(sc::I("x")), pc}), {}))},
      {"an undeclared element that is absent reads as absent", "<!ELEMENT p (q*)>", "<p/>",
       tag("p", coll(List, sc::I("q"), {}))},
  };
  for (const auto& c : cases) expect_same(raw(c.dtd, c.data), c.want, c.what);
  expect_same(Maketbt::xml2tbt_def1(Xml::PCData("t"), {}), str("t"), "text root");
}

TEST(XmlToTabment, Failures) {
  struct Case {
    std::string dtd;
    std::string data;
    std::string failure;
  } cases[] = {
      {"<!ELEMENT p (b)><!ELEMENT b EMPTY>", "<p><c/></p>",
       xml_fail + "handle_inj: unexpected tag c"},
      {"<!ELEMENT p (b)><!ELEMENT b EMPTY>", "<p>x</p>",
       xml_fail + "handle_inj: pcdata? expected tag"},
      {"<!ELEMENT p (b)><!ELEMENT b EMPTY>", "<p/>", xml_fail + "handle_inj: empty"},
      {"<!ELEMENT p (b*)><!ELEMENT b (#PCDATA)>", "<p><b>1</b><b><i/></b></p>",
       xml_fail + "das Element b darf nach der DTD hier nicht in p stehen (handle_inj: something left in p <b><i/></b>)"},
      {"<!ELEMENT p ANY>", "<p>x</p>",
       xml_fail + "der Text \"x\" darf nach der DTD nicht in p stehen (handle_inj: something left in p x)"},
      {"<!ELEMENT p (#PCDATA,#PCDATA)>", "<p>x<i k=\"&quot;\"/></p>",
       xml_fail + "expected PCDATA <i k=\"&quot;\"/>"},
      {"<!ELEMENT p (b|c)><!ELEMENT b EMPTY><!ELEMENT c EMPTY>", "<p><d/></p>",
       xml_fail + "handle alternate no alternates left"},
      {"<!ELEMENT p (b|c)><!ELEMENT b EMPTY><!ELEMENT c EMPTY>", "<p/>",
       xml_fail + "handle alternate no alternates"},
      {"<!ELEMENT p (b)>", "<p><b/></p>",
       xml_fail + "das Element b ist in der DTD nicht deklariert (element not declared in the DTD: b)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failure_of([&] { raw(c.dtd, c.data); }), c.failure) << c.data;
}

// ------------------------------------------------------------- XML reader

TEST(XmlReader, WrittenSetReadsBackAsTypedList) {
  const std::string text = doc("TABM",
                               "<!ELEMENT TABM (ITEM,COUNT)*>\n<!ELEMENT ITEM (#PCDATA)>\n"
                               "<!ELEMENT COUNT (#PCDATA)>\n",
                               "\n<TABM>\n  <ITEM>pear</ITEM>\n  <COUNT>12</COUNT>\n"
                               "  <ITEM>plum</ITEM>\n  <COUNT>3</COUNT>\n</TABM>");
  const scheme row = sc::T({sc::I("ITEM"), sc::I("COUNT")});
  expect_same(Maketbt::xmlstring2tbt(text),
              tag("TABM", coll(List, row,
                               {tup({tag("ITEM", word("pear")), tag("COUNT", num("12"))}),
                                tup({tag("ITEM", word("plum")), tag("COUNT", num("3"))})})),
              "worked example");
}

// What the writer writes for the shapes that XML held badly reads back:
// a carriage return in a text, empty tables and a single text.
TEST(XmlReader, WrittenShapesReadBack) {
  const auto back = [](const Tabment& t) {
    return Maketbt::xmlstring2tbt(Maketbt::xml_of_tabment("normal", t));
  };
  const Tabment cr = tag("R", tup({tag("A", El_tab(String_v("a\rb c"))), tag("B", num("1"))}));
  expect_same(back(cr), cr, "carriage return");
  expect_same(back(Coll_t(Set, Empty_s, Empty_c)), tag("TABM", Coll_t(Set, Empty_s, Empty_c)), "empty set");
  // XML has no empty sequence: the empty tuple is an element declared
  // EMPTY whose kind says so; a collection of nothing has an element per
  // element, and its kind gives its symbol.
  expect_same(back(tag("E", tup({}))), tag("E", tup({})), "empty tuple");
  expect_same(back(tag("E", Empty_t)), tag("E", Empty_t), "nothing");
  expect_same(back(coll(List, Empty_s, {Empty_t, Empty_t})), tag("TABM", coll(List, Empty_s, {Empty_t, Empty_t})),
              "list of nothing");
  expect_same(back(coll(Set, Empty_s, {Empty_t})), tag("TABM", coll(Set, Empty_s, {Empty_t})), "set of nothing");
  expect_same(back(tag("L", coll(List, Tuple_s({}), {tup({}), tup({})}))),
              tag("L", coll(List, Tuple_s({}), {tup({}), tup({})})), "list of empty tuples");
  expect_same(back(El_tab(String_v("x y"))), tag("TABM", El_tab(String_v("x y"))), "one text");
  // The ment form states the empty record as a META rule with an empty
  // right side; inside other parts it has no scheme text and is refused.
  const Tabment with_empty = tag("E", tup({tag("N", word("x")), tag("F", tup({}))}));
  expect_same(Maketbt::mentstring2tbt(Tabment2table::ment_file_text(with_empty)), with_empty, "ment empty record");
  EXPECT_EQ(failure_of([&] { Tabment2table::ment_file_text(tag("L", coll(List, Tuple_s({}), {tup({})}))); }),
            "Types.Fehler: Die Form ment kann den Teil L (Regel L !  l) nicht tragen: er hat leere Tupel (leere "
            "Records) unter anderen Teilen");
  EXPECT_EQ(Maketbt::schemelist2dtd({{"TABMENT", sc::I("TEXT")}}), "<!ELEMENT TABM (#PCDATA)>");
}

TEST(XmlReader, CommentsEncodingsAndTyping) {
  const std::string dtd = "<!ELEMENT r (v*)><!ELEMENT v (#PCDATA)>";
  auto vs = [](std::vector<Tabment> l) { return tag("r", coll(List, sc::I("v"), std::move(l))); };
  struct Case {
    const char* what;
    std::string text;
    Tabment want;
  } cases[] = {
      {"comments before the DOCTYPE and in the data",
       "<!-- <!DOCTYPE x [ ]> -->" + doc("r", dtd, "<r><!-- <v>9</v> --><v>1</v></r>"),
       vs({tag("v", num("1"))})},
      {"\"-->\" before a comment does not end it", doc("r", dtd, "<r><v>--&gt;</v><!-- x --></r>"),
       vs({tag("v", word("-->"))})},
      {"files declared ISO-8859-1 holding UTF-8 bytes",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><!DOCTYPE r [" + dtd +
           "]><r><v>Grüße ✓</v></r>",
       vs({tag("v", str("Grüße ✓"))})},
      {"Latin-1 bytes read by their declaration",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" ?><!DOCTYPE r [" + dtd +
           "]><r><v>Gr\xFC\xDF"
           "e x</v></r>",
       vs({tag("v", str("Grüße x"))})},
      {"a first column holding 1.2 and 1.2.3 becomes order numbers",
       doc("r", dtd, "<r><v>1.2</v><v>1.2.3</v></r>"),
       vs({tag("v", El_tab(Onr_v("1.2"))), tag("v", El_tab(Onr_v("1.2.3")))})},
      {"order numbers keep their digits as written",
       doc("r", dtd, "<r><v>1.10</v><v>2.0.1</v><v>1.0</v><v>007</v></r>"),
       vs({tag("v", El_tab(Onr_v("1.10"))), tag("v", El_tab(Onr_v("2.0.1"))), tag("v", El_tab(Onr_v("1.0"))),
           tag("v", El_tab(Onr_v("007")))})},
      {"so they do in a document read whole (an entity)",
       doc("r", dtd + "<!ENTITY e \"<v>1.10</v>\">", "<r>&e;<v>2.0.1</v><v>3.20</v></r>"),
       vs({tag("v", El_tab(Onr_v("1.10"))), tag("v", El_tab(Onr_v("2.0.1"))), tag("v", El_tab(Onr_v("3.20")))})},
  };
  for (const auto& c : cases) expect_same(Maketbt::xmlstring2tbt(c.text), c.want, c.what);

  // Attributes read in the order of their declarations, whatever their
  // order in the element; a text that looks like a number of another
  // notation stays a text.
  const std::string two = "<!ELEMENT r EMPTY><!ATTLIST r a CDATA #REQUIRED b CDATA #IMPLIED>";
  const Tabment r = tag("r", tup({tag("@a", num("1")), Coll_t(S1, Inj("@b"), One_c(tag("@b", word("0x9501")))), Empty_t}));
  expect_same(Maketbt::xmlstring2tbt(doc("r", two, "<r a=\"1\" b=\"0x9501\"/>")), r, "attribute order");
  expect_same(Maketbt::xmlstring2tbt(doc("r", two, "<r b=\"0x9501\" a=\"1\"/>")), r, "attributes in another order");
  const std::string three = "<!ELEMENT r (v*)><!ELEMENT v (#PCDATA)>";
  expect_same(Maketbt::xmlstring2tbt(doc("r", three, "<r><v>0x9501</v><v>0x1F 2</v><v>7</v></r>")),
              tag("r", Coll_t(List, Inj("v"), Types_util::tablist_to_tabcontainer(
                                                  {tag("v", word("0x9501")), tag("v", El_tab(String_v("0x1F 2"))),
                                                   tag("v", num("7"))}))),
              "hexadecimal texts");
  // Comments keep their line ends, so a fault after one is reported at its
  // line of the file.
  EXPECT_EQ(failure_of([&] { Maketbt::xmlstring2tbt(doc("r", three, "<!--\n\n\n--><r><v>1</v></r>\n</x>")); }),
            xml_fail + "document not well formed: line 7: Extra content at the end of the document");
}

// The text of an element that holds no elements is its value whole:
// leading and trailing blanks and texts of blanks alone stay. An element
// that takes no text may still be written over two lines.
TEST(XmlReader, TextsKeepTheirBlanks) {
  const std::string dtd = "<!ELEMENT r (v*,l)><!ELEMENT v (#PCDATA)><!ELEMENT l (v*)>";
  const auto read = [&](const std::string& data) { return Maketbt::xmlstring2tbt(doc("r", dtd, data)); };
  const Tabment empty_l = tag("l", coll(List, sc::I("v"), {}));
  expect_same(read("<r>\n  <v> lead</v>\n  <v>trail </v>\n  <v>   </v>\n  <v>a\n b</v>\n  <l>\n  </l>\n</r>"),
              tag("r", tup({coll(List, sc::I("v"), {tag("v", str(" lead")), tag("v", str("trail ")),
                                                    tag("v", str("   ")), tag("v", str("a\n b"))}),
                            empty_l})),
              "blanks kept");
}

// Kinds that a DTD declares (an attribute "velk-typ" with a fixed value)
// type the texts of their elements, and give an element declared EMPTY its
// collection of nothing; other values of that attribute, and documents
// without it, read as before.
TEST(XmlReader, DeclaredKinds) {
  std::vector<Xml::dtd_item> items = Xml::parse_dtd(
      "<!ELEMENT r (t*,w*,o*,z*,e)><!ELEMENT t (#PCDATA)><!ELEMENT w (#PCDATA)><!ELEMENT o (#PCDATA)>"
      "<!ELEMENT z (#PCDATA)><!ELEMENT e EMPTY><!ELEMENT x (#PCDATA)><!ELEMENT y (#PCDATA)>"
      "<!ATTLIST t velk-typ CDATA #FIXED \"TEXT\"><!ATTLIST w velk-typ CDATA #FIXED \"WORT\">"
      "<!ATTLIST o velk-typ CDATA #FIXED \"ONR\"><!ATTLIST z velk-typ CDATA #FIXED \"ZAHL\">"
      "<!ATTLIST e velk-typ CDATA #FIXED \"()m\"><!ATTLIST x velk-typ CDATA #FIXED \"FOO\">"
      "<!ATTLIST y velk-typ CDATA #IMPLIED><!ATTLIST v velk-typ ( TEXT | WORT | ONR ) #IMPLIED>");
  const Maketbt::declared_kinds k = Maketbt::kinds_of_dtd(items);
  std::string kinds;
  for (const auto& [n, s] : k) kinds += n + ":" + scheme_text(s) + " ";
  EXPECT_EQ(kinds, "e:Set(E) o:ONR t:TEXT v:MIXE w:WORT z:ZAHL ");
  // The attributes that declare no kind stay attributes.
  const Maketbt::element_map m = Maketbt::dtd2StringMap(items);
  EXPECT_EQ(scheme_text(m.at("x")), "[S1(@velk-typ); PCDATA_]");
  EXPECT_EQ(scheme_text(m.at("t")), "PCDATA_");

  const std::string dtd =
      "<!ELEMENT r (t*,w*,o*,z*,e)><!ELEMENT t (#PCDATA)><!ELEMENT w (#PCDATA)><!ELEMENT o (#PCDATA)>"
      "<!ELEMENT z (#PCDATA)><!ELEMENT e EMPTY>";
  const std::string kinds_dtd =
      "<!ATTLIST t velk-typ CDATA #FIXED \"TEXT\"><!ATTLIST w velk-typ CDATA #FIXED \"WORT\">"
      "<!ATTLIST o velk-typ CDATA #FIXED \"ONR\"><!ATTLIST z velk-typ CDATA #FIXED \"ZAHL\">"
      "<!ATTLIST e velk-typ CDATA #FIXED \"()m\">";
  // A tool that writes the fixed value into the elements (xmllint --dtdattr)
  // changes nothing.
  const std::string data =
      "<r><t>12</t><t>si</t><t velk-typ=\"TEXT\"></t><t>semi;colon</t><w>007</w><w>|</w><o>1.2</o><o>x y</o>"
      "<z>7</z><e/></r>";
  const auto list = [](const char* n, std::vector<Tabment> l) {
    std::vector<Tabment> tagged;
    for (Tabment& x : l) tagged.push_back(tag(n, std::move(x)));
    return coll(List, sc::I(n), std::move(tagged));
  };
  expect_same(Maketbt::xmlstring2tbt(doc("r", dtd + kinds_dtd, data)),
              tag("r", tup({list("t", {str("12"), str("si"), str(""), str("semi;colon")}),
                            list("w", {word("007"), word("|")}), list("o", {El_tab(Onr_v("1.2")), str("x y")}),
                            list("z", {num("7")}), tag("e", coll(Set, Empty_s, {}))})),
              "declared kinds");
  // Texts of several kinds: each that would read as another kind carries
  // its own; the others, and a kind the attribute does not name, read by
  // their look.
  expect_same(Maketbt::xmlstring2tbt(doc(
                  "r", "<!ELEMENT r (v*)><!ELEMENT v (#PCDATA)><!ATTLIST v velk-typ (TEXT|WORT|ONR) #IMPLIED>",
                  "<r><v velk-typ=\"ONR\">151.0</v><v>151.0</v><v velk-typ=\"TEXT\">12</v><v>12</v>"
                  "<v velk-typ=\"WORT\">si</v><v velk-typ=\"ZAHL\">si</v><v>152.0b1</v></r>")),
              tag("r", list("v", {El_tab(Onr_v("151.0")), El_tab(Float_v(151.0)), str("12"), num("12"), word("si"),
                                  El_tab(Bool_v(true)), word("152.0b1")})),
              "kinds carried by the texts");
  const Tabment& by_look = Maketbt::xmlstring2tbt(
      doc("r", dtd, "<r><t>12</t><t>si</t><w>007</w><o>1.2</o><e/></r>"));
  expect_same(by_look,
              tag("r", tup({list("t", {num("12"), El_tab(Bool_v(true))}), list("w", {num("7")}),
                            list("o", {El_tab(Float_v(1.2))}), coll(List, sc::I("z"), {}), tag("e", Empty_t)})),
              "no kinds declared");
}

// Names that the readers upper-case must not meet as the attributes of one
// element or the children of one element, where the one would hide the
// other; elsewhere they may.
TEST(XmlReader, NamesDifferingOnlyInCaseAreRefused) {
  const std::string dtd =
      "<!ELEMENT r (s*)><!ELEMENT s (n?,N?)><!ATTLIST s k CDATA #IMPLIED K CDATA #IMPLIED>"
      "<!ELEMENT n (#PCDATA)><!ELEMENT N (#PCDATA)>";
  struct Case {
    const char* what;
    std::string data;
    std::string failure;
  } cases[] = {
      {"attributes", "<r><s k=\"1\"/><s k=\"1\" K=\"2\"/></r>",
       "Types.Fehler: xml: the attributes \"k\" and \"K\" of /r/s differ only in letter case; names are "
       "read in upper case, so one would hide the other"},
      {"child elements", "<r><s><n>1</n><N>2</N></s></r>",
       "Types.Fehler: xml: the elements \"n\" and \"N\" of /r/s differ only in letter case; names are read "
       "in upper case, so one would hide the other"},
      {"children of the document element",
       "<r><s/><S/></r>", "Types.Fehler: xml: the elements \"s\" and \"S\" of /r differ only in letter case; "
                         "names are read in upper case, so one would hide the other"},
      {"the same name in two elements is no clash", "<r><s><n>1</n></s><s><N>2</N></s></r>", "no failure"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(failure_of([&] { Maketbt::xmlstring2tbt(doc("r", dtd + "<!ELEMENT S EMPTY>", c.data)); }), c.failure)
        << c.what;
}

// An element name that is a base type name gets "_", more where the DTD
// has that name already; the value elements that the writer names by their
// base type (upper case, text only, no attribute) stay values. The same in
// a document read as it is parsed and in one read whole (an entity).
TEST(XmlReader, ElementsNamedLikeBaseTypes) {
  const std::string dtd =
      "<!ELEMENT mix (row*,TEXT,ZAHL*)><!ELEMENT row (text,zahl?,TEXT_)><!ELEMENT text (#PCDATA)>"
      "<!ELEMENT zahl (#PCDATA)><!ELEMENT TEXT_ (#PCDATA)><!ELEMENT TEXT (#PCDATA)>"
      "<!ATTLIST TEXT k CDATA #IMPLIED><!ELEMENT ZAHL (#PCDATA)><!ENTITY e \"<zahl>3</zahl>\">";
  const Tabment want = tag(
      "mix_",
      tup({coll(List, sc::I("row"),
                {tag("row", tup({tag("text__", word("a")), coll(S1, sc::I("zahl_"), {tag("zahl_", num("3"))}),
                                 tag("TEXT_", word("b"))}))}),
           tag("TEXT__", tup({coll(S1, sc::I("@k"), {tag("@k", word("x"))}), tag("PCDATA_", word("c"))})),
           coll(List, sc::I("ZAHL"), {num("1"), num("2")})}));
  for (const char* z : {"<zahl>3</zahl>", "&e;"})
    expect_same(Maketbt::xmlstring2tbt(doc("mix", dtd,
                                           "<mix><row><text>a</text>" + std::string(z) +
                                               "<TEXT_>b</TEXT_></row><TEXT k=\"x\">c</TEXT>"
                                               "<ZAHL>1</ZAHL><ZAHL>2</ZAHL></mix>")),
                want, z);
}

// An attribute that an element leaves out takes the default or fixed value
// its DTD declares (references written out), in a document read as it is
// parsed and in one read whole.
TEST(XmlReader, AttributeDefaultsOfTheDtd) {
  const std::string dtd =
      "<!ELEMENT r (a*)><!ELEMENT a EMPTY><!ATTLIST a x CDATA \"1\" y CDATA #FIXED \"p&amp;q&#65;\" z CDATA "
      "#IMPLIED><!ENTITY e \"<a/>\">";
  const auto a = [](const char* x, const char* z) {
    return tag("a", tup({coll(S1, sc::I("@x"), {tag("@x", num(x))}), coll(S1, sc::I("@y"), {tag("@y", word("p&qA"))}),
                         coll(S1, sc::I("@z"), z == nullptr ? std::vector<Tabment>{} : std::vector<Tabment>{tag("@z", word(z))}),
                         Empty_t}));
  };
  const Tabment want = tag("r", coll(List, sc::I("a"), {a("1", nullptr), a("2", "s")}));
  for (const char* first : {"<a/>", "&e;"})
    expect_same(Maketbt::xmlstring2tbt(doc("r", dtd, "<r>" + std::string(first) + "<a z=\"s\" x=\"2\"/></r>")), want,
                first);
}

// A document in UTF-16, with or without its byte order mark, reads as the
// same document in UTF-8; one that does not convert names its encoding.
TEST(XmlReader, DocumentsInUtf16) {
  const std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><!DOCTYPE r [<!ELEMENT r (v*)>"
                           "<!ELEMENT v (#PCDATA)>]><r><v>Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80</v><v>7</v></r>";
  const auto utf16 = [&](bool little, bool mark) {
    std::string out = mark ? (little ? "\xFF\xFE" : "\xFE\xFF") : "";
    const auto put = [&](uint32_t u) {
      out += static_cast<char>(little ? u & 0xFF : u >> 8);
      out += static_cast<char>(little ? u >> 8 : u & 0xFF);
    };
    for (size_t i = 0; i < utf8.size();) {
      const auto c = static_cast<unsigned char>(utf8[i]);
      const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      uint32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
      for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
      i += n;
      if (cp < 0x10000) {
        put(cp);
      } else {
        put(0xD800 + ((cp - 0x10000) >> 10));
        put(0xDC00 + ((cp - 0x10000) & 0x3FF));
      }
    }
    return out;
  };
  const Tabment want =
      tag("r", coll(List, sc::I("v"), {tag("v", str("Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80")), tag("v", num("7"))}));
  for (const bool little : {true, false})
    for (const bool mark : {true, false})
      expect_same(Maketbt::xmlstring2tbt(utf16(little, mark)), want,
                  std::string(little ? "little" : "big") + (mark ? " endian, marked" : " endian"));
  EXPECT_EQ(failure_of([&] { Maketbt::xmlstring2tbt(utf16(true, true) + "x"); }),
            xml_fail + "XML: the document in UTF-16LE ends in half a character");
  EXPECT_EQ(failure_of([&] { Maketbt::xmlstring2tbt(utf16(false, true) + std::string("\xDC\x00", 2)); }),
            xml_fail + "XML: the document in UTF-16BE holds a lone surrogate at byte " +
                std::to_string(utf16(false, true).size()));
}

// Documents that earlier versions wrote read as they did: bare texts among
// elements, "#PCDATA" in sequences and repetitions, "()" for an empty
// sequence, and .ment files whose XML holds attributes.
TEST(XmlReader, EarlierLayoutsStillRead) {
  expect_same(Maketbt::xmlstring2tbt(doc("TABM", "<!ELEMENT TABM (A,#PCDATA)><!ELEMENT A (#PCDATA)>",
                                         "<TABM>\n  <A>1</A>\n7\n</TABM>")),
              tag("TABM", tup({tag("A", num("1")), tag("PCDATA_", word("7\n"))})), "text after an element");
  expect_same(Maketbt::xmlstring2tbt(doc("TABM", "<!ELEMENT TABM (NAME,LEUTE)*><!ELEMENT NAME (#PCDATA)>"
                                                 "<!ELEMENT LEUTE (#PCDATA*)>",
                                         "<TABM>\n  <NAME>a</NAME>\n  <LEUTE>Anna</LEUTE>\n</TABM>")),
              tag("TABM", coll(List, sc::T({sc::I("NAME"), sc::I("LEUTE")}),
                               {tup({tag("NAME", word("a")),
                                     tag("LEUTE", coll(List, sc::I("PCDATA_"), {tag("PCDATA_", word("Anna"))}))})})),
              "a list of texts");
  expect_same(Maketbt::xmlstring2tbt(doc("E", "<!ELEMENT E ()>", "<E/>")), tag("E", tup({})), "empty sequence");
  expect_same(Maketbt::mentstring2tbt("<META!\nTABMENT ! LISTE\nLISTE ! STADTl\nSTADT ! @NR,NAME\n@NR ! ZAHL\n"
                                      "NAME ! WORT\n!META>\n<LISTE>\n  <STADT NR=\"1\">\n    <NAME>Wil</NAME>\n"
                                      "  </STADT>\n</LISTE>"),
              tag("LISTE", coll(List, sc::I("STADT"),
                                {tag("STADT", tup({tag("@NR", num("1")), tag("NAME", word("Wil"))}))})),
              "ment with attributes");
}

// Internal general entities are expanded where they are used: in texts, in
// attribute values, inside other entities, and as markup. The document reads
// as the same document with every entity written out.
TEST(XmlReader, InternalEntitiesAreExpanded) {
  const std::string decls = "<!ELEMENT r (v*)><!ELEMENT v (#PCDATA)><!ATTLIST v k CDATA #IMPLIED>";
  const std::string entities =
      "\n<!ENTITY co \"Velk &amp; Co\"><!ENTITY firm 'the &co; AG'>\n"
      "<!ENTITY two \"<v>2</v>\"><!-- <!ENTITY no \"]\"> -->";
  const Tabment got =
      Maketbt::xmlstring2tbt(doc("r", decls + entities, "<r><v k=\"&co;\">&firm; &lt;1&gt;</v>&two;</r>"));
  const Tabment want = Maketbt::xmlstring2tbt(
      doc("r", decls, "<r><v k=\"Velk &amp; Co\">the Velk &amp; Co AG &lt;1&gt;</v><v>2</v></r>"));
  expect_same(got, want, "entities written out");
  // the whole answer is compared just above; here the text written out
  EXPECT_NE(Types_print::pptbt(got).find("the Velk & Co AG <1>"), std::string::npos)
      << Types_print::pptbt(got);
}

// Bad input of every kind ends in the XML failure and in nothing else:
// nothing is loaded, no expansion runs away (libxml2's limits on entity
// expansion hold), nothing recurses without end.
TEST(XmlReader, BadInputGivesXmlFailures) {
  const std::string laughs =
      "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ELEMENT lolz (#PCDATA)>"
      "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
      "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">"
      "<!ENTITY lol3 "
      "\"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]><lolz>&lol3;</lolz>";
  std::string deep_data;
  for (int i = 0; i < 400; ++i) deep_data += "<a>";
  for (int i = 0; i < 400; ++i) deep_data += "</a>";
  std::string deep_model = "a";
  for (int i = 0; i < 300; ++i) deep_model = "(" + deep_model + ")";
  struct Case {
    const char* what;
    std::string text;
    std::string starts;  // the failure text begins with this
  } cases[] = {
      {"malformed", doc("a", "<!ELEMENT a (#PCDATA)>", "<a>x</b>"),
       "document not well formed: line 3: "},
      {"not matching its DTD", doc("a", "<!ELEMENT a (b)><!ELEMENT b EMPTY>", "<a><c/></a>"),
       "handle_inj: unexpected tag c"},
      {"a DTD with a cycle", doc("a", "<!ELEMENT a (a)>", "<a><a><a/></a></a>"),
       "handle_inj: empty"},
      {"an undeclared element", doc("a", "<!ELEMENT a (b)>", "<a><b/></a>"),
       "das Element b ist in der DTD nicht deklariert (element not declared in the DTD: b)"},
      {"an attribute list of an undeclared element",
       doc("a", "<!ATTLIST b k CDATA #IMPLIED>", "<a/>"),
       "attribute list of an undeclared element: b"},
      {"billion laughs", laughs, "document not well formed: line 1: "},
      {"an external entity",
       doc("a", "<!ELEMENT a (#PCDATA)><!ENTITY x SYSTEM \"file:///etc/passwd\">", "<a>&x;</a>"),
       "DTD error (line 1): external entities are not loaded"},
      {"an external entity with a public id",
       doc("a", "<!ELEMENT a (#PCDATA)><!ENTITY x PUBLIC \"-//x\" \"http://127.0.0.1:9/x\">",
           "<a>&x;</a>"),
       "DTD error (line 1): external entities are not loaded"},
      {"a parameter entity declaration",
       doc("a", "<!ENTITY % p \"<!ELEMENT a (#PCDATA)>\">", "<a/>"),
       "DTD error (line 1): parameter entities are not processed"},
      {"a reference to an undeclared entity", doc("a", "<!ELEMENT a (#PCDATA)>", "<a>&x;</a>"),
       "document not well formed: line 3: Entity 'x' not defined"},
      {"a parameter entity", doc("a", "%p;<!ELEMENT a (#PCDATA)>", "<a/>"),
       "DTD error (line 1): parameter entity references are not processed"},
      {"an external DTD",
       "<!DOCTYPE a SYSTEM \"http://127.0.0.1:9/a.dtd\" [<!ELEMENT a (#PCDATA)>]><a>x</a>",
       "external DTD not loaded: http://127.0.0.1:9/a.dtd"},
      {"no DOCTYPE", "<a>x</a>", "document without an internal DTD"},
      {"a broken DTD", doc("a", "<!ELEMENT a (b,c|d)>", "<a/>"),
       "DTD error (line 1): expected \"|\""},
      {"a deep document", doc("a", "<!ELEMENT a (a?)>", deep_data), "document not well formed: "},
      {"a deep content model", doc("a", "<!ELEMENT a " + deep_model + ">", "<a/>"),
       "DTD error (line 1): content model nested too deeply"},
      {"bytes that are no UTF-8 under a UTF-8 declaration",
       doc("a", "<!ELEMENT a (#PCDATA)>", "<a>\xFF</a>"), "document not well formed: "},
  };
  for (const auto& c : cases) {
    const std::string f = failure_of([&] { Maketbt::xmlstring2tbt(c.text); });
    EXPECT_EQ(f.substr(0, xml_fail.size() + c.starts.size()), xml_fail + c.starts)
        << c.what << ": " << f;
  }
  // A .ment text without its parts is refused at the line where one is
  // missing.
  EXPECT_EQ(failure_of([] { Maketbt::mentstring2tbt("<META!\nTABMENT ! a\n!META>"); }),
            "Types.Fehler: MENT-Text, Zeile 3: nach \"!META>\" folgt kein XML");
  EXPECT_EQ(failure_of([] { Maketbt::mentstring2tbt("<TABM/>"); }),
            "Types.Fehler: MENT-Text, Zeile 1: der Text beginnt nicht mit einem META-Block (\"<META!\" ... \"!META>\")");
}

// ------------------------------------------------------------ .ment reader

TEST(MentReader, DocumentHeadAndModels) {
  const std::string ttd = "\nTABMENT ! T\nT ! A,B\nA ! ZAHL\nB ! TEXT\n";
  EXPECT_EQ(Maketbt::dtd_of_ttd(ttd),
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"  ?>\n<!DOCTYPE T [\n"
            "<!ELEMENT T ((A,B))>\n<!ELEMENT A (#PCDATA)>\n<!ELEMENT B (#PCDATA)>\n]>\n");
  EXPECT_EQ(Maketbt::dtd_of_ttd("TABMENT ! T\r\na  b ! TEXT\r\n"),
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"  ?>\n<!DOCTYPE T [\n"
            "<!ELEMENT a (#PCDATA)>\n<!ELEMENT b (#PCDATA)>\n]>\n");
  expect_same(
      Maketbt::mentstring2tbt("<META!" + ttd + "!META>\n\n<T>\n  <A>1</A>\n  <B>x y</B>\n</T>"),
      tag("T", tup({tag("A", num("1")), tag("B", str("x y"))})), "ment example");

  struct Case {
    const char* scheme;
    const char* model;
  } cases[] = {{"ZAHLm", "(ZAHL*)"},
               {"NAME?", "(NAME?)"},
               {"(A|B)", "((A|B))"},
               {"TEXT", "(#PCDATA)"},
               {"(A,B)l", "(((A,B))*)"}};
  for (const auto& c : cases) EXPECT_EQ(Maketbt::xmlsch0(c.scheme), c.model) << c.scheme;

  // A lone carriage return or a line of blanks inside the block is no rule.
  EXPECT_EQ(failure_of([] { Maketbt::dtd_of_ttd("TABMENT ! T\n\r\nT ! TEXT"); }), "Not_found: META line without \"!\": \r");
  EXPECT_EQ(failure_of([] { Maketbt::dtd_of_ttd("T ! TEXT"); }),
            "Not_found: META block without a TABMENT rule");
}

TEST(MentReader, TableTextHelpers) {
  using P = std::pair<std::string, std::string>;
  EXPECT_EQ(Maketbt::metacommaprim("abc\r\ndef"), (P{"abc", "def"}));
  EXPECT_EQ(Maketbt::metacommaprim("x<META!\r\nTABMENT ! a\r\n!META>\r\nrow\r\n"),
            (P{"\nTABMENT ! a\n", "row\n"}));
  EXPECT_EQ(failure_of([] { Maketbt::metacommaprim("no line end"); }),
            "Invalid_argument: index out of bounds");
  EXPECT_EQ(failure_of([] { Maketbt::metacommaprim("<META!\nx"); }),
            "Invalid_argument: index out of bounds");
  const dtd d = Maketbt::meta2ttd("\nTABMENT ! T\n\r\n   \nno rule here\na b ! ZAHL\n");
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].first, "TABMENT");
  EXPECT_EQ(scheme_text(d[0].second), "T");
  EXPECT_EQ(d[1].first, "a");
  EXPECT_EQ(d[2].first, "b");
  EXPECT_EQ(scheme_text(d[2].second), "ZAHL");
  EXPECT_TRUE(Maketbt::splitstr(",,,", ',').empty());
  EXPECT_EQ(Maketbt::splitstr("a,,b,", ','), (std::vector<std::string>{"a", "b"}));
}

// -------------------------------------------------------------- files

class Files : public test_builders::In_scratch_dir {};

TEST_F(Files, ReadersNameTheResultAfterTheFile) {
  write("data/x.ment",
        "<META!\nTABMENT ! TABM\nTABM ! A\nA ! ZAHL\n!META>\n<TABM>\n  <A>7</A>\n</TABM>");
  expect_same(Maketbt::tabment_of_ment("data/x.ment"), tag("data/x", tag("A", num("7"))),
              "ment file");
  write("t.xml", doc("TABM", "<!ELEMENT TABM (#PCDATA)>", "<TABM>5</TABM>"));
  expect_same(Maketbt::tabment_of_xml("t.xml"), tag("t", num("5")), "xml file");
  expect_same(Maketbt::xml2tbt("", doc("TABM", "<!ELEMENT TABM (#PCDATA)>", "<TABM>5</TABM>")),
              tag("TABM", num("5")), "xml text");
  write("crlf.txt", "a\r\nb\r\n");
  EXPECT_EQ(Maketbt::file2string("crlf.txt"), "a\r\nb\r\n");
  write("empty.txt", "");
  EXPECT_EQ(Maketbt::file2string("empty.txt"), "");
  EXPECT_EQ(failure_of([] { Maketbt::tabment_of_xml("../t.xml"); }),
            "Types.Fehler: file not allowed");
  EXPECT_EQ(failure_of([] { Maketbt::tabment_of_ment("/etc/x.ment"); }),
            "Types.Fehler: file not allowed");
  EXPECT_EQ(failure_of([] { Maketbt::tabment_of_xml("missing.xml"); }),
            "Sys_error: missing.xml: No such file or directory");
}

TEST(TextSearch, FindpAndFinddtd) {
  EXPECT_EQ(Maketbt::findp("aab", "aaab", 0), 1);
  EXPECT_EQ(Maketbt::findp("", "xyz", 2), 2);
  EXPECT_EQ(Maketbt::findp("yz", "xyz", 0), 1);
  EXPECT_EQ(failure_of([] { Maketbt::findp("q", "xyz", 0); }),
            "Invalid_argument: index out of bounds");
  EXPECT_EQ(failure_of([] { Maketbt::findp("x", "xyz", 3); }),
            "Invalid_argument: index out of bounds");
  EXPECT_EQ(Maketbt::finddtd("junk<!DOCTYPE a SYSTEM \"x\"><a>[b]>c</a>"), "b");
  EXPECT_EQ(Maketbt::finddtd("<!DOCTYPE a [<!ATTLIST a k CDATA \"]>\">]>"),
            "<!ATTLIST a k CDATA \"");
  EXPECT_EQ(Maketbt::remove_xml_comments("a<!--b-->c<!--d"), "ac<!--d");
  // The internal DTD opens inside the DOCTYPE, after the quoted texts of an
  // external identifier; a DOCTYPE closed before any "[" has none, and the
  // reader refuses such a document as one without an internal DTD (and one
  // with both for its external DTD).
  const std::string external = "<!DOCTYPE a SYSTEM \"a.dtd\"><a>see [1] <![CDATA[x]]></a>";
  EXPECT_EQ(Xml::internal_dtd_start(external), std::string::npos);
  const std::string both = "<!DOCTYPE a SYSTEM \"x[y>\" [<!ELEMENT a (#PCDATA)>]><a/>";
  EXPECT_EQ(Xml::internal_dtd_start(both), both.find(" [") + 1);
  EXPECT_EQ(failure_of([&] { Maketbt::xmlstring2tbt(external); }),
            "Maketbt.XML_Exception: document without an internal DTD (\"<!DOCTYPE name [ ... ]>\")");
  EXPECT_EQ(failure_of([&] { Maketbt::xmlstring2tbt(both); }), xml_fail + "external DTD not loaded: x[y>");
}

// ------------------------------------------------------------ round trips

// Tabments the XML format can carry: every value type, nesting, attributes,
// optional parts, empty collections and non-ASCII text. Tag names are upper
// case, as the scheme text of META blocks wants them. (Integers beyond the
// machine range come back as decimals: the typing of read texts says so.)
std::vector<std::pair<const char*, Tabment>> round_trip_cases() {
  const Tabment kids =
      coll(List, sc::I("KID"), {tag("KID", str("Jo Ann")), tag("KID", word("Ümit"))});
  const Tabment person1 =
      tag("PERSON", tup({tag("@ID", num("1")), tag("@NOTE", str("zwei \"Zeilen\"\n& <mehr>")),
                         tag("NAME", str("Anna Łukasz")), tag("KIDS", kids)}));
  const Tabment person2 =
      tag("PERSON", tup({tag("@ID", num("2")), tag("@NOTE", str("kurz ja")),
                         tag("NAME", str("Bo Ek")), tag("KIDS", coll(List, sc::I("KID"), {}))}));
  return {
      {"every value type",
       tag("VALUES", tup({tag("I", num("42")), tag("BIG", num("4611686018427387903")),
                          tag("NEG", num("-7")), tag("F", El_tab(Float_v(2.5))),
                          tag("R", El_tab(Ratio_v(Strint::strint_of_string("3"),
                                                  Strint::strint_of_string("4")))),
                          tag("YES", El_tab(Bool_v(true))), tag("NO", El_tab(Bool_v(false))),
                          tag("T", str("zwei Wörter <&> \"q\"")), tag("W", word("wort")),
                          tag("O", El_tab(Onr_v("1.2.3"))), tag("STRICH", El_tab(Bar))}))},
      {"nesting with attributes and an empty list",
       tag("PEOPLE", coll(List, sc::I("PERSON"), {person1, person2}))},
      {"optional parts", tag("OPT", tup({tag("A", num("1")), coll(S1, sc::I("B"), {}),
                                         coll(S1, sc::I("C"), {tag("C", str("ja nein"))})}))},
      {"an alternate",
       tag("ALT", tup({tag("K", Alternate_t({sc::I("A"), sc::I("B")}, tag("B", str("x y")))),
                       tag("N", num("2"))}))},
      {"attributes only", tag("ATTRS", tup({tag("@A", num("1")), tag("@B", str("x y"))}))},
      {"an empty collection alone", tag("E", coll(List, sc::I("X"), {}))},
      {"a single element", tag("ONE", coll(List, sc::I("X"), {tag("X", num("3"))}))},
  };
}

TEST(RoundTrip, XmlAndMentReadBackEqual) {
  for (const auto& [what, t] : round_trip_cases()) {
    // An element of attributes alone is declared EMPTY, and reads with the
    // empty content after its attributes; the META block of .ment knows
    // better.
    const bool attrs_only = std::string(what) == "attributes only";
    expect_same(Maketbt::xmlstring2tbt(Maketbt::xml_of_tabment("normal", t)),
                attrs_only ? tag("ATTRS", tup({tag("@A", num("1")), tag("@B", str("x y")), Empty_t})) : t,
                std::string("xml: ") + what);
    expect_same(Maketbt::mentstring2tbt(Tabment2table::ment_file_text(t)), t, std::string("ment: ") + what);
  }
}

}  // namespace
