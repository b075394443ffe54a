// Writer of the "ment" form and of the JSON-like text.
#include "io/tabment2table_ment.hpp"

#include <vector>

#include "core/maketbt/maketbt.hpp"
#include "core/maketbt/xml.hpp"
#include "core/types/types_print.hpp"
#include "core/types/types_util/contents.hpp"
#include "core/types/types_util/dtd.hpp"
#include "core/types/types_util/value_text.hpp"
#include "io/tab_meta.hpp"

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
  return "\"" + Types_util::string_of_value(v) + "\"";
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

}  // namespace

std::string ment_of_tabment(const std::string& meta, const Tabment& t, const dtd&) {
  const Tabment root = t.kind() == tbt_kind::Tag0 ? t : Tag0("TABM", t);
  const dtd d = Types_util::dtd_t(root, true);
  const auto get_dtd = [&] { return dtd2str(d); };
  const auto get_prim = [&] { return Xml::to_string_fmt(Maketbt::tbt2xml(root, d)); };
  if (meta == "normal" || meta == "both") return "<META!\n" + get_dtd() + "!META>\n\n" + get_prim();
  if (meta == "only") return get_dtd() + "\n\n";
  return "\n\n" + get_prim();
}

std::string tbt2json(const Tabment& t, const dtd&) { return "\n\n" + json_h(t, 0); }

std::string geo_of_svg(const Tabment& t, const Tabment&) {
  const Tabment& x = t.kind() == tbt_kind::Tag0 ? t.tag_tbt() : t;
  if (x.kind() == tbt_kind::El_tab && x.el().kind() == value_kind::String_v) return x.el().as_text();
  throw Fehler("<geo_of_svg> x: " + Types_print::pptbt(t));
}

}  // namespace Tabment2table
