// Typed keys of rows of single values (see cmp_rows.hpp). The comparisons
// here are those of Cmp_tab::cmp_value between two values of one kind, and
// the form checks make sure no row reaches them whose order would be
// decided otherwise (another kind, another tag, a collection).
#include "core/types/cmp_rows.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/types/cmp_tab.hpp"
#include "core/types/strint.hpp"
#include "core/util/base/prefetch.hpp"
#include "core/util/parallel.hpp"
#include "core/util/util_generic.hpp"

namespace Cmp_rows {

using Types::tbt_kind;
using Types::Tabment;
using Types::value_kind;

const Types::value* cell_value(const Tabment& c, const std::string** name) {
  if (c.kind() == tbt_kind::El_tab) {
    *name = nullptr;
    return &c.el();
  }
  if (c.kind() != tbt_kind::Tag0 || c.tag_tbt().kind() != tbt_kind::El_tab) return nullptr;
  *name = &c.tag_name();
  return &c.tag_tbt().el();
}

namespace {

unsigned char folded(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

uint64_t mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  return x;
}

// The number of a tag's name where it has one (the names of a reader's
// cells, Types::shared_name, numbered on first asking), else 0: two tags of
// numbers other than 0 have one name exactly when their numbers are equal,
// so a row's tags are told by their numbers without their texts.
uint16_t tag_number(const Tabment& c) { return c.kind() == tbt_kind::Tag0 ? c.tag_name_no() : 0; }

// Whether a cell's tag name (none: nullptr) is the first row's at its place.
bool same_tag(const std::string* name, const std::string* first) {
  if ((name == nullptr) != (first == nullptr)) return false;
  return name == first || *name == *first;
}

// The form of a first row that is a row of tags (Types::Tag_row_moved): a
// later row of tags with the same names' numbers has the same tags at the
// same places (a number names one text), so its cells are read off its
// elements in place, without the name of each tag. Any other row is left
// to the look at each cell.
class tag_row_form {
 public:
  tag_row_form(const Tabment& first, std::size_t width) : width_(width) {
    const Tabment* elems = nullptr;
    const uint16_t* names = nullptr;
    if (first.tag_row_parts(elems, names) && first.tuple().size() == width) names_.assign(names, names + width);
  }
  // The elements of row when it is a row of tags of the first row's names,
  // else nullptr.
  const Tabment* cells_of(const Tabment& row) const {
    if (names_.empty()) return nullptr;
    const Tabment* elems = nullptr;
    const uint16_t* names = nullptr;
    if (!row.tag_row_parts(elems, names) || row.tuple().size() != width_ ||
        !std::equal(names_.begin(), names_.end(), names))
      return nullptr;
    return elems;
  }

