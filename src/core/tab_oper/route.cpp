// Route interpolation. A leg's coordinates are the number sequences from the
// start to the end coordinate by a 600th of their distance, tagged with the
// start coordinate's tag name; the two sequences are paired point by point.
#include "core/tab_oper/route.hpp"

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/tab_oper/arith.hpp"
#include "core/tab_oper/convert.hpp"
#include "core/tab_oper/select.hpp"
#include "core/tab_oper/seq.hpp"
#include "core/tab_oper/seq_detail.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/util/trace.hpp"
#include "core/util/util_array.hpp"

namespace Tab_oper {

using namespace Types;

namespace {

constexpr int64_t steps_per_leg = 600;

bool is_pair(const Tabment& t) { return t.kind() == tbt_kind::Tuple_t && t.tuple().size() == 2; }

std::string tag_name_of(const Tabment& t) {
  return t.kind() == tbt_kind::Tag0 ? t.tag_name() : std::string();
}

bool is_true(const Tabment& t) {
  return t.kind() == tbt_kind::El_tab && t.el().kind() == value_kind::Bool_v && t.el().as_bool();
}

// The coordinates from a to b: the numbers from a to b by a 600th of the
// distance, each tagged with a's tag name; a itself when the sequence holds
// one number. Fehler "hilf1 a" when there is no sequence (an empty
// coordinate).
std::vector<Tabment> coordinates(const Tabment& a, const Tabment& b) {
  static const Tabment parts = El_tab(Float_v(static_cast<double>(steps_per_leg)));
  const Tabment step =
      Tab_oper::div_t(minus_t(seq_detail::untag_around(b), seq_detail::untag_around(a)), parts);
  const Tabment l = dot3_list_t(tag_name_of(a), a, b, step);
  if (l.kind() != tbt_kind::Coll_t) throw Fehler("hilf1 a");
  const tabc& c = l.coll_contents();
  switch (c.kind()) {
    case tabc_kind::Empty_c:
      return {};
    case tabc_kind::One_c:
      return {a};
    case tabc_kind::List_c:
      return c.list().elems;
    case tabc_kind::Tree_c:
      break;
  }
  throw Fehler("hilf1 a");
}

// The points of the leg from p to q, appended to out.
void leg(const Tabment& p, const Tabment& q, std::vector<Tabment>& out) {
  if (!is_pair(p) || !is_pair(q)) throw Fehler("hilf1");
  const Tabment &p1 = p.tuple()[0], &p2 = p.tuple()[1];
  const Tabment &q1 = q.tuple()[0], &q2 = q.tuple()[1];
  std::vector<Tabment> xs = coordinates(p1, q1);
  std::vector<Tabment> ys = coordinates(p2, q2);
  const bool same_x = is_true(equal_t(p1, q1));
  const bool same_y = is_true(equal_t(p2, q2));
  if (same_x && same_y) {
    xs = {p1};
    ys = {p2};
  } else if (same_x) {
    xs.assign(ys.size(), p1);
  } else if (same_y) {
    ys.assign(xs.size(), p2);
  }
  if (xs.size() != ys.size() && Util::debug_verbose)
    Trace::err_text() << "(Test)WARNING: unequal list length. Any-collection?\n";
  const std::size_t n = std::min(xs.size(), ys.size());
  for (std::size_t i = 0; i < n; ++i) out.push_back(Tuple_t({xs[i], ys[i]}));
}

// The legs between consecutive points, then the last point once more; a
// single point alone.
std::vector<Tabment> legs(const std::vector<Tabment>& points) {
  if (points.size() <= 1) return points;
  check_generated(static_cast<__int128>(points.size() - 1) * (steps_per_leg + 1) + 1, "route_t");
  std::vector<Tabment> out;
  out.reserve((points.size() - 1) * (steps_per_leg + 1) + 1);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) leg(points[i], points[i + 1], out);
  out.push_back(points.back());
  return out;
}

}  // namespace

Tabment route_t(const Tabment& t) {
  const Tabment c = pzahl_t(t);
  const Tabment* coll = &c;
  if (c.kind() == tbt_kind::Tag0 && c.tag_tbt().kind() == tbt_kind::Coll_t) coll = &c.tag_tbt();
  if (coll->kind() != tbt_kind::Coll_t) {
    Trace::out_text() << "ERG" << Types_print::pptbt(c) << "\n";
    throw Fehler("route_t not defined2");
  }
  std::vector<Tabment> r = legs(Types_util::tabc_to_list(coll->coll_contents()));
  if (r.empty()) return Coll_t(List, Inj("LEER"), Empty_c);
  if (!is_pair(r.front())) throw Fehler("route_t not defined");
  const scheme s =
      Tuple_s({Inj(tag_name_of(r.front().tuple()[0])), Inj(tag_name_of(r.front().tuple()[1]))});
  return Coll_t(List, s, seq_detail::list_contents(std::move(r)));
}

}  // namespace Tab_oper
