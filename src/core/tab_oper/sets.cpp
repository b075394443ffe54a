// The value equality, atomic values, membership and inclusion of element
// lists, difference, cartesian product, intersection, any-collections and
// the kind conversions. The union and the flattening live in union.cpp.
//
// Difference and list intersection match elements under eq_v_t, one element
// of the right list for one of the left. Where every element of both lists
// has the same shape and kinds of values that eq_v_t compares as plain
// equality of a canonical text (canonical integers, texts, words, decimals
// without NaN, booleans, strokes), the matching counts canonical keys in a
// hash table (lists of integers held in their handles compare their words
// alone, rows of single values of one form the typed keys of their cells);
// the answer is the one the scan would give, and no comparison could fail
// there. Two sets or bags whose builders ordered their rows of single values
// are merged in the order of their trees instead, the cells compared in
// place. Every other pair of lists is scanned as the rules say.
#include "core/tab_oper/sets.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/tab_oper/select.hpp"
#include "core/tab_oper/sets_detail.hpp"
#include "core/types/cmp_rows.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/contents.hpp"
#include "core/types/strint.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/scheme/segments.hpp"
#include "core/value/value_text.hpp"
#include "core/util/fast_ways.hpp"
#include "core/util/trace.hpp"

namespace Tab_oper {

using namespace Types;

namespace {

// ------------------------------------------------------------ equality

bool eq_v(const Tabment& a0, const Tabment& b0, int depth);

// Two contents of the same count walked in step (lists in order, trees
// ascending); contents that cannot be walked in step are unequal.
bool eq_contents(const tabc& a, const tabc& b, int depth) {
  const tabc_kind ka = a.kind();
  const tabc_kind kb = b.kind();
  if (ka == tabc_kind::Empty_c || kb == tabc_kind::Empty_c) return ka == kb;
  if (ka == tabc_kind::One_c || kb == tabc_kind::One_c) {
    if (ka != kb) return false;
    return eq_v(a.one(), b.one(), depth + 1);
  }
  const tabments x = Types_util::tabc_to_array(a);
  const tabments y = Types_util::tabc_to_array(b);
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (i >= y.size()) return false;
    if (!eq_v(x[i], y[i], depth + 1)) return false;
  }
  return x.size() == y.size();
}

bool eq_v(const Tabment& a0, const Tabment& b0, int depth) {
  check_depth(depth, "eq_v_t");
  const Tabment* a = &a0;
  const Tabment* b = &b0;
  while (a->kind() == tbt_kind::Tag0 || b->kind() == tbt_kind::Tag0) {
    if (b->kind() == tbt_kind::Tag0) {
      b = &b->tag_tbt();
    } else {
      a = &a->tag_tbt();
    }
  }
  const tbt_kind ka = a->kind();
  const tbt_kind kb = b->kind();
  if (ka == tbt_kind::Empty_t || kb == tbt_kind::Empty_t) return ka == kb;
  if (ka == tbt_kind::El_tab && kb == tbt_kind::El_tab)
    return Value_util::le_value(a->el(), b->el()) && Value_util::le_value(b->el(), a->el());
  if (ka == tbt_kind::Tuple_t && kb == tbt_kind::Tuple_t) {
    const auto& x = a->tuple();
    const auto& y = b->tuple();
    if (x.size() != y.size()) return false;
    // Every pair is compared, from the last to the first, so that a pair
    // that cannot be compared fails even after an unequal one.
    bool all = true;
    for (std::size_t i = x.size(); i-- > 0;)
      if (!eq_v(x[i], y[i], depth + 1)) all = false;
    return all;
  }
  if (ka == tbt_kind::Coll_t && kb == tbt_kind::Coll_t) {
    if (Cmp_tab::tabc_len(a->coll_contents()) != Cmp_tab::tabc_len(b->coll_contents()))
      return false;
    return eq_contents(a->coll_contents(), b->coll_contents(), depth);
  }
  throw Fehler("eq_v_t nicht definiert");
}

// ------------------------------------------------------- atomic values

Tabment atomic(const Tabment& t0, int depth) {
  check_depth(depth, "atomic_value");
  const Tabment* t = &t0;
  for (;;) {
    if (t->kind() == tbt_kind::Tag0) {
      t = &t->tag_tbt();
    } else if (t->kind() == tbt_kind::Tuple_t && t->tuple().size() == 1) {
      t = &t->tuple().front();
    } else {
      break;
    }
  }
  switch (t->kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
      return *t;
    case tbt_kind::Tuple_t: {
      tabments l;
      l.reserve(t->tuple().size());
      for (const Tabment& c : t->tuple()) l.push_back(atomic(c, depth + 1));
      return Tuple_t(std::move(l));
    }
    case tbt_kind::Coll_t: {
      tabments l = Types_util::tabc_map([depth](const Tabment& x) { return atomic(x, depth + 1); },
                                        t->coll_contents());
      return Coll_t(List, Empty_s, Types_util::tablist_to_tabcontainer(std::move(l)));
    }
    case tbt_kind::Alternate_t:
      Trace::err_text() << Scheme_util::string_of_scheme(Tab_tree::type_t(*t)) << std::endl;
      throw Fehler("unzulaessiges Argument fuer atomic_value");
    case tbt_kind::Tag0:
      break;
  }
  return *t;
}

// --------------------------------------------------- canonical keys

// Keys and shapes of elements for the counting form of the difference and
// the list intersection. The key of an element is a text that two elements
// share exactly when eq_v_t holds between them, provided they have the same
// shape: tags are left out, tuples and collections give their sizes, and a
// value its kind and canonical text. The shape is the same walk with the
// kinds of the values only. Elements holding a value whose equality is no
// equality of texts (ratios, order numbers, NaN, integers held in a
// non-canonical form) or an alternate have no key.
// The bytes of a key or shape, written in place: a buffer kept for all the
// elements, so that writing a key allocates nothing once it is large enough.
class key_bytes {
 public:
  void clear() { n_ = 0; }
  [[gnu::always_inline]] void put(const void* p, std::size_t len) {
    if (n_ + len > s_.size()) grow(n_ + len);
    std::memcpy(s_.data() + n_, p, len);
    n_ += len;
  }
  [[gnu::always_inline]] void put(char c) { put(&c, 1); }
  // The last len bytes written, to change in place.
  char* last(std::size_t len) { return s_.data() + (n_ - len); }
  std::string_view view() const { return std::string_view(s_.data(), n_); }

