// XML tree to Tabment, DTD to scheme, file text and DTD extraction.
#include "io/xml/maketbt.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "io/xml/xml_stream.hpp"

#include "core/tab_oper/convert.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/read_names.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/scheme_read.hpp"
#include "core/scheme/segments.hpp"
#include "core/util/raisers.hpp"
#include "core/util/run_limits.hpp"
#include "core/util/util.hpp"
#include "core/util/util_files.hpp"

namespace Maketbt {

using Types::scheme;
using Types::scheme_kind;
using Types::Tabment;
using Types::tbt_kind;
using Xml::xml;

// ------------------------------------------------- file text and searching

std::string file2string(const std::string& name) { return Util::read_file_inside(name); }

int64_t findp(const std::string& pattern, const std::string& text, int64_t start) {
  if (pattern.empty()) return start;
  if (start < 0 || static_cast<uint64_t>(start) >= text.size())
    Raise::index_out_of_bounds();
  const size_t p = text.find(pattern, static_cast<size_t>(start));
  if (p == std::string::npos) Raise::index_out_of_bounds();
  return static_cast<int64_t>(p);
}

std::string finddtd(const std::string& text) {
  const int64_t p = findp("<!DOCTYPE", text, 0);
  const int64_t q = findp("[", text, p + 7);
  const int64_t r = findp("]>", text, q + 1);
  return text.substr(static_cast<size_t>(q + 1), static_cast<size_t>(r - q - 1));
}

// ---------------------------------------------------------- DTD to scheme

namespace {

const std::string pcdata_name = "PCDATA_";

scheme dtd_child_scheme(const Xml::dtd_child& c, int depth) {
  Types::check_depth(depth, "handle_dtd_child");
  using ck = Xml::dtd_child::kind_t;
  switch (c.kind) {
    case ck::PCData:
      return Types::Inj(pcdata_name);
    case ck::Tag:
      return Types::Inj(c.name);
    case ck::Optional:
      return Types::Coll_s(Types::S1, dtd_child_scheme(c.parts.front(), depth + 1));
    case ck::ZeroOrMore:
    case ck::OneOrMore:
      return Types::Coll_s(Types::List, dtd_child_scheme(c.parts.front(), depth + 1));
    case ck::Choice:
    case ck::Children: {
      std::vector<scheme> l;
      l.reserve(c.parts.size());
      for (const auto& p : c.parts) l.push_back(dtd_child_scheme(p, depth + 1));
      return c.kind == ck::Choice ? Types::Alternate_s(std::move(l)) : Types::Tuple_s(std::move(l));
    }
  }
  return Types::Empty_s;
}

}  // namespace

scheme handle_dtd_child(const Xml::dtd_child& c) { return dtd_child_scheme(c, 0); }

std::pair<std::string, scheme> dtd2scheme(const Xml::dtd_item& d) {
  if (d.kind == Xml::dtd_item::kind_t::Attribute) return {"", Types::Empty_s};
  switch (d.content.kind) {
    case Xml::dtd_element_type::kind_t::Empty:
      return {d.element, Types::Empty_s};
    case Xml::dtd_element_type::kind_t::Any:
      return {d.element, Types::Coll_s(Types::Any, Types::Empty_s)};
    case Xml::dtd_element_type::kind_t::Child:
      return {d.element, handle_dtd_child(d.content.child)};
  }
  return {d.element, Types::Empty_s};
}

attr_triple dtdattr2scheme(const Xml::dtd_item& d) {
  if (d.kind != Xml::dtd_item::kind_t::Attribute) return {};
  return {d.element, d.attribute, d.def.kind == Xml::dtd_attr_default::kind_t::Required};
}

element_map dtdelements2StringMap(const std::vector<Xml::dtd_item>& items) {
  element_map m;
  for (const auto& d : items) m.insert(dtd2scheme(d));  // the first declaration stays
  return m;
}

element_map addattr(element_map m, const std::vector<Xml::dtd_item>& items) {
  // The components of each element's attributes are gathered from the last
  // declaration to the first and put in front of its scheme once: an
  // element of many thousands of attributes costs no tuple rebuilt per
  // attribute.
  std::map<std::string, std::vector<scheme>> comps;
  size_t steps = 0;
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if ((++steps & 0xFFF) == 0) Run_limits::safe_point();
    const attr_triple a = dtdattr2scheme(*it);
    if (a.element.empty() && a.attribute.empty() && !a.required) continue;
    if (!m.contains(a.element)) throw Velk::Not_found("attribute list of an undeclared element: " + a.element);
    const std::string at = "@" + a.attribute;
    comps[a.element].push_back(a.required ? Types::Inj(at) : Types::Coll_s(Types::S1, Types::Inj(at)));
    m[at] = Types::Inj(pcdata_name);
  }
  for (auto& [element, l] : comps) {
    Run_limits::safe_point();
    scheme& s = m.find(element)->second;
    std::reverse(l.begin(), l.end());
    if (s.kind() == scheme_kind::Tuple_s) {
      l.insert(l.end(), s.schemes().begin(), s.schemes().end());
    } else {
      l.push_back(s);
    }
    s = Types::Tuple_s(std::move(l));
  }
  return m;
}

