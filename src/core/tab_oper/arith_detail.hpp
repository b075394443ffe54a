// Pieces that the value operators of this unit share (addition, the other
// operators of two operands, comparison, aggregates, statistics, type
// conversion): small value builders and tests, and the column counts that
// the vector extensions use to lay an element tuple over a structure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/tab_oper/compare.hpp"
#include "core/tab_oper/counts.hpp"
#include "core/types/strint.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/types/velk_int.hpp"

namespace Tab_oper::detail {

// ------------------------------------------------------------ small pieces

inline Types::Tabment int_el(Strint::t n) { return Types::El_tab(Types::Int_v(std::move(n))); }
inline Types::Tabment float_el(double f) { return Types::El_tab(Types::Float_v(f)); }
inline Types::Tabment ratio_el(Strint::t n, Strint::t d) {
  return Types::El_tab(Types::Ratio_v(std::move(n), std::move(d)));
}

// ZAHL 0 and ZAHL 1.
inline const Types::Tabment& zahl0() {
  static const Types::Tabment t = int_el(Strint::zero());
  return t;
}
inline const Types::Tabment& zahl1() {
  static const Types::Tabment t = int_el(Strint::one());
  return t;
}

// RATIO 0/1.
inline const Types::Tabment& ratio01() {
  static const Types::Tabment t = ratio_el(Strint::zero(), Strint::one());
  return t;
}

// ------------------------------------------------- size of exact integers

// The most decimal digits that an integer (or a numerator or denominator)
// made by multiplication or power may have. A longer one would take
// seconds in one step that no limit of the run can cut: the product
// itself, and writing its digits as text.
inline constexpr int64_t max_int_digits = 1000000;
// "<what>: Ergebnis zu gross (mehr als 1000000 Ziffern)".
[[noreturn]] void too_many_digits(const char* what);
// a * b; Fehler too_many_digits (what) when the product would have more
// than max_int_digits digits, found out before it is computed.
Strint::t checked_mul(const Strint::t& a, const Strint::t& b, const char* what = "Multiplikation");
// x to the power y >= 0; Fehler too_many_digits (what) when the power would
// have more than max_int_digits digits, found out before it is computed (x^y
// has floor (y * log10 |x|) + 1 digits).
Strint::t checked_pot(const Strint::t& x, const Strint::t& y, const char* what = "Potenz (hoch)");

inline bool is_zero_int(const Strint::t& n) { return Strint::compare(n, Strint::zero()) == 0; }
inline bool is_neg_int(const Strint::t& n) { return Strint::compare(n, Strint::zero()) < 0; }

// The double that an integer value becomes beside a float (what its
// conversion to PZAHL gives) when that double holds it exactly: a machine
// integer of at most 2^53 in magnitude; none for any other, which takes the
// conversion.
inline std::optional<double> exact_double(const Types::value& v) {
  int64_t n = 0;
  constexpr int64_t exact = int64_t{1} << 53;
  if (v.kind() != Types::value_kind::Int_v || !Strint::inline_value(v.as_int(), n) || n < -exact ||
      n > exact)
    return std::nullopt;
  return static_cast<double>(n);
}

inline bool is_number(Types::value_kind k) {
  return k == Types::value_kind::Int_v || k == Types::value_kind::Float_v ||
         k == Types::value_kind::Ratio_v;
}

// The texts: TEXT, WORT and ONR.
inline bool is_text_like(Types::value_kind k) {
  return k == Types::value_kind::String_v || k == Types::value_kind::Stringi_v ||
         k == Types::value_kind::Onr_v;
}

inline bool el_of(const Types::Tabment& t, Types::value_kind k) {
  return t.kind() == Types::tbt_kind::El_tab && t.el().kind() == k;
}

// The Tabment below every tag of t.
inline const Types::Tabment& untag(const Types::Tabment& t) {
  const Types::Tabment* x = &t;
  while (x->kind() == Types::tbt_kind::Tag0) x = &x->tag_tbt();
  return *x;
}

// An integer as a float, through the 63-bit machine integer.
inline double machine_float(const Strint::t& n) {
  return static_cast<double>(Velk_int::int_of_big_int(n));
}

// A collection of strokes, whatever its symbol.
inline bool is_bar_coll(const Types::Tabment& t) {
  if (t.kind() != Types::tbt_kind::Coll_t) return false;
  const Types::scheme& s = t.coll_scheme();
  return s.kind() == Types::scheme_kind::Inj && s.inj_name() == "BAR";
}
// A tally: a List of strokes.
inline bool is_tally(const Types::Tabment& t) {
  return is_bar_coll(t) && t.coll_sym() == Types::List;
}

// The element scheme s of a collection (an alternative scheme) widened by
// the type of the single value b.
inline Types::scheme scheme_with_value(const Types::scheme& s, const Types::Tabment& b) {
  return plus_s(s, Types::Inj(Types_util::type_v(b.el())));
}

// ------------------------------------------------------- column counts

// The dtd of a Tabment, made only when a column count meets a tag name.
class lazy_dtd {
 public:
  explicit lazy_dtd(const Types::Tabment& t) : t_(t) {}
  const Types::dtd& get() {
    if (!d_) d_ = Scheme_util::dtd_t(t_);
    return *d_;
  }