 private:
  std::size_t width_;
  std::vector<uint16_t> names_;
};

// The cells of kinds k[0 .. width-1] of a row's elements, each of which
// must be a value of its kind.
bool cells_of_row(const Tabment* elems, const cell_kind* k, std::size_t width, cell* out) {
  for (std::size_t j = 0; j < width; ++j) {
    const Tabment& x = elems[j];
    if (x.kind() != tbt_kind::El_tab || !cell_of(x.el(), k[j], out[j])) return false;
  }
  return true;
}

// Whether key_rows (from, to) holds for the rows 0 .. n-1. Many rows are
// read in blocks by several threads: the walk waits on memory, the rows'
// nodes lying anywhere.
template <class Key_rows>
bool in_blocks(std::size_t n, const Key_rows& key_rows) {
  constexpr std::size_t block = std::size_t{1} << 15;
  if (n < 4 * block) return key_rows(0, n);
  const std::size_t blocks = (n + block - 1) / block;
  std::atomic<bool> fits{true};
  Util::parallel_for(blocks, [&](std::size_t b) {
    if (fits.load(std::memory_order_relaxed) && !key_rows(b * block, std::min(n, (b + 1) * block)))
      fits.store(false, std::memory_order_relaxed);
  });
  return fits.load();
}

}  // namespace

std::optional<cell_kind> kind_of(const Types::value& v) {
  switch (v.kind()) {
    case value_kind::Int_v: return cell_kind::integer;
    case value_kind::Float_v: return cell_kind::decimal;
    case value_kind::String_v: return cell_kind::text;
    case value_kind::Stringi_v: return cell_kind::word;
    default: return std::nullopt;
  }
}

bool cell_of(const Types::value& v, cell_kind k, cell& out) {
  switch (k) {
    case cell_kind::integer:
      return v.kind() == value_kind::Int_v && Strint::inline_value(v.as_int(), out.i);
    case cell_kind::decimal:
      if (v.kind() != value_kind::Float_v) return false;
      out.f = v.as_float();
      return true;
    case cell_kind::text:
      if (v.kind() != value_kind::String_v) return false;
      out.t = &v.as_text();
      return true;
    case cell_kind::word:
      if (v.kind() != value_kind::Stringi_v) return false;
      out.t = &v.as_text();
      return true;
  }
  return false;
}

int cmp_cell(cell_kind k, cell a, cell b) {
  switch (k) {
    case cell_kind::integer: return (a.i > b.i) - (a.i < b.i);
    case cell_kind::decimal: return Util::generic_compare(a.f, b.f);
    case cell_kind::text: return Cmp_tab::cmp_folded(*a.t, *b.t);
    case cell_kind::word: {
      const int c = a.t->compare(*b.t);
      return (c > 0) - (c < 0);
    }
  }
  return 0;
}

uint64_t hash_cell(cell_kind k, cell c) {
  switch (k) {
    case cell_kind::integer: return mix(static_cast<uint64_t>(c.i));
    case cell_kind::decimal: {
      // Equal floats hash alike: -0.0 as 0.0, every NaN as one.
      double f = c.f == 0 ? 0.0 : c.f;
      if (std::isnan(f)) f = std::numeric_limits<double>::quiet_NaN();
      uint64_t bits = 0;
      std::memcpy(&bits, &f, sizeof bits);
      return mix(bits);
    }
    case cell_kind::text:
    case cell_kind::word: {
      uint64_t x = 1469598103934665603ULL;
      for (const char ch : *c.t) {
        const auto b = static_cast<unsigned char>(ch);
        x ^= k == cell_kind::text ? folded(b) : b;
        x *= 1099511628211ULL;
      }
      return mix(x);
    }
  }
  return 0;
}

template <class At>
std::optional<row_keys> row_keys::of_rows(std::size_t n, const At& at) {
  if (n == 0) return std::nullopt;
  const Tabment& first = at(0);
  const bool tuple = first.kind() == tbt_kind::Tuple_t;
  row_keys r;
  r.width_ = tuple ? first.tuple().size() : 1;
  if (r.width_ == 0) return std::nullopt;
  // The form of the first row: the kind and tag name at each place, and
  // the number of the name where it has one.
  std::vector<const std::string*> names(r.width_);
  std::vector<uint16_t> numbers(r.width_);
  for (std::size_t k = 0; k < r.width_; ++k) {
    numbers[k] = tag_number(tuple ? first.tuple()[k] : first);
    const Types::value* v = cell_value(tuple ? first.tuple()[k] : first, &names[k]);
    if (v == nullptr) return std::nullopt;
    const std::optional<cell_kind> ck = kind_of(*v);
    if (!ck) return std::nullopt;
    r.kinds_.push_back(*ck);
  }
  // (The cells are all written before they are read: no zeros first.)
  r.rows_ = n;
  r.cells_.reset(new cell[n * r.width_]);
  const tag_row_form form(first, r.width_);
  const auto key_rows = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const Tabment& row = at(i);
      if (const Tabment* elems = form.cells_of(row)) {
        if (!cells_of_row(elems, r.kinds_.data(), r.width_, &r.cells_[i * r.width_])) return false;
        continue;
      }
      if ((row.kind() == tbt_kind::Tuple_t) != tuple) return false;
      const Tabment* const xs = tuple ? row.tuple().data() : &row;
      if (tuple && row.tuple().size() != r.width_) return false;
      for (std::size_t k = 0; k < r.width_; ++k) {
        const Tabment& x = xs[k];
        cell& out = r.cells_[i * r.width_ + k];
        // A tag of a numbered name is told by its number.
        if (const uint16_t no = numbers[k] != 0 ? tag_number(x) : 0; no != 0) {
          const Tabment& in = x.tag_tbt();
          if (no != numbers[k] || in.kind() != tbt_kind::El_tab || !cell_of(in.el(), r.kinds_[k], out)) return false;
          continue;
        }
        const std::string* name = nullptr;
        const Types::value* v = cell_value(x, &name);
        if (v == nullptr || !same_tag(name, names[k])) return false;
        if (!cell_of(*v, r.kinds_[k], out)) return false;
      }
    }
    return true;
  };
  if (!in_blocks(n, key_rows)) return std::nullopt;
  return r;
}

