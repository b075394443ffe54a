// Removing tags except the number-format tags, walkers that apply a function
// to every value, and setting a format tag over every value.
//
// Invariants: format tags survive every untagging here; an operation returns
// its argument itself when nothing changes and shares what it does not touch;
// the walks count their depth and end with Stack_overflow on data nested too
// deep.
#include "core/tab_oper/untag.hpp"

#include <utility>
#include <vector>

#include "core/tab_oper/norm_map.hpp"
#include "core/types/ftag.hpp"
#include "core/types/tab_tree.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/util/raisers.hpp"

namespace Tab_oper {

using Types::Tabment;
using Types::tabc_kind;
using Types::tbt_kind;

namespace {

using detail::map_contents;
using detail::same;

bool is_tag(const Tabment& t) { return t.kind() == tbt_kind::Tag0; }
bool is_format_tag(const Tabment& t) {
  return is_tag(t) && Types_util::is_format_tag(t.tag_name());
}

// The shared walk of the value walkers and of addftag_t: values go to
// on_value, a tag to on_tag (which may walk its content through walk), and
// everything else is entered, keeping every node that does not change.
template <class OnValue, class OnTag>
class Value_walk {
 public:
  Value_walk(OnValue v, OnTag g, const char* name) : on_value_(v), on_tag_(g), name_(name) {}

  Tabment walk(const Tabment& t, int depth) const {
    switch (t.kind()) {
      case tbt_kind::Empty_t: return t;
      case tbt_kind::El_tab: return on_value_(t);
      case tbt_kind::Tuple_t: Types::check_depth(depth, name_); return tuple(t, depth);
      case tbt_kind::Coll_t: {
        Types::check_depth(depth, name_);
        auto c = map_contents([&](const Tabment& x) { return walk(x, depth + 1); }, t.coll_sym(),
                              t.coll_contents());
        if (!c) return t;
        return Types::Coll_t(t.coll_sym(), t.coll_scheme(), std::move(*c));
      }
      case tbt_kind::Alternate_t: {
        Types::check_depth(depth, name_);
        Tabment x = walk(t.alt_tbt(), depth + 1);
        if (same(x, t.alt_tbt())) return t;
        return Types::Alternate_t(t.alt_schemes(), std::move(x));
      }
      case tbt_kind::Tag0: Types::check_depth(depth, name_); return on_tag_(*this, t, depth);
    }
    return t;
  }

  // The tag's content walked, under the same name.
  Tabment keep_tag(const Tabment& t, int depth) const {
    return detail::with_tag(t, walk(t.tag_tbt(), depth + 1));
  }

 private:
  Tabment tuple(const Tabment& t, int depth) const {
    return detail::map_tuple(t, [&](const Tabment& c) { return walk(c, depth + 1); });
  }

  OnValue on_value_;
  OnTag on_tag_;
  const char* name_;
};

template <class OnValue, class OnTag>
Tabment walk_values(const Tabment& t, OnValue v, OnTag g, const char* name) {
  return Value_walk<OnValue, OnTag>(v, g, name).walk(t, 0);
}

// The tags of a tuple's components that lie directly over a collection go;
// nested tuples are treated the same way.
Tabment untag_tup(const Tabment& t, int depth) {
  if (t.kind() == tbt_kind::Tag0) {
    return t.tag_tbt().kind() == tbt_kind::Coll_t ? t.tag_tbt() : t;
  }
  if (t.kind() != tbt_kind::Tuple_t) return t;
  Types::check_depth(depth, "untag0_tup_t");
  const auto& cs = t.tuple();
  std::vector<Tabment> out;
  for (std::size_t i = 0; i < cs.size(); ++i) {
    Tabment c = untag_tup(cs[i], depth + 1);
    if (out.empty() && same(c, cs[i])) continue;
    if (out.empty()) out.assign(cs.begin(), cs.begin() + static_cast<std::ptrdiff_t>(i));
    out.push_back(std::move(c));
  }
  if (out.empty()) return t;
  return Types::Tuple_t(std::move(out));
}

}  // namespace

// ------------------------------------------------------------ untagging

Tabment untag01_t(const Tabment& t) {
  if (!is_tag(t)) return t;
  const Tabment& x = t.tag_tbt();
  if (x.kind() == tbt_kind::El_tab) return t;
  if (is_format_tag(x)) return t;
  if (Types_util::is_format_tag(t.tag_name())) return t;
  return x;
}

Tabment untag0_except_format_t(const Tabment& t) {
  if (is_tag(t)) return Types_util::is_format_tag(t.tag_name()) ? t : t.tag_tbt();
  if (t.kind() != tbt_kind::Coll_t || t.coll_sym() != Types::S1) return t;
  if (t.coll_scheme().kind() != Types::scheme_kind::Inj) return t;
  const Types::tabc& c = t.coll_contents();
  if (c.kind() != tabc_kind::One_c || !is_tag(c.one())) return t;
  const Tabment& v = c.one().tag_tbt();
  const std::vector<std::string> names = Scheme_util::names_s(Tab_tree::type_t(v));
  if (names.empty()) Raise::hd();
  return Types::Coll_t(Types::S1, Types::Inj(names.front()), Types::One_c(v));
}

Tabment untag0_tup_t(const Tabment& t) { return untag_tup(t, 0); }

Tabment untag0_t(const Tabment& t) { return is_tag(t) ? t.tag_tbt() : t; }

Tabment untag00_t(const Tabment& t) {
  const Tabment* x = &t;
  while (is_tag(*x)) x = &x->tag_tbt();
  return *x;
}

bool is_tagged1_t(const Tabment& t) {
  if (!is_tag(t) || Types_util::is_format_tag(t.tag_name())) return false;
  const Tabment& x = t.tag_tbt();
  return x.kind() == tbt_kind::El_tab || is_format_tag(x);
}

// ------------------------------------------------------------ value walkers

Tabment apply_to_el_tab(const std::function<Tabment(const Tabment&)>& f, const Tabment& t) {
  return walk_values(
      t, [&f](const Tabment& v) { return f(v); },
      [](const auto& w, const Tabment& g, int depth) { return w.keep_tag(g, depth); },
      "apply_to_el_tab");
}

Tabment apply_to_el_tab_v(const std::function<Types::value(const Types::value&)>& g,
                          const Tabment& t) {
  return walk_values(
      t, [&g](const Tabment& v) { return Types::El_tab(g(v.el())); },
      [](const auto& w, const Tabment& x, int depth) { return w.keep_tag(x, depth); },
      "apply_to_el_tab_v");
}

// ------------------------------------------------------------ format tags

Tabment addftag_t(const std::string& tag, const Tabment& t) {
  return walk_values(
      t, [&tag](const Tabment& v) { return Types::Tag0(tag, v); },
      [&tag](const auto& w, const Tabment& g, int depth) {
        const std::string& n = g.tag_name();
        if (n == "_APO3" || n == "_APO4") {
          if (n == tag) return g;
          return Types::Tag0(tag, g.tag_tbt());
        }
        return w.keep_tag(g, depth);
      },
      "addftag_t");
}

Tabment apo3_t(const Tabment& t) { return addftag_t("_APO3", t); }
Tabment apo4_t(const Tabment& t) { return addftag_t("_APO4", t); }
Tabment norm10e_t(const Tabment& t) { return addftag_t("_NORM10E", t); }
Tabment norm10m_t(const Tabment& t) { return addftag_t("_NORM10M", t); }

}  // namespace Tab_oper
