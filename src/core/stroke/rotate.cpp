// Rotation of point sets about the origin.

#include "core/stroke/rotate.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/stroke/driver.hpp"
#include "core/tab_oper/counts.hpp"
#include "core/types/strint.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"

namespace Stroke {

using namespace Types;

namespace {

// Degrees to radians, in double precision.
constexpr double rad_per_degree = 0.017453292519943295;

// A ZAHL or PZAHL value as a float. Integers of any size go through their
// digits to the nearest float, so a coordinate beyond the machine integers
// is still a coordinate.
std::optional<double> number_of(const Tabment& t) {
  if (t.kind() != tbt_kind::El_tab) return std::nullopt;
  const value& v = t.el();
  switch (v.kind()) {
    case value_kind::Int_v: return Strint::float_of_strint(v.as_int());
    case value_kind::Float_v: return v.as_float();
    default: return std::nullopt;
  }
}

// A colour tag: a tag whose name starts with "RGB".
bool is_colour_tag(const Tabment& t) {
  return t.kind() == tbt_kind::Tag0 && t.tag_name().size() >= 3 &&
         t.tag_name().compare(0, 3, "RGB") == 0;
}

// A collection of single values of one coordinate: its element scheme is an Inj.
bool is_atomic_set(const Tabment& t) {
  return t.kind() == tbt_kind::Coll_t && t.coll_scheme().kind() == scheme_kind::Inj;
}

bool is_empty_atomic_set(const Tabment& t) {
  return is_atomic_set(t) && t.coll_contents().kind() == tabc_kind::Empty_c;
}

// The elements of collection contents in the order in which taking the first
// element and going on with the rest meets them: lists in order, trees
// ascending, Set_minus and Bag_minus trees descending.
std::vector<Tabment> first_rest_order(const tabc& c) {
  if (c.kind() != tabc_kind::Tree_c) return Types_util::tabc_to_array(c);
  std::vector<Tabment> out;
  out.reserve(static_cast<std::size_t>(c.tree().count));
  const auto push = [&out](const Tabment& x) { out.push_back(x); };
  const collsym cs = c.tree().cs;
  if (cs == Set_minus || cs == Bag_minus) {
    Tab_tree::iter_rev(push, c.tree().tree);
  } else {
    Tab_tree::iter(push, c.tree().tree);
  }
  return out;
}

Tabment pair_of(const Tabment& x, const Tabment& y) { return Tuple_t({x, y}); }

struct turn {
  double s;
  double c;
};

turn turn_of(double a) {
  const double phi = rad_per_degree * a;
  return {std::sin(phi), std::cos(phi)};
}

Tabment wrap_in_tags(Tabment x, const std::vector<std::string>& tags) {
  for (auto it = tags.rbegin(); it != tags.rend(); ++it) x = Tag0(*it, std::move(x));
  return x;
}

Tabment rotate_at(double a, const Tabment& t, int depth);
Tabment rotate2_at(double a, const Tabment& t, int depth);

// The pairs (x, y1), (x, y2), ... of the atomic point set y, rotated, in a
// collection of y's symbol. The last pair is rotated first, as the rest of
// the set is always rotated before its first element.
Tabment rotate_pairs_with_y(double a, const Tabment& x, const Tabment& y, int depth) {
  const std::vector<Tabment> ys = first_rest_order(y.coll_contents());
  std::vector<Tabment> images(ys.size());
  for (std::size_t i = ys.size(); i-- > 0;) images[i] = rotate2_at(a, pair_of(x, ys[i]), depth + 1);
  const scheme es = Tuple_s({Tab_tree::type_t(x), y.coll_scheme()});
  return Coll_t(y.coll_sym(), es, Types_util::tablist_to_tabcontainer(std::move(images)));
}

// The same with the roles of the coordinates exchanged.
Tabment rotate_pairs_with_x(double a, const Tabment& x, const Tabment& y, int depth) {
  const std::vector<Tabment> xs = first_rest_order(x.coll_contents());
  std::vector<Tabment> images(xs.size());
  for (std::size_t i = xs.size(); i-- > 0;) images[i] = rotate2_at(a, pair_of(xs[i], y), depth + 1);
  const scheme es = Tuple_s({x.coll_scheme(), Tab_tree::type_t(y)});
  return Coll_t(x.coll_sym(), es, Types_util::tablist_to_tabcontainer(std::move(images)));
}

Tabment rotate_pair(double a, const Tabment& x, const Tabment& y, int depth) {
  if (is_empty_atomic_set(y)) {
    return Coll_t(y.coll_sym(), Tuple_s({Tab_tree::type_t(x), y.coll_scheme()}), Empty_c);
  }
  if (is_empty_atomic_set(x)) {
    return Coll_t(x.coll_sym(), Tuple_s({x.coll_scheme(), Tab_tree::type_t(y)}), Empty_c);
  }
  if (is_atomic_set(y)) return rotate_pairs_with_y(a, x, y, depth);
  if (is_atomic_set(x)) return rotate_pairs_with_x(a, x, y, depth);
  Tabment ny = rotateY(a, x, y);
  Tabment nx = rotateX(a, x, y);
  return Tuple_t({std::move(nx), std::move(ny)});
}

// Rotated coordinates are PZAHL values: a ZAHL coordinate named in an
// element scheme is PZAHL after the rotation.
scheme float_coords(const scheme& s, int depth) {
  check_depth(depth, "rotate2");
  switch (s.kind()) {
    case scheme_kind::Inj: return s.inj_name() == "ZAHL" ? Inj("PZAHL") : s;
    case scheme_kind::Coll_s: return Coll_s(s.coll_sym(), float_coords(s.coll_elem(), depth + 1));
    case scheme_kind::Tuple_s: {
      std::vector<scheme> l;
      for (const scheme& c : s.schemes()) l.push_back(float_coords(c, depth + 1));
      return Tuple_s(std::move(l));
    }
    default: return s;
  }
}

// The rotated points of a point set with element schemes that name what the
// coordinates now are, so that merging them by restructuring keeps them.
Tabment with_float_schemes(const Tabment& t, int depth) {
  check_depth(depth, "rotate2");
  switch (t.kind()) {
    case tbt_kind::Coll_t: {
      const Types_util::Tfun f = [depth](const Tabment& e) { return with_float_schemes(e, depth + 1); };
      return Coll_t(t.coll_sym(), float_coords(t.coll_scheme(), 0),
                    Types_util::tabc_map_cont(f, t.coll_sym(), t.coll_contents()));
    }
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> l;
      for (const Tabment& c : t.tuple()) l.push_back(with_float_schemes(c, depth + 1));
      return Tuple_t(std::move(l));
    }
    case tbt_kind::Tag0: return Tag0(t.tag_name(), with_float_schemes(t.tag_tbt(), depth + 1));
    default: return t;
  }
}

// A collection whose elements pair a value with an atomic point set: all
// their points in the structure of the rotation of the first element. The
// elements are rotated and merged from the last one back to the first. The
// merge restructures by schemes, so the schemes name the rotated coordinates
// as PZAHL; with the ZAHL of integer input the merge would drop every point.
Tabment rotate_nested_coll(double a, const Tabment& t, int depth) {
  const scheme& s = t.coll_scheme();
  const scheme n = Inj(s.schemes()[0].inj_name());
  const scheme m = Inj(s.schemes()[1].coll_elem().inj_name());
  const std::vector<Tabment> es = first_rest_order(t.coll_contents());
  if (es.empty()) return Coll_t(List, Tuple_s({n, m}), Empty_c);
  Tabment acc = Coll_t(List, float_coords(Tuple_s({n, m}), 0), Empty_c);
  for (std::size_t i = es.size(); i-- > 0;) {
    const Tabment p = with_float_schemes(rotate2_at(a, es[i], depth + 1), depth + 1);
    acc = insertstroke_t(p, acc);
  }
  return acc;
}

// Element scheme (Inj n, Coll_s (c2, Inj m)).
bool pairs_value_with_atomic_set(const scheme& s) {
  if (s.kind() != scheme_kind::Tuple_s || s.schemes().size() != 2) return false;
  const scheme& a = s.schemes()[0];
  const scheme& b = s.schemes()[1];
  return a.kind() == scheme_kind::Inj && b.kind() == scheme_kind::Coll_s &&
         b.coll_elem().kind() == scheme_kind::Inj;
}

Tabment rotate2_at(double a, const Tabment& t, int depth) {
  check_depth(depth, "rotate2");
  switch (t.kind()) {
    case tbt_kind::Tuple_t: {
      const auto& l = t.tuple();
      if (l.size() == 1) return rotate2_at(a, l[0], depth + 1);
      if (l.size() == 2) return rotate_pair(a, l[0], l[1], depth);
      throw Fehler("rotate2");
    }
    case tbt_kind::Coll_t: {
      if (pairs_value_with_atomic_set(t.coll_scheme())) return rotate_nested_coll(a, t, depth);
      const Types_util::Tfun f = [a, depth](const Tabment& e) { return rotate2_at(a, e, depth + 1); };
      return Coll_t(t.coll_sym(), t.coll_scheme(),
                    Types_util::tabc_map_cont(f, t.coll_sym(), t.coll_contents()));
    }
    case tbt_kind::Tag0: return Tag0(t.tag_name(), rotate2_at(a, t.tag_tbt(), depth + 1));
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
    case tbt_kind::Alternate_t: break;
  }
  throw Fehler("rotate2");
}

Tabment rotate_tuple(double a, const std::vector<Tabment>& l, int depth) {
  const Tabment& c1 = l[0];
  const Tabment& c2 = l[1];
  if (is_colour_tag(c1)) {
    return Tuple_t({c1, rotate_at(a, Tuple_t(std::vector<Tabment>(l.begin() + 1, l.end())), depth + 1)});
  }
  if (is_colour_tag(c2)) throw Fehler("another RGB");
  Tabment q = rotate_at(a, Tuple_t(std::vector<Tabment>(l.begin() + 2, l.end())), depth + 1);
  Tabment p = rotate2_at(a, pair_of(c1, c2), depth + 1);
  return Tuple_t({std::move(p), std::move(q)});
}

Tabment rotate_at(double a, const Tabment& t, int depth) {
  check_depth(depth, "rotate");
  if (Tab_oper::col_nb_t(t) == 2) return rotate2_at(a, t, depth);
  switch (t.kind()) {
    case tbt_kind::Tuple_t:
      if (t.tuple().vec().size() >= 2) return rotate_tuple(a, t.tuple().vec(), depth);
      break;
    case tbt_kind::Coll_t: {
      const Types_util::Tfun f = [a, depth](const Tabment& e) { return rotate_at(a, e, depth + 1); };
      return Coll_t(t.coll_sym(), flat2(t.coll_scheme()),
                    Types_util::tabc_map_cont(f, t.coll_sym(), t.coll_contents()));
    }
    case tbt_kind::Tag0:
      if (is_colour_tag(t)) return Tag0("RGB", t.tag_tbt());
      return Tag0(t.tag_name(), rotate_at(a, t.tag_tbt(), depth + 1));
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
    case tbt_kind::Alternate_t: break;
  }
  throw Fehler("rotate");
}

scheme flat2_at(const scheme& s, int depth) {
  check_depth(depth, "flat2");
  switch (s.kind()) {
    case scheme_kind::Coll_s: {
      const scheme& e = s.coll_elem();
      if (e.kind() == scheme_kind::Tuple_s && e.schemes().size() == 2 &&
          e.schemes()[1].kind() == scheme_kind::Coll_s) {
        const scheme& inner = e.schemes()[1].coll_elem();
        return Coll_s(List, Tuple_s({e.schemes()[0], flat2_at(inner, depth + 1)}));
      }
      const scheme ne = flat2_at(e, depth + 1);
      if (ne.node() == e.node()) return s;
      return Coll_s(s.coll_sym(), ne);
    }
    case scheme_kind::Tuple_s: {
      std::vector<scheme> l;
      l.reserve(s.schemes().size());
      bool changed = false;
      for (const scheme& c : s.schemes()) {
        l.push_back(flat2_at(c, depth + 1));
        changed = changed || l.back().node() != c.node();
      }
      return changed ? Tuple_s(std::move(l)) : s;
    }
    case scheme_kind::Empty_s:
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s:
    case scheme_kind::Inj:
    case scheme_kind::Alternate_s: break;
  }
  return s;
}

}  // namespace

