// The dtd of a Tabment, its scheme without format tags, untagging of grouping
// elements, any-collections in schemes, and the tests for zero and for
// collection-only schemes.
//
// Invariants: the rules of a dtd are in first-met order, the root rule first;
// the recursive walks count their depth (dtd_walk::Depth) and end with
// Stack_overflow on data nested too deep.
#include "core/scheme/dtd.hpp"

#include <algorithm>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/types/ftag.hpp"
#include "core/types/strint.hpp"
#include "core/types/contents.hpp"
#include "core/types/scheme_hash.hpp"
#include "core/scheme/dtd_walk.hpp"
#include "core/scheme/rule_index.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/util/run_limits.hpp"

namespace Scheme_util {
using namespace Types_util;

using namespace Types;
using dtd_walk::Depth;

// ------------------------------------------------------- dtd of a Tabment

namespace {

// The first element of non-empty contents in iteration order.
const Tabment& first_element(const tabc& c) {
  switch (c.kind()) {
    case tabc_kind::One_c: return c.one();
    case tabc_kind::List_c: return c.list().elems.front();
    default: break;
  }
  const bool descending = dtd_walk::is_minus_tree(c.tree().cs);
  const tree_detail::Node* n = c.tree().tree.get();
  for (;;) {
    const tree_detail::Node* next = descending ? n->right.get() : n->left.get();
    if (next == nullptr) return n->elem;
    n = next;
  }
}

// Whether the tags of a row have different names: only then does every
// further row of the same names and value kinds leave the rules as its
// first row left them (a name met twice in a row with values of two kinds
// is widened anew by each row, which moves its rule behind the others).
// The names are gathered in one pass and tested by all_distinct, so that a
// row of very many columns costs a step per column.
bool distinct_tag_names(const Tabment& row) {
  if (row.kind() != tbt_kind::Tuple_t) return true;
  const auto& l = row.tuple();
  std::vector<std::string_view> names;
  names.reserve(l.size());
  for (const Tabment& c : l)
    if (c.kind() == tbt_kind::Tag0) names.push_back(c.tag_name());
  return all_distinct(names);
}

// Whether x is a tuple of tags of single values.
bool row_of_values(const Tabment& x) {
  if (x.kind() != tbt_kind::Tuple_t || x.tuple().empty()) return false;
  for (const Tabment& c : x.tuple())
    if (c.kind() != tbt_kind::Tag0 || c.tag_tbt().kind() != tbt_kind::El_tab) return false;
  return true;
}

// The form of a row of values: its tags' names and its values' kinds.
class row_form {
 public:
  // Whether the form is that of the row r (read off r once).
  void of(const Tabment& r) {
    if (&r == row_) return;
    row_ = &r;
    names_.clear();
    kinds_.clear();
    numbers_.clear();
    for (const Tabment& c : r.tuple()) {
      names_.push_back(&c.tag_name());
      kinds_.push_back(c.tag_tbt().el().kind());
    }
    const Tabment* elems = nullptr;
    const uint16_t* nos = nullptr;
    if (r.tag_row_parts(elems, nos) && std::find(nos, nos + names_.size(), 0) == nos + names_.size())
      numbers_.assign(nos, nos + names_.size());
  }

  // Whether x has the form: a tuple of as many tags of the same names over
  // single values of the same kinds.
  bool fits(const Tabment& x) const {
    // A row of tags whose names are numbered, as the form's are: the same
    // names are the same numbers (a text has one number).
    const Tabment* elems = nullptr;
    const uint16_t* nos = nullptr;
    if (!numbers_.empty() && x.tag_row_parts(elems, nos)) {
      const size_t n = numbers_.size();
      if (x.tuple().size() != n) return false;
      if (std::find(nos, nos + n, 0) == nos + n) {
        if (!std::equal(nos, nos + n, numbers_.data())) return false;
        for (size_t i = 0; i < n; ++i)
          if (elems[i].kind() != tbt_kind::El_tab || elems[i].el().kind() != kinds_[i]) return false;
        return true;
      }
    }
    if (x.kind() != tbt_kind::Tuple_t) return false;
    const auto& b = x.tuple();
    if (b.size() != names_.size()) return false;
    for (size_t i = 0; i < b.size(); ++i) {
      if (b[i].kind() != tbt_kind::Tag0) return false;
      const Tabment& v = b[i].tag_tbt();
      if (v.kind() != tbt_kind::El_tab || v.el().kind() != kinds_[i]) return false;
      const std::string& n = b[i].tag_name();
      if (&n != names_[i] && n != *names_[i]) return false;
    }
    return true;
  }

