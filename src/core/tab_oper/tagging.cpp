// Tagging by scheme, renaming by tag name and by scheme, name ranges.
#include "core/tab_oper/tagging.hpp"
#include "core/tab_oper/norm_map.hpp"

#include <algorithm>
#include <ostream>

#include "core/tab_oper/names.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/seq.hpp"
#include "core/tab_oper/untag.hpp"
#include "core/types/ftag.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/scheme/columns.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/util/raisers.hpp"
#include "core/util/trace.hpp"
#include "core/util/util.hpp"
#include "core/util/run_limits.hpp"

namespace Tab_oper {

using namespace Types;
using namespace Syntax;

namespace {

// ------------------------------------------------------------- tagging

struct Tagger {
  // The references n and s borrow the arguments of tag(), so a Tagger must not outlive that call.
  // coll() records scheme replacements in ctx.minibibo, and replace_empty_c_s reads them once the
  // walk is over.
  oper_ctx& ctx;
  const std::string& n;
  const scheme& s;
  // The members of s when s is a tuple scheme, otherwise s alone; tuple() sorts components by
  // them.
  std::vector<scheme> targets;

  bool is_target(const scheme& x) const {
    return std::any_of(targets.begin(), targets.end(),
                       [&](const scheme& y) { return generic_equal(x, y); });
  }

  // A part that matches s is wrapped whole and not entered, so nothing inside it gets a second
  // tag. Tuples are not entered either: tuple() regroups the direct components or returns the
  // tuple as it is.
  Tabment walk(const Tabment& t, int depth) {
    check_depth(depth, "tag");
    switch (t.kind()) {
      case tbt_kind::Empty_t:
        return t;
      case tbt_kind::El_tab:
        return Types_util::equal_s(Tab_tree::type_t(t), s) ? Tag0(n, t) : t;
      case tbt_kind::Tuple_t:
        return tuple(t);
      case tbt_kind::Coll_t:
        return coll(t, depth);
      case tbt_kind::Alternate_t:
        if (Types_util::equal_s(Alternate_s(t.alt_schemes()), s)) return Tag0(n, t);
        return Alternate_t(t.alt_schemes(), walk(t.alt_tbt(), depth + 1));
      case tbt_kind::Tag0:
        if (Types_util::equal_s(Inj(t.tag_name()), s)) return Tag0(n, t);
        return Tag0(t.tag_name(), walk(t.tag_tbt(), depth + 1));
    }
    return t;
  }

  // The components of the scheme grouped under the tag, in front.
  Tabment tuple(const Tabment& t) const {
    // With s = (A, C), a tuple (a, b, c) of schemes A, B, C that passes this test becomes (n:(a,
    // c), b). Both groups keep their relative order, and each component whose scheme is a target
    // goes under the tag, repeated schemes included.
    if (!Scheme_util::is_comp_s(s, Tab_tree::type_t(t))) return t;
    std::vector<Tabment> in, out;
    for (const Tabment& c : t.tuple()) (is_target(Tab_tree::type_t(c)) ? in : out).push_back(c);
    out.insert(out.begin(), Tag0(n, Tuple_t(std::move(in))));
    return Tuple_t(std::move(out));
  }

