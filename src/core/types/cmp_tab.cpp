// The Tabment order (cmp_tabment and its relatives), the order of dotted order
// numbers, element counts of collection contents and the element lists of
// collection trees.
//
// Invariants: two values compare directly, other pairs first by the shallow
// order and deep only where it cannot decide; identical nodes compare equal
// without a walk; the order
// is not transitive across value kinds, so nothing here sorts with it through
// the standard library; the walks count their depth and end with
// Stack_overflow on data nested too deep.
#include "core/types/cmp_tab.hpp"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <ostream>

#include "core/types/velk_int.hpp"
#include "core/util/raisers.hpp"
#include "core/util/trace.hpp"
#include "core/util/util_generic.hpp"

namespace Cmp_tab {

using Types::scheme;
using Types::tabc_kind;
using Types::tbt_kind;
using Types::value_kind;

namespace {

// Simple-comparison codes.
constexpr int Equal = 0;
constexpr int Undecided = 1;
constexpr int Less = 2;
constexpr int Greater = 3;

template <class T>
int cmp_plain(const T& a, const T& b) {
  return (a > b) - (a < b);
}

// ---- texts ------------------------------------------------------------------

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The first place from i on (i < n) where p and q hold unequal bytes, or n:
// eight bytes at a time, the last fewer than eight read in one word that
// ends at n (the bytes before i in it are left out, as the caller has
// passed them).
inline std::size_t first_unequal(const char* p, const char* q, std::size_t i, std::size_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    const auto word = [](const char* at) {
      uint64_t w;
      std::memcpy(&w, at, 8);
      return w;
    };
    for (; i + 8 <= n; i += 8) {
      const uint64_t d = word(p + i) ^ word(q + i);
      if (d != 0) return i + static_cast<std::size_t>(std::countr_zero(d) >> 3);
    }
    if (i == n) return n;
    if (n >= 8) {
      const std::size_t s = n - 8;
      const uint64_t d = (word(p + s) ^ word(q + s)) >> (8 * (i - s));
      return d == 0 ? n : i + static_cast<std::size_t>(std::countr_zero(d) >> 3);
    }
  }
  while (i < n && p[i] == q[i]) ++i;
  return i;
}

// A byte as unsigned, folded (A-Z to a-z) where asked.
template <bool folded>
inline unsigned byte_of(char c) {
  const unsigned u = static_cast<unsigned char>(c);
  if constexpr (folded) return u + (static_cast<unsigned>(u - unsigned{'A'} < 26u) << 5);
  return u;
}

// Byte order of two texts that fold alike: bytes equal as they are stay
// equal folded, so the next unequal byte is found a word at a time, and
// only there the folding is looked at.
template <bool folded>
int cmp_alike(const char* p, std::size_t np, const char* q, std::size_t nq) {
  const std::size_t n = std::min(np, nq);
  std::size_t i = 0;
  for (;;) {
    if (i < n) i = first_unequal(p, q, i, n);
    if (i == n) return cmp_plain(np, nq);
    const unsigned x = byte_of<folded>(p[i]);
    const unsigned y = byte_of<folded>(q[i]);
    if (x != y) return x < y ? -1 : 1;
    ++i;
  }
}

// Byte order on unsigned bytes, a prefix first; folded maps A-Z to a-z.
int cmp_bytes(const std::string& a, const std::string& b, bool fold_a, bool fold_b) {
  if (fold_a == fold_b)
    return fold_a ? cmp_alike<true>(a.data(), a.size(), b.data(), b.size())
                  : cmp_alike<false>(a.data(), a.size(), b.data(), b.size());
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(fold_a ? fold(a[i]) : a[i]);
    const auto y = static_cast<unsigned char>(fold_b ? fold(b[i]) : b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return cmp_plain(a.size(), b.size());
}

int cmp_text(const std::string& a, const std::string& b) { return cmp_bytes(a, b, false, false); }
}  // namespace

int cmp_folded(const std::string& a, const std::string& b) {
  return cmp_alike<true>(a.data(), a.size(), b.data(), b.size());
}

namespace {

// The float text: 12 significant digits, an exponent of at least three
// digits, and a "." after a text of digits and minus signs only.
std::string ftext(double f) {
  if (std::isnan(f)) return "nan";
  if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.12g", f);
  std::string s(buf);
  const std::size_t e = s.find('e');
  if (e != std::string::npos) {
    const std::size_t digits_at = e + 2;  // after the exponent's sign
    const std::size_t ndigits = s.size() - digits_at;
    if (ndigits < 3) s.insert(digits_at, 3 - ndigits, '0');
    return s;
  }
  if (s.find_first_not_of("-0123456789") == std::string::npos) s += '.';
  return s;
}

std::string itext(const Strint::t& n) { return Strint::string_of_strint(n); }

// Texts, words and order numbers: the kinds a number meets by its text.
bool is_text_kind(value_kind k) {
  return k == value_kind::String_v || k == value_kind::Stringi_v || k == value_kind::Onr_v;
}

// Floats with NaN below every number and equal to NaN.
int cmp_float(double a, double b) { return Util::generic_compare(a, b); }

int sign_of(const Strint::t& n) { return Strint::compare(n, Strint::zero()); }

// 2^k for k >= 0.
Strint::t power_of_two(int64_t k) { return Strint::pot(Strint::of_int(2), Strint::of_int(k)); }

// ---- order-number parts -----------------------------------------------------

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// A part read as a 63-bit integer with the usual literal rules: an optional
// sign, an optional 0x/0o/0b/0u prefix, digits with underscores between them.
// (Util::int_of_string reads the same literals but also drops apostrophes
// and fails by exception; the order of ONR numbers needs neither.)
std::optional<int64_t> read_int63(const std::string& s) {
  std::size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    negative = s[i] == '-';
    ++i;
  }
  int base = 10;
  bool is_signed = true;
  if (i + 1 < s.size() && s[i] == '0') {
    switch (s[i + 1]) {
      case 'x': case 'X': base = 16; is_signed = false; i += 2; break;
      case 'o': case 'O': base = 8; is_signed = false; i += 2; break;
      case 'b': case 'B': base = 2; is_signed = false; i += 2; break;
      case 'u': case 'U': base = 10; is_signed = false; i += 2; break;
      default: break;
    }
  }
  if (i >= s.size() || digit_value(s[i]) >= base) return std::nullopt;
  const uint64_t limit = UINT64_MAX / static_cast<uint64_t>(base);
  uint64_t res = 0;
  for (; i < s.size(); ++i) {
    if (s[i] == '_') continue;
    const int d = digit_value(s[i]);
    if (d >= base) return std::nullopt;
    if (res > limit) return std::nullopt;
    res = res * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    if (res < static_cast<uint64_t>(d)) return std::nullopt;
  }
  constexpr uint64_t half = uint64_t{1} << 62;
  if (is_signed) {
    if (!negative && res >= half) return std::nullopt;
    if (negative && res > half) return std::nullopt;
  } else if (res >= (uint64_t{1} << 63)) {
    return std::nullopt;
  }
  // Wrap into the 63-bit range as a machine integer does.
  uint64_t v = negative ? (~res + 1) : res;
  v &= (uint64_t{1} << 63) - 1;
  if (v & half) v |= uint64_t{1} << 63;
  return static_cast<int64_t>(v);
}

// The integer parts of an order number, or nothing where a part is none.
std::optional<std::vector<int64_t>> read_onr_parts(const std::string& s) {
  std::vector<int64_t> out;
  for (const std::string& part : split_str(s)) {
    const std::optional<int64_t> n = read_int63(part);
    if (!n) return std::nullopt;
    out.push_back(*n);
  }
  return out;
}

std::vector<int64_t> onr_parts(const std::string& s, const char* failure) {
  std::optional<std::vector<int64_t>> parts = read_onr_parts(s);
  if (!parts) {
    Trace::out_text() << s << std::endl;
    throw Types::Fehler(failure);
  }
  return std::move(*parts);
}

// Two order numbers part by part; a proper prefix first.
int cmp_onr_parts(const std::vector<int64_t>& x, const std::vector<int64_t>& y) {
  const std::size_t n = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (x[i] != y[i]) return x[i] < y[i] ? -1 : 1;
  }
  return cmp_plain(x.size(), y.size());
}

