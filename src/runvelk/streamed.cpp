// Statements over a file's rows as they are read (see streamed.hpp).
//
//
// A gib into a set that groups the rows by key columns, each other column
// of the target the sum (++), count (++1) or average (++:) of a column
// (`gib (C, N, D) m N := C ! ++1 D := A ! ++:`), meets each key's element
// at its first row and merges every row of the key into it; the set is
// then ordered, so its shape and order follow from the elements alone. The
// rows are read keeping the first of each key (keys of identical values;
// keys the grouping takes as equal but are not identical stay apart), with
// each key's row count and integer sums kept beside them; a set's lines
// must come in its order, each row above the one before (so none comes
// twice, as the set would hold it once). The gib
// over the rows kept makes the same elements with the aggregates of one
// row each, and these are replaced by the key's own: the count, the sum
// (the left fold of the integer additions from 0, as the merge adds) and
// the average as the gib finishes it from that sum and count. Where a row
// is of another form (a cell not an integer where one is summed, a name
// not of the first row's), a set's line is out of order, the table is no
// list, bag or set, or the gib's
// answer is not the set of one element per key expected, the file is read
// again whole and the gib runs over it as always.
#include "runvelk/streamed.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/scheme/scheme_text.hpp"
#include "core/syntax/syntax_walk.hpp"
#include "core/tab_oper/colnum.hpp"
#include "core/stroke/aggcols.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/contents.hpp"
#include "core/types/tab_tree.hpp"
#include "core/util/run_limits.hpp"
#include "core/types/strint.hpp"
#include "core/value/numbers.hpp"
#include "expression/expression.hpp"
#include "expression/expression_load.hpp"
#include "io/tab/tab2tbt_flat.hpp"
#include "runvelk/streamed_count.hpp"
#include "runvelk/streamed_ext.hpp"
#include "runvelk/streamed_parts.hpp"

