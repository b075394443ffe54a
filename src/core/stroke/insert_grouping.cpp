// The grouping index: the codes of keys, the grouping of rows into a fresh
// set in one pass with its running sums, and a set of atomic values built
// from its rows (each the set the row-by-row insertion would build).
#include "core/stroke/insert.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/stroke/access.hpp"
#include "core/stroke/insert_grouping.hpp"
#include "core/types/cmp_rows.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/types/ftag.hpp"
#include "core/value/numbers.hpp"
#include "core/util/base/prefetch.hpp"
#include "core/util/fast_path.hpp"
#include "core/util/parallel.hpp"

namespace Stroke {

using namespace insert_detail;

namespace insert_detail {

// The hash of an integer key part: its value as a float, so that equal
// integers hash alike however they are written.
std::optional<uint64_t> int_hash(const Strint::t& x) {
  double d = 0;
  try {
    d = Strint::float_of_strint(x);
  } catch (const Types::Failure&) {
    return std::nullopt;
  }
  if (d == 0) d = 0;  // -0 and 0: the same hash
  uint64_t bits = 0;
  static_assert(sizeof bits == sizeof d);
  std::memcpy(&bits, &d, sizeof d);
  return bits;
}

namespace key_hash_detail {

inline void mix(uint64_t& h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
}

// The bytes of a text, A-Z folded to a-z when the text compares folded.
inline uint64_t text_hash(const std::string& s, bool folded) {
  uint64_t x = 1469598103934665603ULL;
  for (const char c : s) {
    const char d = folded && c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    x ^= static_cast<unsigned char>(d);
    x *= 1099511628211ULL;
  }
  return x;
}

// The hash of a name of the number no (not 0), kept: a number stands for
// one text for the life of the process. text() gives the text.
template <class Text>
inline uint64_t numbered_hash(uint16_t no, Text&& text) {
  thread_local std::vector<uint64_t> known;
  if (no >= known.size()) known.resize(std::max<size_t>(no + 1, 2 * known.size()), 0);
  uint64_t& h = known[no];
  // 0 marks a hash not yet taken; a text whose hash is 0 is hashed again.
  if (h == 0) h = text_hash(text(), false);
  return h;
}

// The hash of a tag's name: by its text, kept by the name's number where it
// has one.
inline uint64_t name_hash(const Tabment& t) {
  const uint16_t no = t.tag_name_no();
  if (no == 0) return text_hash(t.tag_name(), false);
  return numbered_hash(no, [&t]() -> const std::string& { return t.tag_name(); });
}

// The hash h and the form f of a key, walked part by part; texts says
// whether an atomic value other than an integer was met.
struct coder {
  uint64_t h = 0;
  uint64_t f = 0;
  bool texts = false;

  void both(uint64_t v) {
    mix(h, v);
    mix(f, v);
  }

  bool walk(const Tabment& t, int depth) {
    if (depth > 32) return false;
    both(static_cast<uint64_t>(t.kind()));
    switch (t.kind()) {
      case tbt_kind::El_tab: return value(t.el());
      case tbt_kind::Tag0:
        both(name_hash(t));
        return walk(t.tag_tbt(), depth + 1);
      case tbt_kind::Tuple_t: {
        both(t.tuple().size());
        // A row of tags: its members' names and elements read in place, as
        // the walk of each member tag reads them.
        const Tabment* elems = nullptr;
        const uint16_t* nos = nullptr;
        if (depth < 32 && t.tag_row_parts(elems, nos)) {
          for (size_t i = 0; i < t.tuple().size(); ++i) {
            both(static_cast<uint64_t>(tbt_kind::Tag0));
            both(numbered_hash(nos[i], [&t, i]() -> const std::string& { return t.tuple()[i].tag_name(); }));
            if (!walk(elems[i], depth + 2)) return false;
          }
          return true;
        }
        for (const Tabment& x : t.tuple())
          if (!walk(x, depth + 1)) return false;
        return true;
      }
      default: return false;
    }
  }

  bool value(const Types::value& v) {
    const Types::value_kind k = v.kind();
    mix(f, static_cast<uint64_t>(k));
    switch (k) {
      case Types::value_kind::Int_v: {
        const std::optional<uint64_t> b = int_hash(v.as_int());
        if (b) mix(h, *b);
        return b.has_value();
      }
      case Types::value_kind::String_v:
      case Types::value_kind::Stringi_v:
        // TEXT against TEXT compares case-folded, WORT against WORT byte for
        // byte.
        texts = true;
        mix(h, text_hash(v.as_text(), k == Types::value_kind::String_v));
        return true;
      case Types::value_kind::Float_v: {
        // Floats against floats are in one total order (every nan equal and
        // first, -0 equal to 0); a float key never shares form 0 with keys
        // of integers, whose order against it goes by exact fractions.
        texts = true;
        double d = v.as_float();
        if (d == 0) d = 0;
        uint64_t bits = 0;
        if (std::isnan(d)) {
          bits = 0x7ff8000000000000ULL;
        } else {
          static_assert(sizeof bits == sizeof d);
          std::memcpy(&bits, &d, sizeof d);
        }
        mix(h, bits);
        return true;
      }
      default: return false;
    }
  }
};

}  // namespace key_hash_detail

std::optional<key_code> key_hash(const Tabment& t) {
  key_hash_detail::coder c;
  if (!c.walk(t, 0)) return std::nullopt;
  // Keys of integers alone share form 0; no other key has it.
  return key_code{c.h, c.texts ? (c.f | 1) : 0, &t};
}

std::optional<key_code> int_code(const Strint::t& x) {
  const std::optional<uint64_t> b = int_hash(x);
  if (!b) return std::nullopt;
  return key_code{*b, 0, nullptr};
}

bool same_form(const Tabment& a, const Tabment& b) {
  if (a.kind() != b.kind()) return false;
  if (a.kind() == tbt_kind::El_tab) return a.el().kind() == b.el().kind();
  return same_tag_or_tuple_form(a, b, same_form).value_or(false);
}

}  // namespace insert_detail

namespace {

// f on every row in the order the insertion takes them (tabc_fold_left):
// a tree ascending whatever its symbol, a descending set's or bag's too.
template <class F>
void in_insertion_order(F&& f, const tabc& rows) {
  if (rows.kind() == tabc_kind::Tree_c) return Tab_tree::iter(f, rows.tree().tree);
  Types_util::tabc_iter(f, rows);
}

// The integer of a key part held inline (a canonical integer within 64
// bits), or nothing.
std::optional<int64_t> small_int(const Strint::t& x) {
  int64_t v = 0;
  if (!Strint::inline_value(x, v)) return std::nullopt;
  return v;
}

// A running sum of integers: the left fold of Strint::add from 0 that the
// merge of a sum column computes (plus2_t of ZAHL values). Strint adds
// values held inline as machine integers, so the sum stays such a value
// while it fits, and needs no text to become one.
class running_sum {
 public:
  void add(const Strint::t& x) { sum_ = Strint::add(sum_, x); }
  const Strint::t& value() const { return sum_; }
  void set(Strint::t x) { sum_ = std::move(x); }