 private:
  [[gnu::noinline]] void grow(std::size_t need) { s_.resize(std::max(2 * s_.size(), need + 64)); }
  std::string s_;
  std::size_t n_ = 0;
};

class Keyer {
 public:
  bool key(const Tabment& t, key_bytes& k, key_bytes& shape) {
    k.clear();
    shape.clear();
    return walk(t, k, shape, 0);
  }

 private:
  static void put_size(key_bytes& s, uint64_t n) { s.put(&n, sizeof n); }
  static void put_text(key_bytes& s, const std::string& x) {
    put_size(s, x.size());
    s.put(x.data(), x.size());
  }
  static bool canonical_int_text(const std::string& s) {
    const std::size_t i = !s.empty() && s[0] == '-' ? 1 : 0;
    if (i >= s.size()) return false;
    return s[i] != '0' || (i == 0 && s.size() == 1);
  }

  bool value(const value& v, key_bytes& k) {
    switch (v.kind()) {
      case value_kind::Bar:
        return true;
      case value_kind::Int_v: {
        // An integer held in the value is written straight into the key, as
        // its canonical text.
        int64_t n = 0;
        if (Strint::inline_value(v.as_int(), n)) {
          char b[24];
          const auto end = std::to_chars(b, b + sizeof b, n).ptr;
          put_size(k, static_cast<uint64_t>(end - b));
          k.put(b, static_cast<std::size_t>(end - b));
          return true;
        }
        const std::string s = Strint::string_of_strint(v.as_int());
        if (!canonical_int_text(s)) return false;
        put_text(k, s);
        return true;
      }
      case value_kind::Float_v: {
        double f = v.as_float();
        if (f != f) return false;
        if (f == 0) f = 0;  // -0.0 equals 0.0
        k.put(&f, sizeof f);
        return true;
      }
      case value_kind::Bool_v:
        k.put(v.as_bool() ? '1' : '0');
        return true;
      case value_kind::String_v: {
        // Folded into the key in place.
        const std::string& s = v.as_text();
        put_size(k, s.size());
        k.put(s.data(), s.size());
        char* const f = k.last(s.size());
        for (std::size_t i = 0; i < s.size(); ++i)
          if (f[i] >= 'A' && f[i] <= 'Z') f[i] = static_cast<char>(f[i] - 'A' + 'a');
        return true;
      }
      case value_kind::Stringi_v:
        put_text(k, v.as_text());
        return true;
      case value_kind::Ratio_v:
      case value_kind::Onr_v:
        return false;
    }
    return false;
  }