namespace Runvelk::Streamed {

using namespace Types;
using namespace Syntax;
using namespace Parts;

namespace {

// ------------------------------------------------------------ the groups

// What a column of the gib's target is: a key taken from the rows, or the
// sum, count or average of a column of the rows.
enum class role : uint8_t { key, sum, count, average };

// The gib as the grouping of the rows by key columns with sums, counts and
// averages of columns: per target column its name, role and (for the
// aggregates) the column it aggregates.
struct group_plan {
  std::vector<std::string> columns;
  std::vector<role> roles;
  std::vector<std::string> of;
};

// The plan of the gib statement, or nothing for any other gib: one rule, a
// set of a tuple of names of their own, the keys first, then the
// aggregates, each `X := C ! ++`, `X := C ! ++1` or `X := C ! ++:` of a plain
// column C; at least one of each. Only a set groups (a list or bag of the
// target keeps every row as its own element).
std::optional<group_plan> plan_groups(const tc_stroke_r& g) {
  if (g.target.size() != 1 || g.target.front().first != "TABMENT") return std::nullopt;
  const scheme& root = g.target.front().second;
  if (root.kind() != scheme_kind::Coll_s || root.coll_sym() != Set || root.coll_elem().kind() != scheme_kind::Tuple_s)
    return std::nullopt;
  group_plan p;
  for (const scheme& c : root.coll_elem().schemes()) {
    if (c.kind() != scheme_kind::Inj) return std::nullopt;
    const std::string& n = c.inj_name();
    if (n == "TABMENT" || Value_util::is_value_name(n) || Tab_oper::name_has_lower(n) ||
        std::find(p.columns.begin(), p.columns.end(), n) != p.columns.end())
      return std::nullopt;
    p.columns.push_back(n);
    p.roles.push_back(role::key);
    p.of.emplace_back();
  }
  for (const par& item : g.parl) {
    const auto at = std::find(p.columns.begin(), p.columns.end(), item.name);
    const std::optional<std::string> of = column_of(item.expr);
    if (at == p.columns.end() || !of || item.expr.as<v_r>().current.kind() != tbt_kind::Empty_t ||
        Tab_oper::name_has_lower(*of) || Value_util::is_value_name(*of))
      return std::nullopt;
    const size_t k = static_cast<size_t>(at - p.columns.begin());
    if (p.roles[k] != role::key) return std::nullopt;
    switch (item.agg) {
      case Syntax_util::agg::Sum: p.roles[k] = role::sum; break;
      case Syntax_util::agg::Cnt: p.roles[k] = role::count; break;
      case Syntax_util::agg::Avg: p.roles[k] = role::average; break;
      default: return std::nullopt;
    }
    p.of[k] = *of;
  }
  // The keys first: the elements are then in the order of their keys
  // whatever their aggregates; a column aggregated is no target column of
  // another role (unless a sum of itself).
  bool aggregates = false;
  for (size_t k = 0; k < p.columns.size(); ++k) {
    if (p.roles[k] == role::key) {
      if (aggregates) return std::nullopt;
      continue;
    }
    aggregates = true;
    const auto other = std::find(p.columns.begin(), p.columns.end(), p.of[k]);
    if (other != p.columns.end() && other != p.columns.begin() + static_cast<std::ptrdiff_t>(k) &&
        p.roles[static_cast<size_t>(other - p.columns.begin())] != role::key)
      return std::nullopt;
  }
  if (!aggregates || p.roles.front() != role::key) return std::nullopt;
  return p;
}

// Byte strings by a hash, each kept once in one arena: the number of a
// string given before, or the next number for a new one. No allocation
// per string.
class string_index {
 public:
  std::pair<size_t, bool> find_or_add(std::string_view s) {
    if ((starts_.size() + 1) * 2 > slots_.size()) grow();
    const uint64_t h = hash(s);
    const size_t mask = slots_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      slot& e = slots_[i];
      if (e.number == 0) {
        e = slot{h, static_cast<uint32_t>(starts_.size()) + 1, static_cast<uint32_t>(s.size())};
        starts_.push_back(arena_.size());
        arena_.append(s);
        return {starts_.size() - 1, true};
      }
      if (same(e, h, s)) return {e.number - 1, false};
    }
  }

  // The number of a string given before, or none.
  std::optional<size_t> find(std::string_view s) const {
    if (slots_.empty()) return std::nullopt;
    const uint64_t h = hash(s);
    const size_t mask = slots_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      const slot& e = slots_[i];
      if (e.number == 0) return std::nullopt;
      if (same(e, h, s)) return e.number - 1;
    }
  }

  size_t size() const { return starts_.size(); }
  // Whether another string of this length may be added.
  bool takes(size_t len) const { return len < UINT32_MAX && starts_.size() + 1 < UINT32_MAX; }

 private:
  struct slot {
    uint64_t hash = 0;
    uint32_t number = 0;  // the string's number plus one (0: free)
    uint32_t len = 0;
  };

  static uint64_t hash(std::string_view s) { return std::hash<std::string_view>{}(s); }

  bool same(const slot& e, uint64_t h, std::string_view s) const {
    return e.hash == h && e.len == s.size() && std::string_view(arena_).substr(starts_[e.number - 1], s.size()) == s;
  }

  void grow() {
    std::vector<slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, slot{});
    const size_t mask = slots_.size() - 1;
    for (const slot& e : old) {
      if (e.number == 0) continue;
      size_t i = e.hash & mask;
      while (slots_[i].number != 0) i = (i + 1) & mask;
      slots_[i] = e;
    }
  }

  std::vector<slot> slots_;
  std::vector<size_t> starts_;  // where each string begins in the arena
  std::string arena_;
};

