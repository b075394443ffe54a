// The pivot multiplication and the column-counted multiplication.
#include "core/tab_oper/pivot.hpp"

#include <ostream>
#include <utility>
#include <vector>

#include "core/tab_oper/arith.hpp"
#include "core/tab_oper/compare.hpp"
#include "core/tab_oper/convert.hpp"
#include "core/tab_oper/counts.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/tagops.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/trace.hpp"
#include "core/util/util_array.hpp"

namespace Tab_oper {

using namespace Types;

// --------------------------------------------------- pivot multiplication

namespace {

// Multiplies tables in two ways. mult_pivot_t strips tags and multiplies one tuple with each
// element of a list through mult_t. multpivo_t takes a dtd from each operand and lets mul descend
// by the form of the first; where a structure or number meets a tuple of values, mul hands over to
// vec, which deals the vector out by counting columns. Both recursions pass a growing depth to
// check_depth, and norm_t runs once over the finished result.
Tabment pivot_list(const Tabment& p, const Tabment& l) {
  std::vector<Tabment> products;
  for (const Tabment& x : Types_util::tabc_to_list(l.coll_contents()))
    products.push_back(mult_t(p, x));
  // The element scheme comes from p and not from the products, so an empty list gets one too.
  return Coll_t(List, Tab_tree::type_t(p),
                Types_util::tablist_to_tabcontainer(std::move(products)));
}

bool is_list(const Tabment& t) { return t.kind() == tbt_kind::Coll_t && t.coll_sym() == List; }

}  // namespace

Tabment mult_pivot_t(const Tabment& a0, const Tabment& b0) {
  const Tabment a = untagallexceptformat_t(a0);
  const Tabment b = untagallexceptformat_t(b0);
  if (a.kind() == tbt_kind::Empty_t) return Empty_t;
  // This test stands before the one for an empty b, so a value times Empty_t is left to mult_t.
  if (a.kind() == tbt_kind::El_tab) return mult_t(a, b);
  if (b.kind() == tbt_kind::Empty_t) return Empty_t;
  if (a.kind() == tbt_kind::Tuple_t && is_list(b)) return pivot_list(a, b);
  // The operands change places so that the tuple is the left factor of each product.
  if (is_list(a) && b.kind() == tbt_kind::Tuple_t) return pivot_list(b, a);
  Trace::out_text() << Types_print::pptbt(a) << "\n" << Types_print::pptbt(b) << std::endl;
  throw Fehler(" *pivot nicht definiert ");
}

// ------------------------------------------ column-counted multiplication

namespace {

bool is(const Tabment& t, tbt_kind k) { return t.kind() == k; }
bool is_v(const Tabment& t, value_kind k) { return is(t, tbt_kind::El_tab) && t.el().kind() == k; }
bool is_text(const Tabment& t) {
  return is_v(t, value_kind::String_v) || is_v(t, value_kind::Stringi_v);
}

Tabment ratio_el(Strint::t n, Strint::t d) { return El_tab(Ratio_v(std::move(n), std::move(d))); }
double machine_float(const Strint::t& n) {
  return static_cast<double>(Velk_int::int_of_big_int(n));
}
bool negative(const Strint::t& n) { return Strint::compare(n, Strint::zero()) < 0; }
bool zero(const Strint::t& n) { return Strint::compare(n, Strint::zero()) == 0; }

[[noreturn]] void vec_failure() { throw Fehler("vec_mult1 in multpivo_t nicht definiert"); }

// Carries the two dtds through the recursion. They must be set before mul starts, because the
// column counts in vec read them; the methods are const and share no other state.
struct multpivo {
  dtd d1;
  dtd d2;

  // left measures parts of the first operand and right parts of the second, each against its own
  // dtd; swapping them would count columns by the wrong definitions.
  int64_t left(const Tabment& z) const { return col_anz(Tab_tree::type_t(z), d1); }
  int64_t right(const Tabment& z) const { return col_anz(Tab_tree::type_t(z), d2); }

