// Aggregate columns of aggregation schemes and cross tables: every innermost
// row gains its optional aggregate columns, every list level its aggregate
// rows with the corner values on their diagonal.
#include "core/stroke/cross.hpp"

#include <cctype>
#include <map>
#include <ostream>

#include "core/stroke/cross_detail.hpp"
#include "core/stroke/driver.hpp"
#include "core/tab_oper/add.hpp"
#include "core/tab_oper/aggregates.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/tuples.hpp"
#include "core/tab_oper/tuplists.hpp"
#include "core/types/ftag.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/trace.hpp"
#include "core/util/util_list.hpp"

namespace Stroke {

using namespace Types;

namespace {

// Only a plain leaf rule can match: when type_n yields anything but an Inj, such as a collection
// or tuple, the answer is false whatever the list of types holds.
bool rule_in(const std::string& name, const dtd& d, std::initializer_list<const char*> types) {
  const scheme r = Scheme_util::type_n(name, d);
  if (r.kind() != scheme_kind::Inj) return false;
  for (const char* t : types)
    if (r.inj_name() == t) return true;
  return false;
}

bool is_textual(const std::string& name, const dtd& d) { return rule_in(name, d, {"TEXT", "WORT", "ONR"}); }
// BAR is not among these types, although anznum counts it as numeric. A BAR column can therefore
// help a level qualify in new_aggcols_s and still be left out of the corner columns that
// row_pass::level picks with this test.
bool is_number(const std::string& name, const dtd& d) { return rule_in(name, d, {"ZAHL", "PZAHL", "RATIO"}); }

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Hits are appended in the order met, repeats included; aggs_n reverses and deduplicates them
// afterwards. Schemes of the remaining kinds, such as Empty_s and Mix_s, hold no names and add
// nothing.
void aggs_walk(const scheme& s, std::vector<std::string>& hits, int depth) {
  check_depth(depth, "aggs_n");
  switch (s.kind()) {
    case scheme_kind::Inj:
      if (cross_detail::is_agg_name(s.inj_name())) hits.push_back(s.inj_name());
      return;
    case scheme_kind::Coll_s: aggs_walk(s.coll_elem(), hits, depth + 1); return;
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s:
      for (const scheme& x : s.schemes()) aggs_walk(x, hits, depth + 1);
      return;
    default: return;
  }
}

// Both innermost-level tests; s1_only restricts the collections to S1.
bool deepest(const scheme& s, bool s1_only, int depth) {
  // A collection counts only when its element is directly a leaf, so a list of tuples is never
  // innermost. The pair (A, List B) passes with s1_only false and fails with it true, while (A, S1
  // B) passes both ways. An empty tuple passes because no component can fail.
  check_depth(depth, "deepest_cross_s");
  switch (s.kind()) {
    case scheme_kind::Inj:
    case scheme_kind::Empty_s: return true;
    case scheme_kind::Coll_s:
      return s.coll_elem().kind() == scheme_kind::Inj && (!s1_only || s.coll_sym() == S1);
    case scheme_kind::Tuple_s:
      for (const scheme& x : s.schemes())
        if (!deepest(x, s1_only, depth + 1)) return false;
      return true;
    default: return false;
  }
}

// This must predict the scheme of what col_pass builds, since col_pass uses it for the element
// scheme of its rebuilt lists. A leaf, or a collection of leaves standing outside an innermost
// tuple, comes back unchanged, because labels are added to tuples only.
scheme plusaggcols(const scheme& s, const std::vector<std::string>& labels, int depth) {
  check_depth(depth, "scheme_plusaggcols_s");
  switch (s.kind()) {
    case scheme_kind::Coll_s: return Coll_s(s.coll_sym(), plusaggcols(s.coll_elem(), labels, depth + 1));
    case scheme_kind::Alternate_s: {
      std::vector<scheme> l;
      for (const scheme& x : s.schemes()) l.push_back(plusaggcols(x, labels, depth + 1));
      return Alternate_s(std::move(l));
    }
    case scheme_kind::Tuple_s: {
      const std::vector<scheme>& c = s.schemes();
      if (c.empty()) return s;
      std::vector<scheme> l;
      // The innermost row keeps its columns and gains one S1 column per label, in label order.
      // With labels SUM and AVG, (A, List B) becomes (A, List B, S1 SUM, S1 AVG). col_pass::tuple
      // appends its data in the same order, so changing one side means changing the other.
      if (deepest_cross_s(s) || deepest_total_s(s)) {
        l = c;
        for (const std::string& lab : labels) l.push_back(Coll_s(S1, Inj(lab)));
        return Tuple_s(std::move(l));
      }
      // In an outer level the first component is carried over as it is; only the components after
      // it are searched for innermost rows.
      l.push_back(c.front());
      for (std::size_t i = 1; i < c.size(); ++i) l.push_back(plusaggcols(c[i], labels, depth + 1));
      return Tuple_s(std::move(l));
    }
    default: return s;
  }
}

// The full and the empty optional cell both take their scheme from the type of y, so a column has
// the same scheme in the row that fills it and in the rows that leave it empty.
Tabment sings1(const Tabment& y) { return Coll_t(S1, Tab_tree::type_t(y), One_c(y)); }
Tabment leers1(const Tabment& y) { return Coll_t(S1, Tab_tree::type_t(y), Empty_c); }

bool is_int_zero(const Tabment& t) {
  static const value zero = Int_v(Velk_int::big_int_of_int(0));
  return t.kind() == tbt_kind::El_tab && generic_equal(t.el(), zero);
}

// The aggregate function of an operator name for an aggregate row's cells
// and corner values: Cnt counts numeric values there.
Tab_oper::agg_fun row_fun(const std::string& op) { return op == "Op1_cnt" ? Tab_oper::cnt2_t : Tab_oper::agg_t(op); }

// ------------------------------------------------ the aggregate-row pass

// One collection level's column lists, each extracted from the level once
// and shared by all aggregates (so every aggregate sees the values in the
// same order).
class columns {
 public:
  explicit columns(const Tabment& x) : x_(x) {}
  // The reference points into the map and stays valid when further names are added, since
  // inserting into a std::map does not move its existing entries. It ends with this object.
  const Tabment& of(const std::string& name) {
    auto it = cache_.find(name);
    if (it == cache_.end()) it = cache_.emplace(name, gib_s(x_, Coll_s(List, Inj(name)))).first;
    return it->second;
  }
  // The tuple of the lists of the names (the list itself for one name).
  Tabment tuple(const std::vector<std::string>& names) {
    if (names.empty()) return gib_s(x_, Tuple_s({}));
    if (names.size() == 1) return of(names.front());
    std::vector<Tabment> l;
    for (const std::string& n : names) l.push_back(of(n));
    return Tuple_t(std::move(l));
  }

