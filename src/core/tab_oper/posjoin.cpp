// The positional join.
#include "core/tab_oper/posjoin.hpp"

#include <algorithm>

#include "core/types/cmp_tab.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_forget.hpp"

namespace Tab_oper {

using namespace Types;

// Joins tables by position. posjoin_t peels the tags off both operands, then zips two collections,
// puts other pairs into a tuple, or returns one side when the other is Empty_t; dposjoin_t folds
// it over the components of a tuple.
Tabment posjoin_t(const Tabment& x0, const Tabment& y0) {
  Tabment x = x0;
  Tabment y = y0;
  for (;;) {
    while (x.kind() == tbt_kind::Tag0) x = x.tag_tbt();
    if (y.kind() == tbt_kind::Tag0) {
      y = y.tag_tbt();
      continue;
    }
    if (x.kind() == tbt_kind::Coll_t) {
      if (y.kind() == tbt_kind::Empty_t) return x;
      if (y.kind() != tbt_kind::Coll_t) return Tuple_t({x, y});
      const collsym c = x.coll_sym();
      tabc k1 = x.coll_contents();
      tabc k2 = y.coll_contents();
      const int64_t p = Cmp_tab::tabc_len(k1);
      const int64_t q = Cmp_tab::tabc_len(k2);
      // The longer side is cut first so that the pairing gets equal lengths: with p = 3 and q = 2,
      // k1 loses its third element.
      if (p > q) k1 = Types_util::tabc_nths(k1, q, c);
      if (q > p) k2 = Types_util::tabc_nths(k2, p, c);
      const tabc pairs = Types_util::tabc_map2_cont(Scheme_util::pair_t, c, k1, k2);
      return Coll_t(c, Scheme_util::pair_s(x.coll_scheme(), y.coll_scheme()), pairs);
    }
    if (x.kind() == tbt_kind::Empty_t) return y;
    if (y.kind() == tbt_kind::Empty_t) return x;
    return Tuple_t({x, y});
  }
}

Tabment dposjoin_t(const Tabment& t) {
  if (t.kind() != tbt_kind::Tuple_t || t.tuple().empty()) return t;
  Tabment acc = t.tuple().front();
  // Each result is the left operand of the next join, so lists of 4, 3 and 2 elements shrink to 3
  // and then 2.
  for (std::size_t i = 1; i < t.tuple().size(); ++i) acc = posjoin_t(acc, t.tuple()[i]);
  return acc;
}

}  // namespace Tab_oper