  // Signs are taken off the numerators first, so the reduction at the end works on numerators that
  // are not negative. With -1/2 and -2/3 both are flipped and 1/2 * 2/3 goes through mul again,
  // giving 1/3.
  Tabment ratio_product(const ratio& x, const ratio& y, int depth) const {
    if (negative(x.num) && negative(y.num))
      return mul(ratio_el(Strint::inv(x.num), x.den), ratio_el(Strint::inv(y.num), y.den),
                 depth + 1);
    if (negative(x.num) || negative(y.num)) {
      // With one negative numerator the magnitudes are multiplied and the sign is put back
      // afterwards: -1/2 * 2/3 becomes 1/3 and then -1/3.
      const Tabment r =
          mul(ratio_el(Strint::abs(x.num), x.den), ratio_el(Strint::abs(y.num), y.den), depth + 1);
      // The product of the magnitudes is no ratio when a denominator is zero, since that gives
      // Empty_t; reading it as a ratio below would then be wrong.
      if (!is_v(r, value_kind::Ratio_v)) throw Fehler("falsches Ergebnis mul_t");
      return ratio_el(Strint::inv(r.el().as_ratio().num), r.el().as_ratio().den);
    }
    if (zero(x.den) || zero(y.den)) return Empty_t;
    const Strint::t n = Strint::mul(x.num, y.num);
    const Strint::t d = Strint::mul(x.den, y.den);
    // Every zero product takes the one form 0/1, whatever its denominators were, and skips the
    // gcd.
    if (zero(n)) return ratio_el(Strint::zero(), Strint::one());
    const Strint::t g = Velk_int::gcd_big_int(n, d);
    // For 2/3 * 3/4, n is 6, d is 12 and g is 6, so the result is 1/2.
    return ratio_el(Strint::div(n, g), Strint::div(d, g));
  }

  // Brings mixed number kinds together and re-enters mul: an integer beside a ratio becomes n/1,
  // so 3 * 1/2 runs as 3/1 * 1/2 and gives 3/2, while a ratio beside a decimal is converted by
  // pzahl_t. If either value is no number, x comes back unchanged.
  Tabment values(const Tabment& x, const Tabment& y, int depth) const {
    const value& a = x.el();
    const value& b = y.el();
    switch (a.kind()) {
      case value_kind::Int_v:
        if (b.kind() == value_kind::Int_v)
          return El_tab(Int_v(Strint::mul(a.as_int(), b.as_int())));
        if (b.kind() == value_kind::Float_v)
          return El_tab(Float_v(machine_float(a.as_int()) * b.as_float()));
        if (b.kind() == value_kind::Ratio_v)
          return mul(ratio_el(a.as_int(), Strint::one()), y, depth + 1);
        return x;
      case value_kind::Float_v:
        if (b.kind() == value_kind::Int_v)
          return El_tab(Float_v(a.as_float() * machine_float(b.as_int())));
        if (b.kind() == value_kind::Float_v) return El_tab(Float_v(a.as_float() * b.as_float()));
        if (b.kind() == value_kind::Ratio_v) return mul(x, pzahl_t(y), depth + 1);
        return x;
      case value_kind::Ratio_v:
        if (b.kind() == value_kind::Int_v)
          return mul(x, ratio_el(b.as_int(), Strint::one()), depth + 1);
        if (b.kind() == value_kind::Float_v) return mul(pzahl_t(x), y, depth + 1);
        if (b.kind() == value_kind::Ratio_v)
          return ratio_product(a.as_ratio(), b.as_ratio(), depth + 1);
        return x;
      default:
        return x;
    }
  }

  // Gate from mul into vec: y must pass is_eletup_t before any columns are counted.
  Tabment vector_rule(const Tabment& x, const Tabment& y, int depth) const {
    if (!is_eletup_t(y)) throw Fehler("Multiplikation multpivo_t nicht definiert ");
    return vec(x, y, depth + 1);
  }