 private:
  // Held by reference, so the Tabment passed to the constructor must outlive this object.
  const Tabment& x_;
  std::map<std::string, Tabment> cache_;
};

// agg1 with the column's list taken from the level's shared lists.
Tabment agg_cell(const std::string& op, columns& cols, const dtd& d, const std::string& name) {
  // A text column has nothing to compute, so its cell carries the operator word instead: substr(4)
  // drops the prefix "Op1_", and "Op1_sum" gives "sum". The operator name must therefore be at
  // least four characters long.
  if (is_textual(name, d)) return Tag0(name, El_tab(Stringi_v(op.substr(4))));
  return Tag0(name, row_fun(op)(cols.of(name)));
}

// An aggregate cell of a column of plain values is the value tagged with its
// own type name (ZAHL(3)). Such a tag has the scheme of the bare value, but
// it makes the rule ZAHL ! ZAHL, which the table writer refuses as
// recursive; in the aggregate row the value stands bare, like the values of
// the level's own elements.
Tabment bare_value_row(const Tabment& r, int depth) {
  check_depth(depth, "cross_t.hilf2");
  const auto walk = [depth](const Tabment& x) { return bare_value_row(x, depth + 1); };
  switch (r.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
    case tbt_kind::Alternate_t: return r;
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> l;
      l.reserve(r.tuple().size());
      for (const Tabment& c : r.tuple()) l.push_back(walk(c));
      return Tuple_t(std::move(l));
    }
    case tbt_kind::Coll_t:
      // The collection scheme can stay, because dropping a tag equal to the value's own type name
      // does not change the scheme of an element.
      return Coll_t(r.coll_sym(), r.coll_scheme(), Types_util::tabc_map_cont(walk, r.coll_sym(), r.coll_contents()));
    case tbt_kind::Tag0: break;
  }
  const Tabment& v = r.tag_tbt();
  if (v.kind() == tbt_kind::El_tab && Types_util::type_v(v.el()) == r.tag_name()) return v;
  return Tag0(r.tag_name(), walk(v));
}

// The walk goes down to each collection that is a real level and lets level add the rows there.
// The members a, d and fail_text are references, so their targets must live as long as the pass.
struct row_pass {
  const cross_detail::aggregates& a;
  const dtd& d;
  const std::string& fail_text;
  bool zero_counts = false;  // All or Ex requested: no zero test

