// Writer of the "ment" form and of the JSON-like text.
#include "io/tabment2table_ment.hpp"

#include <unordered_map>
#include <vector>

#include "core/maketbt/maketbt.hpp"
#include "core/maketbt/xml.hpp"
#include "core/types/types_print.hpp"
#include "core/types/types_util/contents.hpp"
#include "core/types/types_util/dtd.hpp"
#include "core/types/types_util/numbers.hpp"
#include "core/types/types_util/value_text.hpp"
#include "io/tab_meta.hpp"

namespace Tabment2table {

using namespace Types;

namespace {

// Declared ahead because the helpers below call back into it for nested parts. Callers hand on
// their own depth, and the helper adds one before it descends.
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

// Goes by the element scheme and not by the elements, so an empty collection of single named
// values counts too.
bool atom_elements(const Tabment& t) {
  return t.kind() == tbt_kind::Coll_t && t.coll_scheme().kind() == scheme_kind::Inj;
}

// Only truth values stand bare. An empty text of either text kind becomes null, and every other
// value, numbers included, is put in quotes.
std::string json_value(const value& v) {
  if (v.kind() == value_kind::Bool_v) return v.as_bool() ? "true" : "false";
  if ((v.kind() == value_kind::String_v || v.kind() == value_kind::Stringi_v) && v.as_text().empty())
    return "null";
  return "\"" + Types_util::string_of_value(v) + "\"";
}

std::string json_collection(const Tabment& t, int depth) {
  const tabc& c = t.coll_contents();
  if (t.coll_sym() == S1) {
    if (atom_elements(t)) return "null";
    // An S1 collection that holds an element is written as that element, without brackets; an
    // empty one falls through to "[]".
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
      // The braces enclose name and value pairs only when the components are tagged: NAME with the
      // text Ann beside CITY with Rome gives "NAME":"Ann", "CITY":"Rome" between them.
      return "{\n" + out + "\n}\n";
    }
    case tbt_kind::Coll_t:
      return json_collection(t, depth);
    case tbt_kind::Tag0: {
      const Tabment& x = t.tag_tbt();
      const std::string name = "\"" + t.tag_name() + "\":";
      // Handled here and not in json_collection, so that under a name even an S1 collection of
      // single values keeps its brackets, and an empty one gives [].
      if (atom_elements(x)) return name + " [" + json_elements(x.coll_contents(), depth) + "]\n";
      return name + json_h(x, depth + 1);
    }
    case tbt_kind::Alternate_t:
      break;
  }
  throw Fehler("tbt2json nicht definiert");
}

// The names whose rule says TEXT, WORT or ONR, with the kind of value the
// rule stands for.
std::unordered_map<std::string, value_kind> text_rules(const dtd& d) {
  std::unordered_map<std::string, value_kind> out;
  for (const auto& [n, s] : d) {
    if (s.kind() != scheme_kind::Inj) continue;
    // emplace keeps the first entry, so for a name listed twice in d the earlier of these rules
    // counts.
    if (s.inj_name() == "TEXT") out.emplace(n, value_kind::String_v);
    if (s.inj_name() == "WORT") out.emplace(n, value_kind::Stringi_v);
    if (s.inj_name() == "ONR") out.emplace(n, value_kind::Onr_v);
  }
  return out;
}

// Removes from `rules` every name that holds a value of another kind than
// its rule says, anywhere in t.
void drop_mixed(const Tabment& t, std::unordered_map<std::string, value_kind>& rules, int depth) {
  check_depth(depth, "ment");
  if (rules.empty()) return;
  switch (t.kind()) {
    case tbt_kind::Tuple_t:
      for (const Tabment& c : t.tuple()) drop_mixed(c, rules, depth + 1);
      return;
    case tbt_kind::Coll_t:
      Types_util::tabc_iter([&](const Tabment& e) { drop_mixed(e, rules, depth + 1); }, t.coll_contents());
      return;
    case tbt_kind::Alternate_t:
      drop_mixed(t.alt_tbt(), rules, depth + 1);
      return;
    case tbt_kind::Tag0: {
      // Format tags may stand between the name and its value; they are skipped so that the value
      // is still checked against the rule of the name.
      const Tabment* x = &t.tag_tbt();
      while (x->kind() == tbt_kind::Tag0 && Types_util::is_format_tag(x->tag_name())) x = &x->tag_tbt();
      // Below this name lies no single value, so its own rule is left alone and only the names
      // further down are checked.
      if (x->kind() != tbt_kind::El_tab) {
        drop_mixed(*x, rules, depth + 1);
        return;
      }
      const auto it = rules.find(t.tag_name());
      // One deviating value is enough: the name is struck for good, and later values that fit do
      // not bring it back.
      if (it != rules.end() && it->second != x->el().kind()) rules.erase(it);
      return;
    }
    default:
      return;
  }
}

}  // namespace

// Loosens to Mixe_s each text rule that the values of t contradict: if X has the rule TEXT but one
// X holds an integer, X becomes Mixe_s. Other rules stay as they are.
dtd exact_text_rules(const Tabment& t, dtd d) {
  std::unordered_map<std::string, value_kind> rules = text_rules(d);
  if (rules.empty()) return d;
  // drop_mixed erases from rules, so this copy is needed to tell a struck name from one that never
  // had such a rule.
  const std::unordered_map<std::string, value_kind> all = rules;
  drop_mixed(t, rules, 0);
  for (auto& [n, s] : d)
    if (all.contains(n) && !rules.contains(n)) s = Mixe_s;
  return d;
}

std::string ment_file_text(const Tabment& t) {
  const Tabment root = t.kind() == tbt_kind::Tag0 ? t : Tag0("TABM", t);
  return "<META!\n" + dtd2str(exact_text_rules(root, Types_util::dtd_t(root))) + "!META>\n" +
         Maketbt::tbt2xml_string(root);
}

// A meta word other than "normal", "both" and "only" gives the body alone after two line ends. The
// loosened rules go only into the printed meta text; the XML is built with d itself.
std::string ment_of_tabment(const std::string& meta, const Tabment& t, const dtd&) {
  const Tabment root = t.kind() == tbt_kind::Tag0 ? t : Tag0("TABM", t);
  const dtd d = Types_util::dtd_t(root, true);
  const auto get_dtd = [&] { return dtd2str(exact_text_rules(root, d)); };
  const auto get_prim = [&] { return Xml::to_string_fmt(Maketbt::tbt2xml(root, d)); };
  if (meta == "normal" || meta == "both") return "<META!\n" + get_dtd() + "!META>\n\n" + get_prim();
  if (meta == "only") return get_dtd() + "\n\n";
  return "\n\n" + get_prim();
}

std::string tbt2json(const Tabment& t, const dtd&) { return "\n\n" + json_h(t, 0); }

// Looks through one outer tag at most and accepts only a String_v; a Stringi_v is refused like any
// other value. The second argument is not used.
std::string geo_of_svg(const Tabment& t, const Tabment&) {
  const Tabment& x = t.kind() == tbt_kind::Tag0 ? t.tag_tbt() : t;
  if (x.kind() == tbt_kind::El_tab && x.el().kind() == value_kind::String_v) return x.el().as_text();
  throw Fehler("<geo_of_svg> x: " + Types_print::pptbt(t));
}

}  // namespace Tabment2table