 private:
  const Tabment* row_ = nullptr;
  std::vector<const std::string*> names_;
  std::vector<value_kind> kinds_;
  std::vector<uint16_t> numbers_;  // the names' numbers, where all have one
};

// Rows whose visits repeat those of a row before them, more than rows of
// values: a tuple of values, tags over single values and collections whose
// builder knows their rows to be of one form (coll_facts::value_rows or
// one_form), of which each_tag visits the first row alone, that row a value,
// a tag over one or a tuple of such with distinct tag names. Another tuple
// whose members are, one by one, of the same kind, the tags of the same names
// over values of the same kinds, the collections' first rows alike so, is
// visited with the same names and schemes (a value's scheme is that of its
// kind), so from the same rules it changes none.
bool value_cell(const Tabment& x) {
  return x.kind() == tbt_kind::El_tab || x.kind() == tbt_kind::Empty_t ||
         (x.kind() == tbt_kind::Tag0 && x.tag_tbt().kind() == tbt_kind::El_tab);
}

bool knows_one_form(const Tabment& c) {
  return c.coll_contents().kind() != tabc_kind::Empty_c &&
         (c.coll_knows(coll_facts::value_rows) || c.coll_knows(coll_facts::one_form));
}

// The first row of a collection of rows of one form, where it is of the
// kind above; null otherwise.
const Tabment* plain_first_row(const Tabment& c) {
  if (!knows_one_form(c)) return nullptr;
  const Tabment& first = first_element(c.coll_contents());
  if (first.kind() != tbt_kind::Tuple_t) return value_cell(first) ? &first : nullptr;
  for (const Tabment& m : first.tuple())
    if (!value_cell(m)) return nullptr;
  return distinct_tag_names(first) ? &first : nullptr;
}

// Whether x is a row whose visits same_visits can compare.
bool comparable_row(const Tabment& x) {
  if (x.kind() != tbt_kind::Tuple_t || x.tuple().empty()) return false;
  bool coll = false;
  for (const Tabment& m : x.tuple()) {
    if (value_cell(m)) continue;
    if (m.kind() != tbt_kind::Coll_t || plain_first_row(m) == nullptr) return false;
    coll = true;
  }
  return coll;  // (rows of values alone have their own test)
}

// Two cells (value_cell) visited alike.
bool same_cell(const Tabment& a, const Tabment& b) {
  if (a.kind() != b.kind()) return false;
  if (a.kind() != tbt_kind::Tag0) return true;
  const Tabment& va = a.tag_tbt();
  const Tabment& vb = b.tag_tbt();
  if (vb.kind() != tbt_kind::El_tab || va.el().kind() != vb.el().kind()) return false;
  return &a.tag_name() == &b.tag_name() || a.tag_name() == b.tag_name();
}

// Whether x, a row after the comparable row a, is visited as a is.
bool same_visits(const Tabment& a, const Tabment& x) {
  if (x.kind() != tbt_kind::Tuple_t || x.tuple().size() != a.tuple().size()) return false;
  const Tabment* as = a.tuple().data();
  const Tabment* xs = x.tuple().data();
  for (size_t i = 0; i < a.tuple().size(); ++i) {
    const Tabment& m = as[i];
    const Tabment& y = xs[i];
    if (m.kind() != tbt_kind::Coll_t) {
      if (!same_cell(m, y)) return false;
      continue;
    }
    if (y.kind() != tbt_kind::Coll_t || !knows_one_form(y)) return false;
    const Tabment& f = first_element(m.coll_contents());
    const Tabment& g = first_element(y.coll_contents());
    if (f.kind() != tbt_kind::Tuple_t) {
      if (!same_cell(f, g)) return false;
      continue;
    }
    const size_t n = f.tuple().size();
    if (g.kind() != tbt_kind::Tuple_t || g.tuple().size() != n) return false;
    // Two rows of tags: their names by their numbers, read in place.
    const Tabment* fe = nullptr;
    const Tabment* ge = nullptr;
    const uint16_t* fn = nullptr;
    const uint16_t* gn = nullptr;
    if (f.tag_row_parts(fe, fn) && g.tag_row_parts(ge, gn) && std::find(fn, fn + n, 0) == fn + n) {
      if (!std::equal(fn, fn + n, gn)) return false;
      for (size_t k = 0; k < n; ++k)
        if (ge[k].kind() != tbt_kind::El_tab || fe[k].kind() != tbt_kind::El_tab ||
            fe[k].el().kind() != ge[k].el().kind())
          return false;
      continue;
    }
    for (size_t k = 0; k < n; ++k)
      if (!same_cell(f.tuple()[k], g.tuple()[k])) return false;
  }
  return true;
}

// Calls visit(name, contents) for every tag of t in pre-order: a tag before
// the tags inside it, tuple components left to right, collection elements in
// their iteration order, only the chosen alternative. The walk keeps its
// own stack, so the depth of the data is bounded only by memory. A stack
// entry is a run of Tabments still to visit, left to right: the members of
// a tuple or the elements of a list are visited where they stand, not
// copied onto the stack one by one.
//
// Of a collection whose builder knows its elements to be rows of single
// values (coll_facts::value_rows: every row the same names over values of
// the same kinds), or of one form (coll_facts::one_form), only the first
// row is visited when its names differ: the others would repeat its steps,
// which change no rule.
//
// Of the elements of a list or a tree, an element that is a row of tags of
// single values with the names and value kinds of the element before it (or
// a row visited as the element before it, same_visits), whose visits changed
// no rule (the rules' generation, gen(), stayed), is
// not visited: its visits would repeat those, from the same rules. A tree's
// elements are held as a run of their addresses (in one store shared by
// every run on the stack, a run's addresses above those of the runs below
// it), so that they are visited in order with the same skip.
template <class Visit, class Gen>
void each_tag(const Tabment& t, Visit&& visit, Gen&& gen) {
  struct run {
    const Tabment* next;
    const Tabment* end;
    bool rows = false;              // the elements of a list or a tree
    const Tabment* form = nullptr;  // the element before, a row of values
    uint64_t form_gen = 0;          // the generation before its visits
    bool form_values = false;       // form a row of values (else comparable_row)
    // Held in held[at, stop) instead of [next, end) where held_run.
    bool held_run = false;
    size_t at = 0;
    size_t stop = 0;
    size_t base = 0;  // where the run's addresses begin in held
  };
  std::vector<run> todo{{&t, &t + 1}};
  row_form form;
  std::vector<const Tabment*> held;
  // A tree's elements, in order, as one run.
  const auto push_held = [&todo, &held](const tabc& c, bool descending) {
    const size_t base = held.size();
    dtd_walk::element_ptrs(c, descending, held);
    if (held.size() == base) return;
    run r{nullptr, nullptr, true};
    r.held_run = true;
    r.at = base;
    r.stop = held.size();
    r.base = base;
    todo.push_back(r);
  };
  const auto push_one = [&todo](const Tabment* x) { todo.push_back({x, x + 1}); };
  uint32_t steps = 0;
  while (!todo.empty()) {
    if ((++steps & 0xFFF) == 0) Run_limits::safe_point();
    run& top = todo.back();
    const Tabment& x = top.held_run ? *held[top.at++] : *top.next++;
    const bool done = top.held_run ? top.at == top.stop : top.next == top.end;
    const auto pop = [&todo, &held] {
      if (todo.back().held_run) held.resize(todo.back().base);
      todo.pop_back();
    };
    if (top.rows) {
      const uint64_t g = gen();
      if (top.form != nullptr && top.form_gen == g &&
          (top.form_values ? (form.of(*top.form), form.fits(x)) : same_visits(*top.form, x))) {
        if (done) pop();
        continue;
      }
      top.form_values = row_of_values(x);
      top.form = top.form_values || comparable_row(x) ? &x : nullptr;
      top.form_gen = g;
    }
    if (done) pop();
    switch (x.kind()) {
      case tbt_kind::Tuple_t:
        if (!x.tuple().empty()) todo.push_back({x.tuple().data(), x.tuple().data() + x.tuple().size()});
        break;
      case tbt_kind::Coll_t: {
        const tabc& c = x.coll_contents();
        if (c.kind() != tabc_kind::Empty_c &&
            (x.coll_knows(coll_facts::value_rows) || x.coll_knows(coll_facts::one_form))) {
          const Tabment& first = first_element(c);
          if (distinct_tag_names(first)) {
            push_one(&first);
            break;
          }
        }
        if (c.kind() == tabc_kind::List_c) {
          const std::vector<Tabment>& l = c.list().elems;
          if (!l.empty()) todo.push_back({l.data(), l.data() + l.size(), true});
          break;
        }
        push_held(c, c.kind() == tabc_kind::Tree_c && dtd_walk::is_minus_tree(c.tree().cs));
        break;
      }
      case tbt_kind::Alternate_t: push_one(&x.alt_tbt()); break;
      case tbt_kind::Tag0:
        visit(x.tag_name(), x.tag_tbt());
        push_one(&x.tag_tbt());
        break;
      default: break;
    }
  }
}

bool is_inj(const scheme& s, const char* name) {
  return s.kind() == scheme_kind::Inj && s.inj_name() == name;
}

bool all_base_names(const scheme& s) {
  for (const std::string& n : dtd_walk::names_of(s)) {
    if (!dtd_walk::is_base_name(n)) return false;
  }
  return true;
}

// The scheme that a name met with s and k (in either order) is widened to.
scheme widen(const scheme& s, const scheme& k) {
  if (is_inj(s, "TEXT")) return s;
  const auto pair = [&](const char* a, const char* b) {
    return (is_inj(s, a) && is_inj(k, b)) || (is_inj(s, b) && is_inj(k, a));
  };
  if (pair("ZAHL", "RATIO")) return Inj("RATIO");
  if (pair("ZAHL", "PZAHL")) return Inj("PZAHL");
  if (pair("ONR", "PZAHL")) return Inj("ONR");
  if (pair("ONR", "WORT")) return Inj("WORT");
  if (all_base_names(s) && all_base_names(k)) return Mixe_s;
  return Mix_s;
}

// Positions of rules: the first held in place, the rest in a vector (most
// names have one live rule), so that a name costs no block of its own.
class positions {
 public:
  void push_back(std::size_t i) {
    if (n_ == 0)
      first_ = i;
    else
      more_.push_back(i);
    ++n_;
  }
  bool empty() const { return n_ == 0; }
  std::size_t size() const { return n_; }
  std::size_t back() const { return more_.empty() ? first_ : more_.back(); }
  void clear() {
    n_ = 0;
    more_.clear();
  }
  template <class F>
  bool any_of(F&& f) const {
    if (n_ == 0) return false;
    if (f(first_)) return true;
    for (std::size_t i : more_)
      if (f(i)) return true;
    return false;
  }