 private:
  Strint::t sum_ = Strint::zero();
};

// A row as the grouping reads it: a tuple of the table.
struct tuple_row {
  const Tabment& x;
  bool is_tuple() const { return x.kind() == tbt_kind::Tuple_t; }
  size_t size() const { return x.tuple().size(); }
  const Tabment& operator[](size_t i) const { return x.tuple()[i]; }
  const Tabment& whole() { return x; }
  // Whether c (one of the cells) lives in the row's own node, which the
  // rows hold while they are grouped.
  bool holds(const Tabment*) const { return true; }
};

// A row of the table followed by new cells: the tuple of them all is made
// only when a merge takes the row as a whole.
struct extended_row {
  const Tabment& x;
  std::span<const Tabment> more;
  Tabment made;
  bool is_tuple() const { return x.kind() == tbt_kind::Tuple_t; }
  size_t size() const { return x.tuple().size() + more.size(); }
  const Tabment& operator[](size_t i) const {
    const size_t w = x.tuple().size();
    return i < w ? x.tuple()[i] : more[i - w];
  }
  bool holds(const Tabment* c) const { return c >= x.tuple().begin() && c < x.tuple().end(); }
  const Tabment& whole() {
    if (made.kind() == tbt_kind::Empty_t) {
      std::vector<Tabment> l(x.tuple().begin(), x.tuple().end());
      l.insert(l.end(), more.begin(), more.end());
      made = Types::Tuple_t(std::move(l));
    }
    return made;
  }
};

// The common grouping of rows into a fresh set: every element is a tuple of
// key parts (names the target takes from the rows) and of lists and
// aggregate columns filled from the rows, and every row is a tuple of tags,
// each a name the target takes or an aggregate column, holding every key
// name. For such rows the insertion does, row by row: the key is the first
// tag of each key name; an element with equal key parts receives the row,
// else the key becomes a new element that receives it; receiving a row
// appends (List) or prepends (List_minus) the row's first tag of the list's
// name, when it has one, and merges the row into each aggregate column
// (agg). This class does the same without building a new element per row:
// one pass over the rows finds each row's element (in the shape of the set
// that the row-by-row insertion builds) and merges the aggregate columns,
// a second one fills the lists, each made once at its final length, and the
// elements are built at the end. A sum column adds the integers of plain
// rows (see sum_row) into a running sum instead of making a new value per
// row.
class grouping {
 public:
  // The plan for elements of scheme s, or nothing when s is not of that form.
  static std::optional<grouping> plan(const par& p, const scheme& s) {
    if (s.kind() != scheme_kind::Tuple_s || s.schemes().size() < 2) return std::nullopt;
    if (is_inj(p, s)) return std::nullopt;
    grouping g(p);
    for (const scheme& c : s.schemes())
      if (!g.plan_part(c)) return std::nullopt;
    // Without a list the insertion merges the row into the whole element,
    // which merges it into each aggregate column as above.
    if (g.keys_.empty()) return std::nullopt;
    // A key named twice takes, in a row that holds the name twice, the
    // second tag of the name, not the first: the insertion does that.
    for (size_t i = 0; i < g.keys_.size(); ++i)
      for (size_t j = i + 1; j < g.keys_.size(); ++j)
        if (g.parts_[g.keys_[i]].name == g.parts_[g.keys_[j]].name) return std::nullopt;
    return g;
  }

  // The fresh set y with the rows placed, or nothing when a row is not of
  // the form this plan handles. Up to such a row the rows are placed as the
  // insertion places them, so what they raise it raises too.
  std::optional<Tabment> run(const tabc& rows, const Tabment& y) {
    hash_keys();
    if (rows.kind() == tabc_kind::List_c)
      if (std::optional<Tabment> r = sorted_keys(Types_util::detail::checked_list(rows).elems, y)) return r;
    if (keys_.size() == 1 && rows.kind() == tabc_kind::List_c) {
      // The rows a little ahead are looked at early: the code of a row's
      // key is made far ahead and its place in the index asked for, near
      // ahead the element found there.
      const std::vector<Tabment>& l = Types_util::detail::checked_list(rows).elems;
      for (size_t i = 0; i < l.size(); ++i) {
        // Before that, the row's cells and what their tags hold come into
        // the processor's cache.
        if (i + 3 * far < l.size()) Types_util::detail::prefetch_row(l[i + 3 * far]);
        if (i + 2 * far + near < l.size()) Types_util::detail::prefetch_components(l[i + 2 * far + near]);
        if (i + 2 * far < l.size()) Types_util::detail::prefetch_cells(l[i + 2 * far]);
        if (i + far + near < l.size()) Types_util::detail::prefetch_tagged(l[i + far + near]);
        if (i + far < l.size()) look_ahead(l[i + far], i + far);
        if (i + near < l.size()) ask_early(i + near);
        if (!place(tuple_row{l[i]}, i)) return std::nullopt;
      }
    } else {
      bool ok = true;
      in_insertion_order(
          [&](const Tabment& x) {
            if (ok) ok = place(tuple_row{x}, none);
          },
          rows);
      if (!ok) return std::nullopt;
    }
    fill_lists();
    return result(y);
  }

  // run over the rows with the new cells that cells gives for each, each
  // row placed as soon as its cells are made (held by cells until the next
  // row). The lists note places in the rows: while there are lists, each
  // row is made whole and kept.
  std::optional<Tabment> run_extended(const tabc& rows, const Tabment& y, const new_cells& cells) {
    hash_keys();
    bool ok = true;
    std::span<const Tabment> more;
    in_insertion_order(
        [&](const Tabment& row) {
          if (!ok) return;
          ok = cells(row, more);
          if (!ok) return;
          extended_row x{row, more, {}};
          if (lists_ == 0) {
            ok = place(x, none);
            return;
          }
          kept_.push_back(x.whole());
          ok = place(tuple_row{kept_.back()}, none);
        },
        rows);
    if (!ok) return std::nullopt;
    fill_lists();
    return result(y);
  }

  // The set is read later only through its elements in order (see
  // group_rows).
  void ordered_later() { ordered_later_ = true; }

  // Whether the rows find their elements by hash: the set is read later
  // only in order, and its key is one part, or several whose cells typed
  // keys compare.
  void hash_keys() {
    if (!ordered_later_) return;
    if (keys_.size() == 1) {
      find_ = finding::by_hash;
    } else if (Fast_ways::on(Fast_ways::way::typed_row_keys)) {
      find_ = finding::by_hash;
      multi_ = true;
    }
  }
  // Whether the set made has the shape the ordering gives and its rows are
  // single values (so the ordering keeps every one).
  bool in_order() const { return in_order_; }

 private:
  enum class part_kind { key, list, list_minus, aggregate };
  // How a row finds its element: by the descent through the shape of the
  // set, or by a hash of its key (see group_rows: while every key is a
  // word, or every key a small integer).
  enum class finding : uint8_t { descent, by_hash };
  // A key as the hash finds it: a word (its text, its first eight bytes as
  // a number whose order is theirs, and its length), or a small integer v.
  struct hashed_key {
    uint64_t hash = 0;
    const std::string* word = nullptr;
    uint64_t head = 0;
    size_t len = 0;
    int64_t v = 0;
  };
  // A slot of the hash's table: the key's first bytes and length (a small
  // integer: its value), which tell most keys apart without a look at the
  // element, and the element plus one (0: free).
  struct hashed_slot {
    uint64_t head;
    uint32_t len;
    int elem;
  };
  struct part {
    part_kind kind;
    std::string name;
    scheme elem;    // lists: the element scheme
    Tabment start;  // aggregate columns: the start tag of the key
    size_t slot;    // lists: the list's number; others: the tag's number
    // Sum and average columns whose merge sum_row may do: the column's
    // running number, else none.
    std::optional<size_t> sum;
    // An average column: its running state is a sum and a count.
    bool avg = false;
    // Sum and average columns: the name their tags share.
    std::optional<Types::shared_name> tag_name = std::nullopt;
  };
  // A sum as sum_row keeps it, or the sum s of an average's values (their
  // count is in counts_of_); generic: the element's tag holds the value
  // instead (after a merge that did not give integers).
  struct sum_state {
    bool generic = false;  // first: read by every row, with the sum behind it
    running_sum s;
  };
  // An element's key parts as compared: the key tag of a row (held by the
  // rows) or the key in owned_. small: the one key part is a tag holding
  // the inline integer v; word: it holds the word (WORT) text, which lives
  // in the node of the tag.
  struct key {
    const Tabment* view = nullptr;
    int64_t v = 0;
    const std::string* text = nullptr;
    bool small = false;
    bool word = false;
  };
  // The code of a row's key made ahead of the row: the key tag it is of.
  struct ahead {
    size_t row = none;
    const Tabment* tag = nullptr;
    std::optional<key_code> code;
    // While the rows find their elements by hash: the key's hash form.
    bool hashed = false;
    hashed_key hk;
  };
  static constexpr size_t none = static_cast<size_t>(-1);
  static constexpr size_t near = 8;
  static constexpr size_t far = 16;
  static constexpr size_t ring = 32;  // a power of two above far
  // What the tags of a row are to the plan, by their names in row order
  // (rows of one table mostly share them): for each part the place of the
  // first tag of its name (-1: none), and for each place the sum column of
  // its name (-1: none). fits: every tag has a name the target takes as it
  // is, an aggregate column or a name the target does not know at all
  // (aside), and every key name is there.
  struct layout {
    std::vector<std::string> names;
    std::vector<int> first_of;
    std::vector<int> sum_at;
    // The places of the tags aside: a row fits only where each of them
    // holds a value that the insertion passes over (see passed_over).
    std::vector<int> aside;
    bool fits = false;
  };
  // What a tag's name is to the plan.
  enum class name_role : uint8_t { taken, aside, other };

