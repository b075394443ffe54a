// Whether some part of a scheme is of a kind a caller asks about: the one
// walk over a scheme's collections, tuples and alternates (tags are not
// followed into their rules) that the writers' checks share.
#pragma once

#include "core/types/types.hpp"
#include "core/util/depth_guard.hpp"

namespace Scheme_util {

// Whether p(part, depth) holds for s (depth 0) or a part below it; `who`
// names the walk when the scheme is too deep.
template <class P>
bool any_part(const Types::scheme& s, const P& p, const char* who, int depth = 0) {
  Depth_guard::check(depth, who);
  if (p(s, depth)) return true;
  switch (s.kind()) {
    case Types::scheme_kind::Coll_s:
      return any_part(s.coll_elem(), p, who, depth + 1);
    case Types::scheme_kind::Tuple_s:
    case Types::scheme_kind::Alternate_s:
      for (const Types::scheme& c : s.schemes())
        if (any_part(c, p, who, depth + 1)) return true;
      return false;
    default:
      return false;
  }
}

}  // namespace Scheme_util