element_map dtd2StringMap(const std::vector<Xml::dtd_item>& items) {
  return addattr(dtdelements2StringMap(items), items);
}

// ------------------------------------------------------- declared kinds

namespace {

// The kind a "velk-typ" value names: a base type, "()" and a collection
// symbol, or the empty text for the empty record (a tuple of no parts,
// whose scheme text is empty); nothing for any other text.
std::optional<scheme> declared_kind(const std::string& v) {
  if (v.empty()) return Types::Tuple_s({});
  if (Value_util::is_value_name(v)) return Types::Inj(v);
  if (v.size() > 2 && v.compare(0, 2, "()") == 0 && Scheme_util::iscollsym(v.substr(2)))
    return Types::Coll_s(Scheme_util::collsym_def1(v.substr(2)), Types::Empty_s);
  return std::nullopt;
}

// The type of the attribute by which each text of an element carries its
// kind: the enumeration of the kinds of texts, blanks aside.
bool is_kinds_by_cell(const std::string& type) {
  std::string t;
  for (const char c : type)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') t += c;
  return t == kinds_by_cell_type;
}

// An order number of one level ("3").
bool all_digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

declared_kinds kinds_of_dtd(std::vector<Xml::dtd_item>& items) {
  declared_kinds k;
  std::vector<Xml::dtd_item> rest;
  rest.reserve(items.size());
  for (Xml::dtd_item& d : items) {
    if (d.kind == Xml::dtd_item::kind_t::Attribute && d.attribute == kind_attribute &&
        d.def.kind == Xml::dtd_attr_default::kind_t::Fixed) {
      if (std::optional<scheme> s = declared_kind(d.def.value)) {
        k.emplace(d.element, std::move(*s));  // the first declaration counts
        continue;
      }
    }
    // Each text of the element may carry its kind.
    if (d.kind == Xml::dtd_item::kind_t::Attribute && d.attribute == kind_attribute &&
        d.def.kind == Xml::dtd_attr_default::kind_t::Implied && is_kinds_by_cell(d.attr_type)) {
      k.emplace(d.element, Types::Mixe_s);
      continue;
    }
    rest.push_back(std::move(d));
  }
  items = std::move(rest);
  return k;
}

namespace {

// The element names of a content particle.
void names_of_child(const Xml::dtd_child& c, std::set<std::string>& out) {
  if (c.kind == Xml::dtd_child::kind_t::Tag) out.insert(c.name);
  for (const Xml::dtd_child& p : c.parts) names_of_child(p, out);
}

void rename_child(Xml::dtd_child& c, const element_renames& r) {
  if (c.kind == Xml::dtd_child::kind_t::Tag)
    if (const auto it = r.find(c.name); it != r.end()) c.name = it->second;
  for (Xml::dtd_child& p : c.parts) rename_child(p, r);
}

// A value element is a base type name (or MIXE) as the writer writes it.
bool is_value_element(const std::string& n) { return n == "MIXE" || Value_util::is_value_name(n); }

}  // namespace

element_renames rename_elements(std::vector<Xml::dtd_item>& items, declared_kinds& k) {
  std::set<std::string> names;
  std::set<std::string> with_attributes;
  std::set<std::string> of_text;
  for (const Xml::dtd_item& d : items) {
    names.insert(d.element);
    if (d.kind == Xml::dtd_item::kind_t::Attribute) {
      with_attributes.insert(d.element);
    } else if (d.content.kind == Xml::dtd_element_type::kind_t::Child) {
      names_of_child(d.content.child, names);
      if (d.content.child.kind == Xml::dtd_child::kind_t::PCData) of_text.insert(d.element);
    }
  }
  element_renames r;
  const auto taken = [&names](std::string_view n) {
    return std::any_of(names.begin(), names.end(), [n](const std::string& m) { return Read_names::same_name(m, n); });
  };
  for (const std::string& n : names) {
    if (!Read_names::is_marked_on_reading(n)) continue;
    if (is_value_element(n) && of_text.contains(n) && !with_attributes.contains(n)) continue;
    r.emplace(n, Read_names::outside_name(n, taken));
  }
  if (r.empty()) return r;
  for (Xml::dtd_item& d : items) {
    if (const auto it = r.find(d.element); it != r.end()) d.element = it->second;
    if (d.kind == Xml::dtd_item::kind_t::Element && d.content.kind == Xml::dtd_element_type::kind_t::Child)
      rename_child(d.content.child, r);
  }
  declared_kinds renamed_kinds;
  for (auto& [name, kind] : k) {
    const auto it = r.find(name);
    renamed_kinds.emplace(it == r.end() ? name : it->second, std::move(kind));
  }
  k = std::move(renamed_kinds);
  return r;
}

attribute_defaults defaults_of_dtd(const std::vector<Xml::dtd_item>& items) {
  attribute_defaults out;
  std::set<std::pair<std::string, std::string>> seen;
  size_t steps = 0;
  for (const Xml::dtd_item& d : items) {
    if (d.kind != Xml::dtd_item::kind_t::Attribute) continue;
    if (d.def.kind != Xml::dtd_attr_default::kind_t::Default && d.def.kind != Xml::dtd_attr_default::kind_t::Fixed)
      continue;
    if ((++steps & 0xFFF) == 0) Run_limits::safe_point();
    // The first declaration of an attribute counts.
    if (seen.emplace(d.element, d.attribute).second)
      out[d.element].emplace_back(d.attribute, Xml::attribute_value(d.def.value));
  }
  return out;
}

Types::value value_by_look(const std::string& text) {
  try {
    return Value_util::suggested_value(text);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    if (text.find(' ') != std::string::npos) return Types::String_v(text);
    return Types::Stringi_v(text);
  }
}

Types::value value_of_kind(const scheme* declared, const std::string& text) {
  if (declared != nullptr && declared->kind() == scheme_kind::Inj) {
    const std::string& k = declared->inj_name();
    if (k == "TEXT") return Types::String_v(text);
    if (k == "WORT") return Types::Stringi_v(text);
    if (k == "ONR" && (Value_util::string_is_onr(text) || all_digits(text))) return Types::Onr_v(text);
  }
  return value_by_look(text);
}

// ------------------------------------------------------ XML tree to Tabment

bool tbthasdata(const Tabment& t) {
  // Iterative: a work list of the Tabments still to look at.
  std::vector<const Tabment*> work{&t};
  while (!work.empty()) {
    const Tabment* x = work.back();
    work.pop_back();
    switch (x->kind()) {
      case tbt_kind::Empty_t:
        break;
      case tbt_kind::El_tab:
        return true;
      case tbt_kind::Tuple_t:
        for (const Tabment& c : x->tuple()) work.push_back(&c);
        break;
      case tbt_kind::Coll_t:
        if (Types_util::tabc_exists([](const Tabment& e) { return tbthasdata(e); },
                                    x->coll_contents()))
          return true;
        break;
      case tbt_kind::Alternate_t:
        work.push_back(&x->alt_tbt());
        break;
      case tbt_kind::Tag0:
        work.push_back(&x->tag_tbt());
        break;
    }
  }
  return false;
}

namespace {

// One reading step: the Tabment read and the position of the first node
// that the step left (the rest is always a suffix of the node list).
struct step {
  Tabment t;
  size_t rest;
};

// A node list: the nodes are not copied, only pointed at. The list of the
// document element's content may go on in a child stream, whose children
// come as the document is parsed: then a child is let go of once the reading
// has passed it and no step that may come back to it (a hold) is under way.
class nodes {
 public:
  nodes() = default;
  nodes(std::vector<const xml*> front, Xml::child_stream* more) : v_(std::move(front)), more_(more) {}

