// Rec_zuw: the recursive assignment. See rec_zuw.hpp.
#include "recext/rec_zuw.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "core/stroke/driver.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/path_expr.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/util/run_limits.hpp"
#include "core/util/util.hpp"
#include "core/util/util_array.hpp"
#include "expression/expression.hpp"
#include "expression/occupy.hpp"
#include "ext/extcommon.hpp"
#include "syntree/syntax_rewrites.hpp"

namespace Rec_zuw {

using namespace Types;
using namespace Syntax;

int64_t max_terms_of(const char* setting) {
  if (setting == nullptr) return default_max_terms;
  try {
    const int64_t n = Util::int_of_string(setting);
    // Zero and negative settings parse but are turned down here: the loop in h_ind_ext2 tests
    // count == cap from 0 upwards, so a negative cap would never be met.
    return n > 0 ? n : default_max_terms;
  } catch (const Velk::Exn&) {
    return default_max_terms;
  }
}

int64_t max_terms() {
  static const int64_t cap = max_terms_of(std::getenv("VELK_MAX_REC_TERMS"));
  return cap;
}

// Together with reste this splits a list at k: for {X, Y, Z} and k = 2 the halves are {X, Y} and
// {Z}, and for k = 5 they are the whole list and nothing. The test for k <= 0 has to precede the
// cast, because a negative k would become a huge size_t.
std::vector<std::string> erste(const std::vector<std::string>& l, int64_t k) {
  if (k <= 0) return {};
  const size_t n = std::min(l.size(), static_cast<size_t>(k));
  return std::vector<std::string>(l.begin(), l.begin() + static_cast<long>(n));
}

std::vector<std::string> reste(const std::vector<std::string>& l, int64_t k) {
  if (k <= 0) return l;
  const size_t n = std::min(l.size(), static_cast<size_t>(k));
  return std::vector<std::string>(l.begin() + static_cast<long>(n), l.end());
}

std::vector<Tabment> omit_tuple_t(const Tabment& t) {
  if (t.kind() == tbt_kind::Tuple_t) return t.tuple().vec();
  return {t};
}

namespace {

// Each call starts with its own opentags, so nothing opened while binding one part carries over to
// the next; walk, in contrast, shares one set among all parts of a node.
ex bind_fresh(const env& e, const std::optional<dtd>& d, const ex& x, const Tabment& t) {
  Scheme_util::opentags fresh;
  return Expression::occupy_ex(e, d, fresh, x, t);
}

}  // namespace

// The parts are evaluated in order, and each takes as many of the remaining names as its value has
// components. With names {N, A, B}, a first value of one component takes N and a second of two
// takes A and B.
Tabment apply_l(const env& e, const dtd& d, const std::vector<std::string>& names,
                const std::vector<ex>& parts, const Tabment& previous) {
  const std::optional<dtd> given(d);
  Tabment context = Syn_tree::rename_to_plus(previous);
  std::vector<std::string> remaining = names;
  std::vector<Tabment> assigned;
  for (const ex& p : parts) {
    const Tabment v = Expression::val_ex(e, bind_fresh(e, given, p, context));
    const int64_t k = Scheme_util::comp_no(Scheme_util::normal_s(Tab_tree::type_t(Tuple_t({v}))));
    const std::vector<std::string> own = erste(remaining, k);
    remaining = reste(remaining, k);
    const std::vector<Tabment> fresh = Util::locmap2(
        [](const std::string& name, const Tabment& member) {
          // The member's own tag is taken off first, so that the assigned name replaces it instead
          // of wrapping it.
          return Tag0(name, Extcommon::strip_tag(member));
        },
        own, omit_tuple_t(v));
    // Later parts of the same term see the values assigned so far under their plain names, next to
    // the previous term's "+1" names.
    context = Scheme_util::pair_t(context, Tuple_t(fresh));
    assigned.insert(assigned.end(), fresh.begin(), fresh.end());
  }
  // A single value stays bare, as the element scheme in h_ind_ext2 is then a plain Inj and not a
  // tuple.
  if (assigned.size() == 1) return assigned.front();
  return Tab_oper::norm_t(Tuple_t(std::move(assigned)));
}

Tabment apply_cond(const env& e, const dtd& d, const std::vector<ex>& cond, const Tabment& term) {
  if (cond.empty()) throw Failure("nth");
  return Expression::val_ex(e, bind_fresh(e, std::optional<dtd>(d), cond.front(), term));
}

// A term is appended only after its condition held, so the term that ends the sequence is computed
// but dropped, and a first term that fails gives an empty List. With cap 3, three terms followed
// by a false condition are returned; a fourth true one raises the Fehler.
Tabment h_ind_ext2(const env& e, const dtd& d, const std::vector<std::string>& names,
                   const std::vector<ex>& cond, const std::vector<ex>& init,
                   const std::vector<ex>& step, int64_t cap) {
  const scheme element =
      names.size() == 1 ? Inj(names.front()) : Tuple_s(Stroke::inj(names));
  const Tabment yes = El_tab(Bool_v(true));
  Tabment term = apply_l(e, d, names, init, Empty_t);
  Tabment value = apply_cond(e, d, cond, term);
  Types_util::cont b = Types_util::cont_new(List);
  int64_t count = 0;
  // Whatever differs from the value true ends the sequence, not just false.
  while (generic_equal(value, yes)) {
    if (count == cap)
      throw Fehler("rekursive Zuweisung: mehr als " + std::to_string(cap) +
                   " Terme (Bedingung endet nicht?)");
    Run_limits::safe_point();
    b = Types_util::cont_add_one(std::move(b), term);
    ++count;
    term = apply_l(e, d, names, step, term);
    value = apply_cond(e, d, cond, term);
  }
  return Coll_t(List, element, Types_util::cont_to_tabcont(std::move(b)));
}

namespace {

struct part_lists {
  std::vector<ex> cond;
  std::vector<ex> init;
  std::vector<ex> step;
};

// Keeps references to the caller's arguments, so an object must not outlive the call that made it;
// rec_ext2 uses it within one expression.
class Assignment {
 public:
  Assignment(const env& e, const dtd& d, const std::vector<std::string>& names,
             const std::vector<std::string>& at_names, bool left)
      : env_(e), d_(d), given_(d), names_(names), at_names_(at_names), left_(left),
        new_component_(Coll_s(List, names.size() == 1 ? Inj(names.front())
                                                      : Tuple_s(Stroke::inj(names)))),
        cap_(max_terms()) {}

