// Forgetting named components (forget_op_t and its variants), adding one
// element to a collection in its symbol's manner (add1_t), and the slash and
// double-slash path steps over Tabments.
//
// Invariants: an operation returns its argument itself when nothing changes
// and shares what it does not touch; the walks count their depth and end with
// Stack_overflow on data nested too deep.
#include "core/tab_oper/forget.hpp"

#include <algorithm>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "core/tab_oper/model_names.hpp"
#include "core/tab_oper/names.hpp"
#include "core/tab_oper/norm_map.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/value/value_text.hpp"

namespace Tab_oper {

namespace {

using detail::map_contents;
using detail::same;

// ------------------------------------------------------------ forgetting

enum class Mode { Forget, Mitdup, Coll };

// The names a step of the forget walk compares against: the step at depth k
// widens the list its parent handed down, so it sees the given names widened
// k + 1 times by Scheme_util::all_names. Only membership counts, so each
// level is kept without repeats, and once a widening adds nothing new every
// deeper level is the same.
class Name_levels {
 public:
  struct Level {
    names_t list;
    std::set<std::string> set;
  };

  Name_levels(const names_t& names, const Types::dtd& d, bool widen) : d_(d), widen_(widen) {
    Level start;
    for (const auto& n : names)
      if (start.set.insert(n).second) start.list.push_back(n);
    levels_.push_back(std::move(start));
    fixed_ = !widen_;
  }

  // The index of the level a step at this depth uses.
  std::size_t index(int depth) {
    const std::size_t want = static_cast<std::size_t>(depth) + (widen_ ? 1 : 0);
    while (!fixed_ && levels_.size() <= want) grow();
    return std::min(want, levels_.size() - 1);
  }
  const Level& at(std::size_t i) const { return levels_[i]; }

 private:
  void grow() {
    const Level& last = levels_.back();
    Level next;
    for (const auto& n : Scheme_util::all_names(last.list, d_))
      if (next.set.insert(n).second) next.list.push_back(n);
    if (next.set == last.set) {
      fixed_ = true;
      return;
    }
    levels_.push_back(std::move(next));
  }

  const Types::dtd& d_;
  bool widen_;
  bool fixed_ = false;
  std::deque<Level> levels_;
};

// A tuple of the cleaned components: without the parts that came out empty,
// no component giving Empty_t and one giving itself. The tuple itself when
// its components stayed and nothing is cleaned away.
Tabment tidy_tuple(const Tabment& t, std::vector<Tabment> cs, bool changed) {
  std::vector<Tabment> kept = Scheme_util::elim_Empty_t(cs);
  if (!changed && kept.size() == cs.size() && kept.size() >= 2) {
    bool all_same = true;
    for (std::size_t i = 0; i < kept.size() && all_same; ++i) all_same = same(kept[i], cs[i]);
    if (all_same) return t;
  }
  return Scheme_util::elim_Tuple_t(Types::Tuple_t(std::move(kept)));
}

bool all_same(const std::vector<scheme>& a, const std::vector<scheme>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same(a[i], b[i])) return false;
  return true;
}

class Forgetter {
 public:
  Forgetter(Mode m, const names_t& names, const Types::dtd& d)
      : mode_(m), levels_(names, d, m != Mode::Coll) {}

  Tabment walk(const Tabment& t, int depth) {
    Types::check_depth(depth, name());
    const std::size_t li = levels_.index(depth);
    switch (t.kind()) {
      case tbt_kind::Empty_t: return t;
      case tbt_kind::El_tab:
        return named(Types_util::type_v(t.el()), li) ? Types::Empty_t : t;
      case tbt_kind::Tuple_t: {
        const auto& cs = t.tuple();
        std::vector<Tabment> out;
        out.reserve(cs.size());
        bool changed = false;
        for (const Tabment& c : cs) {
          out.push_back(walk(c, depth + 1));
          changed = changed || !same(out.back(), c);
        }
        return tidy_tuple(t, std::move(out), changed);
      }
      case tbt_kind::Coll_t: return coll(t, depth, li);
      case tbt_kind::Alternate_t: return alternate(t, depth, li);
      case tbt_kind::Tag0: {
        if (named(t.tag_name(), li)) return Types::Empty_t;
        Tabment x = walk(t.tag_tbt(), depth + 1);
        if (x.kind() == tbt_kind::Empty_t) return Types::Empty_t;
        if (same(x, t.tag_tbt())) return t;
        return Types::Tag0(t.tag_name(), std::move(x));
      }
    }
    return t;
  }

 private:
  const char* name() const {
    switch (mode_) {
      case Mode::Forget: return "forget_op_t";
      case Mode::Mitdup: return "forgetmitdup_t";
      case Mode::Coll: return "forget_coll_t";
    }
    return "forget_op_t";
  }