std::string drop_final_point(const std::string& s) {
  if (!s.empty() && s.back() == '.') return s.substr(0, s.size() - 1);
  return s;
}

// ---- contents ---------------------------------------------------------------

const Types::clist& checked_list(const tabc& c) {
  const Types::clist& l = c.list();
  if (l.count <= 1) Types::assert_failure("core/types/cmp_tab");
  return l;
}

// The same contents object: the same shared record or element.
bool same_contents(const tabc& a, const tabc& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case tabc_kind::Empty_c: return true;
    case tabc_kind::One_c: return a.one().node() == b.one().node();
    case tabc_kind::List_c: return &a.list() == &b.list();
    case tabc_kind::Tree_c:
      return a.tree().tree.get() == b.tree().tree.get() && a.tree().count == b.tree().count &&
             a.tree().cs == b.tree().cs;
  }
  return false;
}

// Ascending walk over the elements of a List_c or Tree_c, one at a time.
class Cursor {
 public:
  explicit Cursor(const tabc& c) {
    if (c.kind() == tabc_kind::List_c) {
      list_ = &checked_list(c).elems;
    } else {
      descend(c.tree().tree.get());
    }
  }
  // The next element, or nullptr at the end.
  const Tabment* next() {
    if (list_ != nullptr) return pos_ < list_->size() ? &(*list_)[pos_++] : nullptr;
    if (stack_.empty()) return nullptr;
    const Types::tree_detail::Node* n = stack_.back();
    stack_.pop_back();
    descend(n->right.get());
    return &n->elem;
  }