std::optional<row_keys> row_keys::of(const std::vector<Tabment>& rows) {
  return of_rows(rows.size(), [&rows](std::size_t i) -> const Tabment& { return rows[i]; });
}

std::optional<row_keys> row_keys::of(const std::vector<Tabment>& first, const std::vector<Tabment>& then) {
  const std::size_t n = first.size();
  return of_rows(n + then.size(),
                 [&first, &then, n](std::size_t i) -> const Tabment& { return i < n ? first[i] : then[i - n]; });
}

std::optional<row_keys> row_keys::of_places(const std::vector<Tabment>& rows, std::span<const std::size_t> places) {
  if (rows.empty() || places.empty() || rows.size() >= UINT32_MAX) return std::nullopt;
  const Tabment& first = rows.front();
  if (first.kind() != tbt_kind::Tuple_t) return std::nullopt;
  const std::size_t cells = first.tuple().size();
  // The form of the first row: the tag name and value kind at each place.
  std::vector<const std::string*> names(cells);
  std::vector<value_kind> kinds(cells);
  for (std::size_t k = 0; k < cells; ++k) {
    const Types::value* v = cell_value(first.tuple()[k], &names[k]);
    if (v == nullptr) return std::nullopt;
    kinds[k] = v->kind();
  }
  row_keys r;
  r.width_ = places.size();
  for (const std::size_t at : places) {
    if (at >= cells) return std::nullopt;
    const std::optional<cell_kind> ck = kind_of(*cell_value(first.tuple()[at], &names[at]));
    if (!ck) return std::nullopt;
    r.kinds_.push_back(*ck);
  }
  r.rows_ = rows.size();
  r.cells_.reset(new cell[rows.size() * r.width_]);
  const tag_row_form form(first, cells);
  const auto key_rows = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const Tabment& row = rows[i];
      if (const Tabment* elems = form.cells_of(row)) {
        for (std::size_t k = 0; k < cells; ++k)
          if (elems[k].kind() != tbt_kind::El_tab || elems[k].el().kind() != kinds[k]) return false;
        cell* out = &r.cells_[i * r.width_];
        for (std::size_t k = 0; k < r.width_; ++k)
          if (!cell_of(elems[places[k]].el(), r.kinds_[k], out[k])) return false;
        continue;
      }
      if (row.kind() != tbt_kind::Tuple_t || row.tuple().size() != cells) return false;
      const auto& l = row.tuple();
      for (std::size_t k = 0; k < cells; ++k) {
        const std::string* name = nullptr;
        const Types::value* v = cell_value(l[k], &name);
        if (v == nullptr || v->kind() != kinds[k] || !same_tag(name, names[k])) return false;
      }
      cell* out = &r.cells_[i * r.width_];
      for (std::size_t k = 0; k < r.width_; ++k) {
        const std::string* name = nullptr;
        if (!cell_of(*cell_value(l[places[k]], &name), r.kinds_[k], out[k])) return false;
      }
    }
    return true;
  };
  if (!in_blocks(rows.size(), key_rows)) return std::nullopt;
  return r;
}

