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

namespace dtd_test {

using namespace Types;

inline scheme I(const std::string& n) { return Inj(n); }
inline scheme T(std::vector<scheme> l) { return Tuple_s(std::move(l)); }
inline scheme A(std::vector<scheme> l) { return Alternate_s(std::move(l)); }
// The element scheme comes in by value and is moved on, so a nested call such as C(Set, T({I("A"),
// I("B")})) builds its parts in place and leaves nothing for the caller to hold.
inline scheme C(collsym c, scheme e) { return Coll_s(c, std::move(e)); }

inline const char* sym_text(collsym c) {
  // Indexed by the integer value of the symbol, so the order must follow the declaration of
  // collsym. A symbol added there needs its text at the same position here, or the lookup reads
  // past the end.
  static const char* const names[] = {"Set",    "Bag",       "List",      "S1",        "Any",
                                      "AnySet", "Set_minus", "Bag_minus", "List_minus"};
  return names[static_cast<int>(c)];
}

// Works by recursion, each level adding only its own brackets and separators: T({I("A"), C(Set,
// I("ZAHL"))}) becomes "[A; Set(ZAHL)]".
inline std::string str(const scheme& s) {
  switch (s.kind()) {
    case scheme_kind::Empty_s: return "E";
    case scheme_kind::Mixe_s: return "MIXE";
    case scheme_kind::Mix_s: return "MIX";
    case scheme_kind::Inj: return s.inj_name();
    case scheme_kind::Coll_s: return std::string(sym_text(s.coll_sym())) + "(" + str(s.coll_elem()) + ")";
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      const bool tup = s.kind() == scheme_kind::Tuple_s;
      std::string r = tup ? "[" : "<";
      for (std::size_t i = 0; i < s.schemes().size(); ++i) {
        if (i > 0) r += tup ? "; " : " | ";
        r += str(s.schemes()[i]);
      }
      return r + (tup ? "]" : ">");
    }
  }
  return "?";
}

inline std::string str(const std::vector<scheme>& l) {
  std::string r = "{";
  for (std::size_t i = 0; i < l.size(); ++i) r += (i > 0 ? ", " : "") + str(l[i]);
  return r + "}";
}

// Names are joined by single spaces without braces, unlike the lists of schemes and Tabments, so
// an empty list gives the empty string.
inline std::string str(const std::vector<std::string>& l) {
  std::string r;
  for (std::size_t i = 0; i < l.size(); ++i) r += (i > 0 ? " " : "") + l[i];
  return r;
}

// Every rule ends with a newline, the last one too, so an expected text needs it as well. The
// rules stand in the order in which the dtd is walked.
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

// Builds the half-open range [lo, hi) around its middle element. With four elements the root is
// l[2], l[0] and l[1] go left and l[3] goes right. The sizes of the two sides differ by at most
// one, which keeps the tree balanced.
inline tab_tree balanced(const std::vector<Tabment>& l, std::size_t lo, std::size_t hi) {
  if (lo >= hi) return tab_tree{};
  const std::size_t mid = lo + (hi - lo) / 2;
  tab_tree left = balanced(l, lo, mid);
  tab_tree right = balanced(l, mid + 1, hi);
  // A missing side counts as height 0, so a leaf has height 1 and the four-element tree has height
  // 3. The height is stored in the node and has to agree with its children.
  const int h = 1 + std::max(left ? left->height : 0, right ? right->height : 0);
  return Velk::make_rc<const tree_detail::Node>(left, l[mid], right, h);
}

// Contents of the elements in the given order: a list for the list symbols,
// otherwise a balanced tree whose in-order walk gives that order.
inline tabc contents(collsym c, const std::vector<Tabment>& l) {
  // Zero and one element have their own forms whatever the symbol is, so these two tests must come
  // before the choice between list and tree.
  if (l.empty()) return Empty_c;
  if (l.size() == 1) return One_c(l.front());
  if (c == List || c == List_minus || c == Any || c == S1) {
    return List_c(clist{static_cast<int64_t>(l.size()), l});
  }
  // Elements are stored as given: nothing here sorts them or drops duplicates. A test that needs a
  // set in its proper order has to pass it that way.
  return Tree_c(ctree{static_cast<int64_t>(l.size()), c, balanced(l, 0, l.size())});
}

inline Tabment coll(collsym c, scheme s, const std::vector<Tabment>& l) {
  return Coll_t(c, std::move(s), contents(c, l));
}

// Declared ahead because the list overload below calls it, while its own definition calls the list
// overload for tuples and collections.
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
      // An explicit stack replaces recursion for the in-order walk. It holds the nodes whose left
      // side has been entered but which are not yet written out. The pointers are borrowed, so the
      // tree must outlive the loop.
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
    // std::to_string writes six decimals: 1.5 becomes "1.500000", and a difference beyond the
    // sixth decimal does not show in the text.
    case value_kind::Float_v: return std::to_string(v.as_float());
    case value_kind::String_v: return "\"" + v.as_text() + "\"";
    // Every other kind of value gives the same "v", so a comparison of texts cannot tell such
    // values apart.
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
    // Two numbers in a set read Set(ZAHL){1, 2}. Whether the contents are held as a single
    // element, a list or a tree does not show, since elems_of levels that out.
    case tbt_kind::Coll_t:
      return std::string(sym_text(t.coll_sym())) + "(" + str(t.coll_scheme()) + ")" +
             str(elems_of(t.coll_contents()));
    case tbt_kind::Alternate_t: return "<" + str(t.alt_schemes()) + " " + str(t.alt_tbt()) + ">";
    case tbt_kind::Tag0: return t.tag_name() + ":" + str(t.tag_tbt());
  }
  return "?";
}

}  // namespace dtd_test
