// Table builders, heading texts of schemes, class operations and the scheme
// table of a dtd.
//
// Class values are plain concatenations of the texts passed in; callers pass
// class texts that begin with a blank (" TBT", " TBT-F TBT"), so values may
// begin with a blank or hold two blanks, and they are kept so. The scheme
// walks here follow names through the rules of a dtd; a dtd made from data
// has no cycle of renaming rules, and for any other the walks stop after as
// many steps as the dtd has rules.
#include "core/types/ftag.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/util/util.hpp"
#include "html/htmlprint.hpp"

namespace Htmlprint {

using namespace Types;

namespace {

// The value of the element's attributes when they are exactly one "class".
std::optional<std::string_view> only_class(const xml_tree& x) {
  // Any further attribute makes the result nullopt, so makeTD and addClass never lose an attribute
  // when they rebuild an element.
  if (x.kind() != xml_kind::Element) return std::nullopt;
  const attribute_list a = x.attrs();
  if (a.size() != 1 || a[0].first != "class") return std::nullopt;
  return a[0].second;
}

bool is_base_type(const std::string& n) {
  for (const std::string& b : base_types())
    if (n == b) return true;
  return false;
}

// Just a tuple gives more than one heading, one per component; nested parts are joined into one
// text. An alternate of (A, B) and C gives the single heading "A, B| C".
std::vector<std::string> heading_list(const scheme& s, int depth) {
  check_depth(depth, "getHeadingOfScheme");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
      return {};
    case scheme_kind::Mixe_s:
      return {"MIXE"};
    case scheme_kind::Mix_s:
      return {"MIX"};
    case scheme_kind::Inj:
      return {s.inj_name()};
    case scheme_kind::Coll_s: {
      const std::string sym = Scheme_util::string_of_coll_sym(s.coll_sym());
      const scheme& e = s.coll_elem();
      if (e.kind() == scheme_kind::Inj) return {e.inj_name() + sym};
      return {"(" + Util::join(heading_list(e, depth + 1), ",") + " " + sym + ")"};
    }
    case scheme_kind::Tuple_s: {
      std::vector<std::string> out;
      for (const scheme& c : s.schemes()) out.push_back(Util::join(heading_list(c, depth + 1), ","));
      return out;
    }
    case scheme_kind::Alternate_s: {
      std::vector<std::string> parts;
      for (const scheme& c : s.schemes()) parts.push_back(Util::join(heading_list(c, depth + 1), ", "));
      return {Util::join(parts, "| ")};
    }
  }
  return {};
}

// The compact scheme text of the scheme table.
std::string compact(const scheme& s, int depth) {
  check_depth(depth, "scheme2pair");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
      return "EMPTY";
    case scheme_kind::Mixe_s:
      return "MIXE";
    case scheme_kind::Mix_s:
      return "MIX";
    case scheme_kind::Inj:
      return s.inj_name();
    case scheme_kind::Coll_s: {
      const std::string sym = Scheme_util::string_of_coll_sym(s.coll_sym());
      const scheme& e = s.coll_elem();
      // The plain name is tested before S1, so S1 over a name gets the usual symbol, while S1 over
      // a tuple of A and B gives "A,B?" without brackets.
      if (e.kind() == scheme_kind::Inj) return e.inj_name() + sym;
      if (s.coll_sym() == S1) return compact(e, depth + 1) + "?";
      return "(" + compact(e, depth + 1) + " " + sym + ")";
    }
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      std::string out;
      const char* sep = s.kind() == scheme_kind::Tuple_s ? "," : "| ";
      for (size_t i = 0; i < s.schemes().size(); ++i) {
        if (i > 0) out += sep;
        out += compact(s.schemes()[i], depth + 1);
      }
      return out;
    }
  }
  return "";
}

// Resolving a scheme through the rules for getBetter: nullopt is the
// base-type signal.
std::optional<scheme> resolve(const dtd& d, const scheme& x, size_t steps) {
  // Names are followed to the structure behind them. With A -> B and B -> a tuple, A gives the
  // tuple. With B -> a base type, the signal makes B return itself, so A gives B, the last name
  // before the base type.
  if (x.kind() != scheme_kind::Inj) return x;
  const std::string& n = x.inj_name();
  if (Value_util::is_value_name(n)) return std::nullopt;
  // A cycle of renaming rules has no structure behind it.
  if (steps > d.size()) return Empty_s;
  const std::optional<scheme> r = resolve(d, getSchemeByName(d, n), steps + 1);
  if (!r) return x;
  // A format tag does not stand in for the name that leads to it, so that name is kept.
  if (r->kind() == scheme_kind::Inj && Types_util::is_format_tag(r->inj_name())) return x;
  return r;
}

}  // namespace

// ------------------------------------------------------------ builders