bool exact_heads(cell_kind k) { return k == cell_kind::integer || k == cell_kind::decimal; }

namespace {

// The number of the eight bytes of a text or word from byte `from` on
// (texts folded, zeros past the end): where all the texts compared begin
// with the same `from` bytes, its order agrees with theirs.
uint64_t text_head(cell_kind k, const std::string& t, std::size_t from) {
  uint64_t h = 0;
  for (std::size_t i = from; i < from + 8; ++i) {
    const auto b = i < t.size() ? static_cast<unsigned char>(t[i]) : 0u;
    h = h << 8 | (k == cell_kind::text ? folded(static_cast<unsigned char>(b)) : b);
  }
  return h;
}

}  // namespace

uint64_t head_of(cell_kind k, cell c) {
  switch (k) {
    case cell_kind::integer: return static_cast<uint64_t>(c.i) ^ (uint64_t{1} << 63);
    case cell_kind::decimal: {
      if (std::isnan(c.f)) return 0;
      const double f = c.f == 0 ? 0.0 : c.f;
      uint64_t bits = 0;
      std::memcpy(&bits, &f, sizeof bits);
      return bits >> 63 ? ~bits : bits | (uint64_t{1} << 63);
    }
    case cell_kind::text:
    case cell_kind::word: return text_head(k, *c.t, 0);
  }
  return 0;
}

namespace {

// The entries in ascending order of their heads, equal heads in the order
// they come: a stable sort by the heads' bytes, the lowest first, in which
// a byte that every head shares takes no pass.
template <class Entry>
void sort_by_heads(std::vector<Entry>& l) {
  std::vector<Entry> other(l.size());
  for (unsigned shift = 0; shift < 64; shift += 8) {
    std::array<std::size_t, 256> count{};
    for (const Entry& e : l) ++count[(e.head >> shift) & 0xFF];
    if (std::find(count.begin(), count.end(), l.size()) != count.end()) continue;
    std::size_t at = 0;
    for (std::size_t& c : count) {
      const std::size_t n = c;
      c = at;
      at += n;
    }
    for (const Entry& e : l) other[count[(e.head >> shift) & 0xFF]++] = e;
    l.swap(other);
  }
}

// The entries sorted by before, a strict order (no two entries are equal)
// that orders entries of different heads as their heads: many are sorted by
// their heads first, and then each run of equal heads by before, which
// gives the one order.
template <class Entry, class Before>
void sort_entries(std::vector<Entry>& l, const Before& before) {
  if (l.size() < (std::size_t{1} << 15)) {
    std::sort(l.begin(), l.end(), before);
    return;
  }
  sort_by_heads(l);
  for (std::size_t from = 0, to = 0; from < l.size(); from = to) {
    to = from + 1;
    while (to < l.size() && l[to].head == l[from].head) ++to;
    if (to - from > 1)
      std::sort(l.begin() + static_cast<std::ptrdiff_t>(from), l.begin() + static_cast<std::ptrdiff_t>(to), before);
  }
}

}  // namespace

uint64_t row_keys::hash(std::size_t i) const {
  const cell* c = &cells_[i * width_];
  uint64_t h = 0x9e3779b97f4a7c15ULL;
  for (std::size_t k = 0; k < width_; ++k) h = mix(h ^ hash_cell(kinds_[k], c[k]));
  return h;
}

bool row_keys::any_nan() const {
  for (std::size_t k = 0; k < width_; ++k) {
    if (kinds_[k] != cell_kind::decimal) continue;
    for (std::size_t i = 0; i < rows_; ++i)
      if (std::isnan(cells_[i * width_ + k].f)) return true;
  }
  return false;
}

std::size_t row_keys::common_head() const {
  if (rows_ == 0 || (kinds_[0] != cell_kind::text && kinds_[0] != cell_kind::word)) return 0;
  const bool fold = kinds_[0] == cell_kind::text;
  const std::string& first = *cells_[0].t;
  std::size_t n = first.size();
  for (std::size_t i = 1; i < rows_ && n > 0; ++i) {
    const std::string& t = *cells_[i * width_].t;
    std::size_t k = 0;
    const std::size_t m = std::min(n, t.size());
    while (k < m && (fold ? folded(static_cast<unsigned char>(first[k])) == folded(static_cast<unsigned char>(t[k]))
                          : first[k] == t[k]))
      ++k;
    n = k;
  }
  return n;
}

