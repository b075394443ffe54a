// The components of a tuple as a collection, and tuples freed of their
// inner tags.
#include "core/tab_oper/tuplists.hpp"

#include <string>
#include <utility>
#include <vector>

#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/norm_map.hpp"
#include "core/types/ftag.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/scheme_norm.hpp"

namespace Tab_oper {

using Types::check_depth;
using Types::scheme;
using Types::Tabment;
using Types::tbt_kind;

namespace {

// Whether a tag survives the untag pass (and is kept whole).
using keeps_tag = bool (*)(const Tabment& tag);

bool rgb_tag(const Tabment& t) { return t.tag_name().compare(0, 3, "RGB") == 0; }

bool value_tag(const Tabment& t) {
  const Tabment& x = t.tag_tbt();
  if (x.kind() == tbt_kind::El_tab) return true;
  return x.kind() == tbt_kind::Tag0 && Types_util::is_format_tag(x.tag_name());
}

// Tags that do not survive are replaced by their untagged content; the pass
// enters tuples and removed tags only.
Tabment untag_pass(keeps_tag keep, const Tabment& t, int depth) {
  check_depth(depth, "untagtup_t");
  switch (t.kind()) {
    case tbt_kind::Tuple_t:
      return detail::map_tuple(t, [keep, depth](const Tabment& c) { return untag_pass(keep, c, depth + 1); });
    case tbt_kind::Tag0: return keep(t) ? t : untag_pass(keep, t.tag_tbt(), depth + 1);
    default: return t;
  }
}

// The components of t with nested tuples opened at any depth; t alone when
// it is no tuple.
void flat_components(const Tabment& t, std::vector<Tabment>& out, int depth) {
  check_depth(depth, "untagtup_t");
  if (t.kind() != tbt_kind::Tuple_t) {
    out.push_back(t);
    return;
  }
  for (const Tabment& c : t.tuple()) flat_components(c, out, depth + 1);
}

Tabment untagtup(keeps_tag keep, const Tabment& t) {
  std::vector<Tabment> l;
  flat_components(untag_pass(keep, t, 0), l, 0);
  if (l.size() == 1) return l.front();
  return Types::Tuple_t(std::move(l));
}

}  // namespace

Tabment tup_to_list_t(const Tabment& t) {
  const Tabment u = norm_t(t);
  if (u.kind() != tbt_kind::Tuple_t)
    return Types::Coll_t(Types::List, Tab_tree::type_t(u), Types::One_c(u));
  const scheme s = Tab_tree::type_t(u.tuple().front());
  std::vector<Tabment> kept;
  for (const Tabment& c : u.tuple())
    if (Types_util::equal_s(Tab_tree::type_t(c), s)) kept.push_back(c);
  return Types::Coll_t(Types::List, s, Types_util::tablist_to_tabcontainer(std::move(kept)));
}

Tabment tup_to_any_t(const Tabment& t) {
  if (t.kind() != tbt_kind::Tuple_t)
    return Types::Coll_t(Types::Any, Tab_tree::type_t(t), Types::One_c(t));
  std::vector<scheme> alts;
  for (const Tabment& c : t.tuple()) alts.push_back(Tab_tree::type_t(c));
  return Types::Coll_t(Types::Any, Types::Alternate_s(std::move(alts)),
                       Types_util::tablist_to_tabcontainer(t.tuple().vec()));
}

Tabment untagtup_ohne_rgb_t(const Tabment& t) { return untagtup(rgb_tag, t); }

Tabment untagtup_t(const Tabment& t) { return untagtup(value_tag, t); }

}  // namespace Tab_oper
