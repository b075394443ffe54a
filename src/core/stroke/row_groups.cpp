// The gib's one-pass grouping (see row_groups.hpp).
#include "core/stroke/row_groups.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/scheme/scheme_names.hpp"
#include "core/stroke/aggcols.hpp"
#include "core/tab_oper/add.hpp"
#include "core/tab_oper/aggregates.hpp"
#include "core/tab_oper/colnum.hpp"
#include "core/tab_oper/logic.hpp"
#include "core/tab_oper/stats.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/contents.hpp"
#include "core/types/ftag.hpp"
#include "core/types/strint.hpp"
#include "core/types/tab_tree.hpp"
#include "core/util/fast_ways.hpp"
#include "core/util/heap_setup.hpp"
#include "core/util/run_limits.hpp"
#include "core/value/base_kind.hpp"
#include "core/value/numbers.hpp"
#include "core/util/base/text_hash.hpp"

namespace Stroke {

using namespace Types;
using role = group_plan::role;

namespace {

class string_index {
 public:
  static uint64_t hash(std::string_view s) { return Velk::text_hash(s); }

  // The number kept with the string of hash h, or none.
  std::optional<uint32_t> find(std::string_view s, uint64_t h) const {
    if (slots_.empty()) return std::nullopt;
    const size_t mask = slots_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      const slot& e = slots_[i];
      if (e.number == 0) return std::nullopt;
      if (text_of(e) == s) return e.number - 1;
    }
  }

  // Keeps the number with the string of hash h, which is not kept yet.
  void add(std::string_view s, uint64_t h, uint32_t number) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    slot e;
    e.number = number + 1;
    if (s.size() <= sizeof e.text) {
      e.len = static_cast<uint8_t>(s.size());
      std::memcpy(e.text, s.data(), s.size());
    } else {
      e.len = in_arena;
      const uint64_t at = arena_.size();
      const auto n = static_cast<uint32_t>(s.size());
      std::memcpy(e.text, &at, sizeof at);
      std::memcpy(e.text + sizeof at, &n, 3);
      arena_.append(s);
    }
    place(e, h);
    ++count_;
  }

  // Whether a string of this length and a number below `numbers` may be
  // kept.
  static bool takes(size_t len, size_t numbers) { return len < (size_t{1} << 24) && numbers + 1 < UINT32_MAX; }

 private:
  static constexpr uint8_t in_arena = 0xff;

  // The string itself when it fits (len its length), else where it begins
  // in the arena and (three bytes) its length.
  struct slot {
    uint32_t number = 0;  // the number plus one (0: free)
    uint8_t len = 0;
    char text[11] = {};
  };
  static_assert(sizeof(slot) == 16);

  std::string_view text_of(const slot& e) const {
    if (e.len != in_arena) return {e.text, e.len};
    uint64_t at = 0;
    uint32_t n = 0;
    std::memcpy(&at, e.text, sizeof at);
    std::memcpy(&n, e.text + sizeof at, 3);
    return std::string_view(arena_).substr(at, n);
  }

  void place(const slot& e, uint64_t h) {
    const size_t mask = slots_.size() - 1;
    size_t i = h & mask;
    while (slots_[i].number != 0) i = (i + 1) & mask;
    slots_[i] = e;
  }

  // The table twice as large, its pages mapped at once (it is written
  // whole, and a page fault per page costs more than the filling).
  void grow() {
    std::vector<slot> old = std::move(slots_);
    const size_t n = old.empty() ? 1024 : old.size() * 2;
    slots_.reserve(n);
    Heap_setup::map_now(slots_.data(), n * sizeof(slot));
    slots_.resize(n);
    for (const slot& e : old)
      if (e.number != 0) place(e, hash(text_of(e)));
  }

  std::vector<slot> slots_;
  size_t count_ = 0;
  std::string arena_;
};

// The identity of an integer held inline, appended to id (the one a typed
// cell, a cell's text and a computed number give alike).
void append_int_identity(std::string& id, int64_t n) {
  id.push_back(static_cast<char>(value_kind::Int_v));
  id.append(reinterpret_cast<const char*>(&n), sizeof n);
}

// Appends the identity (see append_identity) that the value of a cell of
// the text has where the reader types it as the integer it writes plainly,
// or else as the word it is. A key of such identities met before is one of
// cells of this text: the reader types a text to a word of that text alone,
// and to an integer written plainly only the text that writes it so.
void append_likely_identity(std::string& id, std::string_view text, bool last) {
  if (const std::optional<int64_t> n = plain_int(text)) {
    append_int_identity(id, *n);
    return;
  }
  id.push_back(static_cast<char>(value_kind::Stringi_v));
  if (!last) {
    const auto n = static_cast<uint32_t>(text.size());
    id.append(reinterpret_cast<const char*>(&n), sizeof n);
  }
  id += text;
}

// Appends the identity (see append_identity) of a text or word value of
// the text t.
void append_text_identity(std::string& id, value_kind kind, std::string_view t, bool last) {
  id.push_back(static_cast<char>(kind));
  if (!last) {
    const auto n = static_cast<uint32_t>(t.size());
    id.append(reinterpret_cast<const char*>(&n), sizeof n);
  }
  id += t;
}

// The integer n added to a, as Strint::add adds it: a machine integer held
// in a word added as a machine integer where the sum does not overflow.
void add_int(Strint::t& a, int64_t n) {
  int64_t x = 0;
  int64_t r = 0;
  if (Strint::inline_value(a, x) && !__builtin_add_overflow(x, n, &r)) {
    a = Strint::of_int(r);
    return;
  }
  a = Strint::add(a, Strint::of_int(n));
}

// Records of `width` items each, numbered as they are added, in blocks
// that never move: adding one copies none before it.
template <class T>
class records {
 public:
  explicit records(size_t width) : width_(width) {}

  // A new record, its items value-initialised.
  T* add() {
    if (used_ == per_block || blocks_.empty()) {
      blocks_.push_back(std::make_unique<T[]>(per_block * width_));
      used_ = 0;
    }
    return &blocks_.back()[used_++ * width_];
  }

  T* at(size_t i) { return &blocks_[i / per_block][(i % per_block) * width_]; }
  const T* at(size_t i) const { return &blocks_[i / per_block][(i % per_block) * width_]; }

 private:
  static constexpr size_t per_block = 4096;
  size_t width_;
  size_t used_ = 0;
  std::vector<std::unique_ptr<T[]>> blocks_;
};

// The identity of a decimal that is no NaN, appended to id: decimals of one
// bit pattern are identical (0.10 and 0.1 read as one double, which is one
// value; -0.0 and 0.0 are equal values, yet not identical). False for NaN,
// which the order of the keys does not place.
bool append_decimal_identity(std::string& id, double x) {
  if (std::isnan(x)) return false;
  id.push_back(static_cast<char>(value_kind::Float_v));
  id.append(reinterpret_cast<const char*>(&x), sizeof x);
  return true;
}

// The identity of a value, appended to id: values of one kind and one text
// (or number) are identical (texts equal but for case are equal values, yet
// not identical). The text of the last part of an identity goes without
// its length. False for a value of another kind, and for NaN.
bool append_identity(std::string& id, const value& v, bool last) {
  if (v.kind() == value_kind::Float_v) return append_decimal_identity(id, v.as_float());
  if (v.kind() == value_kind::Int_v) {
    int64_t n = 0;
    if (!Strint::inline_value(v.as_int(), n)) return false;
    append_int_identity(id, n);
    return true;
  }
  id.push_back(static_cast<char>(v.kind()));
  switch (v.kind()) {
    case value_kind::String_v:
    case value_kind::Stringi_v: {
      const std::string& x = v.as_text();
      if (!last) {
        const auto n = static_cast<uint32_t>(x.size());
        id.append(reinterpret_cast<const char*>(&n), sizeof n);
      }
      id += x;
      return true;
    }
    case value_kind::Bool_v: id.push_back(v.as_bool() ? '1' : '0'); return true;
    default: return false;
  }
}

// The most digits of an integer written plainly that a sum reads from its
// text into its wide sum (longer ones are typed).
constexpr size_t wide_digits = 4096;