  Tabment coll(const Tabment& t, int depth) {
    // Without elements there is nothing to walk and no first element to read a scheme from further
    // down. The element scheme is settled later by replace_empty_c_s.
    if (t.coll_contents().kind() == tabc_kind::Empty_c) return t;
    const collsym c = t.coll_sym();
    if (Types_util::equal_s(Coll_s(c, t.coll_scheme()), s)) return Tag0(n, t);
    const auto f = [this, depth](const Tabment& x) { return walk(x, depth + 1); };
    const tabc walked = Types_util::tabc_map_cont(f, c, t.coll_contents());
    if (Types_util::equal_s(t.coll_scheme(), s)) return Coll_t(c, Inj(n), walked);
    // The first walked element supplies the scheme for the whole collection. The old and new
    // element schemes are recorded together, so that when rows of (A, B) become (n, B), empty
    // collections of (A, B) elsewhere can follow.
    const scheme now = Tab_tree::type_t(Types_util::tabc_first(walked));
    minibibo_add(ctx, t.coll_scheme(), now);
    return Coll_t(c, now, walked);
  }
};

// The rebuild walk of replace_empty_c_s; it checks the run's limits every
// few thousand steps. A Tabment with no empty collection whose scheme the
// replacement list names is given back as it is (no tree rebuilt), unless
// a tree in it would not come back alike from inserting its elements anew
// (the element mapping tells).
Tabment replace_empty(const oper_ctx& ctx, const Tabment& t, int depth, uint32_t& steps) {
  check_depth(depth, "replace_empty_c_s");
  // The counter is shared by the whole recursion through the reference, so the mask lets the check
  // run on every 4096th visited node, wherever it lies.
  if ((++steps & 0xFFF) == 0) Run_limits::safe_point();
  const auto again = [&ctx, depth, &steps](const Tabment& x) { return replace_empty(ctx, x, depth + 1, steps); };
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
    case tbt_kind::Alternate_t:
      return t;
    case tbt_kind::Tuple_t:
      return detail::map_tuple(t, again);
    case tbt_kind::Coll_t:
      if (t.coll_contents().kind() == tabc_kind::Empty_c) {
        const scheme now = filt(ctx, t.coll_scheme());
        // An unchanged scheme hands back t itself, which spares building a new collection.
        if (detail::same(now, t.coll_scheme())) return t;
        return Coll_t(t.coll_sym(), now, Empty_c);
      }
      // Rows of single values hold no collection: each comes back as it
      // is, and so does the collection where its contents keep their form.
      if (t.coll_knows(coll_facts::value_rows) && detail::keeps_form(t.coll_sym(), t.coll_contents()) &&
          (t.coll_knows(coll_facts::ascending) || detail::inserts_alike(t.coll_sym(), t.coll_contents())))
        return t;
      // A collection with elements keeps its own element scheme here; the replacements apply to
      // empty collections found below it.
      return detail::map_coll(t, t.coll_scheme(), again);
    case tbt_kind::Tag0:
      // A tag around a single value cannot hide a collection, so there is nothing to descend into.
      if (t.tag_tbt().kind() == tbt_kind::El_tab) return t;
      return detail::with_tag(t, again(t.tag_tbt()));
  }
  return t;
}

// ------------------------------------------------------------ renaming

bool is_base_type_name(const std::string& n) {
  return std::find(base_types().begin(), base_types().end(), n) != base_types().end();
}

// Names that may stand for a whole tuple, alternate or collection.
bool is_special(const std::string& n) {
  if (n == "FORMAT") return true;
  // Shorter names must leave here, because n.size() - 3 would wrap around below zero and compare
  // would throw. From three characters on, RGB counts at the start and TUP at the end of the name.
  if (n.size() <= 2) return false;
  return n.compare(0, 3, "RGB") == 0 || n.compare(n.size() - 3, 3, "TUP") == 0;
}

bool is_inj(const scheme& s) { return s.kind() == scheme_kind::Inj; }
bool is_special_inj(const scheme& s) { return is_inj(s) && is_special(s.inj_name()); }
// This scheme shape lets rename turn a lone value into a one-element S1 collection with the name
// on the element.
bool is_s1_inj(const scheme& s) {
  return s.kind() == scheme_kind::Coll_s && s.coll_sym() == S1 && is_inj(s.coll_elem());
}

Tabment refuse(const Tabment& u, const scheme& s) {
  // The comparison is strict: a tuple of three values gives Empty_t against four names but fails
  // against two. As rename calls this at each level, an Empty_t replaces just the part that did
  // not fit and its neighbours are still renamed.
  if (Scheme_util::comp_no(s) > Scheme_util::comp_no(Tab_tree::type_t(u))) return Empty_t;
  Trace::out_text() << Types_print::pptbt(u) << "\n" << Types_print::ppscheme(s) << "\n";
  throw Fehler("Schemen der linken und rechten Seite der Zuweisung müssen kompatibel sein");
}

Tabment rename(const Tabment& u, const scheme& s, int depth);

Tabment rename_coll(const Tabment& u, const scheme& s, int depth) {
  const scheme& e = s.coll_elem();
  // There is no element to rename, so the result is built from the target scheme alone.
  if (u.coll_contents().kind() == tabc_kind::Empty_c) return Coll_t(s.coll_sym(), e, Empty_c);
  return Coll_t(
      s.coll_sym(), e,
      Types_util::tabc_map_cont([&e, depth](const Tabment& y) { return rename(y, e, depth + 1); },
                                u.coll_sym(), u.coll_contents()));
}

// Value and scheme are walked in step: tuple components pair with scheme members by position,
// rename_coll applies the element scheme to each element, and a bare name ends the descent by
// becoming a tag. Shapes that do not fit go to refuse.
Tabment rename(const Tabment& u, const scheme& s, int depth) {
  check_depth(depth, "rename_scheme_t");
  switch (u.kind()) {
    case tbt_kind::Empty_t:
      return is_inj(s) ? Tag0(s.inj_name(), u) : u;
    case tbt_kind::El_tab:
      if (is_inj(s)) return Tag0(s.inj_name(), u);
      if (is_s1_inj(s)) return Coll_t(S1, s.coll_elem(), One_c(Tag0(s.coll_elem().inj_name(), u)));
      return refuse(u, s);
    case tbt_kind::Tag0:
      // A plain tag is replaced rather than nested, so B:5 renamed to A becomes A:5. A format tag
      // stays and the new name goes around it.
      if (is_inj(s))
        return Tag0(s.inj_name(), Types_util::is_format_tag(u.tag_name()) ? u : u.tag_tbt());
      if (is_s1_inj(s))
        return Coll_t(S1, s.coll_elem(), One_c(Tag0(s.coll_elem().inj_name(), u.tag_tbt())));
      return refuse(u, s);
    case tbt_kind::Tuple_t:
      if (s.kind() == scheme_kind::Tuple_s && s.schemes().size() == u.tuple().size()) {
        std::vector<Tabment> l;
        l.reserve(u.tuple().size());
        for (std::size_t i = 0; i < u.tuple().size(); ++i)
          l.push_back(rename(u.tuple()[i], s.schemes()[i], depth + 1));
        return Tuple_t(std::move(l));
      }
      // A bare name takes a whole tuple only if is_special accepts it; other names are refused.
      if (is_special_inj(s)) return Tag0(s.inj_name(), u);
      return refuse(u, s);
    case tbt_kind::Coll_t: {
      const tabc& x = u.coll_contents();
      const bool small = x.kind() == tabc_kind::Empty_c || x.kind() == tabc_kind::One_c;
      // For an S1 collection of at most one element the name goes inside: S1 holding 5 becomes S1
      // holding A:5, with element scheme A. This is tested before the special names, so those go
      // on the element as well.
      if (u.coll_sym() == S1 && small && is_inj(s)) {
        const std::string& nm = s.inj_name();
        if (x.kind() == tabc_kind::Empty_c) return Coll_t(S1, s, Empty_c);
        return Coll_t(S1, s, One_c(Tag0(nm, x.one())));
      }
      if (s.kind() == scheme_kind::Coll_s) return rename_coll(u, s, depth);
      if (is_special_inj(s)) return Tag0(s.inj_name(), u);
      return refuse(u, s);
    }
    case tbt_kind::Alternate_t:
      if (is_special_inj(s)) return Tag0(s.inj_name(), u);
      return refuse(u, s);
  }
  return u;
}

}  // namespace

