// Scheme component tests, column numbering, tuple joining, prepending,
// list reversal and upper-case tag names.
#include "core/tab_oper/colnum.hpp"
#include "core/tab_oper/norm_map.hpp"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "core/types/tab_tree.hpp"
#include "core/scheme/columns.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"

namespace Tab_oper {

using namespace Types;

namespace {

bool is_base_type_name(const std::string& n) {
  return std::find(base_types().begin(), base_types().end(), n) != base_types().end();
}

// The tests for an unrecursive component n of a scheme read through rules.
// The name m of an Inj: a recursive rule ends the test; the asked name
// answers; otherwise the rule of m is tested. The answer for a name depends
// only on the name, so each name is tested once per call (with the levels its
// test went down, so that a later meeting deeper down gives up past the depth
// limit exactly as testing it again would), and whether a name is recursive
// is asked once per call. Without this, rules that name the same rule twice
// would be tested again and again, doubling at every level.
class Unrec {
 public:
  Unrec(const std::string& n, const dtd& rules) : n_(n), rules_(rules) {}

  bool comp1(const scheme& s, int depth) {
    check_depth(depth, "is_unrec_comp_s");
    note(depth);
    switch (s.kind()) {
      case scheme_kind::Empty_s:
      case scheme_kind::Mixe_s:
      case scheme_kind::Mix_s:
        return false;
      case scheme_kind::Inj:
        if (is_base_type_name(s.inj_name())) return s.inj_name() == n_;
        return name(s.inj_name(), depth, memo1_, &Unrec::comp1, "is_unrec_comp_s");
      case scheme_kind::Coll_s:
        return s.coll_sym() == S1 && comp1(s.coll_elem(), depth + 1);
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s:
        for (const scheme& m : s.schemes())
          if (comp1(m, depth + 1)) return true;
        return false;
    }
    return false;
  }

  bool comp2(const scheme& s, int depth) {
    check_depth(depth, "is_unrec_comp2_s");
    note(depth);
    switch (s.kind()) {
      case scheme_kind::Empty_s:
        return false;
      case scheme_kind::Mixe_s:
      case scheme_kind::Mix_s:
        throw Fehler("::is_unrec_comp2_s");
      case scheme_kind::Inj:
        return name(s.inj_name(), depth, memo2_, &Unrec::comp2, "is_unrec_comp2_s");
      case scheme_kind::Coll_s:
        if (s.coll_sym() == S1) return comp2(s.coll_elem(), depth + 1);
        return comp1(s.coll_elem(), depth + 1);
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s:
        for (const scheme& m : s.schemes())
          if (comp2(m, depth + 1)) return true;
        return false;
    }
    return false;
  }

 private:
  // The answer for a name, and how many levels below its Inj its test went.
  struct Known {
    bool answer;
    int below;
  };
  using Memo = std::unordered_map<std::string, Known>;

  void note(int depth) { deepest_ = std::max(deepest_, depth); }

  bool name(const std::string& m, int depth, Memo& memo, bool (Unrec::*test)(const scheme&, int),
            const char* walk) {
    if (is_recursive(m)) return false;
    if (m == n_) return true;
    const auto it = memo.find(m);
    if (it != memo.end()) {
      check_depth(depth + it->second.below, walk);
      note(depth + it->second.below);
      return it->second.answer;
    }
    const int outer = deepest_;
    deepest_ = depth;
    const bool answer = (this->*test)(Scheme_util::type_n(m, rules_), depth + 1);
    memo.emplace(m, Known{answer, deepest_ - depth});
    deepest_ = std::max(outer, deepest_);
    return answer;
  }

  bool is_recursive(const std::string& m) {
    const auto it = recursive_.find(m);
    if (it != recursive_.end()) return it->second;
    const bool r = Scheme_util::recursive(m, rules_);
    recursive_.emplace(m, r);
    return r;
  }

  const std::string& n_;
  const dtd& rules_;
  Memo memo1_;
  Memo memo2_;
  std::unordered_map<std::string, bool> recursive_;
  int deepest_ = 0;
};

// Numbers the leaves of s from n and tells how many columns s takes (the
// count of its leaf names), so that every member is walked once.
scheme number_from(int64_t n, const scheme& s, int64_t& width, int depth) {
  check_depth(depth, "colu_scheme1");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
      width = 0;
      return s;
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s:
      width = 1;
      return s;
    case scheme_kind::Inj:
      width = 1;
      return Inj(Scheme_util::str_of_int3(n) + s.inj_name());
    case scheme_kind::Coll_s:
      return Coll_s(s.coll_sym(), number_from(n, s.coll_elem(), width, depth + 1));
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      std::vector<scheme> out;
      out.reserve(s.schemes().size());
      int64_t next = n;
      for (const scheme& m : s.schemes()) {
        int64_t w = 0;
        out.push_back(number_from(next, m, w, depth + 1));
        next += w;
      }
      width = next - n;
      return s.kind() == scheme_kind::Tuple_s ? Tuple_s(std::move(out))
                                              : Alternate_s(std::move(out));
    }
  }
  return s;
}

