// Crosstable: the meta pivot (rows into columns) and the verticols pivot
// (columns into rows), with their small helpers.
#include "ram/crosstable.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/stroke/driver.hpp"
#include "core/tab_oper/forget.hpp"
#include "core/tab_oper/names.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/tagops.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/segments.hpp"
#include "core/value/value_text.hpp"
#include "core/util/raisers.hpp"
#include "core/util/trace.hpp"

namespace Crosstable {

using namespace Types;

namespace {

bool contains(const std::vector<std::string>& l, const std::string& n) {
  return std::find(l.begin(), l.end(), n) != l.end();
}

// --------------------------------------------------------- meta: rebuild

// The relabelling of the rest of a row: every name becomes the group name
// U when the rest has one name (k = 1), U followed by the name otherwise.
struct Relabel {
  std::string group;
  // Counted over the whole rest of the row before any renaming, so every nested component is
  // renamed by the same rule.
  std::size_t k;

  // With the group JAN, a rest holding only SALES gives JAN, while a rest of SALES and COST gives
  // JANSALES and JANCOST. The original name can be dropped only in the first case, because two
  // columns would otherwise share one name.
  std::string name(const std::string& n) const { return k == 1 ? group : group + n; }

  // Has to rename exactly as the Tabment overload does. A collection stores its element scheme
  // beside its elements, and the two would disagree if only one of them were renamed.
  scheme of(const scheme& s, int depth) const {
    check_depth(depth, "add_meta_s");
    switch (s.kind()) {
      case scheme_kind::Empty_s:
      case scheme_kind::Mixe_s:
      case scheme_kind::Mix_s: return s;
      case scheme_kind::Inj: return Inj(name(s.inj_name()));
      case scheme_kind::Coll_s: return Coll_s(s.coll_sym(), of(s.coll_elem(), depth + 1));
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s: {
        std::vector<scheme> l;
        for (const scheme& c : s.schemes()) l.push_back(of(c, depth + 1));
        return s.kind() == scheme_kind::Tuple_s ? Tuple_s(std::move(l)) : Alternate_s(std::move(l));
      }
    }
    return s;
  }

  Tabment of(const Tabment& t, int depth) const {
    check_depth(depth, "add_meta");
    switch (t.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab: return t;
      case tbt_kind::Tuple_t: {
        std::vector<Tabment> l;
        for (const Tabment& c : t.tuple()) l.push_back(of(c, depth + 1));
        return Tuple_t(std::move(l));
      }
      case tbt_kind::Coll_t:
        // Scheme and elements are relabelled together, so the collection still describes its own
        // content, even when it has no elements.
        return Coll_t(t.coll_sym(), of(t.coll_scheme(), depth + 1),
                      Types_util::tabc_map_cont([&](const Tabment& x) { return of(x, depth + 1); },
                                                t.coll_sym(), t.coll_contents()));
      case tbt_kind::Alternate_t: {
        std::vector<scheme> l;
        for (const scheme& s : t.alt_schemes()) l.push_back(of(s, depth + 1));
        return Alternate_t(std::move(l), of(t.alt_tbt(), depth + 1));
      }
      case tbt_kind::Tag0: return Tag0(name(t.tag_name()), of(t.tag_tbt(), depth + 1));
    }
    return t;
  }
};

// A row of a pivot collection as the group of attributes it becomes.
Tabment convert_row(const Tabment& r) {
  // Points into r, so it may be used only while r exists; it is read below, before the function
  // returns.
  const Tabment* first = nullptr;
  Tabment rest;
  if (r.kind() == tbt_kind::Tuple_t && !r.tuple().empty() && r.tuple().front().kind() == tbt_kind::Tag0) {
    first = &r.tuple().front().tag_tbt();
    // The leading attribute is cut off because its value becomes the group name. The row (MONTH
    // jan, SALES 5, COST 3) leaves (SALES 5, COST 3), which is then relabelled to (JANSALES 5,
    // JANCOST 3).
    rest = Tuple_t(std::vector<Tabment>(r.tuple().begin() + 1, r.tuple().end()));
  } else if (r.kind() == tbt_kind::Tag0) {
    first = &r.tag_tbt();
    rest = r.tag_tbt();
  } else {
    throw Fehler("Der Name muss das erste Attribut im Tupel sein!");
  }
  // tab2value accepts only a single value, so a pivot attribute that holds a tuple or a collection
  // raises here.
  const Relabel relabel{to_upper(tab2value(*first)),
                        Scheme_util::names_s(Tab_tree::type_t(rest)).size()};
  return relabel.of(rest, 0);
}

// First pass of meta_t. It walks down to the collections that hold the pivot and turns their rows
// into columns. Collections on the way down get Empty_s as a provisional element scheme, which
// Normal_colls later replaces. The dtd is kept because the pivot may be hidden below a tagged name
// that the element scheme alone does not open.
class Rebuild {
 public:
  Rebuild(std::string pivot, dtd d) : pivot_(std::move(pivot)), d_(std::move(d)) {}