  bool walk(const Tabment& t0, key_bytes& k, key_bytes& shape, int depth) {
    check_depth(depth, "eq_v_t");
    const Tabment* t = &t0;
    while (t->kind() == tbt_kind::Tag0) t = &t->tag_tbt();
    switch (t->kind()) {
      case tbt_kind::Empty_t:
        shape.put('E');
        return true;
      case tbt_kind::El_tab:
        shape.put(static_cast<char>('a' + static_cast<int>(t->el().kind())));
        return value(t->el(), k);
      case tbt_kind::Tuple_t:
        shape.put('T');
        put_size(shape, t->tuple().size());
        for (const Tabment& c : t->tuple())
          if (!walk(c, k, shape, depth + 1)) return false;
        return true;
      case tbt_kind::Coll_t: {
        shape.put('C');
        put_size(shape, static_cast<uint64_t>(Cmp_tab::tabc_len(t->coll_contents())));
        for (const Tabment& c : Types_util::tabc_to_array(t->coll_contents()))
          if (!walk(c, k, shape, depth + 1)) return false;
        return true;
      }
      case tbt_kind::Alternate_t:
      case tbt_kind::Tag0:
        return false;
    }
    return false;
  }
};

// The number of elements of the right list still free to match, per key:
// the keys side by side in one text, found through an open-addressing table
// of their hashes.
class Key_counts {
 public:
  explicit Key_counts(std::size_t n) {
    std::size_t size = 16;
    while (size < 2 * n) size *= 2;
    slots_.assign(size, empty);
  }
  void add(std::string_view k) {
    const std::size_t s = find(k);
    if (slots_[s] == empty) {
      slots_[s] = counts_.size();
      starts_.push_back(text_.size());
      text_ += k;
      counts_.push_back(0);
    }
    ++counts_[slots_[s]];
  }
  // Takes one element of the key when one is free.
  bool take(std::string_view k) {
    const std::size_t s = find(k);
    if (slots_[s] == empty || counts_[slots_[s]] == 0) return false;
    --counts_[slots_[s]];
    return true;
  }

 private:
  static constexpr std::size_t empty = static_cast<std::size_t>(-1);
  std::string_view key(std::size_t id) const {
    const std::size_t end = id + 1 < starts_.size() ? starts_[id + 1] : text_.size();
    return std::string_view(text_).substr(starts_[id], end - starts_[id]);
  }
  std::size_t find(std::string_view k) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = std::hash<std::string_view>{}(k)&mask;
    while (slots_[s] != empty && key(slots_[s]) != k) s = (s + 1) & mask;
    return s;
  }
  std::vector<std::size_t> slots_;
  std::vector<std::size_t> starts_;
  std::vector<int64_t> counts_;
  std::string text_;
};

// The elements of la that are matched (keep_matched) or not matched by an
// element of lb of their own, by counting keys; nothing when some element
// of either list has no key or the shapes differ.
std::optional<tabments> match_by_keys(const tabments& la, const tabments& lb, bool keep_matched) {
  Keyer keyer;
  key_bytes shape, k;
  std::string shape0;
  bool first = true;
  const auto key = [&](const Tabment& x) {
    if (!keyer.key(x, k, shape)) return false;
    if (first) {
      shape0 = shape.view();
      first = false;
      return true;
    }
    return shape.view() == shape0;
  };
  Key_counts free(lb.size());
  for (const Tabment& y : lb) {
    if (!key(y)) return std::nullopt;
    free.add(k.view());
  }
  tabments r;
  for (const Tabment& x : la) {
    if (!key(x)) return std::nullopt;
    if (free.take(k.view()) == keep_matched) r.push_back(x);
  }
  return r;
}