 private:
  std::size_t first_ = 0;
  std::size_t n_ = 0;
  std::vector<std::size_t> more_;
};

// The rules of a derivation, oldest first; a replaced rule is marked dead.
// Each name keeps the positions of its live rules, newest last, and of
// those of them whose schemes differ; a name with many of these finds an
// equal rule through their hashes. So the rule step finds the newest rule
// and an equal rule without scanning, and the derivation stays linear in
// the size of the Tabment. The names are found through an open-addressed
// index into one array of them: a name costs no block of its own, so that
// the rules of a table of a million columns are made and let go of quickly.
class Rule_acc {
 public:
  // The newest live rule named n, or null.
  const scheme* newest(const std::string& n) const {
    const Name_rules* r = find(n);
    if (r == nullptr || r->live.empty()) return nullptr;
    return &rules_[r->live.back()].second;
  }

  // Whether n was last found to take s (this very scheme node) without a
  // change, and no rule of n has changed since.
  bool quiet(const std::string& n, const scheme& s) const {
    const Name_rules* r = find(n);
    return r != nullptr && r->quiet && r->quiet->node() == s.node();
  }

  // Notes that the rules of n take s without a change: while they stay as
  // they are, every later meeting of n with the same scheme node is answered
  // by quiet() instead of a search of the rules.
  void keep_quiet(const std::string& n, const scheme& s) {
    Name_rules* r = find(n);
    if (r != nullptr) r->quiet = s;
  }

