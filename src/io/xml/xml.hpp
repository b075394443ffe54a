// Element tree and DTD adapters over libxml2.
//
// The XML readers and writers of Maketbt work on a small tree of their own:
// an element (name, attributes in document order, children) or a text node,
// and DTD items (element and attribute declarations with their content
// particles). This unit builds those trees from libxml2's parse results and
// prints them back as text.
//
// Parsing is always safe for outside data: no network, no loading of
// external entities or DTDs (a process-wide entity loader refuses every
// request), only internal general entities are expanded, and no huge-document
// mode (libxml2's limits on nesting depth and on entity expansion stay on). Every parse failure raises Maketbt's XML
// failure (Xml::raise) with libxml2's messages.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Xml {

// ------------------------------------------------------------ element tree

struct xml {
  enum class kind_t { Element, PCData };
  kind_t kind = kind_t::PCData;
  std::string name;  // the element name, or the text of a text node
  std::vector<std::pair<std::string, std::string>> attrs;
  std::vector<xml> children;
  int64_t line = 0;  // where the parsed document has the element; 0: unknown

  bool is_element() const { return kind == kind_t::Element; }
  const std::string& text() const { return name; }
};

xml Element(std::string name, std::vector<std::pair<std::string, std::string>> attrs,
            std::vector<xml> children);
xml PCData(std::string text);

// The compact text of a node: no line breaks or indentation are added.
std::string to_string(const xml& x);
// The indented text of a node: an element without children as "<n .../>",
// an element with one text child on one line, any other element with its
// children on lines of their own, indented by two more blanks. The text does
// not end in a line feed.
std::string to_string_fmt(const xml& x);
// Text escaping: < > ' " & as entities (every "&", so that a text that
// looks like a character reference stays that text), a carriage return as
// a character reference.
std::string escape_text(const std::string& s);
// escape_text of s appended to out.
void append_escaped(std::string& out, std::string_view s);
// An attribute as put into a start tag: " name=\"value\"", the value escaped
// like a text and its line ends and tabs as character references.
void append_attr(std::string& out, const std::string& name, const std::string& value);

// Why a document cannot carry s as the text of an element or the value of
// an attribute so that every XML reader takes it back, or nothing: a
// control character other than tab, line feed and carriage return (XML 1.0
// has none of them, not even as a character reference), bytes that are not
// UTF-8 (the document declares UTF-8), U+FFFE or U+FFFF, or, where the
// document is to read back, more bytes than a reader takes in one text
// (libxml2 without its huge mode). The cause in words, naming the character
// or byte and its place.
std::optional<std::string> unwritable_text(std::string_view s, bool read_back = true);
// s copied to out (room for s.size() bytes) where it is a text that needs
// no entity and no closer look: every byte printable ASCII, a tab or a line
// feed, none of < > ' " &, and, where the document is to read back, no more
// bytes than a reader takes. Then unwritable_text(s, read_back) is nothing
// and escaping leaves s as it is. False where it is not (what is in out
// then is of no use): such a text takes the way of unwritable_text and
// append_escaped.
bool copy_plain_text(char* out, std::string_view s, bool read_back);
// The same for an element or attribute name, whose characters the writer
// checks by themselves: bytes that are not UTF-8, or, where the document is
// to read back, more than a reader takes in one name.
std::optional<std::string> unwritable_name(std::string_view s, bool read_back = true);
// s as a refusal shows it: its first characters, a control character or a
// byte that is no UTF-8 as "\xNN", "..." where it is cut.
std::string shown_text(std::string_view s);

// An attribute value as written in a declaration (a default or fixed
// value) as the document's attributes have it: the character references
// and the predefined entities (&lt; &gt; &amp; &quot; &apos;) written out,
// tabs and line ends made blanks. Other entity references stay as written.
std::string attribute_value(std::string_view raw);

// A document's text in UTF-16 (told by its byte order mark, or by its
// first character "<" without one) in UTF-8; nothing for any other text. A
// UTF-16 text that does not convert (an odd number of bytes, a lone
// surrogate) raises the XML failure, naming the source (a file's name) and
// the encoding.
std::optional<std::string> utf8_of_utf16(const std::string& text, const std::string& source);

// ------------------------------------------------------------- DTD items

struct dtd_child {
  enum class kind_t { Tag, PCData, Optional, ZeroOrMore, OneOrMore, Choice, Children };
  kind_t kind = kind_t::PCData;
  std::string name;              // Tag
  std::vector<dtd_child> parts;  // Optional/ZeroOrMore/OneOrMore: one; Choice/Children: all
};