  Tabment walk(const Tabment& x, int depth) const {
    check_depth(depth, "cross_t.hilf2");
    switch (x.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab: return x;
      case tbt_kind::Tuple_t: {
        std::vector<Tabment> l;
        l.reserve(x.tuple().size());
        for (const Tabment& c : x.tuple()) l.push_back(walk(c, depth + 1));
        return Tuple_t(std::move(l));
      }
      case tbt_kind::Alternate_t: throw Fehler(fail_text);
      case tbt_kind::Tag0:
        if (x.tag_tbt().kind() == tbt_kind::El_tab) return x;
        return Tag0(x.tag_name(), walk(x.tag_tbt(), depth + 1));
      case tbt_kind::Coll_t: break;
    }
    // S1 collections are optional cells, among them the aggregate columns added by col_pass, and
    // not table levels; they get no aggregate rows.
    if (x.coll_sym() == S1) return x;
    // An empty List is returned before level can add rows to it. An empty collection of another
    // kind does go on to level and meets the zero test there.
    if (x.coll_sym() == List && x.coll_contents().kind() == tabc_kind::Empty_c) return x;
    return level(x, depth);
  }

  // A collection level: unchanged when its sum is the integer 0 (unless All
  // or Ex is requested), otherwise its walked elements and aggregate rows.
  Tabment level(const Tabment& x, int depth) const {
    // The early return hands back the whole subtree, so levels nested inside x are not walked
    // either and keep their collection kind instead of becoming a List.
    if (!zero_counts && is_int_zero(Tab_oper::sum_t(x))) return x;
    const scheme& s = x.coll_scheme();
    // The label columns are taken out first. They already hold aggregates of single rows, so
    // keeping them would aggregate the aggregates.
    const std::vector<std::string> rest = Util::minus_l(Scheme_util::names_s(s), a.labels);
    std::vector<std::string> corner_cols;
    // Where the rows are flat, the corner value covers the numeric columns only, so a name column
    // beside the numbers does not enter it. At other levels every remaining column goes into the
    // corner.
    if (deepest_total_s(s)) {
      for (const std::string& n : rest)
        if (is_number(n, d)) corner_cols.push_back(n);
    } else {
      corner_cols = rest;
    }
    // The lists come from x itself and not from the walked elements below. With inner values 1 and
    // 2 the walked inner level also holds its sum row 3, and a sum taken from there would be 6
    // instead of 3.
    columns cols(x);
    const Tabment g = cols.tuple(corner_cols);
    std::vector<Tabment> cells;
    std::vector<Tabment> corners;
    // Each aggregate yields one row of column cells and one corner value tagged with its label.
    // For a single column ZAHL with 1, 2 and 3, Op1_sum gives the cell ZAHL(6) and the corner
    // SUM(6), and Op1_avg gives an average cell and a corner AVG. ops and labels are parallel
    // lists, so index i must mean the same aggregate in both.
    for (std::size_t i = 0; i < a.ops.size(); ++i) {
      std::vector<Tabment> row;
      for (const std::string& n : rest) row.push_back(agg_cell(a.ops[i], cols, d, n));
      cells.push_back(Tuple_t(std::move(row)));
      corners.push_back(Tag0(a.labels[i], row_fun(a.ops[i])(g)));
    }
    const std::vector<Tabment> diag = totalaggdiagonale_l(corners);
    std::vector<Tabment> elems;
    for (const Tabment& e : Types_util::tabc_to_list(x.coll_contents())) elems.push_back(walk(e, depth + 1));
    // The walked elements come first and the aggregate rows follow in the order of ops. gib_s
    // brings the pair of column cells and corner cells into the element scheme s, which is why s
    // can remain the scheme of the result.
    for (std::size_t i = 0; i < cells.size(); ++i)
      elems.push_back(bare_value_row(gib_s(Scheme_util::pair_t(cells[i], diag[i]), s), depth + 1));
    // The result is a List whatever collection kind x had, which keeps the aggregate rows behind
    // the elements they summarise.
    return Coll_t(List, s, Types_util::tablist_to_tabcontainer(std::move(elems)));
  }
};

// ------------------------------------------------ the row-aggregate pass

struct col_pass {
  // Held by reference; the aggregates must outlive the pass.
  const cross_detail::aggregates& a;