// The same through the typed keys of rows of single values: where every
// element of both lists is a row of the first one's form (the same tags at
// the same places) and kinds, with no NaN, the value equality of two rows
// is the equality of their cells, and the rows of lb are counted in a hash
// table of their row numbers. Nothing for other lists. strictly_ascending
// tells whether the keys found la's rows each below the next in the
// Tabment order (so that the rows kept are too).
std::optional<tabments> match_by_cells(const tabments& la, const tabments& lb, bool keep_matched,
                                       bool& strictly_ascending) {
  if (lb.empty() || !Fast_ways::on(Fast_ways::way::typed_row_keys)) return std::nullopt;
  // The keys of lb's rows, then la's.
  const std::size_t nb = lb.size();
  const std::size_t all = nb + la.size();
  if (all >= UINT32_MAX) return std::nullopt;
  const std::optional<Cmp_rows::row_keys> keys = Cmp_rows::row_keys::of(lb, la);
  if (!keys || keys->any_nan()) return std::nullopt;
  // Both lists ascending (the elements of sets and bags): one merge.
  const auto ascending = [&keys](std::size_t from, std::size_t to) {
    for (std::size_t i = from + 1; i < to; ++i)
      if (keys->cmp(i - 1, i) > 0) return false;
    return true;
  };
  if (ascending(0, nb) && ascending(nb, all)) {
    strictly_ascending = true;
    for (std::size_t i = nb + 1; i < all && strictly_ascending; ++i)
      strictly_ascending = keys->cmp(i - 1, i) < 0;
    tabments r;
    std::size_t j = 0;
    for (std::size_t i = 0; i < la.size(); ++i) {
      int c = 1;
      while (j < nb && (c = keys->cmp(nb + i, j)) > 0) ++j;
      const bool matched = j < nb && c == 0;
      if (matched) ++j;
      if (matched == keep_matched) r.push_back(la[i]);
    }
    return r;
  }
  // Open addressing: a slot holds the number of the first row of lb of its
  // value and how many rows of lb of that value are still free.
  constexpr uint32_t empty = UINT32_MAX;
  std::size_t size = 16;
  while (size < 2 * lb.size()) size *= 2;
  const std::size_t mask = size - 1;
  std::vector<uint32_t> slot_row(size, empty);
  std::vector<uint32_t> slot_free(size, 0);
  const auto find = [&](uint32_t i) {
    std::size_t s = keys->hash(i) & mask;
    while (slot_row[s] != empty && keys->cmp(slot_row[s], i) != 0) s = (s + 1) & mask;
    return s;
  };
  for (uint32_t i = 0; i < lb.size(); ++i) {
    const std::size_t s = find(i);
    if (slot_row[s] == empty) slot_row[s] = i;
    ++slot_free[s];
  }
  tabments r;
  for (std::size_t j = 0; j < la.size(); ++j) {
    const std::size_t s = find(static_cast<uint32_t>(lb.size() + j));
    const bool matched = slot_row[s] != empty && slot_free[s] > 0;
    if (matched) --slot_free[s];
    if (matched == keep_matched) r.push_back(la[j]);
  }
  return r;
}

// ------------------------------------------------- ordered rows merged

// The collection ele2coll_t makes of an operand, where it is a set or bag
// held in a tree whose builder knew its elements to be rows of single
// values (coll_facts::value_rows) in ascending order (coll_facts::ascending);
// else nullptr.
const Tabment* ordered_value_rows(const Tabment& t) {
  const Tabment* x = &t;
  if (x->kind() == tbt_kind::Tag0) x = &x->tag_tbt();
  if (x->kind() != tbt_kind::Coll_t || (x->coll_sym() != Set && x->coll_sym() != Bag)) return nullptr;
  if (x->coll_contents().kind() != tabc_kind::Tree_c) return nullptr;
  if (!x->coll_knows(coll_facts::ascending) || !x->coll_knows(coll_facts::value_rows)) return nullptr;
  return x;
}

// The form of the rows of a merge: a value or a tuple of `width` cells
// (values, or values under tags, whatever the tags), the kinds of the
// cells place by place.
struct row_form {
  bool tuple = false;
  std::size_t width = 0;
  std::vector<Cmp_rows::cell_kind> kinds;

  // The form of a row; false where it has none that keys take.
  bool of(const Tabment& row) {
    tuple = row.kind() == tbt_kind::Tuple_t;
    width = tuple ? row.tuple().size() : 1;
    if (width == 0) return false;
    for (std::size_t k = 0; k < width; ++k) {
      const std::string* name = nullptr;
      const value* v = Cmp_rows::cell_value(tuple ? row.tuple()[k] : row, &name);
      if (v == nullptr) return false;
      const std::optional<Cmp_rows::cell_kind> ck = Cmp_rows::kind_of(*v);
      if (!ck) return false;
      kinds.push_back(*ck);
    }
    return true;
  }

  // The cells of a row of this form, tags looked through, into out; false
  // where the row is of another form, holds an integer not held inline or
  // a NaN.
  bool cells(const Tabment& row, Cmp_rows::cell* out) const {
    const Tabment* elems = nullptr;
    const uint16_t* names = nullptr;
    if (tuple && row.tag_row_parts(elems, names)) {
      if (row.tuple().size() != width) return false;
      for (std::size_t k = 0; k < width; ++k)
        if (elems[k].kind() != tbt_kind::El_tab || !cell(elems[k].el(), k, out[k])) return false;
      return true;
    }
    if ((row.kind() == tbt_kind::Tuple_t) != tuple) return false;
    const Tabment* const xs = tuple ? row.tuple().data() : &row;
    if (tuple && row.tuple().size() != width) return false;
    for (std::size_t k = 0; k < width; ++k) {
      const Tabment* x = &xs[k];
      if (x->kind() == tbt_kind::Tag0) x = &x->tag_tbt();
      if (x->kind() != tbt_kind::El_tab || !cell(x->el(), k, out[k])) return false;
    }
    return true;
  }

