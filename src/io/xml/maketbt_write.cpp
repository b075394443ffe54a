// The XML and DTD writer.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <algorithm>

#include "io/xml/maketbt.hpp"
#include "io/answer.hpp"
#include "core/scheme/scheme_parts.hpp"
#include "core/types/ftag.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/util/depth_guard.hpp"
#include "core/util/raisers.hpp"
#include "core/util/trace.hpp"
#include "core/util/run_limits.hpp"

namespace Maketbt {

using Types::scheme;
using Types::scheme_kind;
using Types::Tabment;
using Types::tbt_kind;
using Types::value_kind;
using pk = xml_piece::kind_t;

namespace {

xml_piece piece_text(std::string s) {
  xml_piece p;
  p.kind = pk::Piece_text;
  p.text = std::move(s);
  return p;
}
xml_piece piece_attr(std::string n, std::string v) {
  xml_piece p;
  p.kind = pk::Piece_attr;
  p.name = std::move(n);
  p.text = std::move(v);
  return p;
}
xml_piece piece_node(Xml::xml n) {
  xml_piece p;
  p.kind = pk::Piece_node;
  p.node = std::move(n);
  return p;
}
xml_piece piece_list(std::vector<xml_piece> l) {
  xml_piece p;
  p.kind = pk::Piece_list;
  p.list = std::move(l);
  return p;
}

[[noreturn]] void bad_name() { Raise::index_out_of_bounds(); }

// The configuration of no format tag, made once: the writer hands it to
// every value that stands below none.
const Ftag::format_config& no_format() {
  static const Ftag::format_config none = Ftag::empty_format_config();
  return none;
}

// Types_util::is_format_tag; every format tag begins with "_", and most
// names are told by their first byte here.
bool format_tag(const std::string& name) {
  return !name.empty() && name.front() == '_' && Types_util::is_format_tag(name);
}

bool default_format(const Ftag::format_config& f) {
  return !f.apo && !f.round_mant && !f.trunc_precision && !f.float_style;
}

std::string value_text(const Ftag::format_config& f, const Types::value& v) {
  switch (v.kind()) {
    case value_kind::Bar:
      return "|";
    case value_kind::Float_v:
      if (default_format(f)) return float_text_all_digits(v.as_float());
      return Ftag::string_of_fmt_val(f, v);
    case value_kind::Int_v:
      return Ftag::string_of_fmt_val(f, v);
    case value_kind::Ratio_v:
      return Ftag::string_of_fmt_val(f, Types::Int_v(v.as_ratio().num)) + "/" +
             Ftag::string_of_fmt_val(f, Types::Int_v(v.as_ratio().den));
    case value_kind::Bool_v:
      return v.as_bool() ? "si" : "no";
    case value_kind::String_v:
    case value_kind::Stringi_v:
    case value_kind::Onr_v:
      return v.as_text();
  }
  return {};
}

// The text Ftag::float_text_all_digits gives a number of at most twelve
// significant digits from 1e-4 to below 1e12, into out (short_float_room
// bytes), and its length; 0 (nothing written) for any other number. The digits are found as the
// integer m with the fewest places k after the point such that m / 10^k
// reads back as x: while x * 10^k stays below 2^50, the rounding interval
// of x is far narrower than one unit of m and the product is within a
// quarter unit of m, so m is the one candidate of k places and the search
// meets the shortest digits first, those std::to_chars gives.
constexpr size_t short_float_room = 32;
size_t short_float(char* out, double x) {
  static constexpr double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13,
                                      1e14, 1e15, 1e16};
  static constexpr double limit = 1125899906842624.0;  // 2^50
  const double a = std::fabs(x);
  if (!(a >= 1e-4 && a < 1e12)) return 0;
  for (int k = 0; k < static_cast<int>(std::size(powers)); ++k) {
    const double y = a * powers[k];
    if (y >= limit) return 0;
    const double m = std::nearbyint(y);
    if (m / powers[k] != a) continue;
    char d[24];
    const auto r = std::to_chars(d, d + sizeof d, static_cast<uint64_t>(m));
    const int digits = static_cast<int>(r.ptr - d);
    int n = digits;
    while (n > 1 && d[n - 1] == '0') --n;
    const int exp = digits - 1 - k;
    if (n > 12 || exp < -4 || exp >= 12) return 0;
    char* o = out;
    if (std::signbit(x)) *o++ = '-';
    if (exp >= 0) {
      const int whole = exp + 1;
      const int have = std::min(whole, n);
      std::memcpy(o, d, static_cast<size_t>(have));
      o += have;
      std::memset(o, '0', static_cast<size_t>(whole - have));
      o += whole - have;
      *o++ = '.';
      if (n > whole) {
        std::memcpy(o, d + whole, static_cast<size_t>(n - whole));
        o += n - whole;
      }
    } else {
      *o++ = '0';
      *o++ = '.';
      std::memset(o, '0', static_cast<size_t>(-exp - 1));
      o += -exp - 1;
      std::memcpy(o, d, static_cast<size_t>(n));
      o += n;
    }
    return static_cast<size_t>(o - out);
  }
  return 0;
}

// short_float at the end of out; false where it writes nothing.
bool append_short_float(std::string& out, double x) {
  char d[short_float_room];
  const size_t n = short_float(d, x);
  out.append(d, n);
  return n != 0;
}

// The text of a number that needs no escaping (the digits, sign and point
// of a machine integer or of a decimal under the default format) into
// `out` (plain_number_room bytes); its length, 0 for any other value.
constexpr size_t plain_number_room = 32;
size_t plain_number(char* out, const Ftag::format_config& f, const Types::value& v, value_kind k) {
  if (k == value_kind::Float_v) return default_format(f) ? short_float(out, v.as_float()) : 0;
  int64_t n = 0;
  if (k != value_kind::Int_v || f.apo || f.trunc_precision || f.float_style || !Strint::inline_value(v.as_int(), n))
    return 0;
  return static_cast<size_t>(std::to_chars(out, out + plain_number_room, n).ptr - out);
}

// The text of a value (value_text) at the end of out.
void append_value_text(std::string& out, const Ftag::format_config& f, const Types::value& v) {
  switch (v.kind()) {
    case value_kind::Float_v:
      if (default_format(f) && append_short_float(out, v.as_float())) return;
      break;
    case value_kind::Int_v: {
      // A machine integer under a configuration that keeps its digits
      // plain: its digits, as Ftag writes them.
      int64_t n = 0;
      if (!f.apo && !f.trunc_precision && !f.float_style && Strint::inline_value(v.as_int(), n)) {
        char d[24];
        const auto r = std::to_chars(d, d + sizeof d, n);
        out.append(d, r.ptr);
        return;
      }
      break;
    }
    case value_kind::String_v:
    case value_kind::Stringi_v:
    case value_kind::Onr_v:
      out += v.as_text();
      return;
    default:
      break;
  }
  out += value_text(f, v);
}

}  // namespace

std::string float_text_all_digits(double d) {
  std::string out;
  if (append_short_float(out, d)) return out;
  return Ftag::float_text_all_digits(d);
}

namespace {

// ------------------------------------------------------ content models
//
// An element's content is the scheme of its Tabment. Within it a place is
// the whole content, a component of a sequence, an element of a repetition
// or an alternative of a choice. The writer and the DTD writer walk the
// same scheme in the same way, so that the document and its declarations
// agree:
// - a value that is the whole content is the element's text; a value
//   anywhere else is an element of its own, named by its base type (the
//   type the scheme gives the place, MIXE for a mixture), so that no text
//   stands between elements;
// - a collection that is an element of a collection is an element of its
//   own (a part), else the two would run together; so is every collection
//   of a sequence or choice when the content model would otherwise not be
//   deterministic (two lists of numbers side by side);
// - the elements of a collection whose elements carry attributes are
//   elements of their own, so that each keeps its attributes;
// - a part is named by the place it holds: the name of the element it
//   stands in, then for each step a dot and the number of the component or
//   alternative (from 1), or 0 for an element of a collection.
// The reader takes a value element as its value and a part as its content.

enum class place { whole, tuple, coll, choice };

using ck = Xml::dtd_child::kind_t;

std::string sub_path(const std::string& path, size_t seg) { return path + "." + std::to_string(seg); }

bool is_mixe(const scheme& s) {
  return s.kind() == scheme_kind::Mixe_s || (s.kind() == scheme_kind::Inj && s.inj_name() == "MIXE");
}

// The name of the element of a value that is not the whole content: the
// base type the scheme gives its place, else the value's own.
std::string value_element(const scheme* ex, const Types::value& v) {
  if (ex != nullptr) {
    if (is_mixe(*ex)) return "MIXE";
    if (ex->kind() == scheme_kind::Inj && Value_util::is_value_name(ex->inj_name())) return ex->inj_name();
  }
  return Types_util::type_v(v);
}

// An optional attribute (how the reader takes "#IMPLIED"): kept as an
// attribute, never made a part.
bool is_attr_inj(const scheme& s) {
  return s.kind() == scheme_kind::Inj && !s.inj_name().empty() && s.inj_name().front() == '@';
}

// Whether the elements of a collection of e carry attributes of the
// enclosing element (through sequences and optional parts).
bool carries_attrs(const scheme& e, int depth) {
  Types::check_depth(depth, "scheme2dtd");
  switch (e.kind()) {
    case scheme_kind::Inj:
      return is_attr_inj(e);
    case scheme_kind::Tuple_s:
      for (const scheme& c : e.schemes())
        if (carries_attrs(c, depth + 1)) return true;
      return false;
    case scheme_kind::Coll_s:
      return e.coll_sym() == Types::S1 && carries_attrs(e.coll_elem(), depth + 1);
    default:
      return false;
  }
}

// Whether a collection at a place is written as a part of its own.
bool collection_is_part(place p, bool wrap, const scheme& c) {
  if (p == place::whole) return false;
  if (c.coll_sym() == Types::S1 && is_attr_inj(c.coll_elem())) return false;
  return p == place::coll || wrap;
}

// Whether the elements of a collection are written as parts of their own
// (wrap: the collections of sequences are parts, see parts_needed).
bool rows_are_parts(const scheme& c, bool wrap);

// The particles and attributes (name with "@", required) of a scheme.
struct content {
  std::vector<Xml::dtd_child> particles;
  std::vector<std::pair<std::string, bool>> attrs;
};

// The content model of a scheme at a place; collects the parts and value
// elements it names.
class model_walk {
 public:
  std::vector<std::pair<std::string, scheme>> parts;  // name, content scheme
  std::vector<std::string> values;

  content of(const scheme& s, place p, const std::string& path, bool wrap, int depth) {
    Types::check_depth(depth, "scheme2dtd");
    switch (s.kind()) {
      case scheme_kind::Empty_s:
        return {};
      case scheme_kind::Mixe_s:
        return value("MIXE", p);
      case scheme_kind::Mix_s:
        throw Velk::Fehler("Das XML kann den Teil " + (path.empty() ? std::string("TABMENT") : path) +
                           " nicht tragen: er hat Teile verschiedener Gestalt (MIX)");
      case scheme_kind::Inj: {
        const std::string& n = s.inj_name();
        if (n.empty()) bad_name();
        if (n.front() == '@') return {{}, {{n, true}}};
        if (n.back() == '@') return {{Xml::DTDPCData()}, {}};
        if (n == "MIXE" || Value_util::is_value_name(n)) return value(n, p);
        return {{Xml::DTDTag(n)}, {}};
      }
      case scheme_kind::Coll_s: {
        if (collection_is_part(p, wrap, s)) {
          parts.emplace_back(path, s);
          return {{Xml::DTDTag(path)}, {}};
        }
        const std::string elems = sub_path(path, 0);
        if (rows_are_parts(s, wrap)) {
          parts.emplace_back(elems, s.coll_elem());
          return {{Xml::DTDZeroOrMore(Xml::DTDTag(elems))}, {}};
        }
        content e = of(s.coll_elem(), place::coll, elems, wrap, depth + 1);
        if (s.coll_sym() == Types::S1) {
          // An optional part: its attributes may be missing.
          for (auto& a : e.attrs) a.second = false;
          if (e.particles.empty()) return e;
          return {{Xml::DTDOptional(std::move(e.particles.front()))}, std::move(e.attrs)};
        }
        if (e.particles.empty()) return {{}, std::move(e.attrs)};
        return {{Xml::DTDZeroOrMore(std::move(e.particles.front()))}, std::move(e.attrs)};
      }
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s: {
        const bool tuple = s.kind() == scheme_kind::Tuple_s;
        std::vector<Xml::dtd_child> l;
        std::vector<std::pair<std::string, bool>> attrs;
        for (size_t i = 0; i < s.schemes().size(); ++i) {
          content cc = of(s.schemes()[i], tuple ? place::tuple : place::choice, sub_path(path, i + 1),
                          wrap, depth + 1);
          for (auto& x : cc.particles) l.push_back(std::move(x));
          // Attributes inside alternates are dropped.
          if (tuple)
            for (auto& a : cc.attrs) attrs.push_back(std::move(a));
        }
        if (l.empty()) return {{}, std::move(attrs)};
        if (tuple) return {{Xml::DTDChildren(std::move(l))}, std::move(attrs)};
        return {{Xml::DTDChoice(std::move(l))}, {}};
      }
    }
    return {};
  }