xml_tree makeTHofString(const std::string& k, const std::string& h) {
  // The heading becomes the first word of the class: "NAME" with " TBT" gives "NAME TBT", where
  // class_word finds NAME again.
  return Element_class("th", h + k, Text(h));
}

xml_tree makeTRofTDs(const std::string& k, std::vector<xml_tree> cells) {
  return Element_class("tr", k, Children(std::move(cells)));
}

namespace {

xml_tree heading_row(const std::string& cls, const std::string& k,
                     const std::vector<std::string>& heads) {
  std::vector<xml_tree> ths;
  ths.reserve(heads.size());
  for (const std::string& h : heads) ths.push_back(makeTHofString(k, h));
  return Element_class("tr", cls, Children(std::move(ths)));
}

}  // namespace

xml_tree makeTableOfTD(const std::string& k, const std::string& p,
                       const std::vector<std::string>& heads,
                       const std::vector<std::vector<xml_tree>>& rows) {
  std::vector<xml_tree> kids;
  kids.reserve(rows.size() + 1);
  kids.push_back(heading_row(p + k, k, heads));
  for (const auto& r : rows) kids.push_back(makeTRofTDs(k, r));
  return Element_class("table", p + k, Children(std::move(kids)));
}

namespace {

// A node of a table's body as a row of the table.
xml_tree body_row(xml_tree b) {
  if (b.is_element("td")) return Element_class("tr", "TBT", std::move(b));
  if (b.is_element("tr")) return b;
  return Element("tr", {}, Element_class("td", "TBT", std::move(b)));
}

}  // namespace

xml_tree makeTableOfTR(collsym c, const std::string& k, const std::string& p, bool heading_flag,
                       const std::vector<std::string>& heads, std::vector<xml_tree> body) {
  // The colour word ends in a blank because p + k is glued straight on: Set with p " TBT-F" and k
  // " TBT" gives "TBTM  TBT-F TBT".
  const char* colour = c == Set ? "TBTM " : c == Bag ? "TBTB " : "";
  std::vector<xml_tree> kids;
  kids.reserve(body.size() + 1);
  // The 2 is glued to the last class of the row: k " TBT" gives " TBT2", while the th cells keep
  // k.
  kids.push_back(heading_row(p + k + (heading_flag ? "2" : ""), k, heads));
  for (xml_tree& b : body) kids.push_back(body_row(std::move(b)));
  return Element_class("table", colour + p + k, Children(std::move(kids)));
}

xml_tree makeTableOfTR_made(collsym c, const std::string& k, const std::string& p, bool heading_flag,
                            const std::vector<std::string>& heads, node_source body) {
  const char* colour = c == Set ? "TBTM " : c == Bag ? "TBTB " : "";
  xml_tree head = heading_row(p + k + (heading_flag ? "2" : ""), k, heads);
  // The closure owns head and body, so it can run after this function has returned. It passes on
  // each row as body yields it, without gathering them in a vector as makeTableOfTR does, and has
  // to yield the same classes and order.
  return Element_class("table", colour + p + k,
                       Children_made([head = std::move(head), body = std::move(body)](const node_sink& sink) {
                         sink(head);
                         body([&sink](xml_tree b) { sink(body_row(std::move(b))); });
                       }));
}

xml_tree makeTD(const std::string& k, const xml_tree& x) {
  if (x.is_element("td")) return x;
  if (x.is_element("table")) {
    // The length test comes first because size() - 5 is unsigned and would wrap for a shorter
    // class.
    if (const auto v = only_class(x); v && v->size() >= 5) {
      // The ending moves from the table to the cell: with k " TBT" a table of class " TBT-F TBT4"
      // becomes a td of class " TBT TBT4" around a table of class " TBT-F".
      const std::string_view suffix = v->substr(v->size() - 5);
      if (suffix == " TBT4" || suffix == " TBT5")
        return Element_class("td", k + std::string(suffix),
                             Element_class("table", v->substr(0, v->size() - 5), x.content()));
    }
  }
  return Element_class("td", k, x);
}

// ------------------------------------------------------------ headings

scheme getSchemeByName(const dtd& d, const std::string& n) {
  // The first rule of that name wins. A missing name gives Empty_s, which callers cannot tell from
  // a rule that holds Empty_s.
  for (const rule& r : d)
    if (r.first == n) return r.second;
  return Empty_s;
}

scheme getBetter(const dtd& d, const scheme& s) {
  const std::optional<scheme> r = resolve(d, s, 0);
  return r ? *r : s;
}

// The dtd is not consulted, so a name in s stays one heading; for the structure behind a name, s
// has to be resolved beforehand, as getBetter does.
std::vector<std::string> getHeadingOfScheme(const dtd&, const scheme& s, const std::string& meta) {
  if (meta != "normal" && meta != "both") return {};
  return heading_list(s, 0);
}

