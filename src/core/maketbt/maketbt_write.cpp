// The XML and DTD writer.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "core/maketbt/maketbt.hpp"
#include "core/types/ftag.hpp"
#include "core/types/types_print.hpp"
#include "core/types/types_util/contents.hpp"
#include "core/types/types_util/dtd.hpp"
#include "core/types/types_util/numbers.hpp"
#include "core/util/raisers.hpp"
#include "core/util/trace.hpp"

namespace Maketbt {

using Types::scheme;
using Types::scheme_kind;
using Types::Tabment;
using Types::tbt_kind;
using Types::value_kind;
using pk = xml_piece::kind_t;

namespace {

// Turns a Tabment into XML text and its scheme into a DTD. The recursive walk in pieces gives each
// node as a loose piece (text, attribute, node or list), since a child cannot know whether it ends
// as an attribute or as content. The enclosing tag, or tbt2xml at the root, settles that, with
// handle_mix sorting lists into attributes and children. On the DTD side content_of_scheme reduces
// a scheme to particles and attributes, from which scheme2dtd makes the declarations of a rule.
// xml_of_tabment and tbt2dtdxml put both halves together, so the root name and the @ rules must
// agree between them.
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

// One setting that differs is enough to send a float through string_of_fmt_val instead of the
// all-digits text.
bool default_format(const Ftag::format_config& f) {
  return !f.apo && !f.round_mant && !f.trunc_precision && !f.float_style;
}

std::string value_text(const Ftag::format_config& f, const Types::value& v) {
  switch (v.kind()) {
    case value_kind::Bar:
      return "|";
    case value_kind::Float_v:
      // Without a format the float must read back as the same number, so it takes the round-trip
      // text. A format that was asked for may drop digits.
      if (default_format(f)) return float_text_all_digits(v.as_float());
      return Ftag::string_of_fmt_val(f, v);
    case value_kind::Int_v:
      return Ftag::string_of_fmt_val(f, v);
    // The format is applied to numerator and denominator separately, so 3 and 4 give 3/4 and a
    // format that changes integers changes both sides.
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

xml_piece pieces(const Ftag::format_config& f, const Tabment& t, int depth);

}  // namespace

std::string float_text_all_digits(double d) {
  const std::string twelve = Ftag::string_of_fmt_val(Ftag::empty_format_config(), Types::Float_v(d));
  // The usual text is kept whenever strtod reads the same double back from it. Infinities and NaN
  // leave here too: NaN never equals itself, and neither has digits for the code below to split.
  if (!std::isfinite(d) || std::strtod(twelve.c_str(), nullptr) == d) return twelve;
  char buf[64];
  // Without a precision, to_chars writes the shortest text that reads back as d, for example
  // 0.30000000000000004 for the sum of 0.1 and 0.2. It writes no terminating zero, so the length
  // is taken from r.ptr.
  const auto r = std::to_chars(buf, buf + sizeof buf, d);
  const std::string t(buf, static_cast<size_t>(r.ptr - buf));
  const size_t e = t.find('e');
  std::string mant = t.substr(0, e);
  // The mantissa gets a point even when it has no fraction, so 1 becomes 1. and stays recognisable
  // as a float.
  if (mant.find('.') == std::string::npos) mant += '.';
  if (e == std::string::npos) return mant;
  // The exponent as the system writes it: a sign and three digits at least.
  std::string exp = t.substr(e + 1);
  // The sign is taken off before the zeros go in, otherwise they would land in front of it. From
  // e-05 the sign is kept as -, 05 is padded to 005, and the result ends in e-005.
  const char sign = exp.front() == '-' ? '-' : '+';
  if (exp.front() == '-' || exp.front() == '+') exp.erase(0, 1);
  while (exp.size() < 3) exp.insert(0, "0");
  return mant + "e" + sign + exp;
}

namespace {

// The element of a non-format tag, built from the piece of its content.
Xml::xml element_of(const std::string& name, xml_piece r) {
  switch (r.kind) {
    case pk::Piece_attr:
      return Xml::Element(name, {{r.name, r.text}}, {});
    case pk::Piece_node:
      return Xml::Element(name, {}, {std::move(r.node)});
    case pk::Piece_text:
      return Xml::Element(name, {}, {Xml::PCData(std::move(r.text))});
    // Only a list can hold attributes and children at once, so this is the one case that needs
    // handle_mix. The other pieces fit the constructor directly.
    case pk::Piece_list: {
      mix m = handle_mix(r.list);
      return Xml::Element(name, std::move(m.attrs), std::move(m.children));
    }
  }
  return Xml::Element(name, {}, {});
}

xml_piece tag_pieces(const Ftag::format_config& f, const std::string& name, const Tabment& t,
                     int depth) {
  // A format tag leaves no element behind: its content takes its place, written with the changed
  // format.
  if (Types_util::is_format_tag(name)) {
    // The format applies below this tag only; siblings keep theirs.
    Ftag::format_config g = Ftag::clone_fmt(f);
    Ftag::adjust_fmt_ftag(g, name);
    return pieces(g, t, depth + 1);
  }
  // The content of an ordinary tag starts again from the empty format, so a format tag set further
  // out does not reach through it.
  xml_piece r = pieces(Ftag::empty_format_config(), t, depth + 1);
  if (name.empty()) bad_name();
  // A name such as @id becomes the attribute id of the enclosing element. An attribute holds one
  // text only, so the content has to arrive as Piece_text. An empty table does too and gives an
  // empty value.
  if (name.front() == '@') {
    if (r.kind == pk::Piece_text) return piece_attr(name.substr(1), std::move(r.text));
    return piece_attr(name, "ERROR");
  }
  // A name ending in @ marks bare text: the tag itself vanishes and its content stands directly
  // among the children of the enclosing element.
  if (name.back() == '@') {
    if (r.kind == pk::Piece_text) return piece_node(Xml::PCData(std::move(r.text)));
    return piece_node(Xml::PCData("ERROR"));
  }
  return piece_node(element_of(name, std::move(r)));
}

// The depth grows by one at each recursive call, through tag_pieces as well, so that check_depth
// sees the real nesting. A new recursive case must pass it on in the same way.
xml_piece pieces(const Ftag::format_config& f, const Tabment& t, int depth) {
  Types::check_depth(depth, "tbt2xml");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
      return piece_text("");
    case tbt_kind::El_tab:
      return piece_text(value_text(f, t.el()));
    // A tuple gives a list even with one member or none. It is not flattened here, because
    // handle_mix walks nested lists later.
    case tbt_kind::Tuple_t: {
      std::vector<xml_piece> l;
      l.reserve(t.tuple().size());
      for (const Tabment& c : t.tuple()) l.push_back(pieces(f, c, depth + 1));
      return piece_list(std::move(l));
    }
    case tbt_kind::Coll_t:
      return piece_list(Types_util::tabc_map(
          [&](const Tabment& e) { return pieces(f, e, depth + 1); }, t.coll_contents()));
    // The chosen alternative is written without any mark of its own, and the format in force
    // outside is not handed down to it.
    case tbt_kind::Alternate_t:
      return pieces(Ftag::empty_format_config(), t.alt_tbt(), depth + 1);
    case tbt_kind::Tag0:
      return tag_pieces(f, t.tag_name(), t.tag_tbt(), depth);
  }
  return piece_text("");
}

}  // namespace

mix handle_mix(const std::vector<xml_piece>& l) {
  mix m;
  // A stack of (list, position): nested piece lists are walked in place.
  std::vector<std::pair<const std::vector<xml_piece>*, size_t>> work{{&l, 0}};
  while (!work.empty()) {
    // These references point into work, so a growing or shrinking stack invalidates them. The
    // position is therefore advanced before the switch, and neither name is used after a push or a
    // pop.
    auto& [list, i] = work.back();
    if (i >= list->size()) {
      work.pop_back();
      continue;
    }
    // The order of the walk is kept within attributes and within children, but not between them:
    // text, attribute, node gives one attribute and two children.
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
        // Only a pointer is stored, which holds because l is not changed during the walk. The
        // explicit stack keeps long chains of nested lists off the call stack.
        work.emplace_back(&p.list, 0);
        break;
    }
  }
  return m;
}

xml_piece tbt2pieces(const Tabment& t) { return pieces(Ftag::empty_format_config(), t, 0); }

// An XML document has exactly one root element. A single node can be that root itself; loose text,
// an attribute or a list needs TABM around it.
Xml::xml tbt2xml(const Tabment& t) {
  xml_piece p = pieces(Ftag::empty_format_config(), t, 0);
  switch (p.kind) {
    case pk::Piece_node:
      return std::move(p.node);
    case pk::Piece_attr:
      return Xml::Element("TABM", {{p.name, p.text}}, {});
    case pk::Piece_list: {
      mix m = handle_mix(p.list);
      return Xml::Element("TABM", std::move(m.attrs), std::move(m.children));
    }
    case pk::Piece_text:
      return Xml::Element("TABM", {}, {Xml::PCData(std::move(p.text))});
  }
  return Xml::Element("TABM", {}, {});
}

std::string tbt2xml_string(const Tabment& t) { return Xml::to_string_fmt(tbt2xml(t)); }

std::string get_root(const Tabment& t) {
  const Tabment* x = &t;
  // Format tags write no element, so the search passes through them to the first tag that does.
  // The name goes into the DOCTYPE.
  while (x->kind() == tbt_kind::Tag0) {
    if (!Types_util::is_format_tag(x->tag_name())) return x->tag_name();
    x = &x->tag_tbt();
  }
  return "TABM";
}

// ------------------------------------------------------------ DTD writer

namespace {

// The particles and attributes (name with "@", required) of a scheme.
struct content {
  // content_of_scheme puts at most one particle here, as tuples and alternatives wrap theirs in a
  // single group. That is why callers take front() after testing for empty.
  std::vector<Xml::dtd_child> particles;
  std::vector<std::pair<std::string, bool>> attrs;
};

content content_of_scheme(const scheme& s, int depth) {
  Types::check_depth(depth, "scheme2dtd");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
      return {};
    case scheme_kind::Mixe_s:
      return {{Xml::DTDPCData()}, {}};
    case scheme_kind::Mix_s:
      // A mixed scheme has no content model here. It is printed before the throw because the
      // message does not carry it.
      Trace::out_text() << "scheme: " << Types_print::ppscheme(s) << std::endl;
      throw Velk::Fehler("::handle");
    case scheme_kind::Inj: {
      const std::string& n = s.inj_name();
      // The name decides as in tag_pieces: @id is a required attribute, B@ and the value names are
      // character data, and another name refers to an element.
      if (n.empty()) bad_name();
      if (n.front() == '@') return {{}, {{n, true}}};
      if (n.back() == '@' || Types_util::is_value_name(n)) return {{Xml::DTDPCData()}, {}};
      return {{Xml::DTDTag(n)}, {}};
    }
    case scheme_kind::Coll_s: {
      content e = content_of_scheme(s.coll_elem(), depth + 1);
      if (s.coll_sym() == Types::S1) {
        if (e.particles.empty()) {
          // Under an optional collection an attribute may be absent, so a lone @id changes from
          // required to implied.
          for (auto& a : e.attrs) a.second = false;
          return e;
        }
        return {{Xml::DTDOptional(std::move(e.particles.front()))}, std::move(e.attrs)};
      }
      // A collection of elements that give no particles holds nothing the
      // XML shows; a collection of collections is one run of their
      // elements (a repetition of a repetition is no content model).
      if (e.particles.empty()) return {{}, std::move(e.attrs)};
      Xml::dtd_child first = std::move(e.particles.front());
      // The wrappers are taken off before the new repetition goes on. For a collection of
      // collections of A the inner result A* is reduced to A and then becomes A*, not (A*)*.
      while (first.kind == Xml::dtd_child::kind_t::ZeroOrMore || first.kind == Xml::dtd_child::kind_t::Optional) {
        // The inner particle is owned by first.parts, so it is moved out to a local before first
        // is overwritten.
        Xml::dtd_child inner = std::move(first.parts.front());
        first = std::move(inner);
      }
      return {{Xml::DTDZeroOrMore(std::move(first))}, std::move(e.attrs)};
    }
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      const bool tuple = s.kind() == scheme_kind::Tuple_s;
      std::vector<Xml::dtd_child> parts;
      std::vector<std::pair<std::string, bool>> attrs;
      for (const scheme& c : s.schemes()) {
        content cc = content_of_scheme(c, depth + 1);
        // The particles of all members are gathered in scheme order, which in a tuple is the order
        // the DTD demands of the elements.
        for (auto& p : cc.particles) parts.push_back(std::move(p));
        if (tuple)
          for (auto& a : cc.attrs) attrs.push_back(std::move(a));
      }
      if (tuple) return {{Xml::DTDChildren(std::move(parts))}, std::move(attrs)};
      return {{Xml::DTDChoice(std::move(parts))}, {}};
    }
  }
  return {};
}