 private:
  void descend(const Types::tree_detail::Node* n) {
    for (; n != nullptr; n = n->left.get()) stack_.push_back(n);
  }
  const std::vector<Tabment>* list_ = nullptr;
  std::size_t pos_ = 0;
  std::vector<const Types::tree_detail::Node*> stack_;
};

bool walkable(const tabc& c) {
  return c.kind() == tabc_kind::List_c || c.kind() == tabc_kind::Tree_c;
}

// ---- the two comparisons ------------------------------------------------------

// Scheme lists in order, a prefix first.
int cmp_schemes(const std::vector<scheme>& a, const std::vector<scheme>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int c = Types::generic_compare(a[i], b[i]);
    if (c != 0) return c;
  }
  return cmp_plain(a.size(), b.size());
}

int order(const Tabment& a, const Tabment& b, int depth);

int simple(const Tabment& a, const Tabment& b, int depth) {
  if (a.node() == b.node()) return Equal;
  if (a.kind() != b.kind()) return a.kind() < b.kind() ? Less : Greater;
  Types::check_depth(depth, "cmp_tabment");
  switch (a.kind()) {
    case tbt_kind::Empty_t: return Equal;
    case tbt_kind::El_tab: return cmp_normalise_pervasive(cmp_value(a.el(), b.el()));
    case tbt_kind::Tuple_t: {
      const auto& x = a.tuple();
      const auto& y = b.tuple();
      const std::size_t n = std::min(x.size(), y.size());
      bool undecided = false;
      for (std::size_t i = 0; i < n; ++i) {
        const int c = simple(x[i], y[i], depth + 1);
        if (c == Less || c == Greater) return c;
        if (c == Undecided) undecided = true;
      }
      if (x.size() != y.size()) return x.size() < y.size() ? Less : Greater;
      return undecided ? Undecided : Equal;
    }
    case tbt_kind::Coll_t: {
      int c = cmp_plain(a.coll_sym(), b.coll_sym());
      if (c == 0) c = Types::generic_compare(a.coll_scheme(), b.coll_scheme());
      if (c != 0) return cmp_normalise_pervasive(c);
      const tabc& ca = a.coll_contents();
      const tabc& cb = b.coll_contents();
      if (same_contents(ca, cb)) return Equal;
      if (ca.kind() == tabc_kind::Empty_c) return Less;
      if (cb.kind() == tabc_kind::Empty_c) return Greater;
      if (ca.kind() == tabc_kind::One_c && cb.kind() == tabc_kind::One_c &&
          a.coll_sym() == Types::S1)
        return simple(ca.one(), cb.one(), depth + 1);
      return Undecided;
    }
    case tbt_kind::Alternate_t: {
      const int c = cmp_schemes(a.alt_schemes(), b.alt_schemes());
      if (c != 0) return cmp_normalise_pervasive(c);
      return simple(a.alt_tbt(), b.alt_tbt(), depth + 1);
    }
    case tbt_kind::Tag0: {
      const int inner = simple(a.tag_tbt(), b.tag_tbt(), depth + 1);
      if (inner == Less || inner == Greater) return inner;
      const int c = cmp_text(a.tag_name(), b.tag_name());
      return c != 0 ? cmp_normalise_pervasive(c) : inner;
    }
  }
  return Equal;
}

