// Row lists, tuple unification and the transposition of list tables.
#include "core/tab_oper/transpose.hpp"

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/tab_oper/convert.hpp"
#include "core/tab_oper/names.hpp"
#include "core/tab_oper/tuplists.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/ftag.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/value/value_convert.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/util/raisers.hpp"
#include "core/util/trace.hpp"

namespace Tab_oper {

using namespace Types;

// ------------------------------------------------------------ the splits

namespace {

// Appends the rows of t to out, with cells choosing between the two public splits. Only a
// collection makes several rows; the other kinds add one at most. Callers pass an out that starts
// empty, since nothing here clears it.
void split(const Tabment& t, bool cells, row_list& out, int depth) {
  check_depth(depth, cells ? "comp_split" : "col_split_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
      return;
    case tbt_kind::El_tab:
      out.push_back({t});
      return;
    case tbt_kind::Tuple_t:
      // The components become cells unopened, so a list inside a tuple stays one cell of that row.
      out.push_back(t.tuple().vec());
      return;
    case tbt_kind::Coll_t:
      if (cells && t.coll_sym() == S1) {
        out.push_back({t});
        return;
      }
      // Each element gives exactly one row, its inner rows being joined end to end: the list of
      // the lists 1, 2 and 3 gives the rows {1, 2} and {3}. An Empty_t element still adds a row,
      // an empty one, so the number of rows equals the number of elements; transpose0_t relies on
      // this when it counts names.
      for (const Tabment& e : Types_util::tabc_to_list(t.coll_contents())) {
        row_list inner;
        split(e, cells, inner, depth + 1);
        std::vector<Tabment> row;
        for (std::vector<Tabment>& r : inner) row.insert(row.end(), r.begin(), r.end());
        out.push_back(std::move(row));
      }
      return;
    case tbt_kind::Alternate_t:
      if (cells) {
        out.push_back({t});
        return;
      }
      split(t.alt_tbt(), cells, out, depth + 1);
      return;
    case tbt_kind::Tag0:
      // A tag directly over a value is a cell in both splits, so the cell keeps its column name.
      if (cells || t.tag_tbt().kind() == tbt_kind::El_tab) {
        out.push_back({t});
        return;
      }
      split(t.tag_tbt(), cells, out, depth + 1);
      return;
  }
}

}  // namespace

row_list col_split_t(const Tabment& t) {
  row_list out;
  split(t, false, out, 0);
  return out;
}

row_list comp_split(const Tabment& t) {
  row_list out;
  split(t, true, out, 0);
  return out;
}

// ------------------------------------------------------ rows to Tabment

namespace {

// The list of the first cells of the rows (one column).
Tabment column_list(const row_list& rows) {
  std::vector<Tabment> l;
  l.reserve(rows.size());
  for (const std::vector<Tabment>& r : rows) {
    if (r.empty()) Raise::hd();
    l.push_back(r.front());
  }
  // The first row exists because the callers have ruled out an empty row list, and the loop has
  // checked that it holds a cell. The later cells have no influence on the element scheme.
  return Coll_t(List, Tab_tree::type_t(rows.front().front()),
                Types_util::tablist_to_tabcontainer(std::move(l)));
}

std::vector<Tabment> row_tuples(const row_list& rows) {
  std::vector<Tabment> l;
  l.reserve(rows.size());
  for (const std::vector<Tabment>& r : rows) l.push_back(Tuple_t(r));
  return l;
}

}  // namespace

Tabment listlist2tbt_t(const row_list& rows) {
  if (rows.empty()) Raise::hd();
  // The first row alone decides whether this is a one-column table; later rows of another length
  // are not compared with it.
  const std::size_t m = rows.front().size();
  if (rows.size() == 1) return m == 1 ? rows.front().front() : Tuple_t(rows.front());
  if (m == 1) return column_list(rows);
  std::vector<Tabment> l = row_tuples(rows);
  std::vector<scheme> schemes;
  schemes.reserve(l.size());
  // Every row contributes its type, since rows may differ, for instance in a component that is
  // empty in one of them.
  for (const Tabment& x : l) schemes.push_back(Tab_tree::type_t(x));
  return Coll_t(List, scheme_of_schemelist_sl(schemes),
                Types_util::tablist_to_tabcontainer(std::move(l)));
}

Tabment listlist2tbtAlt_t(const row_list& rows) {
  if (rows.empty()) return Empty_t;
  const std::size_t m = rows.front().size();
  if (rows.size() == 1) return m == 1 ? rows.front().front() : Tuple_t(rows.front());
  if (m == 1) return column_list(rows);
  std::vector<Tabment> l = row_tuples(rows);
  // Only the first row is typed here; correct_types_t then goes over the assembled list, so the
  // scheme given to Coll_t is provisional.
  const scheme s = Scheme_util::normal_s(Tab_tree::type_t(l.front()));
  return correct_types_t(Coll_t(List, s, Types_util::tablist_to_tabcontainer(std::move(l))));
}

// --------------------------------------------------- tuple unification

namespace {

// Blanks the outer name or the element scheme, so that has_component compares collection symbols
// only: a list of X and a list of Y both become a list of Empty_s.
scheme omitt_names_s(const scheme& s) {
  if (s.kind() == scheme_kind::Inj) return Empty_s;
  if (s.kind() == scheme_kind::Coll_s) return Coll_s(s.coll_sym(), Empty_s);
  return s;
}

// Looks at the direct components of a tuple scheme only; a collection deeper inside a component
// does not count, and a scheme of another kind gives false.
bool has_component(const scheme& s, std::initializer_list<collsym> syms) {
  if (s.kind() != scheme_kind::Tuple_s) return false;
  for (const collsym c : syms) {
    const scheme wanted = Coll_s(c, Empty_s);
    for (const scheme& x : s.schemes())
      if (generic_equal(omitt_names_s(x), wanted)) return true;
  }
  return false;
}

bool is_coll_s(const scheme& s) { return has_component(s, {List, Bag, Set}); }
bool is_s1_s(const scheme& s) { return has_component(s, {S1}); }

// Converts one tuple component. With List as target every collection becomes a List over the same
// contents; with S1 only an S1 collection passes. A tagged value is wrapped with its tag kept, so
// X:1 becomes a one-element collection with element scheme X. An untagged value has no name to
// serve as element scheme and is refused.
Tabment replace2(const Tabment& x, collsym to, const char* refused) {
  if (x.kind() == tbt_kind::Coll_t) {
    if (to == List) return Coll_t(List, x.coll_scheme(), x.coll_contents());
    if (x.coll_sym() == S1) return x;
    throw Fehler(refused);
  }
  if (x.kind() == tbt_kind::Tag0) return Coll_t(to, Inj(x.tag_name()), One_c(x));
  throw Fehler(refused);
}

// The scheme counterpart of replace2, applied to the element scheme of a collection while unify
// converts the elements themselves. The two must agree on the target symbol, or the collection
// would carry a scheme its elements do not have.
scheme replace2_s(const scheme& s, collsym to, const char* refused, int depth) {
  check_depth(depth, refused);
  switch (s.kind()) {
    case scheme_kind::Inj:
      return Coll_s(to, s);
    case scheme_kind::Coll_s:
      if (s.coll_elem().kind() == scheme_kind::Inj) return Coll_s(to, s.coll_elem());
      // A collection whose elements are not simply named keeps its own symbol, and the conversion
      // goes on inside its element scheme.
      return Coll_s(s.coll_sym(), replace2_s(s.coll_elem(), to, refused, depth + 1));
    case scheme_kind::Tuple_s: {
      std::vector<scheme> l;
      l.reserve(s.schemes().size());
      for (const scheme& c : s.schemes()) l.push_back(replace2_s(c, to, refused, depth + 1));
      return Tuple_s(std::move(l));
    }
    default:
      throw Fehler(refused);
  }
}

Tabment unify(const Tabment& t, bool header, int depth) {
  check_depth(depth, "unify_tup_t");
  switch (t.kind()) {
    case tbt_kind::Tuple_t: {
      const auto& cs = t.tuple();
      if (header && cs.empty()) Raise::tl();
      const scheme s = Tab_tree::type_t(t);
      collsym to;
      const char* refused;
      // Lists, bags and sets are tested before S1, so a tuple holding both a list and an S1
      // collection is unified to lists.
      if (is_coll_s(s)) {
        to = List;
        refused = "replace2l *";
      } else if (is_s1_s(s)) {
        to = S1;
        refused = "replace2s1 *";
      } else {
        return t;
      }
      std::vector<Tabment> l;
      l.reserve(cs.size());
      // With header the first component must remain a plain tagged text, because column_name later
      // reads it as the name of a new column.
      for (std::size_t i = 0; i < cs.size(); ++i)
        l.push_back(header && i == 0 ? cs[i] : replace2(cs[i], to, refused));
      return Tuple_t(std::move(l));
    }
    case tbt_kind::Coll_t: {
      const scheme& s = t.coll_scheme();
      scheme now = s;
      if (is_coll_s(s)) {
        now = replace2_s(s, List, "replace2l_s *", depth + 1);
      } else if (is_s1_s(s)) {
        now = replace2_s(s, S1, "replace2s1_s *", depth + 1);
      }
      // The elements are unified even where the element scheme is unchanged, since a nested
      // collection may hold tuples of its own.
      const tabc k =
          Types_util::tabc_map_cont([&](const Tabment& x) { return unify(x, header, depth + 1); },
                                    t.coll_sym(), t.coll_contents());
      return Coll_t(t.coll_sym(), now, k);
    }
    default:
      return t;
  }
}

}  // namespace

Tabment unify_tup_t(const Tabment& t, bool header) { return unify(t, header, 0); }

// --------------------------------------------------------- transposition

row_list transpose(const row_list& rows) {
  row_list out;
  if (rows.empty()) return out;
  // The first row sets the width: {1, 2} and {3, 4, 5} give {1, 3} and {2, 4}. An empty first row
  // gives no rows at all.
  const std::size_t width = rows.front().size();
  for (std::size_t j = 0; j < width; ++j) {
    // The rests of all rows are taken before the column is gathered.
    for (const std::vector<Tabment>& r : rows)
      if (r.size() <= j) Raise::tl();
    std::vector<Tabment> column;
    column.reserve(rows.size());
    for (const std::vector<Tabment>& r : rows) column.push_back(r[j]);
    out.push_back(std::move(column));
  }
  return out;
}

namespace {

// The cell x named a.
Tabment name_cell(const std::string& a, const Tabment& x) {
  switch (x.kind()) {
    case tbt_kind::El_tab:
      return Tag0(a, x);
    case tbt_kind::Tag0:
      // A format tag is kept beneath the new name, whereas an ordinary tag is the old column name
      // and gives way to the new one.
      if (Types_util::is_format_tag(x.tag_name())) return Tag0(a, x);
      return Tag0(a, x.tag_tbt());
    case tbt_kind::Coll_t: {
      const scheme& s = x.coll_scheme();
      // Only a collection of uniformly named elements can be renamed; one of tuples, for instance,
      // comes back as it is.
      if (s.kind() != scheme_kind::Inj) return x;
      // The element scheme decides once for all elements whether their tag is a format tag to
      // keep. The scheme and the tags must change together, hence Inj(a) below.
      const bool format = Types_util::is_format_tag(s.inj_name());
      const tabc k = Types_util::tabc_map_cont(
          [&](const Tabment& e) {
            if (!format && e.kind() == tbt_kind::Tag0) return Tag0(a, e.tag_tbt());
            return Tag0(a, e);
          },
          x.coll_sym(), x.coll_contents());
      return Coll_t(x.coll_sym(), Inj(a), k);
    }
    default:
      return x;
  }
}

// The name a header cell gives its new column.
std::string column_name(const Tabment& head) {
  const bool named_text = head.kind() == tbt_kind::Tag0 &&
                          head.tag_tbt().kind() == tbt_kind::El_tab &&
                          (head.tag_tbt().el().kind() == value_kind::Stringi_v ||
                           head.tag_tbt().el().kind() == value_kind::String_v);
  if (!named_text) {
    Trace::out_text() << Types_print::pptbt(head) << std::endl;
    throw Fehler("in erster Spalte dürfen nur Wörter oder Texte stehen");
  }
  const value& v = head.tag_tbt().el();
  // A Stringi_v is taken as it stands, while a String_v first goes through the conversion to WORT.
  std::string n = v.kind() == value_kind::Stringi_v
                      ? v.as_text()
                      : Value_util::string2value("WORT", v.as_text()).as_text();
  // Only the ASCII letters are raised, byte by byte, so umlauts in a name stay as they are.
  for (char& c : n)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return n;
}

std::string first_name(const scheme& s) {
  const std::vector<std::string> l = Scheme_util::names_s(s);
  if (l.empty()) Raise::hd();
  return l.front();
}

// The name without its trailing digits; a name of digits only gives the
// empty name.
std::string without_trailing_digits(const std::string& n) {
  // Only digits at the end go: A1B22 gives A1B.
  std::size_t end = n.size();
  while (end > 0 && n[end - 1] >= '0' && n[end - 1] <= '9') --end;
  return n.substr(0, end);
}

}  // namespace

row_list newtypesll(const std::vector<std::string>& names, const row_list& rows) {
  row_list out;
  out.reserve(rows.size());
  for (const std::vector<Tabment>& r : rows) {
    // Names and cells are paired by position, so the lengths must agree before names[k] is read.
    // With no rows the names are not checked.
    if (r.size() != names.size()) Raise::list_map2();
    std::vector<Tabment> named;
    named.reserve(r.size());
    for (std::size_t k = 0; k < r.size(); ++k) named.push_back(name_cell(names[k], r[k]));
    out.push_back(std::move(named));
  }
  return out;
}

// Example: the rows (N:a, X:1, Y:2) and (N:b, X:3, Y:4) have the heads a, b and the tails {1, 2},
// {3, 4}. The transposed tails {1, 3}, {2, 4} get the words X and Y in front, and the names N, A,
// B turn them into (N:X, A:1, B:3) and (N:Y, A:2, B:4).
row_list newtypesll2(const Tabment& t) {
  const row_list rows = comp_split(t);
  std::vector<Tabment> heads;
  row_list tails;
  heads.reserve(rows.size());
  tails.reserve(rows.size());
  for (const std::vector<Tabment>& r : rows) {
    if (r.empty()) Raise::hd();
    heads.push_back(r.front());
    tails.emplace_back(r.begin() + 1, r.end());
  }
  row_list rest = transpose(tails);
  const scheme s = Scheme_util::red(Tab_tree::type_t(t));
  const std::vector<scheme> comps =
      s.kind() == scheme_kind::Tuple_s ? s.schemes() : std::vector<scheme>{s};
  const std::string name0 = first_name(s);
  std::vector<Tabment> firsts;
  firsts.reserve(comps.size());
  for (const scheme& c : comps) firsts.push_back(Tag0(name0, El_tab(Stringi_v(first_name(c)))));
  if (firsts.empty()) Raise::tl();
  // Each transposed rest row stands for one old column after the first, so there must be exactly
  // one label for it.
  if (firsts.size() - 1 != rest.size()) Raise::list_map2();
  // The label at index 0 belongs to the heading column itself, whose values have become names, so
  // the labels are taken from k + 1 on.
  for (std::size_t k = 0; k < rest.size(); ++k) rest[k].insert(rest[k].begin(), firsts[k + 1]);
  std::vector<std::string> names{name0};
  for (const Tabment& h : heads) names.push_back(column_name(h));
  return newtypesll(names, rest);
}

Tabment transpose0_t(const Tabment& t, bool header) {
  const Tabment v = unify_tup_t(untagtup_t(t), header);
  if (v.kind() == tbt_kind::Empty_t) return v;
  // Dropping the digits lets a transposed table be transposed again without growing names: X1
  // leads back to X, not to X11.
  const std::string base =
      without_trailing_digits(first_name(Scheme_util::red(Tab_tree::type_t(v))));
  // One new column arises per old row, so the names are counted by the elements of the collection;
  // a lone tuple is one row. With base X, three elements give X1, X2 and X3, one element gives
  // plain X.
  const int64_t n = v.kind() == tbt_kind::Coll_t ? Cmp_tab::tabc_len(v.coll_contents()) : 1;
  std::vector<std::string> names;
  if (n == 1) names.push_back(base);
  for (int64_t i = 1; n >= 2 && i <= n; ++i) names.push_back(base + std::to_string(i));
  const row_list split_rows = comp_split(v);
  // An empty table has to fail here, before transpose would turn it into an empty row list.
  if (split_rows.empty() || split_rows.front().empty()) Raise::hd();
  // Only the chosen branch runs; the numbered names are used without header, while newtypesll2
  // splits v again and takes its names from the cells.
  const row_list rows = header ? newtypesll2(v) : newtypesll(names, transpose(split_rows));
  return correct_types_t(listlist2tbt_t(rows));
}

Tabment transpose_t(const Tabment& t) { return transpose0_t(t, false); }
Tabment transpose1_t(const Tabment& t) { return transpose0_t(t, true); }

}  // namespace Tab_oper