  Tabment walk(const Tabment& x, int depth) const {
    check_depth(depth, "cross_t.hilf1");
    switch (x.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab: return x;
      case tbt_kind::Tuple_t: return tuple(x, depth);
      // An alternative passes through here, but the aggregate-row pass that cross_t runs next
      // throws when it reaches one.
      case tbt_kind::Alternate_t: return Alternate_t(x.alt_schemes(), walk(x.alt_tbt(), depth + 1));
      case tbt_kind::Tag0:
        if (x.tag_tbt().kind() == tbt_kind::El_tab) return x;
        return Tag0(x.tag_name(), walk(x.tag_tbt(), depth + 1));
      case tbt_kind::Coll_t: break;
    }
    if (x.coll_sym() == S1) return x;
    std::vector<Tabment> elems;
    for (const Tabment& e : Types_util::tabc_to_list(x.coll_contents())) elems.push_back(walk(e, depth + 1));
    // The elements have just gained label columns, so the stored scheme has to be extended by the
    // same labels. As in the row pass, the rebuilt level is a List whatever it was before.
    return Coll_t(List, scheme_plusaggcols_s(x.coll_scheme(), a.labels),
                  Types_util::tablist_to_tabcontainer(std::move(elems)));
  }

  Tabment tuple(const Tabment& x, int depth) const {
    std::vector<Tabment> l;
    for (const Tabment& c : x.tuple()) l.push_back(walk(c, depth + 1));
    // The test looks at the type of x as it came in, before any column is appended. A tuple that
    // is not innermost is only rebuilt from its walked components.
    if (!deepest_cross_s(Tab_tree::type_t(x))) return Tuple_t(std::move(l));
    for (std::size_t i = 0; i < a.ops.size(); ++i) {
      // The aggregate runs over the whole original row, and through agg_t directly, so Op1_cnt
      // here is not the cnt2_t variant that row_fun chooses for aggregate rows. An Empty_t result
      // becomes an empty optional column, so each row has the same number of columns.
      const Tabment r = Tab_oper::agg_t(a.ops[i])(x);
      const scheme col = Inj(a.labels[i]);
      l.push_back(r.kind() == tbt_kind::Empty_t ? Coll_t(S1, col, Empty_c)
                                                : Coll_t(S1, col, One_c(Tag0(a.labels[i], r))));
    }
    return Tuple_t(std::move(l));
  }
};

// ------------------------------------------------ renaming of leaves

bool is_label(const std::string& n) {
  // These are the upper-case labels the aggregate passes add. rerenamer leaves them alone because
  // they never had a placeholder. A leaf of the operand that bears such a name causes no mix-up:
  // once prepare renames, it is a "#k" like the others.
  static const std::vector<std::string> labels{"SUM", "AVG", "MEDIAN", "CNT", "MAX",  "MIN",
                                               "MAD", "PROD", "VARIANCE", "EX", "ALL", "LINREG"};
  for (const std::string& l : labels)
    if (n == l) return true;
  return false;
}

class renamer {
 public:
  explicit renamer(const std::vector<std::string>& names) : names_(names) {}

  // pos is the index of the next unused name and is shared by the whole walk, so each leaf takes
  // the name at its own position in the scheme. Empty_t takes none.
  Tabment data(const Tabment& x, std::size_t& pos, int depth) const {
    check_depth(depth, "rename_ns");
    switch (x.kind()) {
      case tbt_kind::Empty_t: return x;
      case tbt_kind::El_tab: return Tag0(next(pos), x);
      case tbt_kind::Tag0:
        // A format tag is kept inside the new tag, because it carries more than a name;
        // rerenamer::leaf unwraps it again. An ordinary tag is replaced, and its content is taken
        // over without going deeper.
        if (Types_util::is_format_tag(x.tag_name())) return Tag0(next(pos), x);
        return Tag0(next(pos), x.tag_tbt());
      case tbt_kind::Tuple_t: {
        std::vector<Tabment> l;
        for (const Tabment& c : x.tuple()) l.push_back(data(c, pos, depth + 1));
        return Tuple_t(std::move(l));
      }
      case tbt_kind::Alternate_t: throw Fehler("rename_ns **");
      case tbt_kind::Coll_t: break;
    }
    // The element scheme uses up the names from start to end once, and each element then starts
    // again at start. With rows (A, B) and the names "#1" and "#2", every row reads those same
    // two. An element that uses a different number of names does not fit the scheme and throws. An
    // empty collection still consumes its names through the scheme.
    const std::size_t start = pos;
    const scheme s = sch(x.coll_scheme(), pos, depth + 1);
    const std::size_t end = pos;
    const auto f = [&](const Tabment& e) {
      std::size_t p = start;
      Tabment r = data(e, p, depth + 1);
      if (p != end) throw Fehler("rename_ns **");
      return r;
    };
    return Coll_t(x.coll_sym(), s, Types_util::tabc_map_cont(f, x.coll_sym(), x.coll_contents()));
  }