  Tabment walk(const part_lists& arriving, const Tabment& t, int depth) {
    check_depth(depth, "Rec_zuw.rec_ext2");
    // One set of open tags serves init, step and cond of this node, in that order. The bound
    // copies go into here, so siblings start from the same lists and do not see each other's
    // bindings.
    Scheme_util::opentags open;
    part_lists here;
    const auto bind_all = [&](const std::vector<ex>& from, std::vector<ex>& to) {
      to.reserve(from.size());
      for (const ex& p : from) to.push_back(Expression::occupy_ex(env_, given_, open, p, t));
    };
    bind_all(arriving.init, here.init);
    bind_all(arriving.step, here.step);
    bind_all(arriving.cond, here.cond);
    // Every node the walk visits generates its sequence, place or not, so
    // a failure of the expressions at any node ends the statement.
    const Tabment sequence = h_ind_ext2(env_, d_, names_, here.cond, here.init, here.step, cap_);
    const auto place = [&](const Tabment& p) {
      return left_ ? Tuple_t({sequence, p}) : Tuple_t({p, sequence});
    };
    switch (t.kind()) {
      case tbt_kind::Empty_t:
        // No at-name is consulted here: an empty Tabment at any depth the walk reaches becomes the
        // sequence.
        return sequence;
      case tbt_kind::El_tab:
        // An untagged value has no name of its own, so its type name is compared with the
        // at-names.
        return is_at_name(Types_util::type_v(t.el())) ? place(t) : t;
      case tbt_kind::Tuple_t: {
        std::vector<Tabment> members;
        members.reserve(t.tuple().size());
        for (const Tabment& m : t.tuple()) members.push_back(walk(here, m, depth + 1));
        // A marked member comes back as a pair, so (a, b) with its place at a is ((a, sequence),
        // b) until norm_t has run.
        return Tab_oper::norm_t(Tuple_t(std::move(members)));
      }
      case tbt_kind::Coll_t: {
        const collsym c = t.coll_sym();
        const scheme& s = t.coll_scheme();
        tabc contents = Extcommon::map_contents(
            [&](const Tabment& x) { return walk(here, x, depth + 1); }, c, t.coll_contents());
        const bool is_place = c == S1 ? Extcommon::is_comp7(at_names_, d_, s)
                                      : Extcommon::is_comp5(at_names_, d_, s);
        // The scheme is extended from the same at-names and side as the elements, so that it still
        // describes them; an empty collection has its scheme extended too, though no element was
        // walked.
        Tabment r = Coll_t(c, Extcommon::ext_names_s(new_component_, at_names_, left_, s),
                           std::move(contents));
        return is_place ? place(r) : r;
      }
      case tbt_kind::Alternate_t:
        return Alternate_t(t.alt_schemes(), walk(here, t.alt_tbt(), depth + 1));
      case tbt_kind::Tag0:
        // A marked tag ends the descent, so places inside it get no sequence; a marked collection,
        // in contrast, has had its elements walked already.
        if (is_at_name(t.tag_name())) return place(t);
        return Tag0(t.tag_name(), walk(here, t.tag_tbt(), depth + 1));
    }
    return t;
  }

 private:
  bool is_at_name(const std::string& n) const {
    return std::find(at_names_.begin(), at_names_.end(), n) != at_names_.end();
  }

  const env& env_;
  const dtd& d_;
  const std::optional<dtd> given_;
  const std::vector<std::string>& names_;
  const std::vector<std::string>& at_names_;
  const bool left_;
  const scheme new_component_;
  const int64_t cap_;
};

}  // namespace

Tabment rec_ext2(const env& e, const std::vector<std::string>& names, const ex& cond_ex,
                 const ex& init_ex, const ex& step_ex, const std::vector<std::string>& at_names,
                 bool left, const Tabment& t, const dtd& d) {
  part_lists lists{Syn_tree::ex2exlist(cond_ex), Syn_tree::ex2exlist(init_ex),
                   Syn_tree::ex2exlist(step_ex)};
  return Assignment(e, d, names, at_names, left).walk(lists, t, 0);
}

}  // namespace Rec_zuw