// The identity of a value, appended to id: values of one kind and one text
// (or number) are identical. False for a value of another kind (and a text,
// unless texts is set: texts equal but for case are equal values).
bool append_identity(std::string& id, const value& v, bool texts) {
  id.push_back(static_cast<char>(v.kind()));
  switch (v.kind()) {
    case value_kind::String_v:
      if (!texts) return false;
      [[fallthrough]];
    case value_kind::Stringi_v: {
      const std::string& x = v.as_text();
      const auto n = static_cast<uint32_t>(x.size());
      id.append(reinterpret_cast<const char*>(&n), sizeof n);
      id += x;
      return true;
    }
    case value_kind::Int_v: {
      int64_t n = 0;
      if (!Strint::inline_value(v.as_int(), n)) return false;
      id.append(reinterpret_cast<const char*>(&n), sizeof n);
      return true;
    }
    case value_kind::Bool_v: id.push_back(v.as_bool() ? '1' : '0'); return true;
    default: return false;
  }
}

// Whether two values are the same: of one kind, and the same integer or the
// same float bit for bit; false for others.
bool same_number(const value& a, const value& b) {
  if (a.kind() != b.kind()) return false;
  if (a.kind() == value_kind::Int_v) return Strint::compare(a.as_int(), b.as_int()) == 0;
  if (a.kind() == value_kind::Float_v) {
    const double x = a.as_float();
    const double y = b.as_float();
    return std::memcmp(&x, &y, sizeof x) == 0;
  }
  return false;
}

// The groups of the rows while they are read: per key (numbered in the
// order the keys first come) its row count, and per sum or average column
// the first row's integer and the sum of every row's. The reader keeps the
// first row of each key.
//
// The gib over the rows kept gives each key's element with the aggregates
// of its one row: a count of 1, the first integer as sum and as average.
// finish puts in each key's own count, sum and average (the average as the
// gib finishes it: Stroke::div_v of the sum and the count), after checking
// that every aggregate is that of the one row: the elements keep their
// order (the keys come first in them) and the set its shape.
class groups {
 public:
  explicit groups(group_plan p) : plan_(std::move(p)) {
    for (const std::string& n : plan_.columns) tag_names_.emplace_back(n);
    for (size_t k = 0; k < plan_.columns.size(); ++k)
      if (plan_.roles[k] == role::sum || plan_.roles[k] == role::average) numbers_.push_back(k);
  }

  // Whether the row is kept: the first of its key. Once a row is of
  // another form every row is kept and the groups are not to be used.
  // sym: the symbol of the collection read (nothing where the reader has
  // not told it).
  bool take(const std::vector<Tabment>& cells, std::optional<collsym> sym) {
    if (spoiled_) return true;
    if (!set_known_) {
      set_known_ = true;
      if (!sym || (*sym != List && *sym != Bag && *sym != Set)) return spoil();
      set_ = *sym == Set;
    }
    if (!read(cells)) return spoil();
    if (set_ && !ascending(cells)) return spoil();
    if (!index_.takes(key_id_.size())) return spoil();
    const auto [g, fresh] = index_.find_or_add(key_id_);
    const size_t m = numbers_.size();
    if (fresh) {
      state_.push_back(Strint::zero());
      for (const Strint::t* x : addends_) state_.push_back(*x);
      state_.resize(state_.size() + m, Strint::zero());
    }
    Strint::t* st = state_.data() + g * (1 + 2 * m);
    st[0] = Strint::add(st[0], Strint::one());
    for (size_t k = 0; k < m; ++k) st[1 + m + k] = Strint::add(st[1 + m + k], *addends_[k]);
    return fresh;
  }

  bool spoiled() const { return spoiled_; }

  // The last row is no longer asked for.
  void read_done() { last_cells_.clear(); }

  // The gib's answer r over the rows kept, with every key's aggregates;
  // nothing where r is not the set of elements this expects.
  std::optional<Tabment> finish(const Tabment& r) {
    try {
      return finished(r);
    } catch (const Types::Fehler&) {
      return std::nullopt;  // the general way meets what this met
    }
  }

