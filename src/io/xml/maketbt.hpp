// XML and .ment: conversion, readers and writer.
//
// The system's XML format for Tabments is a document with an internal DTD:
// the DTD carries the shape (tuples, lists, optional parts, alternates), the
// data only elements, attributes and texts. The writer turns a Tabment and
// its dtd into such a document; the reader matches a document's elements
// against the content models of its DTD and rebuilds the Tabment. The .ment
// form carries a META block in place of the DTD.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "io/xml/xml.hpp"
#include "core/util/base/exn.hpp"
#include "core/types/types.hpp"

namespace Answer {
class sink;
}

namespace Tab_oper {
class written_cells;
}

namespace Xml {
class child_stream;
}

namespace Maketbt {

// The failure of XML reading and writing, carrying a text; the runner
// reports it after "xml fehler: ".
inline constexpr char XML_Exception_id[] = "Maketbt.XML_Exception";
using XML_Exception = Velk::Kind<XML_Exception_id>;
// The same at a line of the document (a node that the DTD does not allow
// where it stands, a document that is not well formed), so that the reader
// can name the line; caught as an XML_Exception like the others.
class XML_Exception_at : public XML_Exception {
 public:
  XML_Exception_at(std::string text, int64_t line) : XML_Exception(std::move(text)), line_(line) {}
  int64_t line() const noexcept { return line_; }