// Two non-empty contents walked in step; the counts decide when the forms
// differ or one side runs out first.
int deep_contents(const tabc& a, const tabc& b, int depth) {
  if (walkable(a) && walkable(b)) {
    Cursor x(a);
    Cursor y(b);
    for (;;) {
      const Tabment* p = x.next();
      const Tabment* q = y.next();
      if (p == nullptr && q == nullptr) return 0;
      if (p == nullptr || q == nullptr) break;
      const int c = order(*p, *q, depth + 1);
      if (c != 0) return c;
    }
  }
  return cmp_plain(tabc_len(a), tabc_len(b));
}

int deep(const Tabment& a, const Tabment& b, int depth) {
  if (a.node() == b.node()) return 0;
  if (a.kind() != b.kind()) return a.kind() < b.kind() ? -1 : 1;
  Types::check_depth(depth, "cmp_tabment");
  switch (a.kind()) {
    case tbt_kind::Empty_t: return 0;
    case tbt_kind::El_tab: return cmp_value(a.el(), b.el());
    case tbt_kind::Tuple_t: {
      const auto& x = a.tuple();
      const auto& y = b.tuple();
      const std::size_t n = std::min(x.size(), y.size());
      for (std::size_t i = 0; i < n; ++i) {
        const int c = deep(x[i], y[i], depth + 1);
        if (c != 0) return c;
      }
      return cmp_plain(x.size(), y.size());
    }
    case tbt_kind::Coll_t: {
      const tabc& ca = a.coll_contents();
      const tabc& cb = b.coll_contents();
      if (same_contents(ca, cb)) return 0;
      if (ca.kind() == tabc_kind::Empty_c) return -1;
      if (cb.kind() == tabc_kind::Empty_c) return 1;
      if (ca.kind() == tabc_kind::One_c && cb.kind() == tabc_kind::One_c) {
        if (a.coll_sym() == Types::S1) return deep(ca.one(), cb.one(), depth + 1);
        return order(ca.one(), cb.one(), depth + 1);
      }
      return deep_contents(ca, cb, depth);
    }
    case tbt_kind::Alternate_t: return deep(a.alt_tbt(), b.alt_tbt(), depth + 1);
    case tbt_kind::Tag0: return deep(a.tag_tbt(), b.tag_tbt(), depth + 1);
  }
  return 0;
}

// The deepest level at which a row of cells is compared by cell_rows: its
// cells' values lie two levels below, where no depth check speaks.
constexpr int cell_rows_depth = 250;

int sign_of_cmp(int c) { return c < 0 ? -1 : 1; }

// Two cells (values, each bare or under a tag) compared as simple compares
// them: by kind, then by value, then by the tags' names; 2 where either is
// of another form (the general walk decides then).
int cell_pair(const Tabment& p, const Tabment& q) {
  if (p.node() == q.node()) return 0;
  const tbt_kind k = p.kind();
  if (k != q.kind()) return k < q.kind() ? -1 : 1;
  if (k == tbt_kind::El_tab) {
    const int c = cmp_value(p.el(), q.el());
    return c == 0 ? 0 : sign_of_cmp(c);
  }
  if (k != tbt_kind::Tag0) return 2;
  const Tabment& u = p.tag_tbt();
  const Tabment& v = q.tag_tbt();
  if (u.kind() != tbt_kind::El_tab || v.kind() != tbt_kind::El_tab) return 2;
  if (u.node() != v.node()) {
    const int c = cmp_value(u.el(), v.el());
    if (c != 0) return sign_of_cmp(c);
  }
  // Two numbers of names tell them apart; names without one are compared.
  const uint16_t np = p.tag_name_no();
  if (np != 0 && np == q.tag_name_no()) return 0;
  const int c = cmp_text(p.tag_name(), q.tag_name());
  return c == 0 ? 0 : sign_of_cmp(c);
}

// Two tuples of cells compared as simple compares them: the first pair of
// cells that differs decides; 2 where a pair of components is of another
// form.
int cell_rows(const Tabment& a, const Tabment& b) {
  const auto& x = a.tuple();
  const auto& y = b.tuple();
  const std::size_t n = std::min(x.size(), y.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int c = cell_pair(x[i], y[i]);
    if (c != 0) return c;
  }
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  return 0;
}