  bool named(const std::string& n, std::size_t li) const {
    return mode_ != Mode::Coll && levels_.at(li).set.count(n) > 0;
  }

  // The scheme forgotten by the mode's scheme rule; the scheme itself when
  // that changes nothing. Collections of one level usually share their
  // element scheme, so results are kept per scheme node and name level;
  // only schemes stored in the Tabment, which outlives the walk, come here.
  scheme forget_scheme(const scheme& s, std::size_t li) {
    if (s.node() == nullptr) return s;
    const auto key = std::make_pair(s.node(), li);
    if (const auto it = cache_.find(key); it != cache_.end()) return it->second;
    scheme r = compute_forget(s, li);
    if (Types_util::equal_s(r, s)) r = s;
    cache_.emplace(key, r);
    return r;
  }

  scheme compute_forget(const scheme& s, std::size_t li) const {
    switch (mode_) {
      case Mode::Forget: return Scheme_util::forget_s(s, levels_.at(li).list);
      case Mode::Mitdup: return Scheme_util::forgetmitdup_s(s, levels_.at(li).list);
      case Mode::Coll: return Scheme_util::forget_coll_s(s);
    }
    return s;
  }

  // The walked elements in iteration order, without those that came out
  // Empty_t; nothing when every element stayed as it was.
  std::optional<std::vector<Tabment>> walked_elements(const tabc& c, int depth, bool drop_empty) {
    std::vector<Tabment> out;
    bool changed = false;
    Types_util::tabc_iter(
        [&](const Tabment& x) {
          Tabment y = walk(x, depth + 1);
          if (drop_empty && y.kind() == tbt_kind::Empty_t) {
            changed = true;
            return;
          }
          changed = changed || !same(x, y);
          out.push_back(std::move(y));
        },
        c);
    if (!changed) return std::nullopt;
    return out;
  }

  Tabment coll(const Tabment& t, int depth, std::size_t li) {
    const Types::collsym c = t.coll_sym();
    const scheme& s = t.coll_scheme();
    const tabc& contents = t.coll_contents();
    if (mode_ == Mode::Coll && c != Types::S1) return Types::Empty_t;
    if (c == Types::Any && mode_ != Mode::Coll) {
      // The elements decide: those left with nothing drop out.
      const scheme s2 = mode_ == Mode::Mitdup ? forget_scheme(s, li) : s;
      auto elems = walked_elements(contents, depth, true);
      if (!elems && same(s2, s)) return t;
      return Types::Coll_t(c, s2,
                           elems ? Types_util::tablist_to_tabcontainer(std::move(*elems)) : contents);
    }
    const scheme s2 = forget_scheme(s, li);
    if (mode_ != Mode::Coll && s2.kind() == scheme_kind::Empty_s) return Types::Empty_t;
    if (mode_ == Mode::Mitdup && c != Types::S1) return as_list(t, s2, depth);
    auto mapped = map_contents([&](const Tabment& x) { return walk(x, depth + 1); }, c, contents);
    if (!mapped && same(s2, s)) return t;
    return Types::Coll_t(c, s2, mapped ? std::move(*mapped) : contents);
  }

  // A true collection that keeps every element: a List of the walked
  // elements in iteration order.
  Tabment as_list(const Tabment& t, const scheme& s2, int depth) {
    const tabc& contents = t.coll_contents();
    auto elems = walked_elements(contents, depth, false);
    if (!elems && t.coll_sym() == Types::List && contents.kind() != tabc_kind::Tree_c &&
        same(s2, t.coll_scheme()))
      return t;
    std::vector<Tabment> l;
    if (elems) {
      l = std::move(*elems);
    } else {
      Types_util::tabc_iter([&l](const Tabment& x) { l.push_back(x); }, contents);
    }
    return Types::Coll_t(Types::List, s2, Types_util::tablist_to_tabcontainer(std::move(l)));
  }

  Tabment alternate(const Tabment& t, int depth, std::size_t li) {
    const auto& sl = t.alt_schemes();
    std::vector<scheme> forgotten;
    forgotten.reserve(sl.size());
    for (const scheme& a : sl) forgotten.push_back(forget_scheme(a, li));
    std::vector<scheme> left = Scheme_util::elim_Empty_s(forgotten);
    const Tabment& x = t.alt_tbt();
    // The scheme of the content is built here, so it is not kept by node.
    const bool gone = compute_forget(Tab_tree::type_t(x), li).kind() == scheme_kind::Empty_s;
    if (gone || left.size() < 2) return walk(x, depth + 1);
    Tabment y = walk(x, depth + 1);
    if (same(y, x) && all_same(left, sl)) return t;
    return Types::Alternate_t(std::move(left), std::move(y));
  }

