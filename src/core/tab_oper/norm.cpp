// The normal form of Tabments (norm_t and its helpers), fragment schemes,
// unwrapping of values and duplicate elimination in list order.
//
// Invariants: values and tag names never change; an argument that is already
// normal comes back itself and unchanged subtrees are shared; the walks count
// their depth and end with Stack_overflow on data nested too deep.
#include "core/tab_oper/model_names.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/norm_map.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/value/value_text.hpp"

namespace Tab_oper {

namespace {

using detail::keeps_form;
using detail::map_contents;
using detail::same;

// Appends c to out: Empty_t is dropped and a tuple gives its components in
// its place, each examined by the same rule, at any depth. The walk keeps its
// own stack, since a tuple handed over unnormalised may be nested deeply.
void splice_into(const Tabment& c, std::vector<Tabment>& out) {
  if (c.kind() == tbt_kind::Empty_t) return;
  if (c.kind() != tbt_kind::Tuple_t) {
    out.push_back(c);
    return;
  }
  std::vector<std::pair<const Types::tuple_members*, std::size_t>> stack{{&c.tuple(), 0}};
  while (!stack.empty()) {
    auto& [l, i] = stack.back();
    if (i == l->size()) {
      stack.pop_back();
      continue;
    }
    const Tabment& d = (*l)[i++];
    if (d.kind() == tbt_kind::Empty_t) continue;
    if (d.kind() == tbt_kind::Tuple_t) {
      stack.emplace_back(&d.tuple(), 0);
      continue;
    }
    out.push_back(d);
  }
}

// A tuple of the components: none gives Empty_t, one gives itself.
Tabment ln(std::vector<Tabment> l) {
  if (l.empty()) return Types::Empty_t;
  if (l.size() == 1) return std::move(l.front());
  return Types::Tuple_t(std::move(l));
}

enum class Coll_rule { Plain, Scheme_of_first, Without_empty };

// Contents without Empty_t elements (list contents also with their tuple
// elements spliced); nothing when there is nothing to remove.
std::optional<tabc> without_empty(const tabc& c) {
  switch (c.kind()) {
    case tabc_kind::Empty_c: return std::nullopt;
    case tabc_kind::One_c:
      if (c.one().kind() == tbt_kind::Empty_t) return Types::Empty_c;
      return std::nullopt;
    case tabc_kind::List_c: {
      const auto& l = c.list().elems;
      bool clean = true;
      for (const Tabment& x : l)
        if (x.kind() == tbt_kind::Empty_t || x.kind() == tbt_kind::Tuple_t) clean = false;
      if (clean) return std::nullopt;
      std::vector<Tabment> out;
      out.reserve(l.size());
      for (const Tabment& x : l) splice_into(x, out);
      return Types_util::tablist_to_tabcontainer(std::move(out));
    }
    case tabc_kind::Tree_c: {
      const auto not_empty = [](const Tabment& x) { return x.kind() != tbt_kind::Empty_t; };
      if (Tab_tree::for_all(not_empty, c.tree().tree)) return std::nullopt;
      // The symbol's own insertion rule, so a bag keeps its repeated elements.
      return Types_util::ctree_to_tabcont(Tab_tree::cfilter(not_empty, c.tree()));
    }
  }
  return std::nullopt;
}

class Normaliser {
 public:
  explicit Normaliser(Coll_rule r) : rule_(r) {}

  Tabment go(const Tabment& t, int depth) const {
    switch (t.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab: return t;
      case tbt_kind::Tuple_t: Types::check_depth(depth, "norm_t"); return tuple(t, depth);
      case tbt_kind::Coll_t: Types::check_depth(depth, "norm_t"); return coll(t, depth);
      case tbt_kind::Alternate_t: Types::check_depth(depth, "norm_t"); return alternate(t, depth);
      case tbt_kind::Tag0: {
        Types::check_depth(depth, "norm_t");
        Tabment x = go(t.tag_tbt(), depth + 1);
        return same(x, t.tag_tbt()) ? t : Types::Tag0(t.tag_name(), std::move(x));
      }
    }
    return t;
  }