 private:
  content value(const std::string& n, place p) {
    if (p == place::whole) return {{Xml::DTDPCData()}, {}};
    if (std::find(values.begin(), values.end(), n) == values.end()) values.push_back(n);
    return {{Xml::DTDTag(n)}, {}};
  }
};

// -------------------------------------------- determinism of a model
//
// A content model is deterministic when, at every point of a document, the
// next element name says which name of the model it matches (XML requires
// it). Checked on the model's positions: no two positions of one name may
// begin it, and none may both follow the same position.

class positions {
 public:
  explicit positions(const Xml::dtd_child& c) {
    top_ = walk(c, 0);
    ok_ = distinct(top_.first);
    for (size_t i = 0; ok_ && i < follow_.size(); ++i) ok_ = distinct(follow_[i]);
  }
  bool deterministic() const { return ok_; }
  // Whether words of the model, written one after the other, do not tell
  // where each ends: the model takes the empty word, or a word that may end
  // can go on with a name that may also begin one.
  bool run_together() const {
    if (top_.nullable) return true;
    std::vector<const std::string*> begin;
    for (const size_t p : top_.first) begin.push_back(names_[p]);
    for (const size_t a : top_.last)
      for (const size_t b : follow_[a])
        for (const std::string* n : begin)
          if (*names_[b] == *n) return true;
    return false;
  }

 private:
  struct r {
    bool nullable = true;
    std::vector<size_t> first, last;
  };
  r top_;
  std::vector<const std::string*> names_;
  std::vector<std::vector<size_t>> follow_;
  bool ok_ = true;
  static inline const std::string pcdata = "#PCDATA";

  void link(const std::vector<size_t>& from, const std::vector<size_t>& to) {
    for (const size_t a : from) follow_[a].insert(follow_[a].end(), to.begin(), to.end());
  }

  r walk(const Xml::dtd_child& c, int depth) {
    Types::check_depth(depth, "scheme2dtd");
    switch (c.kind) {
      case ck::Tag:
      case ck::PCData: {
        const size_t p = names_.size();
        names_.push_back(c.kind == ck::Tag ? &c.name : &pcdata);
        follow_.emplace_back();
        return {false, {p}, {p}};
      }
      case ck::Optional:
      case ck::ZeroOrMore:
      case ck::OneOrMore: {
        r x = walk(c.parts.front(), depth + 1);
        if (c.kind != ck::Optional) link(x.last, x.first);
        if (c.kind != ck::OneOrMore) x.nullable = true;
        return x;
      }
      case ck::Choice: {
        r out;
        out.nullable = c.parts.empty();
        for (const auto& m : c.parts) {
          r x = walk(m, depth + 1);
          out.nullable = out.nullable || x.nullable;
          out.first.insert(out.first.end(), x.first.begin(), x.first.end());
          out.last.insert(out.last.end(), x.last.begin(), x.last.end());
        }
        return out;
      }
      case ck::Children: {
        r out;
        for (const auto& m : c.parts) {
          r x = walk(m, depth + 1);
          link(out.last, x.first);
          if (out.nullable) out.first.insert(out.first.end(), x.first.begin(), x.first.end());
          if (x.nullable)
            out.last.insert(out.last.end(), x.last.begin(), x.last.end());
          else
            out.last = std::move(x.last);
          out.nullable = out.nullable && x.nullable;
        }
        return out;
      }
    }
    return {};
  }

  bool distinct(std::vector<size_t> l) const {
    std::sort(l.begin(), l.end());
    l.erase(std::unique(l.begin(), l.end()), l.end());
    std::vector<const std::string*> n;
    n.reserve(l.size());
    for (const size_t p : l) n.push_back(names_[p]);
    std::sort(n.begin(), n.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    return std::adjacent_find(n.begin(), n.end(), [](const std::string* a, const std::string* b) {
             return *a == *b;
           }) == n.end();
  }
};

// Rows carry attributes of the element they stand in, or they would run
// together: a row may be written as nothing (all its places optional and
// absent, or no place at all: nothing, an empty record), or a row that
// ends before its last place is followed by one whose first element would
// fill that place (rows of A?,B?: the row [A] and the row [B] would read as
// the one row [A,B]). Each such row is a part, so that the document says
// where it ends and how many rows there are.
bool rows_are_parts(const scheme& c, bool wrap) {
  if (c.coll_sym() == Types::S1) return false;
  if (carries_attrs(c.coll_elem(), 0)) return true;
  // The names of parts inside a row are spelled from the row's own name;
  // any name serves for telling them apart.
  model_walk w;
  const content e = w.of(c.coll_elem(), place::coll, "row", wrap, 0);
  return e.particles.empty() || positions(e.particles.front()).run_together();
}

bool has_pcdata(const Xml::dtd_child& c) {
  if (c.kind == ck::PCData) return true;
  for (const auto& p : c.parts)
    if (has_pcdata(p)) return true;
  return false;
}

void names_into(const Xml::dtd_child& c, std::vector<std::string>& out) {
  if (c.kind == ck::Tag && std::find(out.begin(), out.end(), c.name) == out.end()) out.push_back(c.name);
  for (const auto& p : c.parts) names_into(p, out);
}

// A model where text stands between elements (a name ending in "@"): XML
// allows text among elements only as mixed content, text and the names in
// any order.
Xml::dtd_child mixed(const Xml::dtd_child& c) {
  std::vector<std::string> names;
  names_into(c, names);
  if (names.empty()) return Xml::DTDPCData();
  std::vector<Xml::dtd_child> l{Xml::DTDPCData()};
  for (auto& n : names) l.push_back(Xml::DTDTag(std::move(n)));
  return Xml::DTDZeroOrMore(Xml::DTDChoice(std::move(l)));
}

bool needs_mixed(const content& c) {
  return !c.particles.empty() && c.particles.front().kind != ck::PCData && has_pcdata(c.particles.front());
}

// Whether the collections of sequences and choices in the content of
// element `name` (scheme s) are written as parts: exactly when the content
// model is not deterministic without.
bool parts_needed(const std::string& name, const scheme& s) {
  model_walk w;
  const content c = w.of(s, place::whole, name, false, 0);
  if (c.particles.empty() || needs_mixed(c)) return false;
  return !positions(c.particles.front()).deterministic();
}

// A name that XML takes for an element or attribute: a letter, "_" or ":"
// first (bytes of characters beyond ASCII count as letters), then also
// digits, "-" and ".".
bool xml_name(const std::string& n) {
  if (n.empty()) return false;
  const auto start = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
  };
  if (!start(static_cast<unsigned char>(n.front()))) return false;
  for (const char ch : n) {
    const auto c = static_cast<unsigned char>(ch);
    if (!start(c) && !(c >= '0' && c <= '9') && c != '-' && c != '.') return false;
  }
  return true;
}

void check_xml_name(const std::string& n) {
  if (Xml::unwritable_name(n) || !xml_name(n))
    throw Velk::Fehler("xml: the name \"" + n + "\" cannot be an XML element or attribute name");
}

// ------------------------------------------------------------ the writer

// An element whose texts would read as values of another kind, its values
// of one kind, gets its kind declared. Where its values are of several
// kinds, each text that would read as another kind carries its own kind
// (an attribute "velk-typ" that the DTD declares #IMPLIED for the element,
// see kind_attribute): an order number "151.0" beside the word "152.0b1".
using text_kind = element_text_kind;
using text_kinds = element_text_kinds;

// The kinds whose texts may read as another kind, and their names.
const char* declarable(value_kind k) {
  switch (k) {
    case value_kind::String_v: return "TEXT";
    case value_kind::Stringi_v: return "WORT";
    case value_kind::Onr_v: return "ONR";
    default: return nullptr;
  }
}

// The declared kind of an element: its one kind, where its texts need it.
const char* kind_to_declare(const text_kinds* k, const std::string& name) {
  if (k == nullptr) return nullptr;
  const auto it = k->find(name);
  if (it == k->end() || it->second.several || !it->second.misread) return nullptr;
  return declarable(it->second.kind);
}

// Whether the texts of an element carry their kinds one by one: values of
// several kinds, some of which would read as another kind. Attributes and
// bare texts are no elements.
bool kinds_by_cell(const text_kinds* k, const std::string& name) {
  if (k == nullptr || name.empty() || name.front() == '@' || name.back() == '@') return false;
  const auto it = k->find(name);
  return it != k->end() && it->second.several && it->second.misread;
}

// The elements whose texts carry their kinds one by one.
marked_elements elements_marked(const text_kinds& k) {
  marked_elements out;
  for (const auto& [name, kind] : k)
    if (kinds_by_cell(&k, name)) out.insert(name);
  return out;
}

class text_sink;

// Where the writer puts a document: elements opened and closed, their
// attributes and their texts, in document order. An attribute may come
// after children of its element (a tuple whose "@" component follows
// others); it still belongs to the start tag.
class xml_sink {
 public:
  virtual ~xml_sink() = default;
  virtual void open(const std::string& name) = 0;
  virtual void attr(const std::string& name, const std::string& value) = 0;
  virtual void text(const std::string& s) = 0;
  // A text that holds nothing to escape (the digits of a number).
  virtual void plain_text(std::string_view s) { text(std::string(s)); }
  virtual void close() = 0;
  // The document's long list of rows: `done` of its `total` elements are
  // written (0: it begins). A sink may make room for the rest at once.
  virtual void rows_written(size_t /*done*/, size_t /*total*/) {}
  // The sink that writes the text itself, where this is one (the writer
  // puts the cells of a row straight into it).
  virtual text_sink* as_text() { return nullptr; }
};

// Keeps nothing: a walk for the kinds of the texts alone, or for the
// failures of a content whose text is not written.
class discard_sink final : public xml_sink {
 public:
  void open(const std::string&) override {}
  void attr(const std::string&, const std::string&) override {}
  void text(const std::string&) override {}
  void plain_text(std::string_view) override {}
  void close() override {}
};

// Keeps the last text written: the value of a content that is one text.
class capture_sink final : public xml_sink {
 public:
  std::string got;
  void open(const std::string&) override {}
  void attr(const std::string&, const std::string&) override {}
  void text(const std::string& s) override { got = s; }
  void plain_text(std::string_view s) override { got.assign(s); }
  void close() override {}
};

// Builds the element tree. The items outside every element are gathered
// in a holder element.
class tree_sink final : public xml_sink {
 public:
  tree_sink() { open_.push_back(Xml::Element("TABM", {}, {})); }
  void open(const std::string& name) override { open_.push_back(Xml::Element(name, {}, {})); }
  void attr(const std::string& name, const std::string& value) override {
    open_.back().attrs.emplace_back(name, value);
  }
  void text(const std::string& s) override { open_.back().children.push_back(Xml::PCData(s)); }
  void close() override {
    Xml::xml e = std::move(open_.back());
    open_.pop_back();
    open_.back().children.push_back(std::move(e));
  }
  Xml::xml& holder() { return open_.front(); }

