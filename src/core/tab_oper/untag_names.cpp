// Tag removal by name and the removal of named components.
#include "core/tab_oper/untag_names.hpp"

#include <algorithm>

#include "core/tab_oper/convert.hpp"
#include "core/tab_oper/names.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/tagops.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/scheme_norm.hpp"

namespace Tab_oper {

using namespace Types;

namespace {

using names = std::vector<std::string>;

bool listed(const names& l, const std::string& n) {
  return std::find(l.begin(), l.end(), n) != l.end();
}

// A listed name is turned into Empty_s rather than dropped, so Tuple_s and Alternate_s are handed
// as many components as s has. Nothing is normalised here.
scheme untag_scheme(const names& l, const scheme& s, int depth) {
  check_depth(depth, "untag_s");
  switch (s.kind()) {
    case scheme_kind::Inj:
      return listed(l, s.inj_name()) ? Empty_s : s;
    case scheme_kind::Coll_s:
      return Coll_s(s.coll_sym(), untag_scheme(l, s.coll_elem(), depth + 1));
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      std::vector<scheme> out;
      out.reserve(s.schemes().size());
      for (const scheme& c : s.schemes()) out.push_back(untag_scheme(l, c, depth + 1));
      return s.kind() == scheme_kind::Tuple_s ? Tuple_s(std::move(out))
                                              : Alternate_s(std::move(out));
    }
    case scheme_kind::Empty_s:
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s:
      return s;
  }
  return s;
}

Tabment untag_at(const names& l, const Tabment& t0, int depth) {
  check_depth(depth, "untag_t");
  // The pointer steps down inside t0 without copying, so a whole run of listed tags costs one
  // level of depth. With X and Y listed, X over Y over Z goes on at Z, and a listed tag below Z is
  // met by the recursion.
  const Tabment* t = &t0;
  // Listed tags directly inside listed tags go as well.
  while (t->kind() == tbt_kind::Tag0 && listed(l, t->tag_name())) t = &t->tag_tbt();
  switch (t->kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
      return *t;
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> out;
      out.reserve(t->tuple().size());
      for (const Tabment& c : t->tuple()) out.push_back(untag_at(l, c, depth + 1));
      return Tuple_t(std::move(out));
    }
    case tbt_kind::Tag0:
      return Tag0(t->tag_name(), untag_at(l, t->tag_tbt(), depth + 1));
    case tbt_kind::Alternate_t: {
      std::vector<scheme> sl;
      // The alternatives lose the same names as the content below them, so that both stay in step.
      // The nesting of a scheme is counted from 0, apart from the depth of the data.
      for (const scheme& s : t->alt_schemes()) sl.push_back(untag_scheme(l, s, 0));
      return Alternate_t(std::move(sl), untag_at(l, t->alt_tbt(), depth + 1));
    }
    case tbt_kind::Coll_t: {
      // Without elements there is nothing to derive a type from, so the old scheme is kept, less
      // the listed names.
      if (t->coll_contents().kind() == tabc_kind::Empty_c)
        return Coll_t(t->coll_sym(), untag_scheme(l, t->coll_scheme(), 0), Empty_c);
      const tabc c = Types_util::tabc_map_cont(
          [&l, depth](const Tabment& x) { return untag_at(l, x, depth + 1); }, t->coll_sym(),
          t->coll_contents());
      // Empty_s only holds the place of the element scheme, which correct_types_t works out anew.
      // The recursion has already done this for inner collections before the outer one is typed.
      return correct_types_t(Coll_t(t->coll_sym(), Empty_s, c));
    }
  }
  return *t;
}

scheme proj_scheme(const scheme& s, const names& l, int depth) {
  check_depth(depth, "proj_n_minus_s");
  switch (s.kind()) {
    case scheme_kind::Inj:
      return listed(l, s.inj_name()) ? Empty_s : s;
    case scheme_kind::Coll_s:
      return Coll_s(s.coll_sym(), proj_scheme(s.coll_elem(), l, depth + 1));
    case scheme_kind::Tuple_s: {
      std::vector<scheme> out;
      out.reserve(s.schemes().size());
      for (const scheme& c : s.schemes()) out.push_back(proj_scheme(c, l, depth + 1));
      return Tuple_s(std::move(out));
    }
    // Alternates are left whole, as in proj_at; changing them here alone would make scheme and
    // data disagree.
    default:
      return s;
  }
}

Tabment proj_at(const Tabment& t, const names& l, int depth) {
  check_depth(depth, "proj_n_minus_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::Alternate_t:
      return t;
    case tbt_kind::El_tab:
      // Reached only for a value with no tag directly above it, because the Tag0 case stops at
      // tagged values.
      return listed(l, Types_util::type_v(t.el())) ? Empty_t : t;
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> out;
      out.reserve(t.tuple().size());
      for (const Tabment& c : t.tuple()) out.push_back(proj_at(c, l, depth + 1));
      return Tuple_t(std::move(out));
    }
    case tbt_kind::Coll_t:
      // The element scheme is normalised at each collection, while the elements wait for the
      // single norm_t in proj_n_minus_t.
      return Coll_t(t.coll_sym(), proj_n_minus_s(t.coll_scheme(), l),
                    Types_util::tabc_map_cont(
                        [&l, depth](const Tabment& x) { return proj_at(x, l, depth + 1); },
                        t.coll_sym(), t.coll_contents()));
    case tbt_kind::Tag0:
      if (listed(l, t.tag_name())) return Empty_t;
      // Going on into the value would test its base type and could leave the tag standing over
      // Empty_t.
      if (t.tag_tbt().kind() == tbt_kind::El_tab) return t;
      return Tag0(t.tag_name(), proj_at(t.tag_tbt(), l, depth + 1));
  }
  return t;
}

}  // namespace

Tabment untag_t(const Tabment& t, const Tabment& n) {
  const names l = zerlegen(name_of_tbt(n));
  return norm_t(untag_at(l, t, 0));
}

// The result is not normalised, unlike that of proj_n_minus_s, so Empty_s can remain inside it.
scheme untag_s(const std::vector<std::string>& l, const scheme& s) { return untag_scheme(l, s, 0); }

// proj_at puts Empty_t where something was removed; norm_t then normalises the whole result once,
// after the walk.
Tabment proj_n_minus_t(const Tabment& t, const std::vector<std::string>& l) {
  return norm_t(proj_at(t, l, 0));
}

scheme proj_n_minus_s(const scheme& s, const std::vector<std::string>& l) {
  return Scheme_util::normal_s(proj_scheme(s, l, 0));
}

}  // namespace Tab_oper