  // Dispatches on the form of x. Tags around y are peeled off on the way down while those of x are
  // rebuilt, so the result bears the tags of x. Empty_t on either side is tested first and
  // therefore wins even over text.
  Tabment mul(const Tabment& x, const Tabment& y, int depth) const {
    check_depth(depth, "multpivo_t");
    if (is(x, tbt_kind::Empty_t) || is(y, tbt_kind::Empty_t)) return Empty_t;
    if (is(x, tbt_kind::El_tab)) {
      // Text in x passes through whatever y is, so a table with text columns can be scaled without
      // failing on them.
      if (is_text(x)) return x;
      if (is(y, tbt_kind::El_tab)) return values(x, y, depth);
      if (is(y, tbt_kind::Tag0)) return mul(x, y.tag_tbt(), depth + 1);
      return vector_rule(x, y, depth);
    }
    if (is(x, tbt_kind::Tuple_t)) {
      if (is(y, tbt_kind::El_tab)) {
        std::vector<Tabment> l;
        for (const Tabment& c : x.tuple()) l.push_back(mul(c, y, depth + 1));
        return Tuple_t(std::move(l));
      }
      if (is(y, tbt_kind::Tuple_t))
        return Tuple_t(
            Util::locmap2([&](const Tabment& c, const Tabment& e) { return mul(c, e, depth + 1); },
                          x.tuple().vec(), y.tuple().vec()));
      if (is(y, tbt_kind::Tag0)) return mul(x, y.tag_tbt(), depth + 1);
      return vector_rule(x, y, depth);
    }
    if (is(x, tbt_kind::Coll_t)) {
      const collsym c = x.coll_sym();
      if (is(y, tbt_kind::El_tab)) {
        // The scheme is derived from the operand schemes, not from the computed elements, so an
        // empty collection receives it as well.
        const scheme s = plus_s(x.coll_scheme(), Inj(Types_util::type_v(y.el())));
        return Coll_t(
            c, s,
            Types_util::tabc_map_cont([&](const Tabment& z) { return mul(z, y, depth + 1); }, c,
                                      x.coll_contents()));
      }
      if (is(y, tbt_kind::Coll_t)) {
        const scheme s = plus_s(x.coll_scheme(), y.coll_scheme());
        return Coll_t(
            c, s,
            Types_util::tabc_map2_cont(
                [&](const Tabment& z1, const Tabment& z2) { return mul(z1, z2, depth + 1); }, c,
                x.coll_contents(), y.coll_contents()));
      }
      if (is(y, tbt_kind::Tag0)) return mul(x, y.tag_tbt(), depth + 1);
      return vector_rule(x, y, depth);
    }
    if (is(x, tbt_kind::Alternate_t)) {
      if (is(y, tbt_kind::El_tab))
        return Alternate_t(x.alt_schemes(), mul(x.alt_tbt(), y, depth + 1));
      if (is(y, tbt_kind::Alternate_t)) {
        const std::vector<scheme>& l1 = x.alt_schemes();
        const std::vector<scheme>& l2 = y.alt_schemes();
        std::vector<scheme> l;
        // Schemes are paired by position up to the shorter list; surplus ones on either side are
        // dropped.
        for (std::size_t i = 0; i < std::min(l1.size(), l2.size()); ++i)
          l.push_back(plus_s(l1[i], l2[i]));
        return Alternate_t(std::move(l), mul(x.alt_tbt(), y.alt_tbt(), depth + 1));
      }
      if (is(y, tbt_kind::Tag0)) return mul(x, y.tag_tbt(), depth + 1);
      return vector_rule(x, y, depth);
    }
    // x is a tag.
    if (is(y, tbt_kind::Tag0)) return mul(x, y.tag_tbt(), depth + 1);
    return Tag0(x.tag_name(), mul(x.tag_tbt(), y, depth + 1));
  }