 private:
  std::vector<Xml::xml> open_;
};

// Writes the document as the indented printer (Xml::to_string_fmt) prints
// its tree, straight into the text: an element without children as
// "<n/>", one with a single text child on one line, any other with its
// children on lines of their own, indented by two more blanks. The first
// text of an element is written at once on the start tag's line; where a
// further child follows, a line break is put before it. The names opened
// outlive their elements (the writer's names stand until it closes them).
//
// Handed on (stream_to), the text goes on into an answer while it is
// written: at the start of an element, once it holds a chunk, what is
// written so far leaves the text. Every element open then has its children
// begun, so nothing written moves any more, but for an attribute of such an
// element that comes after its children: the sink raises `cannot_stream`
// there, and the caller writes the document whole instead.
struct cannot_stream {};

class text_sink final : public xml_sink {
 public:
  explicit text_sink(std::string& out) : out_(out) {}

  // The answer the text goes on into.
  void stream_to(Answer::sink& to) { to_ = &to; }
  // What is left of the text goes on into the answer.
  void hand_on() {
    if (to_ == nullptr) return;
    flush();
    to_->append(out_);
    out_.clear();
    for (element& e : open_) e.tag_end = handed;
  }

  void open(const std::string& name) override {
    flush();
    if (!open_.empty()) child_starts();
    if (to_ != nullptr && out_.size() >= stream_chunk) hand_on();
    const size_t indent = 2 * open_.size();
    char* p = grow(indent + 1 + name.size());
    p[indent] = '<';
    std::memcpy(p + indent + 1, name.data(), name.size());
    open_.push_back(element{&name, out_.size()});
  }

  void attr(const std::string& name, const std::string& value) override {
    if (open_.empty()) return;  // the writer puts attributes into an element only
    flush();
    element& e = open_.back();
    if (e.tag_end == handed) throw cannot_stream{};
    if (out_.size() == e.tag_end) {
      Xml::append_attr(out_, name, value);
      e.tag_end = out_.size();
      return;
    }
    std::string a;
    Xml::append_attr(a, name, value);
    out_.insert(e.tag_end, a);
    e.tag_end += a.size();
    e.text_at += a.size();
  }

  void text(const std::string& s) override { put_text(s, true); }
  void plain_text(std::string_view s) override { put_text(s, false); }
  text_sink* as_text() override { return this; }

  // ---- lines of cells
  //
  // An element that holds one text, which needs no escaping, written as
  // open, plain_text and close write it where an element is open: its
  // line, indented, at once. Such lines gather behind the text (pending)
  // and join it before anything else is written, so that a line costs no
  // growing of the text.

  // The largest line taken so; a longer one goes the way of open and close.
  static constexpr size_t line_max = 4096;

  // Where the line of a cell begins, with room for `n` bytes and for
  // line_slack more that the writer may write over (and not count), as
  // open() begins an element; null where no element is open.
  char* line_start(size_t n) {
    if (open_.empty()) return nullptr;
    element& e = open_.back();
    if (e.children == 0 || e.held) {
      flush();
      child_starts();
    } else {
      ++e.children;
    }
    if (to_ != nullptr && out_.size() + pending_ >= stream_chunk) hand_on();
    if (!pend_) pend_ = std::make_unique<char[]>(pending_room);
    if (pending_ + n + line_slack > pending_room) flush();
    return pend_.get() + pending_;
  }
  // The line of the cell ends before `end`.
  void line_end(const char* end) {
    pending_ = static_cast<size_t>(end - pend_.get());
    if ((++closed_ & 0xFFF) == 0) Run_limits::safe_point();
  }
  // What is written so far is all in the text.
  void written_out() { flush(); }
  // The indentation of the elements of the element open last.
  size_t child_indent() const { return 2 * open_.size(); }
  static constexpr size_t line_slack = 64;

  // Room for the rest of the rows at their size so far, so that the text
  // is not copied into ever larger buffers while it grows (which holds
  // twice its size for a while).
  void rows_written(size_t done, size_t total) override {
    if (to_ != nullptr) return;  // the text holds a chunk at a time
    flush();
    if (done == 0) {
      rows_start_ = out_.size();
      return;
    }
    const size_t per_row = (out_.size() - rows_start_) / done + 1;
    const size_t rest = total - done;
    const size_t want = out_.size() + per_row * rest + per_row * rest / 16;
    if (want > out_.capacity()) out_.reserve(want);
  }

  void close() override {
    flush();
    const element& e = open_.back();
    const bool last = open_.size() == 1;  // a line break after every element but the document's
    if (e.children == 0) {
      out_ += last ? "/>" : "/>\n";
    } else {
      const size_t indent = e.held ? 0 : 2 * (open_.size() - 1);
      const std::string& name = *e.name;
      char* p = grow(indent + 3 + name.size() + (last ? 0 : 1));
      p += indent;
      p[0] = '<';
      p[1] = '/';
      std::memcpy(p + 2, name.data(), name.size());
      p[2 + name.size()] = '>';
      if (!last) p[3 + name.size()] = '\n';
    }
    open_.pop_back();
    if ((++closed_ & 0xFFF) == 0) Run_limits::safe_point();
  }

 private:
  struct element {
    const std::string* name;
    size_t tag_end;  // where the start tag's attributes end so far
    size_t children = 0;
    bool held = false;  // its only child so far is the text written from text_at on
    size_t text_at = 0;
  };

  void put_text(std::string_view s, bool escape) {
    flush();
    const auto put = [&] {
      if (escape) {
        Xml::append_escaped(out_, s);
      } else {
        out_.append(s);
      }
    };
    if (open_.empty()) {  // a document that is a text
      put();
      return;
    }
    element& e = open_.back();
    if (e.children++ == 0) {
      out_ += '>';
      e.text_at = out_.size();
      put();
      e.held = true;
      return;
    }
    put_held(e);
    put();
    out_ += '\n';
  }

  // The text written on the start tag's line goes onto a line of its own.
  void put_held(element& e) {
    if (!e.held) return;
    out_.insert(e.text_at, 1, '\n');
    out_ += '\n';
    e.held = false;
  }

  void child_starts() {
    element& e = open_.back();
    if (e.children++ == 0) {
      out_ += ">\n";
      return;
    }
    put_held(e);
  }

  // The lines pending join the text.
  void flush() {
    if (pending_ == 0) return;
    out_.append(pend_.get(), pending_);
    pending_ = 0;
  }

  // n more bytes at the end of the text, blanks to be written over.
  char* grow(size_t n) {
    const size_t at = out_.size();
    out_.append(n, ' ');
    return out_.data() + at;
  }

  // The start tag of an element open when the text before went on.
  static constexpr size_t handed = static_cast<size_t>(-1);
  static constexpr size_t stream_chunk = size_t{1} << 16;

  std::string& out_;
  // The lines of cells not yet in out_ (see line_start).
  static constexpr size_t pending_room = (size_t{1} << 14) + line_max + line_slack;
  std::unique_ptr<char[]> pend_;
  size_t pending_ = 0;
  Answer::sink* to_ = nullptr;
  std::vector<element> open_;
  size_t closed_ = 0;
  size_t rows_start_ = 0;
};

// What the walk of a content gives the element it stands in: nothing but
// its children and attributes (a list), one text, one attribute or one
// node (an element, or a text standing for an element).
enum class yield { list, text, attr, node };

// A place in the content of an element: the element's name, or the place
// above and the step from it. Its name (the name of a part standing there)
// is spelled out only when a part needs it.
struct where {
  const where* up;
  const std::string* name;
  size_t seg;
  // The name lives as long as the Tabment written (a tag's own name).
  bool lasting = false;
};

std::string name_of(const where& w) {
  if (w.name != nullptr) return *w.name;
  return sub_path(name_of(*w.up), w.seg);
}

// A Tabment that is a value (or nothing) below format tags.
bool value_like(const Tabment& t) {
  const Tabment* x = &t;
  while (x->kind() == tbt_kind::Tag0 && format_tag(x->tag_name())) x = &x->tag_tbt();
  return x->kind() == tbt_kind::El_tab || x->kind() == tbt_kind::Empty_t;
}

// The scheme the dtd gives a collection: Coll_s of its symbol and element
// scheme, the latter taken from the first element where format tags stand
// in it.
scheme coll_scheme_of(const Tabment& t) {
  if (!Scheme_util::contains_format_tag_s(t.coll_scheme())) return Types::Coll_s(t.coll_sym(), t.coll_scheme());
  return Types::Coll_s(t.coll_sym(), Scheme_util::type_c_noftags(t.coll_contents()));
}

// What the walk over a Tabment before writing it refuses.
struct refusals {
  bool structures = true;  // structures among the values of a MIXE collection
  bool texts = false;      // texts XML cannot carry (Xml::unwritable_text)
  // The text is to read back: an alternate that holds none of its
  // alternatives, texts longer than a reader takes.
  bool read_back = false;
};

// Raised by the writer that looks for what the walk before writing refuses
// (writer::refuse): the caller then goes the walk's way, which names the
// refusal.
struct refused {};

class writer {
 public:
  // d: the rules the DTD was written from (without format tags); out: where
  // the document goes; form: the output form or file form it is written
  // for, named by its refusals.
  writer(const Types::dtd& d, xml_sink& out, std::string form = "xml") : sink_(&out), form_(std::move(form)) {
    for (const auto& [n, s] : d) rules_.emplace(n, s);  // the first rule of a name counts
    direct_ = out.as_text();
  }

  // The kinds of the texts written, by element name.
  const text_kinds& kinds() const { return kinds_; }
  // The elements whose texts that would read as another kind carry their
  // kind (see text_kind); none unless given.
  void mark(const marked_elements& m) { marked_ = &m; }
  // Looks for what the walk over the Tabment before writing refuses (see
  // refusal_walk), on its own walk, and raises `refused` where it meets
  // such a part: texts, the elements of mixed collections, alternates and
  // the depth, at every part of the Tabment, which the writer visits each.
  void refuse(const refusals& r) { refuse_ = &r; }

  // A whole Tabment; its element (unless it is one element) is TABM.
  void top(const Tabment& t) {
    static const std::string tabm = "TABM";
    const where at{nullptr, &tabm, 0, true};
    if (value_like(t)) {
      sink_->open(tabm);
      piece(no_format(), t, nullptr, place::whole, at, false, 0);
      sink_->close();
      return;
    }
    const scheme s = top_scheme(t);
    const bool wrap = parts_needed(tabm, s);
    const bool one = yield_of(t, &s, place::whole, wrap) == yield::node;
    if (!one) sink_->open(tabm);
    piece(no_format(), t, &s, place::whole, at, wrap, 0);
    if (!one) sink_->close();
    if (direct_ != nullptr) direct_->written_out();
  }

  // What the walk of a whole Tabment gives.
  yield top_yield(const Tabment& t) const {
    if (value_like(t)) return yield::text;
    const scheme s = top_scheme(t);
    return yield_of(t, &s, place::whole, parts_needed("TABM", s));
  }

  // What the walk of t at a place gives (see piece).
  static yield yield_of(const Tabment& t, const scheme* ex, place p, bool wrap) {
    switch (t.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab:
        return p == place::whole ? yield::text : t.kind() == tbt_kind::El_tab ? yield::node : yield::list;
      case tbt_kind::Tuple_t:
        return yield::list;
      case tbt_kind::Coll_t: {
        if (p == place::whole) return yield::list;
        scheme own;
        if (ex == nullptr || ex->kind() != scheme_kind::Coll_s) {
          own = coll_scheme_of(t);
          ex = &own;
        }
        return collection_is_part(p, wrap, *ex) ? yield::node : yield::list;
      }
      case tbt_kind::Alternate_t: {
        const std::vector<scheme>& alts =
            ex != nullptr && ex->kind() == scheme_kind::Alternate_s ? ex->schemes() : t.alt_schemes();
        const size_t j = chosen(alts, t.alt_tbt());
        return yield_of(t.alt_tbt(), j < alts.size() ? &alts[j] : nullptr, place::choice, wrap);
      }
      case tbt_kind::Tag0: {
        const std::string& name = t.tag_name();
        if (format_tag(name)) return yield_of(t.tag_tbt(), ex, p, wrap);
        return !name.empty() && name.front() == '@' ? yield::attr : yield::node;
      }
    }
    return yield::list;
  }