 private:
  const Types::Tabment& t_;
  std::optional<Types::dtd> d_;
};

// Whether col_anz of s looks anything up in a dtd: some name that is no
// base type name and no colour.
inline bool names_a_rule(const Types::scheme& s) {
  using Types::scheme_kind;
  std::vector<const Types::scheme*> todo{&s};
  while (!todo.empty()) {
    const Types::scheme& x = *todo.back();
    todo.pop_back();
    switch (x.kind()) {
      case scheme_kind::Inj:
        if (!Value_util::is_value_name(x.inj_name()) && x.inj_name().rfind("RGB", 0) != 0)
          return true;
        break;
      case scheme_kind::Coll_s: todo.push_back(&x.coll_elem()); break;
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s:
        for (const Types::scheme& m : x.schemes()) todo.push_back(&m);
        break;
      default: break;
    }
  }
  return false;
}

// The column count of s, under the dtd of d only when s names a rule.
inline int64_t cols_s(const Types::scheme& s, lazy_dtd& d) {
  static const Types::dtd none;
  return col_anz(s, names_a_rule(s) ? d.get() : none);
}

// The column count of a tag name under d.
inline int64_t cols_name(const std::string& n, lazy_dtd& d) {
  if (Value_util::is_value_name(n)) return 1;
  if (n.rfind("RGB", 0) == 0) return 3;
  return col_anz(Types::Inj(n), d.get());
}

// The column count of the scheme of x under d, read off the Tabment itself
// so that no scheme is built for its values and tuples.
inline int64_t cols(const Types::Tabment& x, lazy_dtd& d) {
  using Types::tbt_kind;
  if (x.kind() == tbt_kind::El_tab) return 1;
  int64_t n = 0;
  std::vector<const Types::Tabment*> todo{&x};
  while (!todo.empty()) {
    const Types::Tabment& y = *todo.back();
    todo.pop_back();
    switch (y.kind()) {
      case tbt_kind::Empty_t: break;
      case tbt_kind::El_tab: n += 1; break;
      case tbt_kind::Tuple_t:
        // Components are counted from the first on, as the scheme's are.
        for (auto it = y.tuple().rbegin(); it != y.tuple().rend(); ++it) todo.push_back(&*it);
        break;
      case tbt_kind::Coll_t: n += cols_s(y.coll_scheme(), d); break;
      case tbt_kind::Tag0: n += cols_name(y.tag_name(), d); break;
      case tbt_kind::Alternate_t: n += cols_s(Tab_tree::type_t(y), d); break;
    }
  }
  return n;
}

}  // namespace Tab_oper::detail
