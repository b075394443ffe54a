// Exponent forms and the complex product.
#include "core/tab_oper/expform.hpp"

#include <vector>

#include "core/tab_oper/add.hpp"
#include "core/tab_oper/arith.hpp"
#include "core/types/contents.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/util_array.hpp"

namespace Tab_oper {

using namespace Types;

namespace {

// Computes powers and products by recursion over the shape of the exponent and leaves the
// arithmetic on numbers to be_t, mult_t, plus_t and minus_t. The walk eb descends the exponent and
// either spreads a single base over its parts or pairs the parts with those of the base, until two
// single values meet and be_t takes them base first. The remaining functions combine such powers
// and products without a walk of their own.
[[noreturn]] void eb_failure() { throw Fehler("Potenz eb (ExponentBasis) nicht definiert"); }

Tabment eb(const Tabment& e, const Tabment& b0, int depth) {
  check_depth(depth, "eb_t");
  if (e.kind() == tbt_kind::Tag0) return Tag0(e.tag_name(), eb(e.tag_tbt(), b0, depth + 1));
  if (e.kind() == tbt_kind::Empty_t) return Empty_t;
  // The pointer moves inside b0 without copying it, so it stays valid as long as the caller's base
  // does.
  const Tabment* b = &b0;
  while (b->kind() == tbt_kind::Tag0) b = &b->tag_tbt();
  // The empty exponent was answered above, so two empty operands give Empty_t; tags of e are put
  // back by the outer calls.
  if (b->kind() == tbt_kind::Empty_t) return e;
  // The inner function keeps a reference to the base, so it may be used only while b0 lives, as in
  // the mapping call below.
  const auto with = [depth](const Tabment& base) {
    return [&base, depth](const Tabment& x) { return eb(x, base, depth + 1); };
  };
  switch (e.kind()) {
    case tbt_kind::El_tab:
      if (b->kind() == tbt_kind::El_tab) return be_t(*b, e);
      eb_failure();
    case tbt_kind::Tuple_t:
      // One base serves every component: exponents (2, 3) with base 5 give (5^2, 5^3). Two tuples
      // pair by position instead: (2, 3) with (5, 7) gives (5^2, 7^3).
      if (b->kind() == tbt_kind::El_tab) {
        std::vector<Tabment> l;
        for (const Tabment& c : e.tuple()) l.push_back(eb(c, *b, depth + 1));
        return Tuple_t(std::move(l));
      }
      if (b->kind() == tbt_kind::Tuple_t)
        return Tuple_t(Util::locmap2(
            [depth](const Tabment& x, const Tabment& y) { return eb(x, y, depth + 1); }, e.tuple().vec(),
            b->tuple().vec()));
      eb_failure();
    case tbt_kind::Coll_t:
      if (b->kind() == tbt_kind::El_tab)
        return Coll_t(e.coll_sym(), e.coll_scheme(),
                      Types_util::tabc_map_cont(with(*b), e.coll_sym(), e.coll_contents()));
      if (b->kind() == tbt_kind::Coll_t)
        return Coll_t(
            e.coll_sym(), e.coll_scheme(),
            Types_util::tabc_map2_cont(
                [depth](const Tabment& x, const Tabment& y) { return eb(x, y, depth + 1); },
                e.coll_sym(), e.coll_contents(), b->coll_contents()));
      eb_failure();
    case tbt_kind::Alternate_t:
      if (b->kind() == tbt_kind::El_tab)
        return Alternate_t(e.alt_schemes(), eb(e.alt_tbt(), *b, depth + 1));
      if (b->kind() == tbt_kind::Alternate_t)
        return Alternate_t(e.alt_schemes(), eb(e.alt_tbt(), b->alt_tbt(), depth + 1));
      eb_failure();
    default:
      eb_failure();
  }
}

Tabment ten() { return El_tab(Int_v(Velk_int::big_int_of_int(10))); }

}  // namespace

Tabment eb_t(const Tabment& e, const Tabment& b) { return eb(e, b, 0); }

Tabment em_t(const Tabment& e, const Tabment& m) { return mult_t(m, be_t(ten(), e)); }

Tabment mbe_t(const Tabment& m, const Tabment& b, const Tabment& e) {
  return mult_t(m, be_t(b, e));
}

// The power goes through eb_t, so it takes its shape from e, whereas mbe_t calls be_t with the
// base first.
Tabment ebm_t(const Tabment& e, const Tabment& b, const Tabment& m) {
  return mult_t(eb_t(e, b), m);
}

Tabment multkomplex_t(const Tabment& x, const Tabment& y) {
  const auto pair = [](const Tabment& t) {
    return t.kind() == tbt_kind::Tuple_t && t.tuple().size() == 2;
  };
  if (!pair(x) || !pair(y)) throw Fehler("*i nicht definiert");
  const Tabment& a = x.tuple()[0];
  const Tabment& b = x.tuple()[1];
  const Tabment& c = y.tuple()[0];
  const Tabment& d = y.tuple()[1];
  // For (1, 2) * (3, 4) the real part is 3 - 8 = -5 and the imaginary part 4 + 6 = 10.
  const Tabment re = minus_t(mult_t(a, c), mult_t(b, d));
  const Tabment im = plus_t(mult_t(a, d), mult_t(c, b));
  return Tuple_t({re, im});
}

}  // namespace Tab_oper
