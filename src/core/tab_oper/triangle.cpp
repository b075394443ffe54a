// The area of a triangle.
#include "core/tab_oper/triangle.hpp"

#include "core/tab_oper/add.hpp"
#include "core/tab_oper/arith.hpp"
#include "core/tab_oper/math.hpp"
#include "core/tab_oper/select.hpp"
#include "core/tab_oper/words.hpp"
#include "core/types/velk_int.hpp"

namespace Tab_oper {

using namespace Types;

namespace {

Tabment zahl(int64_t n) { return El_tab(Int_v(Velk_int::big_int_of_int(n))); }

Tabment square(const Tabment& x) { return be_t(x, zahl(2)); }

// The distance of p and q over their first `dims` coordinates.
Tabment distance(const Tabment& p, const Tabment& q, int dims) {
  // Coordinates are counted from 1, as nth_t is called here. The sign of the difference does not
  // matter, since it is squared.
  const auto diff = [&](int k) { return minus_t(nth_t(p, zahl(k)), nth_t(q, zahl(k))); };
  Tabment sum = plus_t(square(diff(1)), square(diff(2)));
  if (dims == 3) sum = plus_t(sum, square(diff(3)));
  return sqrt_t(sum);
}

}  // namespace

Tabment areatriangle_t(const Tabment& t) {
  const Tabment& x = t.kind() == tbt_kind::Tag0 ? t.tag_tbt() : t;
  if (x.kind() == tbt_kind::Empty_t) return Empty_t;
  const Tabment p1 = nth_t(x, zahl(1));
  const Tabment p2 = nth_t(x, zahl(2));
  const Tabment p3 = nth_t(x, zahl(3));
  // The first point alone selects the branch; p2 and p3 are not measured here.
  const std::size_t dims = value_helper({}, p1).size();
  Tabment a;
  Tabment b;
  Tabment c;
  if (dims == 1) {
    a = p1;
    b = p2;
    c = p3;
  } else if (dims == 2 || dims == 3) {
    const int d = static_cast<int>(dims);
    // Each side lies opposite the point of the same position. The points (0,0), (3,0), (0,4) give
    // a = 5, b = 4, c = 3.
    a = distance(p2, p3, d);
    b = distance(p1, p3, d);
    c = distance(p2, p1, d);
  } else {
    throw Fehler("only length, points with 2 or 3 Dimensions are allowed a");
  }
  // Half the perimeter. Sides 3, 4, 5 give s = 6, the product 6 * 3 * 2 * 1 = 36 and the area 6.
  const Tabment s = Tab_oper::div_t(sum_t(Tuple_t({a, b, c})), zahl(2));
  return sqrt_t(prod_t(Tuple_t({s, minus_t(s, a), minus_t(s, b), minus_t(s, c)})));
}

}  // namespace Tab_oper