 private:
  struct element_info {
    scheme s;
    bool parts;
  };

  // The scheme of a whole Tabment that is no value.
  scheme top_scheme(const Tabment& t) const {
    const auto it = rules_.find("TABMENT");
    return it != rules_.end() ? it->second : Scheme_util::type_t_no_ftags(t);
  }

  xml_sink* sink_;
  // sink_ where it writes the text itself: cells go straight into it.
  text_sink* direct_ = nullptr;
  std::string form_;
  std::unordered_map<std::string, scheme> rules_;
  // By element name: its content scheme (the rule, or the scheme of the
  // first content met) and whether its collections are parts.
  std::unordered_map<std::string, element_info> elements_;
  text_kinds kinds_;
  const marked_elements* marked_ = nullptr;
  const refusals* refuse_ = nullptr;

  void refuse_text(const Types::value& v, value_kind k) const {
    if (!refuse_->texts) return;
    if (k != value_kind::String_v && k != value_kind::Stringi_v && k != value_kind::Onr_v) return;
    if (Xml::unwritable_text(v.as_text(), refuse_->read_back)) throw refused{};
  }

  void refuse_values_among(const Tabment& t) const {
    if (!refuse_->structures || !is_mixe(t.coll_scheme())) return;
    Types_util::tabc_iter(
        [&](const Tabment& e) {
          if (!value_like(e)) throw refused{};
        },
        t.coll_contents());
  }

  void refuse_no_alternative(const Tabment& t) const {
    if (!refuse_->read_back || t.alt_tbt().kind() != tbt_kind::Empty_t) return;
    const std::vector<scheme>& alts = t.alt_schemes();
    if (alts.empty()) return;
    for (const scheme& a : alts)
      if (a.kind() == scheme_kind::Empty_s) return;
    throw refused{};
  }

  // The entries of the names met, by the address of a lasting name (a tag's
  // own): most cells are found here without hashing their name. Tags that
  // do not share their name have an address each; the table stops growing
  // after a few thousand of them, and the rest are found by their name.
  std::unordered_map<const std::string*, text_kind*> by_address_;
  static constexpr size_t addresses_kept = 4096;
  // The entries of the names met last, by their address (a lasting name's
  // address is its own while the Tabment is written).
  struct recent {
    const std::string* name = nullptr;
    text_kind* kind = nullptr;
  };
  recent recent_[64];

  // The text of a value (value_text): a text value's own text, any other
  // written into a buffer that the next value reuses.
  std::string scratch_;
  // The text of a value written: a number's digits as they are.
  void put_value(const Ftag::format_config& f, const Types::value& v, value_kind k) {
    if (k == value_kind::Int_v || k == value_kind::Float_v) {
      char d[plain_number_room];
      if (const size_t n = plain_number(d, f, v, k)) return sink_->plain_text(std::string_view(d, n));
    }
    sink_->text(text_of_value(f, v));
  }

  const std::string& text_of_value(const Ftag::format_config& f, const Types::value& v) {
    switch (v.kind()) {
      case value_kind::String_v:
      case value_kind::Stringi_v:
      case value_kind::Onr_v:
        return v.as_text();
      default:
        scratch_.clear();
        append_value_text(scratch_, f, v);
        return scratch_;
    }
  }

  // A value written as the text of the element `name`; stable: the name
  // lasts as long as the Tabment written.
  void note(const std::string& name, const Types::value& v, value_kind vk, bool stable) {
    text_kind* k = nullptr;
    recent* slot = nullptr;
    if (stable) {
      // The names of a row's cells come round again on the next row.
      slot = &recent_[(reinterpret_cast<uintptr_t>(&name) >> 4) % std::size(recent_)];
      if (slot->name == &name) {
        k = slot->kind;
      } else {
        const auto a = by_address_.find(&name);
        if (a != by_address_.end()) k = a->second;
      }
    }
    if (k == nullptr) {
      const auto [it, fresh] = kinds_.try_emplace(name, text_kind{vk});
      k = &it->second;
      if (stable && by_address_.size() < addresses_kept) by_address_.emplace(&name, k);
    }
    if (slot != nullptr) *slot = {&name, k};
    if (k->kind != vk) k->several = true;
    if (k->misread || declarable(vk) == nullptr) return;
    k->misread = !reads_as_itself_known(v);
  }

  // reads_as_itself by the texts met: a column's words repeat. The table of
  // each kind stops growing after a few thousand texts.
  std::unordered_map<std::string, bool> read_as_[3];
  static constexpr size_t texts_kept = 8192;

  bool reads_as_itself_known(const Types::value& v) {
    const std::string& s = v.as_text();
    if (v.kind() == value_kind::String_v && s.find(' ') != std::string::npos) return true;
    auto& known = read_as_[v.kind() == value_kind::String_v ? 0 : v.kind() == value_kind::Stringi_v ? 1 : 2];
    const auto it = known.find(s);
    if (it != known.end()) return it->second;
    const bool r = reads_as_itself(v);
    if (known.size() < texts_kept) known.emplace(s, r);
    return r;
  }

  // The kind of the text of v, as an attribute of the element `name` just
  // opened, where the element is marked and the text would read as another
  // kind.
  void mark_kind(const std::string& name, const Types::value& v) {
    if (marked_ == nullptr || marked_->empty()) return;
    const char* k = declarable(v.kind());
    if (k == nullptr || !marked_->contains(name) || reads_as_itself(v)) return;
    sink_->attr(kind_attribute, k);
  }

  // Whether the text of a text, word or order number reads back as that
  // kind by its look (the kind the reader's typing gives it, without
  // making the value).
  static bool reads_as_itself(const Types::value& v) {
    const std::string& s = v.as_text();
    if (v.kind() == value_kind::String_v && s.find(' ') != std::string::npos) return true;
    return Value_util::suggestType(s).kind() == v.kind();
  }

  // rows_are_parts by the collection scheme met: most collections share
  // their scheme with many others (the rows of a table). The entry keeps its
  // scheme, so that no other scheme takes its address while it stands; the
  // table stops growing after a few thousand schemes.
  struct rows_entry {
    scheme kept;
    signed char parts[2] = {-1, -1};  // by wrap; -1: not known yet
  };
  std::unordered_map<const void*, rows_entry> rows_;

  bool rows_written_as_parts(const scheme& c, bool wrap) {
    const void* key = c.node();
    auto it = rows_.find(key);
    if (it == rows_.end()) {
      if (rows_.size() >= addresses_kept) return rows_are_parts(c, wrap);
      it = rows_.emplace(key, rows_entry{c}).first;
    }
    signed char& known = it->second.parts[wrap ? 1 : 0];
    if (known < 0) known = rows_are_parts(c, wrap) ? 1 : 0;
    return known == 1;
  }

  // own: the scheme of the content met, where no rule names the element.
  const element_info& info(const std::string& name, const scheme* own, const Tabment& t) {
    auto it = elements_.find(name);
    if (it == elements_.end()) {
      const auto r = rules_.find(name);
      const scheme s = r != rules_.end() ? r->second : own != nullptr ? *own : Scheme_util::type_t_no_ftags(t);
      it = elements_.emplace(name, element_info{s, parts_needed(name, s)}).first;
    }
    return it->second;
  }

  // The chosen alternative: the first whose scheme is the content's.
  static size_t chosen(const std::vector<scheme>& alts, const Tabment& t) {
    const scheme own = Scheme_util::type_t_no_ftags(t);
    for (size_t j = 0; j < alts.size(); ++j)
      if (Types_util::equal_s(alts[j], own)) return j;
    return 0;
  }

  static bool is_value_scheme(const scheme& s) {
    return is_mixe(s) || (s.kind() == scheme_kind::Inj && Value_util::is_value_name(s.inj_name()));
  }
  static std::string value_scheme_name(const scheme& s) { return is_mixe(s) ? std::string("MIXE") : s.inj_name(); }

  // What a structure t is, for a refusal: "Kollektion ZAHLl".
  static std::string structure_text(const Tabment& t) {
    const std::string s = Scheme_util::string_of_scheme(Tab_tree::type_t(t));
    return t.kind() == tbt_kind::Tuple_t ? "Tupel " + s : t.kind() == tbt_kind::Coll_t ? "Kollektion " + s : s;
  }

  // The structure t at the place `name` whose scheme s is a value: the DTD
  // declares text there, so the form refuses it, naming the cell, the
  // structure and the rule (or the scheme) that says the value.
  [[noreturn]] void refuse_structure_in_value(const std::string& name, const Tabment& t, const scheme& s) const {
    const std::string said = rules_.count(name) != 0 ? "Regel " + name + " ! " : std::string("Schema ");
    throw Velk::Fehler("Die Form " + form_ + " kann die Zelle " + name + " (" + structure_text(t) + "; " + said +
                       value_scheme_name(s) + ") nicht tragen");
  }

  // A place whose scheme is a value holds no structure: the DTD declares a
  // value there (a collection whose scheme says MIXE may hold a tuple).
  void refuse_structure(const Tabment& t, const scheme* ex, const where& at) const {
    if (ex != nullptr && is_value_scheme(*ex)) refuse_structure_in_value(name_of(at), t, *ex);
  }

  // The content c of a tag written as one text (an attribute's value): its
  // text where it is a value, else "ERROR". The content is walked either
  // way, for the kinds of its texts and its failures.
  std::string text_of(const Tabment& c, const where& self, int depth) {
    xml_sink* const out = sink_;
    capture_sink captured;
    discard_sink discarded;
    const bool text = value_like(c);
    text_sink* const direct = direct_;
    sink_ = text ? static_cast<xml_sink*>(&captured) : &discarded;
    direct_ = nullptr;
    try {
      piece(no_format(), c, nullptr, place::whole, self, false, depth + 1);
    } catch (...) {
      sink_ = out;
      direct_ = direct;
      throw;
    }
    sink_ = out;
    direct_ = direct;
    return text ? std::move(captured.got) : std::string("ERROR");
  }

  void part(const Ftag::format_config& f, const Tabment& t, const std::string& name, const scheme* s, int depth) {
    const element_info& in = info(name, s, t);
    const scheme keep = in.s;
    const bool parts = in.parts;
    // An element whose scheme is a value (a name met with a structure and
    // with a value is widened to MIXE or TEXT) holds text only.
    if (is_value_scheme(keep) && !value_like(t)) refuse_structure_in_value(name, t, keep);
    sink_->open(name);
    // A part of nothing is an empty element, as the DTD declares it.
    if (t.kind() != tbt_kind::Empty_t) piece(f, t, &keep, place::whole, {nullptr, &name, 0}, parts, depth + 1);
    sink_->close();
  }