  explicit grouping(const par& p) : p_(&p) {}

  // A name the target takes from the rows as it is (no aggregate column).
  bool plain(const std::string& n) const {
    return is_inj_name(*p_, n) && !start_value(*p_, n) && !mem_name(n, p_->rulenames);
  }
  // An aggregate column the target neither takes whole nor names a rule.
  bool aggregate(const std::string& n) const {
    return agg_n(*p_, n) && !is_inj_name(*p_, n) && !mem_name(n, p_->rulenames);
  }

  bool plan_part(const scheme& c) {
    if (c.kind() == scheme_kind::Inj) {
      const std::string& n = c.inj_name();
      if (plain(n)) {
        keys_.push_back(parts_.size());
        parts_.push_back({part_kind::key, n, Types::Empty_s, Types::Empty_t, tags_++, {}});
        return true;
      }
      const std::optional<Tabment> v = start_value(*p_, n);
      if (!v || !aggregate(n)) return false;
      parts_.push_back({part_kind::aggregate, n, Types::Empty_s, Types::Tag0(n, *v), tags_++, {}});
      ++merged_;
      // A sum starts at ZAHL 0, an average at the pair (0, 0). The name of a
      // value type would make the merge look into the values of other
      // columns; a name met twice is merged twice, by agg.
      if (!Value_util::is_value_name(n) && sum_named(n) < 0 &&
          (mem_name(n, p_->list(Syntax_util::Sum)) || average(n))) {
        parts_.back().sum = sums_++;
        parts_.back().tag_name.emplace(n);
        parts_.back().avg = !mem_name(n, p_->list(Syntax_util::Sum));
        averages_ = averages_ || parts_.back().avg;
        --merged_;
        sum_named_.emplace(n, static_cast<int>(sum_named_.size()));
      }
      return true;
    }
    if (c.kind() != scheme_kind::Coll_s) return false;
    const collsym cs = c.coll_sym();
    if (cs != collsym::List && cs != collsym::List_minus) return false;
    const scheme& e = c.coll_elem();
    if (e.kind() != scheme_kind::Inj || !plain(e.inj_name())) return false;
    if (is_inj_coll(*p_, cs, e)) return false;
    parts_.push_back({cs == collsym::List ? part_kind::list : part_kind::list_minus, e.inj_name(),
                      e, Types::Empty_t, lists_++, {}});
    return true;
  }

  // A column that the merge averages: named in the average list and in
  // none of the lists that merge_value asks before it.
  bool average(const std::string& n) const {
    if (!mem_name(n, p_->list(Syntax_util::Avg))) return false;
    for (const Syntax_util::agg a : {Syntax_util::Sum, Syntax_util::All, Syntax_util::Ex,
                                    Syntax_util::Max, Syntax_util::Min, Syntax_util::Prod})
      if (mem_name(n, p_->list(a))) return false;
    return true;
  }

  // The number of the sum column of that name, or -1.
  int sum_named(const std::string& n) const {
    const auto it = sum_named_.find(n);
    return it == sum_named_.end() ? -1 : it->second;
  }

  // The parts of that name, in plan order; made once the plan is complete
  // (the first row asks), so that a row of many tags finds each of its
  // parts without a look at every part.
  const std::vector<size_t>* parts_named(const std::string& n) {
    if (parts_by_name_.empty())
      for (size_t k = 0; k < parts_.size(); ++k) parts_by_name_[parts_[k].name].push_back(k);
    const auto it = parts_by_name_.find(n);
    return it == parts_by_name_.end() ? nullptr : &it->second;
  }

  // The layout of the row x (a tuple of tags), or nothing for any other row.
  template <class Row>
  const layout* layout_of(const Row& l) {
    if (!l.is_tuple()) return nullptr;
    for (size_t i = 0; i < l.size(); ++i)
      if (l[i].kind() != tbt_kind::Tag0) return nullptr;
    if (l.size() == last_.names.size()) {
      size_t i = 0;
      while (i < l.size() && l[i].tag_name() == last_.names[i]) ++i;
      if (i == l.size()) return &last_;
    }
    layout n;
    n.first_of.assign(parts_.size(), -1);
    n.sum_at.assign(l.size(), -1);
    n.fits = true;
    for (size_t i = 0; i < l.size(); ++i) {
      const std::string& name = l[i].tag_name();
      n.names.push_back(name);
      const name_role r = role(name);
      n.fits = n.fits && r != name_role::other;
      if (r == name_role::aside) n.aside.push_back(static_cast<int>(i));
      n.sum_at[i] = sum_named(name);
      if (const std::vector<size_t>* ks = parts_named(name))
        for (const size_t k : *ks)
          if (n.first_of[k] < 0) n.first_of[k] = static_cast<int>(i);
    }
    for (const size_t k : keys_)
      if (n.first_of[k] < 0) n.fits = false;
    last_ = std::move(n);
    return &last_;
  }

  // Whether the name is one the target takes as it is or an aggregate
  // column (taken), one the target knows nowhere (aside: no rule, key,
  // aggregate or injection of that name), or another; the answers are kept
  // by name.
  name_role role(const std::string& n) {
    if (const auto it = names_.find(n); it != names_.end()) return it->second;
    name_role r = name_role::other;
    if (plain(n) || aggregate(n))
      r = name_role::taken;
    else if (!is_inj_name(*p_, n) && !agg_n(*p_, n) && !mem_name(n, p_->rulenames))
      r = name_role::aside;
    names_.emplace(n, r);
    return r;
  }

  // Whether a tag aside holding t is passed over by the insertion as by
  // this plan: a value whose type the target neither injects nor
  // aggregates. The key view leaves it out, no aggregate merge looks into
  // it, and nothing else reads it. The answers are kept by value kind.
  bool passed_over(const Tabment& t) {
    if (t.kind() != tbt_kind::El_tab) return false;
    const auto k = static_cast<size_t>(t.el().kind());
    if (k >= std::size(kind_passed_)) return false;
    int8_t& known = kind_passed_[k];
    if (known < 0) {
      const std::string type = Tab_tree::type_v(t.el());
      known = !is_inj_name(*p_, type) && !agg_n(*p_, type) ? 1 : 0;
    }
    return known == 1;
  }

  // Every tag aside of the row x (of layout lay) is passed over.
  template <class Row>
  bool aside_passed_over(const Row& x, const layout& lay) {
    for (const int i : lay.aside)
      if (!passed_over(x[static_cast<size_t>(i)].tag_tbt())) return false;
    return true;
  }

  template <class Row>
  static const Tabment* tag_at(const Row& x, int i) {
    return i < 0 ? nullptr : &x[static_cast<size_t>(i)];
  }

  // The code of the one key part t: its integer's, or its own.
  static std::optional<key_code> code_of(const Tabment& t) {
    const Tabment& c = t.tag_tbt();
    if (c.kind() == tbt_kind::El_tab && c.el().kind() == Types::value_kind::Int_v)
      return int_code(c.el().as_int());
    return key_hash(t);
  }