bool row_keys::in_order() const {
  for (std::size_t i = 1; i < rows_; ++i)
    if (cmp(i - 1, i) > 0) return false;
  return true;
}

std::vector<uint32_t> row_keys::ascending() const {
  // Rows that come in order already stay so: one pass tells.
  std::vector<uint32_t> order;
  order.reserve(size());
  if (in_order()) {
    for (std::size_t i = 0; i < size(); ++i) order.push_back(static_cast<uint32_t>(i));
    return order;
  }
  // Each place's order is total among its cells: the rows' order is a
  // strict weak order once ties go by row number. The first cells' numbers
  // decide most comparisons without a look at the cells (for texts, their
  // bytes after those that all of them begin with). Where there are more
  // places and the first cells' numbers are equal only for equal cells
  // (integers, decimals), the second cells' numbers decide most of the rest
  // (runs of rows equal in their first cells).
  if (width_ < 2 || !exact_heads(kinds_[0])) {
    struct entry {
      uint64_t head;
      uint32_t row;
    };
    std::vector<entry> l;
    l.reserve(size());
    const std::size_t skip = common_head();
    for (std::size_t i = 0; i < size(); ++i)
      l.push_back(entry{skip == 0 ? head_of(kinds_[0], cells_[i * width_])
                                  : text_head(kinds_[0], *cells_[i * width_].t, skip),
                        static_cast<uint32_t>(i)});
    sort_entries(l, [this](const entry& a, const entry& b) {
      if (a.head != b.head) return a.head < b.head;
      const int c = cmp(a.row, b.row);
      return c != 0 ? c < 0 : a.row < b.row;
    });
    for (const entry& e : l) order.push_back(e.row);
    return order;
  }
  struct entry {
    uint64_t head, second;
    uint32_t row;
  };
  std::vector<entry> l;
  l.reserve(size());
  for (std::size_t i = 0; i < size(); ++i)
    l.push_back(entry{head_of(kinds_[0], cells_[i * width_]), head_of(kinds_[1], cells_[i * width_ + 1]),
                      static_cast<uint32_t>(i)});
  sort_entries(l, [this](const entry& a, const entry& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.second != b.second) return a.second < b.second;
    const int c = cmp(a.row, b.row);
    return c != 0 ? c < 0 : a.row < b.row;
  });
  for (const entry& e : l) order.push_back(e.row);
  return order;
}

std::vector<uint32_t> row_keys::run_numbers(const std::vector<uint32_t>& order, uint32_t none) const {
  std::vector<uint32_t> numbers(size(), none);
  // The rows' cells lie in the order of the rows: those of a row a little
  // ahead are asked for early.
  constexpr std::size_t ahead = 16;
  uint32_t runs = 0;
  for (std::size_t p = 0; p < order.size(); ++p) {
    if (p + ahead < order.size()) Velk::prefetch(&cells_[order[p + ahead] * width_]);
    if (p == 0 || cmp(order[p - 1], order[p]) != 0) numbers[order[p]] = runs++;
  }
  return numbers;
}

std::optional<std::vector<uint32_t>> ordered_rows(const std::vector<Tabment>& rows, bool set) {
  if (rows.size() >= UINT32_MAX) return std::nullopt;
  const std::optional<row_keys> keys = row_keys::of(rows);
  if (!keys) return std::nullopt;
  std::vector<uint32_t> order = keys->ascending();
  if (!set) return order;
  std::size_t n = 0;
  for (std::size_t p = 0; p < order.size(); ++p)
    if (n == 0 || keys->cmp(order[n - 1], order[p]) != 0) order[n++] = order[p];
  order.resize(n);
  return order;
}

}  // namespace Cmp_rows
