// The structure walk shared by the text, number-extraction and mathematical
// operators: a function on every atom, a rule on the element scheme of every
// collection, everything else kept in shape. Internal to those operators.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "core/types/types.hpp"
#include "core/types/contents.hpp"

namespace Tab_oper::text_walk {

using atom_fn = std::function<Types::Tabment(const Types::Tabment&)>;
using scheme_fn = std::function<Types::scheme(const Types::scheme&)>;

// How a walk treats a tag whose walked content is Empty_t.
enum class empty_tag { keep, drop };

struct rules {
  atom_fn atom;         // on every El_tab
  scheme_fn elem = {};  // on the element scheme of a collection; kept when unset
  empty_tag tags = empty_tag::keep;
  const char* who = "text walk";  // named when the data is too deep
};

// Empty_t stays; an atom gives r.atom; a tuple its walked components; a
// collection its symbol, the rewritten element scheme and its walked
// elements (sets and bags rebuilt in the Tabment order); an alternate its
// schemes around the walked choice; a tag its name around the walked
// content (or Empty_t for an Empty_t content under empty_tag::drop). Parts
// that do not change are shared.
inline Types::Tabment walk(const rules& r, const Types::Tabment& t, int depth = 0) {
  using Types::tbt_kind;
  Types::check_depth(depth, r.who);
  switch (t.kind()) {
    case tbt_kind::Empty_t: return t;
    case tbt_kind::El_tab: return r.atom(t);
    case tbt_kind::Tuple_t: {
      std::vector<Types::Tabment> out;
      out.reserve(t.tuple().size());
      bool same = true;
      for (const Types::Tabment& c : t.tuple()) {
        out.push_back(walk(r, c, depth + 1));
        same = same && out.back().node() == c.node();
      }
      return same ? t : Types::Tuple_t(std::move(out));
    }
    case tbt_kind::Coll_t: {
      const Types::scheme e = r.elem ? r.elem(t.coll_scheme()) : t.coll_scheme();
      const Types_util::Tfun f = [&r, depth](const Types::Tabment& x) { return walk(r, x, depth + 1); };
      return Types::Coll_t(t.coll_sym(), e, Types_util::tabc_map_cont(f, t.coll_sym(), t.coll_contents()));
    }
    case tbt_kind::Alternate_t: {
      const Types::Tabment x = walk(r, t.alt_tbt(), depth + 1);
      return x.node() == t.alt_tbt().node() ? t : Types::Alternate_t(t.alt_schemes(), x);
    }
    case tbt_kind::Tag0: {
      const Types::Tabment x = walk(r, t.tag_tbt(), depth + 1);
      if (r.tags == empty_tag::drop && x.kind() == tbt_kind::Empty_t) return Types::Empty_t;
      return x.node() == t.tag_tbt().node() ? t : Types::Tag0(t.tag_name(), x);
    }
  }
  return t;
}

// Looks through every Tag0 around t.
inline const Types::Tabment& untag_all(const Types::Tabment& t) {
  const Types::Tabment* p = &t;
  while (p->kind() == Types::tbt_kind::Tag0) p = &p->tag_tbt();
  return *p;
}

}  // namespace Tab_oper::text_walk