  // The row's element, found or made as the insertion would, with the
  // row's aggregate columns merged; the row's list values are noted. False
  // (and nothing done) for a row of another form. at: the row's number in
  // a list of rows looked at ahead (none for others).
  // Whether the row's key parts are of the kinds of the first row's: keys
  // of one kind at each part are in one order, as the insertion's tree
  // holds them; across kinds the order may go round in a circle (10 =
  // "10", yet "10" < "9" < 10), and then only the insertion itself tells
  // which keys meet.
  template <class Row>
  bool keys_of_first_kinds(const Row& x, const layout& lay) {
    const bool first = key_kinds_.empty();
    for (size_t k = 0; k < keys_.size(); ++k) {
      const Tabment& c = tag_at(x, lay.first_of[keys_[k]])->tag_tbt();
      const int kind = c.kind() == tbt_kind::El_tab ? static_cast<int>(c.el().kind()) : -1 - static_cast<int>(c.kind());
      if (first)
        key_kinds_.push_back(kind);
      else if (key_kinds_[k] != kind)
        return false;
    }
    return true;
  }

  // Whether a cell of the row holds NaN: the aggregates that agg merges
  // (max, min, ...) take it otherwise into the element the row starts than
  // into one it meets, which the insertion alone tells apart.
  template <class Row>
  static bool holds_nan(const Row& x) {
    for (size_t i = 0; i < x.size(); ++i) {
      const Tabment& c = x[i].tag_tbt();
      if (c.kind() == tbt_kind::El_tab && c.el().kind() == Types::value_kind::Float_v && std::isnan(c.el().as_float()))
        return true;
    }
    return false;
  }

  // Whether a cell of the row holds an exact ratio: two ratios of one value
  // written otherwise (1/2, 2/4) are equal keys and equal extremes, and
  // which of them an element keeps the insertion alone tells.
  template <class Row>
  static bool holds_ratio(const Row& x) {
    for (size_t i = 0; i < x.size(); ++i) {
      const Tabment& c = x[i].tag_tbt();
      if (c.kind() == tbt_kind::El_tab && c.el().kind() == Types::value_kind::Ratio_v) return true;
    }
    return false;
  }

  template <class Row>
  bool place(Row&& x, size_t at) {
    const layout* lay = layout_of(x);
    if (!lay || !lay->fits) return false;
    if (!lay->aside.empty() && !aside_passed_over(x, *lay)) return false;
    if (!keys_of_first_kinds(x, *lay)) return false;
    if (merged_ > 0 && holds_nan(x)) return false;
    if (holds_ratio(x)) return false;
    // The key parts as compared: the row's one key tag itself, or a tuple
    // of the row's key tags.
    Tabment tuple;
    const Tabment* kp = nullptr;
    const Strint::t* n = nullptr;
    std::optional<key_code> code;
    std::optional<std::pair<int, bool>> hashed;
    if (keys_.size() == 1) {
      kp = tag_at(x, lay->first_of[keys_.front()]);
      const Tabment& c = kp->tag_tbt();
      if (c.kind() == tbt_kind::El_tab && c.el().kind() == Types::value_kind::Int_v)
        n = &c.el().as_int();
      const ahead& a = ahead_[at % ring];
      const bool early = at != none && a.row == at && a.tag == kp;
      if (find_ == finding::by_hash) {
        hashed_key hk;
        const bool known = early && a.hashed;
        if (known) hk = a.hk;
        if (known || hash_of(*kp, hk)) hashed = find_hashed(hk);
        if (!hashed) leave_hashing();
      }
      if (!hashed) {
        code = early && !a.hashed ? a.code : code_of(*kp);
        if (code) code->key = kp;
      }
    } else {
      if (find_ == finding::by_hash) {
        if (multi_cells(x, *lay)) hashed = find_multi();
        if (!hashed) leave_hashing();
      }
      if (!hashed) {
        std::vector<Tabment> l;
        l.reserve(keys_.size());
        for (const size_t k : keys_) l.push_back(*tag_at(x, lay->first_of[k]));
        tuple = Types::Tuple_t(std::move(l));
        kp = &tuple;
        code = key_hash(tuple);
      }
    }
    // A key of several parts found by hash has no view: its element keeps
    // its cells.
    const Tabment& kview = kp != nullptr ? *kp : tuple;
    // Both key parts tags of the one key name: holding inline integers, they
    // compare as these do; holding words, as their texts do; else as the
    // insertion compares them.
    std::optional<std::optional<int64_t>> mine;
    const auto my_small = [&]() -> const std::optional<int64_t>& {
      if (!mine) mine = n ? small_int(*n) : std::nullopt;
      return *mine;
    };
    const std::string* my_word = keys_.size() == 1 ? word_of(kview) : nullptr;
    const word_head my_head = my_word ? head_of(*my_word) : word_head{};
    const auto cmp = [&](int j) {
      // Words are told apart by their first bytes where these differ, and
      // short words by those alone, without a look at the element's key.
      if (my_word) {
        const word_head& w = word_heads_[static_cast<size_t>(j)];
        if (w.word) {
          if (my_head.head != w.head) return my_head.head < w.head ? -1 : 1;
          if (my_head.len <= sizeof w.head && w.len <= sizeof w.head)
            return my_head.len == w.len ? 0 : my_head.len < w.len ? -1 : 1;
        }
      }
      const key& e = keys_of_[static_cast<size_t>(j)];
      // Integers held inline are equal only as values; one held inline
      // never equals one that is not (written otherwise, or beyond 64 bits).
      if (n && e.small) {
        if (const std::optional<int64_t>& v = my_small()) return *v < e.v ? -1 : *v > e.v ? 1 : 0;
      }
      if (my_word && e.word) {
        const int c = my_word->compare(*e.text);
        return (c > 0) - (c < 0);
      }
      return Cmp_tab::cmp_tabment(kview, *e.view);
    };
    const auto [i, fresh] = hashed ? *hashed : shape_.find_or_add(code, cmp);
    const auto g = static_cast<size_t>(i);
    if (fresh)
      add_element(x, *lay, kp != nullptr ? kp : nullptr, kp != &tuple && x.holds(kp), n ? my_small() : std::nullopt,
                  my_word);
    if (lists_ > 0) row_elem_.push_back(i);
    const bool plain = sums_ > 0 && sum_row(x, *lay);
    for (size_t k = 0; k < parts_.size(); ++k) {
      const part& pt = parts_[k];
      if (pt.kind == part_kind::list || pt.kind == part_kind::list_minus) {
        const Tabment* v = tag_at(x, lay->first_of[k]);
        values_.push_back(v);
        if (v) ++counts_[g * lists_ + pt.slot];
      } else if (pt.kind == part_kind::aggregate) {
        if (pt.sum) {
          merge_sum(g, pt, x, plain);
          continue;
        }
        Tabment& t = tags_of_[g * tags_ + pt.slot];
        t = agg(*p_, t, x.whole());
      }
    }
    return true;
  }

  // A word's first eight bytes (zeros after its end) as a number whose order
  // is theirs, and its length; word: the element's key is such a word.
  struct word_head {
    uint64_t head = 0;
    size_t len = 0;
    uint32_t hash = 0;  // while the rows find their elements by hash
    bool word = false;
  };
  static word_head head_of(const std::string& w) {
    word_head h{0, w.size(), 0, true};
    for (size_t i = 0; i < sizeof h.head; ++i)
      h.head = (h.head << 8) | (i < w.size() ? static_cast<unsigned char>(w[i]) : 0u);
    return h;
  }

  // The text of a tag holding a word (WORT), or none. Two such tags of one
  // name compare as their texts do, byte for byte, a prefix first.
  static const std::string* word_of(const Tabment& t) {
    const Tabment& c = t.tag_tbt();
    if (c.kind() != tbt_kind::El_tab || c.el().kind() != Types::value_kind::Stringi_v) return nullptr;
    return &c.el().as_text();
  }

  // Whether the merge of the row x into each sum column is the addition of
  // the integers of its tags of the column's name: every tag of the row
  // holds a value or nothing, and every tag of a sum column a ZAHL. The
  // merge (agg) then goes through the row's tags in order, adds the integer
  // of a tag of the column's name (plus2_t of two ZAHL values is
  // Strint::add), and leaves the sum as it is for every other tag, whose
  // value has a type of another name. So for an average column: each such
  // integer v turns the pair (s, n) into (0 + s + v, 0 + n + 1)
  // (avgagg2_t: the sums of the pair and the value's own pair (v, 1)), which
  // for the sums that Strint::add gives is (s + v, n + 1). The integers are
  // noted in addends_.
  template <class Row>
  bool sum_row(const Row& l, const layout& lay) {
    addends_.clear();
    for (size_t i = 0; i < l.size(); ++i) {
      const Tabment& v = l[i].tag_tbt();
      const int s = lay.sum_at[i];
      if (v.kind() == tbt_kind::El_tab) {
        if (s < 0) continue;
        if (v.el().kind() != Types::value_kind::Int_v) return false;
        addends_.emplace_back(static_cast<size_t>(s), &v.el().as_int());
      } else if (v.kind() != tbt_kind::Empty_t || s >= 0) {
        return false;
      }
    }
    return true;
  }