  // A live rule named n whose scheme equals s.
  bool has(const std::string& n, const scheme& s) const {
    const Name_rules* r = find(n);
    return r != nullptr && equal_rule(*r, s);
  }

  // Whether the rules changed since generation g.
  uint64_t generation() const { return generation_; }

  void add(const std::string& n, scheme s) {
    ++generation_;
    Name_rules& r = find_or_add(n);
    r.quiet.reset();
    const std::size_t i = rules_.size();
    rules_.emplace_back(n, std::move(s));
    alive_.push_back(true);
    r.live.push_back(i);
    // Rules of one name and scheme are alike; one of them answers has().
    const scheme& added = rules_[i].second;
    if (equal_rule(r, added)) return;
    r.distinct.push_back(i);
    if (r.by_hash) {
      (*r.by_hash)[scheme_hash(added)].push_back(i);
    } else if (r.distinct.size() > searched_rules) {
      r.by_hash = std::make_unique<std::unordered_map<std::size_t, std::vector<std::size_t>>>();
      r.distinct.any_of([&](std::size_t k) {
        (*r.by_hash)[scheme_hash(rules_[k].second)].push_back(k);
        return false;
      });
    }
  }

  void remove_all(const std::string& n) {
    ++generation_;
    Name_rules* r = find(n);
    if (r == nullptr) return;
    r->live.any_of([&](std::size_t i) {
      alive_[i] = false;
      return false;
    });
    r->quiet.reset();
    r->live.clear();
    r->distinct.clear();
    r->by_hash.reset();
  }

  dtd result() && {
    dtd r;
    r.reserve(rules_.size());
    for (std::size_t i = 0; i < rules_.size(); ++i) {
      if (alive_[i]) r.push_back(std::move(rules_[i]));
    }
    return r;
  }

 private:
  // A name's live rules of different schemes are compared one by one up to
  // this many, then found by hash.
  static constexpr std::size_t searched_rules = 8;

  struct Name_rules {
    std::string name;
    std::size_t hash = 0;
    std::optional<scheme> quiet;  // held, so that its node stays this scheme's
    positions live;
    positions distinct;
    std::unique_ptr<std::unordered_map<std::size_t, std::vector<std::size_t>>> by_hash;
  };

  bool equal_rule(const Name_rules& r, const scheme& s) const {
    if (!r.by_hash) return r.distinct.any_of([&](std::size_t i) { return dtd_walk::same_s(rules_[i].second, s); });
    auto b = r.by_hash->find(scheme_hash(s));
    if (b == r.by_hash->end()) return false;
    for (std::size_t i : b->second)
      if (dtd_walk::same_s(rules_[i].second, s)) return true;
    return false;
  }

  // The slot of name n (holding its entry + 1), or the free slot where it
  // goes.
  std::size_t slot_of(const std::string& n, std::size_t h) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t k = h & mask;
    while (slots_[k] != 0 && !(names_[slots_[k] - 1].hash == h && names_[slots_[k] - 1].name == n)) k = (k + 1) & mask;
    return k;
  }

  const Name_rules* find(const std::string& n) const {
    if (slots_.empty()) return nullptr;
    const std::size_t k = slot_of(n, std::hash<std::string>{}(n));
    return slots_[k] == 0 ? nullptr : &names_[slots_[k] - 1];
  }
  Name_rules* find(const std::string& n) { return const_cast<Name_rules*>(std::as_const(*this).find(n)); }

  Name_rules& find_or_add(const std::string& n) {
    const std::size_t h = std::hash<std::string>{}(n);
    if (2 * (names_.size() + 1) > slots_.size()) {
      // Twice the names in slots at most: grown, and every name placed anew.
      std::vector<uint32_t>(std::max<std::size_t>(16, 2 * slots_.size()), 0).swap(slots_);
      for (std::size_t e = 0; e < names_.size(); ++e) slots_[slot_of(names_[e].name, names_[e].hash)] = static_cast<uint32_t>(e + 1);
    }
    const std::size_t k = slot_of(n, h);
    if (slots_[k] != 0) return names_[slots_[k] - 1];
    names_.push_back(Name_rules{n, h, {}, {}, {}, {}});
    slots_[k] = static_cast<uint32_t>(names_.size());
    return names_.back();
  }