  scheme sch(const scheme& s, std::size_t& pos, int depth) const {
    check_depth(depth, "rename_ns");
    switch (s.kind()) {
      case scheme_kind::Empty_s: return s;
      // Mix_s and Mixe_s take a name like any leaf and lose their kind here; rerenamer::sch
      // restores it from the names "MIX" and "MIXE".
      case scheme_kind::Mixe_s:
      case scheme_kind::Mix_s:
      case scheme_kind::Inj: return Inj(next(pos));
      case scheme_kind::Coll_s: return Coll_s(s.coll_sym(), sch(s.coll_elem(), pos, depth + 1));
      case scheme_kind::Tuple_s: {
        std::vector<scheme> l;
        for (const scheme& c : s.schemes()) l.push_back(sch(c, pos, depth + 1));
        return Tuple_s(std::move(l));
      }
      case scheme_kind::Alternate_s: break;
    }
    throw Fehler("rename_ns **");
  }

 private:
  const std::string& next(std::size_t& pos) const {
    // Running out of names is caught here; names left over are caught in rename_ns, which compares
    // the final position with the length of the list.
    if (pos >= names_.size()) throw Fehler("rename_ns **");
    return names_[pos++];
  }
  const std::vector<std::string>& names_;
};

class rerenamer {
 public:
  // Both arguments are kept by reference and must outlive the object. The whole Tabment serves
  // only the trace written before a failure.
  rerenamer(const Tabment& whole, const std::vector<std::string>& names) : whole_(whole), names_(names) {}

  Tabment data(const Tabment& x, int depth) const {
    check_depth(depth, "rerename_ns");
    switch (x.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab: return x;
      case tbt_kind::Tag0: return leaf(x);
      case tbt_kind::Tuple_t: {
        std::vector<Tabment> l;
        for (const Tabment& c : x.tuple()) l.push_back(data(c, depth + 1));
        return Tuple_t(std::move(l));
      }
      case tbt_kind::Alternate_t: return Alternate_t(x.alt_schemes(), data(x.alt_tbt(), depth + 1));
      case tbt_kind::Coll_t: break;
    }
    const auto f = [&](const Tabment& e) { return data(e, depth + 1); };
    return Coll_t(x.coll_sym(), sch(x.coll_scheme(), depth + 1),
                  Types_util::tabc_map_cont(f, x.coll_sym(), x.coll_contents()));
  }

  scheme sch(const scheme& s, int depth) const {
    check_depth(depth, "rerename_ns");
    switch (s.kind()) {
      case scheme_kind::Inj: {
        if (is_label(s.inj_name())) return s;
        const std::string& n = former(s.inj_name());
        if (n == "MIXE") return Mixe_s;
        if (n == "MIX") return Mix_s;
        return Inj(n);
      }
      case scheme_kind::Coll_s: return Coll_s(s.coll_sym(), sch(s.coll_elem(), depth + 1));
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s: {
        std::vector<scheme> l;
        for (const scheme& c : s.schemes()) l.push_back(sch(c, depth + 1));
        return s.kind() == scheme_kind::Tuple_s ? Tuple_s(std::move(l)) : Alternate_s(std::move(l));
      }
      default: return s;
    }
  }

 private:
  Tabment leaf(const Tabment& x) const {
    if (is_label(x.tag_name())) return x;
    const std::string& n = former(x.tag_name());
    const Tabment& y = x.tag_tbt();
    // A value that stood bare before renaming gets its bare form back. If "#1" stands for ZAHL,
    // then #1(3) becomes 3; if it stands for another name such as PREIS, it becomes PREIS(3). The
    // second test below does the same for a leaf that was a format tag, whose own tag is still
    // inside.
    if (y.kind() == tbt_kind::El_tab && (n == Types_util::type_v(y.el()) || n == "MIXE" || n == "MIX")) return y;
    if (y.kind() == tbt_kind::Tag0 && y.tag_name() == n && Types_util::is_format_tag(n)) return y;
    return Tag0(n, y);
  }