 private:
  // The cell of v at place k, of the place's kind; false for another kind,
  // an integer not held inline or a NaN.
  bool cell(const value& v, std::size_t k, Cmp_rows::cell& out) const {
    switch (kinds[k]) {
      case Cmp_rows::cell_kind::integer:
        return v.kind() == value_kind::Int_v && Strint::inline_value(v.as_int(), out.i);
      case Cmp_rows::cell_kind::decimal:
        if (v.kind() != value_kind::Float_v) return false;
        out.f = v.as_float();
        return out.f == out.f;
      case Cmp_rows::cell_kind::text:
        if (v.kind() != value_kind::String_v) return false;
        out.t = &v.as_text();
        return true;
      case Cmp_rows::cell_kind::word:
        if (v.kind() != value_kind::Stringi_v) return false;
        out.t = &v.as_text();
        return true;
    }
    return false;
  }
};

// The elements of a (below ele2coll_t's tag) matched or not matched by an
// element of b of their own, where both are sets or bags of rows of single
// values in ascending order (ordered_value_rows) and the rows of both are
// of one form but for their tags: the Tabment order among such rows is the
// order of their cells, and the value equality the equality of their cells,
// so one merge of the two trees' elements in their order matches them, no
// row keyed or copied but those kept. Nothing where another row is met (a
// row of another form, an integer not held inline, a NaN) or the operands
// are no such sets. strictly_ascending: a's rows ascend strictly (a is a
// set, or a bag without equal rows), and so do those kept.
std::optional<tabments> match_ordered(const Tabment& a, const Tabment& b, bool keep_matched,
                                      bool& strictly_ascending) {
  if (!Fast_ways::on(Fast_ways::way::typed_row_keys)) return std::nullopt;
  const Tabment* const x = ordered_value_rows(a);
  const Tabment* const y = ordered_value_rows(b);
  if (x == nullptr || y == nullptr) return std::nullopt;
  std::vector<const Tabment*> la, lb;
  tree_elements(x->coll_contents().tree().tree, la);
  tree_elements(y->coll_contents().tree().tree, lb);
  if (la.empty() || lb.empty() || la.size() >= UINT32_MAX || lb.size() >= UINT32_MAX) return std::nullopt;
  row_form form;
  if (!form.of(*la.front())) return std::nullopt;
  const std::size_t w = form.width;
  std::vector<Cmp_rows::cell> cells(3 * w);
  Cmp_rows::cell* ca = cells.data();
  Cmp_rows::cell* before = cells.data() + w;  // the cells of la[i - 1]
  Cmp_rows::cell* const cb = cells.data() + 2 * w;
  // A set's rows ascend strictly; a bag's are compared with the next.
  const bool bag = x->coll_sym() == Bag;
  bool strictly = true;
  // The rows a little ahead are asked for early: their nodes lie anywhere.
  constexpr std::size_t ahead = 8;
  tabments r;
  std::size_t j = 0;
  bool b_read = false;  // cb holds the cells of lb[j]
  for (std::size_t i = 0; i < la.size(); ++i) {
    if (i + ahead < la.size()) la[i + ahead]->prefetch();
    if (!form.cells(*la[i], ca)) return std::nullopt;
    if (bag && i > 0 && strictly) strictly = Cmp_rows::cmp_cells(form.kinds.data(), before, ca, w) < 0;
    int c = 1;
    while (j < lb.size()) {
      if (!b_read) {
        if (j + ahead < lb.size()) lb[j + ahead]->prefetch();
        if (!form.cells(*lb[j], cb)) return std::nullopt;
        b_read = true;
      }
      c = Cmp_rows::cmp_cells(form.kinds.data(), ca, cb, w);
      if (c <= 0) break;
      ++j;
      b_read = false;
    }
    const bool matched = j < lb.size() && c == 0;
    if (matched) {
      ++j;
      b_read = false;
    }
    if (matched == keep_matched) r.push_back(*la[i]);
    std::swap(ca, before);
  }
  // The rows of b not reached are of the form too, or the merge says nothing.
  for (; j < lb.size(); ++j)
    if (!form.cells(*lb[j], cb)) return std::nullopt;
  strictly_ascending = strictly;
  return r;
}

// The elements of la matched or not matched by an element of lb of their
// own, by the scans of mem_set_t and omit_one_ts.
tabments match_by_scan(const tabments& la, const tabments& lb, bool keep_matched) {
  tabments work = lb;
  tabments r;
  for (const Tabment& h : la) {
    const bool matched = mem_set_t(h, work);
    if (matched) work = omit_one_ts(h, work);
    if (matched == keep_matched) r.push_back(h);
  }
  return r;
}