dtd_child DTDTag(std::string n);
dtd_child DTDPCData();
dtd_child DTDOptional(dtd_child c);
dtd_child DTDZeroOrMore(dtd_child c);
dtd_child DTDOneOrMore(dtd_child c);
dtd_child DTDChoice(std::vector<dtd_child> l);
dtd_child DTDChildren(std::vector<dtd_child> l);

struct dtd_element_type {
  enum class kind_t { Empty, Any, Child };
  kind_t kind = kind_t::Empty;
  dtd_child child;  // Child
};

struct dtd_attr_default {
  enum class kind_t { Default, Required, Implied, Fixed };
  kind_t kind = kind_t::Implied;
  std::string value;  // Default, Fixed
};

struct dtd_item {
  enum class kind_t { Element, Attribute };
  kind_t kind = kind_t::Element;
  std::string element;              // the element declared, or the owner of the attribute
  dtd_element_type content;         // Element
  std::string attribute;            // Attribute: its name
  std::string attr_type = "CDATA";  // Attribute: the type as written
  dtd_attr_default def;             // Attribute
};

// The text of a content particle: a name as is, "#PCDATA", "p?", "p*", "p+",
// a group of one as its member, other groups in parentheses joined by "|"
// (choice) or "," (sequence).
std::string to_string_child(const dtd_child& c);
// One DTD item as one line: "<!ELEMENT name model>" or
// "<!ATTLIST elem attr CDATA #REQUIRED>".
std::string to_string_dtd_item(const dtd_item& d);

// ------------------------------------------------- names of siblings

// The readers upper-case names, so the attributes of one element, and the
// child elements of one element, must not have names that differ only in
// letter case (one would overwrite the other).
class sibling_names {
 public:
  // The name met before that differs from n only in letter case, or null.
  const std::string* clash(const std::string& n);

 private:
  std::vector<std::string> known_;  // the first names met, looked at first
  std::unordered_map<std::string, std::string> by_upper_;
};
// Fehler naming the two names, their kind ("attribute", "element") and the
// element where they meet (its path from the document element).
[[noreturn]] void case_clash(const std::string& a, const std::string& b, const std::string& kind,
                             const std::string& where);

// --------------------------------------------------------------- parsing

// Raises Maketbt::XML_Exception with the text (defined in xml.cpp so that
// the header stays light).
[[noreturn]] void raise(const std::string& text);
// The same at a line of the document (Maketbt::XML_Exception_at).
[[noreturn]] void raise_at(const std::string& text, int64_t line);

// Parses a document without checking it against its DTD and gives its root
// element. The element and attribute declarations of the internal DTD are
// left to parse_dtd; libxml2 sees only its entity declarations and expands
// the internal general entities where they are used (a document whose
// expansion exceeds libxml2's limits is not well formed). A DOCTYPE that
// names an external DTD, and any other kind of entity, are refused. The text of an element that holds no elements
// is kept as it stands, blanks and line ends included. Between elements,
// texts lose their leading blanks, tabs and line ends, and texts of such
// characters only are dropped (the indentation the writer puts between
// elements). CDATA sections are texts; comments and
// processing instructions are left out. Texts whose bytes are UTF-8 are
// read as UTF-8 whatever their declaration names.
xml parse_string(const std::string& text);
// Parses the text of an internal DTD into its element and attribute
// declarations in DTD order (every declaration, repeated ones included).
// Content models are read as the system writes them, which is wider than
// the XML standard ("(#PCDATA*)", #PCDATA in sequences); comments and
// processing instructions are skipped; declarations of internal general
// entities are checked and passed over, while external and parameter
// entities and parameter entity references are refused, so nothing is loaded.
std::vector<dtd_item> parse_dtd(const std::string& dtd_text);

// Where the internal DTD of a document begins: the "[" of its DOCTYPE
// declaration, after the root's name and an external identifier (whose
// quoted texts may hold "[" and ">"); npos for a text without a DOCTYPE or
// one whose DOCTYPE ends (">") before any "[" (an external DTD alone: a
// "[" in the data after it opens nothing).
size_t internal_dtd_start(const std::string& text);
// The document text as parse_string hands it to libxml2, in two parts: the
// returned text up to the end of the internal DTD, whose declarations are
// reduced to the entity declarations (line ends kept), and `rest`, where the
// part of the text after it begins ("]>" included). A text without an
// internal DTD gives "" and rest 0: it goes to libxml2 as it is.
std::string reduced_head(const std::string& text, size_t& rest);
// Whether the text is UTF-8 throughout and holds no NUL byte.
bool valid_utf8_without_nul(const std::string& s);

// Loads libxml2 on first use, initialised and with the entity loader that
// refuses every external resource (Xml_lib); every parse calls it.
void secure_libxml();

}  // namespace Xml