  // The former name of the placeholder "#k".
  const std::string& former(const std::string& n) const {
    // The length limit allows at most nine digits after "#", so stoul cannot overflow. "#0" and
    // numbers beyond the list fail the range test on k and end in the failure below, as does a
    // name that is no placeholder.
    if (n.size() >= 2 && n[0] == '#' && n.find_first_not_of("0123456789", 1) == std::string::npos &&
        n.size() <= 10) {
      const std::size_t k = std::stoul(n.substr(1));
      if (k >= 1 && k <= names_.size()) return names_[k - 1];
    }
    Trace::out_text() << Types_print::pptbt(whole_) << "\n";
    for (const std::string& m : names_) Trace::out_text() << m << " ";
    Trace::out_text() << "\n";
    throw Fehler("rerename_ns **");
  }

  const Tabment& whole_;
  const std::vector<std::string>& names_;
};

// The smallest match is a leaf followed by two collections other than S1. The reduced forms of
// those collections are joined into one tuple, which must contain no collection components, so
// deeper nesting in any one of them rejects the level.
bool new_aggcolsl(const scheme& s) {
  if (s.kind() != scheme_kind::Tuple_s) return false;
  const std::vector<scheme>& c = s.schemes();
  if (c.size() < 3 || c.front().kind() != scheme_kind::Inj) return false;
  std::vector<scheme> reduced;
  for (std::size_t i = 1; i < c.size(); ++i) {
    if (c[i].kind() != scheme_kind::Coll_s || c[i].coll_sym() == S1) return false;
    reduced.push_back(Scheme_util::red(c[i]));
  }
  return Scheme_util::coll_comps_s(Tuple_s(std::move(reduced))).empty();
}

}  // namespace

// ------------------------------------------------ shared parts

namespace cross_detail {

bool is_agg_name(const std::string& n) {
  // The comparison is case-sensitive and uses the mixed-case kind names: "Sum" is a hit, while the
  // column label "SUM" is not.
  for (const Syntax_util::agg a : Syntax_util::all_kinds)
    if (a != Syntax_util::Cntstrich && n == Syntax_util::str_agg_type(a)) return true;
  return false;
}

aggregates aggregates_of(const Tabment& spec) {
  if (spec.kind() != tbt_kind::Coll_t || spec.coll_sym() != S1) throw Fehler("sagg0*");
  std::vector<std::string> names = aggs_n(spec.coll_scheme());
  aggregates a;
  // aggs_n delivers the names last met first, so the reverse walk restores the order of the
  // operand. Sum followed by Avg arrives as Avg, Sum and leaves as Op1_sum, Op1_avg with the
  // labels SUM, AVG.
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    a.ops.push_back("Op1_" + lower(*it));
    a.labels.push_back(upper(*it));
  }
  return a;
}

prepared prepare(const Tabment& t) {
  prepared p;
  p.t = Tab_oper::untagtup_t(t);
  p.names = Scheme_util::names_s(Tab_tree::type_t(p.t));
  // Names need replacing only when they repeat, because the later passes address columns by name
  // and could not tell two equal ones apart. Leaves ZAHL, ZAHL become "#1", "#2", while names
  // keeps ZAHL, ZAHL for finish. The numbering starts at 1, matching the k - 1 in
  // rerenamer::former.
  if (!Util::contains_dup(p.names)) return p;
  std::vector<std::string> placeholders;
  for (const int64_t i : first_n(static_cast<int64_t>(p.names.size()))) placeholders.push_back("#" + std::to_string(i));
  p.t = rename_ns(p.t, placeholders);
  p.renamed = true;
  return p;
}

Tabment finish(const prepared& p, const Tabment& r) { return p.renamed ? rerename_ns(r, p.names) : r; }

Tabment agg_rows(const Tabment& t, const aggregates& a, const dtd& d, const std::string& fail_text) {
  row_pass pass{a, d, fail_text};
  // With either operator present, levels whose sum is 0 also get their aggregate rows.
  for (const std::string& op : a.ops)
    if (op == "Op1_all" || op == "Op1_ex") pass.zero_counts = true;
  return pass.walk(t, 0);
}