// ------------------------------------------------------------- tagging

Tabment tag_t(oper_ctx& ctx, const Tabment& t, const Tabment& x) {
  if (x.kind() != tbt_kind::Tuple_t || x.tuple().size() != 2) throw Fehler("<tag_t> tagneut0");
  const std::string n = name_of_tbt(x.tuple()[0]);
  const scheme s = scheme_of_tbt(x.tuple()[1]);
  return tag(ctx, t, n, s);
}

Tabment tag(oper_ctx& ctx, const Tabment& t, const std::string& n, const scheme& s) {
  // filt takes the first replacement recorded for a scheme, so entries left from an earlier run
  // would win over the ones this walk finds.
  ctx.minibibo.clear();
  Tagger w{ctx, n, s, s.kind() == scheme_kind::Tuple_s ? s.schemes() : std::vector<scheme>{s}};
  // The walk has to be complete before the empty collections are filled in, since the rows that
  // show the new scheme may come after the empty collection that needs it.
  return replace_empty_c_s(ctx, norm_t(w.walk(t, 0)));
}

Tabment replace_empty_c_s(const oper_ctx& ctx, const Tabment& t) {
  uint32_t steps = 0;
  return replace_empty(ctx, t, 0, steps);
}

scheme filt(const oper_ctx& ctx, const scheme& s) {
  const scheme* now = ctx.minibibo.find(s);
  return now != nullptr ? *now : s;
}