  std::vector<rule> rules_;
  std::vector<bool> alive_;
  std::deque<Name_rules> names_;  // stable places: steps hold on to an entry
  std::vector<uint32_t> slots_;   // entry + 1 by name hash; 0 is a free slot
  uint64_t generation_ = 0;
};

// A name met again with the scheme s.
void rule_step(Rule_acc& acc, const std::string& n, scheme s);

// The steps that changed nothing, by name and scheme node, while the rules
// stay as they were: a step repeats its answer for the same rules, so the
// cells of a long table, whose value schemes are shared nodes, are looked up
// in the rules once per column instead of once per cell.
class Quiet_steps {
 public:
  void step(Rule_acc& acc, const std::string& n, scheme s) { step(acc, n, std::move(s), rule_step); }

  // The same for another step that changes the rules only by adding or
  // removing (so that a step which left them as they were repeats that).
  template <class Step>
  void step(Rule_acc& acc, const std::string& n, scheme s, Step&& f) {
    if (acc.generation() != generation_) {
      seen_.clear();
      generation_ = acc.generation();
    }
    for (const auto& [name, kept] : seen_)
      if (kept.node() == s.node() && name == n) return;
    const scheme kept = s;
    f(acc, n, std::move(s));
    if (acc.generation() != generation_) return;
    if (seen_.size() == max_seen) seen_.erase(seen_.begin());
    // The scheme is held, so that its node is not given to another scheme.
    seen_.emplace_back(n, kept);
  }

 private:
  static constexpr size_t max_seen = 16;
  std::vector<std::pair<std::string, scheme>> seen_;
  uint64_t generation_ = 0;
};

void rule_step(Rule_acc& acc, const std::string& n, scheme s) {
  if (acc.quiet(n, s)) return;
  const scheme* newest = acc.newest(n);
  if (newest == nullptr || newest->kind() == scheme_kind::Empty_s) {
    acc.add(n, std::move(s));
    return;
  }
  const scheme k = *newest;
  if (k.kind() == scheme_kind::Mixe_s || k.kind() == scheme_kind::Mix_s || is_inj(k, "TEXT") ||
      acc.has(n, s)) {
    acc.keep_quiet(n, s);
    return;
  }
  scheme w = widen(s, k);
  acc.remove_all(n);
  acc.add(n, std::move(w));
}

}  // namespace

dtd dtd_t(const Tabment& t, bool no_ftags) {
  const auto type_of = [no_ftags](const Tabment& x) {
    return no_ftags ? type_t_no_ftags(x) : dtd_walk::scheme_of(x);
  };
  Rule_acc acc;
  acc.add("TABMENT", type_of(t));
  Quiet_steps quiet;
  each_tag(
      t,
      [&](const std::string& n, const Tabment& c) {
        if (no_ftags && is_format_tag(n)) return;
        quiet.step(acc, n, type_of(c));
      },
      [&] { return acc.generation(); });
  return std::move(acc).result();
}

dtd true_dtd_t(const Tabment& t) {
  Rule_acc acc;
  acc.add("TABMENT", true_type_t(t));
  each_tag(
      t,
      [&](const std::string& n, const Tabment& c) {
        scheme s = true_type_t(c);
        if (acc.quiet(n, s)) return;
        if (acc.has(n, s))
          acc.keep_quiet(n, s);
        else
          acc.add(n, std::move(s));
      },
      [&] { return acc.generation(); });
  return std::move(acc).result();
}

dtd_pair dtd_and_true_dtd_t(const Tabment& t) {
  Rule_acc acc;
  Rule_acc tacc;
  bool true_ok = true;
  // A failure of the unmerged rules is left to a call of true_dtd_t of its
  // own, so that it is raised where that call stands.
  const auto true_step = [&](auto&& step) {
    if (!true_ok) return;
    try {
      step();
    } catch (...) {
      true_ok = false;
    }
  };
  const auto is_any = [](const Tabment& x) {
    return x.kind() == tbt_kind::Coll_t &&
           (x.coll_sym() == Types::Any || x.coll_sym() == Types::AnySet);
  };
  const scheme top = dtd_walk::scheme_of(t);
  acc.add("TABMENT", top);
  true_step([&] { tacc.add("TABMENT", is_any(t) ? true_type_t(t) : top); });
  // The cells of a long table share their schemes' nodes: a name met again
  // with the same node is no step of either derivation.
  Quiet_steps quiet;
  Quiet_steps tquiet;
  const auto unmerged_step = [](Rule_acc& a, const std::string& n, scheme ts) {
    if (a.quiet(n, ts)) return;
    if (a.has(n, ts))
      a.keep_quiet(n, ts);
    else
      a.add(n, std::move(ts));
  };
  each_tag(
      t,
      [&](const std::string& n, const Tabment& c) {
        const scheme s = dtd_walk::scheme_of(c);
        quiet.step(acc, n, s);
        true_step([&] { tquiet.step(tacc, n, is_any(c) ? true_type_t(c) : s, unmerged_step); });
      },
      [&] { return acc.generation() + tacc.generation(); });
  dtd_pair r;
  r.merged = std::move(acc).result();
  if (true_ok) r.unmerged = std::move(tacc).result();
  return r;
}

// ------------------------------------------ scheme without format tags