 private:
  Tabment tuple(const Tabment& t, int depth) const {
    const auto& cs = t.tuple();
    // A tuple of two or more tags over single values (the common row of a
    // table) is normal as it stands: each member comes back itself, so the
    // tuple does. Looked at in place, without a handle of each member.
    if (cs.size() >= 2 && std::all_of(cs.begin(), cs.end(), [](const Tabment& c) {
          if (c.kind() != tbt_kind::Tag0) return false;
          const tbt_kind k = c.tag_tbt().kind();
          return k == tbt_kind::El_tab || k == tbt_kind::Empty_t;
        })) {
      Types::check_depth(depth + 1, "norm_t");
      return t;
    }
    std::vector<Tabment> out;
    bool copying = false;
    for (std::size_t i = 0; i < cs.size(); ++i) {
      Tabment c = go(cs[i], depth + 1);
      const bool kept = same(c, cs[i]) && c.kind() != tbt_kind::Empty_t &&
                        c.kind() != tbt_kind::Tuple_t;
      if (!copying) {
        if (kept) continue;
        copying = true;
        out.reserve(cs.size());
        out.insert(out.end(), cs.begin(), cs.begin() + static_cast<std::ptrdiff_t>(i));
      }
      splice_into(c, out);
    }
    if (!copying) return cs.size() >= 2 ? t : ln(cs.vec());
    return ln(std::move(out));
  }

  std::optional<tabc> elements(Types::collsym s, const tabc& c, int depth) const {
    return map_contents([&](const Tabment& x) { return go(x, depth + 1); }, s, c);
  }

  // The element scheme of the second normaliser: that of the first element
  // before it is normalised, the declared one for an Any collection.
  static scheme scheme_of_first(const Tabment& t) {
    const tabc& c = t.coll_contents();
    const bool any = t.coll_sym() == Types::Any;
    switch (c.kind()) {
      case tabc_kind::Empty_c: return t.coll_scheme();
      case tabc_kind::One_c: return any ? t.coll_scheme() : Tab_tree::type_t(c.one());
      case tabc_kind::List_c:
        if (c.list().elems.empty()) throw Types::Fehler("norm_t");
        return any ? t.coll_scheme() : Tab_tree::type_t(c.list().elems.front());
      case tabc_kind::Tree_c:
        if (!c.tree().tree) throw Types::Fehler("norm_t");
        return Tab_tree::type_t(c.tree().tree->elem);
    }
    return t.coll_scheme();
  }

  // Whether the elements of t are normal as they stand, known without a look
  // at each: its builder knows them as rows of single values (every row of
  // one form), and the first is a value, a tag over one, or a tuple of two
  // or more such cells; the contents keep their form under t's symbol. Not
  // for the rule that splices tuples of lists.
  bool rows_stay(const Tabment& t) const {
    if (rule_ == Coll_rule::Without_empty || !t.coll_knows(Types::coll_facts::value_rows)) return false;
    const tabc& c = t.coll_contents();
    if (!keeps_form(t.coll_sym(), c)) return false;
    if (c.kind() == tabc_kind::Empty_c) return true;
    const Tabment first = Types_util::tabc_first(c);
    const auto cell = [](const Tabment& x) {
      return x.kind() == tbt_kind::El_tab ||
             (x.kind() == tbt_kind::Tag0 && x.tag_tbt().kind() == tbt_kind::El_tab);
    };
    if (first.kind() != tbt_kind::Tuple_t) return cell(first);
    const auto& l = first.tuple();
    return l.size() >= 2 && std::all_of(l.begin(), l.end(), cell);
  }

  Tabment coll(const Tabment& t, int depth) const {
    const Types::collsym s = t.coll_sym();
    scheme es = t.coll_scheme();
    if (rule_ == Coll_rule::Scheme_of_first) {
      const scheme first = scheme_of_first(t);
      if (!Types_util::equal_s(first, es)) es = first;
    }
    es = normal_scheme(es);
    if (rows_stay(t)) {
      if (same(es, t.coll_scheme())) return t;
      // The rows are those of t: what t's builder knew of them still holds.
      uint8_t facts = Types::coll_facts::value_rows;
      if (t.coll_knows(Types::coll_facts::names_upper)) facts |= Types::coll_facts::names_upper;
      return Types::Coll_t_known(s, std::move(es), t.coll_contents(), facts);
    }
    std::optional<tabc> cleaned;
    if (rule_ == Coll_rule::Without_empty) cleaned = without_empty(t.coll_contents());
    const tabc& before = cleaned ? *cleaned : t.coll_contents();
    std::optional<tabc> after = elements(s, before, depth);
    if (!after && !cleaned && same(es, t.coll_scheme())) return t;
    return Types::Coll_t(s, std::move(es), after ? std::move(*after) : before);
  }

  // The normal form of a collection's element scheme. The collections
  // nested in the rows of one table mostly share one scheme node, so the
  // last one met is kept with its normal form (a scheme never changes, and
  // its normal form depends on nothing else).
  scheme normal_scheme(const scheme& s) const {
    if (last_scheme_ && same(last_scheme_->first, s)) return last_scheme_->second;
    scheme n = Scheme_util::normal_s(s);
    last_scheme_.emplace(s, n);
    return n;
  }

