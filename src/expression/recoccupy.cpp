// Expression engine: the search for the place a path names below a Tabment.
//
// A path variable bound to a Tabment that is not itself the named place goes
// down through tuples, "?" collections with at most one element,
// alternatives and tagged elements, guided by the schemes of the components
// and the input's rules, until it meets the place or gives up. One pass, no
// backtracking: a tuple is left through the first component whose scheme
// can hold the path, and a collection of several elements ends the search
// (the walking engines bind at its elements instead). Whenever the search
// finds nothing the variable comes back as it was, the very same node.
#include <string>
#include <utility>
#include <vector>

#include "core/stroke/driver.hpp"
#include "core/tab_oper/colnum.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/path_expr.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/util/raisers.hpp"
#include "core/util/util.hpp"
#include "expression/occupy_ctx.hpp"

namespace Expression::Occ {

using Syntax::ex;
using Syntax::ex_kind;
using Types::tbt_kind;
using Types::Tabment;

namespace {

// The name of a tagged element on the open-tag stack while the search is
// below it; taken off again however the search leaves.
class Open_tag {
 public:
  Open_tag(opentags& o, const std::string& n) : o_(o) { o_.push_back(n); }
  ~Open_tag() { o_.pop_back(); }
  Open_tag(const Open_tag&) = delete;
  Open_tag& operator=(const Open_tag&) = delete;

 private:
  opentags& o_;
};

// A "?" collection, and how many elements it has (0 or 1 are searched).
bool is_s1(const Tabment& x) { return x.coll_sym() == Types::S1; }
int64_t count(const Tabment& x) { return Cmp_tab::tabc_len(x.coll_contents()); }
Tabment only_element(const Tabment& x) { return Types_util::tabc_first(x.coll_contents()); }

// x is a collection of symbol k whose element scheme is the leaf itself: the
// scheme of x equals Coll_s (k, Inj leaf).
bool is_coll_of_leaf(const Tabment& x, Types::collsym k, const std::string& leaf) {
  if (x.kind() != tbt_kind::Coll_t || x.coll_sym() != k) return false;
  const Types::scheme& s = x.coll_scheme();
  return s.kind() == Types::scheme_kind::Inj && s.inj_name() == leaf;
}

// The first component of a tuple whose scheme passes the test, or null.
template <class Test>
const Tabment* first_component(const Tabment& x, Test&& test) {
  for (const Tabment& c : x.tuple())
    if (test(Tab_tree::type_t(c))) return &c;
  return nullptr;
}

// The first component of a tuple in which the leaf can lie, or null.
const Tabment* first_holding(Ctx& c, const Tabment& x, const std::string& leaf) {
  for (const Tabment& m : x.tuple())
    if (c.component_holds(leaf, m)) return &m;
  return nullptr;
}

Tabment zahl(int64_t n) {
  return Types::El_tab(Types::Int_v(Strint::strint_of_string(std::to_string(n))));
}

// ------------------------------------------------------------------- V_ex

// The value at the path: the value or tagged element it names, or Empty_t
// where the scheme has the path and the data has nothing. Given a place to
// write to, the search binds nothing: it notes the handle it would bind
// (a handle inside the searched Tabment, or Types::Empty_t itself) and
// leaves the place null when it finds nothing.
class V_search {
 public:
  V_search(Ctx& c, const ex& e, const Tabment** place = nullptr)
      : c_(c),
        e_(e),
        r_(e.as<Syntax::v_r>()),
        leaf_(Scheme_util::get_leaf_from_mpath(r_.path)),
        place_(place) {}

  ex go(const Tabment& x, int level) {
    Types::check_depth(level, "occupy_ex");
    switch (x.kind()) {
      case tbt_kind::Empty_t: return e_;
      case tbt_kind::El_tab: return leaf_ == Types_util::type_v(x.el()) ? bind(x) : e_;
      case tbt_kind::Tuple_t: {
        const Tabment* c = first_holding(c_, x, leaf_);
        return c == nullptr ? e_ : go(*c, level + 1);
      }
      case tbt_kind::Coll_t:
        if (!is_s1(x)) return e_;
        if (count(x) == 0)
          return Scheme_util::is_comp2_dtd(leaf_, c_.rules(), x.coll_scheme()) ? bind(Types::Empty_t)
                                                                                : e_;
        return count(x) == 1 ? go(only_element(x), level + 1) : e_;
      case tbt_kind::Alternate_t: {
        if (!alternative_has_path(x)) return go(x.alt_tbt(), level + 1);
        // The scheme has the path but the chosen alternative may not.
        ex r = go(x.alt_tbt(), level + 1);
        return found(r) ? r : bind(Types::Empty_t);
      }
      case tbt_kind::Tag0: {
        const Open_tag tag(c_.tags(), x.tag_name());
        if (Scheme_util::test_mpath_opentags(r_.path, c_.tags())) return bind(x);
        return go(x.tag_tbt(), level + 1);
      }
    }
    return e_;
  }