namespace {

bool is_empty_name(const scheme& s) { return s.kind() == scheme_kind::Inj && s.inj_name().empty(); }

scheme no_ftags_at(const Tabment& t, int& depth) {
  Depth guard(depth, "type_t_no_ftags");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return Empty_s;
    case tbt_kind::El_tab: return dtd_walk::value_scheme(t.el());
    case tbt_kind::Tuple_t: {
      std::vector<scheme> l;
      for (const Tabment& x : t.tuple()) {
        scheme s = no_ftags_at(x, depth);
        if (!is_empty_name(s)) l.push_back(std::move(s));
      }
      return Tuple_s(std::move(l));
    }
    case tbt_kind::Coll_t:
      if (!contains_format_tag_s(t.coll_scheme())) return Coll_s(t.coll_sym(), t.coll_scheme());
      return Coll_s(t.coll_sym(), type_c_noftags(t.coll_contents()));
    case tbt_kind::Alternate_t: return Alternate_s(t.alt_schemes());
    case tbt_kind::Tag0: {
      // Format tags are passed through in a loop, however many there are.
      const Tabment* x = &t;
      while (x->kind() == tbt_kind::Tag0 && is_format_tag(x->tag_name())) x = &x->tag_tbt();
      if (x->kind() == tbt_kind::Tag0) return Inj(x->tag_name());
      return no_ftags_at(*x, depth);
    }
  }
  return Empty_s;
}

scheme int3_at(const std::string& p, const Tabment& t, int& depth) {
  Depth guard(depth, "type_t_no_ftags_int3");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return Empty_s;
    case tbt_kind::El_tab: return Inj(p + dtd_walk::value_name(t.el()));
    case tbt_kind::Tuple_t: {
      std::vector<scheme> l;
      for (const Tabment& x : t.tuple()) {
        scheme s = int3_at(p, x, depth);
        if (!is_empty_name(s)) l.push_back(std::move(s));
      }
      return Tuple_s(std::move(l));
    }
    case tbt_kind::Coll_t: return Coll_s(t.coll_sym(), t.coll_scheme());
    case tbt_kind::Alternate_t: return Alternate_s(t.alt_schemes());
    case tbt_kind::Tag0: {
      const std::string& n = t.tag_name();
      if (n.size() > 3 && is_format_tag(n.substr(3))) return int3_at(n.substr(0, 3), t.tag_tbt(), depth);
      return Inj(p + n);
    }
  }
  return Empty_s;
}

}  // namespace

scheme type_t_no_ftags(const Tabment& t, bool int3) {
  if (int3) return type_t_no_ftags_int3("", t);
  int depth = 0;
  return no_ftags_at(t, depth);
}

scheme type_c_noftags(const tabc& c) {
  switch (c.kind()) {
    case tabc_kind::Empty_c: return Empty_s;
    case tabc_kind::One_c: return type_t_no_ftags(c.one());
    case tabc_kind::List_c:
      if (c.list().elems.empty()) return Empty_s;
      return type_t_no_ftags(c.list().elems.front());
    case tabc_kind::Tree_c:
      if (!c.tree().tree) throw Fehler("type_c");
      return type_t_no_ftags(c.tree().tree->elem);
  }
  return Empty_s;
}

scheme type_t_no_ftags_int3(const std::string& prefix, const Tabment& t) {
  int depth = 0;
  return int3_at(prefix, t, depth);
}

// ------------------------------------------------------------ untagging

namespace {

bool keeps_value_names(const std::string& n) {
  return dtd_walk::is_base_name(n) || n == "MIX" || n == "MIXE";
}

// untagele_s over one dtd; the expansion of each tag name is made once. The
// expansions of a dtd of many rules (a table of thousands of columns) find
// their rules through one index held for the whole walk.
class Untag_scheme {
 public:
  explicit Untag_scheme(const dtd& d) : d_(d) {
    if (d.size() > indexed_from) index_.emplace(d);
  }

  scheme walk(const scheme& s) {
    Depth guard(depth_, "untagele_s");
    switch (s.kind()) {
      case scheme_kind::Inj: return expand(s);
      case scheme_kind::Coll_s: {
        scheme e = walk(s.coll_elem());
        return e.node() == s.coll_elem().node() ? s : Coll_s(s.coll_sym(), std::move(e));
      }
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s: {
        std::vector<scheme> l;
        bool same = true;
        l.reserve(s.schemes().size());
        for (const scheme& x : s.schemes()) {
          if ((++steps_ & 0xFFF) == 0) Run_limits::safe_point();
          l.push_back(walk(x));
          same = same && l.back().node() == x.node();
        }
        if (same) return s;
        return s.kind() == scheme_kind::Tuple_s ? Tuple_s(std::move(l)) : Alternate_s(std::move(l));
      }
      default: return s;
    }
  }

 private:
  scheme expand(const scheme& s) {
    const std::string& n = s.inj_name();
    if (keeps_value_names(n)) return s;
    auto it = done_.find(n);
    if (it != done_.end()) return it->second;
    scheme r = replace2_s(s, d_);
    done_.emplace(n, r);
    return r;
  }

  // Fewer rules than this are searched one after the other.
  static constexpr size_t indexed_from = 16;