 private:
  std::optional<Tabment> finished(const Tabment& r) {
    if (spoiled_ || r.kind() != tbt_kind::Coll_t || r.coll_sym() != Set) return std::nullopt;
    const tabc& c = r.coll_contents();
    if (static_cast<size_t>(Cmp_tab::tabc_len(c)) != index_.size()) return std::nullopt;
    met_.assign(index_.size(), false);
    ok_ = true;
    last_ = Tabment();
    tabc out;
    switch (c.kind()) {
      case tabc_kind::One_c: {
        Tabment e = element(c.one());
        if (!ok_) return std::nullopt;
        out = One_c(std::move(e));
        break;
      }
      case tabc_kind::Tree_c: {
        Tab_tree::t t = tree(c.tree().tree);
        if (!ok_) return std::nullopt;
        out = Types_util::ctree_to_tabcont(ctree{c.tree().count, c.tree().cs, std::move(t)});
        break;
      }
      default: return std::nullopt;
    }
    uint8_t facts = 0;
    if (r.coll_knows(coll_facts::names_upper)) facts |= coll_facts::names_upper;
    if (r.coll_knows(coll_facts::value_rows)) facts |= coll_facts::value_rows;
    return Coll_t_known(Set, r.coll_scheme(), std::move(out), facts);
  }

  bool spoil() {
    spoiled_ = true;
    return true;
  }

  // Whether the row comes after the row before in the set's order: lines
  // in that order hold no row twice (others are left to the set itself).
  // Rows whose first cells hold integers in rising order are; others are
  // compared whole.
  bool ascending(const std::vector<Tabment>& cells) {
    int64_t first = 0;
    const value& v = cells.front().tag_tbt().el();
    const bool rising = v.kind() == value_kind::Int_v && Strint::inline_value(v.as_int(), first);
    bool after = last_cells_.empty();
    if (!after && rising && last_rising_) after = last_first_ < first;
    if (!after) after = Cmp_tab::cmp_tabment(Tuple_t(last_cells_), Tuple_t(cells)) < 0;
    last_cells_ = cells;
    last_rising_ = rising;
    last_first_ = first;
    return after;
  }

  // The key of the row (key_id_: its key values in the target's order) and
  // the integers of its sum and average columns (addends_): false for a
  // row of another form.
  bool read(const std::vector<Tabment>& cells) {
    if (cells.size() != names_.size() || !same_names(cells)) {
      if (!learn(cells)) return false;
    }
    key_id_.clear();
    for (const size_t k : keys_)
      if (!append_identity(key_id_, cells[cell_of_[k]].tag_tbt().el(), true)) return false;
    addends_.clear();
    for (const size_t k : numbers_) {
      const value& v = cells[cell_of_[k]].tag_tbt().el();
      if (v.kind() != value_kind::Int_v) return false;
      addends_.push_back(&v.as_int());
    }
    return true;
  }

  bool same_names(const std::vector<Tabment>& cells) const {
    for (size_t i = 0; i < cells.size(); ++i)
      if (cells[i].kind() != tbt_kind::Tag0 || cells[i].tag_tbt().kind() != tbt_kind::El_tab ||
          cells[i].tag_name() != names_[i])
        return false;
    return true;
  }

  // The places of the columns in rows of these cells: every cell a named
  // value; every key and aggregated column there once; no other target
  // column but a sum of itself.
  bool learn(const std::vector<Tabment>& cells) {
    if (!names_.empty()) return false;  // the rows change their columns
    for (const Tabment& c : cells) {
      if (c.kind() != tbt_kind::Tag0 || c.tag_tbt().kind() != tbt_kind::El_tab) return false;
      const std::string& n = c.tag_name();
      if (Tab_oper::name_has_lower(n) || std::find(names_.begin(), names_.end(), n) != names_.end()) return false;
      names_.push_back(n);
    }
    const auto place = [&](const std::string& n) -> std::optional<size_t> {
      const auto at = std::find(names_.begin(), names_.end(), n);
      if (at == names_.end()) return std::nullopt;
      return static_cast<size_t>(at - names_.begin());
    };
    cell_of_.assign(plan_.columns.size(), 0);
    for (size_t k = 0; k < plan_.columns.size(); ++k) {
      const bool key = plan_.roles[k] == role::key;
      if (key) keys_.push_back(k);
      const std::optional<size_t> at = place(key ? plan_.columns[k] : plan_.of[k]);
      if (!at) return false;
      cell_of_[k] = *at;
      if (!key && plan_.of[k] != plan_.columns[k] && place(plan_.columns[k])) return false;
    }
    return true;
  }