// The same for two lists of integers held in their handles (no node):
// such integers are equal exactly when their words are, so the words of lb,
// sorted once, serve as the keys. Nothing when an element of either list is
// another value.
std::optional<tabments> match_by_words(const tabments& la, const tabments& lb, bool keep_matched) {
  const auto held_int = [](const Tabment& t) {
    return t.is_held() && t.el().kind() == value_kind::Int_v;
  };
  if (!std::all_of(la.begin(), la.end(), held_int) || !std::all_of(lb.begin(), lb.end(), held_int))
    return std::nullopt;
  std::vector<uintptr_t> words;
  words.reserve(lb.size());
  for (const Tabment& y : lb) words.push_back(y.word());
  std::sort(words.begin(), words.end());
  // taken[i]: how many of the equal words that begin at i are matched.
  std::vector<uint32_t> taken(words.size(), 0);
  tabments r;
  for (const Tabment& x : la) {
    const auto [from, to] = std::equal_range(words.begin(), words.end(), x.word());
    bool matched = false;
    if (from != to) {
      uint32_t& n = taken[static_cast<std::size_t>(from - words.begin())];
      matched = n < static_cast<uint32_t>(to - from);
      n += matched ? 1 : 0;
    }
    if (matched == keep_matched) r.push_back(x);
  }
  return r;
}

// The elements of la matched or not matched by an element of lb of their
// own; strictly_ascending as match_by_cells tells it (else false).
tabments match(const tabments& la, const tabments& lb, bool keep_matched, bool& strictly_ascending) {
  strictly_ascending = false;
  if (la.empty()) return {};
  if (std::optional<tabments> r = match_by_words(la, lb, keep_matched)) return std::move(*r);
  if (std::optional<tabments> r = match_by_cells(la, lb, keep_matched, strictly_ascending)) return std::move(*r);
  if (std::optional<tabments> r = match_by_keys(la, lb, keep_matched)) return std::move(*r);
  return match_by_scan(la, lb, keep_matched);
}

tabments match(const tabments& la, const tabments& lb, bool keep_matched) {
  bool strictly_ascending = false;
  return match(la, lb, keep_matched, strictly_ascending);
}

// The set or bag of symbol c and element scheme s of the elements kept of
// the collection a by a difference or intersection, as coll_of_ordered
// builds it. Where the typed keys found the elements strictly ascending,
// their insertion in that order gives the tree of an ascending insertion:
// it is made at once, and says that its rows ascend, with what a's builder
// knew of its rows (a subset of them).
Tabment kept_elements(collsym c, const scheme& s, tabments kept, bool strictly_ascending, const Tabment& a) {
  if (!strictly_ascending || (c != Set && c != Bag) || kept.size() < 2)
    return sets_detail::coll_of_ordered(c, s, kept);
  uint8_t facts = coll_facts::ascending;
  if (a.kind() == tbt_kind::Coll_t && a.coll_sym() == c)
    for (const uint8_t f : {coll_facts::names_upper, coll_facts::value_rows})
      if (a.coll_knows(f)) facts |= f;
  const std::size_t n = kept.size();
  return Coll_t_known(c, s,
                      Tree_c(ctree{static_cast<int64_t>(n), c,
                                   Tab_tree::ascending_tree_at(n, [&kept](std::size_t i) { return std::move(kept[i]); })}),
                      facts);
}

// ------------------------------------------------------ any-collections

[[noreturn]] void any2list_failure() { throw Fehler("any2list "); }

const tabc& any_contents(const Tabment& t) {
  if (t.kind() != tbt_kind::Coll_t) any2list_failure();
  const tabc& c = t.coll_contents();
  if (c.kind() != tabc_kind::One_c && c.kind() != tabc_kind::List_c) any2list_failure();
  return c;
}

}  // namespace

// ------------------------------------------------- equality and atoms

bool eq_v_t(const Tabment& a, const Tabment& b) { return eq_v(a, b, 0); }

Tabment atomic_value(const Tabment& t) { return atomic(t, 0); }

tab_tree get_atomic_value_tree(const Tabment& t0) {
  const Tabment* t = &t0;
  while (t->kind() == tbt_kind::Tag0) t = &t->tag_tbt();
  if (t->kind() == tbt_kind::Empty_t) return Tab_tree::empty;
  if (t->kind() != tbt_kind::Coll_t) throw Fehler("unzulaessiges Argument fuer atomic_valuestree");
  tab_tree tree = Tab_tree::empty;
  Types_util::tabc_iter([&tree](const Tabment& x) { tree = Tab_tree::add(atomic_value(x), tree); },
                        t->coll_contents());
  return tree;
}

// ------------------------------------------- membership and inclusion

bool mem_set_t(const Tabment& x, const tabments& l) {
  for (const Tabment& y : l)
    if (eq_v_t(x, y)) return true;
  return false;
}