  const dtd& d_;
  std::optional<Indexed_dtd> index_;
  std::unordered_map<std::string, scheme> done_;
  int64_t steps_ = 0;
  int depth_ = 0;
};

enum class Untag_mode { Ele, Ele2, All_but_colu };

bool tag_stays(Untag_mode mode, const Tabment& t) {
  const Tabment& c = t.tag_tbt();
  if (c.kind() == tbt_kind::El_tab) return true;
  const std::string& n = t.tag_name();
  switch (mode) {
    case Untag_mode::Ele: return n.size() >= 3 && n.compare(0, 3, "RGB") == 0;
    case Untag_mode::Ele2: return false;
    case Untag_mode::All_but_colu:
      return !is_format_tag(n) && c.kind() == tbt_kind::Tag0 && is_format_tag(c.tag_name());
  }
  return false;
}

// The walk of the three untagging operations over one Tabment.
class Untag_walk {
 public:
  Untag_walk(Untag_mode mode, const dtd& d) : mode_(mode), schemes_(d) {}

  // Parts that do not change are shared with the result.
  Tabment walk(const Tabment& t) {
    Depth guard(depth_, "untagele_t");
    switch (t.kind()) {
      case tbt_kind::Tuple_t: {
        std::vector<Tabment> l;
        l.reserve(t.tuple().size());
        bool same = true;
        for (const Tabment& x : t.tuple()) {
          l.push_back(walk(x));
          same = same && l.back().node() == x.node();
        }
        return same ? t : Tuple_t(std::move(l));
      }
      case tbt_kind::Coll_t: {
        scheme s = scheme_fn(t.coll_scheme());
        // Rows of single values keep every tag: each is right over its value.
        if (s.node() == t.coll_scheme().node() &&
            (t.coll_knows(coll_facts::value_rows) || elements_unchanged(t.coll_contents())))
          return t;
        const auto f = [this](const Tabment& x) { return walk(x); };
        return Coll_t(t.coll_sym(), std::move(s), tabc_map_cont(f, t.coll_sym(), t.coll_contents()));
      }
      case tbt_kind::Alternate_t: {
        std::vector<scheme> l;
        bool same = true;
        for (const scheme& s : t.alt_schemes()) {
          l.push_back(scheme_fn(s));
          same = same && l.back().node() == s.node();
        }
        Tabment x = walk(t.alt_tbt());
        if (same && x.node() == t.alt_tbt().node()) return t;
        return Alternate_t(std::move(l), std::move(x));
      }
      case tbt_kind::Tag0: {
        // A chain of dropped tags goes down to the first kept tag or untagged
        // Tabment without using the stack.
        const Tabment* x = &t;
        while (x->kind() == tbt_kind::Tag0 && !tag_stays(mode_, *x)) x = &x->tag_tbt();
        if (x->kind() == tbt_kind::Tag0) return *x;
        return walk(*x);
      }
      default: return t;
    }
  }

 private:
  scheme scheme_fn(const scheme& s) {
    return mode_ == Untag_mode::All_but_colu ? s : schemes_.walk(s);
  }

  // True when no element changes; stops at the first that does, so a
  // changing collection is walked about once more than its first element.
  bool elements_unchanged(const tabc& c) {
    for (const Tabment& x : dtd_walk::elements(c)) {
      if (walk(x).node() != x.node()) return false;
    }
    return true;
  }

  Untag_mode mode_;
  Untag_scheme schemes_;
  int depth_ = 0;
};

Tabment untag(Untag_mode mode, const Tabment& t) {
  // Keeping the columns' tags leaves every scheme as it is: no rules needed.
  const dtd d = mode == Untag_mode::All_but_colu ? dtd{} : dtd_t(t);
  return Untag_walk(mode, d).walk(t);
}

}  // namespace

Tabment untagele_t(const Tabment& t) { return untag(Untag_mode::Ele, t); }
Tabment untagele2_t(const Tabment& t) { return untag(Untag_mode::Ele2, t); }
Tabment untag_all_but_colu_t(const Tabment& t) { return untag(Untag_mode::All_but_colu, t); }

scheme untagele_s(const scheme& s, const dtd& d) { return Untag_scheme(d).walk(s); }
scheme untagele2_s(const scheme& s, const dtd& d) { return untagele_s(s, d); }
scheme untag_all_but_colu_s(const scheme& s, const dtd&) { return s; }

// ------------------------------------------------ any-collections in schemes

