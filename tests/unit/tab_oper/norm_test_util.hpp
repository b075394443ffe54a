// Builders and short texts of schemes and Tabments for the tests of the
// Tab_oper walks. Texts: "_" for Empty_t, values as 3, 2.5, 1/2, "text",
// 'word', #1.2 (order number), si/no, |; tuples [a; b]; collections
// Set(ZAHL){a; b}; alternates <ZAHL | TEXT>(x); tags name:x. Schemes: E,
// MIXE, MIX, names, Set(ZAHL), [a; b], <a | b>.
#pragma once

#include <pthread.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/types/tab_tree.hpp"
#include "core/types/types.hpp"
#include "core/types/contents.hpp"
#include "core/value/value_text.hpp"
#include "core/types/velk_int.hpp"

#include "../test_builders.hpp"

namespace tab_test {

using namespace Types;

inline Tabment Z(int64_t n) { return El_tab(Int_v(Velk_int::big_int_of_int(n))); }
inline Tabment Zs(const std::string& digits) { return El_tab(Int_v(Velk_int::big_int_of_string(digits))); }
inline Tabment P(double f) { return El_tab(Float_v(f)); }
inline Tabment R(int64_t n, int64_t d) {
  return El_tab(Ratio_v(Velk_int::big_int_of_int(n), Velk_int::big_int_of_int(d)));
}
inline Tabment Txt(const std::string& s) { return El_tab(String_v(s)); }
inline Tabment W(const std::string& s) { return El_tab(Stringi_v(s)); }
inline Tabment O(const std::string& s) { return El_tab(Onr_v(s)); }
inline Tabment Bo(bool b) { return El_tab(Bool_v(b)); }
inline Tabment Br() { return El_tab(Bar); }
inline Tabment Tu(std::vector<Tabment> l) { return Tuple_t(std::move(l)); }
inline Tabment Tg(const std::string& n, Tabment x) { return Tag0(n, std::move(x)); }
inline Tabment Al(std::vector<scheme> sl, Tabment x) { return Alternate_t(std::move(sl), std::move(x)); }
// A collection whose contents keep the given order (list form for two or more).
inline Tabment Li(collsym c, scheme s, std::vector<Tabment> l) {
  return Coll_t(c, std::move(s), Types_util::tablist_to_tabcontainer(std::move(l)));
}
inline Tabment Li(scheme s, std::vector<Tabment> l) { return Li(List, std::move(s), std::move(l)); }
// A set or bag in tree form.
inline Tabment Tr(collsym c, scheme s, const std::vector<Tabment>& l) {
  const ctree t = c == Set ? Tab_tree::list_to_ctree(l, c) : Tab_tree::list_to_ctree_bag(l, c);
  return Coll_t(c, std::move(s), Types_util::ctree_to_tabcont(t));
}
using test_builders::schemes::I;
inline scheme Ts(std::vector<scheme> l) { return Tuple_s(std::move(l)); }
inline scheme As(std::vector<scheme> l) { return Alternate_s(std::move(l)); }
inline scheme Cs(collsym c, scheme e) { return Coll_s(c, std::move(e)); }

using test_builders::sym_text;

inline std::string join(const std::vector<std::string>& l, const char* sep) {
  std::string r;
  for (std::size_t i = 0; i < l.size(); ++i) r += (i ? sep : "") + l[i];
  return r;
}

inline std::string str(const scheme& s) { return test_builders::scheme_text(s); }

inline std::string str(const value& v) {
  const std::string t = Value_util::string_of_value(v);
  switch (v.kind()) {
    case value_kind::String_v: return "\"" + t + "\"";
    case value_kind::Stringi_v: return "'" + t + "'";
    case value_kind::Onr_v: return "#" + t;
    default: return t;
  }
}

inline std::string str(const Tabment& t) {
  switch (t.kind()) {
    case tbt_kind::Empty_t: return "_";
    case tbt_kind::El_tab: return str(t.el());
    case tbt_kind::Tuple_t: {
      std::vector<std::string> l;
      for (const Tabment& c : t.tuple()) l.push_back(str(c));
      return "[" + join(l, "; ") + "]";
    }
    case tbt_kind::Coll_t: {
      std::vector<std::string> l;
      for (const Tabment& x : Types_util::tabc_to_array(t.coll_contents())) l.push_back(str(x));
      return std::string(sym_text(t.coll_sym())) + "(" + str(t.coll_scheme()) + "){" + join(l, "; ") + "}";
    }
    case tbt_kind::Alternate_t: {
      std::vector<std::string> l;
      for (const scheme& s : t.alt_schemes()) l.push_back(str(s));
      return "<" + join(l, " | ") + ">(" + str(t.alt_tbt()) + ")";
    }
    case tbt_kind::Tag0: return t.tag_name() + ":" + str(t.tag_tbt());
  }
  return "?";
}

// The form of collection contents: E, O, L<count> or T<count>.
inline std::string form(const Tabment& coll) {
  const tabc& c = coll.coll_contents();
  switch (c.kind()) {
    case tabc_kind::Empty_c: return "E";
    case tabc_kind::One_c: return "O";
    case tabc_kind::List_c: return "L" + std::to_string(c.list().count);
    case tabc_kind::Tree_c: return "T" + std::to_string(c.tree().count);
  }
  return "?";
}

// n Tag0 levels around x.
inline Tabment deep_tags(int n, Tabment x) {
  for (int i = 0; i < n; ++i) x = Tg("a", x);
  return x;
}

using test_builders::on_worker_stack;

// A case of an operator of two operands: a name for the report, the
// operands and the text (str) of the wanted result.
struct Op2_case {
  const char* name;
  Tabment a, b;
  const char* want;
};
using Op2 = Tabment (*)(const Tabment&, const Tabment&);

inline void check_op2(Op2 op, const std::vector<Op2_case>& cases) {
  for (const Op2_case& k : cases) EXPECT_EQ(str(op(k.a, k.b)), k.want) << k.name;
}

}  // namespace tab_test