tabments omit_one_ts(const Tabment& x, const tabments& l) {
  for (std::size_t i = 0; i < l.size(); ++i) {
    if (!eq_v_t(l[i], x)) continue;
    tabments r;
    r.reserve(l.size() - 1);
    r.insert(r.end(), l.begin(), l.begin() + static_cast<std::ptrdiff_t>(i));
    r.insert(r.end(), l.begin() + static_cast<std::ptrdiff_t>(i) + 1, l.end());
    return r;
  }
  return l;
}

tabments omit_until_t(const Tabment& x, const tabments& l) {
  for (std::size_t i = 0; i < l.size(); ++i)
    if (eq_v_t(x, l[i])) return tabments(l.begin() + static_cast<std::ptrdiff_t>(i) + 1, l.end());
  return {};
}

bool inclu_set_t(const tabments& l1, const tabments& l2) {
  for (const Tabment& x : l1)
    if (!mem_set_t(x, l2)) return false;
  return true;
}

bool inclu_bag_t(const tabments& l1, const tabments& l2) {
  tabments work = l2;
  for (const Tabment& h : l1) {
    std::size_t i = 0;
    while (i < work.size() && !eq_v_t(h, work[i])) ++i;
    if (i == work.size()) return false;
    work.erase(work.begin() + static_cast<std::ptrdiff_t>(i));
  }
  return true;
}

bool inclu_list_t(const tabments& l1, const tabments& l2) {
  std::size_t i = 0;
  std::size_t j = 0;
  for (;;) {
    if (i == l1.size()) return true;
    if (j == l2.size()) return false;
    if (eq_v_t(l1[i], l2[j])) {
      ++i;
      ++j;
      continue;
    }
    // The head of l1 further on in l2: the leftmost match is taken and the
    // walk goes on after it.
    std::size_t k = j + 1;
    while (k < l2.size() && !eq_v_t(l1[i], l2[k])) ++k;
    if (k == l2.size()) return false;
    ++i;
    j = k + 1;
  }
}

bool oneinclu_l(const std::vector<value>& l1, const std::vector<value>& l2) {
  for (const value& x : l1)
    for (const value& y : l2)
      if (generic_equal(x, y)) return true;
  return false;
}

bool oneinclu_l_t(const tabments& l1, const tabments& l2) {
  for (const Tabment& x : l1) {
    for (const Tabment& y : l2) {
      const Tabment e = equal_t(x, y);
      if (e.kind() == tbt_kind::El_tab && e.el().kind() == value_kind::Bool_v && e.el().as_bool())
        return true;
    }
  }
  return false;
}

// -------------------------------------------- difference and any-lists

Tabment ele2coll_t(const Tabment& t, collsym c) {
  switch (t.kind()) {
    case tbt_kind::Empty_t:
      return t;
    case tbt_kind::Coll_t:
      if (t.coll_sym() == List) return t;
      if (t.coll_sym() != S1) return Coll_t(c, t.coll_scheme(), t.coll_contents());
      break;
    case tbt_kind::Tag0: {
      const Tabment& x = t.tag_tbt();
      if (x.kind() == tbt_kind::Coll_t && x.coll_sym() != S1)
        return Coll_t(c, x.coll_scheme(), x.coll_contents());
      break;
    }
    default:
      break;
  }
  return Coll_t(c, Tab_tree::type_t(t), One_c(t));
}

tabments except_l(const tabments& la, const tabments& lb) { return match(la, lb, false); }

Tabment except_t_def1(collsym c, const Tabment& a, const Tabment& b) {
  const Tabment ca = ele2coll_t(a, c);
  const Tabment cb = ele2coll_t(b, c);
  if (cb.kind() == tbt_kind::Empty_t || ca.kind() == tbt_kind::Empty_t) return Empty_t;
  const scheme s = Scheme_util::red(Tab_tree::type_t(ca));
  bool strictly_ascending = false;
  if (std::optional<tabments> kept = match_ordered(a, b, false, strictly_ascending))
    return kept_elements(c, s, std::move(*kept), strictly_ascending, a);
  tabments kept = match(Scheme_util::tbt2list(ca), Scheme_util::tbt2list(cb), false, strictly_ascending);
  return kept_elements(c, s, std::move(kept), strictly_ascending, a);
}

Tabment unionany_t(const Tabment& a, const Tabment& b) {
  if (a.kind() != tbt_kind::Coll_t || a.coll_sym() != Any ||
      a.coll_scheme().kind() != scheme_kind::Mix_s)
    throw Fehler("unionany_t *");
  const tabc& c = a.coll_contents();
  switch (c.kind()) {
    case tabc_kind::Empty_c:
      return Coll_t(Any, Mix_s, One_c(b));
    case tabc_kind::One_c:
      return Coll_t(Any, Mix_s, List_c(clist{2, {c.one(), b}}));
    case tabc_kind::List_c: {
      clist l = c.list();
      l.elems.push_back(b);
      l.count += 1;
      return Coll_t(Any, Mix_s, List_c(std::move(l)));
    }
    case tabc_kind::Tree_c:
      break;
  }
  throw Fehler("unionany_t *");
}