  // A new tree of the elements of t, node for node.
  Tab_tree::t tree(const Tab_tree::t& t) {
    if (!t || !ok_) return t;
    Tab_tree::t l = tree(t->left);
    Tabment e = element(t->elem);
    Tab_tree::t r = tree(t->right);
    if (l == t->left && e.node() == t->elem.node() && r == t->right) return t;
    return Tab_tree::create(l, e, r);
  }

  // The element x with its key's aggregates, following the one before in
  // order.
  Tabment element(const Tabment& x) {
    if (!ok_) return x;
    if ((++elements_ & 0xFFF) == 0) Run_limits::safe_point();
    ok_ = false;
    if (x.kind() != tbt_kind::Tuple_t || x.tuple().size() != plan_.columns.size()) return x;
    id_.clear();
    for (size_t k = 0; k < plan_.columns.size(); ++k) {
      const Tabment& c = x.tuple()[k];
      if (c.kind() != tbt_kind::Tag0 || c.tag_name() != plan_.columns[k] || c.tag_tbt().kind() != tbt_kind::El_tab)
        return x;
      if (plan_.roles[k] == role::key && !append_identity(id_, c.tag_tbt().el(), true)) return x;
    }
    const std::optional<size_t> g = index_.find(id_);
    if (!g || met_[*g]) return x;
    met_[*g] = true;
    // A key of one row keeps its element as it is.
    const size_t m = numbers_.size();
    const Strint::t* st = state_.data() + *g * (1 + 2 * m);
    const bool one_row = Strint::compare(st[0], Strint::one()) == 0;
    std::vector<Tabment> cells;
    if (!one_row) cells.assign(x.tuple().begin(), x.tuple().end());
    size_t number = 0;
    for (size_t k = 0; k < plan_.columns.size(); ++k) {
      if (plan_.roles[k] == role::key) continue;
      const value& one = x.tuple()[k].tag_tbt().el();
      std::optional<value> was;
      std::optional<value> now;
      if (plan_.roles[k] == role::count) {
        was = Int_v(Strint::one());
        now = Int_v(st[0]);
      } else {
        const Strint::t& first = st[1 + number];
        const Strint::t& sum = st[1 + m + number];
        ++number;
        was = plan_.roles[k] == role::sum ? Int_v(first) : Stroke::div_v(Int_v(first), Int_v(Strint::one()));
        now = plan_.roles[k] == role::sum ? Int_v(sum) : Stroke::div_v(Int_v(sum), Int_v(st[0]));
      }
      if (!same_number(one, *was) || now->kind() != one.kind()) return x;
      if (!one_row) cells[k] = Tag0_el(tag_names_[k], std::move(*now));
    }
    Tabment e = one_row ? x : Tuple_t(std::move(cells));
    if (last_.kind() != tbt_kind::Empty_t && Cmp_tab::cmp_tabment(last_, e) >= 0) return x;
    last_ = e;
    ok_ = true;
    return e;
  }