  Tabment operator()(const Tabment& t, int depth) const {
    check_depth(depth, "meta_t");
    switch (t.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab: return t;
      case tbt_kind::Tuple_t: {
        std::vector<Tabment> l;
        for (const Tabment& c : t.tuple()) l.push_back((*this)(c, depth + 1));
        return Tuple_t(std::move(l));
      }
      case tbt_kind::Alternate_t: return Alternate_t(t.alt_schemes(), (*this)(t.alt_tbt(), depth + 1));
      case tbt_kind::Tag0: return Tag0(t.tag_name(), (*this)(t.tag_tbt(), depth + 1));
      case tbt_kind::Coll_t: return collection(t, depth);
    }
    return t;
  }

 private:
  Tabment collection(const Tabment& t, int depth) const {
    const collsym c = t.coll_sym();
    if (c == S1) return t;
    const std::vector<std::string> ns = Scheme_util::names_s(t.coll_scheme());
    // A collection without the pivot, neither directly nor below its names, is returned whole and
    // so keeps its element scheme; the second pass then has no need to restructure it.
    if (!contains(ns, pivot_) && !contains(Scheme_util::deep_names_n(d_, ns), pivot_)) return t;
    // Without rows there are no values to name columns after. The result has the form that
    // is_empty_component recognises, so an enclosing collection can leave it out of its common
    // scheme.
    if (t.coll_contents().kind() == tabc_kind::Empty_c) return Coll_t(c, Empty_s, Empty_c);
    // Rows of one name have no further attribute to place under a group, so the values are
    // numbered instead: a collection of X becomes X1, X2 and so on.
    if (t.coll_scheme().kind() == scheme_kind::Inj) return coll2tup2_t(t);
    // The pivot has to be the first name of the row, since convert_row takes the group name from
    // the leading attribute. The collection turns into a tuple with one group per row, in the
    // order of the rows.
    if (ns.front() == pivot_) {
      std::vector<Tabment> rows;
      Types_util::tabc_iter([&rows](const Tabment& r) { rows.push_back(convert_row(r)); },
                            t.coll_contents());
      return Tuple_t(std::move(rows));
    }
    // The pivot lies deeper, so after the rebuild each element may have different columns and the
    // old element scheme no longer fits. Empty_s marks the collection for common_scheme.
    return Coll_t(c, Empty_s,
                  Types_util::tabc_map_cont([&](const Tabment& x) { return (*this)(x, depth + 1); }, c,
                                            t.coll_contents()));
  }

  std::string pivot_;
  dtd d_;
};

// ----------------------------------------- meta: collection normalisation

// Empty_s, or a collection other than S1 of the empty scheme.
bool is_empty_component(const scheme& s) {
  return s.kind() == scheme_kind::Empty_s ||
         (s.kind() == scheme_kind::Coll_s && s.coll_sym() != S1 && s.coll_elem().kind() == scheme_kind::Empty_s);
}

// Second pass of meta_t. It looks for collections that carry the provisional Empty_s and
// restructures each to one scheme that covers its elements. The pivot name serves only for the
// error message.
class Normal_colls {
 public:
  explicit Normal_colls(std::string pivot) : pivot_(std::move(pivot)) {}

