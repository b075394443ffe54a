// Writer of the "ment" form and of the JSON-like text.
#include "io/xml/tabment2table_ment.hpp"

#include <optional>
#include <set>
#include <vector>

#include "io/xml/maketbt.hpp"
#include "io/xml/xml.hpp"
#include "core/scheme/scheme_parts.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/value/value_text.hpp"
#include "io/text/tab_meta.hpp"

namespace Tabment2table {

using namespace Types;

namespace {

std::string json_h(const Tabment& t, int depth);

// The texts of the elements in collection order, joined by ", ".
std::string json_elements(const tabc& c, int depth) {
  const std::vector<Tabment> l = Types_util::tabc_to_list(c);
  std::string out;
  for (size_t k = 0; k < l.size(); ++k) {
    if (k > 0) out += ", ";
    out += json_h(l[k], depth + 1);
  }
  return out;
}

bool atom_elements(const Tabment& t) {
  return t.kind() == tbt_kind::Coll_t && t.coll_scheme().kind() == scheme_kind::Inj;
}

std::string json_value(const value& v) {
  if (v.kind() == value_kind::Bool_v) return v.as_bool() ? "true" : "false";
  if ((v.kind() == value_kind::String_v || v.kind() == value_kind::Stringi_v) && v.as_text().empty())
    return "null";
  return "\"" + Value_util::string_of_value(v) + "\"";
}

std::string json_collection(const Tabment& t, int depth) {
  const tabc& c = t.coll_contents();
  if (t.coll_sym() == S1) {
    if (atom_elements(t)) return "null";
    if (c.kind() == tabc_kind::One_c) return json_h(c.one(), depth + 1);
  }
  if (c.kind() == tabc_kind::Empty_c) return "[]";
  if (atom_elements(t)) return "[" + json_elements(c, depth) + "]\n";
  return "[\n" + json_elements(c, depth) + "\n]\n";
}

std::string json_h(const Tabment& t, int depth) {
  check_depth(depth, "tbt2json");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
      return "";
    case tbt_kind::El_tab:
      return json_value(t.el());
    case tbt_kind::Tuple_t: {
      std::string out;
      for (size_t k = 0; k < t.tuple().size(); ++k) {
        if (k > 0) out += ", ";
        out += json_h(t.tuple()[k], depth + 1);
      }
      return "{\n" + out + "\n}\n";
    }
    case tbt_kind::Coll_t:
      return json_collection(t, depth);
    case tbt_kind::Tag0: {
      const Tabment& x = t.tag_tbt();
      const std::string name = "\"" + t.tag_name() + "\":";
      if (atom_elements(x)) return name + " [" + json_elements(x.coll_contents(), depth) + "]\n";
      return name + json_h(x, depth + 1);
    }
    case tbt_kind::Alternate_t:
      break;
  }
  throw Fehler("tbt2json nicht definiert");
}

// The kind of value that a base type name of texts stands for.
std::optional<value_kind> text_kind_of(const std::string& n) {
  if (n == "TEXT") return value_kind::String_v;
  if (n == "WORT") return value_kind::Stringi_v;
  if (n == "ONR") return value_kind::Onr_v;
  return std::nullopt;
}

// Whether the texts written under an element name are of another kind
// than the name's rule (or the value element's own name) says.
bool mixed(const Maketbt::element_text_kinds& k, const std::string& name, value_kind said) {
  const auto it = k.find(name);
  return it != k.end() && (it->second.several || it->second.kind != said);
}

// s with every Inj of one of the names made MIXE.
scheme mixe_inside(const scheme& s, const std::set<std::string>& names, int depth) {
  check_depth(depth, "ment");
  switch (s.kind()) {
    case scheme_kind::Inj:
      return names.contains(s.inj_name()) ? Mixe_s : s;
    case scheme_kind::Coll_s:
      return Coll_s(s.coll_sym(), mixe_inside(s.coll_elem(), names, depth + 1));
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      std::vector<scheme> l;
      for (const scheme& x : s.schemes()) l.push_back(mixe_inside(x, names, depth + 1));
      return s.kind() == scheme_kind::Tuple_s ? Tuple_s(std::move(l)) : Alternate_s(std::move(l));
    }
    default:
      return s;
  }
}

// The rules d made exact for the .ment reader (see ment_file_text), with k
// the kinds of the texts written under d; values_renamed: a value element
// named by a base type is now MIXE, so the XML written under d changes.
dtd exact_rules(dtd d, const Maketbt::element_text_kinds& k, bool& values_renamed) {
  std::set<std::string> mixed_values;
  for (const char* n : {"TEXT", "WORT", "ONR"})
    if (mixed(k, n, *text_kind_of(n))) mixed_values.insert(n);
  values_renamed = false;
  for (auto& [n, s] : d) {
    if (s.kind() == scheme_kind::Inj) {
      if (const std::optional<value_kind> said = text_kind_of(s.inj_name()); said && mixed(k, n, *said)) s = Mixe_s;
      continue;
    }
    if (mixed_values.empty()) continue;
    scheme m = mixe_inside(s, mixed_values, 0);
    if (!Types_util::equal_s(m, s)) {
      s = std::move(m);
      values_renamed = true;
    }
  }
  return d;
}