// Whether the text writes an integer beyond 18 digits plainly: digits
// without a leading zero (of at most wide_digits), a minus sign or none.
// The typing of a cell reads it as that canonical integer.
bool plain_wide_int(std::string_view s) {
  const std::string_view d = !s.empty() && s.front() == '-' ? s.substr(1) : s;
  if (d.size() <= 18 || d.size() > wide_digits || d.front() == '0') return false;
  return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A running sum of integers beyond the machine's, in one GMP integer added
// to in place (no value made per row); the integers are exact, so its
// value is the one Strint::add of the same integers gives in any order,
// and it is made once, from its digits.
class wide_integers {
 public:
  wide_integers() {
    mpz_init(z_);
    mpz_init(x_);
  }
  wide_integers(const wide_integers&) = delete;
  wide_integers& operator=(const wide_integers&) = delete;
  ~wide_integers() {
    mpz_clear(z_);
    mpz_clear(x_);
  }

  void add(int64_t v) {
    if (v >= 0)
      mpz_add_ui(z_, z_, static_cast<unsigned long>(v));
    else
      mpz_sub_ui(z_, z_, 0UL - static_cast<unsigned long>(v));
  }
  // The integer x added; false (nothing added) where its digits are not
  // plain.
  bool add(const Strint::t& x) {
    int64_t v = 0;
    if (Strint::inline_value(x, v)) {
      add(v);
      return true;
    }
    const std::string s = Strint::string_of_strint(x);
    return add_text(s);
  }
  // The integer of a text plain_wide_int takes.
  void add_plain(std::string_view s) { add_text(s); }
  Strint::t value() const {
    std::string s(mpz_sizeinbase(z_, 10) + 2, '\0');
    mpz_get_str(s.data(), 10, z_);
    s.resize(std::char_traits<char>::length(s.c_str()));
    return Strint::strint_of_string(s);
  }

 private:
  bool add_text(std::string_view s) {
    text_.assign(s);
    if (mpz_set_str(x_, text_.c_str(), 10) != 0) return false;
    mpz_add(z_, z_, x_);
    return true;
  }

  mpz_t z_;
  mpz_t x_;
  std::string text_;  // the digits, ended for GMP
};

// The running value of an aggregate column in one group, as the merge of
// the gib folds it from the column's start value, rows taken in their
// order:
// - a sum from the integer 0: integers added as integers, decimals as
//   decimals, and anything else (a ratio, a decimal met by an integer, a
//   value that sums as 0 or 1) through the addition of the language itself;
//   once an integer beyond the machine's comes from a text, the integers go
//   into a wide sum (the sum so far with them) until anything else comes;
// - a maximum or minimum (pick) from nothing: the value so far stays only
//   where it is strictly greater, or strictly less, than the row's
//   (Tab_oper::maxi_t and mini_t: two integers compared as integers, two
//   decimals as decimals, an integer and a decimal through the language's
//   own pick);
// - a product from the integer 1: decimals multiplied as decimals, anything
//   else through the multiplication of the language;
// - `ex` and `all` from "no" and "si", through the language's or and and;
// - the collected numbers of a median, variance, mean deviation or linear
//   regression: kept in their order (the merge puts each new one in front),
//   and their final value worked out once (final_value).
struct running_sum {
  enum class kind : uint8_t { integer, decimal, other, none };
  Strint::t i;  // kind integer
  double f = 0.0;  // kind decimal
  Tabment t;  // kind other
  kind k = kind::integer;
  // A statistic's numbers, oldest first (held aside: most groups have none).
  std::unique_ptr<std::vector<Tabment>> collected;
  std::unique_ptr<wide_integers> wide;  // kind integer: the sum instead of i

  Tabment as_tabment() const {
    switch (k) {
      case kind::integer: return El_tab(Int_v(wide ? wide->value() : i));
      case kind::decimal: return El_tab(Float_v(f));
      case kind::other: break;
      case kind::none: return Empty_t;
    }
    return t;
  }

  // The start value of a column of role r, in a new group.
  void start(role r) {
    switch (r) {
      case role::max:
      case role::min: k = kind::none; return;
      case role::prod: i = Strint::one(); return;
      case role::ex: settle_to(El_tab(Bool_v(false))); return;
      case role::all: settle_to(El_tab(Bool_v(true))); return;
      default: return;
    }
  }

  // The row's value v (its cell's element e) merged as role r merges it.
  void merge(role r, const value& v, const Tabment& e) {
    switch (r) {
      case role::sum:
      case role::average: add(v, e); return;
      case role::max:
      case role::min: pick(r == role::max, v, e); return;
      case role::prod:
        if (k == kind::decimal && v.kind() == value_kind::Float_v) {
          f = f * v.as_float();
          return;
        }
        settle_to(Tab_oper::mul2_t(as_tabment(), Tab_oper::prod_t(e)));
        return;
      case role::ex: settle_to(Tab_oper::or_t(as_tabment(), Tab_oper::ex_t(e))); return;
      case role::all: settle_to(Tab_oper::and_t(as_tabment(), Tab_oper::all_t(e))); return;
      case role::median:
      case role::variance:
      case role::mad:
      case role::linreg:
        if (!collected) collected = std::make_unique<std::vector<Tabment>>();
        collected->push_back(e);
        return;
      case role::key:
      case role::count: return;
    }
  }

  void merge(role r, int64_t n) {
    if (r == role::sum || r == role::average) return add(n);
    if (r == role::max || r == role::min) return pick(r == role::max, n);
    const Tabment e = El_tab(Int_v(Strint::of_int(n)));
    merge(r, e.el(), e);
  }

  void merge(role r, double x) {
    if (r == role::sum || r == role::average) return add(x);
    if (r == role::max || r == role::min) return pick(r == role::max, x);
    const Tabment e = El_tab(Float_v(x));
    merge(r, e.el(), e);
  }

  // A statistic's final value from its collected numbers (as the merges
  // would have built them: the newest first), as the gib finishes it; Empty
  // where the gib finds none.
  void final_value(role r) {
    std::vector<Tabment> l;
    if (collected) l.assign(collected->rbegin(), collected->rend());
    collected.reset();
    const Tabment v = Tuple_t(std::move(l));
    switch (r) {
      case role::median: return settle_to(Tab_oper::median_t(v));
      case role::variance: return settle_to(Tab_oper::varianz_t(v));
      case role::mad: return settle_to(Tab_oper::streuung_t(v));
      case role::linreg: return settle_to(Tab_oper::linreg2_t(v));
      default: return;
    }
  }

  // The integer of a text plain_wide_int takes merged as role r merges it.
  void merge_wide(role r, std::string_view text) {
    if (k == kind::integer && (r == role::sum || r == role::average)) {
      if (!wide) {
        wide = std::make_unique<wide_integers>();
        if (!wide->add(i)) return narrow_then(r, text);
        i = Strint::zero();
      }
      wide->add_plain(text);
      return;
    }
    const Tabment e = El_tab(Int_v(Strint::strint_of_string(text)));
    merge(r, e.el(), e);
  }

  // The integers of the wide sum back in i, then the text's integer merged.
  void narrow_then(role r, std::string_view text) {
    wide.reset();
    const Tabment e = El_tab(Int_v(Strint::strint_of_string(text)));
    merge(r, e.el(), e);
  }

  // The wide sum's value back in i.
  void narrow() {
    if (!wide) return;
    i = wide->value();
    wide.reset();
  }

  // The row's value v (its cell's element e) added.
  void add(const value& v, const Tabment& e) {
    if (k == kind::integer && v.kind() == value_kind::Int_v) {
      if (wide && wide->add(v.as_int())) return;
      narrow();
      i = Strint::add(i, v.as_int());
      return;
    }
    narrow();
    if (k == kind::decimal && v.kind() == value_kind::Float_v) {
      f += v.as_float();
      return;
    }
    settle_to(Tab_oper::plus2_t(as_tabment(), Tab_oper::sum_t(e)));
  }

  void add(int64_t n) {
    if (k == kind::integer) {
      if (wide)
        wide->add(n);
      else
        add_int(i, n);
      return;
    }
    const Tabment e = El_tab(Int_v(Strint::of_int(n)));
    add(e.el(), e);
  }

  void add(double x) {
    if (k == kind::decimal) {
      f += x;
      return;
    }
    const Tabment e = El_tab(Float_v(x));
    add(e.el(), e);
  }

  // The row's value v (its cell's element e) picked against the one so far.
  void pick(bool max, const value& v, const Tabment& e) {
    if (k == kind::integer && v.kind() == value_kind::Int_v) {
      if (!stays(max, Strint::compare(i, v.as_int()))) i = v.as_int();
      return;
    }
    if (k == kind::decimal && v.kind() == value_kind::Float_v) {
      const double x = v.as_float();
      if (!(max ? f > x : f < x)) f = x;
      return;
    }
    if (k == kind::none && v.kind() == value_kind::Int_v) {
      k = kind::integer;
      i = v.as_int();
      return;
    }
    if (k == kind::none && v.kind() == value_kind::Float_v) {
      k = kind::decimal;
      f = v.as_float();
      return;
    }
    settle_to(max ? Tab_oper::maxi_t(as_tabment(), e) : Tab_oper::mini_t(as_tabment(), e));
  }

  void pick(bool max, int64_t n) {
    int64_t x = 0;
    if (k == kind::integer && Strint::inline_value(i, x)) {
      if (!(max ? x > n : x < n)) i = Strint::of_int(n);
      return;
    }
    if (k == kind::none) {
      k = kind::integer;
      i = Strint::of_int(n);
      return;
    }
    const Tabment e = El_tab(Int_v(Strint::of_int(n)));
    pick(max, e.el(), e);
  }

  void pick(bool max, double x) {
    if (k == kind::decimal || k == kind::none) {
      if (k == kind::none || !(max ? f > x : f < x)) f = x;
      k = kind::decimal;
      return;
    }
    const Tabment e = El_tab(Float_v(x));
    pick(max, e.el(), e);
  }

  // The value kept before the row's: strictly beyond it (c: the one before
  // against the row's, as a comparison's sign).
  static bool stays(bool max, int c) { return max ? c > 0 : c < 0; }

  // The value r, held as a number where it is one.
  void settle_to(Tabment r) {
    t = Tabment();
    if (r.kind() == tbt_kind::El_tab && r.el().kind() == value_kind::Int_v) {
      k = kind::integer;
      i = r.el().as_int();
    } else if (r.kind() == tbt_kind::El_tab && r.el().kind() == value_kind::Float_v) {
      k = kind::decimal;
      f = r.el().as_float();
    } else {
      k = kind::other;
      t = std::move(r);
    }
  }
};

// A number read from a text for a sum: an integer or a decimal.
// (Or an integer beyond the machine's, by its text: wide.)
struct addend : row_number {
  std::string_view wide;
};

// The groups of the rows: per key (numbered in the order the keys first
// come) the key's cells of its first row, its row count and per sum or
// average column the running sum of its rows' values. No row is kept.
}  // namespace