  void reserve(size_t n) { v_.reserve(n); }
  void push_back(const xml* x) { v_.push_back(x); }

  // Whether there is a node at i (pos < size()).
  bool has(size_t i) const { return more_ == nullptr ? i < v_.size() : at(i) != nullptr; }
  const xml* operator[](size_t i) const { return more_ == nullptr ? v_[i] : at(i); }
  // The number of nodes; a stream is parsed to its end for it.
  size_t size() const {
    if (more_ == nullptr) return v_.size();
    size_t n = v_.size();
    while (more_->child(n - v_.size()) != nullptr) ++n;
    return n;
  }

  // While a hold at pos lives, the nodes from pos on stay.
  class hold {
   public:
    hold(const nodes& l, size_t pos) : l_(l.more_ != nullptr ? &l : nullptr) {
      if (l_ != nullptr) l_->holds_.push_back(pos);
    }
    ~hold() {
      if (l_ != nullptr) l_->holds_.pop_back();
    }
    hold(const hold&) = delete;
    hold& operator=(const hold&) = delete;

   private:
    const nodes* l_;
  };

 private:
  const xml* at(size_t i) const {
    if (i < v_.size()) return v_[i];
    size_t keep = i;
    for (const size_t h : holds_) keep = std::min(keep, h);
    if (keep > v_.size()) more_->release_before(keep - v_.size());
    return more_->child(i - v_.size());
  }

