// The grouping index: the hashes of keys, and the grouping of rows into a
// fresh set in one pass (the set the row-by-row insertion would build).
#include "core/stroke/insert.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/stroke/access.hpp"
#include "core/stroke/insert_grouping.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/types_util/contents.hpp"
#include "core/types/velk_int.hpp"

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

inline void mix_text(uint64_t& h, const std::string& s) {
  uint64_t x = 1469598103934665603ULL;
  for (const char c : s) {
    x ^= static_cast<unsigned char>(c);
    x *= 1099511628211ULL;
  }
  mix(h, x);
}

inline bool hash_into(const Tabment& t, uint64_t& h, int depth) {
  if (depth > 32) return false;
  mix(h, static_cast<uint64_t>(t.kind()));
  switch (t.kind()) {
    case tbt_kind::El_tab: {
      if (t.el().kind() != Types::value_kind::Int_v) return false;
      const std::optional<uint64_t> b = int_hash(t.el().as_int());
      if (b) mix(h, *b);
      return b.has_value();
    }
    case tbt_kind::Tag0:
      mix_text(h, t.tag_name());
      return hash_into(t.tag_tbt(), h, depth + 1);
    case tbt_kind::Tuple_t:
      mix(h, t.tuple().size());
      for (const Tabment& x : t.tuple())
        if (!hash_into(x, h, depth + 1)) return false;
      return true;
    default: return false;
  }
}

}  // namespace key_hash_detail

// A hash of injected parts built only of tags, tuples and integers, or
// nothing for any other part. Among such parts the order is total, so at
// most one element of a set equals a key and it is the one the descent
// would meet; a found element is still compared before it is taken. Equal
// integers hash alike however they are written (their value as a float).
std::optional<uint64_t> key_hash(const Tabment& t) {
  uint64_t h = 0;
  if (!key_hash_detail::hash_into(t, h, 0)) return std::nullopt;
  return h;
}

}  // namespace insert_detail

namespace {

// The integer of a key part held inline (a canonical integer of less than
// 53 bits), or nothing.
std::optional<int64_t> small_int(const Strint::t& x) {
  double d = 0;
  try {
    d = Strint::float_of_strint(x);
  } catch (const Types::Failure&) {
    return std::nullopt;
  }
  if (!(std::fabs(d) < 9007199254740992.0)) return std::nullopt;
  const auto v = static_cast<int64_t>(d);
  if (static_cast<double>(v) != d || !(x == Velk_int::big_int_of_int(v))) return std::nullopt;
  return v;
}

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
// elements are built at the end.
class grouping {
 public:
  // The plan for elements of scheme s, or nothing when s is not of that form.
  static std::optional<grouping> plan(const par& p, const scheme& s) {
    if (s.kind() != scheme_kind::Tuple_s || s.schemes().size() < 2) return std::nullopt;
    if (is_inj(p, s)) return std::nullopt;
    grouping g(p);
    for (const scheme& c : s.schemes())
      if (!g.plan_part(c)) return std::nullopt;
    // An element without a list receives a row by the merge of the whole
    // element, one level further down; such targets are left to the
    // insertion.
    if (g.keys_.empty() || g.lists_ == 0) return std::nullopt;
    return g;
  }

  // True when every row is of the form this plan handles.
  bool fits(const tabc& rows) {
    return Types_util::tabc_fold_left(
        [&](bool ok, const Tabment& x) { return ok && fits_row(x); }, true, rows);
  }

  // The fresh set y with the rows placed.
  Tabment run(const tabc& rows, const Tabment& y) {
    if (keys_.size() == 1 && rows.kind() == tabc_kind::List_c) {
      // The elements of rows a little ahead are asked for early: their
      // place in the index first, then the element found there.
      const std::vector<Tabment>& l = Types_util::detail::checked_list(rows).elems;
      constexpr size_t near = 8;
      constexpr size_t far = 16;
      for (size_t i = 0; i < l.size(); ++i) {
        if (i + far < l.size()) ask_early(l[i + far], false);
        if (i + near < l.size()) ask_early(l[i + near], true);
        find_element(l[i]);
      }
    } else {
      Types_util::tabc_fold_left(
          [&](int acc, const Tabment& x) {
            find_element(x);
            return acc;
          },
          0, rows);
    }
    fill_lists();
    return set_of_shape(y, shape_, [&](int i) { return element(static_cast<size_t>(i)); });
  }

