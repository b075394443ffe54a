// Short texts of Tabments for the tests of the scheme-tree statements, and
// builders of the Tabments they take.
#pragma once

#include <string>
#include <vector>

#include "../test_builders.hpp"
#include "core/types/types.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/segments.hpp"
#include "core/value/value_text.hpp"
#include "core/types/velk_int.hpp"

namespace tabment_text {

// A value by its text, a tag as name:content, a tuple in parentheses, a
// collection as its symbol and element scheme with its elements in
// brackets (in contents order), an alternate in angle brackets.
inline std::string text(const Types::Tabment& t) {
  using Types::tbt_kind;
  switch (t.kind()) {
    case tbt_kind::Empty_t: return "E";
    case tbt_kind::El_tab: return Value_util::string_of_value(t.el());
    case tbt_kind::Tuple_t: {
      std::string r = "(";
      for (size_t i = 0; i < t.tuple().size(); ++i) r += (i > 0 ? ", " : "") + text(t.tuple()[i]);
      return r + ")";
    }
    case tbt_kind::Coll_t: {
      std::string r = std::string(test_builders::sym_text(t.coll_sym())) + "{" +
                      test_builders::scheme_text(t.coll_scheme()) + "}[";
      bool first = true;
      Types_util::tabc_iter(
          [&](const Types::Tabment& x) {
            r += (first ? "" : ", ") + text(x);
            first = false;
          },
          t.coll_contents());
      return r + "]";
    }
    case tbt_kind::Alternate_t: return "<" + text(t.alt_tbt()) + ">";
    case tbt_kind::Tag0: return t.tag_name() + ":" + text(t.tag_tbt());
  }
  return "?";
}

inline Types::Tabment Z(int64_t n) { return Types::El_tab(Types::Int_v(Velk_int::big_int_of_int(n))); }
inline Types::Tabment W(const std::string& s) { return Types::El_tab(Types::Stringi_v(s)); }
inline Types::Tabment G(const std::string& name, Types::Tabment t) { return Types::Tag0(name, std::move(t)); }
inline Types::Tabment U(std::vector<Types::Tabment> l) { return Types::Tuple_t(std::move(l)); }
// A collection built as the readers build one (sets merge, lists keep order).
inline Types::Tabment coll(Types::collsym c, const Types::scheme& s, std::vector<Types::Tabment> l) {
  return Scheme_util::tbtl2tbt(c, s, l);
}

}  // namespace tabment_text
