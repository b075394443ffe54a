// Insertion with aggregation: a source Tabment put into a target that the
// restructuring engine has already built. Every source part travels down
// the target until it reaches a collection whose element scheme it can be
// fitted to; there it joins the element with the same key (its injected
// parts) or becomes a new element, and values that meet an aggregation
// point are combined by the aggregate lists of the parameter record.
#include <string>
#include <vector>

#include "core/stroke/access.hpp"
#include "core/stroke/insert.hpp"
#include "core/stroke/schemes.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "join/gibplus.hpp"

namespace Gibplus {

using Types::collsym;
using Types::tbt_kind;

namespace {

struct inserter {
  const Stroke::par& p;
  const dtd& d;
  const names& ns;

  // The key order: two Tabments compare as their keys do.
  int cmp_tab(const Tabment& a, const Tabment& b) const {
    return Cmp_tab::cmp_tabment(Stroke::at_comp_tt(p, a), Stroke::at_comp_tt(p, b));
  }

  Tabment ins(const Tabment& x, const Tabment& y, int depth) const {
    Types::check_depth(depth, "insertplus");
    if (x.kind() == tbt_kind::Tuple_t &&
        Stroke::at_agg_comp_st(p, x).kind() == tbt_kind::Empty_t) {
      Tabment r = y;
      for (const Tabment& c : x.tuple()) r = ins(c, r, depth + 1);
      return r;
    }
    if (x.kind() == tbt_kind::Coll_t && !Stroke::is_inj_coll(p, x.coll_sym(), x.coll_scheme())) {
      return Types_util::tabc_fold_left(
          [&](Tabment r, const Tabment& e) { return ins(e, r, depth + 1); }, y, x.coll_contents());
    }
    if (Cmp_tab::cmp_tabment(Stroke::at_agg_comp_tt(p, y), y) == 0) return Stroke::agg(p, y, x);
    switch (y.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab: return y;
      case tbt_kind::Tuple_t: {
        std::vector<Tabment> l;
        l.reserve(y.tuple().size());
        for (const Tabment& c : y.tuple()) l.push_back(ins(x, c, depth + 1));
        return Types::Tuple_t(std::move(l));
      }
      case tbt_kind::Alternate_t:
        return Types::Alternate_t(y.alt_schemes(), ins(x, y.alt_tbt(), depth + 1));
      case tbt_kind::Tag0: return Types::Tag0(y.tag_name(), ins(x, y.tag_tbt(), depth + 1));
      case tbt_kind::Coll_t: return into_collection(x, y, depth);
    }
    return y;
  }

  Tabment into_collection(const Tabment& x, const Tabment& y, int depth) const {
    const collsym c = y.coll_sym();
    const scheme& s = y.coll_scheme();
    const Types::tabc& contents = y.coll_contents();
    const Tabment fitted = Stroke::occupy(p, d, x, s);
    if (!Types_util::equal_s(Tab_tree::type_t(fitted), s)) {
      const Tabment longer = Stroke::lengthen(p, x);
      if (Stroke::empty_s1(longer)) return y;
      return ins(longer, y, depth + 1);
    }
    const Tab_tree::Fn into = [&](const Tabment& e) { return ins(x, e, depth + 1); };
    const Tab_tree::Cmp cmp = [this](const Tabment& a, const Tabment& b) { return cmp_tab(a, b); };
    switch (c) {
      case collsym::Set:
      case collsym::Bag: {
        const Types::ctree t = Types_util::tabc_to_ctree(c, contents);
        const Types::ctree r = Stroke::is_atcomp_s(ns, s)
                                   ? Tab_tree::add_special_plus(fitted, t, cmp, into)
                                   : Tab_tree::cadd_special(fitted, t, cmp, into);
        return Types::Coll_t(c, s, Types_util::ctree_to_tabcont(r));
      }
      case collsym::S1: {
        if (contents.kind() == Types::tabc_kind::Empty_c)
          return Types::Coll_t(c, s, Types_util::tabc_append_cont(c, Types::One_c(into(fitted)), contents));
        const Tabment e = Types_util::tabc_to_list(contents).front();
        if (Stroke::in2(p, s, x, {e}, d)) return Types::Coll_t(c, s, Types::One_c(Stroke::agg(p, e, x)));
        return y;
      }
      case collsym::AnySet: throw Types::Fehler("insertplus Fehler 3");
      default:
        return Types::Coll_t(c, s, Types_util::tabc_append_cont(c, Types::One_c(into(fitted)), contents));
    }
  }
};

}  // namespace

Tabment insertplus(const Stroke::par& p, const dtd& d, const Tabment& x, const Tabment& y,
                   const names& ns) {
  return inserter{p, d, ns}.ins(x, y, 0);
}

}  // namespace Gibplus