 private:
  enum class part_kind { key, list, list_minus, aggregate };
  struct part {
    part_kind kind;
    std::string name;
    scheme elem;    // lists: the element scheme
    Tabment start;  // aggregate columns: the start tag of the key
    size_t slot;    // lists: the list's number; others: the tag's number
  };
  // An element's key parts as compared; small: the one key part is a tag
  // holding the inline integer v (then equal to n).
  struct key {
    Tabment view;
    Strint::t n;
    int64_t v = 0;
    bool small = false;
  };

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
        parts_.push_back({part_kind::key, n, Types::Empty_s, Types::Empty_t, tags_++});
        return true;
      }
      const std::optional<Tabment> v = start_value(*p_, n);
      if (!v || !aggregate(n)) return false;
      parts_.push_back({part_kind::aggregate, n, Types::Empty_s, Types::Tag0(n, *v), tags_++});
      return true;
    }
    if (c.kind() != scheme_kind::Coll_s) return false;
    const collsym cs = c.coll_sym();
    if (cs != collsym::List && cs != collsym::List_minus) return false;
    const scheme& e = c.coll_elem();
    if (e.kind() != scheme_kind::Inj || !plain(e.inj_name())) return false;
    if (is_inj_coll(*p_, cs, e)) return false;
    parts_.push_back({cs == collsym::List ? part_kind::list : part_kind::list_minus, e.inj_name(),
                      e, Types::Empty_t, lists_++});
    return true;
  }

  bool fits_row(const Tabment& x) {
    if (x.kind() != tbt_kind::Tuple_t) return false;
    for (const Tabment& c : x.tuple())
      if (c.kind() != tbt_kind::Tag0 || !known(c.tag_name())) return false;
    for (const size_t k : keys_)
      if (!first_tag(x, parts_[k].name)) return false;
    return true;
  }

  // The name is one the target takes as it is or an aggregate column; the
  // answers are kept by name.
  bool known(const std::string& n) {
    for (const auto& [name, ok] : names_)
      if (name == n) return ok;
    const bool ok = plain(n) || aggregate(n);
    names_.emplace_back(n, ok);
    return ok;
  }

  static const Tabment* first_tag(const Tabment& x, const std::string& n) {
    for (const Tabment& c : x.tuple())
      if (c.tag_name() == n) return &c;
    return nullptr;
  }

  // The row's element, found or made as the insertion would, with the
  // row's aggregate columns merged; the row's list values are noted.
  void find_element(const Tabment& x) {
    Tabment kview;
    const Strint::t* n = nullptr;
    if (keys_.size() == 1) {
      kview = *first_tag(x, parts_[keys_.front()].name);
      const Tabment& c = kview.tag_tbt();
      if (c.kind() == tbt_kind::El_tab && c.el().kind() == Types::value_kind::Int_v)
        n = &c.el().as_int();
    } else {
      std::vector<Tabment> l;
      l.reserve(keys_.size());
      for (const size_t k : keys_) l.push_back(*first_tag(x, parts_[k].name));
      kview = Types::Tuple_t(std::move(l));
    }
    // Both key parts tags of the one key name: holding inline integers, they
    // compare as these do; else as the insertion compares them.
    std::optional<std::optional<int64_t>> mine;
    const auto my_small = [&]() -> const std::optional<int64_t>& {
      if (!mine) mine = n ? small_int(*n) : std::nullopt;
      return *mine;
    };
    const auto cmp = [&](int j) {
      const key& e = keys_of_[static_cast<size_t>(j)];
      if (n && e.small) {
        if (*n == e.n) return 0;
        if (const std::optional<int64_t>& v = my_small()) return *v < e.v ? -1 : 1;
      }
      return Cmp_tab::cmp_tabment(kview, e.view);
    };
    const auto [i, fresh] = shape_.find_or_add(n ? int_hash(*n) : key_hash(kview), cmp);
    const auto g = static_cast<size_t>(i);
    if (fresh) add_element(x, kview, n ? my_small() : std::nullopt);
    row_elem_.push_back(i);
    for (const part& pt : parts_) {
      if (pt.kind == part_kind::list || pt.kind == part_kind::list_minus) {
        const Tabment* v = first_tag(x, pt.name);
        values_.push_back(v);
        if (v) ++counts_[g * lists_ + pt.slot];
      } else if (pt.kind == part_kind::aggregate) {
        Tabment& t = tags_of_[g * tags_ + pt.slot];
        t = agg(*p_, t, x);
      }
    }
  }

  // Prefetches for the row x: its index slot, or (found) the element the
  // index holds for it.
  void ask_early(const Tabment& x, bool found) const {
    const Tabment& c = first_tag(x, parts_[keys_.front()].name)->tag_tbt();
    if (c.kind() != tbt_kind::El_tab || c.el().kind() != Types::value_kind::Int_v) return;
    const std::optional<uint64_t> h = int_hash(c.el().as_int());
    if (!h) return;
    if (!found) {
      shape_.prefetch(*h);
      return;
    }
    const int j = shape_.peek(*h);
    if (j < 0) return;
    __builtin_prefetch(&keys_of_[static_cast<size_t>(j)]);
    if (lists_ > 0) __builtin_prefetch(&counts_[static_cast<size_t>(j) * lists_]);
  }

  void add_element(const Tabment& x, const Tabment& kview, std::optional<int64_t> v) {
    key k{kview, Strint::t{}, 0, false};
    if (v) {
      k.n = kview.tag_tbt().el().as_int();
      k.v = *v;
      k.small = true;
    }
    keys_of_.push_back(std::move(k));
    for (const part& pt : parts_) {
      if (pt.kind == part_kind::key) tags_of_.push_back(*first_tag(x, pt.name));
      if (pt.kind == part_kind::aggregate) tags_of_.push_back(pt.start);
    }
    counts_.resize(counts_.size() + lists_, 0);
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

  Tabment element(size_t i) {
    std::vector<Tabment> l;
    l.reserve(parts_.size());
    for (const part& pt : parts_) {
      if (pt.kind == part_kind::key || pt.kind == part_kind::aggregate) {
        l.push_back(std::move(tags_of_[i * tags_ + pt.slot]));
        continue;
      }
      std::vector<Tabment>& vs = lists_of_[i * lists_ + pt.slot];
      if (pt.kind == part_kind::list_minus) std::reverse(vs.begin(), vs.end());
      const collsym cs = pt.kind == part_kind::list ? collsym::List : collsym::List_minus;
      l.push_back(Types::Coll_t(cs, pt.elem, Types_util::tablist_to_tabcontainer(std::move(vs))));
    }
    return Types::Tuple_t(std::move(l));
  }

  const par* p_;
  std::vector<part> parts_;
  std::vector<size_t> keys_;
  size_t tags_ = 0;
  size_t lists_ = 0;
  std::vector<std::pair<std::string, bool>> names_;
  set_shape shape_;
  // Per element: its key, its tags (tags_ each), its list lengths and lists
  // (lists_ each).
  std::vector<key> keys_of_;
  std::vector<Tabment> tags_of_;
  std::vector<size_t> counts_;
  std::vector<std::vector<Tabment>> lists_of_;
  // Per row: its element and, for each list, its value (or none).
  std::vector<int> row_elem_;
  std::vector<const Tabment*> values_;
};

}  // namespace

namespace insert_detail {

std::optional<Tabment> group_rows(const par& p, const tabc& rows, const Tabment& y) {
  std::optional<grouping> g = grouping::plan(p, y.coll_scheme());
  if (!g || !g->fits(rows)) return std::nullopt;
  return g->run(rows, y);
}

}  // namespace insert_detail

}  // namespace Stroke