  Tabment alternate(const Tabment& t, int depth) const {
    const auto& sl = t.alt_schemes();
    if (sl.empty()) return Types::Empty_t;
    if (sl.size() == 1) return t.alt_tbt();
    Tabment x = go(t.alt_tbt(), depth + 1);
    std::vector<scheme> sl2;
    sl2.reserve(sl.size());
    bool changed = false;
    for (const scheme& s : sl) {
      sl2.push_back(Scheme_util::normal_s(s));
      changed = changed || !same(sl2.back(), s);
    }
    if (x.kind() == tbt_kind::Alternate_t) {
      sl2.insert(sl2.end(), x.alt_schemes().begin(), x.alt_schemes().end());
      return Types::Alternate_t(std::move(sl2), x.alt_tbt());
    }
    if (!changed && same(x, t.alt_tbt())) return t;
    return Types::Alternate_t(std::move(sl2), std::move(x));
  }

  Coll_rule rule_;
  mutable std::optional<std::pair<scheme, scheme>> last_scheme_;
};

// ------------------------------------------------------ fragment schemes

scheme frag(const scheme& s, int depth) {
  Types::check_depth(depth, "norm_frag_s");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s:
    case scheme_kind::Inj: return s;
    case scheme_kind::Coll_s: {
      const scheme& e = s.coll_elem();
      if (s.coll_sym() == Types::S1 && e.kind() == scheme_kind::Coll_s &&
          e.coll_sym() == Types::S1 && e.coll_elem().kind() == scheme_kind::Inj)
        return e;
      if (s.coll_sym() == Types::S1 && e.kind() == scheme_kind::Tuple_s) {
        std::vector<scheme> l;
        l.reserve(e.schemes().size());
        for (const scheme& m : e.schemes()) l.push_back(Types::Coll_s(Types::S1, frag(m, depth + 1)));
        return Types::Tuple_s(std::move(l));
      }
      return Types::Coll_s(s.coll_sym(), frag(e, depth + 1));
    }
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      std::vector<scheme> l;
      l.reserve(s.schemes().size());
      for (const scheme& m : s.schemes()) l.push_back(frag(m, depth + 1));
      return s.kind() == scheme_kind::Tuple_s ? Types::Tuple_s(std::move(l))
                                              : Types::Alternate_s(std::move(l));
    }
  }
  return s;
}

// ----------------------------------------------------------- unwrapping

Tabment vals(const Tabment& t, int depth) {
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return t;
    case tbt_kind::Tuple_t: {
      Types::check_depth(depth, "values");
      std::vector<Tabment> l;
      l.reserve(t.tuple().size());
      for (const Tabment& c : t.tuple()) l.push_back(vals(c, depth + 1));
      return Types::Tuple_t(std::move(l));
    }
    case tbt_kind::Coll_t: {
      Types::check_depth(depth, "values");
      std::optional<tabc> c = map_contents([&](const Tabment& x) { return vals(x, depth + 1); },
                                           t.coll_sym(), t.coll_contents());
      if (!c) return t;
      return Types::Coll_t(t.coll_sym(), t.coll_scheme(), std::move(*c));
    }
    case tbt_kind::Alternate_t: return t.alt_tbt();
    case tbt_kind::Tag0: return t.tag_tbt();
  }
  return t;
}

}  // namespace

Tabment norm_t(const Tabment& t) { return Normaliser(Coll_rule::Plain).go(t, 0); }
Tabment normal2_t(const Tabment& t) { return Normaliser(Coll_rule::Scheme_of_first).go(t, 0); }
Tabment normal3_t(const Tabment& t) { return Normaliser(Coll_rule::Without_empty).go(t, 0); }

std::vector<Tabment> dupl_elim2(const std::vector<Tabment>& l) {
  if (l.size() < 2) return l;
  std::vector<Tabment> out{l.front()};
  for (std::size_t i = 1; i < l.size(); ++i) {
    const Tabment& x = out.back();
    const Tabment& y = l[i];
    if (Value_util::le_tabment(x, y) && Value_util::le_tabment(y, x)) continue;
    out.push_back(y);
  }
  return out;
}

scheme norm_frag_s(const scheme& s) { return Scheme_util::normal_s(frag(s, 0)); }

Tabment values(const Tabment& t) { return vals(norm_t(t), 0); }

}  // namespace Tab_oper
