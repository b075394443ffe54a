// Percentages.
#include "core/tab_oper/percent.hpp"

#include <cstddef>
#include <vector>

#include "core/tab_oper/add.hpp"
#include "core/tab_oper/arith.hpp"
#include "core/util/raisers.hpp"

namespace Tab_oper {

using namespace Types;

namespace {

// Computes percentages by turning p into p / 100 in quota and multiplying or dividing with the
// Tabment arithmetic. The functions that build a factor from 1.0 hand their formula to paired,
// which splits matching tuples and applies it at the leaves; prozent_t makes a single product of
// the whole operands.
const Tabment& hundred() {
  static const Tabment t = El_tab(Float_v(100.0));
  return t;
}

const Tabment& one() {
  static const Tabment t = El_tab(Float_v(1.0));
  return t;
}

Tabment quota(const Tabment& p) { return Tab_oper::div_t(p, hundred()); }

// The components of a tuple, or of a tuple under one tag; none otherwise.
const Types::tuple_members* components(const Tabment& t) {
  if (t.kind() == tbt_kind::Tuple_t) return &t.tuple();
  if (t.kind() == tbt_kind::Tag0 && t.tag_tbt().kind() == tbt_kind::Tuple_t)
    return &t.tag_tbt().tuple();
  return nullptr;
}

// The formula on a and p, or on each pair of components of two tuples.
template <class F>
Tabment paired(const Tabment& a, const Tabment& p, const F& formula, int depth) {
  check_depth(depth, "prozent_t");
  const auto* as = components(a);
  const auto* ps = components(p);
  // One tuple against a single percentage is not split here: the formula gets both whole.
  if (as == nullptr || ps == nullptr) return formula(a, p);
  // The loop below indexes both tuples by the length of the first, so unequal lengths must stop
  // here.
  if (as->size() != ps->size()) Raise::list_map2();
  std::vector<Tabment> l;
  l.reserve(as->size());
  for (std::size_t i = 0; i < as->size(); ++i)
    l.push_back(paired((*as)[i], (*ps)[i], formula, depth + 1));
  return Tuple_t(std::move(l));
}

}  // namespace

Tabment prozent_t(const Tabment& a, const Tabment& p) { return mult_t(a, quota(p)); }

Tabment plusprozent_t(const Tabment& a, const Tabment& p) {
  return paired(
      a, p, [](const Tabment& x, const Tabment& q) { return mult_t(x, plus_t(one(), quota(q))); },
      0);
}

Tabment minusprozent_t(const Tabment& a, const Tabment& p) {
  return paired(
      a, p, [](const Tabment& x, const Tabment& q) { return mult_t(x, minus_t(one(), quota(q))); },
      0);
}

Tabment net_t(const Tabment& a, const Tabment& p) {
  return paired(
      a, p,
      [](const Tabment& x, const Tabment& q) {
        // A gross 119 at 19 percent is divided by 1.19, giving about 100.
        return Tab_oper::div_t(x, plus_t(one(), quota(q)));
      },
      0);
}

}  // namespace Tab_oper