  Tabment operator()(const Tabment& t, int depth) const {
    check_depth(depth, "normal_colls_t");
    switch (t.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab: return t;
      case tbt_kind::Tag0:
        if (t.tag_tbt().kind() == tbt_kind::El_tab) return t;
        return Tag0(t.tag_name(), (*this)(t.tag_tbt(), depth + 1));
      case tbt_kind::Alternate_t:
        // Alternatives are not supported in this pass; the Tabment goes to the trace first, so
        // that the short message can be matched to its data.
        Trace::out(Types_print::pptbt(t));
        throw Fehler(":normal_colls_t:");
      // A tuple is entered, so that a collection reached through a tuple
      // gets its element scheme as well.
      case tbt_kind::Tuple_t: {
        std::vector<Tabment> l;
        for (const Tabment& c : t.tuple()) l.push_back((*this)(c, depth + 1));
        return Tuple_t(std::move(l));
      }
      case tbt_kind::Coll_t:
        if (t.coll_sym() == S1) return t;
        // An element scheme other than Empty_s was not touched by the rebuild at this level and is
        // kept; only the elements are searched further.
        if (t.coll_scheme().kind() != scheme_kind::Empty_s)
          return Coll_t(t.coll_sym(), t.coll_scheme(),
                        Types_util::tabc_map_cont([&](const Tabment& x) { return (*this)(x, depth + 1); },
                                                  t.coll_sym(), t.coll_contents()));
        return common_scheme(t);
    }
    return t;
  }

 private:
  // The collection restructured into one element scheme: the components of
  // all its elements, those that not every element has made optional.
  Tabment common_scheme(const Tabment& t) const {
    // Suppose one element has REGION, JAN and FEB and the other only REGION and JAN. The union u
    // is REGION, JAN, FEB. As the two schemes differ, each component after the first that is not a
    // collection is wrapped in S1, so the target is REGION, S1 of JAN, S1 of FEB, and the second
    // element can do without FEB.
    const std::vector<Tabment> elems = Types_util::tabc_to_list(t.coll_contents());
    std::vector<scheme> schemes;
    std::vector<scheme> u;
    for (const Tabment& e : elems) {
      schemes.push_back(Tab_tree::type_t(e));
      // Components are compared in normalised form, while schemes keeps the form as read for the
      // comparison of whole elements below.
      const scheme ns = Scheme_util::normal_s(schemes.back());
      std::vector<scheme> comps;
      if (ns.kind() == scheme_kind::Tuple_s) {
        comps = ns.schemes();
      } else if (ns.kind() == scheme_kind::Inj) {
        comps = {ns};
      } else {
        Trace::out(Types_print::ppscheme(ns));
        // An element must normalise to a tuple or to a single name, because only these can be
        // split into components for the union.
        throw Fehler(pivot_ + " muss direkt in der Kollektion enthalten sein.");
      }
      // Membership is tested against the union as it stood before this element, so two equal
      // components that first appear within one element are both taken over.
      const std::vector<scheme> before = u;
      for (const scheme& c : comps)
        if (!Tab_oper::mem_scheme(c, before)) u.push_back(c);
    }
    bool shared_first = false;
    for (std::size_t i = 1; i < schemes.size() && !shared_first; ++i)
      shared_first = Tab_oper::mem_scheme(schemes.front(), {schemes[i]});
    // The empty components are left out of the target altogether.
    std::vector<scheme> comps;
    for (const scheme& c : u)
      if (!is_empty_component(c)) comps.push_back(c);
    // Reached when every component was empty, and also when the collection has no elements; there
    // is then no target to build.
    if (comps.empty()) Raise::tl();
    // Starts at 1, so the leading component is not made optional. Components that are collections
    // already can be empty and need no S1 around them.
    for (std::size_t i = 1; i < comps.size(); ++i)
      if (!shared_first && comps[i].kind() != scheme_kind::Coll_s) comps[i] = Coll_s(S1, comps[i]);
    const scheme target = Scheme_util::normal_s(Tuple_s(std::move(comps)));
    // The whole collection is restructured in one step and keeps its own symbol; the list elems
    // served only to find the target.
    return Stroke::gib_s(t, Coll_s(t.coll_sym(), target));
  }

  std::string pivot_;
};

// ------------------------------------------------------------- verticols

class Verticols {
 public:
  // The first two names of the row scheme become the key and the value column: a row scheme with
  // MONTH and SALES gives k_ = MONTH and v_ = SALES. Further names are not used for building rows.
  // The start column decides the mode: if it is a collection, each row holds a list of values
  // instead of a single one.
  Verticols(scheme row, scheme start, scheme end) : row_(std::move(row)), s2_(std::move(start)), s3_(std::move(end)) {
    const std::vector<std::string> names = Scheme_util::names_s(row_);
    if (names.size() < 2) Raise::hd();
    k_ = names[0];
    v_ = names[1];
    coll_columns_ = s2_.kind() == scheme_kind::Coll_s;
  }

