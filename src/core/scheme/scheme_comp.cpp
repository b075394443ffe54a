// Components of schemes and Tabments, names of a dtd, S1 removal and the
// component membership tests.
#include "core/scheme/scheme_comp.hpp"

#include <algorithm>
#include <ostream>

#include "core/types/scheme_equal.hpp"
#include "core/scheme/scheme_comp_detail.hpp"
#include "core/util/trace.hpp"

namespace Scheme_util {
using namespace Types_util;
using namespace Value_util;

using namespace Types;
using sc_detail::Depth_guard;
using sc_detail::fail;
using K = scheme_kind;
using TK = tbt_kind;

namespace {

using schemes = std::vector<scheme>;
using names = std::vector<std::string>;
using tabments = std::vector<Tabment>;

// Applies row to every component of s: the members of a tuple (nested tuples
// walked, in order), or s itself when it is no tuple.
template <class Row>
void each_comp(const scheme& s, Row&& row) {
  // Each open call holds one level of the shared depth count, and callbacks that start a new
  // each_comp from inside row add to that same count. Nesting through collections is therefore
  // counted together with nesting through tuples.
  Depth_guard g;
  if (s.kind() != K::Tuple_s) {
    row(s);
    return;
  }
  for (const auto& c : s.schemes()) each_comp(c, row);
}

// The same walk over values: nested tuples are opened in place, everything else goes to row whole,
// and an empty tuple does not call row at all. Opening tags or S1 collections is left to the
// callbacks.
template <class Row>
void each_comp_t(const Tabment& t, Row&& row) {
  Depth_guard g;
  if (t.kind() != TK::Tuple_t) {
    row(t);
    return;
  }
  for (const auto& c : t.tuple()) each_comp_t(c, row);
}

bool is_s1(const scheme& s) { return s.kind() == K::Coll_s && s.coll_sym() == S1; }
bool is_inj(const scheme& s) { return s.kind() == K::Inj; }

// The element-component extractors differ only in how they treat Mixe_s and
// an S1 collection, and in their failure text.
enum class mixe_rule { keep, fail };
enum class s1_rule { always, of_inj };
enum class inj_rule { keep, drop };

// Picks the components that hold one value. For (A, S1(B), S1(List(C)), List(D)) the rules keep
// and always give A, S1(B) and S1(List(C)); of_inj leaves out S1(List(C)), and drop leaves out A.
// Collections under other symbols are passed over in silence, while an alternative fails the whole
// call.
schemes el_extract(const scheme& s, mixe_rule mr, inj_rule ir, s1_rule sr, const char* text) {
  schemes out;
  each_comp(s, [&](const scheme& c) {
    switch (c.kind()) {
      case K::Empty_s: return;
      case K::Mixe_s:
        if (mr == mixe_rule::fail) fail(text);
        out.push_back(c);
        return;
      case K::Mix_s:
      // There is no return here: the case relies on fail not coming back, as the same cases
      // further down do. Otherwise control would run on into the next case and treat an
      // alternative as a name.
      case K::Alternate_s: fail(text);
      case K::Inj:
        if (ir == inj_rule::keep) out.push_back(c);
        return;
      case K::Coll_s:
        if (c.coll_sym() != S1) return;
        if (sr == s1_rule::always || is_inj(c.coll_elem())) out.push_back(c);
        return;
      case K::Tuple_s: return;  // never reached: each_comp opens tuples
    }
  });
  return out;
}

// The counterpart for parts that hold many values. An S1 collection is dropped whole, so the
// List(D) inside S1(List(D)) is not reported; coll_dtd, in contrast, looks inside S1.
schemes coll_extract(const scheme& s, const char* text) {
  schemes out;
  each_comp(s, [&](const scheme& c) {
    switch (c.kind()) {
      case K::Mixe_s:
      case K::Mix_s:
      case K::Alternate_s: fail(text);
      case K::Coll_s:
        if (c.coll_sym() != S1) out.push_back(c);
        return;
      default: return;
    }
  });
  return out;
}

// Collects the names that stand directly under S1, at whatever collection depth. A name outside S1
// gives nothing, so List((S1(A), B)) gives A alone. Every collection that is not S1 of a name is
// entered, S1 or not, so S1(List(S1(A))) gives A too.
void s1_names(const scheme& s, names& out) {
  each_comp(s, [&](const scheme& c) {
    switch (c.kind()) {
      case K::Mixe_s:
      case K::Mix_s:
      case K::Alternate_s: fail("s1_comps_l");
      case K::Coll_s:
        if (c.coll_sym() == S1 && is_inj(c.coll_elem())) {
          out.push_back(c.coll_elem().inj_name());
          return;
        }
        s1_names(c.coll_elem(), out);
        return;
      default: return;
    }
  });
}

// ---- extractors through a dtd

struct Dtd_walk {
  // Held by reference, so the dtd must outlive the walk.
  const dtd& d;
  sc_detail::Chain chain;
};

void ele_dtd(Dtd_walk& w, const scheme& s, schemes& out);

// A name met as a component: base type names give nothing, names of value
// type rules give the component itself, other names their rule's components.
void ele_dtd_name(Dtd_walk& w, const std::string& n, const scheme& answer, schemes& out) {
  // The chain holds the names on the current path, not all names seen. With a rule B = C and C of
  // a value type, (B, B) gives C twice, because the two uses stand side by side; with B = (B, C)
  // the inner B is on the chain, so C comes out once.
  if (is_value_name(n) || w.chain.has(n)) return;
  const scheme r = type_n(n, w.d);
  if (type_is_value(r)) {
    // The component goes out as it stood in the scheme, so S1(C) keeps its S1 and does not become
    // the bare name.
    out.push_back(answer);
    return;
  }
  // The entry leaves the chain at the end of this scope, so a later component with the same name
  // is followed again.
  sc_detail::Chain_entry e(w.chain, n);
  ele_dtd(w, r, out);
}

void ele_dtd(Dtd_walk& w, const scheme& s, schemes& out) {
  each_comp(s, [&](const scheme& c) {
    switch (c.kind()) {
      case K::Mixe_s:
      case K::Mix_s:
      case K::Alternate_s: fail("ele_comps_dtd_s");
      case K::Inj: ele_dtd_name(w, c.inj_name(), c, out); return;
      case K::Coll_s:
        if (is_s1(c) && is_inj(c.coll_elem())) ele_dtd_name(w, c.coll_elem().inj_name(), c, out);
        return;
      default: return;
    }
  });
}

// Follows names through their rules as ele_dtd does, but gathers the other collections and opens
// S1 on the way: with B = (C, List(D)), the scheme S1(B) gives List(D). A collection that is taken
// is not searched for more collections inside it.
void coll_dtd(Dtd_walk& w, const scheme& s, schemes& out) {
  each_comp(s, [&](const scheme& c) {
    switch (c.kind()) {
      case K::Mixe_s:
      case K::Mix_s:
      case K::Alternate_s: fail("coll_comps_dtd_s");
      case K::Inj: {
        const std::string& n = c.inj_name();
        if (is_value_name(n) || w.chain.has(n)) return;
        const scheme r = type_n(n, w.d);
        if (type_is_value(r)) return;
        sc_detail::Chain_entry e(w.chain, n);
        coll_dtd(w, r, out);
        return;
      }
      case K::Coll_s:
        if (is_s1(c))
          coll_dtd(w, c.coll_elem(), out);
        else
          out.push_back(c);
        return;
      default: return;
    }
  });
}

// ---- Tabment extractors

bool is_el(const Tabment& t) { return t.kind() == TK::El_tab; }

// A plain value directly under a tag is one component and keeps its tag; other tags are opened and
// their names lost. For tag A around tag B around a plain value the result is B with its value:
// the content of A is no plain value, so the walk goes in and meets B.
void el_comps(const Tabment& t, tabments& out) {
  each_comp_t(t, [&](const Tabment& c) {
    switch (c.kind()) {
      case TK::El_tab: out.push_back(c); return;
      case TK::Coll_t:
        if (c.coll_sym() == S1) out.push_back(c);
        return;
      case TK::Alternate_t: fail("el_comps_tl");
      case TK::Tag0:
        if (is_el(c.tag_tbt()))
          out.push_back(c);
        else
          el_comps(c.tag_tbt(), out);
        return;
      default: return;
    }
  });
}

// Stricter than el_comps in two cases: a plain value without a tag gives nothing, and an S1
// collection counts only when its element scheme is a single name.
void ele_deep(const Tabment& t, tabments& out) {
  each_comp_t(t, [&](const Tabment& c) {
    switch (c.kind()) {
      case TK::Coll_t:
        if (c.coll_sym() == S1 && is_inj(c.coll_scheme())) out.push_back(c);
        return;
      case TK::Alternate_t: fail("ele_comps_deep_tl");
      case TK::Tag0:
        if (is_el(c.tag_tbt()))
          out.push_back(c);
        else
          ele_deep(c.tag_tbt(), out);
        return;
      default: return;
    }
  });
}

void coll_tl(const Tabment& t, tabments& out) {
  each_comp_t(t, [&](const Tabment& c) {
    switch (c.kind()) {
      case TK::Coll_t:
        if (c.coll_sym() != S1) out.push_back(c);
        return;
      case TK::Alternate_t: fail("coll_comps_tl");
      case TK::Tag0:
        if (!is_el(c.tag_tbt())) coll_tl(c.tag_tbt(), out);
        return;
      default: return;
    }
  });
}

// Decides about an S1 collection by its contents: empty ones give nothing, and a One_c is searched
// in place of its S1. Contents held in another form make the S1 collection itself a result. Tags
// are not opened here, unlike in coll_tl.
void coll_t(const Tabment& t, tabments& out) {
  each_comp_t(t, [&](const Tabment& c) {
    switch (c.kind()) {
      case TK::Coll_t: {
        if (c.coll_sym() != S1) {
          out.push_back(c);
          return;
        }
        const tabc& k = c.coll_contents();
        if (k.kind() == tabc_kind::Empty_c) return;
        if (k.kind() == tabc_kind::One_c) {
          coll_t(k.one(), out);
          return;
        }
        out.push_back(c);
        return;
      }
      case TK::Alternate_t: fail("coll_comps_t");
      default: return;
    }
  });
}

Tabment pack(const tabments& l) {
  if (l.empty()) return Empty_t;
  if (l.size() == 1) return l.front();
  return Tuple_t(l);
}

// ---- first names of collections

void first_names(const scheme& s, names& out) {
  each_comp(s, [&](const scheme& c) {
    switch (c.kind()) {
      case K::Mixe_s:
      case K::Mix_s:
      case K::Alternate_s: fail("hilf_s first_name *");
      case K::Coll_s: {
        const scheme& x = c.coll_elem();
        if (c.coll_sym() == S1) {
          first_names(x, out);
          return;
        }
        const schemes ec = ele_comps_s(x);
        // A collection without element components ends the descent, so List(List(A)) gives no name
        // at all.
        if (ec.empty()) return;
        // The outer name goes in before the inner ones: List((A, List(B))) gives A, B.
        // first_name_of_each_coll_dtd reverses the whole list and relies on this order to put
        // inner collections first.
        sc_detail::names_into(ec.front(), out);
        first_names(x, out);
        return;
      }
      default: return;
    }
  });
}

// ---- S1 removal

scheme omit(const scheme& s, bool deep, const char* text) {
  // An S1 level is replaced by its stripped element in both modes, so S1(S1(A)) gives A. Without
  // deep, the first other collection comes back as it is, S1 levels inside it included:
  // List(S1(A)) stays, while deep turns it into List(A).
  Depth_guard g;
  switch (s.kind()) {
    case K::Empty_s:
    case K::Inj: return s;
    case K::Mixe_s:
    case K::Mix_s: fail(text);
    case K::Coll_s:
      if (s.coll_sym() == S1) return omit(s.coll_elem(), deep, text);
      if (!deep) return s;
      return Coll_s(s.coll_sym(), omit(s.coll_elem(), deep, text));
    case K::Tuple_s:
    case K::Alternate_s: {
      schemes l;
      l.reserve(s.schemes().size());
      for (const auto& c : s.schemes()) l.push_back(omit(c, deep, text));
      return Tuple_s(std::move(l));
    }
  }
  return s;
}

bool equal_to_some(const scheme& a, const schemes& l) {
  for (const auto& m : l)
    if (equal_s(a, m)) return true;
  return false;
}

// Tests membership alone: repeats in a need no repeats in b, and an empty a is included in every
// list.
bool names_included(const names& a, const names& b) {
  for (const auto& n : a)
    if (!sc_detail::mem_name(n, b)) return false;
  return true;
}

}  // namespace

// ------------------------------------------------------ count and position

int comp_no(const scheme& s) {
  switch (s.kind()) {
    case K::Empty_s: return 0;
    case K::Tuple_s: return static_cast<int>(s.schemes().size());
    case K::Mix_s:
      Trace::out_text() << "0" << std::endl;
      fail("comp_no nicht definiert");
    default: return 1;
  }
}

scheme nthcomp_s(const scheme& s, int n) {
  // Asking for the count first means that a Mix_s fails here whatever n is.
  const int c = comp_no(s);
  // The range is checked before the cast below, which would turn a negative n into a huge index.
  // For a scheme that is no tuple only n = 0 gets past this line and gives s itself.
  if (n < 0 || n >= c) return Empty_s;
  if (s.kind() == K::Tuple_s) return s.schemes()[static_cast<size_t>(n)];
  return s;
}

int first_el_comps_anz_s(const scheme& s) {
  switch (s.kind()) {
    case K::Inj: return 1;
    case K::Empty_s:
    case K::Coll_s: return 0;
    case K::Tuple_s: {
      int n = 0;
      for (const auto& c : s.schemes()) {
        // Counting stops at the first component that is no plain name: (A, B, List(C), D) gives 2,
        // and a leading S1(A) gives 0.
        if (!is_inj(c)) break;
        ++n;
      }
      return n;
    }
    default: fail("first_el_comps_anz_s");
  }
}

// ------------------------------------------------- extractors over schemes

schemes el_comps_l(const scheme& s) {
  return el_extract(s, mixe_rule::keep, inj_rule::keep, s1_rule::always, "el_comps_l");
}
schemes el_comps2_l(const scheme& s) {
  return el_extract(s, mixe_rule::fail, inj_rule::keep, s1_rule::always, "el_comps2_l");
}
schemes ele_comps_s(const scheme& s) {
  return el_extract(s, mixe_rule::fail, inj_rule::keep, s1_rule::of_inj, "ele_comps_s");
}
schemes s1_comps_sl(const scheme& s) {
  return el_extract(s, mixe_rule::fail, inj_rule::drop, s1_rule::of_inj, "s1_comps_sl");
}

names s1_comps_l(const scheme& s) {
  names out;
  s1_names(s, out);
  return out;
}

// Gives the names of the components ele_comps_s would return, in the same order, except that a
// Mixe_s adds "MIXE" here where ele_comps_s fails.
names ele_names_s(const scheme& s) {
  names out;
  each_comp(s, [&](const scheme& c) {
    switch (c.kind()) {
      case K::Mixe_s: out.push_back("MIXE"); return;
      case K::Mix_s:
      case K::Alternate_s: fail("ele_names_s nicht definiert");
      case K::Inj: out.push_back(c.inj_name()); return;
      case K::Coll_s:
        if (is_s1(c) && is_inj(c.coll_elem())) out.push_back(c.coll_elem().inj_name());
        return;
      default: return;
    }
  });
  return out;
}

schemes coll_comps_s(const scheme& s) { return coll_extract(s, "coll_comps_s"); }
schemes coll_comps_l(const scheme& s) { return coll_extract(s, "coll_comps_l"); }
schemes coll_comps2_s(const scheme& s) { return coll_extract(s, "coll_comps2_s"); }

schemes ele_comps_dtd_s(const dtd& d, const scheme& s) {
  Dtd_walk w{d, {}};
  schemes out;
  ele_dtd(w, s, out);
  return out;
}

schemes coll_comps_dtd_s(const dtd& d, const scheme& s) {
  Dtd_walk w{d, {}};
  schemes out;
  coll_dtd(w, s, out);
  return out;
}

// ------------------------------------------------ extractors over Tabments

tabments el_comps_tl(const Tabment& t) {
  tabments out;
  el_comps(t, out);
  return out;
}

tabments ele_comps_tl(const Tabment& t) {
  tabments out;
  each_comp_t(t, [&](const Tabment& c) {
    switch (c.kind()) {
      case TK::El_tab: out.push_back(c); return;
      case TK::Coll_t:
        if (c.coll_sym() == S1 && is_inj(c.coll_scheme())) out.push_back(c);
        return;
      case TK::Alternate_t: fail("ele_comps_tl");
      case TK::Tag0: {
        const Tabment& x = c.tag_tbt();
        // A tag is not searched here as it is in ele_comps_deep_tl. Around anything but a
        // collection it is one component, tag included, even when it holds a tuple; around an S1
        // of a name the collection comes out without the tag; around other collections it gives
        // nothing.
        if (x.kind() != TK::Coll_t) {
          out.push_back(c);
          return;
        }
        if (x.coll_sym() == S1 && is_inj(x.coll_scheme())) out.push_back(x);
        return;
      }
      default: return;
    }
  });
  return out;
}

tabments ele_comps_deep_tl(const Tabment& t) {
  tabments out;
  ele_deep(t, out);
  return out;
}

tabments coll_comps_tl(const Tabment& t) {
  tabments out;
  coll_tl(t, out);
  return out;
}

tabments coll_comps_t(const Tabment& t) {
  tabments out;
  coll_t(t, out);
  return out;
}

Tabment ele_comps_t(const Tabment& t) { return pack(ele_comps_tl(t)); }
Tabment ele_comps_deep_t(const Tabment& t) { return pack(ele_comps_deep_tl(t)); }

// ------------------------------------------------ names of a dtd, S1 removal

names names_dtd(const dtd& d) {
  names out;
  for (const auto& [n, s] : d) {
    out.push_back(n);
    sc_detail::names_into(s, out);
  }
  return out;
}

names namesright_dtd(const dtd& d) {
  names out;
  for (const auto& r : d) sc_detail::names_into(r.second, out);
  return out;
}

names first_name_of_each_coll_dtd(const dtd& d) {
  names out;
  for (const auto& r : d) first_names(r.second, out);
  // With the rules X = List((A, List(B))) and Y = List(C) the walk gathers A, B, C, and the
  // reversal gives C, B, A.
  std::reverse(out.begin(), out.end());
  return out;
}

scheme omit_top_s1(const scheme& s) { return omit(s, false, "omit_top_s1"); }
scheme omit_s1(const scheme& s) { return omit(s, true, "omit_s1"); }

// ------------------------------------------------------- membership tests

bool is_comp(const scheme& a, const scheme& b) {
  // The empty scheme is a component of everything, so callers that want a real part must rule it
  // out first, as is_inn_comp_s does.
  if (a.kind() == K::Empty_s) return true;
  const bool ta = a.kind() == K::Tuple_s;
  const bool tb = b.kind() == K::Tuple_s;
  if (ta && tb) {
    // Order and repeats do not matter, so (A, A) is a component of (A, B). Members are compared
    // whole: a nested tuple in b matches only an equal nested tuple in a.
    for (const auto& m : a.schemes())
      if (!equal_to_some(m, b.schemes())) return false;
    return true;
  }
  if (tb) return equal_to_some(a, b.schemes());
  if (ta) {
    // Against a b that is no tuple, every member of a must equal b; an empty tuple passes.
    for (const auto& m : a.schemes())
      if (!equal_s(m, b)) return false;
    return true;
  }
  return equal_s(a, b);
}

bool is_comp1(const scheme& a, const scheme& b) { return is_comp(a, b); }

bool is_comp_ns(const names& ns, const scheme& b) {
  for (const auto& n : ns)
    if (!is_comp(Inj(n), b)) return false;
  return true;
}

// The search only ever moves to a part of b, so a loop does it.
bool is_inn_comp_s(const scheme& a, const scheme& b_in) {
  // Rules out Empty_s, which is_comp would accept at once, and tuples of several members.
  if (comp_no(a) != 1) return false;
  const names a_names = names_s(a);
  scheme b = b_in;
  for (;;) {
    if (is_comp(a, b)) return true;
    switch (b.kind()) {
      case K::Coll_s: {
        const scheme x2 = b.coll_elem();
        // When the element schemes already agree, the symbols decide and the search ends: List(A)
        // sought in Set(A) is false and does not go on into A.
        if (a.kind() == K::Coll_s && equal_s(a.coll_elem(), x2)) return a.coll_sym() == b.coll_sym();
        b = x2;
        break;
      }
      case K::Tuple_s: {
        const scheme* found = nullptr;
        for (const auto& m : b.schemes()) {
          // Picks the first member that holds every name of a, and the search goes on in that
          // member alone; later members with the same names are not tried.
          if (names_included(a_names, names_s(m))) {
            found = &m;
            break;
          }
        }
        // If a has no names, the test above accepts the first member, which may be Empty_s; there
        // is nothing below that to search.
        if (found == nullptr || found->kind() == K::Empty_s) return false;
        // found points into the member list of b, so the member is copied out before b is
        // overwritten.
        const scheme next = *found;
        b = next;
        break;
      }
      default: return false;
    }
  }
}

int collsno(const scheme& s) {
  Depth_guard g;
  switch (s.kind()) {
    // S1 adds nothing but is looked through: S1(List(Set(A))) gives 2. Tuple members add up, so
    // (List(A), Set(B)) gives 2 as well. Names are not followed into any rules.
    case scheme_kind::Coll_s: return (s.coll_sym() == S1 ? 0 : 1) + collsno(s.coll_elem());
    case scheme_kind::Tuple_s: {
      int n = 0;
      for (const auto& c : s.schemes()) n += collsno(c);
      return n;
    }
    case scheme_kind::Alternate_s: fail("collsno nicht definiert");
    default: return 0;
  }
}

}  // namespace Scheme_util