  Mode mode_;
  Name_levels levels_;
  std::map<std::pair<const Types::Scheme_node*, std::size_t>, scheme> cache_;
};

bool has_tabment_name(const names_t& names) {
  return std::find(names.begin(), names.end(), "TABMENT") != names.end();
}

// ------------------------------------------------------------ path steps

// Gathers the parts a path step finds, in the order found.
class Finder {
 public:
  explicit Finder(const names_t& names) : names_(names.begin(), names.end()) {}

  // Every matching part at any depth; found tags are entered as well.
  void all(const Tabment& t, int depth) {
    switch (t.kind()) {
      case tbt_kind::Empty_t: return;
      case tbt_kind::El_tab: value(t); return;
      case tbt_kind::Tag0:
        Types::check_depth(depth, "double_slash");
        if (names_.count(t.tag_name()) > 0) found_.push_back(t);
        all(t.tag_tbt(), depth + 1);
        return;
      default:
        Types::check_depth(depth, "double_slash");
        parts(t, [&](const Tabment& x) { all(x, depth + 1); });
        return;
    }
  }

  // The first tag on a way down is passed through, the tags below it are
  // compared but not entered; values match at any depth.
  void below_first_tag(const Tabment& t, bool below, int depth) {
    switch (t.kind()) {
      case tbt_kind::Empty_t: return;
      case tbt_kind::El_tab: value(t); return;
      case tbt_kind::Tag0:
        if (below) {
          if (names_.count(t.tag_name()) > 0) found_.push_back(t);
          return;
        }
        Types::check_depth(depth, "slash");
        below_first_tag(t.tag_tbt(), true, depth + 1);
        return;
      default:
        Types::check_depth(depth, "slash");
        parts(t, [&](const Tabment& x) { below_first_tag(x, below, depth + 1); });
        return;
    }
  }

  std::vector<Tabment> take() { return std::move(found_); }

 private:
  void value(const Tabment& t) {
    if (names_.count(Types_util::type_v(t.el())) > 0) found_.push_back(t);
  }

  // The parts of a tuple, collection or alternate in walking order.
  template <class F>
  static void parts(const Tabment& t, F f) {
    switch (t.kind()) {
      case tbt_kind::Tuple_t:
        for (const Tabment& c : t.tuple()) f(c);
        return;
      case tbt_kind::Coll_t: Types_util::tabc_iter(f, t.coll_contents()); return;
      case tbt_kind::Alternate_t: f(t.alt_tbt()); return;
      default: return;
    }
  }

  std::set<std::string> names_;
  std::vector<Tabment> found_;
};

// The found parts as the List of the one name.
Tabment list_of_one(const std::string& name, std::vector<Tabment> found) {
  return Types::Coll_t(Types::List, Types::Inj(name),
                       Types_util::tablist_to_tabcontainer(std::move(found)));
}

// The found parts as the List of the alternatives of the names.
Tabment list_of_several(const names_t& names, std::vector<Tabment> found) {
  const std::vector<scheme> sl = ns_to_s(names);
  for (Tabment& x : found) x = Types::Alternate_t(sl, std::move(x));
  return Types::Coll_t(Types::List, Types::Alternate_s(sl),
                       Types_util::tablist_to_tabcontainer(std::move(found)));
}

std::vector<Tabment> find_all(const Tabment& t, const names_t& names) {
  Finder f(names);
  f.all(t, 0);
  return f.take();
}

std::vector<Tabment> find_below_first_tag(const Tabment& t, const names_t& names) {
  Finder f(names);
  f.below_first_tag(t, false, 0);
  return f.take();
}

}  // namespace

// ------------------------------------------------------------ forgetting

Tabment forget_op_t(const Tabment& t, const names_t& names, const Types::dtd& d) {
  if (has_tabment_name(names)) return Types::Empty_t;
  return Forgetter(Mode::Forget, names, d).walk(t, 0);
}

Tabment forget2_t(const Tabment& t, const names_t& names) {
  return forget_op_t(t, names, Scheme_util::dtd_t(t));
}

Tabment forget_minus_t(const Tabment& t, const names_t& kept, const Types::dtd& d) {
  return forget_op_t(t, Scheme_util::nur2weg(kept, d), d);
}

Tabment forget2_minus_t(const Tabment& t, const names_t& kept) {
  return forget_minus_t(t, kept, Scheme_util::dtd_t(t));
}

Tabment forgetmitdup_t(const Tabment& t, const names_t& names, const Types::dtd& d) {
  if (has_tabment_name(names)) return Types::Empty_t;
  return Forgetter(Mode::Mitdup, names, d).walk(t, 0);
}