  Tabment walk(const Tabment& t, int depth) const {
    check_depth(depth, "verticols_t");
    switch (t.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab: return t;
      case tbt_kind::Tuple_t: {
        // A tuple that has the start column is converted here and its components are not walked
        // any further; only other tuples are searched deeper.
        if (Scheme_util::is_comp(s2_, Tab_tree::type_t(t))) return vertical(t.tuple().vec());
        std::vector<Tabment> l;
        for (const Tabment& c : t.tuple()) l.push_back(walk(c, depth + 1));
        return Tuple_t(std::move(l));
      }
      case tbt_kind::Coll_t:
        // The element scheme goes through walk_s in step with the elements, otherwise the
        // collection would still announce the old columns.
        return Coll_t(t.coll_sym(), walk_s(t.coll_scheme(), depth + 1),
                      Types_util::tabc_map_cont([&](const Tabment& x) { return walk(x, depth + 1); },
                                                t.coll_sym(), t.coll_contents()));
      case tbt_kind::Alternate_t: {
        std::vector<scheme> l;
        for (const scheme& s : t.alt_schemes()) l.push_back(walk_s(s, depth + 1));
        return Alternate_t(std::move(l), walk(t.alt_tbt(), depth + 1));
      }
      case tbt_kind::Tag0: return Tag0(t.tag_name(), walk(t.tag_tbt(), depth + 1));
    }
    return t;
  }

  // Counterpart of walk on schemes alone. It has to make the same choice at each tuple, so that a
  // collection without elements also ends up with the new scheme.
  scheme walk_s(const scheme& s, int depth) const {
    check_depth(depth, "verticols_t");
    switch (s.kind()) {
      case scheme_kind::Empty_s:
      case scheme_kind::Mixe_s:
      case scheme_kind::Mix_s:
      case scheme_kind::Inj: return s;
      case scheme_kind::Coll_s: return Coll_s(s.coll_sym(), walk_s(s.coll_elem(), depth + 1));
      case scheme_kind::Tuple_s:
        // Only a tuple can hold a stretch. One without the start column shares the component walk
        // with the alternatives below.
        if (Scheme_util::is_comp(s2_, s)) return vertical_s(s.schemes());
        [[fallthrough]];
      case scheme_kind::Alternate_s: {
        std::vector<scheme> l;
        for (const scheme& c : s.schemes()) l.push_back(walk_s(c, depth + 1));
        return s.kind() == scheme_kind::Tuple_s ? Tuple_s(std::move(l)) : Alternate_s(std::move(l));
      }
    }
    return s;
  }

 private:
  // Position of the first entry at or after from whose scheme equals s. The scheme_of argument
  // lets vertical search data and vertical_s search schemes with the same comparison.
  template <class T, class Scheme_of>
  static std::optional<std::size_t> first_of(const std::vector<T>& l, std::size_t from, const scheme& s,
                                             Scheme_of scheme_of) {
    for (std::size_t i = from; i < l.size(); ++i)
      if (generic_equal(scheme_of(l[i]), s)) return i;
    return std::nullopt;
  }

  static scheme scheme_of_tbt(const Tabment& t) { return Tab_tree::type_t(t); }
  static scheme same(const scheme& s) { return s; }

  // The tuple of the head, the row list of the stretch and the tail.
  Tabment vertical(const std::vector<Tabment>& l) const {
    const auto start = first_of(l, 0, s2_, scheme_of_tbt);
    if (!start) Raise::hd();  // the stretch is empty
    // The search begins at the start column itself, so equal start and end schemes give a stretch
    // of one column.
    const auto stretch_end = first_of(l, *start, s3_, scheme_of_tbt);
    const auto any_end = first_of(l, 0, s3_, scheme_of_tbt);
    // One past the end column, or the whole rest of the tuple if no end column follows. For
    // REGION, JAN, FEB, MAR, TOTAL with start JAN and end MAR, start is 1 and stop is 4; REGION
    // stays in front, three rows are built and TOTAL follows them.
    const std::size_t stop = stretch_end ? *stretch_end + 1 : l.size();
    std::vector<Tabment> rows;
    for (std::size_t i = *start; i < stop; ++i) {
      Tabment row = column_row(l[i]);
      // A column without a value gives Empty_t and is skipped, so there can be fewer rows than
      // columns in the stretch.
      if (row.kind() != tbt_kind::Empty_t) rows.push_back(std::move(row));
    }
    // The list gets its element scheme from k_ and v_ and not from the rows, so it is known even
    // if every column was skipped.
    const scheme elem = coll_columns_ ? Tuple_s({Inj(k_), Coll_s(List, Inj(v_))}) : Tuple_s({Inj(k_), Inj(v_)});
    std::vector<Tabment> out(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(*start));
    out.push_back(Scheme_util::wrap(elem, rows));
    if (any_end) out.insert(out.end(), l.begin() + static_cast<std::ptrdiff_t>(*any_end) + 1, l.end());
    return Tuple_t(std::move(out));
  }

