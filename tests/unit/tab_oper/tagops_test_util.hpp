// Short builders for the Tabments the tag, selection and matrix tests write
// out, and a one-line text of a Tabment that shows value kinds, tags,
// collection symbols and element schemes, so that a test compares all of
// them in one string.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "../test_builders.hpp"
#include "core/types/types.hpp"
#include "core/types/contents.hpp"
#include "core/value/value_text.hpp"
#include "core/types/velk_int.hpp"

namespace tagops_test {

using Types::Tabment;

inline Tabment Z(int64_t n) { return Types::El_tab(Types::Int_v(Velk_int::big_int_of_int(n))); }
inline Tabment Zs(const std::string& digits) {
  return Types::El_tab(Types::Int_v(Velk_int::big_int_of_string(digits)));
}
inline Tabment F(double x) { return Types::El_tab(Types::Float_v(x)); }
inline Tabment R(int64_t n, int64_t d) {
  return Types::El_tab(Types::Ratio_v(Velk_int::big_int_of_int(n), Velk_int::big_int_of_int(d)));
}
inline Tabment Tx(const std::string& s) { return Types::El_tab(Types::String_v(s)); }
inline Tabment W(const std::string& s) { return Types::El_tab(Types::Stringi_v(s)); }
inline Tabment B(bool b) { return Types::El_tab(Types::Bool_v(b)); }
inline Tabment T(std::vector<Tabment> l) { return Types::Tuple_t(std::move(l)); }
inline Tabment G(const std::string& n, Tabment x) { return Types::Tag0(n, std::move(x)); }
// The name operand: the tagged empty Tabment.
inline Tabment N(const std::string& n) { return Types::Tag0(n, Types::Empty_t); }
// A collection of symbol c, element scheme s, elements in list form.
inline Tabment C(Types::collsym c, Types::scheme s, std::vector<Tabment> l) {
  return Types::Coll_t(c, std::move(s), Types_util::tablist_to_tabcontainer(std::move(l)));
}
// A collection whose elements are held in tree form (given ascending).
inline Tabment Ct(Types::collsym c, Types::scheme s, const std::vector<Tabment>& l) {
  Types::ctree r;
  r.count = static_cast<int64_t>(l.size());
  r.cs = c;
  r.tree = test_builders::balanced_tree(l, 0, l.size());
  return Types::Coll_t(c, std::move(s), Types::Tree_c(std::move(r)));
}

// _ for Empty_t; integers as digits, floats with an "f", ratios n/d, TEXT
// in double quotes, WORT in single quotes, booleans si/no; (a, b) tuples;
// n(x) tags; Sym<scheme>[a; b] collections; Alt<s | s>{x} alternates.
inline std::string show(const Tabment& t) {
  using Types::tbt_kind;
  using Types::value_kind;
  switch (t.kind()) {
    case tbt_kind::Empty_t: return "_";
    case tbt_kind::El_tab: {
      const std::string s = Value_util::string_of_value(t.el());
      switch (t.el().kind()) {
        case value_kind::Float_v: return s + "f";
        case value_kind::String_v: return "\"" + s + "\"";
        case value_kind::Stringi_v: return "'" + s + "'";
        default: return s;
      }
    }
    case tbt_kind::Tuple_t: {
      std::string r = "(";
      for (std::size_t i = 0; i < t.tuple().size(); ++i) r += (i ? ", " : "") + show(t.tuple()[i]);
      return r + ")";
    }
    case tbt_kind::Tag0: return t.tag_name() + "(" + show(t.tag_tbt()) + ")";
    case tbt_kind::Alternate_t: {
      std::string r = "Alt<";
      for (std::size_t i = 0; i < t.alt_schemes().size(); ++i)
        r += (i ? " | " : "") + test_builders::scheme_text(t.alt_schemes()[i]);
      return r + ">{" + show(t.alt_tbt()) + "}";
    }
    case tbt_kind::Coll_t: {
      std::string r = std::string(test_builders::sym_text(t.coll_sym())) + "<" +
                      test_builders::scheme_text(t.coll_scheme()) + ">[";
      bool first = true;
      Types_util::tabc_iter(
          [&](const Tabment& x) {
            r += (first ? "" : "; ") + show(x);
            first = false;
          },
          t.coll_contents());
      return r + "]";
    }
  }
  return "?";
}

}  // namespace tagops_test