// The attribute declaration of an "@" name.
Xml::dtd_item make_attr(const std::string& element, const std::string& at, bool required) {
  Xml::dtd_item d;
  d.kind = Xml::dtd_item::kind_t::Attribute;
  d.element = element;
  // Cutting one character is enough, since content_of_scheme records only names that begin with @.
  d.attribute = at.substr(1);
  d.attr_type = "CDATA";
  d.def.kind =
      required ? Xml::dtd_attr_default::kind_t::Required : Xml::dtd_attr_default::kind_t::Implied;
  return d;
}

}  // namespace

std::vector<Xml::dtd_item> scheme2dtd(const Types::rule& r) {
  std::string name = r.first;
  const scheme& s = r.second;
  if (name.empty()) bad_name();
  // Such names never appear as elements. They are declared through the element that contains them,
  // as an attribute or as character data.
  if (name.front() == '@' || name.back() == '@') return {};
  if (name == "TABMENT") {
    // The root rule names the document element, unless the table is a
    // single value: that is written as the text of TABM.
    if (s.kind() == scheme_kind::Inj && !Types_util::is_value_name(s.inj_name()) && s.inj_name() != "MIXE") return {};
    name = "TABM";
  }
  content c = content_of_scheme(s, 0);
  // An element without content (an empty table, an empty tuple) is
  // declared EMPTY, so that the reader knows it.
  Xml::dtd_item e;
  e.kind = Xml::dtd_item::kind_t::Element;
  e.element = name;
  if (c.particles.empty()) {
    e.content.kind = Xml::dtd_element_type::kind_t::Empty;
  } else {
    e.content.kind = Xml::dtd_element_type::kind_t::Child;
    e.content.child = std::move(c.particles.front());
  }
  std::vector<Xml::dtd_item> out{std::move(e)};
  // The attributes belong to the element just declared. A rule X over the tuple @id, B gives the
  // element X first and then its attribute id.
  for (const auto& [a, req] : c.attrs) out.push_back(make_attr(name, a, req));
  return out;
}