 private:
  bool alternative_has_path(const Tabment& x) {
    for (const Types::scheme& s : x.alt_schemes())
      if (Scheme_util::is_comp2_dtd_mpath(c_.tags(), r_.path, c_.rules(), s)) return true;
    return false;
  }
  // A binding made comes back as a new node; a place noted is not null.
  bool found(const ex& r) const { return place_ != nullptr ? *place_ != nullptr : r.node() != e_.node(); }
  ex bind(const Tabment& v) {
    if (place_ != nullptr) {
      *place_ = &v;
      return e_;
    }
    Syntax::v_r n = r_;
    n.current = v;
    return Syntax::V_ex(std::move(n));
  }

  Ctx& c_;
  const ex& e_;
  const Syntax::v_r& r_;
  const std::string leaf_;
  const Tabment** place_;
};

// --------------------------------------------- position-counting variables

// The search of the variables that count the values of the path in the
// innermost collection the walk is in (Pos2_ex, Rpos2_ex, Succ2_ex). Only a
// hit at the Tabment the variable is bound to (not one reached by
// descending) moves the count on; `hit` is told which.
template <class Hit>
class Count_search {
 public:
  Count_search(Ctx& c, const ex& e, const Types::mpath& path, Hit hit)
      : c_(c), e_(e), path_(path), leaf_(Scheme_util::get_leaf_from_mpath(path)), hit_(hit) {}

  ex go(const Tabment& x, bool nested, int level) {
    Types::check_depth(level, "occupy_ex");
    switch (x.kind()) {
      case tbt_kind::Empty_t: return e_;
      case tbt_kind::El_tab: return leaf_ == Types_util::type_v(x.el()) ? hit_(nested) : e_;
      case tbt_kind::Tuple_t: {
        const Tabment* c = first_holding(c_, x, leaf_);
        return c == nullptr ? e_ : go(*c, true, level + 1);
      }
      case tbt_kind::Coll_t:
        return is_s1(x) && count(x) == 1 ? go(only_element(x), true, level + 1) : e_;
      case tbt_kind::Alternate_t: return go(x.alt_tbt(), true, level + 1);
      case tbt_kind::Tag0: {
        const Open_tag tag(c_.tags(), x.tag_name());
        if (Scheme_util::test_mpath_opentags(path_, c_.tags())) return hit_(nested);
        return go(x.tag_tbt(), true, level + 1);
      }
    }
    return e_;
  }

 private:
  Ctx& c_;
  const ex& e_;
  const Types::mpath& path_;
  const std::string leaf_;
  Hit hit_;
};

template <class Hit>
ex count_search(Ctx& c, const ex& e, const Types::mpath& path, const Tabment& t, Hit hit) {
  Count_search<Hit> s(c, e, path, hit);
  return s.go(t, false, 0);
}

// The top of a position stack; an empty one (no collection entered) is the
// list-head failure.
int64_t& top_position(Syntax::int_stack& p) {
  if (p.empty()) Raise::hd();
  return p.back();
}

// ------------------------------------------------------------------ V_s1_ex

class S1_search {
 public:
  S1_search(Ctx& c, const ex& e)
      : c_(c),
        e_(e),
        r_(e.as<Syntax::path_cur_r>()),
        leaf_(Scheme_util::get_leaf_from_mpath(r_.path)),
        bare_leaf_(Util::char_omit(leaf_, '&')) {}