  std::vector<const xml*> v_;
  Xml::child_stream* more_ = nullptr;
  mutable std::vector<size_t> holds_;
};

nodes pointers(const std::vector<xml>& l) {
  nodes out;
  out.reserve(l.size());
  for (const xml& x : l) out.push_back(&x);
  return out;
}

// An expected element that the DTD does not declare ends the whole reading;
// no repetition or choice backtracks over it. The failure names the line.
[[noreturn]] void undeclared(const std::string& n, int64_t line, const std::string* doctype) {
  const std::string cause = doctype != nullptr
                                ? "das Dokumentelement " + n + " ist in der DTD nicht deklariert (DOCTYPE nennt " +
                                      *doctype + ")"
                                : "das Element " + n + " ist in der DTD nicht deklariert";
  Xml::raise_at(cause + " (element not declared in the DTD: " + n + ")", line);
}

// The first characters of a text, for a message.
std::string text_start(const std::string& t) {
  std::string s = t.substr(0, 40);
  std::replace(s.begin(), s.end(), '\n', ' ');
  return t.size() > 40 ? s + "..." : s;
}

bool is_empty_coll(const Tabment& t) {
  return t.kind() == tbt_kind::Coll_t && t.coll_contents().kind() == Types::tabc_kind::Empty_c;
}

// A part: an element that the writer makes of a collection (or of an
// element of a collection) inside the element `parent`; its name is the
// parent's, a dot and the numbers of the steps to its place.
bool is_part(const std::string& n, const std::string* parent) {
  if (parent == nullptr || n.size() < parent->size() + 2 || n.compare(0, parent->size(), *parent) != 0 ||
      n[parent->size()] != '.')
    return false;
  for (size_t i = parent->size() + 1; i < n.size(); ++i)
    if (!(n[i] >= '0' && n[i] <= '9') && !(n[i] == '.' && n[i - 1] != '.')) return false;
  return n.back() != '.';
}

// Whether a content scheme takes text itself (not only inside elements).
bool takes_text(const scheme& s) {
  switch (s.kind()) {
    case scheme_kind::Inj:
      return s.inj_name() == pcdata_name;
    case scheme_kind::Coll_s:
      return takes_text(s.coll_elem());
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s:
      for (const scheme& x : s.schemes())
        if (takes_text(x)) return true;
      return false;
    default:
      return false;
  }
}

bool all_blank(const std::string& t) {
  return std::all_of(t.begin(), t.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// Scheme kinds whose reading takes every node left without giving data.
bool drops_all(const scheme& s) {
  return s.kind() == scheme_kind::Empty_s || s.kind() == scheme_kind::Mixe_s || s.kind() == scheme_kind::Mix_s;
}

class reader {
 public:
  explicit reader(const element_map& m) : m_(m) {}
  // Reads the document element's children from the stream (its root), and
  // gives each text the value its content suggests at once (what the typing
  // of the finished Tabment gives it) or the kind declared for its element,
  // a text met again under the same element name as the same node.
  reader(const element_map& m, Xml::child_stream& s, const declared_kinds& k)
      : m_(m), stream_(&s), typed_(true), kinds_(&k) {}
  // Reads a whole document tree, typing the texts as they are read.
  reader(const element_map& m, bool typed, const declared_kinds& k) : m_(m), typed_(typed), kinds_(&k) {}

  // Whether a text could not be typed as it was read (it stays a text).
  bool untyped() const { return untyped_; }

  // Where the texts of cells typed as numbers but written as order numbers
  // are kept (for the order-number repair that follows the reading).
  void keep_written(Tab_oper::written_cells* w) { written_ = w; }

  // The element names that the element map has renamed, and the attribute
  // values the elements leave to their DTD.
  void take(const dtd_reading* d) {
    if (d == nullptr) return;
    if (!d->renames.empty()) renames_ = &d->renames;
    if (!d->defaults.empty()) defaults_ = &d->defaults;
    doctype_ = &d->doctype;
  }

  // The name of an element as the element map names it.
  const std::string& element_name(const xml& n) const {
    if (renames_ == nullptr) return n.name;
    const auto it = renames_->find(n.name);
    return it == renames_->end() ? n.name : it->second;
  }

  step decide(const scheme& s, const nodes& l, size_t pos, int depth) {
    Types::check_depth(depth, "xml2tbt");
    switch (s.kind()) {
      case scheme_kind::Empty_s:
      case scheme_kind::Mixe_s:
      case scheme_kind::Mix_s:
        return {Types::Empty_t, l.size()};
      case scheme_kind::Inj:
        if (s.inj_name() == pcdata_name) {
          step r = handle_pcdata(l, pos, depth + 1);
          return {Types::Tag0(pcdata_name, untag(r.t)), r.rest};
        }
        return handle_inj(s.inj_name(), l, pos, depth + 1);
      case scheme_kind::Coll_s:
        return handle_coll(s.coll_sym(), s.coll_elem(), l, pos, depth + 1);
      case scheme_kind::Tuple_s:
        return handle_tuple(s.schemes(), l, pos, depth + 1);
      case scheme_kind::Alternate_s:
        return handle_alternate(s.schemes(), l, pos, depth + 1);
    }
    return {Types::Empty_t, pos};
  }

 private:
  const element_map& m_;
  Xml::child_stream* stream_ = nullptr;
  bool typed_ = false;
  bool untyped_ = false;
  Tab_oper::written_cells* written_ = nullptr;
  const declared_kinds* kinds_ = nullptr;
  const element_renames* renames_ = nullptr;
  const attribute_defaults* defaults_ = nullptr;
  const std::string* doctype_ = nullptr;

  // The attributes with a value in the DTD of the element of that name.
  const std::vector<std::pair<std::string, std::string>>* defaults(const std::string& name) const {
    if (defaults_ == nullptr) return nullptr;
    const auto it = defaults_->find(name);
    return it == defaults_->end() ? nullptr : &it->second;
  }
  // The kind declared for the element of text being read (its texts come
  // through handle_pcdata).
  const scheme* text_kind_ = nullptr;

  // The text kind of one element's content, the outer one back after it.
  struct kind_scope {
    kind_scope(const scheme*& cur, const scheme* k) : cur_(cur), outer_(cur) { cur_ = k; }
    ~kind_scope() { cur_ = outer_; }
    kind_scope(const kind_scope&) = delete;
    kind_scope& operator=(const kind_scope&) = delete;
    const scheme*& cur_;
    const scheme* outer_;
  };

  // The kind of texts that the attribute "velk-typ" of an element names
  // (TEXT, WORT or ONR), or nothing.
  static const scheme* carried_kind(const xml& n) {
    static const scheme text = Types::Inj("TEXT");
    static const scheme word = Types::Inj("WORT");
    static const scheme onr = Types::Inj("ONR");
    for (const auto& [a, v] : n.attrs) {
      if (a != kind_attribute) continue;
      if (v == "TEXT") return &text;
      if (v == "WORT") return &word;
      if (v == "ONR") return &onr;
      return nullptr;
    }
    return nullptr;
  }

  const scheme* declared(const std::string& name) const {
    if (kinds_ == nullptr || kinds_->empty()) return nullptr;
    const auto it = kinds_->find(name);
    return it == kinds_->end() ? nullptr : &it->second;
  }

  // The cells kept per element name: text to Tag0(name, value).
  struct cell_table {
    std::unordered_map<std::string, Tabment> cells;
    size_t lookups = 0;
    size_t hits = 0;
    bool on = true;
  };
  std::unordered_map<std::string, cell_table> cells_;

  static Tabment untag(const Tabment& t) { return t.kind() == tbt_kind::Tag0 ? t.tag_tbt() : t; }

  // The names of the elements being read, innermost last.
  std::vector<const std::string*> parents_;
  struct inside {
    inside(std::vector<const std::string*>& l, const std::string& n) : l_(l) { l_.push_back(&n); }
    ~inside() { l_.pop_back(); }
    inside(const inside&) = delete;
    inside& operator=(const inside&) = delete;
    std::vector<const std::string*>& l_;
  };

  // The value of a value element: what its text suggests, as for every
  // text of a document, except that a text of an order number's form is an
  // order number where the type says so (it would read as a decimal).
  Tabment value_leaf(const std::string& type, const std::string& text) {
    if (!typed_) return Types::El_tab(Types::String_v(text));
    if (type == "ONR" && Value_util::string_is_onr(text)) return Types::El_tab(Types::Onr_v(text));
    cell_table& t = cells_[type];
    if (t.on) {
      const auto it = t.cells.find(text);
      if (it != t.cells.end()) return it->second;
    }
    const bool was_untyped = untyped_;
    untyped_ = false;
    Tabment c = leaf(text, declared(type));
    if (t.on && !untyped_ && t.cells.size() < 65536) t.cells.emplace(text, c);
    untyped_ = untyped_ || was_untyped;
    return c;
  }

  // The leaf of a text: a text value, or when typing, the value the text
  // suggests, or the kind declared for its element.
  Tabment leaf(const std::string& text, const scheme* kind) {
    if (!typed_) return Types::El_tab(Types::String_v(text));
    Tabment c = Types::El_tab(value_of_kind(kind, text));
    keep_written(c, text);
    return c;
  }

  // A cell of a number keeps its text when it is written as an order number
  // that the number's own text does not give back.
  void keep_written(const Tabment& cell, const std::string& text) {
    if (written_ == nullptr) return;
    const Tabment& v = cell.kind() == tbt_kind::Tag0 ? cell.tag_tbt() : cell;
    if (v.kind() != tbt_kind::El_tab) return;
    const Types::value_kind k = v.el().kind();
    if (k == Types::value_kind::Int_v || k == Types::value_kind::Float_v) written_->keep(cell, text);
  }

  // Tag0(name, leaf(text)), the same node for a text met again under the
  // name while that pays: a kept text costs about as much as the two nodes
  // one finding saves, so the name's table is given up once fewer than one
  // lookup in three has found its text (judged after the first 65536).
  Tabment named_leaf(const std::string& name, const std::string& text, const scheme* kind) {
    cell_table& t = cells_[name];
    if (t.on) {
      ++t.lookups;
      const auto it = t.cells.find(text);
      if (it != t.cells.end()) {
        ++t.hits;
        return it->second;
      }
      if (t.lookups >= 65536 && t.hits * 3 < t.lookups) {
        t.on = false;
        std::unordered_map<std::string, Tabment>().swap(t.cells);
      }
    }
    const bool was_untyped = untyped_;
    untyped_ = false;
    Tabment c = Types::Tag0(name, leaf(text, kind));
    keep_written(c, text);
    if (t.on && !untyped_) t.cells.emplace(text, c);
    untyped_ = untyped_ || was_untyped;
    return c;
  }

  step handle_pcdata(const nodes& l, size_t pos, int depth) {
    Types::check_depth(depth, "xml2tbt");
    if (!l.has(pos)) return {leaf("", text_kind_), pos};
    const xml& n = *l[pos];
    if (!n.is_element()) return {leaf(n.text(), text_kind_), pos + 1};
    if (n.name == pcdata_name) {
      const step r = handle_pcdata(pointers(n.children), 0, depth + 1);
      return {Types::Tag0(pcdata_name, untag(r.t)), pos + 1};
    }
    throw XML_Exception("expected PCDATA " + Xml::to_string(n));
  }

  // The places of the attribute components that lead an element's scheme,
  // by attribute ("@name"), worked out once per element name.
  using attribute_places = std::unordered_map<std::string, size_t>;
  std::unordered_map<std::string, attribute_places> places_;

  const attribute_places& places_of(const std::string& name, const scheme& s) {
    const auto [it, added] = places_.try_emplace(name);
    if (!added || s.kind() != scheme_kind::Tuple_s) return it->second;
    for (const scheme& c : s.schemes()) {
      const scheme& x = c.kind() == scheme_kind::Coll_s ? c.coll_elem() : c;
      if (x.kind() != scheme_kind::Inj || x.inj_name().empty() || x.inj_name().front() != '@') break;
      if ((it->second.size() & 0xFFF) == 0xFFF) Run_limits::safe_point();
      it->second.try_emplace(x.inj_name(), it->second.size());
    }
    return it->second;
  }

  // The attribute elements sorted by the places of their components in the
  // element's scheme; undeclared ones after them, as they came. Each place
  // is looked up once, so many attributes sort in n log n.
  void in_declared_order(const std::string& name, const scheme& s, std::vector<xml>& attrs) {
    if (s.kind() != scheme_kind::Tuple_s) return;
    const attribute_places& places = places_of(name, s);
    std::vector<std::pair<size_t, size_t>> order;  // (place, index)
    order.reserve(attrs.size());
    for (size_t i = 0; i < attrs.size(); ++i) {
      if ((i & 0xFFF) == 0xFFF) Run_limits::safe_point();
      const auto it = places.find(attrs[i].name);
      order.emplace_back(it == places.end() ? places.size() : it->second, i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    Run_limits::safe_point();
    std::vector<xml> sorted;
    sorted.reserve(attrs.size());
    for (const auto& [place, i] : order) sorted.push_back(std::move(attrs[i]));
    attrs = std::move(sorted);
  }

  // A node of the element n that its declaration leaves no place for: what
  // it is and why it cannot stand there, at its line.
  [[noreturn]] void left_over(const xml& n, const xml& left) const {
    const std::string in = " (handle_inj: something left in " + n.name + " " + text_start(Xml::to_string(left)) + ")";
    if (!left.is_element())
      Xml::raise_at("der Text \"" + text_start(left.text()) + "\" darf nach der DTD nicht in " + n.name + " stehen" + in,
                    n.line);
    const int64_t line = left.line > 0 ? left.line : n.line;
    if (left.name.starts_with("@")) {
      const std::string a = left.name.substr(1);
      if (!m_.contains(left.name))
        Xml::raise_at("das Attribut " + a + " von " + n.name + " ist in der DTD nicht deklariert" + in, n.line);
      Xml::raise_at("die DTD gibt " + n.name + " kein Attribut " + a + in, n.line);
    }
    if (!m_.contains(element_name(left)))
      Xml::raise_at("das Element " + left.name + " ist in der DTD nicht deklariert" + in, line);
    Xml::raise_at("das Element " + left.name + " darf nach der DTD hier nicht in " + n.name + " stehen" + in, line);
  }

  step handle_inj(const std::string& name, const nodes& l, size_t pos, int depth) {
    // The name is looked up once the element stands there: a tag that the
    // DTD leaves undeclared because the data never holds it (the element
    // scheme of an empty collection) reads as absent.
    if (!l.has(pos)) throw XML_Exception("handle_inj: empty");
    const xml& n = *l[pos];
    if (!n.is_element()) throw XML_Exception("handle_inj: pcdata? expected tag");
    if (element_name(n) != name) throw XML_Exception("handle_inj: unexpected tag " + n.name);
    const auto e = m_.find(name);
    if (e == m_.end()) undeclared(n.name, n.line, parents_.empty() ? doctype_ : nullptr);
    const bool streamed = stream_ != nullptr && &n == &stream_->root();
    const bool is_text = e->second.kind() == scheme_kind::Inj && e->second.inj_name() == pcdata_name;
    const bool text_only = is_text && (n.children.empty() || !n.children.front().is_element());
    const scheme* kind = declared(name);
    // Where each text of the element may carry its kind: the kind this
    // one carries, or nothing (its text is read by its look).
    const bool by_cell = kind != nullptr && kind->kind() == scheme_kind::Mixe_s;
    const scheme* text_kind = by_cell ? carried_kind(n) : kind;
    // The attribute that declares the kind, where a tool has written its
    // fixed value into the element (or where the text carries its own), is
    // no content.
    const bool kind_attr_only =
        kind != nullptr && n.attrs.size() == 1 && n.attrs.front().first == kind_attribute;
    const auto* const given_by_dtd = defaults(name);
    const bool no_attrs = (n.attrs.empty() || kind_attr_only) && given_by_dtd == nullptr;
    // A value element of the writer gives its value, without a tag. A text
    // that carries its kind is never kept for others of its look.
    if (!streamed && no_attrs && text_only && is_value_element(name)) {
      Types::check_depth(depth + 1, "xml2tbt");
      const std::string& text = n.children.empty() ? std::string() : n.children.front().text();
      if (by_cell && text_kind != nullptr) return {leaf(text, text_kind), pos + 1};
      return {value_leaf(name, text), pos + 1};
    }
    // An element of text only, read while typing: its cell, kept per name.
    // (The reading below gives Tag0(name, the text) for it too.)
    if (typed_ && !streamed && no_attrs && text_only) {
      Types::check_depth(depth + 1, "xml2tbt");
      Types::check_depth(depth + 2, "xml2tbt");
      const std::string& text = n.children.empty() ? std::string() : n.children.front().text();
      if (by_cell && text_kind != nullptr) return {Types::Tag0(name, leaf(text, text_kind)), pos + 1};
      return {named_leaf(name, text, kind), pos + 1};
    }
    // The attributes become leading child elements "@name" holding the
    // value, in the order of their declarations (XML gives the order of an
    // element's attributes no meaning).
    std::vector<xml> attr_elements;
    attr_elements.reserve(n.attrs.size());
    size_t steps = 0;
    for (const auto& [a, v] : n.attrs) {
      if ((++steps & 0xFFF) == 0) Run_limits::safe_point();
      if (kind == nullptr || a != kind_attribute) attr_elements.push_back(Xml::Element("@" + a, {}, {Xml::PCData(v)}));
    }
    // An attribute that the element leaves out takes the value its DTD gives.
    if (given_by_dtd != nullptr) {
      std::unordered_set<std::string_view> written;
      written.reserve(n.attrs.size());
      for (const auto& x : n.attrs) written.insert(x.first);
      for (const auto& [a, v] : *given_by_dtd) {
        if ((++steps & 0xFFF) == 0) Run_limits::safe_point();
        if (!written.contains(a)) attr_elements.push_back(Xml::Element("@" + a, {}, {Xml::PCData(v)}));
      }
    }
    if (attr_elements.size() > 1) in_declared_order(name, e->second, attr_elements);
    nodes content = pointers(attr_elements);
    if (streamed) {
      std::vector<const xml*> front;
      for (const xml& a : attr_elements) front.push_back(&a);
      content = nodes(std::move(front), stream_);
    } else {
      content.reserve(n.attrs.size() + n.children.size());
      // A text of blanks alone (the line break of an empty element written
      // over two lines) is no content where the element takes no text.
      const bool blank_only = n.children.size() == 1 && !n.children.front().is_element() &&
                              all_blank(n.children.front().text()) && !takes_text(e->second);
      if (!blank_only)
        for (const xml& c : n.children) content.push_back(&c);
    }
    // Parts are told by the names as written.
    const bool part = is_part(n.name, parents_.empty() ? nullptr : parents_.back());
    const inside in(parents_, n.name);
    step r;
    {
      const kind_scope k(text_kind_, is_text ? text_kind : nullptr);
      r = decide(e->second, content, 0, depth + 1);
    }
    if (r.t.kind() == tbt_kind::Tag0 && r.t.tag_name() == pcdata_name)
      return {Types::Tag0(name, r.t.tag_tbt()), pos + 1};
    if (content.has(r.rest)) left_over(n, *content[r.rest]);
    // An element that holds a collection of nothing: declared EMPTY (its
    // elements were not written), or its elements parts of their own; or an
    // element declared EMPTY that holds the empty record.
    if (kind != nullptr && kind->kind() == scheme_kind::Coll_s && e->second.kind() == scheme_kind::Empty_s)
      r.t = Types::Coll_t(kind->coll_sym(), kind->coll_elem(), Types::Empty_c);
    else if (kind != nullptr && kind->kind() == scheme_kind::Coll_s && r.t.kind() == tbt_kind::Coll_t)
      r.t = Scheme_util::tbtl2tbt(kind->coll_sym(), kind->coll_elem(), Types_util::tabc_to_list(r.t.coll_contents()));
    if (kind != nullptr && kind->kind() == scheme_kind::Tuple_s && e->second.kind() == scheme_kind::Empty_s)
      r.t = Types::Tuple_t({});
    // A part stands for its content.
    if (part) return {r.t, pos + 1};
    return {Types::Tag0(name, r.t), pos + 1};
  }

  // One element of a repetition; an element without data fails unless it
  // was read from a node of its own (an empty part, an empty element).
  step attempt(const scheme& s, const nodes& l, size_t pos, int depth) {
    step r = decide(s, l, pos, depth);
    if (!tbthasdata(r.t) && (r.rest == pos || drops_all(s))) throw XML_Exception("handle no data");
    return r;
  }

  step handle_coll(Types::collsym c, const scheme& s, const nodes& l, size_t pos, int depth) {
    std::vector<Tabment> elems;
    size_t cur = pos;
    if (c == Types::S1) {
      const nodes::hold back(l, pos);
      try {
        step r = attempt(s, l, pos, depth);
        elems.push_back(std::move(r.t));
        cur = r.rest;
      } catch (const XML_Exception&) {
        elems.clear();
        cur = pos;
      }
    } else if (s.kind() == scheme_kind::Inj && s.inj_name() == pcdata_name) {
      // All or nothing: every remaining node must be text.
      const nodes::hold back(l, pos);
      try {
        do {
          step r = attempt(s, l, cur, depth);
          elems.push_back(std::move(r.t));
          if (r.rest == cur) break;  // no node read: the list is done
          cur = r.rest;
        } while (l.has(cur));
      } catch (const XML_Exception&) {
        elems.clear();
        cur = pos;
      }
    } else {
      // Greedy, as a loop; an element that reads no node ends the run (it
      // would match again and again at the same place).
      for (;;) {
        step r;
        try {
          const nodes::hold back(l, cur);
          r = attempt(s, l, cur, depth);
        } catch (const XML_Exception&) {
          break;
        }
        if (r.rest == cur) break;
        elems.push_back(std::move(r.t));
        cur = r.rest;
      }
    }
    return {Types::Coll_t(c, s, Types_util::tablist_to_tabcontainer(std::move(elems))), cur};
  }

  step handle_tuple(const std::vector<scheme>& l, const nodes& ns, size_t pos, int depth) {
    if (l.empty()) {
      if (ns.has(pos)) throw XML_Exception("handle tuple");
      return {Types::Tuple_t({}), pos};
    }
    std::vector<Tabment> comps;
    comps.reserve(l.size());
    size_t cur = pos;
    for (const scheme& s : l) {
      step r = decide(s, ns, cur, depth);
      comps.push_back(std::move(r.t));
      cur = r.rest;
    }
    return {Types::Tuple_t(std::move(comps)), cur};
  }

  // The first alternative that reads a Tabment other than an empty
  // collection; failing that, the last one that read an empty collection.
  step handle_alternate(const std::vector<scheme>& l, const nodes& ns, size_t pos, int depth) {
    if (!ns.has(pos)) throw XML_Exception("handle alternate no alternates");
    const nodes::hold back(ns, pos);
    std::optional<step> fallback;
    for (const scheme& s : l) {
      step r;
      try {
        r = decide(s, ns, pos, depth);
      } catch (const XML_Exception&) {
        continue;
      }
      if (!is_empty_coll(r.t)) return {Types::Alternate_t(l, std::move(r.t)), r.rest};
      fallback = std::move(r);
    }
    if (!fallback) throw XML_Exception("handle alternate no alternates left");
    return {Types::Alternate_t(l, std::move(fallback->t)), fallback->rest};
  }
};

}  // namespace

Tabment xml2tbt_def1(const xml& root, const element_map& m) {
  if (!root.is_element()) return Types::El_tab(Types::String_v(root.text()));
  nodes one;
  one.push_back(&root);
  return reader(m).decide(Types::Inj(root.name), one, 0, 0).t;
}

Tabment xml2tbt_typed(const xml& root, const element_map& m, const declared_kinds& k, Tab_oper::written_cells* w,
                      const dtd_reading* d) {
  if (!root.is_element()) return Types::El_tab(Value_util::suggested_value(root.text()));
  nodes one;
  one.push_back(&root);
  reader r(m, true, k);
  r.keep_written(w);
  r.take(d);
  return Value_util::timed_typing([&] { return r.decide(Types::Inj(r.element_name(root)), one, 0, 0).t; });
}

Tabment xml2tbt_stream(Xml::child_stream& s, const element_map& m, bool& untyped, const declared_kinds& k,
                       Tab_oper::written_cells* w, const dtd_reading* d) {
  nodes one;
  one.push_back(&s.root());
  reader r(m, s, k);
  r.keep_written(w);
  r.take(d);
  // One timed typing step for the whole pass, as the cells are typed in it.
  Tabment t = Value_util::timed_typing([&] { return r.decide(Types::Inj(r.element_name(s.root())), one, 0, 0).t; });
  untyped = r.untyped();
  return t;
}

// ------------------------------------------------------------ type join

Types::value updateType(const std::string& cell, const Types::value& b) {
  using Types::value_kind;
  const Types::value v = Value_util::suggestType(cell);
  enum r : uint8_t { V, B, BAR, TEXT, WORT, ONR };
  // Rows: the type of v; columns: the type of b; both in the order
  // BAR ZAHL PZAHL RATIO BOOL TEXT WORT ONR.
  static constexpr r table[8][8] = {
      {BAR, TEXT, TEXT, TEXT, TEXT, TEXT, TEXT, TEXT},
      {WORT, V, B, B, WORT, TEXT, WORT, ONR},
      {WORT, V, V, V, WORT, TEXT, WORT, ONR},
      {WORT, V, B, V, WORT, TEXT, WORT, WORT},
      {WORT, WORT, WORT, WORT, B, TEXT, WORT, WORT},
      {TEXT, TEXT, TEXT, TEXT, TEXT, TEXT, TEXT, TEXT},
      {WORT, WORT, WORT, WORT, WORT, TEXT, WORT, WORT},
      {WORT, V, V, WORT, WORT, TEXT, WORT, V},
  };
  switch (table[static_cast<int>(v.kind())][static_cast<int>(b.kind())]) {
    case V:
      return v;
    case B:
      return b;
    case BAR:
      return Types::Bar;
    case TEXT:
      return Types::String_v("");
    case WORT:
      return Types::Stringi_v("");
    case ONR:
      return Types::Onr_v("1");
  }
  return v;
}

}  // namespace Maketbt