bool is_bare_tag(const Tabment& t) {
  return t.kind() == tbt_kind::Tag0 && t.tag_tbt().kind() == tbt_kind::Empty_t;
}

// Whether the component carries the name n: its scheme is Inj n.
bool carries(const Tabment& c, const std::string& n) {
  switch (c.kind()) {
    case tbt_kind::Tag0:
      return c.tag_name() == n;
    case tbt_kind::El_tab:
      return Types_util::type_v(c.el()) == n;
    default:
      return false;
  }
}

Tabment rev(const Tabment& t, int depth) {
  check_depth(depth, "rev_tabment");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
      return t;
    case tbt_kind::Tuple_t:
      return detail::map_tuple(t, [&](const Tabment& c) { return rev(c, depth + 1); });
    case tbt_kind::Alternate_t:
      return Alternate_t(t.alt_schemes(), rev(t.alt_tbt(), depth + 1));
    case tbt_kind::Tag0:
      return Tag0(t.tag_name(), rev(t.tag_tbt(), depth + 1));
    case tbt_kind::Coll_t: {
      const tabc mapped = Types_util::tabc_map_cont(
          [depth](const Tabment& x) { return rev(x, depth + 1); }, t.coll_sym(), t.coll_contents());
      return Coll_t(t.coll_sym(), t.coll_scheme(), Types_util::tabc_rev(mapped));
    }
  }
  return t;
}

// The name table of one upper-casing call: each name converted once.
class Upper {
 public:
  Upper() : names_(20) {}

  static bool has_lower(const std::string& n) { return name_has_lower(n); }

  bool changes_s(const scheme& s, int depth) {
    check_depth(depth, "rebuild_uppercase_tags");
    switch (s.kind()) {
      case scheme_kind::Inj: return has_lower(s.inj_name());
      case scheme_kind::Coll_s: return changes_s(s.coll_elem(), depth + 1);
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s:
        return std::any_of(s.schemes().begin(), s.schemes().end(),
                           [&](const scheme& m) { return changes_s(m, depth + 1); });
      default: return false;
    }
  }

  const std::string& help(const std::string& n) {
    // Most names are upper case already (every name of a file read back).
    if (!has_lower(n)) return n;
    const auto it = names_.find(n);
    if (it != names_.end()) return it->second;
    std::string u = n;
    for (char& ch : u)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return names_.emplace(n, std::move(u)).first->second;
  }

  std::vector<scheme> uppercase_l(const std::vector<scheme>& l, int depth) {
    std::vector<scheme> out;
    out.reserve(l.size());
    for (const scheme& m : l) out.push_back(uppercase_s(m, depth + 1));
    return out;
  }

  static bool same_l(const std::vector<scheme>& a, const std::vector<scheme>& b) {
    for (size_t i = 0; i < a.size(); ++i)
      if (a[i].node() != b[i].node()) return false;
    return true;
  }

  scheme uppercase_s(const scheme& s, int depth) {
    check_depth(depth, "rebuild_uppercase_tags");
    switch (s.kind()) {
      case scheme_kind::Empty_s:
      case scheme_kind::Mixe_s:
      case scheme_kind::Mix_s:
        return s;
      case scheme_kind::Inj: {
        const std::string& u = help(s.inj_name());
        return u == s.inj_name() ? s : Inj(u);
      }
      case scheme_kind::Coll_s: {
        const scheme e = uppercase_s(s.coll_elem(), depth + 1);
        return generic_equal(e, s.coll_elem()) ? s : Coll_s(s.coll_sym(), e);
      }
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s: {
        const std::vector<scheme> l = uppercase_l(s.schemes(), depth);
        if (same_l(l, s.schemes())) return s;
        return s.kind() == scheme_kind::Tuple_s ? Tuple_s(l) : Alternate_s(l);
      }
    }
    return s;
  }

  // Whether some name of t or of its schemes has a lower-case letter. The
  // walk takes no node and copies nothing, so a large table whose names are
  // upper case already (every table read back from a file) is only looked at.
  bool changes(const Tabment& t, int depth) {
    check_depth(depth, "rebuild_uppercase_tags");
    switch (t.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab:
        return false;
      case tbt_kind::Tuple_t:
        return std::any_of(t.tuple().begin(), t.tuple().end(),
                           [&](const Tabment& c) { return changes(c, depth + 1); });
      case tbt_kind::Coll_t: {
        return changes_s(t.coll_scheme(), depth + 1) ||
               (!t.coll_knows(coll_facts::names_upper) &&
                Types_util::tabc_exists([&](const Tabment& x) { return changes(x, depth + 1); },
                                        t.coll_contents()));
      }
      case tbt_kind::Alternate_t:
        return std::any_of(t.alt_schemes().begin(), t.alt_schemes().end(),
                           [&](const scheme& m) { return changes_s(m, depth + 1); }) ||
               changes(t.alt_tbt(), depth + 1);
      case tbt_kind::Tag0:
        return has_lower(t.tag_name()) || changes(t.tag_tbt(), depth + 1);
    }
    return false;
  }