  void collection(const Ftag::format_config& f, const Tabment& t, const scheme* ex, place p, const where& at,
                  bool wrap, int depth) {
    if (refuse_ != nullptr) {
      // A tree of a list's symbol, which the walk's visit reports on the
      // console: the walk's way reports it as it always did.
      if (t.coll_contents().kind() == Types::tabc_kind::Tree_c) {
        const Types::collsym c = t.coll_contents().tree().cs;
        if (c != Types::Set && c != Types::Bag && c != Types::AnySet && c != Types::Set_minus &&
            c != Types::Bag_minus)
          throw refused{};
      }
      refuse_values_among(t);
    }
    scheme own;
    if (ex == nullptr || ex->kind() != scheme_kind::Coll_s) {
      own = coll_scheme_of(t);
      ex = &own;
    }
    if (collection_is_part(p, wrap, *ex)) return part(f, t, name_of(at), ex, depth);
    const scheme& e = ex->coll_elem();
    const where elems{&at, nullptr, 0};
    // The first long list of the document tells the sink how many rows come.
    size_t total = 0;
    if (!rows_told_ && p == place::whole) {
      const Types::tabc& c = t.coll_contents();
      if (c.kind() == Types::tabc_kind::List_c) total = Types_util::detail::checked_list(c).elems.size();
      if (c.kind() == Types::tabc_kind::Tree_c) Tab_tree::iter([&](const Tabment&) { ++total; }, c.tree().tree);
      if (total >= rows_to_tell) {
        rows_told_ = true;
        sink_->rows_written(0, total);
      } else {
        total = 0;
      }
    }
    size_t done = 0;
    const auto written = [&] {
      if (total != 0 && ++done == rows_to_tell / 4) sink_->rows_written(done, total);
    };
    // Trees ascending for every symbol, as the elements were always listed.
    if (rows_written_as_parts(*ex, wrap)) {
      const std::string name = name_of(elems);
      Types_util::tabc_fold_left(
          [&](int acc, const Tabment& x) {
            part(f, x, name, &e, depth);
            written();
            return acc;
          },
          0, t.coll_contents());
      return;
    }
    Types_util::tabc_fold_left(
        [&](int acc, const Tabment& x) {
          bool probed = false;
          if (direct_ == nullptr || x.kind() != tbt_kind::Tag0 || !cell(x.tag_name_no(), x.tag_tbt(), depth + 1, probed))
            piece(f, x, &e, place::coll, elems, wrap, depth + 1);
          written();
          return acc;
        },
        0, t.coll_contents());
  }

  bool rows_told_ = false;
  static constexpr size_t rows_to_tell = 4096;

  // ---- cells written straight into the text
  //
  // A cell is a tag of a numbered name (the cells of a table's rows) that
  // holds one value. What tag() does with it, the writer does here at once
  // where the name is an element's (no format tag, attribute or bare text)
  // and the text needs no kind of its own: the same checks and notes, and
  // the element's line written into the text in one piece.

  // What a name number says of its cells, found once; the start and end
  // tags of its line where they fit (head: indented as `indent` says).
  struct cell_form {
    uint16_t no = 0;  // 0: nothing found yet
    bool fast = false;
    bool marked = false;  // its texts may carry their kinds (mark_kind)
    uint8_t head_size = 0, tail_size = 0;  // 0: the tags do not fit
    size_t indent = 0;
    const std::string* name = nullptr;
    text_kind* kind = nullptr;  // its entry in kinds_, once a value is noted
    char head[64];
    char tail[48];
  };
  std::unique_ptr<cell_form[]> forms_;
  static constexpr size_t forms_kept = 256;

  cell_form& form_of(uint16_t no) {
    if (!forms_) forms_ = std::make_unique<cell_form[]>(forms_kept);
    cell_form& f = forms_[no % forms_kept];
    if (f.no == no) return f;
    f.no = no;
    f.name = &Types::tag_names::text(no);
    const std::string& name = *f.name;
    f.fast = !name.empty() && !format_tag(name) && name.front() != '@' && name.back() != '@';
    f.marked = marked_ != nullptr && marked_->contains(name);
    const auto it = kinds_.find(name);
    f.kind = it != kinds_.end() ? &it->second : nullptr;
    f.head_size = f.tail_size = 0;
    f.indent = static_cast<size_t>(-1);
    return f;
  }

  // The tags of the form's line at an indentation; false where they do not
  // fit its room.
  static bool tags_of(cell_form& f, size_t indent) {
    if (f.indent == indent) return f.head_size != 0;
    f.indent = indent;
    const std::string& name = *f.name;
    if (indent + name.size() + 2 > sizeof f.head || name.size() + 4 > sizeof f.tail) {
      f.head_size = f.tail_size = 0;
      return false;
    }
    std::memset(f.head, ' ', indent);
    f.head[indent] = '<';
    std::memcpy(f.head + indent + 1, name.data(), name.size());
    f.head[indent + 1 + name.size()] = '>';
    f.head_size = static_cast<uint8_t>(indent + name.size() + 2);
    f.tail[0] = '<';
    f.tail[1] = '/';
    std::memcpy(f.tail + 2, name.data(), name.size());
    f.tail[2 + name.size()] = '>';
    f.tail[3 + name.size()] = '\n';
    f.tail_size = static_cast<uint8_t>(name.size() + 4);
    return true;
  }

  // The texts of decimals met, by their bits: a column's decimals repeat.
  struct float_text {
    uint64_t bits = 0;
    uint8_t size = 0;  // 0: none kept
    char text[31];
  };
  std::unique_ptr<float_text[]> floats_;
  static constexpr size_t floats_kept = 8192;

  // short_float of x written at out (room for short_float_room bytes; up
  // to 32 may be written over), by the texts kept; its length.
  size_t float_digits(char* out, double x) {
    uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    if (!floats_) floats_ = std::make_unique<float_text[]>(floats_kept);
    float_text& k = floats_[(bits * 0x9E3779B97F4A7C15ULL) >> 51];
    if (k.size != 0 && k.bits == bits) {
      std::memcpy(out, k.text, sizeof k.text);
      return k.size;
    }
    const size_t n = short_float(out, x);
    if (n != 0 && n <= sizeof k.text) {
      k.bits = bits;
      k.size = static_cast<uint8_t>(n);
      std::memcpy(k.text, out, n);
    }
    return n;
  }

  // reads_as_itself_known by the record of the text: a column's texts share
  // their records.
  struct known_box {
    const void* box = nullptr;
    bool reads = false;
  };
  std::unique_ptr<known_box[]> boxes_;
  static constexpr size_t boxes_kept = 1024;

  bool reads_as_itself_boxed(const Types::value& v) {
    const void* const box = v.box();
    if (!boxes_) boxes_ = std::make_unique<known_box[]>(boxes_kept);
    known_box& k = boxes_[(reinterpret_cast<uintptr_t>(box) >> 4) % boxes_kept];
    if (k.box == box) return k.reads;
    k.box = box;
    k.reads = reads_as_itself_known(v);
    return k.reads;
  }

  std::string escaped_;  // a cell's text with its entities

  // Writes the tag numbered `no` holding c (the tag at `depth`) as tag()
  // would where it is such a cell; false, nothing done, where it is not.
  // probed: the stack was looked at for a cell of this row.
  bool cell(uint16_t no, const Tabment& c, int depth, bool& probed) {
    if (no == 0 || c.kind() != tbt_kind::El_tab) return false;
    cell_form& f = form_of(no);
    if (!f.fast) return false;
    const Types::value& v = c.el();
    const value_kind k = v.kind();
    const char* const kind_name = declarable(k);
    if (f.marked && kind_name != nullptr) return false;
    if (!tags_of(f, direct_->child_indent())) return false;
    const std::string* s = nullptr;  // the text, where the value is no plain number
    int64_t i = 0;
    if (kind_name != nullptr) {
      s = &v.as_text();
    } else if (k == value_kind::Int_v ? !Strint::inline_value(v.as_int(), i) : k != value_kind::Float_v) {
      s = &text_of_value(no_format(), v);
    }
    if (s != nullptr && s->size() > text_sink::line_max / 8) return false;
    Types::check_depth(depth, "tbt2xml");
    Types::check_depth(depth + 1, "tbt2xml");
    if (refuse_ != nullptr && !probed) {
      Depth_guard::check(depth + 1, "tbt2xml");
      probed = true;
    }
    char* const line = direct_->line_start(text_sink::line_max);
    if (line == nullptr) return false;
    char* o = line;
    std::memcpy(o, f.head, sizeof f.head);
    o += f.head_size;
    size_t n = 0;
    if (s != nullptr) {
    } else if (k == value_kind::Int_v) {
      n = static_cast<size_t>(std::to_chars(o, o + 24, i).ptr - o);
    } else if (k == value_kind::Float_v) {
      n = float_digits(o, v.as_float());
    }
    if (n == 0) {
      if (s == nullptr) s = &text_of_value(no_format(), v);
      if (Xml::copy_plain_text(o, *s, refuse_ != nullptr && refuse_->read_back)) {
        n = s->size();
      } else {
        if (refuse_ != nullptr) refuse_text(v, k);
        escaped_.clear();
        Xml::append_escaped(escaped_, *s);
        std::memcpy(o, escaped_.data(), escaped_.size());
        n = escaped_.size();
      }
    }
    o += n;
    std::memcpy(o, f.tail, sizeof f.tail);
    o += f.tail_size;
    // note(name, v, k, true)
    if (f.kind == nullptr) f.kind = &kinds_.try_emplace(*f.name, text_kind{k}).first->second;
    text_kind& tk = *f.kind;
    if (tk.kind != k) tk.several = true;
    if (!tk.misread && kind_name != nullptr) tk.misread = !reads_as_itself_boxed(v);
    direct_->line_end(o);
    return true;
  }

 public:
  // Writes t at a place: what yield_of says it gives.
  void piece(const Ftag::format_config& f, const Tabment& t, const scheme* ex, place p, const where& at, bool wrap,
             int depth) {
    Types::check_depth(depth, "tbt2xml");
    // The writer's depth is at least the walk's at every part.
    if (refuse_ != nullptr) Depth_guard::check(depth, "tbt2xml");
    switch (t.kind()) {
      case tbt_kind::Empty_t:
        // Nothing between elements: no blank text.
        if (p == place::whole) sink_->text("");
        return;
      case tbt_kind::El_tab: {
        const Types::value& v = t.el();
        const value_kind k = v.kind();
        if (p == place::whole) return value(f, v, k, at);
        if (refuse_ != nullptr) refuse_text(v, k);
        const std::string name = value_element(ex, v);
        note(name, v, k, false);
        sink_->open(name);
        if (marked_ != nullptr) mark_kind(name, v);
        put_value(f, v, k);
        sink_->close();
        return;
      }
      case tbt_kind::Tuple_t: {
        refuse_structure(t, ex, at);
        const size_t n = t.tuple().size();
        const scheme* te =
            ex != nullptr && ex->kind() == scheme_kind::Tuple_s && ex->schemes().size() == n ? ex : nullptr;
        bool probed = false;  // the stack, for the cells written straight
        const Tabment* cells = nullptr;
        const uint16_t* names = nullptr;
        if (direct_ == nullptr || !t.tag_row_parts(cells, names)) cells = nullptr;
        for (size_t i = 0; i < n; ++i) {
          const Tabment& m = t.tuple()[i];
          if (cells != nullptr) {
            if (cell(names[i], cells[i], depth + 1, probed)) continue;
          } else if (direct_ != nullptr && m.kind() == tbt_kind::Tag0 &&
                     cell(m.tag_name_no(), m.tag_tbt(), depth + 1, probed)) {
            continue;
          }
          piece(f, m, te != nullptr ? &te->schemes()[i] : nullptr, place::tuple, {&at, nullptr, i + 1}, wrap,
                depth + 1);
        }
        return;
      }
      case tbt_kind::Coll_t:
        refuse_structure(t, ex, at);
        return collection(f, t, ex, p, at, wrap, depth);
      case tbt_kind::Alternate_t: {
        if (refuse_ != nullptr) refuse_no_alternative(t);
        const std::vector<scheme>& alts =
            ex != nullptr && ex->kind() == scheme_kind::Alternate_s ? ex->schemes() : t.alt_schemes();
        const size_t j = chosen(alts, t.alt_tbt());
        return piece(no_format(), t.alt_tbt(), j < alts.size() ? &alts[j] : nullptr, place::choice,
                     {&at, nullptr, j + 1}, wrap, depth + 1);
      }
      case tbt_kind::Tag0:
        return tag(f, t, ex, p, at, wrap, depth);
    }
  }