Tabment forget_coll_t(const Tabment& t) { return Forgetter(Mode::Coll, {}, {}).walk(t, 0); }

bool mem_scheme(const scheme& s, const std::vector<scheme>& l) {
  return std::any_of(l.begin(), l.end(), [&s](const scheme& m) { return Types_util::equal_s(s, m); });
}

bool mem_tabment(const Tabment& t, const std::vector<Tabment>& l) {
  return std::any_of(l.begin(), l.end(),
                     [&t](const Tabment& m) { return Value_util::eq_tabment(t, m); });
}

// ------------------------------------------------ one element into a collection

std::vector<Tabment> insert_bag(const Tabment& x, const std::vector<Tabment>& l) {
  const auto at = std::find_if(l.begin(), l.end(),
                               [&x](const Tabment& h) { return Value_util::le_tabment(x, h); });
  std::vector<Tabment> r;
  r.reserve(l.size() + 1);
  r.insert(r.end(), l.begin(), at);
  r.push_back(x);
  r.insert(r.end(), at, l.end());
  return r;
}

std::vector<Tabment> insert_set(const Tabment& x, const std::vector<Tabment>& l) {
  if (mem_tabment(x, l)) return l;
  return insert_bag(x, l);
}

std::vector<Tabment> insert_s1(const Tabment& x, const std::vector<Tabment>& l) {
  if (l.empty()) return {x};
  return l;
}

Tabment add1_t(const Tabment& c, const Tabment& x) {
  // The tags above the collection stay; they are put back around the result.
  std::vector<const std::string*> tags;
  const Tabment* p = &c;
  while (p->kind() == tbt_kind::Tag0) {
    tags.push_back(&p->tag_name());
    p = &p->tag_tbt();
  }
  if (p->kind() != tbt_kind::Coll_t) throw Types::Type_mis("add1 (tabment) - keine Kollektion");
  if (!Types_util::equal_s(Tab_tree::type_t(x), p->coll_scheme()))
    throw Types::Type_mis("add1 (tabment) - kein Elementtyp");
  const Types::collsym k = p->coll_sym();
  std::vector<Tabment> l = Types_util::tabc_to_list(p->coll_contents());
  switch (k) {
    case Types::Set:
      if (mem_tabment(x, l)) return c;
      l = insert_bag(x, l);
      break;
    case Types::Bag: l = insert_bag(x, l); break;
    case Types::S1:
      if (!l.empty()) return c;
      l = insert_s1(x, l);
      break;
    default: l.push_back(x); break;
  }
  Tabment r = Types::Coll_t(k, p->coll_scheme(), Types_util::tablist_to_tabcontainer(std::move(l)));
  for (auto it = tags.rbegin(); it != tags.rend(); ++it) r = Types::Tag0(**it, std::move(r));
  return r;
}

// ------------------------------------------------------------ path steps

std::vector<scheme> ns_to_s(const names_t& names) {
  std::vector<scheme> r;
  r.reserve(names.size());
  for (const auto& n : names) r.push_back(Types::Inj(n));
  return r;
}

Tabment double_slash(const Tabment& t, const std::string& name) {
  return list_of_one(name, find_all(t, {name}));
}

Tabment double_slash2(const Tabment& t, const names_t& names) {
  return list_of_several(names, find_all(t, names));
}

Tabment double_slash_t(const Tabment& t, const names_t& names) {
  if (names.empty()) return Types::Empty_t;
  if (names.size() == 1) return double_slash(t, names.front());
  return double_slash2(t, names);
}

Tabment slash(const Tabment& t, const std::string& name) {
  return list_of_one(name, find_below_first_tag(t, {name}));
}

Tabment slash2(const Tabment& t, const names_t& names) {
  return list_of_several(names, find_below_first_tag(t, names));
}

Tabment slash_t(const Tabment& t, const names_t& names) {
  if (names.empty()) return Types::Empty_t;
  if (names.size() == 1) return slash(t, names.front());
  return slash2(t, names);
}

Tabment gibtop_t(const Tabment& t, const Tabment& c) {
  const scheme s = scheme_of_tbt(c);
  if (s.kind() == scheme_kind::Coll_s && s.coll_sym() == Types::List) {
    const scheme& e = s.coll_elem();
    if (e.kind() == scheme_kind::Inj) return slash(t, e.inj_name());
    if (e.kind() == scheme_kind::Alternate_s) return slash_t(t, Scheme_util::names_s(e));
  }
  throw Types::Fehler("gibtop hat lediglich X1 | X2 | .. Xn l als Inputschema");
}

}  // namespace Tab_oper