int order(const Tabment& a, const Tabment& b, int depth) {
  // Two elements, the common case of set and bag insertion.
  if (a.kind() == tbt_kind::El_tab && b.kind() == tbt_kind::El_tab)
    return a.node() == b.node() ? 0 : cmp_value(a.el(), b.el());
  // Two rows of cells, the common case of a table's rows, or two cells
  // (a key of one column).
  if (a.node() != b.node() && depth <= cell_rows_depth) {
    const tbt_kind k = a.kind();
    if (k == b.kind() && (k == tbt_kind::Tuple_t || k == tbt_kind::Tag0)) {
      const int c = k == tbt_kind::Tuple_t ? cell_rows(a, b) : cell_pair(a, b);
      if (c != 2) return c;
    }
  }
  switch (simple(a, b, depth)) {
    case Equal: return 0;
    case Less: return -1;
    case Greater: return 1;
    default: return deep(a, b, depth);
  }
}

void elements_into(std::vector<Tabment>& out, const tab_tree& t) {
  if (!t) return;
  elements_into(out, t->left);
  out.push_back(t->elem);
  elements_into(out, t->right);
}

}  // namespace

// ---- the Tabment order ----------------------------------------------------------

int cmp_tabment(const Tabment& a, const Tabment& b) { return order(a, b, 0); }
int cmp_tabment_simple(const Tabment& a, const Tabment& b) { return simple(a, b, 0); }
int cmp_tabment_deep(const Tabment& a, const Tabment& b) { return deep(a, b, 0); }

int cmp_normalise_pervasive(int c) {
  if (c < 0) return Less;
  if (c > 0) return Greater;
  return Equal;
}

void tabc_iter2(const std::function<void(const Tabment&, const Tabment&)>& f, const tabc& a,
                const tabc& b) {
  if (a.kind() == tabc_kind::Empty_c && b.kind() == tabc_kind::Empty_c) return;
  if (a.kind() == tabc_kind::One_c && b.kind() == tabc_kind::One_c) {
    f(a.one(), b.one());
    return;
  }
  if (!walkable(a) || !walkable(b)) throw Types::Invalid_argument("tabc_iter2");
  Cursor x(a);
  Cursor y(b);
  for (;;) {
    const Tabment* p = x.next();
    const Tabment* q = y.next();
    if (p == nullptr && q == nullptr) return;
    if (p == nullptr || q == nullptr) throw Types::Invalid_argument("tabc_iter2");
    f(*p, *q);
  }
}

int64_t tabc_len(const tabc& c) {
  switch (c.kind()) {
    case tabc_kind::Empty_c: return 0;
    case tabc_kind::One_c: return 1;
    case tabc_kind::List_c: {
      // The count alone: a list made on first use stays unmade.
      const int64_t n = c.list_count();
      if (n <= 1) Types::assert_failure("core/types/cmp_tab");
      return n;
    }
    case tabc_kind::Tree_c: return c.tree_count();  // a tree made on first use stays unmade
  }
  return 0;
}

std::vector<Tabment> elements_aux(std::vector<Tabment> acc, const tab_tree& t) {
  std::vector<Tabment> out;
  elements_into(out, t);
  out.insert(out.end(), std::make_move_iterator(acc.begin()), std::make_move_iterator(acc.end()));
  return out;
}

std::vector<Tabment> elements(const tab_tree& t) {
  std::vector<Tabment> out;
  elements_into(out, t);
  return out;
}

std::vector<Tabment> celements(const ctree& c) {
  std::vector<Tabment> out;
  out.reserve(static_cast<std::size_t>(std::max<int64_t>(c.count, 0)));
  elements_into(out, c.tree);
  return out;
}

void elements_rev_ar(std::vector<Tabment>& ar, const tab_tree& t) {
  std::size_t i = ar.size();
  Cursor walk(Types::Tree_c(ctree{0, Types::Set, t}));
  for (const Tabment* x = walk.next(); x != nullptr; x = walk.next()) {
    if (i == 0) Raise::index_out_of_bounds();
    ar[--i] = *x;
  }
  if (i != 0) Types::assert_failure("core/types/cmp_tab");
}