 private:
  // A value written as the whole content at `at` (piece of a value there).
  void value(const Ftag::format_config& f, const Types::value& v, value_kind k, const where& at) {
    if (refuse_ != nullptr) refuse_text(v, k);
    if (at.name != nullptr) {
      note(*at.name, v, k, at.lasting);
      if (marked_ != nullptr) mark_kind(*at.name, v);
    }
    put_value(f, v, k);
  }

  void tag(const Ftag::format_config& f, const Tabment& t, const scheme* ex, place p, const where& at, bool wrap,
           int depth) {
    const std::string& name = t.tag_name();
    const Tabment& c = t.tag_tbt();
    if (format_tag(name)) {
      // The format applies below this tag only; siblings keep theirs.
      Ftag::format_config g = Ftag::clone_fmt(f);
      Ftag::adjust_fmt_ftag(g, name);
      return piece(g, c, ex, p, at, wrap, depth + 1);
    }
    if (name.empty()) bad_name();
    const where self{nullptr, &name, 0, true};
    if (name.front() == '@') {
      const std::string v = text_of(c, self, depth);
      if (value_like(c)) return sink_->attr(name.substr(1), v);
      return sink_->attr(name, v);
    }
    if (name.back() == '@') return sink_->text(text_of(c, self, depth));
    if (c.kind() == tbt_kind::El_tab) {
      // A cell: piece of its value, without the call.
      Types::check_depth(depth + 1, "tbt2xml");
      if (refuse_ != nullptr) Depth_guard::check(depth + 1, "tbt2xml");
      sink_->open(name);
      const Types::value& v = c.el();
      value(no_format(), v, v.kind(), self);
      sink_->close();
      return;
    }
    if (value_like(c)) {
      sink_->open(name);
      piece(no_format(), c, nullptr, place::whole, self, false, depth + 1);
      sink_->close();
      return;
    }
    part(no_format(), c, name, nullptr, depth);
  }
};

}  // namespace

mix handle_mix(const std::vector<xml_piece>& l) {
  mix m;
  // A stack of (list, position): nested piece lists are walked in place.
  std::vector<std::pair<const std::vector<xml_piece>*, size_t>> work{{&l, 0}};
  while (!work.empty()) {
    auto& [list, i] = work.back();
    if (i >= list->size()) {
      work.pop_back();
      continue;
    }
    const xml_piece& p = (*list)[i++];
    switch (p.kind) {
      case pk::Piece_attr:
        m.attrs.emplace_back(p.name, p.text);
        break;
      case pk::Piece_node:
        m.children.push_back(p.node);
        break;
      case pk::Piece_text:
        m.children.push_back(Xml::PCData(p.text));
        break;
      case pk::Piece_list:
        work.emplace_back(&p.list, 0);
        break;
    }
  }
  return m;
}

namespace {

// The tree of a document written under the rules d, and the kinds of the
// texts it holds; the texts of the elements marked that would read as
// another kind carry their kinds.
Xml::xml document_tree(const Tabment& t, const Types::dtd& d, text_kinds* kinds, const std::string& form,
                       const marked_elements* marked = nullptr) {
  tree_sink tree;
  writer w(d, tree, form);
  if (marked != nullptr) w.mark(*marked);
  w.top(t);
  if (kinds != nullptr) *kinds = w.kinds();
  Xml::xml& holder = tree.holder();
  return std::move(holder.children.front());
}

// The document written under the rules d at the end of out, as the
// indented printer prints it; the kinds of the texts it holds. Where mark,
// the texts of several kinds that would read as another kind carry their
// kinds: the document is written again with them where it has such texts
// (seldom), since only the whole document tells an element's kinds.
// refuse: what the writing looks for on its way (writer::refuse).
text_kinds write_document(const Tabment& t, const Types::dtd& d, std::string& out, bool mark = true,
                          const refusals* refuse = nullptr) {
  const size_t start = out.size();
  text_kinds kinds;
  {
    text_sink text(out);
    writer w(d, text);
    if (refuse != nullptr) w.refuse(*refuse);
    w.top(t);
    kinds = w.kinds();
  }
  if (!mark) return kinds;
  const marked_elements marked = elements_marked(kinds);
  if (marked.empty()) return kinds;
  out.resize(start);
  text_sink text(out);
  writer w(d, text);
  w.mark(marked);
  w.top(t);
  return kinds;
}

// The kinds of the texts of the document, nothing written.
text_kinds kinds_of_document(const Tabment& t, const Types::dtd& d, const refusals* refuse = nullptr) {
  discard_sink none;
  writer w(d, none);
  if (refuse != nullptr) w.refuse(*refuse);
  w.top(t);
  return w.kinds();
}

// The document written after a head that depends on the kinds of its texts:
// the document goes first into out behind room for the head (its
// declarations without kinds, twice over, and some more), the head then
// into the room before it, and the room left is cut off in place, so that
// the document is never copied into a second text.
template <class Head>
std::string headed_document(const Tabment& t, const Types::dtd& d, const std::string& plain_head,
                            const Head& head_of, const refusals* refuse = nullptr) {
  const size_t room = 2 * plain_head.size() + 1024;
  std::string out(room, ' ');
  const text_kinds kinds = write_document(t, d, out, true, refuse);
  const std::string head = head_of(kinds);
  if (head.size() > room) {
    out.replace(0, room, head);
    return out;
  }
  out.replace(room - head.size(), head.size(), head);
  out.erase(0, room - head.size());
  return out;
}

// The document written under the rules d into the answer o while it is
// made (text_sink::stream_to); the kinds of the texts it holds. marked: the
// elements whose texts carry their kinds (see write_document); refuse: what
// the writing looks for on its way.
text_kinds stream_document(const Tabment& t, const Types::dtd& d, Answer::sink& o, const marked_elements* marked,
                           const refusals* refuse) {
  std::string held;
  text_sink text(held);
  text.stream_to(o);
  writer w(d, text);
  if (refuse != nullptr) w.refuse(*refuse);
  if (marked != nullptr) w.mark(*marked);
  w.top(t);
  text.hand_on();
  return w.kinds();
}

}  // namespace

xml_piece tbt2pieces(const Tabment& t) {
  const Types::dtd d = Scheme_util::dtd_t(t, true);
  tree_sink tree;
  writer w(d, tree);
  w.top(t);
  Xml::xml& written = tree.holder().children.front();
  switch (w.top_yield(t)) {
    case yield::node:
      return piece_node(std::move(written));
    case yield::text:
      return piece_text(written.children.front().text());
    case yield::attr:
      return piece_attr(written.attrs.front().first, written.attrs.front().second);
    case yield::list:
      break;
  }
  std::vector<xml_piece> l;
  for (auto& [n, v] : written.attrs) l.push_back(piece_attr(n, v));
  for (Xml::xml& c : written.children) l.push_back(piece_node(std::move(c)));
  return piece_list(std::move(l));
}

Xml::xml tbt2xml(const Tabment& t) { return tbt2xml(t, Scheme_util::dtd_t(t, true)); }

Xml::xml tbt2xml(const Tabment& t, const Types::dtd& d, const std::string& form) {
  return document_tree(t, d, nullptr, form);
}

Xml::xml tbt2xml(const Tabment& t, const Types::dtd& d, element_text_kinds& kinds, const std::string& form) {
  return document_tree(t, d, &kinds, form);
}

Xml::xml tbt2xml(const Tabment& t, const Types::dtd& d, const marked_elements& m, const std::string& form) {
  return document_tree(t, d, nullptr, form, &m);
}

std::string tbt2xml_string(const Tabment& t) { return tbt2xml_string(t, Scheme_util::dtd_t(t, true)); }

std::string tbt2xml_string(const Tabment& t, const Types::dtd& d) {
  std::string out;
  write_document(t, d, out, false);
  return out;
}

std::string get_root(const Tabment& t) {
  const Tabment* x = &t;
  while (x->kind() == tbt_kind::Tag0) {
    if (!Types_util::is_format_tag(x->tag_name())) return x->tag_name();
    x = &x->tag_tbt();
  }
  return "TABM";
}

// ------------------------------------------------------------ DTD writer

namespace {

// The attribute declaration of an "@" name.
Xml::dtd_item make_attr(const std::string& element, const std::string& at, bool required) {
  Xml::dtd_item d;
  d.kind = Xml::dtd_item::kind_t::Attribute;
  d.element = element;
  d.attribute = at.substr(1);
  check_xml_name(d.attribute);
  d.attr_type = "CDATA";
  d.def.kind =
      required ? Xml::dtd_attr_default::kind_t::Required : Xml::dtd_attr_default::kind_t::Implied;
  return d;
}

// The declaration of the kind of an element (see kind_attribute).
Xml::dtd_item kind_decl(const std::string& element, const std::string& kind) {
  Xml::dtd_item d;
  d.kind = Xml::dtd_item::kind_t::Attribute;
  d.element = element;
  d.attribute = kind_attribute;
  d.attr_type = "CDATA";
  d.def.kind = Xml::dtd_attr_default::kind_t::Fixed;
  d.def.value = kind;
  return d;
}

// The declaration of the kinds that the texts of an element carry one by
// one.
Xml::dtd_item kinds_by_cell_decl(const std::string& element) {
  Xml::dtd_item d = kind_decl(element, "");
  d.attr_type = kinds_by_cell_type;
  d.def.kind = Xml::dtd_attr_default::kind_t::Implied;
  return d;
}

Xml::dtd_item element_decl(const std::string& name, std::optional<Xml::dtd_child> model) {
  Xml::dtd_item e;
  e.kind = Xml::dtd_item::kind_t::Element;
  e.element = name;
  if (!model) {
    e.content.kind = Xml::dtd_element_type::kind_t::Empty;
  } else {
    e.content.kind = Xml::dtd_element_type::kind_t::Child;
    e.content.child = std::move(*model);
  }
  return e;
}

// The declarations of element `name` whose content has the scheme s, of
// the parts inside it, and of the value elements it names.
class declarations {
 public:
  // k: the kinds of the texts written, where the document is known.
  explicit declarations(const text_kinds* k = nullptr) : kinds_(k) {}

  std::vector<Xml::dtd_item> items;

  void element(const std::string& name, const scheme& s, int depth) {
    Types::check_depth(depth, "scheme2dtd");
    if (!declared_.insert(name).second) return;
    check_xml_name(name);
    model_walk w;
    content c = w.of(s, place::whole, name, parts_needed(name, s), 0);
    std::optional<Xml::dtd_child> model;
    if (!c.particles.empty()) {
      model = std::move(c.particles.front());
      if (has_pcdata(*model) && model->kind != ck::PCData) {
        model = mixed(*model);
      } else if (!positions(*model).deterministic()) {
        throw Velk::Fehler("xml: the content of element " + name +
                           " has no deterministic content model: " + Xml::to_string_child(*model));
      }
    }
    const bool empty = !model;
    items.push_back(element_decl(name, std::move(model)));
    for (const auto& [a, req] : c.attrs) items.push_back(make_attr(name, a, req));
    // The kind of what the document alone does not tell: the texts of the
    // element, the collection of nothing that it holds (its symbol, and
    // that its elements are nothing where each is a part of its own), or the
    // empty record that an element declared EMPTY holds (its scheme text is
    // the empty text). Never where the element has an attribute of that
    // name.
    const bool own_attr = std::any_of(c.attrs.begin(), c.attrs.end(),
                                      [](const auto& a) { return a.first == std::string("@") + kind_attribute; });
    if (!own_attr) {
      if (const char* k = kind_to_declare(kinds_, name)) {
        items.push_back(kind_decl(name, k));
      } else if (kinds_by_cell(kinds_, name)) {
        items.push_back(kinds_by_cell_decl(name));
      } else if (c.attrs.empty() && s.kind() == scheme_kind::Coll_s && s.coll_elem().kind() == scheme_kind::Empty_s) {
        items.push_back(kind_decl(name, "()" + Scheme_util::string_of_coll_sym(s.coll_sym())));
      } else if (empty && c.attrs.empty() && s.kind() == scheme_kind::Tuple_s && s.schemes().empty()) {
        items.push_back(kind_decl(name, ""));
      }
    }
    for (const auto& [n, ps] : w.parts) element(n, ps, depth + 1);
    for (const std::string& v : w.values) values_.push_back(v);
  }