  // Puts the row scheme of the operand in place of the stretch exactly as given, whereas vertical
  // builds its list from the two names. The operand therefore has to describe the rows that
  // vertical makes.
  scheme vertical_s(const std::vector<scheme>& l) const {
    const auto start = first_of(l, 0, s2_, same);
    const auto end = first_of(l, 0, s3_, same);
    const std::vector<scheme> head(l.begin(), start ? l.begin() + static_cast<std::ptrdiff_t>(*start) : l.end());
    const std::vector<scheme> tail(end ? l.begin() + static_cast<std::ptrdiff_t>(*end) + 1 : l.end(), l.end());
    return Scheme_util::pair_s(Scheme_util::pair_s(Tuple_s(head), row_), Tuple_s(tail));
  }

  // With the names MONTH and SALES, the column JAN 5 becomes (MONTH Jan, SALES 5).
  Tabment row(const std::string& n, const value& v) const {
    return Tuple_t({Tag0(k_, El_tab(Stringi_v(wort_of_name(n)))), Tag0(v_, El_tab(v))});
  }

  // One column of the stretch as its row, Empty_t for no row.
  Tabment column_row(const Tabment& x) const {
    if (x.kind() == tbt_kind::Tag0 && x.tag_tbt().kind() == tbt_kind::El_tab)
      return coll_columns_ ? x : row(x.tag_name(), x.tag_tbt().el());
    if (x.kind() != tbt_kind::Coll_t || x.coll_scheme().kind() != scheme_kind::Inj) throw Fehler("verti_t 00 2");
    const std::string& n = x.coll_scheme().inj_name();
    const tabc& c = x.coll_contents();
    // An S1 with one tagged value is an optional column that is present, and it is treated like
    // the plain tagged value above.
    if (x.coll_sym() == S1 && c.kind() == tabc_kind::One_c && c.one().kind() == tbt_kind::Tag0 &&
        c.one().tag_tbt().kind() == tbt_kind::El_tab)
      return coll_columns_ ? x : row(n, c.one().tag_tbt().el());
    // An absent optional column or an empty list ends here; vertical recognises Empty_t and makes
    // no row for it.
    if (c.kind() == tabc_kind::Empty_c) return Empty_t;
    if (!coll_columns_) return x;
    const std::string& v = v_;
    const auto retag = [&v](const Tabment& e) { return Tag0(v, e.kind() == tbt_kind::Tag0 ? e.tag_tbt() : e); };
    // The column name moves into the key, so the elements are retagged with the value name: a JAN
    // list of 5 and 7 becomes MONTH Jan with the SALES values 5 and 7.
    return Tuple_t({Tag0(k_, El_tab(Stringi_v(wort_of_name(n)))),
                    Coll_t(x.coll_sym(), Inj(v_), Types_util::tabc_map_cont(retag, x.coll_sym(), c))});
  }

