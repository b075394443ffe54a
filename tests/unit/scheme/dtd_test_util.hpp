// Builders and short texts of schemes, Tabments and rule lists for the tests
// of the scheme and dtd functions. The texts: E (nothing), MIXE, MIX, a name,
// a collection as its symbol and element in parentheses (Set(ZAHL)), a tuple
// as [a; b], an alternative as <a | b>; Tabments likewise, with tags as
// name:x and values as their texts.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "core/types/strint.hpp"
#include "core/types/types.hpp"

#include "../test_builders.hpp"

namespace dtd_test {

using namespace Types;

using test_builders::schemes::A;
using test_builders::schemes::C;
using test_builders::schemes::I;
using test_builders::schemes::T;

using test_builders::sym_text;

inline std::string str(const scheme& s) { return test_builders::scheme_text(s); }

inline std::string str(const std::vector<scheme>& l) {
  std::string r = "{";
  for (std::size_t i = 0; i < l.size(); ++i) r += (i > 0 ? ", " : "") + str(l[i]);
  return r + "}";
}

inline std::string str(const std::vector<std::string>& l) {
  std::string r;
  for (std::size_t i = 0; i < l.size(); ++i) r += (i > 0 ? " " : "") + l[i];
  return r;
}

inline std::string str(const dtd& d) {
  std::string r;
  for (const auto& [n, s] : d) r += n + " ! " + str(s) + "\n";
  return r;
}

// ---------------------------------------------------------------- Tabments

inline Tabment zahl(const std::string& digits) { return El_tab(Int_v(Strint::strint_of_string(digits))); }
inline Tabment pzahl(double f) { return El_tab(Float_v(f)); }
inline Tabment text(const std::string& s) { return El_tab(String_v(s)); }
inline Tabment tag(const std::string& n, Tabment t) { return Tag0(n, std::move(t)); }
inline Tabment tup(std::vector<Tabment> l) { return Tuple_t(std::move(l)); }

inline tab_tree balanced(const std::vector<Tabment>& l, std::size_t lo, std::size_t hi) {
  return test_builders::balanced_tree(l, lo, hi);
}

// Contents of the elements in the given order: a list for the list symbols,
// otherwise a balanced tree whose in-order walk gives that order.
inline tabc contents(collsym c, const std::vector<Tabment>& l) {
  if (l.empty()) return Empty_c;
  if (l.size() == 1) return One_c(l.front());
  if (c == List || c == List_minus || c == Any || c == S1) {
    return List_c(clist{static_cast<int64_t>(l.size()), l});
  }
  return Tree_c(ctree{static_cast<int64_t>(l.size()), c, balanced(l, 0, l.size())});
}

inline Tabment coll(collsym c, scheme s, const std::vector<Tabment>& l) {
  return Coll_t(c, std::move(s), contents(c, l));
}

inline std::string str(const Tabment& t);

inline std::string str(const std::vector<Tabment>& l) {
  std::string r = "{";
  for (std::size_t i = 0; i < l.size(); ++i) r += (i > 0 ? ", " : "") + str(l[i]);
  return r + "}";
}

inline std::vector<Tabment> elems_of(const tabc& c) {
  switch (c.kind()) {
    case tabc_kind::Empty_c: return {};
    case tabc_kind::One_c: return {c.one()};
    case tabc_kind::List_c: return c.list().elems;
    case tabc_kind::Tree_c: {
      std::vector<Tabment> out;
      std::vector<const tree_detail::Node*> stack;
      const tree_detail::Node* n = c.tree().tree.get();
      while (n || !stack.empty()) {
        while (n) {
          stack.push_back(n);
          n = n->left.get();
        }
        n = stack.back();
        stack.pop_back();
        out.push_back(n->elem);
        n = n->right.get();
      }
      return out;
    }
  }
  return {};
}

inline std::string str(const value& v) {
  switch (v.kind()) {
    case value_kind::Int_v: return Strint::string_of_strint(v.as_int());
    case value_kind::Float_v: return std::to_string(v.as_float());
    case value_kind::String_v: return "\"" + v.as_text() + "\"";
    default: return "v";
  }
}

inline std::string str(const Tabment& t) {
  switch (t.kind()) {
    case tbt_kind::Empty_t: return "E";
    case tbt_kind::El_tab: return str(t.el());
    case tbt_kind::Tuple_t: {
      std::string r = "[";
      for (std::size_t i = 0; i < t.tuple().size(); ++i) r += (i > 0 ? "; " : "") + str(t.tuple()[i]);
      return r + "]";
    }
    case tbt_kind::Coll_t:
      return std::string(sym_text(t.coll_sym())) + "(" + str(t.coll_scheme()) + ")" +
             str(elems_of(t.coll_contents()));
    case tbt_kind::Alternate_t: return "<" + str(t.alt_schemes()) + " " + str(t.alt_tbt()) + ">";
    case tbt_kind::Tag0: return t.tag_name() + ":" + str(t.tag_tbt());
  }
  return "?";
}

}  // namespace dtd_test
