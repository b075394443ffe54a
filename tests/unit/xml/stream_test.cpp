// The XML reader that reads the document element's children while the
// document is parsed, against the whole-document reading: the same Tabment,
// schemes and printed form included, or the same failure, for every document;
// and which documents it takes itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../test_builders.hpp"
#include "io/xml/maketbt.hpp"
#include "io/xml/xml_stream.hpp"
#include "core/tab_oper/convert.hpp"
#include "core/types/types_print.hpp"
#include "core/util/base/exn.hpp"

namespace {

using Types::Tabment;

// The encoding argument only changes the declaration; the bytes of data go in unconverted. That
// lets a case declare ISO-8859-1 over UTF-8 bytes, or over real Latin-1 bytes. The dtd text lands
// between the square brackets as the internal subset, and an empty one leaves the brackets empty.
std::string doc(const std::string& root, const std::string& dtd, const std::string& data,
                const std::string& encoding = "UTF-8") {
  return "<?xml version=\"1.0\" encoding=\"" + encoding + "\" ?>\n<!DOCTYPE " + root + " [" +
         dtd + "]>\n" + data;
}

// The reading of a document as a whole: libxml2's tree, converted, read
// against the DTD with its texts typed.
Tabment whole(const std::string& text) {
  // The DTD and the tree are both taken from this one comment-free text, so the two steps cannot
  // disagree about what the document holds.
  const std::string t = Maketbt::remove_xml_comments(text);
  // the reader's own failures for a missing DTD and an undeclared element
  const std::string dtd = test_builders::result_or<Velk::Invalid_argument>(
      [&] { return Maketbt::finddtd(t); },
      [](const Velk::Invalid_argument&) -> std::string {
        // outcome compares failures as strings, so the exception type and wording here have to
        // equal what xmlstring2tbt reports for a document without a DTD. A change of the reader's
        // message must be repeated here, or the case "no DTD" fails.
        throw Maketbt::XML_Exception("document without an internal DTD (\"<!DOCTYPE name [ ... ]>\")");
      });
  // A Not_found from any step inside, parsing and scheme correction included, is turned into an
  // XML_Exception that keeps its text. Other failures pass through unchanged.
  return test_builders::result_or<Velk::Not_found>(
      [&] {
        std::vector<Xml::dtd_item> items = Xml::parse_dtd(dtd);
        const Maketbt::declared_kinds k = Maketbt::kinds_of_dtd(items);
        const Maketbt::element_map m = Maketbt::dtd2StringMap(items);
        // Filled through the pointer while the tree is converted, then handed to
        // float2onr_written_t. It must therefore belong to the same document as raw and live until
        // the last conversion has run.
        Tab_oper::written_cells w;
        const Tabment raw = Maketbt::xml2tbt_typed(Xml::parse_string(t), m, k, &w);
        // The order is fixed: schemes are corrected on the raw value first, and only that result
        // goes to float2onr_written_t together with w.
        return Tab_oper::float2onr_written_t(Tab_oper::correct_schemes_t(raw), w);
      },
      [](const Velk::Not_found& e) -> Tabment { throw Maketbt::XML_Exception(e.text()); });
}

// The Tabment printed with its scheme, or the failure.
template <class F>
std::string outcome(F&& f) {
  // Assigned only once both prints have succeeded, so a failure while reading or while printing
  // never leaves half an answer. Printing under both flag values makes a difference in either form
  // show up in the comparison.
  std::string out;
  const std::string failure = test_builders::quiet_kind_and_text_of_failure([&] {
    const Tabment t = f();
    out = Types_print::pptbt(t, true) + "\n" + Types_print::pptbt(t, false);
  });
  // The helper returns the fixed string "no failure" when the lambda ran through. Two readings
  // that both fail thus count as equal only if their failure strings match.
  return failure == "no failure" ? out : failure;
}

// Whether the stream reads the document to its end by itself.
bool streamed(const std::string& text) {
  std::string t = Maketbt::remove_xml_comments(text);
  Xml::child_stream s(t);
  // A document refused at opening counts as not streamed, before its DTD is even looked at.
  if (!s.open()) return false;
  // a document the stream cannot read it leaves with a failure
  const std::string failure = test_builders::kind_and_text_of_failure([&] {
    // Looked up inside the guarded lambda, so that a missing DTD gives the result false instead of
    // an exception that ends the test.
    std::vector<Xml::dtd_item> items = Xml::parse_dtd(Maketbt::finddtd(t));
    const Maketbt::declared_kinds k = Maketbt::kinds_of_dtd(items);
    const Maketbt::element_map m = Maketbt::dtd2StringMap(items);
    // Passed because the call needs it; neither it nor the returned value is examined, since only
    // the absence of a failure matters here.
    bool untyped = false;
    Maketbt::xml2tbt_stream(s, m, untyped, k);
  });
  // Converting the children is not enough: finish must also return true. It is asked only after a
  // reading without failure, because the left operand decides first.
  return failure == "no failure" && s.finish();
}

// Repeats row n times without a separator: rows(2, "ab") gives "abab", and n = 0 gives an empty
// string.
std::string rows(int n, const std::string& row) {
  std::string out;
  for (int i = 0; i < n; ++i) out += row;
  return out;
}

struct doc_case {
  const char* what;
  std::string text;
  // The expected result of the function streamed. False does not mean a faulty document: the
  // well-formed one with a namespace is expected to be left to the whole-document reading too.
  bool streamed;
};

TEST(XmlStream, SameAnswerOrFailureAsTheWholeDocumentReading) {
  // The pair repeats directly under T with no element around it, so a row is two neighbouring
  // children. In the children K, V, K, K the first two form a row, and the third fails because a K
  // follows where V is due.
  const std::string kv = "<!ELEMENT T (K,V)*><!ELEMENT K (#PCDATA)><!ELEMENT V (#PCDATA)>";
  // The last row departs from the 300 equal ones, with a blank in its key and 1.5 after the 12s,
  // so a column's kind cannot be settled from its first rows alone.
  const std::string kv_rows = rows(300, "\n  <K>k7</K>\n  <V>12</V>") + "<K>x y</K><V>1.5</V>";
  // Some cases are long on purpose. The 7000 repeats of the choice case take 17 + 30 = 47 bytes
  // each, about 329,000 bytes in all, so that the parse needs more than one piece.
  const std::vector<doc_case> cases = {
      {"key and value rows", doc("T", kv, "<T>" + kv_rows + "\n</T>\n"), true},
      {"no rows", doc("T", kv, "<T/>"), true},
      {"a value list that does not type as one", doc("T", kv, "<T><K>a</K><V>1</V><K>b</K><V>x</V></T>"), true},
      {"a text the number reader refuses", doc("T", kv, "<T><K>a</K><V>1_000</V><K>b</K><V>2</V></T>"), true},
      {"empty and blank texts", doc("T", kv, "<T><K/><V>  </V><K>\n a b</K><V></V></T>"), true},
      {"attributes on the rows and the document",
       doc("T", "<!ELEMENT T (R*)><!ELEMENT R (#PCDATA)><!ATTLIST R n CDATA #REQUIRED><!ATTLIST T v CDATA #IMPLIED>",
           "<T v=\"9\"><R n=\"1\">a</R><R n=\"x &amp; y\">b&#65;</R></T>"),
       true},
      {"an optional part and a choice per row",
       doc("T", "<!ELEMENT T (R*)><!ELEMENT R (A?,(B|C))><!ELEMENT A (#PCDATA)><!ELEMENT B (#PCDATA)><!ELEMENT C (#PCDATA)>",
           "<T><R><A>1</A><B>2</B></R><R><C>3</C></R><R><A>4</A><C>x</C></R></T>"),
       true},
      {"choices and an optional part at the top",
       doc("T", "<!ELEMENT T (H?,(A|B)*,Z?)><!ELEMENT H (#PCDATA)><!ELEMENT A (#PCDATA)><!ELEMENT B (#PCDATA)><!ELEMENT Z (#PCDATA)>",
           "<T><A>1</A><B>2</B><A>3</A><Z>end</Z></T>"),
       true},
      {"choices at the top over more than one piece of the parse",
       doc("T", "<!ELEMENT T (H?,(A|B)*,Z?)><!ELEMENT H (#PCDATA)><!ELEMENT A (#PCDATA)><!ELEMENT B (#PCDATA)><!ELEMENT Z (#PCDATA)>",
           "<T>" + rows(7000, "<A>1234567890</A><B>abcdefghijklmnopqrstuvw</B>") + "<Z>end</Z></T>"),
       true},
      {"order numbers among decimals, in rows and nested lists",
       doc("T", "<!ELEMENT T (G*)><!ELEMENT G (N,E*)><!ELEMENT N (#PCDATA)><!ELEMENT E (#PCDATA)>",
           "<T><G><N>1.10</N><E>2.50</E><E>1.2.3</E></G><G><N>2.0.1</N><E>1.10</E></G></T>"),
       true},
      {"nested lists",
       doc("T", "<!ELEMENT T (G*)><!ELEMENT G (N,E*)><!ELEMENT N (#PCDATA)><!ELEMENT E (#PCDATA)>",
           "<T><G><N>a</N><E>1</E><E>2</E></G><G><N>b</N></G><G><N>c</N><E>3</E></G></T>"),
       true},
      {"mixed content at the top",
       doc("T", "<!ELEMENT T (#PCDATA|B)*><!ELEMENT B (#PCDATA)>", "<T>one <B>two</B> three<![CDATA[ <4> ]]></T>"),
       true},
      {"a text of the document element only", doc("T", "<!ELEMENT T (#PCDATA)>", "<T> 42 </T>"), true},
      {"an empty element model", doc("T", "<!ELEMENT T EMPTY>", "<T/>"), true},
      {"declared kinds of texts",
       doc("T", kv + "<!ATTLIST K velk-typ CDATA #FIXED \"TEXT\"><!ATTLIST V velk-typ CDATA #FIXED \"WORT\">",
           "<T><K>12</K><V>si</V><K velk-typ=\"TEXT\">007</K><V></V></T>"),
       true},
      {"the declared kind of the document element's text",
       doc("T", "<!ELEMENT T (#PCDATA)><!ATTLIST T velk-typ CDATA #FIXED \"TEXT\">", "<T>12</T>"), true},
      {"a declared collection of nothing",
       doc("T", "<!ELEMENT T EMPTY><!ATTLIST T velk-typ CDATA #FIXED \"()m\">", "<T/>"), true},
      {"texts across comments and processing instructions",
       doc("T", kv, "<T><K>a<!-- c -->b</K><?pi x?><V>1<?pi?>2</V></T>"), true},
      {"a byte order mark and CR LF line ends",
       "\xEF\xBB\xBF" + doc("T", kv, "<T>\r\n<K>a\r\nb</K>\r\n<V>1</V>\r\n</T>\r\n"), true},
      {"line ends and tabs in attribute values",
       doc("T", "<!ELEMENT T (R*)><!ELEMENT R EMPTY><!ATTLIST R n CDATA #REQUIRED>",
           "<T><R n=\"a\nb\tc\"/><R n=\"a&#10;b&#9;c\"/></T>"),
       true},
      {"UTF-8 under another declaration", doc("T", kv, "<T><K>\xC3\xA4</K><V>1</V></T>", "ISO-8859-1"), true},
      {"Latin-1 bytes", doc("T", kv, "<T><K>\xE4</K><V>1</V></T>", "ISO-8859-1"), false},
      {"entities", doc("T", kv + "<!ENTITY e \"<K>z</K>\">", "<T>&e;<V>1</V></T>"), false},
      {"a namespace", doc("T", kv, "<T xmlns:p=\"u\"><K>a</K><V>1</V></T>"), false},
      {"an external DTD", "<?xml version=\"1.0\"?><!DOCTYPE T SYSTEM \"t.dtd\" [" + kv + "]><T/>", false},
      // Failures: the stream leaves them to the whole-document reading.
      {"a row that does not match", doc("T", kv, "<T><K>a</K><V>1</V><K>b</K><K>c</K></T>"), false},
      {"a row that does not match, a fault of form after it",
       doc("T", kv, "<T><K>a</K><K>c</K>" + rows(3000, "<K>k</K><V>1</V>") + "<V></K></T>"), false},
      {"a fault of form after many rows", doc("T", kv, "<T>" + rows(3000, "<K>k</K><V>1</V>") + "<K>a</V></T>"), false},
      {"text after the document element", doc("T", kv, "<T><K>a</K><V>1</V></T>junk"), false},
      {"an undeclared element", doc("T", "<!ELEMENT T (K*)>", "<T><K>a</K></T>"), false},
      {"an undeclared entity", doc("T", kv, "<T><K>&x;</K><V>1</V></T>"), false},
      {"no DTD", "<T><K>a</K></T>", false},
      {"no document element", doc("T", kv, ""), false},
  };
  for (const doc_case& c : cases) {
    const std::string read = outcome([&] { return Maketbt::xmlstring2tbt(c.text); });
    EXPECT_EQ(read, outcome([&] { return whole(c.text); })) << c.what;
    // the reader with the stream switched off takes the whole document
    EXPECT_EQ(read, test_builders::without_ways({Fast_ways::way::xml_streamed}, [&] {
                return outcome([&] { return Maketbt::xmlstring2tbt(c.text); });
              })) << c.what;
    // Without this check a stream that refused every document would still pass, since the fallback
    // gives the same answers as the two comparisons above.
    EXPECT_EQ(streamed(c.text), c.streamed) << c.what;
  }
}

TEST(XmlStream, ChildrenComeInOrderAndGoOnceReleased) {
  const std::string text = doc("T", "", "<T a=\"1\"> x <A>1</A><B><C/>y</B> z </T>");
  Xml::child_stream s(text);
  ASSERT_TRUE(s.open());
  // The root is available before any child is asked for, and it carries its name and attributes
  // but no children.
  EXPECT_EQ(Xml::to_string(s.root()), "<T a=\"1\"/>");
  std::vector<std::string> got;
  // Ends at the null pointer that child returns past the last child. Texts count as children, so
  // four are expected; each loses its leading blank and keeps its trailing one.
  for (size_t i = 0; const Xml::xml* c = s.child(i); ++i) got.push_back(Xml::to_string(*c));
  EXPECT_EQ(got, (std::vector<std::string>{"x ", "<A>1</A>", "<B><C/>y</B>", "z "}));
  // Lets go of children 0 and 1 without renumbering: index 2 still names the B element. The
  // strings in got are copies and do not depend on the released children.
  s.release_before(2);
  EXPECT_EQ(Xml::to_string(*s.child(2)), "<B><C/>y</B>");
  // Has to come before the request for child 0 below, which makes the stream unusable.
  EXPECT_TRUE(s.finish());
  // A child asked for again once let go of: the stream gives up.
  EXPECT_EQ(s.child(0), nullptr);
  EXPECT_FALSE(s.usable());
}

}  // namespace