Tabment any2list_t(const Tabment& t) {
  const tabc& c = any_contents(t);
  if (c.kind() == tabc_kind::One_c) return Coll_t(List, Tab_tree::type_t(c.one()), c);
  return Coll_t(List, Tab_tree::type_t(c.list().elems.front()), c);
}

Tabment any2set_t(const Tabment& t) {
  const tabc& c = any_contents(t);
  if (c.kind() == tabc_kind::One_c) return Coll_t(Set, Tab_tree::type_t(c.one()), c);
  ctree tree = Tab_tree::list_to_ctree(c.list().elems, Set);
  if (tree.count == 1) return Coll_t(Set, t.coll_scheme(), One_c(Tab_tree::min_elt(tree.tree)));
  return Coll_t(Set, t.coll_scheme(), Tree_c(std::move(tree)));
}

Tabment any2bag_t(const Tabment& t) {
  const tabc& c = any_contents(t);
  if (c.kind() == tabc_kind::One_c) return Coll_t(Bag, Tab_tree::type_t(c.one()), c);
  return Coll_t(Bag, Tab_tree::type_t(c.list().elems.front()),
                Tree_c(Tab_tree::list_to_ctree_bag(c.list().elems, Bag)));
}

// -------------------------------------------- product and intersection

std::vector<std::pair<Tabment, Tabment>> cart_l(const tabments& la, const tabments& lb) {
  std::vector<std::pair<Tabment, Tabment>> r;
  r.reserve(la.size() * lb.size());
  for (const Tabment& x : la)
    for (const Tabment& y : lb) r.emplace_back(x, y);
  return r;
}

Tabment cart_t_def1(collsym c, const Tabment& a, const Tabment& b) {
  const Tabment ca = ele2coll_t(a, c);
  const Tabment cb = ele2coll_t(b, c);
  if (cb.kind() == tbt_kind::Empty_t || ca.kind() == tbt_kind::Empty_t) return Empty_t;
  const tabments la = Scheme_util::tbt2list(ca);
  const tabments lb = Scheme_util::tbt2list(cb);
  const scheme s = Scheme_util::pair_s(Scheme_util::red(Tab_tree::type_t(ca)),
                                      Scheme_util::red(Tab_tree::type_t(cb)));
  tabments pairs;
  pairs.reserve(la.size() * lb.size());
  for (const Tabment& x : la)
    for (const Tabment& y : lb) pairs.push_back(Scheme_util::pair_t(x, y));
  return sets_detail::coll_of(c, s, pairs);
}

tabments intersect0_l(const tabments& la, const tabments& lb) { return match(la, lb, true); }

Tabment intersect_t_def1(collsym c, const Tabment& a, const Tabment& b) {
  const Tabment ca = ele2coll_t(a, c);
  const Tabment cb = ele2coll_t(b, c);
  if (cb.kind() == tbt_kind::Empty_t || ca.kind() == tbt_kind::Empty_t) return Empty_t;
  const scheme s = Scheme_util::red(Tab_tree::type_t(ca));
  bool strictly_ascending = false;
  if (std::optional<tabments> kept = match_ordered(a, b, true, strictly_ascending))
    return kept_elements(c, s, std::move(*kept), strictly_ascending, a);
  tabments kept = match(Scheme_util::tbt2list(ca), Scheme_util::tbt2list(cb), true, strictly_ascending);
  return kept_elements(c, s, std::move(kept), strictly_ascending, a);
}

Tabment intersect0_t(const Tabment& a, const Tabment& b) {
  if (a.kind() == tbt_kind::Empty_t || b.kind() == tbt_kind::Empty_t) return Empty_t;
  return intersect_t_helper(a, b);
}

Tabment intersect_t_helper(const Tabment& a0, const Tabment& b) {
  const Tabment* a = &a0;
  while (a->kind() == tbt_kind::Tag0) a = &a->tag_tbt();
  if (a->kind() != tbt_kind::Coll_t || a->coll_sym() == S1)
    throw Fehler("unzulaessiges Argument fuer intersect_t");
  const tab_tree atoms = get_atomic_value_tree(b);
  Types_util::cont builder = Types_util::cont_new(a->coll_sym());
  Types_util::tabc_iter(
      [&](const Tabment& x) {
        if (Tab_tree::mem(atomic_value(x), atoms))
          builder = Types_util::cont_add_one(std::move(builder), x);
      },
      a->coll_contents());
  return Coll_t(a->coll_sym(), a->coll_scheme(), Types_util::cont_to_tabcont(std::move(builder)));
}

}  // namespace Tab_oper
