// Readable texts of values for the number tests: the constructor and its
// contents, so that a table row compares kind and contents in one string.
#pragma once

#include <cstdio>
#include <string>

#include "../test_builders.hpp"
#include "core/types/strint.hpp"
#include "core/types/types.hpp"
#include "core/types/velk_int.hpp"

namespace numbers_test {

inline Types::value I(const std::string& s) { return Types::Int_v(Velk_int::big_int_of_string(s)); }
inline Types::value F(double x) { return Types::Float_v(x); }
inline Types::value R(const std::string& n, const std::string& d) {
  return Types::Ratio_v(Velk_int::big_int_of_string(n), Velk_int::big_int_of_string(d));
}

inline std::string show(const Types::value& v) {
  using K = Types::value_kind;
  switch (v.kind()) {
    case K::Bar:
      return "Bar";
    case K::Int_v:
      return "Int " + Strint::string_of_strint(v.as_int());
    case K::Float_v: {
      char buf[40];
      std::snprintf(buf, sizeof buf, "Float %.17g", v.as_float());
      return buf;
    }
    case K::Ratio_v:
      return "Ratio " + Strint::string_of_strint(v.as_ratio().num) + "/" +
             Strint::string_of_strint(v.as_ratio().den);
    case K::Bool_v:
      return v.as_bool() ? "Bool si" : "Bool no";
    case K::String_v:
      return "Text " + v.as_text();
    case K::Stringi_v:
      return "Wort " + v.as_text();
    case K::Onr_v:
      return "Onr " + v.as_text();
  }
  return "?";
}

inline std::string show(const Types::ratio& r) {
  return Strint::string_of_strint(r.num) + "/" + Strint::string_of_strint(r.den);
}

// The text of the failure f raises, prefixed by its kind; "no failure" when
// it returns.
template <class F>
std::string failure_of(F&& f) {
  return test_builders::kind_and_text_of_failure(f);
}

}  // namespace numbers_test