std::optional<int64_t> plain_int(std::string_view s) {
  const bool minus = !s.empty() && s.front() == '-';
  const std::string_view d = minus ? s.substr(1) : s;
  if (d.empty() || d.size() > 18 || (d.front() == '0' && (d.size() > 1 || minus))) return std::nullopt;
  int64_t n = 0;
  for (const char c : d) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return minus ? -n : n;
}

std::optional<double> plain_decimal(std::string_view s) {
  if (Value_util::plain_shape_of(s) != Value_util::plain_shape::decimal) return std::nullopt;
  // (Both round to the nearest double; a text beyond the range is left to
  // the typing.)
  double x = 0.0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), x);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return x;
}

class row_groups::impl {
 public:
  explicit impl(group_plan p)
      : plan_(std::move(p)),
        key_cells_(std::max<size_t>(keys_of(plan_), 1)),
        counts_(1),
        sums_(std::max<size_t>(numbers_of(plan_), 1)) {
    for (const std::string& n : plan_.columns) tag_names_.emplace_back(n);
    for (size_t k = 0; k < plan_.columns.size(); ++k) {
      if (kept_aside(plan_.roles[k])) {
        numbers_.push_back(k);
        merges_.push_back(plan_.roles[k]);
      }
      if (plan_.roles[k] == role::key) keys_.push_back(k);
    }
    key_kinds_.assign(keys_.size(), 0);
  }

  // Whether the row is kept: none is, once counted. Once a row is of
  // another form every row is kept and the groups are not to be used.
  // sym: the symbol of the collection read (nothing where the reader has
  // not told it).
  bool take(std::span<const Tabment> cells, std::optional<collsym> sym) {
    if (spoiled_) return true;
    if (!set_known_) {
      set_known_ = true;
      if (!sym || (*sym != List && *sym != Bag && *sym != Set)) return spoil();
      set_ = *sym == Set;
      // A bag's rows are merged in the bag's order, not in the order they
      // come: only sums that any order gives alike (integers) may be taken.
      if (*sym == Bag && !rows_in_order_) integers_only_ = true;
    }
    if (!read(cells)) return spoil();
    if (set_ && !ascending(cells)) return spoil();
    const std::optional<uint32_t> g = group_of([&](size_t i) -> const Tabment& { return cells[cell_of_[keys_[i]]]; });
    if (!g) return spoil();
    const size_t m = numbers_.size();
    Strint::t& count = *counts_.at(*g);
    add_int(count, 1);
    running_sum* s = sums_.at(*g);
    try {
      for (size_t k = 0; k < m; ++k) s[k].merge(merges_[k], *addends_[k], cells[cell_of_[numbers_[k]]].tag_tbt());
    } catch (const std::exception&) {
      return spoil();  // the gib itself meets it
    }
    return false;
  }

  // The rows come in the order of the collection they are read from (the
  // rows of a table, not a file's lines).
  void rows_in_order() { rows_in_order_ = true; }

  // Whether the row of these texts (a row after the first, read without
  // META rules) is taken as it stands: where every column of the rows is a
  // key or a column summed or averaged, each summed cell an integer written
  // plainly (typed as that integer, as in the first row), and the key's
  // texts met before (or their cells typed here as the reader types them),
  // the row is counted without its cells.
  bool take_texts(const std::vector<std::string_view>& texts, const std::vector<std::string>& types) {
    if (!types.empty()) return Fast_ways::on(Fast_ways::way::typed_row_texts) && take_typed_texts(texts, types);
    missed_ = false;
    new_key_ = false;
    if (spoiled_ || !by_texts_ || texts.size() != names_.size()) return false;
    // Rows taken so need no memory: the run's limits are looked at here.
    if ((++by_texts_rows_ & 0xFFF) == 0) Run_limits::safe_point();
    const size_t m = numbers_.size();
    ints_.clear();
    for (const size_t k : numbers_) {
      const std::optional<int64_t> x = plain_int(texts[cell_of_[k]]);
      if (!x || !takes_int(plan_.roles[k])) return false;
      ints_.push_back(*x);
    }
    // The key's identity as its texts are typed where they are integers
    // written plainly or words: found, the key has been met.
    key_id_.clear();
    for (size_t i = 0; i < keys_.size(); ++i)
      append_likely_identity(key_id_, texts[cell_of_[keys_[i]]], i + 1 == keys_.size());
    std::optional<uint32_t> g;
    if (string_index::takes(key_id_.size(), groups_)) g = index_.find(key_id_, string_index::hash(key_id_));
    if (!g) {
      // A new key, or texts typed otherwise: typed as the reader types them.
      made_.clear();
      key_id_.clear();
      try {
        for (size_t i = 0; i < keys_.size(); ++i) {
          const size_t at = cell_of_[keys_[i]];
          value v = Value_util::suggested_value(texts[at]);
          if (!append_identity(key_id_, v, i + 1 == keys_.size())) return false;
          made_.push_back(Tag0_el(cell_names_[at], std::move(v)));
        }
      } catch (const std::exception&) {
        return false;  // the typing of the row meets it
      }
      g = group_of([&](size_t i) -> const Tabment& { return made_[i]; });
      if (!g) return false;
    }
    Strint::t& count = *counts_.at(*g);
    add_int(count, 1);
    running_sum* s = sums_.at(*g);
    try {
      for (size_t k = 0; k < m; ++k) s[k].merge(merges_[k], ints_[k]);
    } catch (const std::exception&) {
      spoil();
      return false;  // the row is typed, and the gib itself meets it
    }
    return true;
  }