  // The value elements met, each declared once, after everything else.
  void value_elements() {
    for (const std::string& v : values_) {
      if (!declared_.insert(v).second) continue;
      items.push_back(element_decl(v, Xml::DTDPCData()));
      if (const char* k = kind_to_declare(kinds_, v)) items.push_back(kind_decl(v, k));
      else if (kinds_by_cell(kinds_, v)) items.push_back(kinds_by_cell_decl(v));
    }
    values_.clear();
  }

 private:
  const text_kinds* kinds_;
  std::set<std::string> declared_;
  std::vector<std::string> values_;
};

// The rule as the element it declares: the root rule TABMENT declares
// TABM, unless it names the document element (a tag's name).
std::optional<std::string> declared_name(const Types::rule& r) {
  const std::string& name = r.first;
  if (name.empty()) bad_name();
  if (name.front() == '@' || name.back() == '@') return std::nullopt;
  if (name != "TABMENT") return name;
  const scheme& s = r.second;
  if (s.kind() == scheme_kind::Inj && !Value_util::is_value_name(s.inj_name()) && s.inj_name() != "MIXE") {
    const std::string& n = s.inj_name();
    // A root that is an attribute or a bare text stands in TABM.
    if (n.empty() || (n.front() != '@' && n.back() != '@')) return std::nullopt;
  }
  return "TABM";
}

}  // namespace

std::vector<Xml::dtd_item> scheme2dtd(const Types::rule& r) {
  const std::optional<std::string> name = declared_name(r);
  if (!name) return {};
  declarations d;
  d.element(*name, r.second, 0);
  d.value_elements();
  return std::move(d.items);
}

namespace {

std::string declarations_text(const Types::dtd& dt, const text_kinds* k) {
  declarations d(k);
  for (const Types::rule& r : dt)
    if (const std::optional<std::string> name = declared_name(r)) d.element(*name, r.second, 0);
  d.value_elements();
  std::string out;
  for (const Xml::dtd_item& item : d.items) {
    if (!out.empty()) out += '\n';
    out += Xml::to_string_dtd_item(item);
  }
  return out;
}

std::string doctype(const Types::dtd& d, const std::string& root, const text_kinds* k) {
  return "<!DOCTYPE " + root + " [" + declarations_text(d, k) + "\n]>\n";
}

}  // namespace

std::string schemelist2dtd(const Types::dtd& dt) { return declarations_text(dt, nullptr); }

std::string xmldtd_of_dtd(const Types::dtd& d, const std::string& root) { return doctype(d, root, nullptr); }

// The XML declaration names the encoding of the bytes written: UTF-8.
static const char* const xml_head = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";

namespace {

// The walk over a Tabment before it is written. Its steps (tag names and
// the numbers of collection elements, from 1) name the cell a refusal is
// about: "TABM[3]/A" is the cell A of the third element of an untagged
// table.
class refusal_walk {
 public:
  refusal_walk(const std::string& form, refusals r) : form_(form), r_(r) {}

  void walk(const Tabment& t, int depth) {
    Depth_guard::check(depth, "tbt2xml");
    switch (t.kind()) {
      case tbt_kind::Empty_t:
        return;
      case tbt_kind::El_tab:
        if (r_.texts) text(t.el());
        return;
      case tbt_kind::Tag0: {
        const bool format = format_tag(t.tag_name());
        if (!format) steps_.push_back({&t.tag_name(), 0});
        walk(t.tag_tbt(), depth + 1);
        if (!format) steps_.pop_back();
        return;
      }
      case tbt_kind::Alternate_t:
        if (r_.read_back) alternative(t);
        walk(t.alt_tbt(), depth + 1);
        return;
      case tbt_kind::Tuple_t:
        for (const Tabment& c : t.tuple()) walk(c, depth + 1);
        return;
      case tbt_kind::Coll_t: {
        const bool values = r_.structures && is_mixe(t.coll_scheme());
        size_t k = 0;
        Types_util::tabc_iter(
            [&](const Tabment& e) {
              if (values && !value_like(e)) {
                const std::string what = e.kind() == tbt_kind::Tuple_t ? "Tupel " : "";
                throw Velk::Fehler("Die Form " + form_ + " kann das Element (" + what +
                                   Scheme_util::string_of_scheme(Tab_tree::type_t(e)) +
                                   ") der Kollektion gemischter Werte " +
                                   Scheme_util::string_of_scheme(Tab_tree::type_t(t)) + " nicht tragen");
              }
              steps_.push_back({nullptr, ++k});
              walk(e, depth + 1);
              steps_.pop_back();
            },
            t.coll_contents());
        return;
      }
    }
  }

 private:
  struct step {
    const std::string* name;  // a tag's name, or null for the element `index` of a collection
    size_t index;
  };
  const std::string& form_;
  refusals r_;
  std::vector<step> steps_;

  std::string cell() const {
    std::string out = steps_.empty() || steps_.front().name == nullptr ? "TABM" : "";
    for (const step& s : steps_) {
      if (s.name == nullptr) {
        out += "[" + std::to_string(s.index) + "]";
        continue;
      }
      if (!out.empty()) out += '/';
      out += *s.name;
    }
    return out;
  }

  void text(const Types::value& v) {
    if (v.kind() != value_kind::String_v && v.kind() != value_kind::Stringi_v && v.kind() != value_kind::Onr_v)
      return;
    if (const std::optional<std::string> why = Xml::unwritable_text(v.as_text(), r_.read_back))
      throw Velk::Fehler("Die Form " + form_ + " kann die Zelle " + cell() + " (\"" + Xml::shown_text(v.as_text()) +
                         "\") nicht tragen: " + *why);
  }

  // An alternate holds one of its alternatives; one that holds nothing
  // where no alternative is nothing (a row of A,(B|C) with neither B nor C)
  // would be written as no element, which its DTD does not allow.
  void alternative(const Tabment& t) {
    if (t.alt_tbt().kind() != tbt_kind::Empty_t) return;
    const std::vector<scheme>& alts = t.alt_schemes();
    if (alts.empty()) return;
    for (const scheme& a : alts)
      if (a.kind() == scheme_kind::Empty_s) return;
    throw Velk::Fehler("Die Form " + form_ + " kann die Zelle " + cell() +
                       " nicht tragen: sie haelt keine der Alternativen " +
                       Scheme_util::string_of_scheme(Types::Alternate_s(alts)) + ", sondern nichts");
  }
};

}  // namespace

void refuse_structures_among_values(const Tabment& t, const std::string& form) {
  refusal_walk(form, refusals{}).walk(t, 0);
}

void refuse_what_xml_cannot_hold(const Tabment& t, const std::string& form, bool readable) {
  refusal_walk(form, refusals{true, true, readable}).walk(t, 0);
}

void refuse_names_xml_cannot_hold(const Types::dtd& d, const std::string& form, bool readable) {
  for (const auto& [n, s] : d) {
    // The root rule, format tags and bare texts ("n@") name no element.
    if (n == "TABMENT" || n.empty() || Types_util::is_format_tag(n)) continue;
    if (n.front() != '@' && n.back() == '@') continue;
    const std::string name = n.front() == '@' ? n.substr(1) : n;
    if (const std::optional<std::string> why = Xml::unwritable_name(name, readable))
      throw Velk::Fehler("Die Form " + form + " kann den Namen \"" + Xml::shown_text(n) + "\" nicht tragen: " + *why);
    if (!xml_name(name))
      throw Velk::Fehler("Die Form " + form + " kann den Namen \"" + n +
                         "\" nicht tragen: ein Name in XML beginnt mit einem Buchstaben, \"_\" oder \":\" und "
                         "enthaelt sonst nur Buchstaben, Ziffern, \"_\", \":\", \"-\" und \".\"");
  }
}

void refuse_mixed_structures(const Types::dtd& d, const std::string& form) {
  for (const auto& [n, s] : d)
    if (Scheme_util::any_part(
            s, [](const scheme& x, int) { return x.kind() == scheme_kind::Mix_s; }, "xml"))
      throw Velk::Fehler("Die Form " + form + " kann den Teil " + n + " (Regel " + n + " ! " +
                         Scheme_util::string_of_scheme(s) + ") nicht tragen: er hat Teile verschiedener Gestalt (MIX)");
}

namespace {

// Whether the part names the tag TABMENT: its rule is the root's, which it
// widens.
bool names_root(const scheme& x, int) { return x.kind() == scheme_kind::Inj && x.inj_name() == "TABMENT"; }

}  // namespace

void refuse_type_names(const Tabment& t, const Types::dtd& d, const std::string& form) {
  // The tag shows in the scheme of what holds it: t, or the rule of a tag.
  const scheme top = Tab_tree::type_t(t);
  const auto root = [&](const std::string& n, const scheme& s) {
    if (Scheme_util::any_part(s, names_root, "xml"))
      throw Velk::Fehler("Die Form " + form +
                         " kann den Namen \"TABMENT\" nicht tragen: er ist der Name der Wurzel jeder Tabelle (" + n +
                         " ! " + Scheme_util::string_of_scheme(s) + ")");
  };
  root("TABMENT", top);
  for (size_t k = 1; k < d.size(); ++k) root(d[k].first, d[k].second);
  for (size_t k = 1; k < d.size(); ++k) {
    const auto& [n, s] = d[k];
    const bool value_type = Value_util::is_value_name(n);
    if (!value_type && n != "MIXE" && n != "MIX" && n != "TABMENT") continue;
    if (value_type && s.kind() == scheme_kind::Inj && s.inj_name() == n) continue;
    throw Velk::Fehler("Die Form " + form + " kann den Namen \"" + n +
                       "\" nicht tragen: er ist der Name eines Typs, als den ihn das Lesen nimmt (Regel " + n +
                       " ! " + Scheme_util::string_of_scheme(s) + ")");
  }
}

Tabment without_name_of_a_column(const Tabment& t) {
  if (t.kind() != tbt_kind::Tag0 || Types_util::is_format_tag(t.tag_name())) return t;
  const std::vector<std::string> names = Scheme_util::names_s(Tab_tree::type_t(t.tag_tbt()));
  return std::find(names.begin(), names.end(), t.tag_name()) == names.end() ? t : Tabment(t.tag_tbt());
}