  // The row x merged into the sum column pt of element g: added when the
  // row is plain (sum_row) and the sum is held as a number, else merged by
  // agg into the column's tag, whose value is held as a number again when
  // it is a ZAHL.
  template <class Row>
  void merge_sum(size_t g, const part& pt, Row& x, bool plain) {
    sum_state& st = sums_of_[g * sums_ + *pt.sum];
    if (plain && !st.generic) {
      for (const auto& [k, v] : addends_) {
        if (k != *pt.sum) continue;
        st.s.add(*v);
        if (pt.avg) count_of(g, pt)->add(Strint::one());
      }
      return;
    }
    Tabment& t = tags_of_[g * tags_ + pt.slot];
    if (!st.generic) t = running_tag(pt, st, count_of(g, pt));
    t = agg(*p_, t, x.whole());
    st.generic = !hold_running(pt, t, st, count_of(g, pt));
    generic_seen_ = generic_seen_ || st.generic;
  }

  static Tabment zahl(const Strint::t& x) { return Types::El_tab(Types::Int_v(x)); }
  static const Strint::t* zahl_in(const Tabment& t) {
    return t.kind() == tbt_kind::El_tab && t.el().kind() == Types::value_kind::Int_v ? &t.el().as_int() : nullptr;
  }

  // The count of the average column pt of element g (none for a sum).
  running_sum* count_of(size_t g, const part& pt) { return pt.avg ? &counts_of_[g * sums_ + *pt.sum] : nullptr; }

  // The tag of a running sum or average (of count n) as the merges would
  // have built it.
  static Tabment running_tag(const part& pt, const sum_state& st, const running_sum* n) {
    if (!pt.avg && pt.tag_name) return Types::Tag0_el(*pt.tag_name, Types::Int_v(st.s.value()));
    Tabment v = pt.avg ? Types::Tuple_t({zahl(st.s.value()), zahl(n->value())}) : zahl(st.s.value());
    return pt.tag_name ? Types::Tag0(*pt.tag_name, std::move(v)) : Types::Tag0(pt.name, std::move(v));
  }

  // Whether the tag t of column pt holds what a running state holds (a
  // ZAHL, or a pair of them for an average), which then goes into st (and
  // the count into count).
  static bool hold_running(const part& pt, const Tabment& t, sum_state& st, running_sum* count) {
    if (t.kind() != tbt_kind::Tag0) return false;
    const Tabment& v = t.tag_tbt();
    if (!pt.avg) {
      const Strint::t* x = zahl_in(v);
      if (x) st.s.set(*x);
      return x != nullptr;
    }
    if (v.kind() != tbt_kind::Tuple_t || v.tuple().size() != 2) return false;
    const Strint::t* s = zahl_in(v.tuple()[0]);
    const Strint::t* n = zahl_in(v.tuple()[1]);
    if (!s || !n) return false;
    st.s.set(*s);
    count->set(*n);
    return true;
  }

  // The code of the key of row r (x), made ahead when the row has the
  // layout of the last row, and its place in the index asked for.
  void look_ahead(const Tabment& x, size_t r) {
    ahead& a = ahead_[r % ring];
    a.row = none;
    if (!last_.fits || x.kind() != tbt_kind::Tuple_t || x.tuple().size() != last_.names.size()) return;
    const int at = last_.first_of[keys_.front()];
    if (at < 0) return;
    const Tabment& t = x.tuple()[static_cast<size_t>(at)];
    if (t.kind() != tbt_kind::Tag0 || t.tag_name() != last_.names[static_cast<size_t>(at)]) return;
    a.row = r;
    a.tag = &t;
    a.hashed = find_ == finding::by_hash;
    if (a.hashed) {
      if (!hash_of(t, a.hk)) {
        a.row = none;
        return;
      }
      if (!hashed_.empty()) Velk::prefetch(&hashed_[spread(a.hk.hash) & (hashed_.size() - 1)]);
      return;
    }
    a.code = code_of(t);
    if (a.code) shape_.prefetch(a.code->hash);
  }

  // The element the index holds for the key of row r, asked for early.
  void ask_early(size_t r) const {
    const ahead& a = ahead_[r % ring];
    if (a.row != r || (!a.hashed && !a.code)) return;
    const int j = a.hashed ? peek_hashed(a.hk) : shape_.peek(a.code->hash);
    if (j < 0) return;
    if (!a.hashed || a.hk.len > sizeof a.hk.head) Velk::prefetch(&keys_of_[static_cast<size_t>(j)]);
    if (!a.hashed) Velk::prefetch(&word_heads_[static_cast<size_t>(j)]);
    if (sums_ > 0) prefetch_sums(static_cast<size_t>(j));
    if (lists_ > 0) Velk::prefetch(&counts_[static_cast<size_t>(j) * lists_]);
  }

  // ---- finding elements by a hash of the key --------------------------------

  static size_t spread(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<size_t>(h);
  }

  // The key tag t as the hash finds it: a word, or an integer held inline;
  // false for any other key.
  static bool hash_of(const Tabment& t, hashed_key& hk) {
    const Tabment& c = t.tag_tbt();
    if (c.kind() != tbt_kind::El_tab) return false;
    const Types::value& v = c.el();
    if (v.kind() == Types::value_kind::Stringi_v) {
      const std::string& w = v.as_text();
      if (w.size() > UINT32_MAX) return false;
      const word_head h = head_of(w);
      // Kept in 32 bits with the element: folded so that every byte counts.
      const uint64_t x = word_hash(h.head, w.size(), &w);
      hk = hashed_key{(x ^ (x >> 32)) & 0xffffffffULL, &w, h.head, w.size(), 0};
      return true;
    }
    if (v.kind() != Types::value_kind::Int_v) return false;
    int64_t n = 0;
    if (!Strint::inline_value(v.as_int(), n)) return false;
    hk = hashed_key{static_cast<uint64_t>(n), nullptr, static_cast<uint64_t>(n), 0, n};
    return true;
  }

  // The hash of the word w of length len whose first bytes are head: the
  // word itself is read only when it is longer than those.
  static uint64_t word_hash(uint64_t head, size_t len, const std::string* w) {
    uint64_t x = (head ^ len) * 0x9e3779b97f4a7c15ULL;
    for (size_t i = sizeof head; i < len; i += sizeof head) {
      uint64_t more = 0;
      std::memcpy(&more, w->data() + i, std::min(sizeof more, len - i));
      x = (x ^ more ^ (x >> 29)) * 0x9e3779b97f4a7c15ULL;
    }
    return x;
  }

  // The hash of element g's key (all words, or all small integers).
  uint64_t hash_of_elem(size_t g) const {
    const key& k = keys_of_[g];
    return k.word ? word_heads_[g].hash : static_cast<uint64_t>(k.v);
  }

  // Whether the slot holds the key hk.
  bool holds(const hashed_slot& e, const hashed_key& hk) const {
    return e.head == hk.head && e.len == hk.len &&
           (hk.len <= sizeof e.head || *keys_of_[static_cast<size_t>(e.elem - 1)].text == *hk.word);
  }

  // The element of the key hk, or a new one (true): its number is the
  // number of elements before it. Nothing when hk is not of the kind of
  // the keys before it (words, or integers).
  std::optional<std::pair<int, bool>> find_hashed(const hashed_key& hk) {
    const bool word = hk.word != nullptr;
    if (!words_keyed_) words_keyed_ = word;
    if (*words_keyed_ != word) return std::nullopt;
    const size_t elems = keys_of_.size();
    if ((elems + 1) * 2 > hashed_.size()) grow_hashed();
    const size_t mask = hashed_.size() - 1;
    for (size_t j = spread(hk.hash) & mask;; j = (j + 1) & mask) {
      hashed_slot& e = hashed_[j];
      if (e.elem == 0) {
        e = hashed_slot{hk.head, static_cast<uint32_t>(hk.len), static_cast<int>(elems) + 1};
        fresh_hash_ = hk.hash;
        return std::pair{static_cast<int>(elems), true};
      }
      if (holds(e, hk)) return std::pair{e.elem - 1, false};
    }
  }