  group_plan plan_;
  std::vector<shared_name> tag_names_;  // the target's columns
  bool spoiled_ = false;
  bool set_known_ = false;
  bool set_ = false;
  // The rows' column names, and per target column the place of its cell
  // (the key's, or the column aggregated).
  std::vector<std::string> names_;
  std::vector<size_t> cell_of_;
  std::vector<size_t> keys_;     // the key columns
  std::vector<size_t> numbers_;  // the sum and average columns
  string_index index_;           // the keys
  // A set's row before, and its first integer where it has one.
  std::vector<Tabment> last_cells_;
  bool last_rising_ = false;
  int64_t last_first_ = 0;
  // Per key: its row count, then per column of numbers_ the first row's
  // integer, then per column of numbers_ the sum.
  std::vector<Strint::t> state_;
  std::string key_id_, id_;
  std::vector<const Strint::t*> addends_;
  std::vector<bool> met_;
  bool ok_ = true;
  size_t elements_ = 0;
  Tabment last_;
};

}  // namespace

// -------------------------------------------------------------- the entry

std::optional<streamed_read> file_read_for_next(const env& e, const std::vector<tree_com>& block, size_t read) {
  if (general_only_now() || read + 1 >= block.size()) return std::nullopt;
  if (std::optional<streamed_read> c = counted_read_for_next(e, block, read)) return c;
  if (std::optional<streamed_read> x = extended_read_for_next(e, block, read)) return x;
  const tree_com& s = block[read + 1];
  std::shared_ptr<const test_node> test;
  std::optional<group_plan> grouped;
  if (s.kind() == tc_kind::TCSelection3) {
    const tc_selection3_r& sel = s.as<tc_selection3_r>();
    if (!sel.keep || !sel.paths.empty()) return std::nullopt;
    test = plan_test(sel.cond);
    if (!test) return std::nullopt;
  } else if (s.kind() == tc_kind::TCStroke) {
    grouped = plan_groups(s.as<tc_stroke_r>());
    if (!grouped) return std::nullopt;
  } else {
    return std::nullopt;
  }
  const std::optional<std::string> file = file_read_alone(e, block, read);
  if (!file) return std::nullopt;
  const std::string& name = *file;
  // Only the table text reader tests rows as it reads them; a name too
  // short for any reader is left to the ordinary read and its failure.
  try {
    if (Expression::reader_of(name, "load_file_by_name") != Formats::id::Tab) return std::nullopt;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (test)
    return streamed_read{[name, test](const Tabment&) {
                           const Tab2tbt::flat::row_test keep = [&test](const std::vector<Tabment>& cells) {
                             return decide(*test, cells) != truth::no;
                           };
                           const Tab2tbt::flat::row_test_scope scope(keep, [&test](const std::string& n) { return reads_column(*test, n); });
                           return read_file(name);
                         },
                         nullptr};
  // The read keeps the first row of each key and counts the rows in g;
  // the gib over those rows gets each key's own aggregates from g. Where
  // either gives up, the file is read again whole and the gib runs over
  // it as always.
  auto g = std::make_shared<groups>(std::move(*grouped));
  auto kept = std::make_shared<bool>(false);  // the table read holds only the first rows
  streamed_read out;
  out.read = [name, g, kept](const Tabment&) {
    const Tab2tbt::flat::row_test_scope* sc = nullptr;
    const Tab2tbt::flat::row_test keep = [&g, &sc](const std::vector<Tabment>& cells) {
      return g->take(cells, sc->symbol());
    };
    Tabment t;
    bool used = false;
    {
      const Tab2tbt::flat::row_test_scope scope(keep);
      sc = &scope;
      t = read_file(name);
      used = scope.used();
    }
    g->read_done();
    if (!used) return t;
    if (g->spoiled()) {
      // Given up: the whole table.
      t = Tabment();
      return read_file(name);
    }
    *kept = true;
    return t;
  };
  out.then = [name, g, kept](const Tabment& cur, const std::function<Tabment(const Tabment&)>& next) {
    Tabment r = next(cur);
    if (!*kept) return r;
    if (std::optional<Tabment> whole = g->finish(r)) return *whole;
    // Given up: the whole table.
    r = Tabment();
    return next(read_file(name));
  };
  return out;
}

}  // namespace Runvelk::Streamed
