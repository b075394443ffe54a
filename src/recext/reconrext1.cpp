// Reconrext1: the order-number branch of the recursive extension's walk and
// the statement's driver. See reconrext1.hpp.
#include "recext/reconrext1.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "core/tab_oper/norm.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "expression/expression.hpp"
#include "expression/occupy.hpp"
#include "ext/extcommon.hpp"
#include "recext/recext1.hpp"

namespace Reconrext1 {

using namespace Types;
using namespace Syntax;

// The result refers to text held inside `t` and is valid only as long as that tuple lives.
const std::string& onr_text(const Tabment& t) {
  if (t.kind() == tbt_kind::Tuple_t && !t.tuple().empty()) {
    const Tabment& h = t.tuple().front();
    if (h.kind() == tbt_kind::Tag0 && h.tag_tbt().kind() == tbt_kind::El_tab &&
        h.tag_tbt().el().kind() == value_kind::Onr_v)
      return h.tag_tbt().el().as_text();
  }
  throw Fehler(":nats:");
}

int64_t nats(const Tabment& t) {
  const std::string& text = onr_text(t);
  // Counts the dots: "1" has none and gives 1, "1.2.10" has two and gives 3.
  return 1 + std::count(text.begin(), text.end(), '.');
}

namespace {

ex omit(const ex& e, int depth) {
  check_depth(depth, "Reconrext1.omit_rec");
  switch (e.kind()) {
    case ex_kind::V_recext_ex: {
      // Path and `current` are kept; only the kind of reference changes, so that binding can treat
      // it like a column.
      const auto& r = e.as<path_cur_r>();
      return V_ex(v_r{r.path, r.current, 0});
    }
    case ex_kind::Generic1_ex: {
      const auto& r = e.as<generic1_r>();
      return Generic1_ex(omit(r.arg, depth + 1), r.op);
    }
    case ex_kind::Generic2_ex: {
      const auto& r = e.as<generic2_r>();
      return Generic2_ex(omit(r.arg1, depth + 1), omit(r.arg2, depth + 1), r.op);
    }
    default:
      return e;
  }
}

bool contains(const std::vector<std::string>& l, const std::string& x) {
  return std::find(l.begin(), l.end(), x) != l.end();
}

// The number of the parent: the text before the last ".".
std::string parent_number(const std::string& text) {
  // "1.2.10" gives "1.2"; a number without a dot gives the empty text. The branch asks only for
  // numbers of at least two parts.
  const size_t dot = text.rfind('.');
  return dot == std::string::npos ? std::string() : text.substr(0, dot);
}

// The parent's new component: every component of the parent must be named
// (":proj0:"); the first named as the new component.
Tabment parent_component(const Tabment& parent, const std::string& name) {
  // The loop goes on after a match, so an unnamed component behind the one sought still fails.
  // With several components of the name, the first wins.
  const Tabment* found = nullptr;
  for (const Tabment& c : parent.tuple()) {
    if (c.kind() != tbt_kind::Tag0) throw Fehler(":proj0:");
    if (found == nullptr && c.tag_name() == name) found = &c;
  }
  if (found == nullptr) throw Fehler(":proj0:");
  return *found;
}

// The branch at a collection other than S1: taken when every name that the
// start expression reads, and every name but the new one that the recursion
// expression reads, is a direct component of the elements.
std::optional<Tabment> onr_branch(Recext1::Walk& w, const ex& start, const ex& rec,
                                  const Tabment& t) {
  // Returning nullopt leaves the collection to the ordinary walk. That is decided on names alone,
  // before any element is evaluated.
  const Recext1::State& st = w.st;
  const std::vector<std::string> components =
      Scheme_util::names_s(Tuple_s(Scheme_util::ele_comps_s(t.coll_scheme())));
  for (const std::string& n : Expression::names_ex(start))
    if (!contains(components, n)) return std::nullopt;
  // The new name is exempt because no element has it yet; it comes from the parent's extended
  // tuple.
  for (const std::string& n : Expression::names_ex(rec))
    if (n != st.new_name && !contains(components, n)) return std::nullopt;
  // Tested after the names: a list or bag whose names do not fit goes back to the ordinary walk,
  // one whose names do fit is a failure.
  if (t.coll_sym() != Set) throw Fehler("onrrec 0");

  // The predecessor is not substituted as a constant here. Its references become plain ones, so
  // that `occupy_ex` can bind them to the parent's component in the joined tuple.
  const ex rec2 = omit_rec(rec);
  std::vector<Tabment> built;
  // Maps a number to an index into `built`; an index stays valid when the vector grows, a pointer
  // would not.
  std::unordered_map<std::string, size_t> by_number;
  // Parents are sought only among elements already built, so a parent has to come before its
  // children in the list. For 1, 1.2, 1.2.10 the first takes the start value and is stored at 0,
  // the second finds "1" at 0, the third finds "1.2" at 1.
  for (const Tabment& e : Types_util::tabc_to_list(t.coll_contents())) {
    const std::string& number = onr_text(e);
    Tabment v;
    if (nats(e) == 1) {
      v = Expression::val_ex(w.run_env, Expression::occupy_ex(w.run_env, w.given, w.st.open_tags, start, e));
    } else {
      const auto parent = by_number.find(parent_number(number));
      if (parent == by_number.end()) throw Fehler(":pred_onr:");
      // Only the parent's new component is joined to the element, so the other names in the
      // expression read the element's own columns.
      const Tabment joined = Scheme_util::pair_t(e, parent_component(built[parent->second], st.new_name));
      v = Expression::val_ex(w.run_env, Expression::occupy_ex(w.run_env, w.given, w.st.open_tags, rec2, joined));
    }
    const Tabment part = Tag0(st.new_name, Extcommon::strip_tag(v));
    // Built from the element as it was, not from `joined`, so the parent's component does not end
    // up in the result.
    built.push_back(Tuple_t(insertnew(st.leaf_names, st.left, e.tuple().vec(), part)));
    by_number[number] = built.size() - 1;
  }
  // The first element's type stands for the whole set; an empty set has no element to take it from
  // and gets Empty_s.
  const scheme s = built.empty() ? Empty_s : Tab_tree::type_t(built.front());
  Types_util::cont b = Types_util::cont_new(Set);
  for (const Tabment& x : built) b = Types_util::cont_add_one(std::move(b), x);
  return Coll_t(Set, s, Types_util::cont_to_tabcont(std::move(b)));
}

}  // namespace

ex omit_rec(const ex& e) { return omit(e, 0); }

std::vector<Tabment> insertnew(const std::vector<std::string>& leaf_names, bool left,
                               const std::vector<Tabment>& components, const Tabment& part) {
  std::vector<Tabment> out(components);
  for (size_t i = 0; i < components.size(); ++i) {
    const std::vector<std::string> names = Scheme_util::names_s(Tab_tree::type_t(components[i]));
    // Components are inspected only up to the match, so one without a name fails only when it
    // stands before it or when nothing matches.
    if (names.empty()) throw Failure("hd");
    if (contains(leaf_names, names.front())) {
      // With the leaf at index 1 of A, B, C, `left` inserts at 1 and gives A, new, B, C; otherwise
      // the insert is at 2 and gives A, B, new, C. Returning at once keeps it to a single
      // insertion.
      out.insert(out.begin() + static_cast<long>(left ? i : i + 1), part);
      return out;
    }
  }
  out.push_back(part);
  return out;
}

// Takes a single name, so the "#" handling of `recext` has no counterpart here. The walk keeps a
// reference to `st`, which must be prepared before `run` and outlive it.
Tabment reconrext(const env& e, const std::string& name, const ex& start_ex, const ex& rec_ex,
                  const dtd& d, const std::vector<mpath>& at_paths, bool left, const Tabment& t) {
  Recext1::State st(Recext1::unit::Reconrext1, d, at_paths, name, left);
  st.prepare();
  Recext1::Walk w(e, st, onr_branch);
  return Recext1::fix_top_scheme(Tab_oper::norm_t(w.run(start_ex, rec_ex, t)));
}

}  // namespace Reconrext1