  // The row of these texts, each fitting its column's type of types, taken
  // as it stands where every text the groups read is typed as they type it
  // and its key has been met (see row_groups::take_texts); added: the
  // numbers of the computed cells after them.
  bool take_typed_texts(const std::vector<std::string_view>& texts, const std::vector<std::string>& types,
                        std::span<const row_number> added = {}) {
    missed_ = false;
    new_key_ = false;
    if (spoiled_ || set_ || names_.empty() || texts.size() + added.size() != names_.size() ||
        types.size() != texts.size())
      return false;
    if (text_types_.size() != types.size()) {
      text_types_.clear();
      for (const std::string& t : types) text_types_.push_back(Value_util::base_kind_of(t));
    }
    if ((++by_texts_rows_ & 0xFFF) == 0) Run_limits::safe_point();
    const size_t m = numbers_.size();
    addends_read_.clear();
    for (const size_t k : numbers_) {
      const size_t at = cell_of_[k];
      if (at >= texts.size()) {
        // (A computed cell's number is that of the cell the row would get;
        // a decimal is left to take where a bag's sums take integers alone.)
        const row_number& a = added[at - texts.size()];
        if (!(a.decimal ? takes_decimal(plan_.roles[k]) : takes_int(plan_.roles[k]))) return false;
        addends_read_.push_back(addend{a, {}});
        continue;
      }
      const std::string_view t = texts[at];
      addend a;
      if (text_types_[at] == Value_util::base_kind::zahl) {
        if (!takes_int(plan_.roles[k])) return false;
        if (const std::optional<int64_t> x = plain_int(t))
          a.i = *x;
        else if (plain_wide_int(t))
          a.wide = t;
        else
          return false;
      } else if (text_types_[at] == Value_util::base_kind::pzahl && takes_decimal(plan_.roles[k])) {
        // (An integer written plainly is an integer under the rules, a
        // decimal in a .csv file's column of decimals: left to the typing.)
        const std::optional<double> x = plain_decimal(t);
        if (!x) return false;
        a.decimal = true;
        a.f = *x;
      } else {
        return false;
      }
      addends_read_.push_back(a);
    }
    key_id_.clear();
    missed_keys_.resize(keys_.size());
    bool from_texts = true;  // every key read from a text (none computed)
    for (size_t i = 0; i < keys_.size(); ++i) {
      const size_t at = cell_of_[keys_[i]];
      if (at >= texts.size()) {
        from_texts = false;
        // A computed key: the identity of the cell the row would get.
        const row_number& a = added[at - texts.size()];
        if (a.decimal) {
          if (!append_decimal_identity(key_id_, a.f)) return false;
        } else {
          append_int_identity(key_id_, a.i);
        }
        continue;
      }
      const std::string_view t = texts[at];
      const bool last = i + 1 == keys_.size();
      switch (text_types_[at]) {
        case Value_util::base_kind::zahl: {
          const std::optional<int64_t> x = plain_int(t);
          if (!x) return false;
          append_int_identity(key_id_, *x);
          missed_keys_[i] = typed_key{value_kind::Int_v, *x, 0.0, {}};
          break;
        }
        case Value_util::base_kind::pzahl: {
          // Digits around one point only: an integer written plainly is an
          // integer under the rules but a decimal in a .csv file's column
          // of decimals, left to the typing.
          const std::optional<double> x = plain_decimal(t);
          if (!x || !append_decimal_identity(key_id_, *x)) return false;
          missed_keys_[i] = typed_key{value_kind::Float_v, 0, *x, {}};
          break;
        }
        case Value_util::base_kind::wort:
        case Value_util::base_kind::text: {
          if (t.empty()) return false;
          const value_kind kind =
              text_types_[at] == Value_util::base_kind::wort ? value_kind::Stringi_v : value_kind::String_v;
          append_text_identity(key_id_, kind, t, last);
          missed_keys_[i] = typed_key{kind, 0, 0.0, t};
          break;
        }
        default: return false;
      }
    }
    if (!string_index::takes(key_id_.size(), groups_)) return false;
    const uint64_t h = string_index::hash(key_id_);
    const std::optional<uint32_t> g = index_.find(key_id_, h);
    if (!g) {
      // A new key: the reader types the row and hands its cells to take,
      // which finds the key of this identity where its cells are the ones
      // of these texts.
      missed_ = from_texts;
      missed_hash_ = h;
      return false;
    }
    Strint::t& count = *counts_.at(*g);
    add_int(count, 1);
    running_sum* s = sums_.at(*g);
    try {
      for (size_t k = 0; k < m; ++k) {
        const addend& a = addends_read_[k];
        if (!a.wide.empty())
          s[k].merge_wide(merges_[k], a.wide);
        else if (a.decimal)
          s[k].merge(merges_[k], a.f);
        else
          s[k].merge(merges_[k], a.i);
      }
    } catch (const std::exception&) {
      spoil();
      return false;  // the row is typed, and the gib itself meets it
    }
    return true;
  }

  // Whether the column's cells are read (see row_groups::reads); the name
  // is noted in its place, for rows whose cells of it come empty.
  bool reads(const std::string& name, std::optional<collsym> sym) {
    const bool seen = std::find(asked_.begin(), asked_.end(), name) != asked_.end();
    asked_.push_back(name);
    bool read = seen || (sym && *sym == Set) || Tab_oper::name_has_lower(name);
    for (size_t k = 0; k < plan_.columns.size() && !read; ++k)
      read = plan_.columns[k] == name || plan_.of[k] == name;
    asked_read_.push_back(read);
    return read;
  }

  bool spoiled() const { return spoiled_; }

  // After the last row: false where the groups cannot give the gib's
  // answer (a row of another form, no row, a key column of values of
  // several kinds, whose order may not be total, or two keys equal in that
  // order but not identical: texts equal but for case, which the gib makes
  // one element); else the keys' order is found.
  bool settle() {
    last_cells_.clear();
    if (spoiled_ || groups_ == 0) return false;
    for (const unsigned kinds : key_kinds_)
      if ((kinds & (kinds - 1)) != 0) return false;
    if (!final_values()) return false;
    order_ = ordered();
    return order_.has_value() && (plan_.outer == 0 || cut_runs());
  }

  // The groups in order cut into runs of equal outer keys, each the inner
  // set of one element of the nested set (runs_: where each begins); false
  // where two outer keys are equal but not identical (texts equal but for
  // case, -0.0 beside 0.0), which the gib makes one element.
  bool cut_runs() {
    const std::vector<uint32_t>& order = *order_;
    runs_.clear();
    runs_.push_back(0);
    for (size_t i = 1; i < order.size(); ++i) {
      const Tabment* a = key_cells_.at(order[i - 1]);
      const Tabment* b = key_cells_.at(order[i]);
      bool equal = true;
      bool identical = true;
      for (size_t k = 0; k < plan_.outer && equal; ++k) {
        const value& x = a[k].tag_tbt().el();
        const value& y = b[k].tag_tbt().el();
        equal = Cmp_tab::cmp_value(x, y) == 0;
        identical = identical && equal && same_value(x, y);
      }
      if (!equal)
        runs_.push_back(i);
      else if (!identical)
        return false;
    }
    return true;
  }

  // Whether two values equal in the order of the keys are identical (see
  // append_identity).
  static bool same_value(const value& x, const value& y) {
    std::string a;
    std::string b;
    return append_identity(a, x, true) && append_identity(b, y, true) && a == b;
  }

  // Each statistic's final value worked out, as the gib finishes it; false
  // where the gib finds none for a key (it then takes another way), or
  // meets a failure of any kind (the gib itself meets it).
  bool final_values() {
    if (std::none_of(merges_.begin(), merges_.end(), statistic)) return true;
    for (size_t g = 0; g < groups_; ++g) {
      if ((g & 0xFFF) == 0) Run_limits::safe_point();
      running_sum* s = sums_.at(g);
      for (size_t k = 0; k < merges_.size(); ++k) {
        if (!statistic(merges_[k])) continue;
        try {
          s[k].final_value(merges_[k]);
        } catch (const Velk::Exn&) {
          // Any failure of the statistic (a Fehler, an integer beyond what
          // it reads): the gib meets it itself, on its own line.
          return false;
        }
        if (s[k].k == running_sum::kind::other && s[k].t.kind() == tbt_kind::Empty_t) return false;
      }
    }
    return true;
  }

  // The gib's answer over every row: one element per key, its count, sum
  // (the left fold of the additions from the integer 0, as the merge adds) and
  // average (Stroke::div_v of the sum and the count, as the gib finishes
  // it), each column a tag over its value in the target's order; the
  // elements in the order of their keys (the keys come first in them) and
  // the tree in the shape the gib's ordering gives, that of adding them in
  // ascending order.
  Tabment finish() {
    Tabment r = groups_set();
    // The set of the groups as the one element of each set around it.
    for (auto w = plan_.wraps.rbegin(); w != plan_.wraps.rend(); ++w) {
      scheme inner = Coll_s(r.coll_sym(), r.coll_scheme());
      r = Coll_t_known(*w, std::move(inner), One_c(std::move(r)), 0);
    }
    return r;
  }