  // Nodes whose names are upper case already are kept, so that a table read
  // from a file with upper-case names is not copied.
  Tabment uppercase_tab(const Tabment& t, int depth) {
    check_depth(depth, "rebuild_uppercase_tags");
    switch (t.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab:
        return t;
      case tbt_kind::Tuple_t:
        return detail::map_tuple(t, [&](const Tabment& c) { return uppercase_tab(c, depth + 1); });
      case tbt_kind::Coll_t: {
        // A collection under a renamed tag (the file's name) is mostly
        // unchanged itself: it is looked at before it is rebuilt.
        if (!changes(t, depth)) return t;
        const scheme s = uppercase_s(t.coll_scheme(), depth + 1);
        return detail::map_coll(t, s, [this, depth](const Tabment& x) { return uppercase_tab(x, depth + 1); });
      }
      case tbt_kind::Alternate_t: {
        const std::vector<scheme> l = uppercase_l(t.alt_schemes(), depth);
        Tabment x = uppercase_tab(t.alt_tbt(), depth + 1);
        if (same_l(l, t.alt_schemes())) return detail::with_alt(t, std::move(x));
        return Alternate_t(l, std::move(x));
      }
      case tbt_kind::Tag0: {
        const std::string& n = help(t.tag_name());
        Tabment x = uppercase_tab(t.tag_tbt(), depth + 1);
        if (n == t.tag_name()) return detail::with_tag(t, std::move(x));
        return Tag0(n, std::move(x));
      }
    }
    return t;
  }

 private:
  std::unordered_map<std::string, std::string> names_;
};

}  // namespace

bool is_unrec_comp_s(const std::string& n, const dtd& rules, const scheme& s) {
  return Unrec(n, rules).comp1(s, 0);
}

bool is_unrec_comp2_s(const std::string& n, const dtd& rules, const scheme& s) {
  return Unrec(n, rules).comp2(s, 0);
}

scheme colu_scheme1(int64_t n, const scheme& s) {
  int64_t width = 0;
  return number_from(n, s, width, 0);
}

Tabment comma_t(const Tabment& a, const Tabment& b) { return Scheme_util::pair_t(a, b); }

Tabment cddcomma_t(const Tabment& t, const Tabment& names) {
  if (names.kind() != tbt_kind::Tuple_t || names.tuple().size() != 2 ||
      !is_bare_tag(names.tuple()[0]) || !is_bare_tag(names.tuple()[1]))
    throw Fehler("cddcomma_t *");
  if (t.kind() != tbt_kind::Tuple_t) return t;
  const std::string& x = names.tuple()[0].tag_name();
  const std::string& y = names.tuple()[1].tag_name();
  const auto& l = t.tuple();
  const auto first =
      std::find_if(l.begin(), l.end(), [&](const Tabment& c) { return carries(c, x); });
  const auto last_r = std::find_if(l.rbegin(), std::make_reverse_iterator(first),
                                   [&](const Tabment& c) { return carries(c, y); });
  if (first == l.end() || last_r == std::make_reverse_iterator(first)) return Tuple_t({});
  return Tuple_t(std::vector<Tabment>(first, last_r.base()));
}

Tabment comma_pure_t(const Tabment& a, const Tabment& b) { return Tuple_t({a, b}); }

Tabment add2_t(const Tabment& e, const Tabment& c) {
  if (c.kind() != tbt_kind::Coll_t) throw Fehler("add2_t");
  const tabc& x = c.coll_contents();
  tabc out;
  switch (x.kind()) {
    case tabc_kind::Empty_c:
      out = One_c(e);
      break;
    case tabc_kind::One_c:
      out = List_c(clist{2, {e, x.one()}});
      break;
    case tabc_kind::List_c: {
      clist l;
      l.count = x.list().count + 1;
      l.elems.reserve(x.list().elems.size() + 1);
      l.elems.push_back(e);
      l.elems.insert(l.elems.end(), x.list().elems.begin(), x.list().elems.end());
      out = List_c(std::move(l));
      break;
    }
    case tabc_kind::Tree_c:
      out = Tree_c(Tab_tree::cadd(e, x.tree()));
      break;
  }
  return Coll_t(c.coll_sym(), c.coll_scheme(), out);
}

Tabment rev_tabment(const Tabment& t) { return rev(t, 0); }

bool name_has_lower(const std::string& n) {
  return std::any_of(n.begin(), n.end(), [](char ch) { return ch >= 'a' && ch <= 'z'; });
}

Tabment rebuild_uppercase_tags(const Tabment& t) {
  Upper u;
  return u.uppercase_tab(t, 0);
}

}  // namespace Tab_oper
