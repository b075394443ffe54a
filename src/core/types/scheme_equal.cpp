// Structural equality of schemes, counted on the model walks' depth guard.

#include "core/types/scheme_equal.hpp"

#include "core/types/model_walk.hpp"

namespace Types_util {

using namespace Types;
using K = scheme_kind;

// Parts are compared by position, so the same alternatives in another order are unequal. Two
// handles on one node are equal at once, without walking the shared parts.
bool equal_s(const scheme& a, const scheme& b) {
  if (a.node() == b.node()) return true;
  if (a.kind() != b.kind()) return false;
  // Taken after the quick answers, so those use up no level; nesting past the limit throws instead
  // of returning false.
  model_walk::Depth_guard g;
  switch (a.kind()) {
    case K::Empty_s:
    case K::Mixe_s:
    case K::Mix_s: return true;
    case K::Inj: return a.inj_name() == b.inj_name();
    case K::Coll_s: return a.coll_sym() == b.coll_sym() && equal_s(a.coll_elem(), b.coll_elem());
    case K::Tuple_s:
    case K::Alternate_s: {
      const std::vector<scheme>& x = a.schemes();
      const std::vector<scheme>& y = b.schemes();
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i)
        if (!equal_s(x[i], y[i])) return false;
      return true;
    }
  }
  return false;
}

}  // namespace Types_util