  // The set of the groups (or the one element of a target that is no set).
  Tabment groups_set() {
    if (plan_.outer > 0) return nested();
    const std::vector<uint32_t>& order = *order_;
    const size_t n = order.size();
    // The one element a target of no set holds (its one column alone).
    if (!plan_.set) return plan_.columns.size() == 1 ? element(0).tuple()[0] : element(0);
    // A set of one column without keys: its one element is that column.
    if (plan_.single && keys_.empty())
      return Coll_t_known(plan_.descending ? Set_minus : Set, Inj(plan_.columns.front()),
                          One_c(element(0).tuple()[0]), 0);
    // A set of its one key column alone (a gib of that key and no
    // aggregate): each element is the key's cell.
    const bool bare = plan_.single;
    const auto made = [this, bare](uint32_t g) {
      Tabment e = element(g);
      return bare ? Tabment(e.tuple()[0]) : e;
    };
    std::vector<scheme> columns;
    for (const std::string& c : plan_.columns) columns.push_back(Inj(c));
    scheme elem = bare ? Inj(plan_.columns.front()) : Tuple_s(std::move(columns));
    // A descending set holds its elements as a list in the descending order
    // of their keys, as the insertion of the rows one by one leaves it.
    if (plan_.descending) {
      std::vector<Tabment> l;
      l.reserve(n);
      for (size_t i = n; i-- > 0;) {
        if ((i & 0xFFF) == 0) Run_limits::safe_point();
        l.push_back(made(order[i]));
      }
      return Coll_t(Set_minus, std::move(elem), Types_util::tablist_to_tabcontainer(std::move(l)));
    }
    tabc out;
    if (n == 1) {
      out = One_c(made(0));
    } else {
      // The elements are made in their order, so that what reads them in
      // order finds them side by side; the totals of those a little ahead
      // are asked for early.
      constexpr size_t early = 8;
      size_t i = 0;
      Tab_tree::t t = Tab_tree::ascending_tree_made(n, [&] {
        if ((i & 0xFFF) == 0) Run_limits::safe_point();
        if (i + early < n) {
          __builtin_prefetch(counts_.at(order[i + early]));
          __builtin_prefetch(sums_.at(order[i + early]));
        }
        return made(order[i++]);
      });
      out = Tree_c(ctree{static_cast<int64_t>(n), Set, std::move(t)});
    }
    return Coll_t_known(Set, std::move(elem), std::move(out), bare ? 0 : facts());
  }

 private:
  // What the answer is known to be, as the gib's insertion notes it: rows
  // of single values where one key of words or integers and no average
  // make them (the insertion then finds the elements by the key's hash),
  // no column a number format.
  uint8_t facts() const {
    if (keys_.size() != 1 ||
        std::any_of(plan_.roles.begin(), plan_.roles.end(), [](role r) { return r == role::average; }))
      return 0;
    const unsigned words_or_integers = 1u << static_cast<unsigned>(value_kind::Stringi_v) |
                                       1u << static_cast<unsigned>(value_kind::Int_v);
    if ((key_kinds_.front() & ~words_or_integers) != 0) return 0;
    // Rows of single values have the same kinds in every row: the sums of
    // one column may be integers in some groups and decimals in others.
    for (const unsigned kinds : sum_kinds_)
      if ((kinds & (kinds - 1)) != 0) return 0;
    for (const std::string& c : plan_.columns)
      if (Types_util::is_format_tag(c)) return 0;
    return coll_facts::value_rows;
  }

  bool spoil() {
    spoiled_ = true;
    return true;
  }

  // Whether the row comes after the row before in the set's order: lines
  // in that order hold no row twice (others are left to the set itself).
  // Rows whose first cells hold integers in rising order are; others are
  // compared whole.
  bool ascending(std::span<const Tabment> cells) {
    int64_t first = 0;
    const value& v = cells.front().tag_tbt().el();
    const bool rising = v.kind() == value_kind::Int_v && Strint::inline_value(v.as_int(), first);
    bool after = last_cells_.empty();
    if (!after && rising && last_rising_) after = last_first_ < first;
    if (!after)
      after = Cmp_tab::cmp_tabment(Tuple_t(last_cells_), Tuple_t(std::vector<Tabment>(cells.begin(), cells.end()))) < 0;
    last_cells_.assign(cells.begin(), cells.end());
    last_rising_ = rising;
    last_first_ = first;
    return after;
  }

  // The key of the row (key_id_: its key values in the target's order) and
  // the values of its sum and average columns (addends_): false for a
  // row of another form.
  bool read(std::span<const Tabment> cells) {
    if (cells.size() != names_.size() || !same_names(cells)) {
      if (!learn(cells)) return false;
    }
    // The key missed by the texts of this row: its identity is key_id_
    // already, where the key cells are the values of those texts.
    new_key_ = missed_ && cells_of_missed_key(cells);
    missed_ = false;
    if (!new_key_) {
      key_id_.clear();
      for (size_t i = 0; i < keys_.size(); ++i)
        if (!append_identity(key_id_, cells[cell_of_[keys_[i]]].tag_tbt().el(), i + 1 == keys_.size())) return false;
    }
    addends_.clear();
    for (const size_t k : numbers_) {
      const value& v = cells[cell_of_[k]].tag_tbt().el();
      if (!merges(plan_.roles[k], v)) return false;
      addends_.push_back(&v);
    }
    return true;
  }

  // Whether the value v is merged into a column of role r here as the
  // gib merges it. A sum adds any value (a bag's integers alone: the bag
  // merges its rows in its own order); an average, maximum, minimum,
  // product or statistic takes integers and decimals (a bag's integers
  // alone, and a statistic none of a bag's), and NaN, which the insertion
  // merges otherwise into the element a row starts, only in a sum or an
  // average; `ex` and `all` take truth values.
  bool merges(role r, const value& v) const {
    const value_kind kind = v.kind();
    switch (r) {
      case role::sum: return kind == value_kind::Int_v || !integers_only_;
      case role::ex:
      case role::all: return kind == value_kind::Bool_v;
      case role::average:
        return kind == value_kind::Int_v || (kind == value_kind::Float_v && takes_decimal(r));
      default: break;
    }
    if (kind == value_kind::Int_v) return takes_int(r);
    return kind == value_kind::Float_v && takes_decimal(r) && !std::isnan(v.as_float());
  }
  // Whether a column of role r takes an integer, or a decimal, as the
  // number of a row read from its texts (see merges).
  bool takes_int(role r) const {
    if (r == role::ex || r == role::all) return false;
    return !integers_only_ || !statistic(r);
  }
  bool takes_decimal(role r) const { return !integers_only_ && r != role::ex && r != role::all; }
  static bool statistic(role r) {
    return r == role::median || r == role::variance || r == role::mad || r == role::linreg;
  }

  // Whether the key cells of the row are the values of the texts whose
  // key take_typed_texts missed last (their kinds, and their numbers or
  // texts).
  bool cells_of_missed_key(std::span<const Tabment> cells) const {
    if (missed_keys_.size() != keys_.size()) return false;
    for (size_t i = 0; i < keys_.size(); ++i) {
      const typed_key& want = missed_keys_[i];
      const value& v = cells[cell_of_[keys_[i]]].tag_tbt().el();
      if (v.kind() != want.kind) return false;
      switch (want.kind) {
        case value_kind::Int_v: {
          int64_t n = 0;
          if (!Strint::inline_value(v.as_int(), n) || n != want.i) return false;
          break;
        }
        case value_kind::Float_v:
          if (std::bit_cast<uint64_t>(v.as_float()) != std::bit_cast<uint64_t>(want.f)) return false;
          break;
        default:
          if (v.as_text() != want.text) return false;
          break;
      }
    }
    return true;
  }

  // Whether the cells are named values of the columns learnt; a reader
  // names a column's cells by one string, which is looked at first.
  bool same_names(std::span<const Tabment> cells) {
    const char* const unread = unread_.data();
    const std::string** const seen = name_seen_.data();
    for (size_t i = 0; i < cells.size(); ++i) {
      const Tabment& c = cells[i];
      const tbt_kind kind = c.kind();
      if (kind == tbt_kind::Empty_t && unread[i] != 0) continue;
      if (kind != tbt_kind::Tag0 || c.tag_tbt().kind() != tbt_kind::El_tab) return false;
      const std::string& n = c.tag_name();
      if (&n == seen[i]) continue;
      if (n != names_[i]) return false;
      seen[i] = &n;
    }
    return true;
  }