std::vector<Tabment> celements_ar(const ctree& c) {
  std::vector<Tabment> ar(static_cast<std::size_t>(std::max<int64_t>(c.count, 0)));
  std::size_t i = 0;
  Cursor walk(Types::Tree_c(c));
  for (const Tabment* x = walk.next(); x != nullptr; x = walk.next()) {
    if (i >= ar.size()) Raise::index_out_of_bounds();
    ar[i++] = *x;
  }
  if (i != ar.size()) Types::assert_failure("core/types/cmp_tab");
  return ar;
}

namespace {

void ppflat_into(std::string& out, const Tabment& t, int depth) {
  Types::check_depth(depth, "ppflat");
  switch (t.kind()) {
    case tbt_kind::Empty_t: out += "_"; return;
    case tbt_kind::El_tab: {
      const value& v = t.el();
      switch (v.kind()) {
        case value_kind::Int_v: out += itext(v.as_int()); return;
        case value_kind::Float_v: out += ftext(v.as_float()) + "f"; return;
        case value_kind::String_v: out += "\"" + v.as_text() + "\""; return;
        case value_kind::Stringi_v: out += "'" + v.as_text() + "'"; return;
        default: out += "v_"; return;
      }
    }
    case tbt_kind::Tuple_t:
      out += "[";
      for (const Tabment& x : t.tuple()) {
        ppflat_into(out, x, depth + 1);
        out += ";";
      }
      out += "]";
      return;
    case tbt_kind::Coll_t: out += "{}"; return;
    case tbt_kind::Alternate_t: out += "t_"; return;
    case tbt_kind::Tag0:
      out += "<" + t.tag_name() + ">(";
      ppflat_into(out, t.tag_tbt(), depth + 1);
      out += ")";
      return;
  }
}

}  // namespace

std::string ppflat(const Tabment& t) {
  std::string out;
  ppflat_into(out, t, 0);
  return out;
}

// ---- the value order --------------------------------------------------------------