namespace {

scheme scheme_of_tbt(const Tabment& t, int depth) {
  check_depth(depth, "getSchemeOfTbt");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
      return Empty_s;
    case tbt_kind::El_tab:
      return Inj(Types_util::type_v(t.el()));
    case tbt_kind::Tuple_t: {
      std::vector<scheme> l;
      l.reserve(t.tuple().size());
      for (const Tabment& c : t.tuple()) l.push_back(scheme_of_tbt(c, depth + 1));
      return Tuple_s(std::move(l));
    }
    // A collection or an alternate carries its own scheme, so its contents are not walked and an
    // empty collection is described in full too.
    case tbt_kind::Coll_t:
      return Coll_s(t.coll_sym(), t.coll_scheme());
    case tbt_kind::Alternate_t:
      return Alternate_s(t.alt_schemes());
    case tbt_kind::Tag0:
      // Format tags are looked through; any other tag name stands for its whole content.
      if (Types_util::is_format_tag(t.tag_name())) return scheme_of_tbt(t.tag_tbt(), depth + 1);
      return Inj(t.tag_name());
  }
  return Empty_s;
}

}  // namespace

scheme getSchemeOfTbt(const Tabment& t) { return scheme_of_tbt(t, 0); }

bool isSTuple(const dtd& d, const scheme& s) {
  const scheme* x = &s;
  // Declared outside the loop because x points to it from one round to the next.
  scheme next;
  // d.size() + 1 rounds are enough for a chain that uses every rule once; a cycle runs out of
  // rounds and gives false.
  for (size_t steps = 0; steps <= d.size(); ++steps) {
    if (x->kind() == scheme_kind::Tuple_s) return true;
    if (x->kind() != scheme_kind::Inj || is_base_type(x->inj_name())) return false;
    next = getSchemeByName(d, x->inj_name());
    x = &next;
  }
  return false;
}

bool isTuple(const dtd& d, const Tabment& t) {
  const Tabment* x = &t;
  while (x->kind() == tbt_kind::Tag0) x = &x->tag_tbt();
  if (x->kind() == tbt_kind::Tuple_t) return true;
  // An S1 collection is judged by its element scheme, so the answer is the same whether or not it
  // holds an element.
  if (x->kind() == tbt_kind::Coll_t && x->coll_sym() == S1) return isSTuple(d, x->coll_scheme());
  return false;
}

// ------------------------------------------------------------ classes

xml_tree addClass(const std::string& w, const xml_tree& node) {
  const auto v = only_class(node);
  if (!v) return node;
  // The new word goes to the front so that getClass finds it: "c1" before " TBT" gives "c1  TBT".
  // An element with other attributes, or without a class, has already come back unchanged.
  return Element_class(node.name(), w + " " + std::string(*v), node.content());
}

std::vector<xml_tree> numCol(const std::string& stem, int64_t i,
                             const std::vector<xml_tree>& nodes) {
  std::vector<xml_tree> out;
  out.reserve(nodes.size());
  // i grows for each node, also for one that addClass leaves alone, so the number follows the
  // column position: stem "c" and i 1 give c1, c2, c3.
  for (const xml_tree& n : nodes) out.push_back(addClass(stem + std::to_string(i++), n));
  return out;
}

namespace {

template <class List>
std::string class_word(const List& a) {
  // The first class attribute decides: "NAME TBT" gives NAME, " TBT" gives an empty text, a value
  // without a blank raises Not_found, and no class attribute gives "noclass".
  for (size_t i = 0; i < a.size(); ++i) {
    const std::string_view n = a[i].first;
    const std::string_view v = a[i].second;
    if (n != "class") continue;
    const size_t blank = v.find(' ');
    if (blank == std::string_view::npos) throw Not_found();
    return std::string(v.substr(0, blank));
  }
  return "noclass";
}

}  // namespace

std::string getClass(const attributes& a) { return class_word(a); }

std::string getClass(const attribute_list& a) { return class_word(a); }

// ------------------------------------------------------------ scheme table

std::pair<std::string, std::string> scheme2pair(const rule& r) {
  return {r.first, compact(r.second, 0)};
}

// The tag names and their order have to match the scheme in dtd2tbt, which is written out there
// and not derived from these rows.
Tabment make_tup(const std::pair<std::string, std::string>& p) {
  return Tuple_t(
      {Tag0("TAG", El_tab(String_v(p.first))), Tag0("TYPE", El_tab(String_v(p.second)))});
}

Tabment dtd2tbt(const dtd& d) {
  std::vector<Tabment> rows;
  rows.reserve(d.size());
  for (const rule& r : d) rows.push_back(make_tup(scheme2pair(r)));
  return Coll_t(List, Tuple_s({Inj("TAG"), Inj("TYPE")}),
                Types_util::tablist_to_tabcontainer(std::move(rows)));
}

}  // namespace Htmlprint