namespace {

// ------------------------------------------- members of any-collections
//
// The scheme of an any-collection names less than its members hold: an
// any-set's scheme names the key, while each member holds the key and the
// list of the rows gathered under it; a member of an any-collection may
// hold more components than its scheme names. Written by that scheme, the
// members' further components would stand in the document where the DTD
// declares none. Such a collection is written by the schemes of its
// members instead: one scheme where they share it or differ only in
// optional parts (see joined), else each member as the alternative of its
// own scheme.

// Whether a member is written as the scheme e of its collection says: a
// tuple of as many components as e names (anything else is left as it is).
bool member_fits(const scheme& e, const Tabment& m) {
  const Tabment* x = &m;
  while (x->kind() == tbt_kind::Tag0 && format_tag(x->tag_name())) x = &x->tag_tbt();
  if (x->kind() != tbt_kind::Tuple_t) return true;
  return e.kind() == scheme_kind::Tuple_s && e.schemes().size() == x->tuple().size();
}

bool is_optional(const scheme& s) { return s.kind() == scheme_kind::Coll_s && s.coll_sym() == Types::S1; }

// One scheme under which members of the schemes a and b are both written
// as they stand, where the two differ only in what one of them leaves out:
// an optional part that one holds and the other lacks or holds empty, the
// elements of collections of one symbol. None where they differ otherwise.
std::optional<scheme> joined(const scheme& a, const scheme& b, int depth) {
  Types::check_depth(depth, "tbt2xml");
  if (Types_util::equal_s(a, b)) return a;
  const auto empty_optional = [](const scheme& s) {
    return s.kind() == scheme_kind::Empty_s || (is_optional(s) && s.coll_elem().kind() == scheme_kind::Empty_s);
  };
  if (is_optional(a) && empty_optional(b)) return a;
  if (is_optional(b) && empty_optional(a)) return b;
  if (a.kind() == scheme_kind::Coll_s && b.kind() == scheme_kind::Coll_s && a.coll_sym() == b.coll_sym()) {
    std::optional<scheme> e = joined(a.coll_elem(), b.coll_elem(), depth + 1);
    if (!e) return std::nullopt;
    return Types::Coll_s(a.coll_sym(), std::move(*e));
  }
  // Components side by side; a scheme that is no tuple is one component. An
  // optional component of one may be missing in the other.
  const std::vector<scheme> one{a}, other{b};
  const std::vector<scheme>& l = a.kind() == scheme_kind::Tuple_s ? a.schemes() : one;
  const std::vector<scheme>& r = b.kind() == scheme_kind::Tuple_s ? b.schemes() : other;
  if (l.size() == 1 && r.size() == 1) return std::nullopt;
  std::vector<scheme> out;
  size_t i = 0, j = 0;
  while (i < l.size() || j < r.size()) {
    if (i < l.size() && j < r.size()) {
      if (std::optional<scheme> c = joined(l[i], r[j], depth + 1)) {
        out.push_back(std::move(*c));
        ++i, ++j;
        continue;
      }
    }
    if (i < l.size() && is_optional(l[i])) {
      out.push_back(l[i++]);
    } else if (j < r.size() && is_optional(r[j])) {
      out.push_back(r[j++]);
    } else {
      return std::nullopt;
    }
  }
  return Types::Tuple_s(std::move(out));
}

bool any_symbol(Types::collsym c) { return c == Types::Any || c == Types::AnySet; }

// t with every any-collection whose members do not fit its scheme
// described by its members, and every collection, tuple, tag and alternate
// around one rebuilt; `changed` is set where anything is.
Tabment described_by_members(const Tabment& t, int depth, bool& changed) {
  Types::check_depth(depth, "tbt2xml");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
      return t;
    case tbt_kind::Tag0: {
      bool c = false;
      Tabment x = described_by_members(t.tag_tbt(), depth + 1, c);
      if (!c) return t;
      changed = true;
      return Types::Tag0(t.tag_name(), std::move(x));
    }
    case tbt_kind::Tuple_t: {
      bool c = false;
      std::vector<Tabment> l;
      l.reserve(t.tuple().size());
      for (const Tabment& x : t.tuple()) l.push_back(described_by_members(x, depth + 1, c));
      if (!c) return t;
      changed = true;
      return Types::Tuple_t(std::move(l));
    }
    case tbt_kind::Alternate_t: {
      bool c = false;
      Tabment x = described_by_members(t.alt_tbt(), depth + 1, c);
      if (!c) return t;
      changed = true;
      // The alternative chosen takes the scheme of its new content.
      std::vector<scheme> alts = t.alt_schemes();
      const scheme was = Scheme_util::type_t_no_ftags(t.alt_tbt());
      for (scheme& a : alts)
        if (Types_util::equal_s(a, was)) {
          a = Scheme_util::type_t_no_ftags(x);
          break;
        }
      return Types::Alternate_t(std::move(alts), std::move(x));
    }
    case tbt_kind::Coll_t: {
      const bool any = any_symbol(t.coll_sym());
      bool c = false;
      bool fits = true;
      std::vector<Tabment> elems;
      Types_util::tabc_fold_left(
          [&](int acc, const Tabment& x) {
            elems.push_back(described_by_members(x, depth + 1, c));
            if (any && fits && !member_fits(t.coll_scheme(), elems.back())) fits = false;
            return acc;
          },
          0, t.coll_contents());
      if (!c && fits) return t;
      changed = true;
      std::vector<scheme> kinds;
      for (const Tabment& x : elems) {
        scheme s = Scheme_util::type_t_no_ftags(x);
        if (std::none_of(kinds.begin(), kinds.end(), [&](const scheme& k) { return Types_util::equal_s(k, s); }))
          kinds.push_back(std::move(s));
        if (!any) break;  // the first element's scheme, as a collection's scheme is taken
      }
      std::optional<scheme> e = kinds.empty() ? t.coll_scheme() : kinds.front();
      for (size_t k = 1; e && k < kinds.size(); ++k) e = joined(*e, kinds[k], 0);
      if (!e) {
        e = Types::Alternate_s(kinds);
        for (Tabment& x : elems) x = Types::Alternate_t(kinds, std::move(x));
      }
      const size_t n = elems.size();
      Types::tabc contents = n == 0   ? Types::Empty_c
                             : n == 1 ? Types::One_c(std::move(elems.front()))
                                      : Types::List_c(Types::clist{static_cast<int64_t>(n), std::move(elems)});
      return Types::Coll_t(t.coll_sym(), std::move(*e), std::move(contents));
    }
  }
  return t;
}

}  // namespace

Tabment any_members_described(const Tabment& t, Types::dtd& d) {
  if (!Scheme_util::any_in_dtd(d)) return t;
  bool changed = false;
  Tabment x = described_by_members(t, 0, changed);
  if (!changed) return t;
  d = Scheme_util::dtd_t(x, true);
  return x;
}

namespace {

// The answer in the form xml. Where `on_the_way`, the writer looks for what
// the walk before writing refuses while it writes, and raises `refused`
// (or a failure of its own) where the walk's way must name the refusal.
// The rules of the answer and the table written under them (an
// any-collection described by its members), with the refusals looked for
// before the writing: in the mode "no" (no declarations) those of the data
// alone, which need not read back but is well-formed XML.
struct answer_rules {
  Types::dtd d;
  Tabment t;
};

answer_rules rules_of_answer(const Tabment& table, bool declared, bool on_the_way) {
  if (!declared) {
    Types::dtd d = Scheme_util::dtd_t(table, true);
    Tabment t = any_members_described(table, d);
    if (!on_the_way) refuse_what_xml_cannot_hold(table, "xml", false);
    refuse_names_xml_cannot_hold(d, "xml", false);
    return {std::move(d), std::move(t)};
  }
  if (!on_the_way) refuse_what_xml_cannot_hold(table, "xml", true);
  Types::dtd d = table.kind() == tbt_kind::El_tab
                     ? Types::dtd{{"TABMENT", Types::Inj("TAB")}, {"TABM", Types::Inj("TEXT")}}
                     : Scheme_util::dtd_t(table, true);
  Tabment t = any_members_described(table, d);
  refuse_names_xml_cannot_hold(d, "xml");
  refuse_type_names(t, d, "xml");
  refuse_mixed_structures(d, "xml");
  return {std::move(d), std::move(t)};
}

std::string xml_answer(const std::string& mode, const Tabment& table, bool on_the_way) {
  if (mode == "no") {
    const answer_rules a = rules_of_answer(table, false, on_the_way);
    const Types::dtd& d = a.d;
    const Tabment& t = a.t;
    const refusals r{true, true, false};
    std::string out = "\n\n";
    write_document(t, d, out, true, on_the_way ? &r : nullptr);
    return out;
  }
  const refusals r{true, true, true};
  const answer_rules a = rules_of_answer(table, true, on_the_way);
  const Types::dtd& d = a.d;
  const Tabment& t = a.t;
  // The declarations depend on the texts written (their kinds).
  const std::string root = get_root(t);
  if (mode == "only") {
    const text_kinds kinds = kinds_of_document(t, d, on_the_way ? &r : nullptr);
    return xml_head + doctype(d, root, &kinds) + "\n\n";
  }
  return headed_document(
      t, d, xml_head + doctype(d, root, nullptr) + "\n",
      [&](const text_kinds& kinds) { return xml_head + doctype(d, root, &kinds) + "\n"; },
      on_the_way ? &r : nullptr);
}

// xml_answer written into the answer o while it is made; o holds nothing
// before. The texts of the document in the mode "no" carry their kinds
// where only the whole document tells that they must (seldom): the answer
// is then written again with them. The declarations, which come first,
// name the kinds the document holds: the document is written aside first.
void xml_answer_to(Answer::sink& o, const std::string& mode, const Tabment& table, bool on_the_way) {
  if (mode == "no") {
    const answer_rules a = rules_of_answer(table, false, on_the_way);
    const Types::dtd& d = a.d;
    const Tabment& t = a.t;
    const refusals r{true, true, false};
    o.append("\n\n");
    const marked_elements marked = elements_marked(stream_document(t, d, o, nullptr, on_the_way ? &r : nullptr));
    if (marked.empty()) return;
    o.clear();
    o.append("\n\n");
    stream_document(t, d, o, &marked, nullptr);
    return;
  }
  if (mode == "only") return o.append(xml_answer(mode, table, on_the_way));
  const refusals r{true, true, true};
  const answer_rules a = rules_of_answer(table, true, on_the_way);
  const Types::dtd& d = a.d;
  const Tabment& t = a.t;
  const std::string root = get_root(t);
  // The document goes into a sink of its own (its first 8 MB in memory, the
  // rest in its file), and after the head into the answer.
  Answer::sink doc;
  const text_kinds kinds = stream_document(t, d, doc, nullptr, on_the_way ? &r : nullptr);
  const marked_elements marked = elements_marked(kinds);
  if (!marked.empty()) {
    doc.clear();
    stream_document(t, d, doc, &marked, nullptr);
  }
  o.append(xml_head + doctype(d, root, &kinds) + "\n");
  constexpr size_t piece = size_t{1} << 20;
  for (size_t at = 0; at < doc.size(); at += piece) o.append(doc.read(at, piece));
}

}  // namespace

void xml_of_tabment_to(Answer::sink& o, const std::string& mode, const Tabment& table) {
  // After a text begun, the document whole.
  if (!o.empty()) return o.take(xml_of_tabment(mode, table));
  const Tabment t = without_name_of_a_column(table);
  // As xml_of_tabment: the way of record where the writing meets a refusal
  // or a failure; nothing of the first try stays in the answer.
  try {
    return xml_answer_to(o, mode, t, true);
  } catch (const cannot_stream&) {
    o.clear();
    return o.take(xml_of_tabment(mode, table));
  } catch (...) {
    o.clear();
  }
  try {
    xml_answer_to(o, mode, t, false);
  } catch (const cannot_stream&) {
    o.clear();
    o.take(xml_answer(mode, t, false));
  } catch (...) {
    o.clear();
    throw;
  }
}

std::string xml_of_tabment(const std::string& mode, const Tabment& table) {
  const Tabment t = without_name_of_a_column(table);
  // One walk where nothing is refused; where the writing meets a refusal or
  // a failure, the answer goes the way of record: the walk that names the
  // refusal first, then the writing.
  try {
    return xml_answer(mode, t, true);
  } catch (...) {
  }
  return xml_answer(mode, t, false);
}

// An untagged Tabment is written under the root TABM, which its dtd's root
// rule describes (declaring TABM as text alone would write a table the
// reader cannot take back). The cells of the table editor are texts that
// the reader types by their look, so no kinds are declared for them.
std::string tbt2dtdxml(const Tabment& t, const Types::dtd& d) {
  const std::string root = t.kind() == tbt_kind::Tag0 ? t.tag_name() : "TABM";
  Types::dtd used = d;
  if (root == "TABM") {
    if (used.empty()) used = {{"TABM", Types::Inj("TEXT")}};
    else used.front().first = "TABM";
  }
  return xmldtd_of_dtd(used, root) + tbt2xml_string(t, d);
}

std::string xml_file_text(const Tabment& table) {
  refuse_what_xml_cannot_hold(table, "xml", true);
  Types::dtd rules = Scheme_util::dtd_t(table, true);
  const Tabment t = any_members_described(table, rules);
  refuse_names_xml_cannot_hold(rules, "xml");
  refuse_type_names(t, rules, "xml");
  refuse_mixed_structures(rules, "xml");
  const std::string root = get_root(t);
  return headed_document(t, rules, doctype(rules, root, nullptr),
                         [&](const text_kinds& kinds) { return doctype(rules, root, &kinds); });
}

}  // namespace Maketbt