int cmp_value(const value& a, const value& b) {
  // Two texts (the keys of most tables), told by their words: an order
  // number on either side orders both as order numbers; two words byte by
  // byte; else folded.
  namespace vw = Types::value_word;
  if ((a.word() & vw::tag_mask) == vw::text_tag && (b.word() & vw::tag_mask) == vw::text_tag) {
    const value_kind ka = a.kind();
    const value_kind kb = b.kind();
    const std::string& x = a.as_text();
    const std::string& y = b.as_text();
    if (ka == value_kind::Onr_v || kb == value_kind::Onr_v) return cmp_onr_total(x, y);
    return ka == value_kind::Stringi_v && kb == value_kind::Stringi_v
               ? cmp_alike<false>(x.data(), x.size(), y.data(), y.size())
               : cmp_alike<true>(x.data(), x.size(), y.data(), y.size());
  }
  const value_kind ka = a.kind();
  const value_kind kb = b.kind();
  if (ka == value_kind::Int_v && kb == value_kind::Int_v) return Strint::compare(a.as_int(), b.as_int());
  const auto by_kind = [&] { return cmp_plain(ka, kb); };
  switch (ka) {
    case value_kind::Bar: return kb == value_kind::Bar ? 0 : -1;
    case value_kind::Int_v:
      switch (kb) {
        case value_kind::Int_v: return Strint::compare(a.as_int(), b.as_int());
        case value_kind::Float_v: return -cmp_float_fraction(b.as_float(), a.as_int(), Strint::one());
        case value_kind::Ratio_v:
          return Strint::compare(Strint::mul_any(a.as_int(), b.as_ratio().den), b.as_ratio().num);
        case value_kind::String_v: return cmp_text(itext(a.as_int()), b.as_text());
        case value_kind::Stringi_v: return cmp_bytes(itext(a.as_int()), b.as_text(), false, true);
        case value_kind::Onr_v: return cmp_onr_total(itext(a.as_int()), b.as_text());
        default: return by_kind();
      }
    case value_kind::Float_v:
      // NaN's text, against texts, words and order numbers, is one before
      // every text: NaN stays below every value but the bar, as it is below
      // every number, and equals no text (not even "nan").
      if (std::isnan(a.as_float()) && is_text_kind(kb)) return -1;
      switch (kb) {
        case value_kind::Int_v: return cmp_float_fraction(a.as_float(), b.as_int(), Strint::one());
        case value_kind::Float_v: return cmp_float(a.as_float(), b.as_float());
        case value_kind::Ratio_v: return cmp_float_fraction(a.as_float(), b.as_ratio().num, b.as_ratio().den);
        case value_kind::String_v: return cmp_text(ftext(a.as_float()), b.as_text());
        case value_kind::Stringi_v: return cmp_bytes(ftext(a.as_float()), b.as_text(), false, true);
        case value_kind::Onr_v: return cmp_onr_total(ftext(a.as_float()), b.as_text());
        default: return by_kind();
      }
    case value_kind::Ratio_v: {
      const Types::ratio& r = a.as_ratio();
      switch (kb) {
        case value_kind::Int_v: return Strint::compare(r.num, Strint::mul_any(b.as_int(), r.den));
        case value_kind::Float_v: return -cmp_float_fraction(b.as_float(), r.num, r.den);
        case value_kind::Ratio_v: {
          const Types::ratio& s = b.as_ratio();
          return Strint::compare(Strint::mul_any(r.num, s.den), Strint::mul_any(s.num, r.den));
        }
        default: return by_kind();
      }
    }
    case value_kind::Bool_v:
      if (kb == value_kind::Bool_v) return cmp_plain(a.as_bool(), b.as_bool());
      return by_kind();
    case value_kind::String_v:
      if (kb == value_kind::Float_v && std::isnan(b.as_float())) return 1;
      switch (kb) {
        case value_kind::Int_v: return cmp_text(a.as_text(), itext(b.as_int()));
        case value_kind::Float_v: return cmp_text(a.as_text(), ftext(b.as_float()));
        case value_kind::String_v:
        case value_kind::Stringi_v: return cmp_folded(a.as_text(), b.as_text());
        case value_kind::Onr_v: return cmp_onr_total(a.as_text(), b.as_text());
        default: return by_kind();
      }
    case value_kind::Stringi_v:
      if (kb == value_kind::Float_v && std::isnan(b.as_float())) return 1;
      switch (kb) {
        case value_kind::Int_v: return cmp_bytes(a.as_text(), itext(b.as_int()), true, false);
        case value_kind::Float_v: return cmp_bytes(a.as_text(), ftext(b.as_float()), true, false);
        case value_kind::String_v: return cmp_folded(a.as_text(), b.as_text());
        case value_kind::Stringi_v: return cmp_text(a.as_text(), b.as_text());
        case value_kind::Onr_v: return cmp_onr_total(a.as_text(), b.as_text());
        default: return by_kind();
      }
    case value_kind::Onr_v:
      if (kb == value_kind::Float_v && std::isnan(b.as_float())) return 1;
      switch (kb) {
        case value_kind::Int_v: return cmp_onr_total(a.as_text(), itext(b.as_int()));
        case value_kind::Float_v: return cmp_onr_total(a.as_text(), ftext(b.as_float()));
        case value_kind::String_v:
        case value_kind::Stringi_v:
        case value_kind::Onr_v: return cmp_onr_total(a.as_text(), b.as_text());
        default: return by_kind();
      }
  }
  return 0;
}

int cmp_float_fraction(double f, const Strint::t& num, const Strint::t& den) {
  const int den_sign = sign_of(den);
  if (den_sign == 0) {
    const int num_sign = sign_of(num);
    return cmp_float(f, num_sign > 0 ? HUGE_VAL : num_sign < 0 ? -HUGE_VAL : std::nan(""));
  }
  if (std::isnan(f)) return -1;
  if (std::isinf(f)) return f > 0 ? 1 : -1;
  // An integer of at most 53 bits is a float exactly: the common case.
  constexpr int64_t exact_limit = int64_t{1} << 53;
  int64_t small = 0;
  if (den_sign > 0 && Strint::inline_value(den, small) && small == 1 && Strint::inline_value(num, small) &&
      small >= -exact_limit && small <= exact_limit)
    return cmp_float(f, static_cast<double>(small));
  // f = m · 2^e with an integer m, and f - num/den has the sign of
  // m · 2^e · |den| - num · sign(den).
  int e = 0;
  const double fraction = std::frexp(f, &e);
  const auto m = static_cast<int64_t>(std::ldexp(fraction, 53));
  const int64_t shift = int64_t{e} - 53;
  const Strint::t left = Strint::mul_any(Strint::of_int(m), Strint::abs(den));
  const Strint::t right = den_sign > 0 ? num : Strint::inv(num);
  if (shift >= 0) return Strint::compare(Strint::mul_any(left, power_of_two(shift)), right);
  return Strint::compare(left, Strint::mul_any(right, power_of_two(-shift)));
}