  // The number of the key of identity key_id_: a new one, its key cells
  // key (i), where the key is new; none where no more keys may be kept.
  template <class Key>
  std::optional<uint32_t> group_of(const Key& key) {
    const bool known_new = new_key_;
    new_key_ = false;
    if (!string_index::takes(key_id_.size(), groups_)) return std::nullopt;
    const uint64_t h = known_new ? missed_hash_ : string_index::hash(key_id_);
    if (!known_new)
      if (const std::optional<uint32_t> g = index_.find(key_id_, h)) return g;
    const auto g = static_cast<uint32_t>(groups_++);
    index_.add(key_id_, h, g);
    Tabment* cells = key_cells_.add();
    for (size_t i = 0; i < keys_.size(); ++i) {
      cells[i] = key(i);
      key_kinds_[i] |= 1u << static_cast<unsigned>(cells[i].tag_tbt().el().kind());
    }
    counts_.add();
    running_sum* s = sums_.add();
    for (size_t k = 0; k < merges_.size(); ++k) s[k].start(merges_[k]);
    return g;
  }

  // The places of the columns in rows of these cells: every cell a named
  // value; every key and aggregated column there once; no other target
  // column but a sum of itself.
  bool learn(std::span<const Tabment> cells) {
    if (!names_.empty()) return false;  // the rows change their columns
    // The cells of a column not read come empty: its name is the one
    // noted where the reader asked.
    const bool asked = asked_.size() == cells.size();
    for (size_t i = 0; i < cells.size(); ++i) {
      const Tabment& c = cells[i];
      const bool unread = asked && !asked_read_[i] && c.kind() == tbt_kind::Empty_t;
      if (!unread && (c.kind() != tbt_kind::Tag0 || c.tag_tbt().kind() != tbt_kind::El_tab)) return false;
      const std::string& n = unread ? asked_[i] : c.tag_name();
      if (Tab_oper::name_has_lower(n) || std::find(names_.begin(), names_.end(), n) != names_.end()) return false;
      names_.push_back(n);
      unread_.push_back(asked && !asked_read_[i] ? 1 : 0);
    }
    name_seen_.assign(names_.size(), nullptr);
    for (const std::string& n : names_) cell_names_.emplace_back(n);
    const auto place = [&](const std::string& n) -> std::optional<size_t> {
      const auto at = std::find(names_.begin(), names_.end(), n);
      if (at == names_.end()) return std::nullopt;
      return static_cast<size_t>(at - names_.begin());
    };
    cell_of_.assign(plan_.columns.size(), 0);
    for (size_t k = 0; k < plan_.columns.size(); ++k) {
      const bool key = plan_.roles[k] == role::key;
      const std::optional<size_t> at = place(key ? plan_.columns[k] : plan_.of[k]);
      if (!at) return false;
      cell_of_[k] = *at;
      if (!key && plan_.of[k] != plan_.columns[k] && place(plan_.columns[k])) return false;
    }
    // Rows are taken by their texts where every cell is a key's or a
    // number's (whose typing the texts tell), and no set's order is
    // checked.
    std::vector<bool> known(names_.size(), false);
    for (const size_t k : keys_) known[cell_of_[k]] = true;
    for (const size_t k : numbers_) known[cell_of_[k]] = true;
    by_texts_ = !set_ && std::all_of(known.begin(), known.end(), [](bool b) { return b; });
    return true;
  }

