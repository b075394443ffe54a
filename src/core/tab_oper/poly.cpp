// Polynomial evaluation and the range test.
#include "core/tab_oper/poly.hpp"

#include <optional>
#include <vector>

#include "core/tab_oper/add.hpp"
#include "core/tab_oper/arith.hpp"
#include "core/tab_oper/compare.hpp"
#include "core/tab_oper/logic.hpp"
#include "core/tab_oper/norm_map.hpp"
#include "core/tab_oper/seq_detail.hpp"

namespace Tab_oper {

using namespace Types;

namespace {

// Applies a numeric computation to the numbers inside a Tabment and rebuilds the structure around
// them. poly_walk evaluates one shared Polynomial at each number it meets; inside_walk replaces a
// number by the outcome of two comparisons. Both recurse through the mappers in detail and pass a
// growing depth to check_depth.
bool is_number(const value& v, bool ratios) {
  return v.kind() == value_kind::Int_v || v.kind() == value_kind::Float_v ||
         (ratios && v.kind() == value_kind::Ratio_v);
}

// The coefficients of a polynomial, read once when the first number is met.
class Polynomial {
 public:
  explicit Polynomial(const Tabment& c) : c_(c) {}

  Tabment at(const Tabment& x) {
    const std::vector<Tabment>& e = coefficients();
    Tabment acc = e.front();
    // Coefficients 2, 3, 4 at x = 5 start with 2, then give 2 * 5 + 3 = 13 and 13 * 5 + 4 = 69.
    for (std::size_t i = 1; i < e.size(); ++i) acc = plus_t(mult_t(acc, x), e[i]);
    return acc;
  }

 private:
  const std::vector<Tabment>& coefficients() {
    // Reading waits for the first number, so bad coefficients go unnoticed when x holds none;
    // later numbers reuse the stored vector.
    if (e_) return *e_;
    const Tabment c = seq_detail::untag_around(c_);
    if (c.kind() != tbt_kind::Coll_t || c.coll_sym() != List)
      throw Fehler("polynom_t nicht definiert");
    const tabc& t = c.coll_contents();
    if (t.kind() == tabc_kind::One_c) return e_.emplace(1, t.one());
    if (t.kind() == tabc_kind::List_c) return e_.emplace(t.list().elems);
    // Contents such as Empty_c fail here, before at takes the front element.
    throw Fehler("polynom_t nicht definiert");
  }

  Tabment c_;
  std::optional<std::vector<Tabment>> e_;
};

Tabment poly_walk(const Tabment& x, Polynomial& p, int depth) {
  check_depth(depth, "polynom_t");
  const auto below = [&](const Tabment& y) { return poly_walk(y, p, depth + 1); };
  switch (x.kind()) {
    case tbt_kind::Empty_t:
      return x;
    case tbt_kind::El_tab:
      return is_number(x.el(), true) ? p.at(x) : x;
    case tbt_kind::Tuple_t:
      return detail::map_tuple(x, below);
    case tbt_kind::Coll_t:
      return detail::map_coll(x, x.coll_scheme(), below);
    case tbt_kind::Alternate_t:
      return detail::with_alt(x, below(x.alt_tbt()));
    case tbt_kind::Tag0:
      return detail::with_tag(x, below(x.tag_tbt()));
  }
  return x;
}

Tabment inside_walk(const Tabment& x, const Tabment& lo, const Tabment& hi, int depth) {
  check_depth(depth, "inside_t");
  switch (x.kind()) {
    case tbt_kind::El_tab:
      // Bounds that still carry a tag leave the number unchanged, since nothing is peeled at this
      // point.
      if (!is_number(x.el(), false) || lo.kind() != tbt_kind::El_tab ||
          hi.kind() != tbt_kind::El_tab)
        return x;
      return and_t(le_new(lo, x), le_new(x, hi));
    case tbt_kind::Tag0:
      // The bounds go down as they are; a number reached through tags alone therefore needs
      // untagged bounds.
      return detail::with_tag(x, inside_walk(x.tag_tbt(), lo, hi, depth + 1));
    default:
      break;
  }
  // Peeled once here for all the parts below, which is why tagged bounds work inside tuples,
  // collections and alternates.
  const Tabment l = seq_detail::untag_around(lo), h = seq_detail::untag_around(hi);
  const auto below = [&](const Tabment& y) { return inside_walk(y, l, h, depth + 1); };
  switch (x.kind()) {
    case tbt_kind::Tuple_t:
      return detail::map_tuple(x, below);
    case tbt_kind::Coll_t:
      return detail::map_coll(x, x.coll_scheme(), below);
    case tbt_kind::Alternate_t:
      return detail::with_alt(x, below(x.alt_tbt()));
    default:
      return x;
  }
}

}  // namespace

Tabment polynom_t(const Tabment& x, const Tabment& coefficients) {
  Polynomial p(coefficients);
  return poly_walk(x, p, 0);
}

Tabment polynom1_t(const Tabment& x, const Tabment& coefficients) {
  Polynomial p(coefficients);
  // No walk takes place: x enters the arithmetic whole and the coefficients are read at once, so
  // bad ones fail whatever x is.
  return p.at(x);
}

Tabment inside_t(const Tabment& x, const Tabment& pair) {
  if (pair.kind() != tbt_kind::Tuple_t || pair.tuple().size() != 2)
    throw Fehler("inside_t nicht definiert");
  return inside_t(x, pair.tuple()[0], pair.tuple()[1]);
}

Tabment inside_t(const Tabment& x, const Tabment& lower, const Tabment& upper) {
  return inside_walk(x, lower, upper, 0);
}

}  // namespace Tab_oper