int cmp_onr(const std::string& a, const std::string& b) {
  if (a.empty() && b.empty()) return 0;
  if (a.empty()) return -1;
  if (b.empty()) return 1;
  const std::vector<int64_t> x = onr_parts(drop_final_point(a), "kein ONR-Wort (1)");
  const std::vector<int64_t> y = onr_parts(drop_final_point(b), "kein ONR-Wort (2)");
  return cmp_onr_parts(x, y);
}

int cmp_onr_total(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return cmp_plain(!a.empty(), !b.empty());
  const std::optional<std::vector<int64_t>> x = read_onr_parts(drop_final_point(a));
  const std::optional<std::vector<int64_t>> y = read_onr_parts(drop_final_point(b));
  if (x && y) return cmp_onr_parts(*x, *y);
  if (x || y) return x ? -1 : 1;
  return cmp_text(a, b);
}

std::vector<std::string> split_str(const std::string& s) {
  std::vector<std::string> out;
  std::size_t from = 0;
  for (;;) {
    const std::size_t dot = s.find('.', from);
    if (dot == std::string::npos) {
      out.push_back(s.substr(from));
      return out;
    }
    if (s.back() == '.') {
      out.push_back(s.substr(from, s.size() - 1 - from));
      return out;
    }
    out.push_back(s.substr(from, dot - from));
    from = dot + 1;
  }
}

std::string str_of_value(const value& v) {
  switch (v.kind()) {
    case value_kind::Bar: return "|";
    case value_kind::Int_v: return itext(v.as_int());
    case value_kind::Float_v: return ftext(v.as_float());
    case value_kind::Ratio_v: return itext(v.as_ratio().num) + "/" + itext(v.as_ratio().den);
    case value_kind::Bool_v: return v.as_bool() ? "si" : "no";
    case value_kind::String_v:
    case value_kind::Stringi_v:
    case value_kind::Onr_v: return v.as_text();
  }
  return {};
}

int cmp_v(const value& a, const value& b) {
  const value_kind ka = a.kind();
  const value_kind kb = b.kind();
  const auto is = [](value_kind k, std::initializer_list<value_kind> ks) {
    for (value_kind x : ks)
      if (k == x) return true;
    return false;
  };
  const auto at_most = [](bool le) { return le ? -1 : 1; };
  if (ka == value_kind::Int_v && kb == value_kind::Int_v)
    return at_most(Strint::compare(a.as_int(), b.as_int()) <= 0);
  if (ka == value_kind::Int_v && kb == value_kind::Float_v)
    return at_most(cmp_float_fraction(b.as_float(), a.as_int(), Strint::one()) >= 0);
  if (ka == value_kind::Float_v && kb == value_kind::Int_v)
    return at_most(!std::isnan(a.as_float()) && cmp_float_fraction(a.as_float(), b.as_int(), Strint::one()) <= 0);
  if (ka == value_kind::Float_v && kb == value_kind::Float_v) {
    const double x = a.as_float();
    const double y = b.as_float();
    if (x < y) return -1;
    if (x == y) return 0;
    return 1;
  }
  if (ka == value_kind::Bool_v && kb == value_kind::Bool_v) return a.as_bool() == b.as_bool() ? 0 : 1;
  const std::initializer_list<value_kind> texts{value_kind::String_v, value_kind::Stringi_v};
  if (is(ka, texts) && is(kb, texts)) return cmp_folded(a.as_text(), b.as_text());
  if (ka == value_kind::Stringi_v && kb == value_kind::Int_v)
    return cmp_bytes(a.as_text(), itext(b.as_int()), true, false);
  if (ka == value_kind::Int_v && kb == value_kind::Stringi_v)
    return cmp_bytes(itext(a.as_int()), b.as_text(), false, true);
  const std::initializer_list<value_kind> onr_partners{value_kind::Int_v, value_kind::Float_v,
                                                       value_kind::String_v, value_kind::Stringi_v};
  if (kb == value_kind::Onr_v && is(ka, onr_partners)) return cmp_value(a, b);
  if (ka == value_kind::Onr_v && is(kb, onr_partners)) return cmp_value(a, b);
  if (ka == value_kind::Bar && kb == value_kind::Bar) return 0;
  return cmp_folded(str_of_value(a), str_of_value(b));
}

}  // namespace Cmp_tab