  // The keys' numbers in the order of their elements, or nothing where two
  // keys are equal in it. Each key column holds values of one kind, whose
  // order is total: a sort may take it. Keys whose first column holds
  // words, integers or decimals are sorted by a number of that word's first
  // bytes, that integer's value or that decimal's place among the doubles
  // first, and where that number is the value (integers, decimals), by the
  // second column's number next.
  std::optional<std::vector<uint32_t>> ordered() const {
    const size_t n = groups_;
    const size_t w = keys_.size();
    if (w == 0) return std::vector<uint32_t>(n, 0);  // one group, of every row
    struct sort_key {
      uint64_t head;
      uint64_t next;  // the second column's number, where the first's tells its value
      uint32_t g;
    };
    std::vector<sort_key> l;
    l.reserve(n);
    Heap_setup::map_now(l.data(), n * sizeof(sort_key));
    l.resize(n);
    const auto numbered = [](value_kind k) {
      return k == value_kind::Int_v || k == value_kind::Stringi_v || k == value_kind::Float_v;
    };
    // A number of v (of the kind k) whose order is the values' (equal
    // numbers: the values may differ but for integers and decimals); false
    // for an integer beyond the machine word.
    const auto number_of = [](const value& v, value_kind k, uint64_t& head) {
      head = 0;
      if (k == value_kind::Int_v) {
        int64_t x = 0;
        const bool inline_int = Strint::inline_value(v.as_int(), x);
        head = static_cast<uint64_t>(x) ^ (uint64_t{1} << 63);
        return inline_int;
      }
      if (k == value_kind::Float_v) {
        // Ascending as the numbers (no key is NaN; -0.0 stands as 0.0).
        const double f = v.as_float();
        const uint64_t b = std::bit_cast<uint64_t>(f == 0.0 ? 0.0 : f);
        head = (b >> 63) != 0 ? ~b : b ^ (uint64_t{1} << 63);
        return true;
      }
      // The first eight bytes, the first highest (zeros past the end).
      const std::string& s = v.as_text();
      if (s.size() >= 8) {
        std::memcpy(&head, s.data(), 8);
        if constexpr (std::endian::native == std::endian::little) head = __builtin_bswap64(head);
        return true;
      }
      for (const char c : s) head = (head << 8) | static_cast<unsigned char>(c);
      if (!s.empty()) head <<= 8 * (8 - s.size());
      return true;
    };
    const value_kind k0 = key_cells_.at(0)[0].tag_tbt().el().kind();
    // Texts (equal but for case are equal) by their places among the first
    // column's texts: equal places for equal texts, as for the numbers of
    // integers and decimals.
    const std::vector<uint32_t> places = k0 == value_kind::String_v ? text_places(0) : std::vector<uint32_t>();
    const bool headed = numbered(k0) || !places.empty();
    // The second column counts only among keys whose first column's
    // numbers tell their values up to equality (integers, decimals, texts).
    const value_kind k1 = w >= 2 ? key_cells_.at(0)[1].tag_tbt().el().kind() : value_kind::Bar;
    const bool first_told = k0 == value_kind::Int_v || k0 == value_kind::Float_v || !places.empty();
    const std::vector<uint32_t> places2 =
        first_told && k1 == value_kind::String_v ? text_places(1) : std::vector<uint32_t>();
    const bool headed2 = first_told && (numbered(k1) || !places2.empty());
    // (An integer beyond the machine word has no such number: every key is
    // then sorted by its values alone.)
    bool beyond = false;
    for (size_t g = 0; g < n; ++g) {
      sort_key& k = l[g];
      k = sort_key{0, 0, static_cast<uint32_t>(g)};
      if (!places.empty())
        k.head = places[g];
      else if (headed && !number_of(key_cells_.at(g)[0].tag_tbt().el(), k0, k.head))
        beyond = true;
      if (!places2.empty())
        k.next = places2[g];
      else if (headed2 && !number_of(key_cells_.at(g)[1].tag_tbt().el(), k1, k.next))
        beyond = true;
    }
    if (beyond)
      for (sort_key& k : l) k.head = k.next = 0;
    const auto cmp = [&](uint32_t a, uint32_t b) {
      for (size_t i = 0; i < w; ++i) {
        const value& x = key_cells_.at(a)[i].tag_tbt().el();
        const value& y = key_cells_.at(b)[i].tag_tbt().el();
        const int c = x.kind() == value_kind::Stringi_v ? x.as_text().compare(y.as_text()) : Cmp_tab::cmp_value(x, y);
        if (c != 0) return c;
      }
      return 0;
    };
    std::sort(l.begin(), l.end(), [&](const sort_key& a, const sort_key& b) {
      if (a.head != b.head) return a.head < b.head;
      if (a.next != b.next) return a.next < b.next;
      return cmp(a.g, b.g) < 0;
    });
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i) {
      order[i] = l[i].g;
      if (i > 0 && l[i - 1].head == l[i].head && l[i - 1].next == l[i].next && cmp(order[i - 1], order[i]) == 0)
        return std::nullopt;
    }
    return order;
  }

  // Per key, the place of its text in key column c among the column's
  // texts in their order (texts equal in it, but for case, at one place);
  // nothing where the column holds too many texts to number.
  std::vector<uint32_t> text_places(size_t c) const {
    const size_t n = groups_;
    const size_t most = n / 4 + 64;  // as many texts as keys, nearly: sorted as they are
    // The texts met, by their bytes: an open table of their numbers plus
    // one, twice as large as the most texts numbered (a cell a reader
    // shares between rows is found by its value's place first).
    size_t size = 64;
    while (size < 2 * (std::min(n, most) + 1)) size *= 2;
    std::vector<uint32_t> seen(size, 0);
    const size_t mask = size - 1;
    std::vector<const value*> texts;
    std::vector<uint32_t> of(n);
    for (size_t g = 0; g < n; ++g) {
      const value& v = key_cells_.at(g)[c].tag_tbt().el();
      const std::string& t = v.as_text();
      size_t i = Velk::text_hash(t) & mask;
      for (;; i = (i + 1) & mask) {
        const uint32_t e = seen[i];
        if (e == 0) {
          texts.push_back(&v);
          seen[i] = static_cast<uint32_t>(texts.size());
          of[g] = static_cast<uint32_t>(texts.size() - 1);
          break;
        }
        const value* x = texts[e - 1];
        if (x == &v || x->as_text() == t) {
          of[g] = e - 1;
          break;
        }
      }
      if (texts.size() > most) return {};
    }
    std::vector<uint32_t> sorted(texts.size());
    for (size_t i = 0; i < sorted.size(); ++i) sorted[i] = static_cast<uint32_t>(i);
    std::sort(sorted.begin(), sorted.end(),
              [&](uint32_t a, uint32_t b) { return Cmp_tab::cmp_value(*texts[a], *texts[b]) < 0; });
    std::vector<uint32_t> place(texts.size());
    uint32_t p = 0;
    for (size_t i = 0; i < sorted.size(); ++i) {
      if (i > 0 && Cmp_tab::cmp_value(*texts[sorted[i - 1]], *texts[sorted[i]]) != 0) ++p;
      place[sorted[i]] = p;
    }
    for (uint32_t& x : of) x = place[x];
    return of;
  }

  // The element of key g: its key cells (taken from key_cells_: each
  // element is made once) and its aggregates.
  // (The key cells from the place `from` on: those before are the outer
  // keys of a nested set's element.)
  Tabment element(uint32_t g, size_t from = 0) {
    const size_t w = keys_.size();
    const running_sum* s = sums_.at(g);
    const Strint::t& count = *counts_.at(g);
    cells_.clear();
    Tabment* key = key_cells_.at(g);
    for (size_t i = from; i < w; ++i) cells_.push_back(std::move(key[i]));
    size_t number = 0;
    for (size_t k = 0; k < plan_.columns.size(); ++k) {
      switch (plan_.roles[k]) {
        case role::key: continue;
        case role::count: cells_.push_back(Tag0_el(tag_names_[k], Int_v(count))); continue;
        case role::sum:
        case role::max:
        case role::min:
        case role::prod:
        case role::ex:
        case role::all:
        case role::median:
        case role::variance:
        case role::mad:
        case role::linreg: {
          if (sum_kinds_.size() <= number) sum_kinds_.resize(number + 1, 0);
          unsigned& kinds = sum_kinds_[number];
          Tabment v = s[number++].as_tabment();
          kinds |= v.kind() == tbt_kind::El_tab ? 1u << static_cast<unsigned>(v.el().kind()) : ~0u;
          cells_.push_back(Tag0(tag_names_[k], std::move(v)));
          continue;
        }
        case role::average:
          cells_.push_back(Tag0_el(tag_names_[k], Stroke::div_v(s[number++].as_tabment().el(), Int_v(count))));
          continue;
      }
    }
    return Tuple_t_moved(cells_);
  }

  // The answer of a nested set: per run of equal outer keys one element,
  // its outer key cells (those of the run's first group) and the set of
  // the run's groups (each the cells after the outer keys, or the one cell
  // of an inner set of one column), in the order of the inner keys; both
  // sets in the shape of adding their elements in ascending order.
  Tabment nested() {
    const std::vector<uint32_t>& order = *order_;
    const size_t outer = plan_.outer;
    std::vector<scheme> outer_columns;
    std::vector<scheme> inner_columns;
    for (size_t k = 0; k < plan_.columns.size(); ++k)
      (k < outer ? outer_columns : inner_columns).push_back(Inj(plan_.columns[k]));
    const scheme inner_elem = plan_.inner_single ? inner_columns.front() : Tuple_s(inner_columns);
    outer_columns.push_back(Coll_s(Set, inner_elem));
    const scheme outer_elem = Tuple_s(std::move(outer_columns));
    const bool bare = plan_.inner_single;
    const auto made = [this, bare, outer](uint32_t g) {
      Tabment e = element(g, outer);
      return bare ? Tabment(e.tuple()[0]) : e;
    };
    const auto contents = [](size_t n, const auto& next) -> tabc {
      if (n == 1) return One_c(next());
      Tab_tree::t t = Tab_tree::ascending_tree_made(n, next);
      return Tree_c(ctree{static_cast<int64_t>(n), Set, std::move(t)});
    };
    size_t run = 0;
    std::vector<Tabment> element_cells;
    const auto outer_element = [&]() -> Tabment {
      if ((run & 0xFFF) == 0) Run_limits::safe_point();
      const size_t from = runs_[run];
      const size_t to = run + 1 < runs_.size() ? runs_[run + 1] : order.size();
      ++run;
      Tabment* key = key_cells_.at(order[from]);
      element_cells.clear();
      for (size_t k = 0; k < outer; ++k) element_cells.push_back(std::move(key[k]));
      size_t i = from;
      tabc in = contents(to - from, [&] { return made(order[i++]); });
      element_cells.push_back(Coll_t_known(Set, inner_elem, std::move(in), 0));
      return Tuple_t_moved(element_cells);
    };
    return Coll_t_known(Set, outer_elem, contents(runs_.size(), outer_element), 0);
  }

  static size_t keys_of(const group_plan& p) { return static_cast<size_t>(std::count(p.roles.begin(), p.roles.end(), role::key)); }
  // The roles whose values are kept aside per key: sums, averages (their
  // sums), maxima and minima.
  static bool kept_aside(role r) { return r != role::key && r != role::count; }
  static size_t numbers_of(const group_plan& p) {
    return static_cast<size_t>(std::count_if(p.roles.begin(), p.roles.end(), kept_aside));
  }

  group_plan plan_;
  std::vector<shared_name> tag_names_;  // the target's columns
  bool spoiled_ = false;
  bool set_known_ = false;
  bool set_ = false;
  bool rows_in_order_ = false;  // rows_in_order
  bool integers_only_ = false;  // a non-integer addend gives up
  // The rows' column names (and the strings their cells were last seen
  // named by), and per target column the place of its cell (the key's, or
  // the column aggregated).
  std::vector<std::string> names_;
  std::vector<const std::string*> name_seen_;
  // The names the reader asked about, in its order, whether each is read,
  // and per column of the rows whether its cells may come empty.
  std::vector<std::string> asked_;
  std::vector<bool> asked_read_;
  std::vector<char> unread_;
  std::vector<Value_util::base_kind> text_types_;  // per column, how the reader types its texts
  std::vector<addend> addends_read_;  // the numbers of a row read from its texts
  std::vector<size_t> cell_of_;
  std::vector<size_t> keys_;     // the key columns
  std::vector<size_t> numbers_;  // the sum, average, maximum and minimum columns
  std::vector<role> merges_;     // per column of numbers_, its role
  string_index index_;  // the keys by their identities
  size_t groups_ = 0;
  bool by_texts_ = false;               // rows are taken by their texts
  size_t by_texts_rows_ = 0;
  std::vector<shared_name> cell_names_;  // the rows' column names
  // A set's row before, and its first integer where it has one.
  std::vector<Tabment> last_cells_;
  bool last_rising_ = false;
  int64_t last_first_ = 0;
  // Per key: the cells of its key columns in its first row; its row count;
  // the running sum of each column of numbers_; per key column the
  // kinds of its values (a bit each).
  records<Tabment> key_cells_;
  records<Strint::t> counts_;
  records<running_sum> sums_;
  std::vector<unsigned> key_kinds_;
  std::vector<unsigned> sum_kinds_;  // per sum, the kinds of the values made in the answer
  std::optional<std::vector<uint32_t>> order_;  // the keys' numbers in order (settle)
  std::vector<size_t> runs_;  // a nested set's: where each run of one outer key begins in order_
  std::string key_id_;
  // The key take_typed_texts missed last (a new one): per key column the
  // value its text gives; its identity stays in key_id_ and its hash in
  // missed_hash_ until the row's cells come to take (new_key_: they are
  // of that key, which group_of then adds without looking for it).
  struct typed_key {
    value_kind kind;
    int64_t i;
    double f;
    std::string_view text;
  };
  std::vector<typed_key> missed_keys_;
  bool missed_ = false;
  bool new_key_ = false;
  uint64_t missed_hash_ = 0;
  std::vector<int64_t> ints_;
  std::vector<Tabment> made_;  // a new key's cells, typed from their texts
  std::vector<const value*> addends_;
  std::vector<Tabment> cells_;  // an element's cells, made
};


