// Htmlprint: the HTML writer. It renders a result Tabment as the answer text
// of the output forms "web", "html", "bild" and "edit" and as the debug page.
//
// Every page is first built as an xml_tree and then written by the one
// serialiser (xml2string), which fixes indentation, line breaks and escaping.
// Tables are laid out by CSS classes ("TBT" on every table, row and cell,
// "TBT-F" on framed ones, "TBT2" on a tuple's heading row, "TBTM "/"TBTB "
// in front of set and bag tables, " TBT4"/" TBT5" on empty and filled
// optional parts, the base type name on value cells). A result may carry a
// directive table that lays out its named parts as tables, images, pictures
// or elements of a chosen name; pictures are PNG images embedded as Base64
// data addresses.
//
// Safety: every text and attribute value is escaped by the serialiser
// (& < > " '); element names taken from a program's directives must be plain
// names and no element that runs or loads code; an image source with a
// script scheme is refused.
//
// All operations are pure; the style keyword map is built once at start-up
// and only read afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/util/base/exn.hpp"
#include "core/types/ftag.hpp"
#include "core/util/base/rc.hpp"
#include "core/types/strint.hpp"
#include "core/types/types.hpp"
#include "io/answer.hpp"

namespace Htmlprint {

// The failure of the picture writer; the runner reports it under its name.
inline constexpr char FormatException_id[] = "Htmlprint.FormatException";
using FormatException = Velk::Kind<FormatException_id>;

// ============================================================ document tree

enum class xml_kind : uint8_t { Empty, Text, Children, Element };

// Attributes as a builder passes them: (name, value) pairs in order.
using attribute = std::pair<std::string, std::string>;
using attributes = std::vector<attribute>;

// The attributes of an element as the tree holds them: read-only views of
// the names and values, in order. Valid while the element lives.
class attribute_list {
 public:
  attribute_list() = default;
  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  std::pair<std::string_view, std::string_view> operator[](size_t i) const {
    return {std::string_view(chars_ + ends_[2 * i], ends_[2 * i + 1] - ends_[2 * i]),
            std::string_view(chars_ + ends_[2 * i + 1], ends_[2 * i + 2] - ends_[2 * i + 1])};
  }
  attributes to_vector() const;

 private:
  friend class xml_tree;
  attribute_list(const uint32_t* ends, const char* chars, size_t n)
      : ends_(ends), chars_(chars), n_(n) {}
  const uint32_t* ends_ = nullptr;  // ends_[0]: where the first name begins
  const char* chars_ = nullptr;
  size_t n_ = 0;
};

// The node behind a non-empty tree; the kinds are defined with the
// serialiser. Texts, names and attributes are stored in the node's own
// block, so a table cell costs few bytes.
struct Xml_node : Velk::Rc_base {
  explicit Xml_node(xml_kind k) : kind(k) {}
  virtual ~Xml_node() = default;
  xml_kind kind;
  // A Children node whose nodes are made as they are written (Children_made).
  bool made = false;
};

class xml_tree;
using node_sink = std::function<void(xml_tree)>;
using node_source = std::function<void(const node_sink&)>;

// An immutable document tree: Empty (as content it makes an element
// self-closing), Text, Children (nodes in a row) or Element (name,
// attributes in order, one content tree). Subtrees are shared freely.
class xml_tree {
 public:
  xml_tree() = default;  // Empty
  explicit xml_tree(Velk::Rc<const Xml_node> n) : n_(std::move(n)) {}
  xml_kind kind() const;
  std::string_view text() const;                  // Text
  const std::vector<xml_tree>& children() const;  // Children
  // The source of a Children node made as it is written, while its
  // children have not been asked for; null otherwise.
  const node_source* made_source() const;
  std::string_view name() const;                  // Element
  attribute_list attrs() const;                   // Element
  const xml_tree& content() const;                // Element
  bool is_element(std::string_view n) const { return kind() == xml_kind::Element && name() == n; }