Tabment rename_ns(const Tabment& t, const std::vector<std::string>& names) {
  std::size_t pos = 0;
  const Tabment r = renamer(names).data(t, pos, 0);
  if (pos != names.size()) throw Fehler("rename_ns **");
  return Tab_oper::norm_t(r);
}

Tabment rerename_ns(const Tabment& t, const std::vector<std::string>& names) {
  return Tab_oper::norm_t(rerenamer(t, names).data(t, 0));
}

}  // namespace cross_detail

// ------------------------------------------------ aggregate columns

std::vector<std::string> aggs_n(const scheme& s) {
  std::vector<std::string> hits;
  aggs_walk(s, hits, 0);
  return Util::elim_dup(std::vector<std::string>(hits.rbegin(), hits.rend()));
}

int64_t anznum(const scheme& s, const dtd& d) {
  // A type name that occurs twice among the leaves counts twice, so a row of two ZAHL columns
  // already reaches the minimum of 2 in new_aggcols_s.
  int64_t n = 0;
  for (const std::string& name : Scheme_util::names_s(s))
    if (rule_in(name, d, {"ZAHL", "PZAHL", "RATIO", "BAR"})) ++n;
  return n;
}

bool new_aggcols_s(const scheme& s, const dtd& d) {
  // A true collection is its own top-level collection: no need to count its
  // leaves (which would make walks over nested levels quadratic).
  if (s.kind() == scheme_kind::Coll_s && s.coll_sym() != S1) return false;
  return anznum(s, d) >= 2 && Scheme_util::coll_comps_s(s).empty();
}

bool new_aggcolsl_s(const scheme& s, const dtd&) { return new_aggcolsl(s); }

bool deepest_totals1_s(const scheme& s) { return deepest(s, true, 0); }
bool deepest_cross_s(const scheme& s) { return deepest(s, false, 0); }
bool deepest_total_s(const scheme& s) { return s.kind() == scheme_kind::Coll_s || deepest_totals1_s(s); }

scheme scheme_plusaggcols_s(const scheme& s, const std::vector<std::string>& labels) {
  if (labels.empty()) return s;
  return plusaggcols(s, labels, 0);
}

Tabment agg1(const std::string& op, const Tabment& t, const scheme&, const dtd& d, const std::string& name) {
  // The column list is built for this one cell. The row pass calls agg_cell with its own columns
  // object instead, so that its aggregates share the lists.
  columns cols(t);
  return agg_cell(op, cols, d, name);
}

std::vector<Tabment> totalaggdiagonale_l(const std::vector<Tabment>& l) {
  std::vector<Tabment> rows;
  for (const Tabment& x : l) {
    std::vector<Tabment> cells;
    // The diagonal is found by equality and not by index, so the entries of l must differ from
    // each other; in the row pass their labels see to that. SUM(6) and AVG(2) give the rows
    // ({SUM(6)}, {}) and ({}, {AVG(2)}).
    for (const Tabment& y : l) cells.push_back(generic_equal(x, y) ? sings1(y) : leers1(y));
    rows.push_back(Tuple_t(std::move(cells)));
  }
  return rows;
}

std::vector<int64_t> first_n(int64_t n) {
  std::vector<int64_t> r;
  for (int64_t i = 1; i <= n; ++i) r.push_back(i);
  return r;
}

std::vector<std::string> numbers_s(int64_t n) {
  // The count runs downwards, so n = 3 gives "_3", "_2", "_1", and the last component of a tuple
  // is always "_1". For n below 1 the list is empty.
  std::vector<std::string> r;
  for (int64_t i = n; i >= 1; --i) r.push_back("_" + std::to_string(i));
  return r;
}

bool is_deepest_cross_s(const scheme& s, const dtd& d) { return new_aggcols_s(s, d) || new_aggcolsl_s(s, d); }

bool is_deepest_cross_ohneaggs_s(const scheme& s, const dtd& d) {
  if (s.kind() != scheme_kind::Tuple_s) {
    Trace::out_text() << Scheme_util::string_of_scheme(s) << "\n";
    throw Fehler("is_deepest_cross_ohneaggs_s *");
  }
  std::vector<scheme> l = s.schemes();
  // Exactly one component is dropped before the test. An empty tuple stays empty and gives false,
  // since it has neither two numeric leaves nor three components.
  if (!l.empty()) l.pop_back();
  return is_deepest_cross_s(Tuple_s(std::move(l)), d);
}