  // The element the table holds for a key of hk's first bytes and length,
  // or -1 (a guess where the first bytes do not tell).
  int peek_hashed(const hashed_key& hk) const {
    if (hashed_.empty()) return -1;
    const size_t mask = hashed_.size() - 1;
    for (size_t j = spread(hk.hash) & mask;; j = (j + 1) & mask) {
      const hashed_slot& e = hashed_[j];
      if (e.elem == 0) return -1;
      if (e.head == hk.head && e.len == hk.len) return e.elem - 1;
    }
  }

  // A table twice the size, filled element by element (their keys lie in
  // order, the slots of the old table do not).
  void grow_hashed() {
    const size_t size = hashed_.empty() ? 64 : hashed_.size() * 2;
    hashed_.clear();
    hashed_.resize(size, hashed_slot{0, 0, 0});
    const size_t mask = size - 1;
    for (size_t g = 0; g < keys_of_.size(); ++g) {
      size_t j = spread(hash_of_elem(g)) & mask;
      while (hashed_[j].elem != 0) j = (j + 1) & mask;
      const key& k = keys_of_[g];
      hashed_[j] = k.word ? hashed_slot{word_heads_[g].head, static_cast<uint32_t>(word_heads_[g].len), static_cast<int>(g) + 1}
                          : hashed_slot{static_cast<uint64_t>(k.v), 0, static_cast<int>(g) + 1};
    }
  }

  // The keys of elements g and j (all words, or all small integers) as the
  // insertion compares them.
  int cmp_elems(size_t g, size_t j) const {
    if (multi_) return cmp_multi(g, j);
    const key& a = keys_of_[g];
    const key& b = keys_of_[j];
    if (!a.word) return a.v < b.v ? -1 : a.v > b.v ? 1 : 0;
    const word_head& x = word_heads_[g];
    const word_head& y = word_heads_[j];
    if (x.head != y.head) return x.head < y.head ? -1 : 1;
    if (x.len <= sizeof x.head && y.len <= sizeof y.head) return x.len == y.len ? 0 : x.len < y.len ? -1 : 1;
    const int c = a.text->compare(*b.text);
    return (c > 0) - (c < 0);
  }

  // A key that the hash does not take ends the hashing: the elements so far
  // are placed into the shape as the rows that made them would have placed
  // them (among these keys the order is total: rows with a key of an
  // element before them leave the shape as it is), and the rows from here
  // on descend through it.
  void leave_hashing() {
    find_ = finding::descent;
    hashed_ = {};
    multi_table_ = {};
    for (ahead& a : ahead_) a.row = none;
    for (size_t g = 0; g < keys_of_.size(); ++g) {
      if (keys_of_[g].view == nullptr) {
        // The key of several parts, made of the element's key tags.
        std::vector<Tabment> l;
        l.reserve(keys_.size());
        for (const size_t k : keys_) l.push_back(tags_of_[g * tags_ + parts_[k].slot]);
        keys_of_[g].view = &owned_.emplace_back(Types::Tuple_t(std::move(l)));
      }
      const Tabment& k = *keys_of_[g].view;
      std::optional<key_code> code = keys_.size() == 1 ? code_of(k) : key_hash(k);
      if (code) code->key = &k;
      const auto [i, fresh] = shape_.find_or_add(code, [&](int j) { return cmp_elems(g, static_cast<size_t>(j)); });
      if (!fresh || static_cast<size_t>(i) != g) throw Types::Never("{insert}[stroke] Assertion failure.");
    }
  }

  // ---- keys of several parts found by sorting the rows --------------------------

  // The fresh set y with the rows l placed, where every part is a key, the
  // key has several parts whose cells typed keys compare, and every row has
  // the form of the first: the rows sorted by their keys (equal keys in the
  // order of the rows), and the first row of each run of equal keys made
  // the element of that key. The hash would find the same elements, made
  // of the same row's key tags (the first row of the key), and ordered_elems
  // would order them so. Nothing (and nothing placed) otherwise.
  std::optional<Tabment> sorted_keys(const std::vector<Tabment>& l, const Tabment& y) {
    if (!multi_ || find_ != finding::by_hash || parts_.size() != keys_.size() || l.empty() ||
        !Fast_ways::on(Fast_ways::way::gib_sorted_keys))
      return std::nullopt;
    // Rows of the first row's form (tag names, value kinds) have its layout
    // and their tags aside hold values of its kinds.
    const tuple_row first{l.front()};
    const layout* lay = layout_of(first);
    if (!lay || !lay->fits || !aside_passed_over(first, *lay)) return std::nullopt;
    std::vector<size_t> places;
    for (const size_t k : keys_) places.push_back(static_cast<size_t>(lay->first_of[k]));
    const std::optional<Cmp_rows::row_keys> keys = Cmp_rows::row_keys::of_places(l, places);
    if (!keys) return std::nullopt;
    const std::vector<uint32_t> order = keys->ascending();
    // The number of each row's element, for the first row of each run of
    // equal keys (none for the others).
    constexpr uint32_t no_element = UINT32_MAX;
    const std::vector<uint32_t> element_of = keys->run_numbers(order, no_element);
    uint32_t count = 0;
    for (const uint32_t e : element_of)
      if (e != no_element) ++count;
    // The elements are made in the order of the rows, where the rows and
    // their tags lie one after the other, in blocks by several threads.
    std::vector<Tabment> elems(count);
    const auto make = [&](size_t from, size_t to) {
      std::vector<Tabment> parts;
      parts.reserve(places.size());
      for (size_t r = from; r < to; ++r) {
        if (element_of[r] == no_element) continue;
        const auto& row = l[r].tuple();
        for (const size_t at : places) parts.push_back(row[at]);
        elems[element_of[r]] = Types::Tuple_t_moved(parts);
      }
    };
    constexpr size_t block = size_t{1} << 15;
    if (l.size() < 4 * block)
      make(0, l.size());
    else
      Util::parallel_for((l.size() + block - 1) / block,
                         [&](size_t b) { make(b * block, std::min(l.size(), (b + 1) * block)); });
    in_order_ = single_value_rows();
    const Types::ctree t{static_cast<int64_t>(count), y.coll_sym(), Tab_tree::ascending_tree(elems)};
    return Types::Coll_t_known(y.coll_sym(), y.coll_scheme(), Types_util::ctree_to_tabcont(t), 0);
  }

  // ---- keys of several parts found by hash ------------------------------------

  // The cells of the key parts of row x into cells_now_, the kinds of the
  // parts taken from the first row; false where a part holds no value of
  // its part's kind (then the rows leave the hashing).
  template <class Row>
  bool multi_cells(const Row& x, const layout& lay) {
    const size_t w = keys_.size();
    cells_now_.resize(w);
    for (size_t k = 0; k < w; ++k) {
      const Tabment& c = tag_at(x, lay.first_of[keys_[k]])->tag_tbt();
      if (c.kind() != tbt_kind::El_tab) return false;
      if (multi_kinds_.size() == k) {
        const std::optional<Cmp_rows::cell_kind> ck = Cmp_rows::kind_of(c.el());
        if (!ck) return false;
        multi_kinds_.push_back(*ck);
      }
      if (!Cmp_rows::cell_of(c.el(), multi_kinds_[k], cells_now_[k])) return false;
    }
    return true;
  }

  uint64_t multi_hash(const Cmp_rows::cell* c) const {
    uint64_t h = 0;
    for (size_t k = 0; k < keys_.size(); ++k) h = (h ^ Cmp_rows::hash_cell(multi_kinds_[k], c[k])) * 0x9e3779b97f4a7c15ULL;
    return h;
  }