 private:
  Velk::Rc<const Xml_node> n_;
};

inline const xml_tree Empty{};
xml_tree Text(std::string_view s);
xml_tree Children(std::vector<xml_tree> l);
// Nodes in a row that a source makes one after the other, handing each to
// its sink: the serialiser writes each node as it is made and lets it go,
// so that the page of a large table never holds the tree of all its rows.
// Written into a text, the source is run once to measure the page and once
// to write it, and must make the same nodes each time; written into an
// answer sink, it runs once. Asked for its children, the node makes
// them all and keeps them (the builder that asks owns the tree alone).
xml_tree Children_made(node_source source);
xml_tree Element(std::string_view name, const attributes& a, xml_tree content);
// An element whose one attribute is "class".
xml_tree Element_class(std::string_view name, std::string_view cls, xml_tree content);
// The element e (its name and attributes) around other content.
xml_tree with_content(const xml_tree& e, xml_tree content);

// ---- serialiser

// The text of the tree, the lines of elements starting with the indent.
std::string xml2string_(const std::string& indent, const xml_tree& t);
std::string xml2string(const xml_tree& t);
// Appends the text of the tree to out, which grows once to its final size.
void append_xml(std::string& out, const std::string& indent, const xml_tree& t);
// Appends the text of the tree to the answer as it is made.
void append_xml(Answer::sink& out, const std::string& indent, const xml_tree& t);
// Per attribute: a blank, the name, "=", the escaped value in double quotes.
std::vector<std::string> attrib2string_list(const attributes& a);
std::string attrib2string(const attributes& a);
// The first byte at or after start that must be escaped and its entity;
// (-1, "") when there is none.
std::pair<int64_t, std::string> find_token(const std::string& s, int64_t start);
// s from start on, escaped: & < > " ' become entities.
std::string xml_str(const std::string& s, int64_t start = 0);

// ============================================================ tables

// A "th" of class h + k holding the text h.
xml_tree makeTHofString(const std::string& k, const std::string& h);
// A "tr" of class k holding the cells.
xml_tree makeTRofTDs(const std::string& k, std::vector<xml_tree> cells);
// A table of class p + k: a heading row of class p + k, then one row of
// class k per row of cells.
xml_tree makeTableOfTD(const std::string& k, const std::string& p,
                       const std::vector<std::string>& heads,
                       const std::vector<std::vector<xml_tree>>& rows);
// A table of class (colour word of c) + p + k: a heading row of class p + k
// (+ "2" with the flag), then the body nodes made rows.
xml_tree makeTableOfTR(Types::collsym c, const std::string& k, const std::string& p,
                       bool heading_flag, const std::vector<std::string>& heads,
                       std::vector<xml_tree> body);
// The same table, its body nodes made as the table is written.
xml_tree makeTableOfTR_made(Types::collsym c, const std::string& k, const std::string& p,
                            bool heading_flag, const std::vector<std::string>& heads,
                            node_source body);
// A "td" of class k around x; a "td" x stays; a table marked " TBT4" or
// " TBT5" hands its marker to the new cell.
xml_tree makeTD(const std::string& k, const xml_tree& x);

// ---- headings

Types::scheme getSchemeByName(const Types::dtd& d, const std::string& n);
// The scheme a collection of element scheme s is headed with: names
// followed through the rules to a structure; a name of a base type stays.
Types::scheme getBetter(const Types::dtd& d, const Types::scheme& s);
// The heading texts of s; none unless the meta mode is "normal" or "both".
std::vector<std::string> getHeadingOfScheme(const Types::dtd& d, const Types::scheme& s,
                                            const std::string& meta);
// The scheme of t with number-format tags left out.
Types::scheme getSchemeOfTbt(const Types::Tabment& t);
bool isSTuple(const Types::dtd& d, const Types::scheme& s);
// Whether a component of a row is shown as a nested table.
bool isTuple(const Types::dtd& d, const Types::Tabment& t);

// ---- classes

// The element with w and a blank put in front of its one "class" value;
// any other node unchanged.
xml_tree addClass(const std::string& w, const xml_tree& node);
// The nodes, the k-th with stem + (i + k) added as class.
std::vector<xml_tree> numCol(const std::string& stem, int64_t i,
                             const std::vector<xml_tree>& nodes);
// The first "class" value up to its first blank; "noclass" without one;
// Not_found when the value holds no blank.
std::string getClass(const attributes& a);
std::string getClass(const attribute_list& a);

// ---- scheme table of a dtd

// (name, compact scheme text).
std::pair<std::string, std::string> scheme2pair(const Types::rule& r);
// Tuple_t [TAG: name; TYPE: text], both as texts.
Types::Tabment make_tup(const std::pair<std::string, std::string>& p);
// The list of the rows of the rules, element scheme (TAG, TYPE).
Types::Tabment dtd2tbt(const Types::dtd& d);

// ============================================================ layout directives

struct Fimg {};
struct Fsvg {};
struct Ftable {
  bool frame = true;
  int64_t rotation = 0;
  bool head = true;
};
struct Fstring {
  std::string name;
};
using html_format = std::variant<Fimg, Fsvg, Ftable, Fstring>;
// Key: a tag name, or "_N_" for the collections of the tag N.
using format_map = std::map<std::string, html_format>;

// The format every part inherits unless the map names it.
inline const html_format default_format = Ftable{true, 0, true};

// The style text and format map of a directive table; ("", {}) for a
// Tabment of another shape.
std::pair<std::string, format_map> formtbt2css4map(const Types::Tabment& t);
struct rrk {
  bool frame;
  int64_t rotation;
  bool head;
  std::vector<std::string> styles;
};
// Reads STYLE items: the layout words set their field (the first one
// counts), the other items are style texts; the first item that is no
// STYLE tag over a text or word ends the reading.
rrk getRRK(bool frame, int64_t rotation, bool head, const std::vector<Types::Tabment>& items);
// CSS of a style text: "farbe:rot" gives "color:red".
std::string subst(const std::string& s);
// "tabelle" -> "table", "punkt" -> "rect" (any case); else unchanged.
std::string type_subst(const std::string& s);
// The format of an element kind; Fehler for a kind that is no safe
// element name.
html_format formstring2format(const std::string& kind);
// The map of the pairs; of repeated keys the first counts.
format_map toMap(const std::vector<std::pair<std::string, html_format>>& l);
// The 72 style keywords and their CSS texts.
const std::map<std::string, std::string>& style_keywords();
// A plain element name (a letter, then letters, digits or "-") that is not
// an element which runs or loads code.
bool is_safe_element_name(const std::string& n);
// Whether an address, as a browser reads it, has a script scheme.
bool is_script_src(const std::string& src);

// ============================================================ pictures

struct rgb {
  double r;
  double g;
  double b;
};
// No_color or Rgb (fractions of full intensity).
using color = std::optional<rgb>;
inline const color No_color = std::nullopt;
inline color Rgb(double r, double g, double b) { return rgb{r, g, b}; }

enum class ctree_kind : uint8_t { Empty_ct, Val_ct, Color_ct, List_ct };

// The y values of one point; colours may change inside.
struct ctree {
  ctree_kind kind = ctree_kind::Empty_ct;
  double val = 0;
  color col;
  std::vector<ctree> list;  // Color_ct: the one subtree; List_ct: the subtrees
};
ctree Empty_ct();
ctree Val_ct(double y);
ctree Color_ct(color c, ctree t);
ctree List_ct(std::vector<ctree> l);

using point = std::pair<double, ctree>;
using yline = std::pair<color, std::vector<point>>;

// The series of a picture Tabment, in painting order.
std::vector<yline> tbt2ylinelist(const Types::Tabment& t);
point handleline(const Types::Tabment& row);
double handle_head(const Types::Tabment& h);
std::vector<ctree> handle_tail(const std::vector<Types::Tabment>& l);
std::vector<ctree> handle_color(const Types::Tabment& desc,
                                const std::vector<Types::Tabment>& rest);
rgb getcolor(const Types::Tabment& desc);
double getFloat(const Types::Tabment& c);
// 0xRRGGBB; No_color is 0.
int64_t int_of_color(const color& c);
std::string str_of_color(const color& c);
std::string ppctree(const ctree& t);
std::string ppctreelist(const std::vector<point>& l);
std::pair<double, double> minmax(const std::vector<std::pair<double, double>>& l, double least,
                                 double greatest);

// ---- raster

struct extent {
  double minx;
  double maxx;
  double miny;
  double maxy;
};
// The picture being painted: w columns, h + 1 rows, all white at first.
struct raster {
  int64_t w;
  int64_t h;
  extent e;
  double dx;
  double dy;
  std::vector<int64_t> cells;
};
// The "img" element of the picture of t.
xml_tree tbt2svg(const Types::Tabment& t);
extent mmxy(const std::vector<yline>& l);
extent minmax_xy(const std::vector<point>& l, extent e);
std::pair<double, double> minmaxctree(const std::vector<ctree>& l, double least, double greatest);
void handle1xy(raster& r, const yline& l);

// ============================================================ table generator

using fmt_opt = Types_util::fmt_opt;

// One Tabment as a table ("as table"), or as a row or cell of the enclosing
// table. The meta mode is the heading mode.
xml_tree tbt2ht(const fmt_opt& fmt, const format_map& fm, bool framed, const Types::dtd& d,
                bool as_table, const std::string& prefix, const Types::Tabment& t,
                const std::string& meta);

// ---- format-driven rendering

xml_tree tbt2html_rec(bool applied, const html_format& inherited, const format_map& fm,
                      const Types::dtd& d, const Types::Tabment& t, const std::string& meta);
xml_tree toHTMLbyFormat(bool applied, const std::string& cls, const html_format& f,
                        const format_map& fm, const Types::dtd& d, const Types::Tabment& t,
                        const std::string& meta);
// The texts of the values of t joined.
std::string getDataOfTbt(const Types::Tabment& t);
xml_tree tbt2html_table_format(const Ftable& f, const format_map& fm, const std::string& cls,
                               const Types::dtd& d, const Types::Tabment& t,
                               const std::string& meta);
// Tables transposed, n levels deep.
xml_tree rotHTMLtable(int64_t n, const xml_tree& t);
xml_tree rotBody(const std::string& stem, int64_t m, const xml_tree& content);
std::vector<xml_tree> getRow(const xml_tree& child);

// ============================================================ pages

// Forms "html" and "bild": "\n\n" and the page.
std::string html_of_tabment(const std::string& meta, const Types::Tabment& t, const Types::dtd& d);
// Form "web": the meta part by meta mode, "\n\n", the page.
std::string web_of_tabment(const std::string& meta, const Types::Tabment& t, const Types::dtd& d);
std::string html_and_meta_of_tabment(const std::string& meta, const Types::Tabment& t,
                                     const Types::dtd& d);
// The same pages written into an answer sink, row by row.
void html_of_tabment(Answer::sink& out, const std::string& meta, const Types::Tabment& t,
                     const Types::dtd& d);
void web_of_tabment(Answer::sink& out, const std::string& meta, const Types::Tabment& t,
                    const Types::dtd& d);
// The debug page of the trace entries (dtd, line), newest first.
using debug_entry = std::pair<Types::dtd, Strint::t>;
std::string debug_of_dtdlist(const std::vector<debug_entry>& l);
xml_tree tbt2html(const Types::Tabment& t, const Types::dtd& d, const std::string& meta);
xml_tree tbt2html_table(const Types::dtd& d, const Types::Tabment& t, const std::string& meta);
Types::Tabment d2t(const debug_entry& e);

// ---- editable table

// Form "edit": the page alone.
std::string edit_of_tabment(const std::string& meta, const Types::Tabment& t, const Types::dtd& d);
xml_tree tbt2edit(const Types::Tabment& t, const Types::dtd& d, const std::string& meta);
std::string getTABMENT(const Types::dtd& d);
Types::dtd filter_dtd(const Types::dtd& d);

// Unit start-up: builds the style keyword map (and the encoder tables).
void init();

}  // namespace Htmlprint