std::string schemelist2dtd(const Types::dtd& d) {
  std::string out;
  bool first = true;
  for (const Types::rule& r : d) {
    // A rule may give no items at all, so first spans all rules; a separator tied to the rule
    // would leave blank lines.
    for (const Xml::dtd_item& item : scheme2dtd(r)) {
      if (!first) out += '\n';
      first = false;
      out += Xml::to_string_dtd_item(item);
    }
  }
  return out;
}

std::string xmldtd_of_dtd(const Types::dtd& d, const std::string& root) {
  return "<!DOCTYPE " + root + " [" + schemelist2dtd(d) + "\n]>\n";
}

// The XML declaration names the encoding of the bytes written: UTF-8.
static const char* const xml_head = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";

std::string xml_of_tabment(const std::string& mode, const Tabment& t) {
  // Mode no writes the data alone, only writes the head alone, and another value writes both.
  if (mode == "no") return "\n\n" + tbt2xml_string(t);
  // A single value is written by tbt2xml as text inside TABM, so it gets a small dtd with a rule
  // for TABM instead of one derived from the table.
  Types::dtd d = t.kind() == tbt_kind::El_tab
                     ? Types::dtd{{"TABMENT", Types::Inj("TAB")}, {"TABM", Types::Inj("TEXT")}}
                     : Types_util::dtd_t(t, true);
  const std::string head = xml_head + xmldtd_of_dtd(d, get_root(t));
  if (mode == "only") return head + "\n\n";
  return head + "\n" + tbt2xml_string(t);
}

// An untagged Tabment is written under the root TABM, which its dtd's root
// rule describes (declaring TABM as text alone would write a table the
// reader cannot take back).
std::string tbt2dtdxml(const Tabment& t, const Types::dtd& d) {
  const std::string root = t.kind() == tbt_kind::Tag0 ? t.tag_name() : "TABM";
  Types::dtd used = d;
  // The first rule is renamed on the copy, as d belongs to the caller. Left as TABMENT, a rule
  // whose scheme is one element name would make scheme2dtd declare nothing for the root.
  if (root == "TABM") {
    if (used.empty()) used = {{"TABM", Types::Inj("TEXT")}};
    else used.front().first = "TABM";
  }
  return xmldtd_of_dtd(used, root) + tbt2xml_string(t);
}

}  // namespace Maketbt