Tabment rotate_t(const Tabment& picture, const Tabment& angle) {
  const double a = f1(angle);
  return rotate(a, picture);
}

double f1(const Tabment& t) {
  const Tabment* x = &t;
  while (x->kind() == tbt_kind::Tag0) x = &x->tag_tbt();
  if (const auto f = number_of(*x)) return *f;
  throw Fehler("f1");
}

Tabment rotate(double a, const Tabment& t) { return rotate_at(a, t, 0); }

Tabment rotate2(double a, const Tabment& t) { return rotate2_at(a, t, 0); }

Tabment rotateY(double a, const Tabment& x, const Tabment& y) {
  const Tabment* px = &x;
  while (px->kind() == tbt_kind::Tag0 ||
         (px->kind() == tbt_kind::Tuple_t && px->tuple().size() == 1)) {
    px = px->kind() == tbt_kind::Tag0 ? &px->tag_tbt() : &px->tuple()[0];
  }
  std::vector<std::string> tags;
  const Tabment* py = &y;
  while (py->kind() == tbt_kind::Tag0 ||
         (py->kind() == tbt_kind::Tuple_t && py->tuple().size() == 1)) {
    if (py->kind() == tbt_kind::Tag0) {
      tags.push_back(py->tag_name());
      py = &py->tag_tbt();
    } else {
      py = &py->tuple()[0];
    }
  }
  const auto vx = number_of(*px);
  const auto vy = number_of(*py);
  if (!vx || !vy) throw Fehler("rotateY");
  const turn r = turn_of(a);
  const double ny = *vy * r.c + *vx * r.s;
  return wrap_in_tags(El_tab(Float_v(ny)), tags);
}

Tabment rotateX(double a, const Tabment& x, const Tabment& y) {
  std::vector<std::string> tags;
  const Tabment* px = &x;
  while (px->kind() == tbt_kind::Tag0) {
    tags.push_back(px->tag_name());
    px = &px->tag_tbt();
  }
  const Tabment* py = &y;
  while (py->kind() == tbt_kind::Tag0) py = &py->tag_tbt();
  const auto vx = number_of(*px);
  const auto vy = number_of(*py);
  if (!vx || !vy) throw Fehler("rotateX");
  const turn r = turn_of(a);
  const double nx = *vx * r.c - *vy * r.s;
  return wrap_in_tags(El_tab(Float_v(nx)), tags);
}

scheme flat2(const scheme& s) { return flat2_at(s, 0); }

}  // namespace Stroke
