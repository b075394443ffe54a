// The extension operator and its walk.
#include "core/tab_oper/extop.hpp"

#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/split.hpp"
#include "core/tab_oper/tagging.hpp"
#include "core/tab_oper/tuples.hpp"
#include "core/tab_oper/untag_names.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/util/raisers.hpp"
#include "core/util/trace.hpp"
#include "core/util/util.hpp"

namespace Tab_oper {

using namespace Types;
using namespace Syntax;
using names = std::vector<std::string>;

namespace {

// Extends the first operand by carrying the second down through it until their common names can be
// compared. ext_with removes inner tags, rejects operands without collections and pairs those
// without common names; otherwise hilf walks both operands and selprojeq picks the matching part
// of the second. Scheme changes of walked collections are noted in ctx, which replace_empty_c_s
// receives after the walk, so the clearing at the start and this order matter. extext_t folds the
// same operation over a tuple.
bool has(const names& l, const std::string& n) {
  return std::find(l.begin(), l.end(), n) != l.end();
}

// The walk of one call: the dtds of both tag-removed operands, the scheme
// replacements and the index of the second operand's selections.
struct ext_walk {
  oper_ctx& ctx;
  // Both dtds are references to locals of ext_with, so a walk must not outlive that call.
  const dtd& da;
  const dtd& db;
  sel_index index;

  names names_a(const Tabment& t) const { return Scheme_util::names_dtd_s(da, Tab_tree::type_t(t)); }
  names names_b(const Tabment& t) const { return Scheme_util::names_dtd_s(db, Tab_tree::type_t(t)); }