  // The keys of elements g and j as the insertion compares them: part by
  // part.
  int cmp_multi(size_t g, size_t j) const {
    const size_t w = keys_.size();
    return Cmp_rows::cmp_cells(multi_kinds_.data(), &multi_cells_[g * w], &multi_cells_[j * w], w);
  }

  // The element of the key in cells_now_, or a new one (true), whose
  // number is the number of elements before it.
  std::optional<std::pair<int, bool>> find_multi() {
    const size_t w = keys_.size();
    const uint64_t h = multi_hash(cells_now_.data());
    const size_t elems = multi_hashes_.size();
    if ((elems + 1) * 2 > multi_table_.size()) {
      multi_table_.assign(multi_table_.empty() ? 64 : multi_table_.size() * 2, 0);
      const size_t mask = multi_table_.size() - 1;
      for (size_t g = 0; g < elems; ++g) {
        size_t j = spread(multi_hashes_[g]) & mask;
        while (multi_table_[j] != 0) j = (j + 1) & mask;
        multi_table_[j] = static_cast<int>(g) + 1;
      }
    }
    const size_t mask = multi_table_.size() - 1;
    for (size_t j = spread(h) & mask;; j = (j + 1) & mask) {
      const int e = multi_table_[j];
      if (e == 0) {
        multi_table_[j] = static_cast<int>(elems) + 1;
        multi_hashes_.push_back(h);
        multi_cells_.insert(multi_cells_.end(), cells_now_.begin(), cells_now_.end());
        return std::pair{static_cast<int>(elems), true};
      }
      const auto g = static_cast<size_t>(e - 1);
      if (multi_hashes_[g] != h) continue;
      bool same = true;
      for (size_t k = 0; k < w && same; ++k)
        same = Cmp_rows::cmp_cell(multi_kinds_[k], cells_now_[k], multi_cells_[g * w + k]) == 0;
      if (same) return std::pair{e - 1, false};
    }
  }

  // The running sums of element g: from the start of the first to the end
  // of the last, which may lie on two lines of the cache.
  void prefetch_sums(size_t g) const {
    const sum_state* first = &sums_of_[g * sums_];
    Velk::prefetch(first);
    Velk::prefetch(reinterpret_cast<const char*>(first + sums_) - 1);
    if (averages_) Velk::prefetch(&counts_of_[g * sums_]);
  }

  void prefetch_parts(size_t g) const {
    if (tags_ > 0) Velk::prefetch(&tags_of_[g * tags_]);
    if (sums_ > 0) prefetch_sums(g);
    if (lists_ > 0) Velk::prefetch(&lists_of_[g * lists_]);
  }

  // The elements in the order of their keys: the words by their first
  // bytes, then by their texts; the integers by value.
  std::vector<int> ordered_elems() const {
    if (multi_) {
      // Distinct keys whose parts are each of one kind: a strict order. The
      // numbers of the first two parts' cells (Cmp_rows::head_of) decide
      // most comparisons, side by side with the element; the second only
      // where equal numbers of the first tell equal cells (texts and words
      // equal in their first bytes are told apart by their whole text
      // before the second part counts).
      const size_t w = keys_.size();
      // (No kinds are known before the first element: no element, no order.)
      const bool second_decides = w > 1 && !multi_kinds_.empty() && Cmp_rows::exact_heads(multi_kinds_[0]);
      struct heads {
        uint64_t first, second;
        int elem;
      };
      std::vector<heads> l(multi_hashes_.size());
      for (size_t g = 0; g < l.size(); ++g) {
        const Cmp_rows::cell* c = &multi_cells_[g * w];
        l[g] = heads{Cmp_rows::head_of(multi_kinds_[0], c[0]),
                     second_decides ? Cmp_rows::head_of(multi_kinds_[1], c[1]) : 0, static_cast<int>(g)};
      }
      std::sort(l.begin(), l.end(), [this](const heads& a, const heads& b) {
        if (a.first != b.first) return a.first < b.first;
        if (a.second != b.second) return a.second < b.second;
        return cmp_multi(static_cast<size_t>(a.elem), static_cast<size_t>(b.elem)) < 0;
      });
      std::vector<int> order(l.size());
      for (size_t i = 0; i < l.size(); ++i) order[i] = l[i].elem;
      return order;
    }
    // A word's first sixteen bytes decide most comparisons; its text is
    // read once here (asked for a little ahead), not at each comparison.
    struct sort_key {
      uint64_t head;
      uint64_t next;  // the word's bytes 8 to 15 (zeros after its end)
      uint32_t len;   // the hash takes no longer word
      int elem;
    };
    constexpr size_t wide = 2 * sizeof(uint64_t);
    constexpr size_t early = 8;
    const size_t n = keys_of_.size();
    std::vector<sort_key> l(n);
    for (size_t g = 0; g < n; ++g) {
      const key& k = keys_of_[g];
      if (!k.word) {
        l[g] = sort_key{static_cast<uint64_t>(k.v) ^ (uint64_t{1} << 63), 0, 0, static_cast<int>(g)};
        continue;
      }
      if (g + early < n && word_heads_[g + early].len > sizeof(uint64_t))
        Velk::prefetch(keys_of_[g + early].text->data());
      const word_head& h = word_heads_[g];
      uint64_t next = 0;
      for (size_t i = sizeof next; i < wide; ++i)
        next = (next << 8) | (i < h.len ? static_cast<unsigned char>((*k.text)[i]) : 0u);
      l[g] = sort_key{h.head, next, static_cast<uint32_t>(h.len), static_cast<int>(g)};
    }
    // Distinct keys of one kind: a strict order, as std::sort needs.
    std::sort(l.begin(), l.end(), [&](const sort_key& a, const sort_key& b) {
      if (a.head != b.head) return a.head < b.head;
      if (a.next != b.next) return a.next < b.next;
      if (a.len <= wide && b.len <= wide) return a.len < b.len;
      return *keys_of_[static_cast<size_t>(a.elem)].text < *keys_of_[static_cast<size_t>(b.elem)].text;
    });
    std::vector<int> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = l[i].elem;
    return order;
  }

  // The set y with the elements: in the shape the rows grew, or, where
  // they found their elements by hash, in the shape that the ordering of
  // the result gives (the elements added in ascending order).
  Tabment result(const Tabment& y) {
    // A set of keys of several parts says nothing of its rows, as their
    // grouping as a file's rows are read does not (the ordering leaves it
    // as it is all the same).
    const bool single = single_value_rows();
    const uint8_t facts = single && !multi_ ? Types::coll_facts::value_rows : 0;
    in_order_ = find_ != finding::descent && single && !keys_of_.empty();
    if (find_ == finding::descent)
      return set_of_shape(y, shape_, [&](int i) { return element(static_cast<size_t>(i)); }, facts);
    // The elements are made in order, the parts of those a little ahead
    // asked for early: where they lie follows the rows, not the order.
    const std::vector<int> order = ordered_elems();
    constexpr size_t early = 8;
    return set_of_ascending(
        y, order.size(),
        [&](size_t i) {
          if (i + early < order.size()) prefetch_parts(static_cast<size_t>(order[i + early]));
          return element(static_cast<size_t>(order[i]));
        },
        facts);
  }

  // Whether every element is a row of single values of one form: one key
  // tag holding words, or small integers, alone (as the hash takes them)
  // and sums held as integers.
  bool single_value_rows() const {
    if (find_ != finding::by_hash || generic_seen_) return false;
    for (const part& pt : parts_) {
      if (pt.kind != part_kind::key && (pt.kind != part_kind::aggregate || !pt.sum || pt.avg)) return false;
      if (Types_util::is_format_tag(pt.name)) return false;
    }
    return true;
  }