  ex go(const Tabment& x, int level) {
    Types::check_depth(level, "occupy_ex");
    if (is_coll_of_leaf(x, Types::S1, leaf_) &&
        Scheme_util::is_comp2_dtd_mpath(c_.tags(), r_.path, c_.rules(), Tab_tree::type_t(x)))
      return bind(x);
    switch (x.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab:
        return e_;
      case tbt_kind::Tuple_t: {
        const Tabment* c = first_holding(c_, x, bare_leaf_);
        return c == nullptr ? e_ : go(*c, level + 1);
      }
      case tbt_kind::Coll_t:
        if (!is_s1(x)) return e_;
        if (count(x) == 0) {
          if (!Scheme_util::is_comp2_dtd_mpath(c_.tags(), r_.path, c_.rules(), x.coll_scheme()))
            return e_;
          return bind(Types::Coll_t(Types::S1, Types::Inj(leaf_), Types::Empty_c));
        }
        return count(x) == 1 ? go(only_element(x), level + 1) : e_;
      case tbt_kind::Alternate_t: return go(x.alt_tbt(), level + 1);
      case tbt_kind::Tag0: {
        const Open_tag tag(c_.tags(), x.tag_name());
        if (Scheme_util::test_mpath_opentags(r_.path, c_.tags())) return e_;
        return go(x.tag_tbt(), level + 1);
      }
    }
    return e_;
  }

 private:
  ex bind(Tabment v) {
    Syntax::path_cur_r n = r_;
    n.current = std::move(v);
    return ex::make(ex_kind::V_s1_ex, std::move(n));
  }

  Ctx& c_;
  const ex& e_;
  const Syntax::path_cur_r& r_;
  const std::string leaf_;
  const std::string bare_leaf_;
};

// ---------------------------------------------------------------- V_coll_ex

// All values of the path's leaf, gathered into a collection of the target's
// symbol.
class Coll_search {
 public:
  Coll_search(Ctx& c, const ex& e)
      : c_(c),
        e_(e),
        r_(e.as<Syntax::v_coll_r>()),
        sym_(r_.target.first),
        path_(r_.target.second),
        plain_(Scheme_util::new_mpath_from_mpath_without_star(path_)),
        leaf_(Scheme_util::get_leaf_from_mpath(path_)) {}

  ex go(const Tabment& x, int level) {
    Types::check_depth(level, "occupy_ex");
    if (is_coll_of_leaf(x, sym_, leaf_) &&
        Scheme_util::is_comp2_dtd_mpath(c_.tags(), path_, c_.rules(), Tab_tree::type_t(x)))
      return bind(x);
    switch (x.kind()) {
      case tbt_kind::Empty_t: return bind(Types::Empty_t);
      case tbt_kind::El_tab: return e_;
      case tbt_kind::Tuple_t: return ret_ex(x, level);
      case tbt_kind::Coll_t:
        if (is_s1(x) && count(x) == 0) return e_;
        if (is_s1(x) && count(x) == 1) return go(only_element(x), level + 1);
        if (!Scheme_util::is_comp2_dtd_mpath(c_.tags(), plain_, c_.rules(), x.coll_scheme()))
          return e_;
        return bind(gathered(x));
      case tbt_kind::Alternate_t: return go(x.alt_tbt(), level + 1);
      case tbt_kind::Tag0: {
        const Open_tag tag(c_.tags(), x.tag_name());
        return go(x.tag_tbt(), level + 1);
      }
    }
    return e_;
  }

 private:
  // The tuple scan: on through the first component that holds the path
  // inside some collection.
  ex ret_ex(const Tabment& x, int level) {
    const auto holds = Scheme_util::is_comp4_dtd_mpath(c_.tags(), plain_, c_.rules());
    const Tabment* c = first_component(x, holds);
    return c == nullptr ? e_ : go(*c, level + 1);
  }
  // The leaf's values of the collection x, restructured into one collection
  // of the target's symbol.
  Tabment gathered(const Tabment& x) const {
    const Types::dtd target{{"TABMENT", Types::Coll_s(sym_, Types::Inj(leaf_))}};
    return Stroke::stroke(x, Stroke::empty_par(), target);
  }
  ex bind(Tabment v) {
    Syntax::v_coll_r n = r_;
    n.current = std::move(v);
    return Syntax::V_coll_ex(std::move(n));
  }