row_groups::row_groups(group_plan p) : impl_(std::make_unique<impl>(std::move(p))) {}

row_groups::~row_groups() = default;

bool row_groups::take(std::span<const Tabment> cells, std::optional<collsym> sym) { return impl_->take(cells, sym); }

bool row_groups::take_texts(const std::vector<std::string_view>& texts, const std::vector<std::string>& types) {
  return impl_->take_texts(texts, types);
}

bool row_groups::take_texts(const std::vector<std::string_view>& texts, const std::vector<std::string>& types,
                            std::span<const row_number> added) {
  return !types.empty() && impl_->take_typed_texts(texts, types, added);
}

bool row_groups::reads(const std::string& name, std::optional<collsym> sym) { return impl_->reads(name, sym); }

bool row_groups::spoiled() const { return impl_->spoiled(); }

bool row_groups::settle() { return impl_->settle(); }

Tabment row_groups::finish() { return impl_->finish(); }

std::optional<role> role_of(Syntax_util::agg a) {
  using enum Syntax_util::agg;
  switch (a) {
    case Sum: return role::sum;
    case Cnt: return role::count;
    case Avg: return role::average;
    case Max: return role::max;
    case Min: return role::min;
    case Prod: return role::prod;
    case Ex: return role::ex;
    case All: return role::all;
    case Median: return role::median;
    case Variance: return role::variance;
    case Mad: return role::mad;
    case Linreg: return role::linreg;
    case Cntstrich: break;
  }
  return std::nullopt;
}

std::optional<group_plan> group_columns(const dtd& d) {
  if (d.size() != 1 || d.front().first != "TABMENT") return std::nullopt;
  group_plan g;
  // A set of one set (of one set ...): the target holds the set of the
  // groups as its one element.
  const scheme* top = &d.front().second;
  while (top->kind() == scheme_kind::Coll_s && (top->coll_sym() == Set || top->coll_sym() == Set_minus) &&
         top->coll_elem().kind() == scheme_kind::Coll_s) {
    g.wraps.push_back(top->coll_sym());
    top = &top->coll_elem();
  }
  const scheme& root = *top;
  // A set of a tuple of columns; or, for a gib without keys, the tuple
  // itself or its one column.
  std::span<const scheme> columns(&root, 1);
  // The columns of an inner set nested as the last part of the element.
  std::span<const scheme> inner;
  if (root.kind() == scheme_kind::Coll_s) {
    if (root.coll_sym() != Set && root.coll_sym() != Set_minus) return std::nullopt;
    g.descending = root.coll_sym() == Set_minus;
    if (root.coll_elem().kind() == scheme_kind::Tuple_s) {
      columns = root.coll_elem().schemes();
      const scheme& last = columns.back();
      if (columns.size() >= 2 && last.kind() == scheme_kind::Coll_s) {
        // An ascending set of an ascending set: one level, the inner set's
        // element a tuple of columns or one column.
        if (g.descending || last.coll_sym() != Set) return std::nullopt;
        columns = columns.first(columns.size() - 1);
        g.outer = columns.size();
        if (last.coll_elem().kind() == scheme_kind::Tuple_s) {
          inner = last.coll_elem().schemes();
        } else {
          g.inner_single = true;
          inner = std::span<const scheme>(&last.coll_elem(), 1);
        }
      }
    } else {
      // A set of one column: its one element when the column is no key.
      g.single = true;
      columns = std::span<const scheme>(&root.coll_elem(), 1);
    }
  } else if (!g.wraps.empty()) {
    return std::nullopt;
  } else if (root.kind() == scheme_kind::Tuple_s) {
    g.set = false;
    columns = root.schemes();
  } else {
    g.set = false;
  }
  for (const std::span<const scheme> part : {columns, inner})
    for (const scheme& c : part) {
      if (c.kind() != scheme_kind::Inj) return std::nullopt;
      const std::string& n = c.inj_name();
      if (n == "TABMENT" || Value_util::is_value_name(n) || Tab_oper::name_has_lower(n) ||
          std::find(g.columns.begin(), g.columns.end(), n) != g.columns.end())
        return std::nullopt;
      g.columns.push_back(n);
      g.roles.push_back(role::key);
      g.of.emplace_back();
    }
  return g;
}

std::optional<group_plan> keys_first(group_plan g) {
  bool aggregates = false;
  for (size_t k = 0; k < g.columns.size(); ++k) {
    if (g.roles[k] == role::key) {
      if (aggregates) return std::nullopt;
      continue;
    }
    aggregates = true;
    const auto other = std::find(g.columns.begin(), g.columns.end(), g.of[k]);
    if (other != g.columns.end() && other != g.columns.begin() + static_cast<std::ptrdiff_t>(k) &&
        g.roles[static_cast<size_t>(other - g.columns.begin())] != role::key)
      return std::nullopt;
  }
  // A nested set: the outer columns are keys, and so is the inner set's
  // first column (its elements are then in the order of the inner keys).
  if (g.outer > 0 && (g.outer >= g.columns.size() || g.roles[g.outer] != role::key ||
                      std::any_of(g.roles.begin(), g.roles.begin() + static_cast<std::ptrdiff_t>(g.outer),
                                  [](role r) { return r != role::key; })))
    return std::nullopt;
  // A target that is no set holds one element: the grouping of every row
  // into one, without keys.
  // A gib of keys alone into a set: the set of the rows' keys.
  if (!aggregates) return g.set ? std::optional<group_plan>(std::move(g)) : std::nullopt;
  const bool keyed = g.roles.front() == role::key;
  if (keyed && (!g.set || g.single)) return std::nullopt;
  return g;
}

std::optional<group_plan> group_plan_of(const par& p, const dtd& d) {
  // Only sums, averages, maxima and minima, each of a column of the target
  // (a count is the sum of a computed column of ones: its name stands in
  // the sums' list).
  for (const Syntax_util::agg a : Syntax_util::list_kinds)
    if (!role_of(a) && !p.list(a).empty()) return std::nullopt;
  if (!p.list(Syntax_util::Cntstrich).empty()) return std::nullopt;
  std::optional<group_plan> g = group_columns(d);
  if (!g) return std::nullopt;
  for (const Syntax_util::agg a : Syntax_util::list_kinds)
    for (const std::string& n : p.list(a)) {
      const role as = *role_of(a);
      const auto at = std::find(g->columns.begin(), g->columns.end(), n);
      if (at == g->columns.end()) return std::nullopt;
      const auto k = static_cast<size_t>(at - g->columns.begin());
      if (g->roles[k] != role::key) return std::nullopt;
      g->roles[k] = as;
      g->of[k] = n;
    }
  return keys_first(std::move(*g));
}

std::optional<Tabment> row_groups::over_table(const Tabment& t, const par& p, const dtd& d) {
  if (!Fast_ways::on(Fast_ways::way::gib_row_groups)) return std::nullopt;
  std::optional<group_plan> plan = group_plan_of(p, d);
  if (!plan) return std::nullopt;
  // Tags that only group the rows: none of a name the gib reads.
  const Tabment* c = &t;
  while (c->kind() == tbt_kind::Tag0) {
    if (std::find(plan->columns.begin(), plan->columns.end(), c->tag_name()) != plan->columns.end())
      return std::nullopt;
    c = &c->tag_tbt();
  }
  if (c->kind() != tbt_kind::Coll_t || c->coll_contents().kind() == tabc_kind::Empty_c) return std::nullopt;
  row_groups g(std::move(*plan));
  g.impl_->rows_in_order();
  const collsym sym = c->coll_sym();
  bool taken = true;
  Types_util::tabc_iter(
      [&](const Tabment& row) {
        if (!taken) return;
        taken = row.kind() == tbt_kind::Tuple_t;
        if (taken) {
          const tuple_members& m = row.tuple();
          g.take(std::span<const Tabment>(m.data(), m.size()), sym);
          taken = !g.spoiled();
        }
      },
      c->coll_contents());
  if (!taken || !g.settle()) return std::nullopt;
  return g.finish();
}

}  // namespace Stroke