namespace {

bool is_any_coll(const scheme& s) {
  return s.kind() == scheme_kind::Coll_s && (s.coll_sym() == Any || s.coll_sym() == AnySet);
}

bool any_at(const scheme& s, int& depth) {
  Depth guard(depth, "any_in_scheme");
  switch (s.kind()) {
    case scheme_kind::Coll_s: return is_any_coll(s) || any_at(s.coll_elem(), depth);
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s:
      for (const scheme& x : s.schemes()) {
        if (any_at(x, depth)) return true;
      }
      return false;
    default: return false;
  }
}

// The member of a tuple that holds an any-collection, first from the left.
const scheme* first_with_any(const scheme& s) {
  for (const scheme& x : s.schemes()) {
    if (any_in_scheme(x)) return &x;
  }
  return nullptr;
}

bool occurs_in(const std::string& m, const scheme& x) {
  for (const std::string& n : dtd_walk::names_of(x)) {
    if (n == m) return true;
  }
  return false;
}

std::vector<std::string> element_names(const scheme& tuple) {
  return dtd_walk::names_of(Tuple_s(el_comps_l(tuple)));
}

// The walk of sup_anyname_s for the any-name m. The rest of a tuple is
// taken by a loop, collection levels by recursion.
std::vector<std::string> sup_anyname_at(const std::string& m, const scheme& s, int& depth) {
  Depth guard(depth, "sup_anyname_s");
  if (s.kind() == scheme_kind::Coll_s) {
    const scheme& x = s.coll_elem();
    if (s.coll_sym() == S1) return sup_anyname_at(m, x, depth);
    if (occurs_in(m, x) && !is_comp2_s(m, x)) return sup_anyname_at(m, x, depth);
    return {};
  }
  if (s.kind() != scheme_kind::Tuple_s) return {};
  // The names of the leading Inj members come before the result for the
  // rest of the tuple.
  std::vector<std::string> out;
  const std::vector<scheme>& l = s.schemes();
  for (std::size_t i = 0; i < l.size(); ++i) {
    const scheme t =
        i == 0 ? s : Tuple_s(std::vector<scheme>(l.begin() + static_cast<std::ptrdiff_t>(i), l.end()));
    const scheme& first = l[i];
    if (first.kind() == scheme_kind::Inj) {
      if (is_comp2_s(m, t) || !occurs_in(m, t)) return out;
      out.push_back(first.inj_name());
      continue;
    }
    if (first.kind() != scheme_kind::Coll_s || first.coll_sym() == S1) return out;
    const scheme& x = first.coll_elem();
    const bool comp = is_comp2_s(m, x);
    if (!comp && !occurs_in(m, x)) continue;
    const std::vector<std::string> found = comp ? element_names(t) : sup_anyname_at(m, x, depth);
    out.insert(out.end(), found.begin(), found.end());
    return out;
  }
  return out;
}

}  // namespace

bool any_in_scheme(const scheme& s) {
  int depth = 0;
  return any_at(s, depth);
}

bool any_in_dtd(const dtd& d) {
  for (const auto& rule : d) {
    if (any_in_scheme(rule.second)) return true;
  }
  return false;
}

scheme scheme_of_any(const scheme& s) {
  const scheme* x = &s;
  for (;;) {
    if (is_any_coll(*x)) return x->coll_elem();
    if (x->kind() == scheme_kind::Coll_s) {
      if (!any_in_scheme(x->coll_elem())) return Empty_s;
      x = &x->coll_elem();
    } else if (x->kind() == scheme_kind::Tuple_s) {
      x = first_with_any(*x);
      if (x == nullptr) return Empty_s;
    } else {
      return Empty_s;
    }
  }
}

scheme redany_s(const scheme& s) {
  const scheme* x = &s;
  for (;;) {
    if (is_any_coll(*x)) return Empty_s;
    if (x->kind() == scheme_kind::Coll_s) {
      return any_in_scheme(x->coll_elem()) ? x->coll_elem() : Empty_s;
    }
    if (x->kind() != scheme_kind::Tuple_s) return Empty_s;
    x = first_with_any(*x);
    if (x == nullptr) return Empty_s;
  }
}

std::vector<std::string> sup_anyname_s(const scheme& target, const scheme& data) {
  const std::vector<std::string> names = dtd_walk::names_of(scheme_of_any(target));
  const std::string m = names.empty() ? std::string("#") : names.front();
  int depth = 0;
  return sup_anyname_at(m, data, depth);
}

std::vector<std::string> sup_any_s(const scheme& s) {
  std::vector<std::string> out;
  scheme x = s;
  while (any_in_scheme(x)) {
    const std::vector<std::string> level = element_names(x);
    out.insert(out.end(), level.begin(), level.end());
    x = redany_s(x);
  }
  return out;
}

// ------------------------------------- zero test, collection-only schemes

bool is_zero(const Tabment& t) {
  const Tabment& x = elim_Tag0(t);
  if (x.kind() != tbt_kind::El_tab) return false;
  const value& v = x.el();
  if (v.kind() == value_kind::Int_v) return Strint::compare(v.as_int(), Strint::t()) == 0;
  if (v.kind() == value_kind::Float_v) return v.as_float() == 0.0;
  return false;
}

namespace {

bool colls_at(const scheme& s, int& depth) {
  Depth guard(depth, "colls");
  if (s.kind() == scheme_kind::Coll_s) return true;
  if (s.kind() != scheme_kind::Tuple_s) return false;
  for (const scheme& x : s.schemes()) {
    if (!colls_at(x, depth)) return false;
  }
  return true;
}

Tabment emptys_at(const scheme& s, int& depth) {
  Depth guard(depth, "emptys");
  if (s.kind() == scheme_kind::Coll_s) return Coll_t(s.coll_sym(), s.coll_elem(), Empty_c);
  if (s.kind() != scheme_kind::Tuple_s) throw Fehler("emptys");
  std::vector<Tabment> l;
  l.reserve(s.schemes().size());
  for (const scheme& x : s.schemes()) l.push_back(emptys_at(x, depth));
  return Tuple_t(std::move(l));
}

}  // namespace

bool colls(const scheme& s) {
  int depth = 0;
  return colls_at(s, depth);
}

Tabment emptys(const scheme& s) {
  int depth = 0;
  return emptys_at(s, depth);
}

}  // namespace Scheme_util