  scheme row_;
  scheme s2_;
  scheme s3_;
  std::string k_;
  std::string v_;
  bool coll_columns_ = false;
};

}  // namespace

// ------------------------------------------------------------------ meta

Tabment meta_t(const Tabment& t, const Tabment& p) {
  const std::string n = Tab_oper::name_of_tbt(p);
  const Tabment t1 = Tab_oper::clear_format_t(t);
  // The dtd is taken from t1, the same table the rebuild walks, so that names and structure agree.
  const Tabment rebuilt = Rebuild(n, Scheme_util::dtd_t(t1))(t1, 0);
  // Normal_colls has to run after Rebuild, because it acts on the Empty_s schemes that the rebuild
  // leaves behind.
  return Normal_colls(n)(Tab_oper::norm_t(rebuilt), 0);
}

std::string to_upper(const value& v) {
  std::string s = Value_util::string_of_value(v);
  for (char& c : s) {
    // Plain byte ranges keep the result independent of the locale and leave bytes outside a-z
    // alone; "new york" gives NEW_YORK.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (c == ' ') c = '_';
  }
  return s;
}

value tab2value(const Tabment& t) {
  if (t.kind() == tbt_kind::El_tab) return t.el();
  if (t.kind() == tbt_kind::Tag0 && t.tag_tbt().kind() == tbt_kind::El_tab) return t.tag_tbt().el();
  Trace::out(Types_print::pptbt(t));
  throw Fehler("tab2value");
}

Tabment coll2tup2_t(const Tabment& t) {
  if (t.kind() != tbt_kind::Coll_t || t.coll_scheme().kind() != scheme_kind::Inj) throw Fehler("coll2list**");
  const std::string& x = t.coll_scheme().inj_name();
  std::vector<Tabment> l;
  Types_util::tabc_iter(
      [&](const Tabment& e) {
        // The number is the current length of l plus one, so counting starts at 1 and follows the
        // iteration order. An empty collection gives an empty tuple.
        l.push_back(Tag0(x + std::to_string(l.size() + 1), e.kind() == tbt_kind::Tag0 ? e.tag_tbt() : e));
      },
      t.coll_contents());
  return Tuple_t(std::move(l));
}

scheme comp_of_s(const scheme& s, const std::string& n) {
  if (s.kind() == scheme_kind::Tuple_s) {
    for (const scheme& c : s.schemes())
      if (contains(Scheme_util::names_s(c), n)) return c;
    return Empty_s;
  }
  return contains(Scheme_util::names_s(s), n) ? s : Empty_s;
}

// Goes down one collection per round, following the component that holds n. For C in (A, List of
// (B, Set of (C, D))) the first round picks the List, where C is not a direct component, and the
// second returns the Set.
scheme coll_of_s(const scheme& s, const std::string& n) {
  scheme at = s;
  for (int depth = 0;; ++depth) {
    check_depth(depth, "coll_of_s");
    if (!contains(Scheme_util::names_s(at), n)) return Empty_s;
    const scheme c = comp_of_s(at, n);
    if (c.kind() != scheme_kind::Coll_s) return Empty_s;
    // An S1 does not count as the collection sought, even if n lies directly in it; the search
    // goes on inside it.
    if (c.coll_sym() != S1 && Scheme_util::is_comp(Inj(n), c.coll_elem())) return c;
    at = c.coll_elem();
  }
}

std::vector<Tabment> elim_dup_end(const Tabment& t) {
  // Empty_c and One_c are kinds of their own, so a list with no element or just one is refused
  // here as well.
  if (t.kind() != tbt_kind::Coll_t || t.coll_sym() != List ||
      t.coll_contents().kind() != tabc_kind::List_c)
    throw Fehler("Tabelle leer");
  std::vector<Tabment> kept;
  for (const Tabment& e : t.coll_contents().list().elems)
    if (!Tab_oper::mem_tabment(e, kept)) kept.push_back(e);
  return kept;
}

// ------------------------------------------------------------- verticols

Tabment verticols_t(const Tabment& t, const Tabment& o) {
  // The size is checked before the three positions are read: 0 is the row scheme, 1 the start
  // column and 2 the end column.
  if (o.kind() != tbt_kind::Tuple_t || o.tuple().size() != 3)
    throw Fehler("Es muessen 3 Schemen eingegeben werden");
  const scheme s3 = Tab_oper::scheme_of_tbt(o.tuple()[2]);
  const scheme s2 = Tab_oper::scheme_of_tbt(o.tuple()[1]);
  const scheme s1 = Tab_oper::scheme_of_tbt(o.tuple()[0]);
  return Verticols(s1, s2, s3).walk(t, 0);
}

std::string wort_of_name(const std::string& n) {
  if (n.empty()) throw Fehler("Name darf nicht leer sein");
  std::string r = n;
  // Starting at 1 keeps the first byte. This does not undo to_upper: "new york" became NEW_YORK
  // there and turns into New_york here.
  for (std::size_t i = 1; i < r.size(); ++i)
    if (r[i] >= 'A' && r[i] <= 'Z') r[i] = static_cast<char>(r[i] - 'A' + 'a');
  return r;
}

}  // namespace Crosstable