 private:
  int64_t line_;
};

// Element scheme map: element names (and "@" + attribute names) to schemes.
using element_map = std::map<std::string, Types::scheme>;

// ------------------------------------------------- file text and searching

// The whole content of a file, byte for byte; Sys_error naming the file when
// it cannot be opened.
std::string file2string(const std::string& name);
// The first occurrence of pattern in text at or after start; the
// invalid-argument failure "index out of bounds" when there is none.
int64_t findp(const std::string& pattern, const std::string& text, int64_t start);
// The inline DTD of an XML text: between the first "[" after "<!DOCTYPE" and
// the first "]>" after it.
std::string finddtd(const std::string& text);

// ---------------------------------------------------------- DTD to scheme

Types::scheme handle_dtd_child(const Xml::dtd_child& c);
// An element declaration as (name, scheme); an attribute declaration as
// ("", Empty_s).
std::pair<std::string, Types::scheme> dtd2scheme(const Xml::dtd_item& d);
struct attr_triple {
  std::string element;
  std::string attribute;
  bool required = false;
};
attr_triple dtdattr2scheme(const Xml::dtd_item& d);
// The element map without attributes; of two declarations the first counts.
element_map dtdelements2StringMap(const std::vector<Xml::dtd_item>& items);
// The map with the attribute components in front of the element schemes;
// Not_found for an attribute of an element that the map lacks.
element_map addattr(element_map m, const std::vector<Xml::dtd_item>& items);
element_map dtd2StringMap(const std::vector<Xml::dtd_item>& items);

// The kinds that a document declares for its elements where their texts
// alone do not tell them: an attribute "velk-typ" declared #FIXED for an
// element (no element of the document carries it). Its value is TEXT, WORT
// or ONR for an element of text (a text "12" that is a text, a word "si",
// an order number "1.2"), or "()" and a collection symbol for an element
// declared EMPTY that holds a collection of nothing. Where the texts of an
// element are of several kinds, the attribute is declared #IMPLIED with the
// kinds as its values (kinds_by_cell_type), and each text that would read
// as another kind carries it with its kind (<V velk-typ="ONR">151.0</V>
// beside <V>152.0b1</V>); the others are read by their look. An attribute
// "velk-typ" of another type stays an attribute. Documents without such declarations read as before; the
// document stays valid for every validating tool, which sees an attribute
// with a fixed value or an optional one.
inline constexpr char kind_attribute[] = "velk-typ";
inline constexpr char kinds_by_cell_type[] = "(TEXT|WORT|ONR)";
// The declared kinds, by element name: Inj of the base type, the
// collection scheme, or Mixe_s where each text may carry its own kind.
using declared_kinds = std::map<std::string, Types::scheme>;
// The declared kinds of a DTD's items, and the items without their
// declarations (the element map is built from those). An attribute
// "velk-typ" whose value is none of the kinds above stays an attribute.
declared_kinds kinds_of_dtd(std::vector<Xml::dtd_item>& items);
// Element names of outside data that are base type names, renamed as the
// reader gives them (Read_names): the name in the document to the name of
// the tables.
using element_renames = std::map<std::string, std::string>;
// The element names of a DTD's items that are base type names, other than
// the value elements that the writer puts between elements (a base type
// name or MIXE in upper case, declared to hold text and no attribute), each
// renamed with "_" so that it meets no element name of the DTD; the items
// and the declared kinds take the new names.
element_renames rename_elements(std::vector<Xml::dtd_item>& items, declared_kinds& k);
// The attributes that a DTD gives a value where an element leaves them out
// (a default or #FIXED value), by element: name and value, in the order of
// their declarations; of two declarations of one attribute the first counts.
using attribute_defaults = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;
attribute_defaults defaults_of_dtd(const std::vector<Xml::dtd_item>& items);
// What a document's reading takes from its DTD besides the element map and
// the declared kinds.
struct dtd_reading {
  element_renames renames;
  attribute_defaults defaults;
  std::string doctype;  // the root that the DOCTYPE names
};
// A value text read as the value it suggests by its look; a text that
// looks like a number of another notation but does not read as one (0x9501)
// is a word, or a text where it holds a blank.
Types::value value_by_look(const std::string& text);
// A value text read as the kind declared for its element: a text, a word,
// an order number (where it has the form of one); any other kind by look.
Types::value value_of_kind(const Types::scheme* declared, const std::string& text);

// ------------------------------------------------------ XML tree to Tabment

// The Tabment of a document tree read against the element map (texts stay
// texts; the reader types them afterwards).
Types::Tabment xml2tbt_def1(const Xml::xml& root, const element_map& m);
// xml2tbt_def1 with every text read as the value it suggests (a text that
// does not read as the number it looks like, 0x9501, stays a text), or as
// the kind that k declares for its element. w, where given, keeps the texts
// of the cells typed as numbers that were written as order numbers, for
// Tab_oper::float2onr_written_t.
// d: the names of the document's elements that the element map has
// renamed (rename_elements) and the attribute values that the elements
// leave to their DTD.
Types::Tabment xml2tbt_typed(const Xml::xml& root, const element_map& m, const declared_kinds& k = {},
                             Tab_oper::written_cells* w = nullptr, const dtd_reading* d = nullptr);
// xml2tbt_def1 of the document whose element the stream has opened, its
// children read as they are parsed; the texts become the values they suggest
// as they are read (untyped: some text could not be typed and is a text).
Types::Tabment xml2tbt_stream(Xml::child_stream& s, const element_map& m, bool& untyped,
                              const declared_kinds& k = {}, Tab_oper::written_cells* w = nullptr,
                              const dtd_reading* d = nullptr);
// True when the Tabment holds at least one value.
bool tbthasdata(const Types::Tabment& t);
// The join of the type so far (representative b) with the type suggested
// for a new cell text.
Types::value updateType(const std::string& cell, const Types::value& b);

// ------------------------------------------------------------- XML reader

// The Tabment of an XML text with an internal DTD (typed).
Types::Tabment xmlstring2tbt(const std::string& text);
Types::Tabment string2tbt_nur_text(const std::string& text);
// xmlstring2tbt of a whole file, without a file-name check.
Types::Tabment file2tbt(const std::string& name);
// The file's Tabment tagged with the file name less its last four
// characters; Fehler "file not allowed" for a name outside the directory.
Types::Tabment tabment_of_xml(const std::string& name);
Types::Tabment xml2tbt(const std::string& name, const std::string& text);
// The text from start on without its comments; a comment's line ends stay
// in its place, so that lines keep their numbers.
std::string remove_xml_comments(const std::string& text, int64_t start = 0);

// ------------------------------------------------------------ .ment reader

// The .ment file's Tabment tagged with the file name less its last five
// characters.
Types::Tabment tabment_of_ment(const std::string& name);
// A .ment text (META block, one character, XML part) read into a Tabment.
Types::Tabment mentstring2tbt(const std::string& text);
// The text between the first "<META!" and the first "!META>" after it.
std::string findttd(const std::string& text);
// The XML declaration and DOCTYPE block built from a type description text.
std::string dtd_of_ttd(const std::string& ttd);
// The content model, in parentheses, of a scheme text.
std::string xmlsch0(const std::string& scheme_text);
// (META block or first line, rest) of a table text; carriage returns removed.
std::pair<std::string, std::string> metacommaprim(const std::string& text);
// The rules of a type description text; a rule with an empty right side is
// the empty tuple (an empty record).
Types::dtd meta2ttd(const std::string& ttd);
std::vector<std::string> splitstr(const std::string& s, char c);
std::pair<std::string, std::string> split2pair(char c, const std::string& s);
std::string tabmenttyp0(const std::vector<std::pair<std::string, std::string>>& l);
// The pairs (element, x) of a list.
template <class A, class B>
std::vector<std::pair<A, B>> hmap(const std::vector<A>& l, const B& x) {
  std::vector<std::pair<A, B>> out;
  out.reserve(l.size());
  for (const A& a : l) out.emplace_back(a, x);
  return out;
}
// The pairs (element, y) of every list, in order.
template <class A, class B>
std::vector<std::pair<A, B>> flatten2(const std::vector<std::pair<std::vector<A>, B>>& l) {
  std::vector<std::pair<A, B>> out;
  for (const auto& [as, y] : l)
    for (const A& a : as) out.emplace_back(a, y);
  return out;
}

// -------------------------------------------------------------- XML writer

// The text of a decimal in the system's notation (as the default format
// writes it: "19.", "0.5", "1.5e-007") with every digit it needs to read
// back to the same double: a decimal that twelve significant digits carry
// keeps its text, a longer one gets the shortest digits that read back.
std::string float_text_all_digits(double d);

// The intermediate result of turning one Tabment into XML.
struct xml_piece {
  enum class kind_t { Piece_attr, Piece_node, Piece_list, Piece_text };
  kind_t kind = kind_t::Piece_text;
  std::string name;             // Piece_attr
  std::string text;             // Piece_attr value, Piece_text
  Xml::xml node;                // Piece_node
  std::vector<xml_piece> list;  // Piece_list
};

// The children and attributes that a piece list gives one element.
struct mix {
  std::vector<Xml::xml> children;
  std::vector<std::pair<std::string, std::string>> attrs;
};
mix handle_mix(const std::vector<xml_piece>& l);
// The piece of a Tabment under the default number format.
xml_piece tbt2pieces(const Types::Tabment& t);

// The kind of the values written as the texts of one element name (also
// of an attribute, "@" and its name): several when they are of more than
// one kind; misread when some text would read back as a value of another
// kind by its look (a text "12", a word "si", an order number "1.2").
struct element_text_kind {
  Types::value_kind kind;
  bool several = false;
  bool misread = false;
};
using element_text_kinds = std::unordered_map<std::string, element_text_kind>;
// The names of the elements whose texts carry their kinds one by one.
using marked_elements = std::set<std::string>;

// The document element of a Tabment, written as the DTD that the dtd d
// (the Tabment's dtd without format tags, Scheme_util::dtd_t) declares;
// without d, the Tabment's own. kinds: the kinds of the texts written;
// form: the form written, which its refusals name.
Xml::xml tbt2xml(const Types::Tabment& t);
Xml::xml tbt2xml(const Types::Tabment& t, const Types::dtd& d, const std::string& form = "xml");
Xml::xml tbt2xml(const Types::Tabment& t, const Types::dtd& d, element_text_kinds& kinds,
                 const std::string& form = "xml");
// The same, the texts of the elements m that would read as another kind
// carrying their kind (the attribute "velk-typ").
Xml::xml tbt2xml(const Types::Tabment& t, const Types::dtd& d, const marked_elements& m, const std::string& form);
// tbt2xml printed by the indented printer.
std::string tbt2xml_string(const Types::Tabment& t);
std::string tbt2xml_string(const Types::Tabment& t, const Types::dtd& d);
// The DTD items of one rule (possibly none).
std::vector<Xml::dtd_item> scheme2dtd(const Types::rule& r);
// The declaration lines of a dtd, joined by line feeds.
std::string schemelist2dtd(const Types::dtd& d);
// "<!DOCTYPE root [" declarations "\n]>\n".
std::string xmldtd_of_dtd(const Types::dtd& d, const std::string& root);
// The name of the first non-format tag, or "TABM".
std::string get_root(const Types::Tabment& t);
// The output form "xml" in a meta mode ("no", "only", "normal", "both").
std::string xml_of_tabment(const std::string& mode, const Types::Tabment& t);
// xml_of_tabment appended to the answer o, written into it while it is
// made where o holds nothing yet. Nothing of it stays in o when it fails.
void xml_of_tabment_to(Answer::sink& o, const std::string& mode, const Types::Tabment& t);
// Fehler "Die Form F kann das Element (...) der Kollektion gemischter Werte
// ... nicht tragen" when a collection whose scheme says MIXE holds a
// structure (a tuple, a collection) among its values: the file forms that
// declare such a collection as one of values cannot write it so that it
// reads back. Checked before anything is written.
void refuse_structures_among_values(const Types::Tabment& t, const std::string& form);
// refuse_structures_among_values, and besides: Fehler "Die Form F kann die Zelle C ... nicht
// tragen: ..." naming the cell C (tag names and element numbers from 1:
// "TABM[3]/A") and the cause, for a text that XML cannot carry
// (Xml::unwritable_text: a control character, bytes that are no UTF-8;
// where readable, a text too long for a reader), and where readable, for an
// alternate that holds none of its alternatives (it would be written as
// nothing, which its DTD does not allow). Checked
// before anything is written.
void refuse_what_xml_cannot_hold(const Types::Tabment& t, const std::string& form, bool readable);
// Fehler "Die Form F kann den Namen "N" nicht tragen: ..." for the first
// name of the rules d that the document would carry as the name of an
// element or attribute and that XML does not take (a name from a JSON key,
// "$SCHEMA"): the reader would refuse the document. Checked before
// anything is written.
// Where not readable (the data of an answer alone), only names that are no
// XML names at all are refused, not those too long for a reader.
void refuse_names_xml_cannot_hold(const Types::dtd& d, const std::string& form, bool readable = true);
// Fehler "Die Form F kann den Namen "N" nicht tragen: ..." for the first
// rule of d (the rules of t) after the root whose name is also the name of
// a type (a base type, MIXE, MIX), and for the tag TABMENT in t (its rule
// is the root's): every reader of the file forms takes such a
// name in a rule, a header or an element for the type, so the part would
// read back without its name, with other values or not at all. A name
// that tags values of its own base type ("RATIO ! RATIO") names them as
// their type does and reads back as those values. Checked before
// anything is written.
void refuse_type_names(const Types::Tabment& t, const Types::dtd& d, const std::string& form);
// Fehler "Die Form F kann den Teil N (Regel ...) nicht tragen: er hat
// Teile verschiedener Gestalt (MIX)" for the first rule of d that holds
// MIX: a DTD declares one content model per element. Checked before
// anything is written.
void refuse_mixed_structures(const Types::dtd& d, const std::string& form);
// A table whose tag (its name) is also the name of one of its columns
// ("CITY" over rows with a column CITY) would get one rule for both, and
// read back as neither: the answers of the file forms write its rows
// without the tag (a file's reader names the table by the file). t itself
// otherwise.
Types::Tabment without_name_of_a_column(const Types::Tabment& t);
// The scheme of an any-collection names less than its members may hold (an
// any-set's names its key; each member holds the key and the list of the
// rows gathered under it). t with every such collection described by its
// members, and its rules d (dtd_t with format tags left out) made anew from
// it; t itself, d unchanged, where no any-collection needs it. The forms
// xml and ment write by these, so that the document follows its
// declarations.
Types::Tabment any_members_described(const Types::Tabment& t, Types::dtd& d);
// The table save document: DOCTYPE block and printed element tree.
std::string tbt2dtdxml(const Types::Tabment& t, const Types::dtd& d);
// The text of an .xml file that `save` writes: the DOCTYPE block of the
// Tabment's dtd (format tags left out), naming the document's own root
// element, and the printed element tree. Unlike xmldtd_of_dtd, the
// declarations include the kinds of the texts that need them.
std::string xml_file_text(const Types::Tabment& t);

}  // namespace Maketbt