namespace {
bool is_cross(const scheme& s, const dtd& d, int depth) {
  check_depth(depth, "is_cross_s");
  if (is_deepest_cross_ohneaggs_s(s, d) || is_deepest_cross_ohneaggs_s(Scheme_util::red(s), d)) return true;
  if (s.kind() == scheme_kind::Coll_s) {
    const scheme& e = s.coll_elem();
    return is_deepest_cross_ohneaggs_s(Tuple_s(Scheme_util::coll_comps_s(e)), d) || is_cross(e, d, depth + 1);
  }
  if (s.kind() == scheme_kind::Tuple_s)
    for (const scheme& c : s.schemes())
      if (is_cross(c, d, depth + 1)) return true;
  return false;
}

// Names are collected from the outer level inwards. Each level must be a collection other than S1
// over a non-empty tuple that starts with a leaf or a collection of leaves.
void firsts_walk(const scheme& s, std::vector<std::string>& out, int depth) {
  check_depth(depth, "firsts");
  if (s.kind() == scheme_kind::Coll_s && s.coll_sym() != S1 && s.coll_elem().kind() == scheme_kind::Tuple_s &&
      !s.coll_elem().schemes().empty()) {
    const std::vector<scheme>& c = s.coll_elem().schemes();
    const scheme& f = c.front();
    if (f.kind() == scheme_kind::Inj) {
      out.push_back(f.inj_name());
    } else if (f.kind() == scheme_kind::Coll_s && f.coll_elem().kind() == scheme_kind::Inj) {
      out.push_back(f.coll_elem().inj_name());
    } else {
      Trace::out_text() << Scheme_util::string_of_scheme(s) << "\n";
      throw Fehler("firstsnicht definiert");
    }
    // Every further component must itself be such a level, so a plain leaf after the first
    // component ends in the failure below.
    for (std::size_t i = 1; i < c.size(); ++i) firsts_walk(c[i], out, depth + 1);
    return;
  }
  Trace::out_text() << Scheme_util::string_of_scheme(s) << "\n";
  throw Fehler("firstsnicht definiert");
}
}  // namespace

bool is_cross_s(const scheme& s, const dtd& d) { return is_cross(s, d, 0); }

std::vector<std::string> firsts(const scheme& s) {
  std::vector<std::string> out;
  firsts_walk(s, out, 0);
  return out;
}

std::vector<std::string> omit_last(const std::vector<std::string>& l, int64_t n) {
  // The last n elements are kept, not omitted: from a, b, c with n = 2 the result is b, c. A
  // negative n gives an empty list, and an n beyond the length gives the whole list.
  const std::size_t k = n < 0 ? 0 : std::min(l.size(), static_cast<std::size_t>(n));
  return std::vector<std::string>(l.end() - static_cast<std::ptrdiff_t>(k), l.end());
}

Tabment tagi_tup(const Tabment& t) {
  if (t.kind() != tbt_kind::Tuple_t) throw Fehler("tagi_t nur fuer Tupel definiert");
  const std::vector<std::string> names = numbers_s(static_cast<int64_t>(t.tuple().size()));
  std::vector<Tabment> l;
  for (std::size_t i = 0; i < names.size(); ++i) l.push_back(Tag0(names[i], t.tuple()[i]));
  return Tuple_t(std::move(l));
}

scheme tagi_ss(const scheme& s) {
  if (s.kind() != scheme_kind::Tuple_s) throw Fehler("tagi_ss nur fuer Tupel definiert");
  std::vector<scheme> l;
  // Only the number of components matters, as their own schemes are discarded: any pair becomes
  // (List _2, List _1).
  for (const std::string& n : numbers_s(static_cast<int64_t>(s.schemes().size()))) l.push_back(Coll_s(List, Inj(n)));
  return Tuple_s(std::move(l));
}

// ------------------------------------------------------ cross tables

Tabment cross_t(const Tabment& t, const Tabment& spec) {
  const cross_detail::prepared p = cross_detail::prepare(t);
  // The dtd is taken from the prepared operand, not from t, so that it has rules for the
  // placeholder names when the leaves were renamed.
  const dtd d = Scheme_util::dtd_t(p.t);
  const cross_detail::aggregates a = cross_detail::aggregates_of(spec);
  // The column pass must run first. It puts the label columns into the element schemes, and the
  // row pass then has places there for its corner values.
  const Tabment r = cross_detail::agg_rows(col_pass{a}.walk(p.t, 0), a, d, "cross hilf2 **");
  return cross_detail::finish(p, r);
}

}  // namespace Stroke