bool is_ele_list(const std::vector<Tabment>& l) {
  return std::all_of(l.begin(), l.end(),
                     [](const Tabment& x) { return x.kind() == tbt_kind::El_tab; });
}

// ------------------------------------------------------------ renaming

Tabment rename_inj_t(const Tabment& t, const Tabment& x) {
  const Tabment u = untag0_except_format_t(t);
  const std::string n = name_of_tbt(x);
  switch (u.kind()) {
    case tbt_kind::Empty_t:
      return u;
    case tbt_kind::El_tab:
      return Tag0(n, u);
    case tbt_kind::Tag0:
      return Tag0(n, u.tag_tbt());
    case tbt_kind::Coll_t:
      // As in rename, the name goes on the element of an S1 collection and into its element
      // scheme, not around the collection.
      if (u.coll_sym() == S1 && u.coll_contents().kind() == tabc_kind::Empty_c)
        return Coll_t(S1, Inj(n), Empty_c);
      if (u.coll_sym() == S1 && u.coll_contents().kind() == tabc_kind::One_c)
        return Coll_t(S1, Inj(n), One_c(Tag0(n, u.coll_contents().one())));
      break;
    default:
      break;
  }
  // Tuples, alternates and the remaining collections are wrapped whole, except under a base type
  // name, which leaves them as they are.
  return is_base_type_name(n) ? u : Tag0(n, u);
}

Tabment rename_scheme_t(const Tabment& t, const Tabment& x) {
  const Tabment u = untag0_except_format_t(t);
  const scheme s = scheme_of_tbt(x);
  // A bare name wraps whatever is there, even a tuple or collection that rename would refuse, so
  // the position by position rules apply to compound schemes only.
  if (is_inj(s)) return Tag0(s.inj_name(), u);
  return rename(u, s, 0);
}

// --------------------------------------------------------- name ranges

int64_t index_digits(const std::string& name) {
  // For A12 the scan from the end stops at k = 1, which is both the length of the stem and the
  // start of the digits.
  std::size_t k = name.size();
  while (k > 0 && name[k - 1] >= '0' && name[k - 1] <= '9') --k;
  if (k == name.size()) {
    if (name.empty()) Raise::nth();
    return -1;
  }
  if (k == 0) Raise::nth();
  return static_cast<int64_t>(k);
}

scheme gen_names_n(const std::string& first, const std::string& last) {
  const int64_t p = index_digits(first);
  const int64_t q = index_digits(last);
  if (p == -1 || q == -1) return Scheme_util::pair_s(Inj(first), Inj(".." + last));
  // The numbers are written back by std::to_string, which adds no leading zeros, so the digit
  // width used in first is not kept.
  const std::string stem = first.substr(0, static_cast<std::size_t>(p));
  const int64_t from = Util::int_of_string(first.substr(static_cast<std::size_t>(p)));
  const int64_t to = Util::int_of_string(last.substr(static_cast<std::size_t>(q)));
  std::vector<scheme> l;
  // A range that runs downwards leaves l empty and gives a tuple scheme without members.
  if (from <= to) {
    // The count is formed in 128 bits because to - from + 1 can exceed 64 bits for extreme bounds.
    // check_generated sees it before reserve asks for memory. The loop counter is as wide, so it
    // can step past the largest 64-bit value and end.
    const __int128 n = static_cast<__int128>(to) - from + 1;
    check_generated(n, "gen_names_n");
    l.reserve(static_cast<std::size_t>(n));
    for (__int128 k = from; k <= to; ++k)
      l.push_back(Inj(stem + std::to_string(static_cast<int64_t>(k))));
  }
  return Tuple_s(std::move(l));
}

}  // namespace Tab_oper