  Ctx& c_;
  const ex& e_;
  const Syntax::v_coll_r& r_;
  const Types::collsym sym_;
  const Types::mpath& path_;
  const Types::mpath plain_;
  const std::string leaf_;
};

}  // namespace

bool Ctx::component_holds(const std::string& leaf, const Tabment& c) {
  if (memo_ == nullptr || (c.kind() != tbt_kind::Tag0 && c.kind() != tbt_kind::El_tab))
    return Tab_oper::is_unrec_comp_s(leaf, rules(), Tab_tree::type_t(c));
  // The scheme of a tagged element or a value is the Inj of its name.
  const std::string name = c.kind() == tbt_kind::Tag0 ? c.tag_name() : Tab_tree::type_v(c.el());
  if (const bool* known = memo_->find(leaf, name)) return *known;
  const bool answer = Tab_oper::is_unrec_comp_s(leaf, rules(), Types::Inj(name));
  memo_->keep(leaf, name, answer);
  return answer;
}

ex occ_rec_v(Ctx& c, const ex& e, const Tabment& t) { return V_search(c, e).go(t, 0); }

const Tabment* place_rec_v(Ctx& c, const ex& e, const Tabment& t) {
  const Tabment* place = nullptr;
  V_search(c, e, &place).go(t, 0);
  return place;
}

// The position of the current value among the path's values in the
// innermost collection, counted from 1.
ex occ_rec_pos2(Ctx& c, const ex& e, const Tabment& t) {
  const auto& r = e.as<Syntax::pos2_r>();
  return count_search(c, e, r.path, t, [&](bool nested) {
    int64_t& pos = top_position(c.cells().get<Syntax::int_stack>(r.work));
    Syntax::pos2_r n = r;
    n.current = zahl(pos + 1);
    if (!nested) ++pos;
    return Syntax::Pos2_ex(std::move(n));
  });
}

// The same position counted from the end: the last value is 1. Nothing to
// count (no collection entered, or none of its values on the path): the
// variable stays as it is.
ex occ_rec_rpos2(Ctx& c, const ex& e, const Tabment& t) {
  const auto& r = e.as<Syntax::pos_r>();
  const auto& counts = c.cells().get<Syntax::int_stack>(r.contents);
  if (counts.empty() || counts.back() == 0) return e;
  const int64_t total = counts.back();
  return count_search(c, e, r.path, t, [&](bool nested) {
    auto& positions = c.cells().get<Syntax::int_stack>(r.counters);
    if (positions.empty()) Types::assert_failure("expression/recoccupy");
    int64_t& pos = positions.back();
    Syntax::pos_r n = r;
    n.current = zahl(total - pos);
    if (!nested) ++pos;
    return Syntax::Rpos2_ex(std::move(n));
  });
}

// The value of the path `step` values further on in the innermost
// collection (the offset computed from the offset expression when the step
// is 0), Empty_t beyond its ends. Whatever the search finds, the result
// carries the offset expression as bound for this element.
ex occ_rec_succ2(Ctx& c, int64_t depth, const ex& e, const Tabment& t) {
  const auto& r = e.as<Syntax::succ2_r>();
  auto [offset, body] = occ_succ_helper(c, depth, r.number, r.expr, t);
  ex unchanged = e;
  if (body.node() != r.expr.node()) {
    Syntax::succ2_r n = r;
    n.expr = body;
    unchanged = Syntax::Succ2_ex(std::move(n));
  }
  return count_search(c, unchanged, r.path, t, [&, offset = offset, body = body](bool nested) {
    int64_t& pos = top_position(c.cells().get<Syntax::int_stack>(r.counters));
    const auto& arrays = c.cells().get<elem_stack>(r.arrays);
    const int64_t j = pos + offset;
    Syntax::succ2_r n = r;
    n.current = Types::Empty_t;
    n.expr = body;
    if (!arrays.empty() && j >= 0 && j < static_cast<int64_t>(arrays.back().size()))
      n.current = arrays.back()[static_cast<size_t>(j)];
    if (!nested) ++pos;
    return Syntax::Succ2_ex(std::move(n));
  });
}

ex occ_rec_v_s1(Ctx& c, const ex& e, const Tabment& t) { return S1_search(c, e).go(t, 0); }

ex occ_rec_v_coll(Ctx& c, const ex& e, const Tabment& t) { return Coll_search(c, e).go(t, 0); }

}  // namespace Expression::Occ