  // Scales the structure x by the vector v. Before v is passed whole into a collection, a tag or a
  // one-component tuple, its column count is compared with that of the part receiving it. The
  // order of the tests matters, as later ones rely on the forms already ruled out.
  Tabment vec(const Tabment& x, const Tabment& v, int depth) const {
    check_depth(depth, "multpivo_t");
    const bool x_value = is(x, tbt_kind::El_tab);
    if (x_value && is(v, tbt_kind::El_tab)) return mult_el_tab_t(x, v);
    if (x_value && (is(v, tbt_kind::Coll_t) || is(v, tbt_kind::Alternate_t))) vec_failure();
    if (x_value && is(v, tbt_kind::Tag0)) {
      if (right(v.tag_tbt()) != left(x)) vec_failure();
      return vec(x, v.tag_tbt(), depth + 1);
    }
    if (is(v, tbt_kind::Empty_t)) return Empty_t;
    // Unwraps a one-component vector that fits x. This has to come before the failure for values
    // below, because the split of a tuple can leave a value facing such a vector.
    if (is(v, tbt_kind::Tuple_t) && v.tuple().size() == 1 && right(v.tuple().front()) == left(x))
      return vec(x, v.tuple().front(), depth + 1);
    if (is(x, tbt_kind::Empty_t)) return Empty_t;
    if (x_value) vec_failure();
    const bool x_empty_tuple = is(x, tbt_kind::Tuple_t) && x.tuple().empty();
    if (x_empty_tuple && right(v) == 0) throw Fehler("not of number type6");
    if (is(v, tbt_kind::Tag0) && right(v.tag_tbt()) == left(x))
      return vec(x, v.tag_tbt(), depth + 1);
    if (x_empty_tuple) vec_failure();
    if (is(x, tbt_kind::Tuple_t)) {
      const auto& cs = x.tuple();
      // Ends the splitting below: the tail loses one component per step until a single one is
      // left, which is multiplied directly and returned without a tuple around it.
      if (cs.size() == 1 && right(v) == left(cs.front())) return vec(cs.front(), v, depth + 1);
      if (!is(v, tbt_kind::Tuple_t)) vec_failure();
      // n is the number of columns the first component uses up, and both cuts of the vector are
      // made with it. For x = (a, b) with one column each and v = (2, 3), n is 1, a meets (2) and
      // b meets (3).
      const int64_t n = left(cs.front());
      // The tail is computed before the first component, so a failure in the tail is the one
      // reported when both would fail.
      const Tabment second = vec(Tuple_t(std::vector<Tabment>(cs.begin() + 1, cs.end())),
                                 Tuple_t(lasts(v.tuple().vec(), n)), depth + 1);
      const Tabment first = vec(cs.front(), Tuple_t(firsts(v.tuple().vec(), n)), depth + 1);
      // Three components come back nested to the right, as (a, (b, c)); norm_t in multpivo_t is
      // applied to the whole afterwards.
      return Tuple_t({first, second});
    }
    if (is(x, tbt_kind::Coll_t)) {
      // The count uses the element scheme, so a vector that does not fit fails even for an empty
      // collection. Each element then meets the whole vector, not a share of it.
      if (right(v) != col_anz(x.coll_scheme(), d1)) vec_failure();
      const collsym c = x.coll_sym();
      return Coll_t(
          c, x.coll_scheme(),
          Types_util::tabc_map_cont([&](const Tabment& z) { return vec(z, v, depth + 1); }, c,
                                    x.coll_contents()));
    }
    if (is(x, tbt_kind::Alternate_t))
      return Alternate_t(x.alt_schemes(), vec(x.alt_tbt(), v, depth + 1));
    // x is a tag.
    if (right(v) != left(x.tag_tbt())) vec_failure();
    return Tag0(x.tag_name(), vec(x.tag_tbt(), v, depth + 1));
  }
};

}  // namespace

Tabment multpivo_t(const Tabment& a, const Tabment& b) {
  multpivo m;
  m.d1 = Scheme_util::dtd_t(a);
  m.d2 = Scheme_util::dtd_t(b);
  return norm_t(m.mul(a, b, 0));
}

}  // namespace Tab_oper