bool is_mixe(const scheme& s) {
  return s.kind() == scheme_kind::Mixe_s || (s.kind() == scheme_kind::Inj && s.inj_name() == "MIXE");
}

// The elements whose texts carry their kinds one by one (see
// Maketbt::kind_attribute) under the exact rules d: an element whose rule
// says MIXE, and the values between elements named MIXE, where some of
// their texts would read as another kind (the reader types the texts of a
// MIXE by their look). k: the kinds of the texts written under the rules
// before they were made exact.
Maketbt::marked_elements marked_by_rules(const dtd& d, const Maketbt::element_text_kinds& k) {
  const auto misread = [&k](const std::string& n) {
    const auto it = k.find(n);
    return it != k.end() && it->second.misread;
  };
  Maketbt::marked_elements out;
  for (const auto& [n, s] : d)
    if (is_mixe(s) && misread(n)) out.insert(n);
  // The values named MIXE: those so named before, and those of a base
  // type whose texts were of other kinds too (exact_rules renamed them).
  bool values = misread("MIXE");
  for (const char* n : {"TEXT", "WORT", "ONR"}) values = values || (mixed(k, n, *text_kind_of(n)) && misread(n));
  if (values) out.insert("MIXE");
  return out;
}

// The root element of the ment form: t, or t under TABM.
Tabment ment_root(const Tabment& t) { return t.kind() == tbt_kind::Tag0 ? t : Tag0("TABM", t); }

// The XML text of root under its rules without format tags, and the rules
// as the META block states them, made exact: those rules, or the rules
// with format tags where with_ftags.
struct ment_parts {
  dtd meta;
  std::string xml;
};

// Whether the part is the empty tuple below the top of its scheme.
bool empty_tuple_below(const scheme& x, int depth) {
  return depth > 0 && x.kind() == scheme_kind::Tuple_s && x.schemes().empty();
}

// The META line of the empty tuple (an empty record) is a rule with an
// empty right side; inside a scheme text it has no spelling (" l" is no
// scheme), so the form refuses it there.
void refuse_empty_tuples_inside(const dtd& d) {
  for (const auto& [n, s] : d)
    if (Scheme_util::any_part(s, empty_tuple_below, "ment"))
      throw Fehler("Die Form ment kann den Teil " + n + " (Regel " + n + " ! " + Scheme_util::string_of_scheme(s) +
                   ") nicht tragen: er hat leere Tupel (leere Records) unter anderen Teilen");
}

// readable: the text is to read back (a file, or an answer with its META
// block), so names that XML does not take, names of types and empty tuples
// that the META lines cannot state are refused.
ment_parts ment_of(const Tabment& written, bool with_ftags, bool readable) {
  Maketbt::refuse_what_xml_cannot_hold(written, "ment", readable);
  dtd d = Scheme_util::dtd_t(written, true);
  const Tabment root = Maketbt::any_members_described(written, d);
  Maketbt::refuse_mixed_structures(d, "ment");
  if (readable) {
    Maketbt::refuse_names_xml_cannot_hold(d, "ment");
    Maketbt::refuse_type_names(root, d, "ment");
    refuse_empty_tuples_inside(d);
  }
  Maketbt::element_text_kinds k;
  Xml::xml x = Maketbt::tbt2xml(root, d, k, "ment");
  bool renamed = false;
  dtd exact = exact_rules(d, k, renamed);
  const Maketbt::marked_elements marked = marked_by_rules(exact, k);
  if (renamed || !marked.empty()) x = Maketbt::tbt2xml(root, exact, marked, "ment");
  if (with_ftags) exact = exact_rules(Scheme_util::dtd_t(root), k, renamed);
  return {std::move(exact), Xml::to_string_fmt(x)};
}

}  // namespace

std::string ment_file_text(const Tabment& t) {
  const Tabment root = ment_root(t);
  const ment_parts m = ment_of(root, true, true);
  return "<META!\n" + dtd2str(m.meta) + "!META>\n" + m.xml;
}

std::string ment_of_tabment(const std::string& meta, const Tabment& t, const dtd&) {
  const ment_parts m = ment_of(ment_root(Maketbt::without_name_of_a_column(t)), false, meta == "normal" || meta == "both");
  if (meta == "normal" || meta == "both") return "<META!\n" + dtd2str(m.meta) + "!META>\n\n" + m.xml;
  if (meta == "only") return dtd2str(m.meta) + "\n\n";
  return "\n\n" + m.xml;
}

std::string tbt2json(const Tabment& t, const dtd&) { return "\n\n" + json_h(t, 0); }

std::string geo_of_svg(const Tabment& t, const Tabment&) {
  const Tabment& x = t.kind() == tbt_kind::Tag0 ? t.tag_tbt() : t;
  if (x.kind() == tbt_kind::El_tab && x.el().kind() == value_kind::String_v) return x.el().as_text();
  throw Fehler("<geo_of_svg> x: " + Types_print::pptbt(t));
}

}  // namespace Tabment2table