  // The order of the cases is part of the rule: tuples of b are taken apart before a is looked at,
  // and tags are handled only after tuples and collections.
  Tabment hilf(const Tabment& a, const Tabment& b, int depth) {
    check_depth(depth, "ext_t");
    const names na = names_a(a);
    const names nb = names_b(b);
    const Tabment deep = Scheme_util::ele_comps_deep_t(a);
    const names dea = Scheme_util::names_s(Tab_tree::type_t(deep));
    const names common = Util::intersect_l(na, nb);
    const names dea_in_b = Util::intersect_l(dea, nb);

    if (b.kind() == tbt_kind::Tuple_t) {
      Tabment r = a;
      // Each component extends the result of the one before, so a later component can also match
      // names that an earlier one brought in.
      for (const Tabment& c : b.tuple()) r = hilf(r, c, depth + 1);
      return r;
    }
    if (a.kind() == tbt_kind::Tuple_t) {
      // Names of a that b lacks are removed, which leaves the values to compare: with X, Y in a
      // and X, Z in b, Y goes and X stays.
      const Tabment p = proj_n_minus_t(deep, Util::minus_l(na, nb));
      const Tabment s = selprojeq(b, p, &index);
      if (Scheme_util::names_s(Tab_tree::type_t(s)).empty()) return a;
      const bool at_this_level = std::all_of(common.begin(), common.end(),
                                             [&dea](const std::string& n) { return has(dea, n); });
      // When a common name lies deeper than dea reaches, the selection is not added here but
      // handed to each component, already narrowed by the values of this level.
      if (at_this_level) return Scheme_util::pair_t(a, s);
      std::vector<Tabment> l;
      l.reserve(a.tuple().size());
      for (const Tabment& c : a.tuple()) l.push_back(hilf(c, s, depth + 1));
      return Tuple_t(std::move(l));
    }
    if (dea_in_b == common) {
      // A b that is its own element component is wrapped as a List of one, and the step starts
      // again with a collection to select from.
      if (generic_equal(Scheme_util::ele_comps_t(b), b))
        return hilf(a, Coll_t(List, Tab_tree::type_t(b), One_c(b)), depth + 1);
      if (!common.empty()) {
        const Tabment s = selprojeq(b, deep, &index);
        if (Scheme_util::red(Tab_tree::type_t(s)).kind() == scheme_kind::Empty_s) return a;
        return Tuple_t({a, s});
      }
    }
    if (a.kind() == tbt_kind::Coll_t) {
      const tabc& k = a.coll_contents();
      // An empty collection has no first element to read a new scheme from, so it leaves the walk
      // with its old one.
      if (k.kind() == tabc_kind::Empty_c) return a;
      const scheme& old = a.coll_scheme();
      const names inner = Scheme_util::names_dtd_s(da, old);
      const bool reaches = std::any_of(common.begin(), common.end(),
                                       [&inner](const std::string& n) { return has(inner, n); });
      if (!reaches) return a;
      const tabc walked = Types_util::tabc_map_cont(
          [&](const Tabment& e) { return hilf(e, b, depth + 1); }, a.coll_sym(), k);
      // The first walked element gives the element scheme for the whole collection; the change
      // from old to now is noted for replace_empty_c_s.
      const scheme now = Tab_tree::type_t(Types_util::tabc_first(walked));
      minibibo_add(ctx, old, now);
      return Coll_t(a.coll_sym(), now, walked);
    }
    const bool b_tag = b.kind() == tbt_kind::Tag0;
    if (b_tag && b.tag_tbt().kind() == tbt_kind::El_tab) return Scheme_util::pair_t(a, b);
    if (a.kind() == tbt_kind::Tag0) {
      // A tagged single value has no place inside it for an extension and stays as it is.
      if (a.tag_tbt().kind() == tbt_kind::El_tab) return a;
      return Tag0(a.tag_name(), hilf(a.tag_tbt(), b, depth + 1));
    }
    if (b_tag) {
      const Tabment& y = b.tag_tbt();
      const Tabment walked = hilf(a, y, depth + 1);
      return tag(ctx, walked, b.tag_name(), Tab_tree::type_t(y));
    }
    // The operands are printed before the throw because the Fehler text names neither of them.
    Trace::out_text() << Types_print::pptbt(a) << "\n" << Types_print::pptbt(b) << std::endl;
    throw Fehler("ext_t nicht definiert");
  }
};

}  // namespace

namespace {

Tabment ext_with(oper_ctx& ctx, const Tabment& a0, const Tabment& b0) {
  // Replacements noted by an earlier call would otherwise be applied to this result; extext_t
  // passes here once for each further component.
  ctx.minibibo.clear();
  const Tabment a = omit_inner_tags_t(ctx, a0);
  const Tabment b = omit_inner_tags_t(ctx, b0);
  const dtd da = Scheme_util::dtd_t(a);
  const dtd db = Scheme_util::dtd_t(b);
  const names na = Scheme_util::names_dtd_s(da, Tab_tree::type_t(a));
  const names nb = Scheme_util::names_dtd_s(db, Tab_tree::type_t(b));
  // This second removal serves only the two collection tests; the walk uses a and b.
  const Tabment again_a = omit_inner_tags_t(ctx, a);
  const Tabment again_b = omit_inner_tags_t(ctx, b);
  if (Scheme_util::coll_comps_t(again_a).empty())
    throw Fehler("ext nur für Kollektionen definiert.");
  if (Scheme_util::coll_comps_t(again_b).empty())
    throw Fehler("ext nur für Kollektionen definiert.");
  if (Util::intersect_l(na, nb).empty()) return Scheme_util::pair_t(a, b);
  ext_walk w{ctx, da, db, sel_index()};
  const Tabment walked = norm_t(w.hilf(a, b, 0));
  return strip_t(replace_empty_c_s(ctx, walked));
}

}  // namespace

Tabment ext_t(oper_ctx& ctx, const Tabment& a, const Tabment& b) { return ext_with(ctx, a, b); }

Tabment extext_t(oper_ctx& ctx, const Tabment& t) {
  if (t.kind() != tbt_kind::Tuple_t) return t;
  if (t.tuple().empty()) Raise::hd();
  Tabment acc = t.tuple().front();
  // Components (A, B, C) give ext(ext(A, B), C); a single component comes back unextended.
  for (std::size_t i = 1; i < t.tuple().size(); ++i) acc = ext_t(ctx, acc, t.tuple()[i]);
  return acc;
}

}  // namespace Tab_oper