  template <class Row>
  void add_element(const Row& x, const layout& lay, const Tabment* kview, bool held,
                   std::optional<int64_t> v, const std::string* word) {
    key k{kview == nullptr ? nullptr : held ? kview : &owned_.emplace_back(*kview)};
    if (v) {
      k.v = *v;
      k.small = true;
    }
    if (word) {
      k.word = true;
      k.text = word;
    }
    keys_of_.push_back(std::move(k));
    word_heads_.push_back(word ? head_of(*word) : word_head{});
    if (word && find_ == finding::by_hash) word_heads_.back().hash = static_cast<uint32_t>(fresh_hash_);
    for (size_t i = 0; i < parts_.size(); ++i) {
      const part& pt = parts_[i];
      if (pt.kind == part_kind::key) tags_of_.push_back(*tag_at(x, lay.first_of[i]));
      if (pt.kind == part_kind::aggregate) tags_of_.push_back(pt.start);
    }
    counts_.resize(counts_.size() + lists_, 0);
    sums_of_.resize(sums_of_.size() + sums_);
    if (averages_) counts_of_.resize(counts_of_.size() + sums_);
  }

  // The lists of every element, in the order of the rows.
  void fill_lists() {
    if (lists_ == 0) return;
    lists_of_.resize(counts_.size());
    for (size_t i = 0; i < counts_.size(); ++i) lists_of_[i].reserve(counts_[i]);
    size_t at = 0;
    for (const int e : row_elem_) {
      const size_t base = static_cast<size_t>(e) * lists_;
      for (size_t l = 0; l < lists_; ++l, ++at)
        if (const Tabment* v = values_[at]) lists_of_[base + l].push_back(*v);
    }
  }

  // The element i. Its parts are moved into the tuple: a copy would count
  // one more holder of each key tag, a node far away in the rows.
  Tabment element(size_t i) {
    parts_of_.reserve(parts_.size());
    for (const part& pt : parts_) parts_of_.push_back(element_part(i, pt));
    return Types::Tuple_t_moved(parts_of_);
  }

  Tabment element_part(size_t i, const part& pt) {
    {
      if (pt.sum && !sums_of_[i * sums_ + *pt.sum].generic)
        return running_tag(pt, sums_of_[i * sums_ + *pt.sum], count_of(i, pt));
      if (pt.kind == part_kind::key || pt.kind == part_kind::aggregate) return std::move(tags_of_[i * tags_ + pt.slot]);
      std::vector<Tabment>& vs = lists_of_[i * lists_ + pt.slot];
      if (pt.kind == part_kind::list_minus) std::reverse(vs.begin(), vs.end());
      const collsym cs = pt.kind == part_kind::list ? collsym::List : collsym::List_minus;
      return Types::Coll_t(cs, pt.elem, Types_util::tablist_to_tabcontainer(std::move(vs)));
    }
  }

  const par* p_;
  std::vector<part> parts_;
  std::vector<size_t> keys_;
  std::vector<int> key_kinds_;  // the kinds of the first row's key parts (keys_of_first_kinds)
  size_t merged_ = 0;           // aggregate columns that agg merges (no running sum)
  size_t tags_ = 0;
  size_t lists_ = 0;
  size_t sums_ = 0;
  std::unordered_map<std::string, int> sum_named_;  // the sum columns' numbers, by name
  std::unordered_map<std::string, std::vector<size_t>> parts_by_name_;
  std::unordered_map<std::string, name_role> names_;
  int8_t kind_passed_[8] = {-1, -1, -1, -1, -1, -1, -1, -1};  // by value kind; -1: not asked
  layout last_;           // the layout of the last row asked about
  ahead ahead_[ring];     // codes of the keys of rows ahead
  set_shape shape_;
  bool ordered_later_ = false;
  bool in_order_ = false;
  finding find_ = finding::descent;
  // While the rows find their elements by hash: the table, and whether the
  // keys are words (else small integers) once the first is met.
  std::vector<hashed_slot> hashed_;
  std::optional<bool> words_keyed_;
  // While the rows find the elements of a key of several parts by hash:
  // the parts' kinds, per element its parts' cells and its hash, the table
  // (element plus one, 0: free) and the cells of the row at hand.
  bool multi_ = false;
  std::vector<Cmp_rows::cell_kind> multi_kinds_;
  std::vector<Cmp_rows::cell> multi_cells_;
  std::vector<uint64_t> multi_hashes_;
  std::vector<int> multi_table_;
  std::vector<Cmp_rows::cell> cells_now_;
  uint64_t fresh_hash_ = 0;  // the hash of the key of the last new element
  // A sum went over to the general merge.
  bool generic_seen_ = false;
  // Per element: its key, its tags (tags_ each), its list lengths and lists
  // (lists_ each).
  std::vector<key> keys_of_;
  std::deque<Tabment> owned_;  // keys that no row holds where the key points
  std::vector<word_head> word_heads_;  // kept apart: the descents read them
  std::vector<Tabment> tags_of_;
  std::vector<size_t> counts_;
  std::vector<std::vector<Tabment>> lists_of_;
  // Per element: its sums (sums_ each); per row: the integers of its sum
  // columns (the sum's number and the integer).
  std::vector<sum_state> sums_of_;
  // Per element, while an average is planned: the counts (sums_ each).
  std::vector<running_sum> counts_of_;
  bool averages_ = false;
  std::vector<std::pair<size_t, const Strint::t*>> addends_;
  // Per row: its element and, for each list, its value (or none).
  std::vector<int> row_elem_;
  std::vector<const Tabment*> values_;
  // Extended rows whose places values_ notes.
  std::vector<Tabment> kept_;
  std::vector<Tabment> parts_of_;  // the parts of the element being made
};

}  // namespace

namespace insert_detail {

std::optional<Tabment> atoms_into_set(const par& p, const tabc& rows, const Tabment& y) {
  // The plan: a set of values of one base type. The pass: every row a value
  // of the first row's kind, each placed once.
  const scheme& s = y.coll_scheme();
  if (!Fast_ways::on(Fast_ways::way::gib_atoms)) return Fast_path::give_up;
  if (s.kind() != scheme_kind::Inj || !is_inj_name(p, s.inj_name())) return Fast_path::give_up;
  std::vector<const Tabment*> l;
  l.reserve(static_cast<size_t>(std::max<int64_t>(Cmp_tab::tabc_len(rows), 0)));
  in_insertion_order([&l](const Tabment& x) { l.push_back(&x); }, rows);
  if (l.empty() || l.front()->kind() != tbt_kind::El_tab) return Fast_path::give_up;
  // Values of one kind have one type name.
  const Types::value_kind k = l.front()->el().kind();
  if (Tab_tree::type_v(l.front()->el()) != s.inj_name()) return Fast_path::give_up;
  for (const Tabment* x : l)
    if (x->kind() != tbt_kind::El_tab || x->el().kind() != k) return Fast_path::give_up;
  set_shape shape;
  std::vector<const Tabment*> elems;
  for (const Tabment* x : l) {
    const auto [i, fresh] = shape.find_or_add(
        key_hash(*x), [&](int j) { return Cmp_tab::cmp_tabment(*x, *elems[static_cast<size_t>(j)]); });
    if (fresh) elems.push_back(x);
  }
  return set_of_shape(y, shape, [&](int i) { return *elems[static_cast<size_t>(i)]; });
}

namespace {

// The grouping planned over y's element scheme (a fast path as
// core/util/fast_path.hpp describes it), its pass pass (g) over the rows.
template <class Pass>
std::optional<Tabment> planned_grouping(const par& p, const Tabment& y, bool ordered_later, bool* in_order,
                                        const Pass& pass) {
  return Fast_path::run(Fast_ways::way::gib_grouping, [&] { return grouping::plan(p, y.coll_scheme()); }, [&](grouping& g) {
    if (ordered_later) g.ordered_later();
    std::optional<Tabment> r = pass(g);
    if (in_order) *in_order = r && g.in_order();
    return r;
  });
}

}  // namespace

std::optional<Tabment> group_rows(const par& p, const tabc& rows, const Tabment& y, bool ordered_later,
                                  bool* in_order) {
  return planned_grouping(p, y, ordered_later, in_order, [&](grouping& g) { return g.run(rows, y); });
}

std::optional<Tabment> group_extended_rows(const par& p, const tabc& rows, const Tabment& y, const new_cells& cells,
                                           bool ordered_later, bool* in_order) {
  return planned_grouping(p, y, ordered_later, in_order,
                          [&](grouping& g) { return g.run_extended(rows, y, cells); });
}

}  // namespace insert_detail

}  // namespace Stroke
