// The aligned text table, segment texts and chart data of a result Tabment.
#include "io/tab/tabment2table.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <ostream>

#include "core/stroke/driver.hpp"
#include "core/tab_oper/aggregates.hpp"
#include "core/tab_oper/colnum.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/norm_map.hpp"
#include "core/tab_oper/seq.hpp"
#include "core/tab_oper/tuples.hpp"
#include "core/tab_oper/untag.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/tab_oper/chart_meta.hpp"
#include "core/scheme/columns.hpp"
#include "io/xml/maketbt.hpp"
#include "io/tab/tab2tbt.hpp"
#include "io/text/tab2tbt_text.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/rule_index.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/scheme_read.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/scheme/segments.hpp"
#include "core/value/value_text.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/util/fast_path.hpp"
#include "core/util/trace.hpp"
#include "core/util/utf8_util.hpp"
#include "core/util/util.hpp"
#include "core/util/util_array.hpp"
#include "core/util/util_list.hpp"

namespace Tabment2table {

using namespace Types;

namespace {

fmt_opt with_ftag(const fmt_opt& fmt, const std::string& tag) {
  fmt_opt c = fmt ? std::make_shared<Ftag::format_config>(*fmt) : nullptr;
  return Types_util::add_ftag_to_format_opt(c, tag);
}

// ------------------------------------------------------------ header line

struct Header {
  const colu_table& ct;
  const scheme& root;

  // The element scheme written without brackets for a collection of e.
  scheme first_coll(const scheme& e) const {
    if (root.kind() == scheme_kind::Coll_s && Types_util::equal_s(root.coll_elem(), e))
      return root.coll_elem();
    if (root.kind() == scheme_kind::Tuple_s && !root.schemes().empty()) {
      const scheme& c = root.schemes().front();
      if (c.kind() == scheme_kind::Coll_s && Types_util::equal_s(c.coll_elem(), e))
        return c.coll_elem();
    }
    return Empty_s;
  }

  std::string fill(const std::string& numbered) const {
    const int64_t i = Scheme_util::int_of_colu(numbered);
    return spaces(at(ct.colu_width, i) - at(ct.name_width, i) + 2);
  }

  static std::string bare(const std::string& numbered) {
    return Utf8_util::strUTF8sub(numbered, 3, Utf8_util::length_unicode(numbered));
  }

  static std::string del_last(const std::string& s) {
    if (!s.empty() && s.back() == ' ') return s.substr(0, s.size() - 1);
    return s;
  }

  std::string text(const scheme& s, int depth) const {
    check_depth(depth, "open_tag2");
    switch (s.kind()) {
      case scheme_kind::Empty_s:
        return "";
      case scheme_kind::Mixe_s:
        return "MIXE";
      case scheme_kind::Mix_s:
        return "MIX";
      case scheme_kind::Inj:
        return bare(s.inj_name()) + fill(s.inj_name());
      case scheme_kind::Coll_s: {
        const scheme& e = s.coll_elem();
        const std::string sym = Scheme_util::string_of_coll_sym(s.coll_sym());
        if (e.kind() == scheme_kind::Inj) return bare(e.inj_name()) + sym + fill(e.inj_name());
        // A collection of nothing has no column; its text is the scheme
        // text, which the reader reads back ("A,(() l),B l").
        if (e.kind() == scheme_kind::Empty_s) return "(() " + sym + ")";
        const std::string inner = text(e, depth + 1);
        if (Types_util::equal_s(e, first_coll(e))) return inner + " " + sym;
        return "(" + inner + " " + sym + ")";
      }
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s: {
        const bool tup = s.kind() == scheme_kind::Tuple_s;
        std::string out;
        for (size_t k = 0; k < s.schemes().size(); ++k) {
          if (k > 0) out += tup ? "," : "|";
          // A tuple inside the tuple has taken the blank off its own last
          // name already: taking another would shift every column after it
          // (at the end of the tuple there is none).
          const scheme& c = s.schemes()[k];
          const std::string p = text(c, depth + 1);
          const bool last = k + 1 == s.schemes().size();
          out += tup && (last || c.kind() != scheme_kind::Tuple_s) ? del_last(p) : p;
        }
        return tup ? out : "(" + out + ")";
      }
    }
    return "";
  }
};

bool contains_empty_coll_h(const scheme& s, int depth) {
  check_depth(depth, "contains_empty_coll_s");
  switch (s.kind()) {
    case scheme_kind::Coll_s:
      return s.coll_elem().kind() == scheme_kind::Empty_s ||
             contains_empty_coll_h(s.coll_elem(), depth + 1);
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s:
      for (const scheme& c : s.schemes())
        if (contains_empty_coll_h(c, depth + 1)) return true;
      return false;
    default:
      return false;
  }
}

}  // namespace

// ------------------------------------------------------ tab and tabh

std::string open_tag2(const colu_table& ct, const scheme& root) {
  return Header{ct, root}.text(root, 0);
}

bool contains_empty_coll_s(const scheme& s) { return contains_empty_coll_h(s, 0); }

namespace {

// The reason a text cannot stand in a cell of the table text and read back
// as itself, or nullptr: the reader cuts the rows at line ends. (An empty
// text and one with blanks at its ends are written in double quotes.)
const char* uncarried(const std::string& s) {
  if (s.find_first_of("\n\r") != std::string::npos) return "enthaelt einen Zeilenumbruch";
  return nullptr;
}

void check_tab_file(const Tabment& t, const std::string& name, int depth) {
  check_depth(depth, "tab");
  switch (t.kind()) {
    case tbt_kind::El_tab: {
      const value& v = t.el();
      if (v.kind() != value_kind::String_v && v.kind() != value_kind::Stringi_v) return;
      const char* why = uncarried(v.as_text());
      if (!why) return;
      std::string shown;
      for (const char c : v.as_text())
        shown += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
      throw Fehler("Der Text der Zelle " + (name.empty() ? Tab_tree::type_v(v) : name) + " " + why +
                   ", was die Form tab nicht tragen kann: \"" + shown + "\"");
    }
    case tbt_kind::Tuple_t:
      for (const Tabment& c : t.tuple()) check_tab_file(c, "", depth + 1);
      return;
    case tbt_kind::Coll_t: {
      // Also where the collections stand among other parts of mixed
      // structure (MIX): "[[1 2] [3] []]".
      bool of_collections = t.coll_scheme().kind() == scheme_kind::Coll_s;
      if (!of_collections && t.coll_scheme().kind() == scheme_kind::Mix_s)
        Types_util::tabc_iter([&](const Tabment& e) { of_collections = of_collections || e.kind() == tbt_kind::Coll_t; },
                              t.coll_contents());
      if (of_collections)
        throw Fehler("Die Form tab kann keine Kollektion von einer Kollektion tragen: " +
                     Scheme_util::string_of_scheme(Tab_tree::type_t(t)));
      // A collection of nothing has no cell: its rows show no element.
      if (t.coll_scheme().kind() == scheme_kind::Empty_s && t.coll_contents().kind() != tabc_kind::Empty_c)
        throw Fehler("Die Form tab kann keine Elemente einer Kollektion ohne Elementtyp tragen: " +
                     Scheme_util::string_of_scheme(Tab_tree::type_t(t)));
      Types_util::tabc_iter([&](const Tabment& e) { check_tab_file(e, "", depth + 1); }, t.coll_contents());
      return;
    }
    case tbt_kind::Alternate_t:
      check_tab_file(t.alt_tbt(), name, depth + 1);
      return;
    case tbt_kind::Tag0:
      check_tab_file(t.tag_tbt(), Types_util::is_format_tag(t.tag_name()) ? name : t.tag_name(), depth + 1);
      return;
    case tbt_kind::Empty_t:
      return;
  }
}

}  // namespace

void check_tab_file(const Tabment& t) {
  Maketbt::refuse_structures_among_values(t, "tab");
  check_tab_file(t, "", 0);
  refuse_values_of_other_kinds(t, Scheme_util::dtd_t(t, true), "tab");
}

// The most cells whose values the tab form gathers (8 bytes each) before
// it writes rows of single values; larger tables are walked again instead.
constexpr size_t gathered_cells_at_most = size_t{1} << 22;

namespace {

// The reader refuses the rows of a collection that holds collections only
// (its elements' elements have no key column that tells them apart): a
// header line that says so is refused before anything is written.
void refuse_collections_of_collections(const std::string& head, bool tabh) {
  scheme s;
  try {
    s = Scheme_util::get_scheme(Util::trim(head));
  } catch (const Velk::Exn&) {
    return;  // a header line its reader does not read at all
  }
  if (!Tab2tbt::line_holds_coll_coll(s)) return;
  const std::string form = tabh ? "tabh" : "tab";
  throw Fehler("Die Form " + form + " kann die Kollektion von Kollektionen " + Scheme_util::string_of_scheme(s) +
               " nicht tragen: ihr Leser nimmt sie nicht zurueck (die Formen hsq und json tragen sie; die Form " +
               form + " zeigt sie mit meta no)");
}

// ------------------------------------------------------ the table text
//
// A table is written in phases: the table to write (its names as the mode
// shows them); its rows, where they are rows of single values under grouping
// tags as they are (a plan and a pass over them), otherwise without inner
// tags (the general walk), and their rules; the rules checked as the mode
// needs them; the columns laid out and the header line; and the text of the
// mode, with the body written behind the rest.

// The rows of the table to write and the rules that describe them.
struct table_rows {
  Tabment work;   // the table without its inner tags
  Tabment flat;   // the same, untagged: what the rows are written from
  bool value_rows = false;  // every element is one row of single values
  dtd sd;         // the rules of the table
  // The values of the rows of single values, gathered for measuring and
  // writing, where they are in the order they are written.
  std::optional<value_cells> cells;
  // Rows that hold tuples of values under tags, written from their cells:
  // work is then their first row as the general walk has it (the tags of
  // its tuples taken off), flat that row's cells alone, one column each.
  bool of_tuples = false;
};

// The plan of the rows of single values: the rows under the table's
// grouping tags, where they are a collection of rows.
std::optional<const Tabment*> value_rows_plan(const Tabment& t) {
  const Tabment* rows = rows_under_tags(t);
  if (rows == nullptr) return Fast_path::give_up;
  return rows;
}

// Whether a value comes before another in the Tabment order (words byte
// for byte).
bool value_before(const Types::value& a, const Types::value& b) {
  if (a.kind() == Types::value_kind::Stringi_v && b.kind() == Types::value_kind::Stringi_v)
    return a.as_text() < b.as_text();
  return Cmp_tab::cmp_value(a, b) < 0;
}

// Whether the elements of a tree stand in strictly ascending order. A tree
// built as a set does, unless its elements changed after they were placed
// (a gib whose aggregates come before its keys): a new tree of them then
// orders them anew. Rows whose first values are in order are in order (the
// Tabment order compares a tuple's first cell first, a tag's value before
// its name): the rows' cells, where they are gathered, tell it at a glance;
// other rows are compared whole.
bool ascending_elements(const tabc& c, const std::optional<value_cells>& cells) {
  if (cells && cells->columns > 0) {
    const std::vector<const Types::value*>& v = cells->values;
    bool at_a_glance = true;
    for (size_t i = cells->columns; i < v.size() && at_a_glance; i += cells->columns)
      at_a_glance = value_before(*v[i - cells->columns], *v[i]);
    if (at_a_glance) return true;
  }
  const Tabment* before = nullptr;
  bool ascending = true;
  Types_util::tabc_iter(
      [&](const Tabment& e) {
        if (ascending && before != nullptr) ascending = Cmp_tab::cmp_tabment(*before, e) < 0;
        before = &e;
      },
      c);
  return ascending;
}

// The rows of single values, without their grouping tags: one walk checks
// them and gathers their values; nothing where a row is no row of single
// values. What omit_inner_tags_t makes of such rows: the collection without
// those tags, its elements as they are, the scheme of its first row, and its
// contents built again by both of its walks where that changes their form or
// order (a list with a set or bag symbol becomes a tree, a tree is built
// anew). A list keeps its rows: nothing walks them here. Nor is a set's tree
// built anew when it was built as a set and its elements stand in order:
// they differ from each other, so a new tree of them holds them in the
// same order (equal elements of a bag could change places, and a set
// symbol over a bag's tree loses them).
std::optional<table_rows> value_rows_pass(const Tabment* rows, const Tabment& t, bool tabh) {
  // A tree made on first use and not made yet is not made to learn that its
  // rows are no rows of single values: its first row alone tells that.
  if (rows->coll_contents().tree_unmade() && !rows_of_single_values(first_row_only(*rows)))
    return Fast_path::give_up;
  table_rows out;
  out.cells = gather_value_rows(*rows, gathered_cells_at_most);
  if (!out.cells && !rows_of_single_values(*rows)) return Fast_path::give_up;
  const collsym sym = rows->coll_sym();
  const auto same = [](const Tabment& x) { return x; };
  const bool own = contents_keep_form(sym, rows->coll_contents());
  const tabc walked = own ? rows->coll_contents() : Types_util::tabc_map_cont(same, sym, rows->coll_contents());
  // (Elements their builder ordered ascend in its tree.)
  const bool known_ascending = own && rows->coll_knows(coll_facts::ascending);
  // A descending set holds equal elements as a bag does; the walks keep
  // its tree where its elements ascend (Tab_oper::detail::map_contents).
  const bool kept = walked.kind() == tabc_kind::One_c ||
                    (walked.kind() == tabc_kind::List_c && sym != Set && sym != Bag) ||
                    (walked.kind() == tabc_kind::Tree_c && sym == Set && walked.tree().cs == Set &&
                     (known_ascending || ascending_elements(walked, out.cells))) ||
                    (walked.kind() == tabc_kind::Tree_c && sym == Set_minus &&
                     Tab_oper::detail::inserts_alike(sym, walked));
  const scheme& cs = rows->coll_scheme();
  const scheme es = cs.kind() == scheme_kind::Mixe_s ? cs : Tab_tree::type_t(first_row(walked));
  out.work = Coll_t(sym, es, kept ? walked : Types_util::tabc_map_cont(same, sym, walked));
  // Contents built anew may hold the rows in another order.
  if (!kept || !contents_keep_form(sym, rows->coll_contents())) out.cells.reset();
  out.flat = out.work;
  out.value_rows = true;
  check_column_count(first_row_only(out.flat), tabh);
  out.sd = dtd_of_value_rows(t, *rows);
  return out;
}

// ------------------------------------------ rows with tuples of values
//
// Rows whose members are single values or tuples of single values under a
// tag ((RGB:(r,g,b), N:k), a picture's colours with their counts): the
// general walk takes the tags off the tuples of every row and tags every
// value with its column, which copies the table twice. Each value is a
// column of its own in the order of the row, so the rows are measured and
// written from their values, read off the rows in the order they are
// written, a run of rows at a time; the header and the rules are worked out
// of the first row.

// The form of a value as the first row shows it: bare or under a tag that
// is no number-format tag, over a value of one kind.
struct tuple_cell {
  const std::string* tag = nullptr;
  value_kind kind = value_kind::Int_v;

  static std::optional<tuple_cell> of(const Tabment& x) {
    if (x.kind() == tbt_kind::El_tab) return tuple_cell{nullptr, x.el().kind()};
    if (x.kind() == tbt_kind::Tag0 && x.tag_tbt().kind() == tbt_kind::El_tab &&
        !Types_util::is_format_tag(x.tag_name()))
      return tuple_cell{&x.tag_name(), x.tag_tbt().el().kind()};
    return std::nullopt;
  }

  // The value of x where x has this form, else null.
  const value* fits(const Tabment& x) const {
    if (tag == nullptr) return x.kind() == tbt_kind::El_tab && x.el().kind() == kind ? &x.el() : nullptr;
    if (x.kind() != tbt_kind::Tag0) return nullptr;
    const Tabment& v = x.tag_tbt();
    if (v.kind() != tbt_kind::El_tab || v.el().kind() != kind) return nullptr;
    const std::string& n = x.tag_name();
    return &n == tag || n == *tag ? &v.el() : nullptr;
  }
};

// A member of the rows: one value, or a tuple of values under the tag
// `tag` (cells [first, first + count) of the row).
struct tuple_member {
  const std::string* tag = nullptr;
  size_t first = 0;
  size_t count = 1;
};

struct tuple_rows_plan {
  const Tabment* rows = nullptr;
  std::vector<tuple_member> members;
  std::vector<tuple_cell> cells;
};

// The plan of rows with tuples of values: the rows under the table's
// grouping tags, a set in its tree or a list, whose first row is a tuple of
// single values and at least one tuple of them under a tag, every tag name
// of the row distinct (the rules of the first row are then those of every
// row of its form).
std::optional<tuple_rows_plan> tuple_rows_plan_of(const Tabment& t, bool tabh) {
  tuple_rows_plan p;
  p.rows = rows_under_tags(t);
  if (p.rows == nullptr) return Fast_path::give_up;
  const Tabment& rows = *p.rows;
  const tabc& c = rows.coll_contents();
  const bool set_tree = c.kind() == tabc_kind::Tree_c && rows.coll_sym() == Set && c.tree_sym() == Set;
  const bool list = c.kind() == tabc_kind::List_c && rows.coll_sym() == List;
  if (!set_tree && !list) return Fast_path::give_up;
  if (rows.coll_scheme().kind() == scheme_kind::Mixe_s || is_horizontal(tabh, rows.coll_scheme()))
    return Fast_path::give_up;
  const Tabment first = first_row(c);
  if (first.kind() != tbt_kind::Tuple_t || first.tuple().size() < 2) return Fast_path::give_up;
  std::vector<std::string_view> names;
  bool tuples = false;
  for (const Tabment& x : first.tuple()) {
    tuple_member m{nullptr, p.cells.size(), 1};
    if (const std::optional<tuple_cell> one = tuple_cell::of(x)) {
      p.cells.push_back(*one);
    } else if (x.kind() == tbt_kind::Tag0 && !Types_util::is_format_tag(x.tag_name()) &&
               x.tag_tbt().kind() == tbt_kind::Tuple_t && !x.tag_tbt().tuple().empty()) {
      m.tag = &x.tag_name();
      m.count = x.tag_tbt().tuple().size();
      for (const Tabment& y : x.tag_tbt().tuple()) {
        const std::optional<tuple_cell> inner = tuple_cell::of(y);
        if (!inner) return Fast_path::give_up;
        p.cells.push_back(*inner);
      }
      names.push_back(x.tag_name());
      tuples = true;
    } else {
      return Fast_path::give_up;
    }
    p.members.push_back(m);
  }
  if (!tuples) return Fast_path::give_up;
  for (const tuple_cell& k : p.cells)
    if (k.tag != nullptr) names.push_back(*k.tag);
  if (!Scheme_util::all_distinct(names)) return Fast_path::give_up;
  return p;
}

// Whether the values of row b come after those of row a, cell by cell: the
// Tabment order of two rows of one form, whose tags have the same names
// (a tag's value is compared before its name). Equal values tell nothing.
std::optional<bool> cells_after(const value* const* a, const value* const* b, size_t m) {
  for (size_t k = 0; k < m; ++k) {
    const int c = Cmp_tab::cmp_value(*a[k], *b[k]);
    if (c != 0) return c < 0;
  }
  return std::nullopt;
}

// The values of row e, appended to out in the order they are written;
// false where e has another form than the plan's first row.
bool row_cells(const tuple_rows_plan& p, const Tabment& e, std::vector<const value*>& out) {
  if (e.kind() != tbt_kind::Tuple_t || e.tuple().size() != p.members.size()) return false;
  const Tabment* const xs = e.tuple().data();
  for (size_t i = 0; i < p.members.size(); ++i) {
    const tuple_member& mb = p.members[i];
    const Tabment& x = xs[i];
    if (mb.tag == nullptr) {
      const value* v = p.cells[mb.first].fits(x);
      if (v == nullptr) return false;
      out.push_back(v);
      continue;
    }
    if (x.kind() != tbt_kind::Tag0 || (&x.tag_name() != mb.tag && x.tag_name() != *mb.tag) ||
        x.tag_tbt().kind() != tbt_kind::Tuple_t || x.tag_tbt().tuple().size() != mb.count)
      return false;
    const Tabment* const ys = x.tag_tbt().tuple().data();
    for (size_t k = 0; k < mb.count; ++k) {
      const value* v = p.cells[mb.first + k].fits(ys[k]);
      if (v == nullptr) return false;
      out.push_back(v);
    }
  }
  return true;
}

// The rows a run of values holds at most: the rows' values are not
// gathered all at once (a table of millions of rows would hold them beside
// itself), but a run at a time, and walked again for every use.
constexpr size_t rows_in_a_run = 4096;

// Walks the rows of the plan in the order they are written: each row's
// values gathered behind those of the rows before it in its run, then
// row(e, values) asked whether to go on; every full run and the last handed
// to done(run). False where a row has another form or row said no.
template <class Row, class Done>
bool walk_tuple_rows(const tuple_rows_plan& p, Row&& row, Done&& done) {
  const tabc& c = p.rows->coll_contents();
  const size_t m = p.cells.size();
  std::vector<const value*> run;
  run.reserve(rows_in_a_run * m);
  bool ok = true;
  Limit_check limits;
  const auto one = [&](const Tabment& e) {
    if (!ok) return;
    limits.steps(m);
    const size_t from = run.size();
    ok = row_cells(p, e, run) && row(e, run.data() + from);
    if (ok && run.size() >= rows_in_a_run * m) {
      done(static_cast<const std::vector<const value*>&>(run));
      run.clear();
    }
  };
  if (c.tree_unmade()) {
    // A tree made on first use and not made yet: its rows from its maker, a
    // run at a time, each run's values handed on while its rows are there.
    c.tree_runs(rows_in_a_run, [&](const std::vector<Tabment>& rows) {
      for (const Tabment& e : rows) one(e);
      if (ok && !run.empty()) done(static_cast<const std::vector<const value*>&>(run));
      run.clear();
    });
  } else if (c.kind() == tabc_kind::Tree_c)
    Tab_tree::iter(one, c.tree().tree);
  else
    Types_util::list_iter_rows(one, c.list().elems);
  if (ok && !run.empty()) done(static_cast<const std::vector<const value*>&>(run));
  return ok;
}

// The rows of the plan's form, their values walked in the order they are
// written (each time the columns are measured and the rows written);
// nothing where a row has another form, or where the rows of a set's tree
// do not stand in strictly ascending order (the general walk builds that
// tree anew).
std::optional<table_rows> tuple_rows_pass(const tuple_rows_plan& p, const Tabment& t, bool tabh) {
  const Tabment& rows = *p.rows;
  const tabc& c = rows.coll_contents();
  const size_t m = p.cells.size();
  const bool ordered = c.kind() == tabc_kind::Tree_c;
  // The row before, and its values (the row held: the rows of a tree made
  // on first use are there a run at a time).
  Tabment before;
  bool at_start = true;
  std::vector<const value*> last(m, nullptr);
  size_t walked = 0;
  const auto in_order = [&](const Tabment& e, const value* const* values) {
    ++walked;
    if (ordered && !at_start) {
      const std::optional<bool> after = cells_after(last.data(), values, m);
      if (!(after ? *after : Cmp_tab::cmp_tabment(before, e) < 0)) return false;
    }
    at_start = false;
    before = e;
    std::copy(values, values + m, last.begin());
    return true;
  };
  if (!walk_tuple_rows(p, in_order, [](const std::vector<const value*>&) {}))
    return Fast_path::give_up;
  value_cells cells;
  cells.columns = m;
  cells.rows = walked;
  cells.walk = [p](const std::function<void(const value_cells::run&)>& f) {
    walk_tuple_rows(
        p, [](const Tabment&, const value* const*) { return true; }, f);
  };
  table_rows out;
  Tab_oper::oper_ctx ctx;
  out.work = Tab_oper::omit_inner_tags_t(ctx, first_row_only(rows));
  // The first row's cells, one column each, as the columns are measured.
  std::vector<Tabment> first_cells;
  const Tabment first = first_row(c);
  for (size_t i = 0; i < p.members.size(); ++i) {
    const Tabment& x = first.tuple()[i];
    if (p.members[i].tag == nullptr) first_cells.push_back(x);
    else for (const Tabment& y : x.tag_tbt().tuple()) first_cells.push_back(y);
  }
  const Tabment cell_row = Tuple_t(std::move(first_cells));
  out.flat = Coll_t(rows.coll_sym(), Tab_tree::type_t(cell_row), One_c(cell_row));
  // Every value must be a column of its own, as the general walk lays the
  // columns out.
  const Tabment plain = Tab_oper::untag01_t(out.work);
  if (Scheme_util::names_s(Tab_tree::type_t(plain)).size() != m) return Fast_path::give_up;
  const dtd rules = Scheme_util::dtd_t(plain, false);  // (the counter holds it by reference)
  column_counter count(rules);
  for (const Tabment& x : cell_row.tuple())
    if (count(x) != 1) return Fast_path::give_up;
  check_column_count(out.work, tabh);
  out.cells = std::move(cells);
  out.value_rows = true;
  out.of_tuples = true;
  out.sd = dtd_of_value_rows(t, rows);
  return out;
}

// The rows of any table: its inner tags omitted. The META block gives the
// rules the reader builds the table back by: a part they do not describe
// would not read back. Its cells are typed by the rules: a value of another
// kind would read back converted. (Rows of single values hold one kind per
// column.)
table_rows rows_walked(const Tabment& t, const std::string& meta, bool tabh, Unsaveable_notes* notes) {
  table_rows out;
  dtd rules = Scheme_util::dtd_t(t, true);
  if (meta == "both") unless_noted(notes, [&] { refuse_parts_rules_do_not_describe(t, rules, tabh ? "tabh" : "tab"); });
  if (meta == "both") unless_noted(notes, [&] { refuse_values_of_other_kinds(t, rules, tabh ? "tabh" : "tab"); });
  Tab_oper::oper_ctx ctx;
  out.work = Tab_oper::omit_inner_tags_t(ctx, t);
  out.flat = Tab_oper::untag01_t(out.work);
  out.cells = gather_value_rows(out.flat, gathered_cells_at_most);
  out.value_rows = out.cells.has_value() || rows_of_single_values(out.flat);
  // The columns are counted before the rules are worked out, which takes
  // long for very many columns.
  check_column_count(out.value_rows ? first_row_only(out.flat) : out.work, tabh);
  out.sd = out.value_rows ? dtd_of_value_rows(t, out.flat) : std::move(rules);
  return out;
}

// The rules checked as the mode needs them: every mode that shows the names
// says what a name is; the forms that are saved as files write only rows
// that read back (an answer is written all the same, marked: see
// Unsaveable_notes).
void check_rules(const Tabment& t, const dtd& sd, const std::string& meta, bool tabh, Unsaveable_notes* notes) {
  const char* form = tabh ? "tabh" : "tab";
  refuse_alternatives(sd, form);
  if (meta == "normal" || meta == "both" || meta == "only") {
    Maketbt::refuse_type_names(t, sd, form);
    refuse_empty_elements(sd, form);
  }
  if (meta == "normal" || meta == "both") unless_noted(notes, [&] { refuse_elements_without_values(t, sd, form); });
  if (meta == "normal") unless_noted(notes, [&] { refuse_names_of_structures(sd, form); });
  if (meta == "both") check_meta_readable(sd, form);
  if (Scheme_util::recursive_dtd(without_type_named_values(sd))) throw Fehler("Tabment ist rekursiv");
}

// The columns of the table laid out: the header line and what the body is
// written from.
struct table_layout {
  std::string head;
  colu_table ct;
  Tabment tagged;  // the column-tagged table, for a body of other rows
  // Rows beside a collection of rows, written from their values.
  std::optional<nested_rows> nested;
  enum class body_kind : uint8_t { none, value_rows, one_cell, tagged, nested } body = body_kind::none;
};

bool opens_name(const std::string& head, size_t q) {
  if (q == 0) return true;
  const char c = head[q - 1];
  return c == ' ' || c == ',' || c == '(' || c == '|';
}

// The header line and the columns made to agree as the reader reads them:
// it takes each column's name at its first place at or after the end of the
// name before, and counts the columns from the first name. The header's
// pieces are measured with the texts of the parts that have no column of
// their own ("()" of an empty part, the brackets of a group), which the
// header line may write otherwise; so a name that stands left of where its
// column's cells begin gets blanks in front of it, and one that stands
// right of it moves its column and those after it to the right. Where a
// name is not found as a name of its own, the line is left as it is.
void align_header(std::string& head, colu_table& ct, const scheme& numbered) {
  std::vector<std::string> names;
  for (const std::string& n : Scheme_util::names_s(numbered)) {
    if (n == "MIXE" || n == "MIX") names.push_back(n);
    else if (Utf8_util::length_unicode(n) > 3) names.push_back(Header::bare(n));
    else return;
  }
  if (static_cast<int64_t>(names.size()) != ct.colu_anz || !Utf8_util::is_utf8_string(head)) return;
  std::vector<int64_t> begin = ct.colu_begin;
  std::string out;
  size_t from = 0;
  int64_t lead = 0;
  for (size_t k = 0; k < names.size(); ++k) {
    const size_t q = head.find(names[k], from);
    if (q == std::string::npos || !opens_name(head, q)) return;
    out.append(head, from, q - from);
    const int64_t pos = Utf8_util::length_unicode(out);
    if (k == 0) lead = pos;
    const auto col = static_cast<int64_t>(k) + 1;
    const int64_t want = at(begin, col);
    if (pos - lead < want) out.append(static_cast<size_t>(want - (pos - lead)), ' ');
    for (int64_t j = col; pos - lead > want && j <= ct.colu_anz; ++j) at(begin, j) += pos - lead - want;
    out += names[k];
    from = q + names[k].size();
  }
  out.append(head, from, std::string::npos);
  head = std::move(out);
  ct.colu_begin = std::move(begin);
}

// ws: the scheme of the rows; how: the writer's choices for the cells.
void lay_out(table_layout& lay, const table_rows& rows, const scheme& ws, bool tabh, const text_choices& how) {
  using body_kind = table_layout::body_kind;
  if (ws.kind() == scheme_kind::Empty_s) {
    lay.head = "()";
  } else if (contains_empty_coll_s(ws) && Scheme_util::names_s(ws).empty()) {
    // A table without a single column (a collection of nothing, or
    // collections of such) has no rows to show: its scheme says it all.
    // Where some collection of nothing stands beside columns ("A,F,B l"
    // with F ! ()l), the rows are written, the collection of nothing
    // without a cell of its own.
    lay.head = Scheme_util::string_of_scheme(ws);
  } else if (rows.value_rows) {
    // Every element is one row of single values: the rows come out the
    // same from the Tabment itself as from its column-tagged copy, which
    // is then only measured, not built.
    const Tabment& flat = rows.flat;
    const Tabment first = rows.of_tuples ? rows.work : first_row_only(flat);
    colu_tab(lay.ct, tabh, first, how, true, &flat, rows.cells ? &*rows.cells : nullptr);
    const scheme numbered = Tab_oper::colu_scheme1(1, ws);
    lay.head = open_tag2(lay.ct, numbered);
    align_header(lay.head, lay.ct, numbered);
    const bool one_cell = is_horizontal(tabh, flat.coll_scheme()) || flat.coll_sym() == S1;
    lay.body = one_cell ? body_kind::one_cell : body_kind::value_rows;
  } else {
    // Rows beside a collection of rows are measured and written from their
    // values; other rows from their column-tagged copy.
    lay.nested = Fast_path::run(
        Fast_ways::way::tab_write_nested, [&] { return nested_rows_plan(rows.work, tabh); },
        [&](nested_rows& p) -> std::optional<nested_rows> {
          if (!colu_tab_nested(lay.ct, tabh, p, how)) return Fast_path::give_up;
          return std::move(p);
        });
    if (!lay.nested) lay.tagged = colu_tab(lay.ct, tabh, rows.work, how);
    const scheme numbered = Tab_oper::colu_scheme1(1, ws);
    lay.head = open_tag2(lay.ct, numbered);
    align_header(lay.head, lay.ct, numbered);
    lay.body = lay.nested ? body_kind::nested : body_kind::tagged;
  }
}

// The body, the bulk of the answer, written behind the rest of the text.
void write_body(std::string& out, table_layout& lay, const table_rows& rows, bool tabh) {
  using body_kind = table_layout::body_kind;
  switch (lay.body) {
    case body_kind::none:
      return;
    case body_kind::value_rows:
      if (rows.cells) append_value_cells(out, lay.ct, *rows.cells);
      else append_rows_of_values(out, lay.ct, rows.flat);
      return;
    case body_kind::one_cell:
      append_tabstr(out, lay.ct, tabh, rows.flat);
      return;
    case body_kind::tagged:
      append_tabstr(out, lay.ct, tabh, lay.tagged);
      return;
    case body_kind::nested:
      append_nested_rows(out, lay.ct, *lay.nested);
      return;
  }
}

// The text of the mode: the rules, the header line and the body as the mode
// shows them.
std::string text_of_mode(const std::string& meta, table_layout& lay, const table_rows& rows, bool tabh) {
  if (meta == "normal" || meta == "both") {
    const std::string meta_text = Util::trim(dtd2str(rows.sd));
    std::string out = meta == "both" ? "<META!\n" + meta_text + "\n!META>\n" + lay.head + "\n\n" : lay.head + "\n\n";
    write_body(out, lay, rows, tabh);
    return out;
  }
  std::string out = meta == "no" ? "\n\n" : "";
  // Every mode writes the body, and fails where it fails.
  write_body(out, lay, rows, tabh);
  const std::string meta_text = Util::trim(dtd2str(rows.sd));
  if (meta == "no") return out;
  if (meta == "only") return meta_text + "\n\n";
  return "FEHLER tab_of_tabment";
}

// The table as the mode shows its names: a name kept by the table and one of
// its columns has one rule; without META the header alone names the
// columns.
Tabment table_to_write(const Tabment& table, const std::string& meta, bool tabh, Unsaveable_notes* notes) {
  // A file of the table text types a column of mixed values by the look of
  // each cell: a tuple among them has no cell.
  if (meta == "both" || meta == "normal")
    unless_noted(notes, [&] { Maketbt::refuse_structures_among_values(table, tabh ? "tabh" : "tab"); });
  const Tabment named = Maketbt::without_name_of_a_column(table);
  if (meta != "normal") return named;
  // A list of values under a name of its own is written as values under
  // that name: the answer is marked, a file would read back without it.
  std::string moved;
  Tabment t = names_on_values(named, &moved, tabh ? "tabh" : "tab");
  if (!moved.empty()) refuse_read_back(notes, moved);
  return t;
}

std::string tab_text(bool tabh, const std::string& meta, const Tabment& table, Unsaveable_notes* notes) {
  text_choices how;
  // With its META rules the table is the file form: every digit of its
  // decimals.
  how.exact_decimals = meta == "both";
  // The answer of both modes with a header is saved as a file by the client:
  // texts that the reader would not take back as they are stand in quotes.
  how.quotes = meta == "both" ? quoting::all_needed : meta == "normal" ? quoting::where_lost : quoting::none;
  how.notes = notes;
  const Tabment t = table_to_write(table, meta, tabh, notes);
  const table_rows rows = Fast_path::or_walk(
      Fast_path::run(Fast_ways::way::tab_write_rows, [&] { return value_rows_plan(t); },
                     [&](const Tabment* r) { return value_rows_pass(r, t, tabh); }),
      [&] {
        return Fast_path::or_walk(
            Fast_path::run(Fast_ways::way::tab_write_tuples, [&] { return tuple_rows_plan_of(t, tabh); },
                           [&](const tuple_rows_plan& p) { return tuple_rows_pass(p, t, tabh); }),
            [&] { return rows_walked(t, meta, tabh, notes); });
      });
  const scheme ws = Tab_tree::type_t(rows.work);
  check_rules(t, rows.sd, meta, tabh, notes);
  table_layout lay;
  lay_out(lay, rows, ws, tabh, how);
  if (meta == "normal" || meta == "both") {
    unless_noted(notes, [&] { refuse_collections_of_collections(lay.head, tabh); });
    // Its reader refuses a header line that is not UTF-8 (a name read from
    // a file that let such bytes through).
    if (const size_t bad = Tab2tbt::text::utf8_fault_at(lay.head, true); bad != std::string::npos)
      refuse_read_back(notes, "Die Kopfzeile ist " + Tab2tbt::text::utf8_fault(lay.head, bad) + ", die Form " +
                                  (tabh ? "tabh" : "tab") + " kann sie nicht tragen");
  }
  return text_of_mode(meta, lay, rows, tabh);
}

}  // namespace

namespace {

// The failure of a table whose columns could not be laid out. The columns
// are counted by the rules (one per name): a name that tags a value at one
// place and a structure at another leaves the table without the columns its
// rows need. Said so, where it is that: there is no text, so this is the
// answer's failure, not its mark. Otherwise no width helps either: the
// parts have no layout side by side (an optional record beside a record in
// a record).
[[noreturn]] void refuse_no_columns(const Tabment& t, bool tabh) {
  const std::string form = tabh ? "tabh" : "tab";
  refuse_parts_rules_do_not_describe(t, Scheme_util::dtd_t(t, true), form);
  throw Fehler("Die Form " + form + " kann die Tabelle " + shown_scheme(Tab_tree::type_t(t)) +
               " nicht in Spalten legen: ihre Teile stehen nicht nebeneinander; die Formen hsq, json und xml "
               "schreiben sie");
}

}  // namespace

std::string tab_of_tabment(bool tabh, int64_t, const std::string& meta, const Tabment& t, const dtd&,
                           Unsaveable_notes* notes) {
  try {
    return tab_text(tabh, meta, t, notes);
  } catch (const Velk::Fehler&) {
    throw;
  } catch (const Velk::Stack_overflow&) {
    throw;
  } catch (const Velk::Exn&) {
    refuse_no_columns(t, tabh);
  }
}

// ------------------------------------------------------ segment text

namespace {

// The text of a value in a segment; in a record line of the hierarchical
// sequence text (record) as its reader takes it back; exact: a float with
// its every digit (text_choices).
std::string seg_value(const value& v, const fmt_opt& fmt, bool record, bool exact) {
  if (record) return record_value_text(fmt, v, exact);
  if (v.kind() == value_kind::String_v) {
    const std::string& s = v.as_text();
    if (s.empty()) return "_";
    if (s.find(' ') != std::string::npos) return "\"" + s + "\"";
    return s;
  }
  if (v.kind() == value_kind::Stringi_v) return v.as_text().empty() ? "_" : v.as_text();
  return value_text(fmt, v, exact);
}

bool is_texty(const Tabment& x) {
  return x.kind() == tbt_kind::El_tab && (x.el().kind() == value_kind::String_v ||
                                          x.el().kind() == value_kind::Stringi_v);
}

std::string segment_h(const Tabment& t, const fmt_opt& fmt, int depth, bool record, bool exact) {
  check_depth(depth, "segment");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
      return "";
    case tbt_kind::El_tab:
      return seg_value(t.el(), fmt, record, exact);
    case tbt_kind::Tuple_t: {
      std::string out;
      for (size_t k = 0; k < t.tuple().size(); ++k) {
        if (k > 0) out += ' ';
        out += segment_h(t.tuple()[k], fmt, depth + 1, record, exact);
      }
      return out;
    }
    case tbt_kind::Coll_t: {
      if (t.coll_sym() != S1) return "";
      const tabc& c = t.coll_contents();
      if (c.kind() == tabc_kind::Empty_c) return "_";
      return segment_h(first_row(c), nullptr, depth + 1, record, exact);
    }
    case tbt_kind::Alternate_t:
      return segment_h(t.alt_tbt(), nullptr, depth + 1, record, exact);
    case tbt_kind::Tag0: {
      const Tabment& x = t.tag_tbt();
      if (is_texty(x)) return seg_value(x.el(), nullptr, record, exact);
      if (Types_util::is_format_tag(t.tag_name()))
        return segment_h(x, with_ftag(fmt, t.tag_name()), depth + 1, record, exact);
      return segment_h(x, nullptr, depth + 1, record, exact);
    }
  }
  return "";
}

[[noreturn]] void segments_failure(const Tabment& t) {
  throw Fehler("{segmentsstr2} Funktion segments nicht definiert f\xC3\xBCr Schema: " +
               Scheme_util::string_of_scheme(Tab_tree::type_t(t)));
}

void seg_walk(std::string& out, int64_t level, const Tabment& t, int depth, Limit_check& limits) {
  check_depth(depth, "segmentsstr2");
  limits.step();
  const auto group = [&](const Tabment& g) {
    out += "#" + std::to_string(level) + " " + segment(g) + " ";
  };
  switch (t.kind()) {
    case tbt_kind::Empty_t:
      return;
    case tbt_kind::El_tab:
      group(t);
      return;
    case tbt_kind::Tuple_t: {
      if (t.tuple().empty()) return;
      const Tabment g = Tab_oper::first_ele_comps_t(t);
      if (g.kind() == tbt_kind::Empty_t) {
        const Tabment& c = t.tuple().front();
        seg_walk(out, level, c, depth + 1, limits);
        out += ' ';
        const int64_t k = Scheme_util::collsno(Tab_tree::type_t(c));
        seg_walk(out, level + k, Tuple_t({t.tuple().begin() + 1, t.tuple().end()}), depth + 1, limits);
        return;
      }
      group(g);
      seg_walk(out, level + 1, Tab_oper::rest_comps_t(t), depth + 1, limits);
      return;
    }
    case tbt_kind::Coll_t:
      Types_util::tabc_iter([&](const Tabment& e) { seg_walk(out, level, e, depth + 1, limits); },
                            t.coll_contents());
      return;
    case tbt_kind::Tag0:
      if (Types_util::is_format_tag(t.tag_name())) {
        seg_walk(out, level, t.tag_tbt(), depth + 1, limits);
        return;
      }
      if (t.tag_tbt().kind() == tbt_kind::El_tab) {
        group(t);
        return;
      }
      segments_failure(t);
    case tbt_kind::Alternate_t:
      segments_failure(t);
  }
}

// Whether the elements of scheme s, as elements of a collection, have no
// simple part: true collections, and records that begin with one.
bool opens_with_collection(const scheme& s) {
  if (Scheme_util::is_true_coll(s)) return true;
  return s.kind() == scheme_kind::Tuple_s && !s.schemes().empty() &&
         Scheme_util::first_ele_comps_s(s).kind() == scheme_kind::Empty_s;
}

void scheme_walk(std::string& out, int64_t level, const scheme& s, int depth) {
  check_depth(depth, "scheme2segstrs");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
      return;
    case scheme_kind::Mixe_s:
      out += "MIXE";
      return;
    case scheme_kind::Mix_s:
      out += "MIX";
      return;
    case scheme_kind::Inj:
      out += s.inj_name();
      return;
    case scheme_kind::Coll_s: {
      const scheme& e = s.coll_elem();
      if (opens_with_collection(e)) {
        // Each element of the collection stands on a line "_" of its own,
        // its components (or elements) one level deeper (the data lines of
        // the hsq writer): the names follow.
        out += "_\n";
        out.append(static_cast<size_t>(level + 1), ' ');
        scheme_walk(out, level + 1, e, depth + 1);
        return;
      }
      scheme_walk(out, level, e, depth + 1);
      return;
    }
    case scheme_kind::Tuple_s: {
      if (s.schemes().empty()) return;
      const scheme g = Scheme_util::first_ele_comps_s(s);
      if (g.kind() == scheme_kind::Empty_s) {
        const scheme& c = s.schemes().front();
        scheme_walk(out, level, c, depth + 1);
        out += '\n';
        (void)Scheme_util::collsno(c);  // fails for an alternate, as it always did
        const int64_t k = Tab2tbt::hsq_levels(c);
        out.append(static_cast<size_t>(level + k), ' ');
        scheme_walk(out, level + k, Tuple_s({s.schemes().begin() + 1, s.schemes().end()}),
                    depth + 1);
        return;
      }
      const std::vector<scheme> parts =
          g.kind() == scheme_kind::Tuple_s ? g.schemes() : std::vector<scheme>{g};
      for (const scheme& p : parts) {
        scheme_walk(out, level, p, depth + 1);
        out += ' ';
      }
      out += '\n';
      out.append(static_cast<size_t>(level + 1), ' ');
      scheme_walk(out, level + 1, Scheme_util::rest_comps_s(s), depth + 1);
      return;
    }
    case scheme_kind::Alternate_s:
      Trace::out_text() << Scheme_util::string_of_scheme(s) << std::flush;
      throw Fehler("scheme2segstrs nicht definiert");
  }
}

bool blank_line(const std::string& l) {
  for (char c : l)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') return false;
  return true;
}

}  // namespace

std::string segment(const Tabment& t, const fmt_opt& fmt) { return segment_h(t, fmt, 0, false, false); }
std::string record_segment(const Tabment& t, bool exact_decimals) {
  return segment_h(t, nullptr, 0, true, exact_decimals);
}

std::string segmentsstr2(const Tabment& t) {
  std::string out;
  out.reserve(10);
  Limit_check limits;
  seg_walk(out, 0, t, 0, limits);
  return out;
}

std::string scheme2segstrs(const scheme& s) {
  std::string buf;
  buf.reserve(1024);
  scheme_walk(buf, 0, s, 0);
  std::string out;
  size_t start = 0;
  for (;;) {
    const size_t nl = buf.find('\n', start);
    const std::string line = buf.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    if (!blank_line(line)) {
      if (!out.empty()) out += '\n';
      out += line;
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

// ------------------------------------------------------ chart data

namespace {

bool is_colour_name(const std::string& n) { return Util::is_rgb(n); }

std::string suffix3(int64_t n) { return Scheme_util::str_of_int3(n); }

[[noreturn]] void print_and_fail(const Tabment& t, const char* msg) {
  Trace::out_text() << Types_print::pptbt(t) << std::flush;
  throw Fehler(msg);
}

Tabment map_coll(const Tabment& t, const scheme& es, const std::function<Tabment(const Tabment&)>& f) {
  return Tab_oper::detail::map_coll(t, es, f);
}

Tabment omit_ftags_h(const Tabment& t, int depth) {
  check_depth(depth, "omit_formattags_t");
  const auto f = [depth](const Tabment& x) { return omit_ftags_h(x, depth + 1); };
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
      return t;
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> l;
      for (const Tabment& x : t.tuple()) l.push_back(f(x));
      return Tuple_t(std::move(l));
    }
    case tbt_kind::Coll_t: {
      if (t.coll_contents().kind() == tabc_kind::Empty_c)
        return Coll_t(t.coll_sym(), Empty_s, Empty_c);
      const tabc c = Types_util::tabc_map_cont(f, t.coll_sym(), t.coll_contents());
      return Coll_t(t.coll_sym(), Tab_tree::type_t(first_row(c)), c);
    }
    case tbt_kind::Alternate_t:
      return Alternate_t(t.alt_schemes(), f(t.alt_tbt()));
    case tbt_kind::Tag0:
      if (Types_util::is_format_tag(t.tag_name())) return f(t.tag_tbt());
      return Tag0(t.tag_name(), f(t.tag_tbt()));
  }
  return t;
}

// The parts joined as pairing them from the right (pair_s and pair_t) joins
// them, in one pass: the empty parts drop out, one part left stays as it
// is, and two or more give the tuple of their components (a tuple's
// components spliced in).
scheme pair_all_s(std::vector<scheme> parts) {
  std::erase_if(parts, [](const scheme& x) { return x.kind() == scheme_kind::Empty_s; });
  if (parts.empty()) return Empty_s;
  if (parts.size() == 1) return parts.front();
  std::vector<scheme> l;
  for (scheme& x : parts) {
    if (x.kind() == scheme_kind::Tuple_s)
      l.insert(l.end(), x.schemes().begin(), x.schemes().end());
    else
      l.push_back(std::move(x));
  }
  return Tuple_s(std::move(l));
}

Tabment pair_all_t(std::vector<Tabment> parts) {
  std::erase_if(parts, [](const Tabment& x) { return x.kind() == tbt_kind::Empty_t; });
  if (parts.empty()) return Empty_t;
  if (parts.size() == 1) return parts.front();
  std::vector<Tabment> l;
  for (Tabment& x : parts) {
    if (x.kind() == tbt_kind::Tuple_t)
      l.insert(l.end(), x.tuple().begin(), x.tuple().end());
    else
      l.push_back(std::move(x));
  }
  return Tuple_t(std::move(l));
}

scheme unique_s(int64_t n, const scheme& s, const char* msg, int depth) {
  check_depth(depth, "unique_cols");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
      return s;
    case scheme_kind::Inj:
      return Inj(s.inj_name() + suffix3(n));
    case scheme_kind::Coll_s:
      return Coll_s(s.coll_sym(), unique_s(n, s.coll_elem(), msg, depth + 1));
    case scheme_kind::Tuple_s: {
      std::vector<scheme> parts;
      const auto& l = s.schemes();
      parts.reserve(l.size());
      for (size_t k = 0; k < l.size(); ++k) parts.push_back(unique_s(n + static_cast<int64_t>(k), l[k], msg, depth + 1));
      return pair_all_s(std::move(parts));
    }
    default:
      throw Fehler(msg);
  }
}

Tabment unique_t(int64_t n, const Tabment& t, int depth) {
  check_depth(depth, "unique_cols_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
      return t;
    case tbt_kind::El_tab:
      return Tag0(Tab_tree::type_v(t.el()) + suffix3(n), t);
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> parts;
      const auto& l = t.tuple();
      parts.reserve(l.size());
      for (size_t k = 0; k < l.size(); ++k) parts.push_back(unique_t(n + static_cast<int64_t>(k), l[k], depth + 1));
      return pair_all_t(std::move(parts));
    }
    case tbt_kind::Coll_t:
      return map_coll(t, unique_s(n, t.coll_scheme(), "unique_hilf_s nicht definiert", depth + 1),
                      [n, depth](const Tabment& x) { return unique_t(n, x, depth + 1); });
    case tbt_kind::Tag0:
      return Tag0(t.tag_name() + suffix3(n), t.tag_tbt());
    case tbt_kind::Alternate_t:
      print_and_fail(t, "unique_cols_t nicht definiert");
  }
  return t;
}

bool is_text_name(const std::string& n) { return n == "WORT" || n == "TEXT" || n == "ONR"; }

// is_text with the rules looked up through a finder of the walk: a walk over
// the columns of a wide table asks once per column.
bool is_text_in(const scheme& s, Scheme_util::Rule_finder& rules) {
  if (s.kind() != scheme_kind::Inj) return false;
  if (is_text_name(s.inj_name())) return true;
  const scheme r = rules.type_n(s.inj_name());
  return r.kind() == scheme_kind::Inj && is_text_name(r.inj_name());
}

std::string first_rgb(const std::vector<std::string>& names) {
  for (const std::string& n : names)
    if (is_colour_name(n)) return n;
  return "";
}

bool is_s1_name(const scheme& x) {
  return x.kind() == scheme_kind::Coll_s && x.coll_sym() == S1 && x.coll_elem().kind() == scheme_kind::Inj;
}

// put_rgb_s's walk over a scheme, with the rules of its dtd found by name.
struct Place {
  Scheme_util::Rule_finder rules;
  Limit_check limits;

  bool text(const std::string& n) { return is_text_in(Inj(n), rules); }

  scheme at(const std::string& r, const scheme& s, int depth) {
    check_depth(depth, "put_rgb_s");
    if (r.empty()) return s;
    switch (s.kind()) {
      case scheme_kind::Empty_s:
        return s;
      case scheme_kind::Inj:
      case scheme_kind::Coll_s: {
        if (s.kind() == scheme_kind::Inj || is_s1_name(s)) {
          const std::string& n = s.kind() == scheme_kind::Inj ? s.inj_name() : s.coll_elem().inj_name();
          if (text(n) || is_colour_name(n)) return s;
          return Scheme_util::pair_s(Inj(r), s);
        }
        return Coll_s(s.coll_sym(), at(r, s.coll_elem(), depth + 1));
      }
      case scheme_kind::Tuple_s:
        return tuple(r, s.schemes(), depth);
      default:
        break;
    }
    Trace::out_text() << Types_print::ppscheme(s) << std::flush;
    throw Fehler("place nicht definiert");
  }

  // The components from the first on, each placed with the colour the
  // components before it leave (the first colour column colours what stands
  // before it, and each colours what follows it), paired from the right as
  // the component-by-component walk pairs them.
  scheme tuple(std::string r, const std::vector<scheme>& l, int depth) {
    std::vector<scheme> parts;
    for (size_t k = 0; k < l.size(); ++k) {
      limits.step();
      const scheme& x = l[k];
      if (x.kind() == scheme_kind::Inj || is_s1_name(x)) {
        const std::string& n = x.kind() == scheme_kind::Inj ? x.inj_name() : x.coll_elem().inj_name();
        if (is_colour_name(n)) {
          // The column itself is dropped, an optional one stays; n colours
          // what follows.
          if (x.kind() != scheme_kind::Inj) parts.push_back(x);
          r = n;
        } else if (text(n)) {
          parts.push_back(x);
        } else {
          parts.push_back(Scheme_util::pair_s(Inj(r), x));
        }
        continue;
      }
      if (k + 1 == l.size()) {
        parts.push_back(at(r, x, depth + 1));
        break;
      }
      if (x.kind() != scheme_kind::Coll_s) {
        const scheme rest = Tuple_s({l.begin() + static_cast<std::ptrdiff_t>(k), l.end()});
        Trace::out_text() << Types_print::ppscheme(rest) << std::flush;
        throw Fehler("place nicht definiert");
      }
      parts.push_back(at(r, x, depth + 1));
    }
    return pair_all_s(std::move(parts));
  }
};

std::string drop_last3(const std::string& n) {
  const int64_t len = Utf8_util::length_unicode(n);
  return len <= 3 ? "" : Utf8_util::strUTF8sub(n, 0, len - 3);
}

scheme omitend3_h(const scheme& s, int depth) {
  check_depth(depth, "omitend3_s");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
      return s;
    case scheme_kind::Inj:
      return Inj(drop_last3(s.inj_name()));
    case scheme_kind::Coll_s:
      return Coll_s(s.coll_sym(), omitend3_h(s.coll_elem(), depth + 1));
    case scheme_kind::Tuple_s: {
      std::vector<scheme> l;
      for (const scheme& c : s.schemes()) l.push_back(omitend3_h(c, depth + 1));
      return Tuple_s(std::move(l));
    }
    default:
      throw Fehler("omitend3_s nicht definiert");
  }
}

Tabment omitend3_h(const Tabment& t, int depth) {
  check_depth(depth, "omitend3_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
      return t;
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> l;
      for (const Tabment& x : t.tuple()) l.push_back(omitend3_h(x, depth + 1));
      return Tuple_t(std::move(l));
    }
    case tbt_kind::Coll_t:
      return map_coll(t, omitend3_h(t.coll_scheme(), depth + 1),
                      [depth](const Tabment& x) { return omitend3_h(x, depth + 1); });
    case tbt_kind::Tag0: {
      const std::string n = drop_last3(t.tag_name());
      if (Value_util::is_value_name(n)) return t.tag_tbt();
      return Tag0(n, t.tag_tbt());
    }
    default:
      throw Fehler("omitend3_t nicht definiert");
  }
}

// The walk of reorder_t: the rules of its dtd found by name, and the run's
// limits checked as it goes.
struct Reorder {
  Scheme_util::Rule_finder rules;
  Limit_check limits;
};

Tabment reorder_h(const Tabment& t, Reorder& d, int depth) {
  check_depth(depth, "reorder_t");
  d.limits.step();
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
      return t;
    case tbt_kind::Tuple_t: {
      const auto& l = t.tuple();
      if (l.empty()) return Empty_t;
      const Tabment g = Tab_oper::first_ele_comps_t(t);
      if (g.kind() == tbt_kind::Empty_t)
        return Scheme_util::pair_t(reorder_h(l.front(), d, depth + 1),
                                  reorder_h(Tuple_t({l.begin() + 1, l.end()}), d, depth + 1));
      const std::vector<Tabment> comps =
          g.kind() == tbt_kind::Tuple_t ? g.tuple().vec() : std::vector<Tabment>{g};
      std::vector<Tabment> values;
      Tabment label = Empty_t;
      bool have_label = false;
      for (const Tabment& c : comps) {
        d.limits.step();
        if (!is_text_in(Tab_tree::type_t(c), d.rules)) {
          values.push_back(c);
        } else if (!have_label) {
          label = c;
          have_label = true;
        }
      }
      const Tabment v = values.empty()       ? Empty_t
                        : values.size() == 1 ? values.front()
                                             : Tuple_t(std::move(values));
      return Scheme_util::pair_t(Scheme_util::pair_t(label, v),
                                reorder_h(Tab_oper::rest_comps_t(t), d, depth + 1));
    }
    case tbt_kind::Coll_t: {
      if (t.coll_sym() == S1 || t.coll_contents().kind() == tabc_kind::Empty_c) return t;
      std::vector<Tabment> l;
      Types_util::tabc_iter([&](const Tabment& e) { l.push_back(reorder_h(e, d, depth + 1)); },
                            t.coll_contents());
      const scheme es = Tab_tree::type_t(l.front());
      return Coll_t(List, es, Types_util::tablist_to_tabcontainer(std::move(l)));
    }
    case tbt_kind::Tag0:
      if (t.tag_tbt().kind() == tbt_kind::El_tab) return t;
      if (t.tag_tbt().kind() == tbt_kind::Coll_t) return reorder_h(t.tag_tbt(), d, depth + 1);
      break;
    case tbt_kind::Alternate_t:
      break;
  }
  print_and_fail(t, "reorder2");
}

// Every tag at every depth removed; collections take the scheme of their new
// first element.
Tabment untag_all(const Tabment& t, int depth) {
  check_depth(depth, "untagall");
  switch (t.kind()) {
    case tbt_kind::Tag0:
      return untag_all(t.tag_tbt(), depth + 1);
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> l;
      for (const Tabment& x : t.tuple()) l.push_back(untag_all(x, depth + 1));
      return Tuple_t(std::move(l));
    }
    case tbt_kind::Coll_t: {
      if (t.coll_contents().kind() == tabc_kind::Empty_c) return t;
      const tabc c = Types_util::tabc_map_cont(
          [depth](const Tabment& x) { return untag_all(x, depth + 1); }, t.coll_sym(), t.coll_contents());
      return Coll_t(t.coll_sym(), Tab_tree::type_t(first_row(c)), c);
    }
    case tbt_kind::Alternate_t:
      return untag_all(t.alt_tbt(), depth + 1);
    default:
      return t;
  }
}

std::string colour_suffix(const std::string& n) { return n.substr(3); }

scheme rgb2ele_h(const scheme& s, int depth) {
  check_depth(depth, "rgb2ele_s");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s:
      return s;
    case scheme_kind::Inj: {
      const std::string& n = s.inj_name();
      if (!is_colour_name(n)) return s;
      const std::string x = colour_suffix(n);
      return Tuple_s({Inj("RED" + x), Inj("GREEN" + x), Inj("BLUE" + x)});
    }
    case scheme_kind::Coll_s:
      return Coll_s(s.coll_sym(), rgb2ele_h(s.coll_elem(), depth + 1));
    case scheme_kind::Tuple_s: {
      std::vector<scheme> l;
      for (const scheme& c : s.schemes()) l.push_back(rgb2ele_h(c, depth + 1));
      return Tuple_s(std::move(l));
    }
    case scheme_kind::Alternate_s:
      throw Fehler("<rgb2ele_s> : " + Scheme_util::string_of_scheme(s));
  }
  return s;
}

Tabment rgb2ele_h(const Tabment& t, int depth) {
  check_depth(depth, "rgb2ele_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
      return t;
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> l;
      for (const Tabment& x : t.tuple()) l.push_back(rgb2ele_h(x, depth + 1));
      return Tuple_t(std::move(l));
    }
    case tbt_kind::Coll_t:
      return map_coll(t, rgb2ele_s(t.coll_scheme()),
                      [depth](const Tabment& x) { return rgb2ele_h(x, depth + 1); });
    case tbt_kind::Tag0: {
      const std::string& n = t.tag_name();
      const Tabment& y = t.tag_tbt();
      if (is_colour_name(n) && y.kind() == tbt_kind::Tuple_t && y.tuple().size() == 3) {
        const std::string x = colour_suffix(n);
        return Tuple_t({Tag0("RED" + x, untag_all(y.tuple()[0], depth + 1)),
                        Tag0("GREEN" + x, untag_all(y.tuple()[1], depth + 1)),
                        Tag0("BLUE" + x, untag_all(y.tuple()[2], depth + 1))});
      }
      return Tag0(n, rgb2ele_h(y, depth + 1));
    }
    case tbt_kind::Alternate_t:
      throw Fehler("rgb2ele_t");
  }
  return t;
}

}  // namespace

Tabment omit_formattags_t(const Tabment& t) { return omit_ftags_h(t, 0); }

Tabment unique_cols_t(const Tabment& t) { return unique_t(1, t, 0); }

scheme unique_cols_s(const scheme& s) { return unique_s(1, s, "unique_cols_s nicht definiert", 0); }

bool is_text(const scheme& s, const dtd& d) {
  if (s.kind() != scheme_kind::Inj) return false;
  if (is_text_name(s.inj_name())) return true;
  const scheme r = Scheme_util::type_n(s.inj_name(), d);
  return r.kind() == scheme_kind::Inj && is_text_name(r.inj_name());
}

scheme put_rgb_s(const scheme& s, const dtd& d) {
  Place walk{Scheme_util::Rule_finder(d), {}};
  return walk.at(first_rgb(Scheme_util::names_s(s)), s, 0);
}

Tabment omitend3_t(const Tabment& t) { return omitend3_h(t, 0); }

scheme omitend3_s(const scheme& s) { return omitend3_h(s, 0); }

Tabment reorder_t(const Tabment& t, const dtd& d) {
  Reorder walk{Scheme_util::Rule_finder(d), {}};
  return reorder_h(t, walk, 0);
}

Tabment rgb2ele_t(const Tabment& t) { return rgb2ele_h(t, 0); }

scheme rgb2ele_s(const scheme& s) { return Scheme_util::normal_s(rgb2ele_h(s, 0)); }

std::string tabment2diagrdata(const Tabment& t0, const dtd&) {
  Tabment t = t0;
  if (t.kind() == tbt_kind::Tag0 && t.tag_tbt().kind() != tbt_kind::El_tab) t = t.tag_tbt();
  const scheme s0 = Tab_tree::type_t(t);
  t = omit_formattags_t(t);
  std::optional<value> title;
  if (t.kind() == tbt_kind::Tuple_t && !t.tuple().empty()) {
    const Tabment& f = t.tuple().front();
    if (f.kind() == tbt_kind::Tag0 && f.tag_name() == "TITEL" &&
        f.tag_tbt().kind() == tbt_kind::El_tab) {
      title = f.tag_tbt().el();
      t = Tab_oper::norm_t(Tuple_t({t.tuple().begin() + 1, t.tuple().end()}));
    }
  }
  const dtd d = Scheme_util::dtd_t(t, true);
  const std::vector<std::string> names = Scheme_util::names_s(Tab_tree::type_t(t));
  if (!Scheme_util::all_distinct({names.begin(), names.end()})) {
    const Tabment u = unique_cols_t(t);
    const scheme target = put_rgb_s(Tab_tree::type_t(u), Scheme_util::dtd_t(u, true));
    t = omitend3_t(Stroke::gib_s(u, target));
  }
  t = reorder_t(t, d);
  t = rgb2ele_t(t);
  t = Scheme_util::untagele2_t(t);
  t = Tab_oper::textratio_t(t);
  const std::string title_text =
      title ? Value_util::string_of_value(*title) : Scheme_util::string_of_scheme(s0);
  const dtd cd = Scheme_util::dtd_t(t, true);
  const scheme chart = rgb2ele_s(Tab_oper::norm_frag_s(cd.front().second));
  const scheme title_s = title_text.empty() ? s0 : Inj(title_text);
  return " " + Chart_meta::write_meta(title_s, chart, cd) + "$ " + segmentsstr2(t);
}

// ------------------------------------------- operations without a caller

namespace {

Tabment quote_elem(const Tabment& t, int depth) {
  check_depth(depth, "add_anfuehrungszeichen_t");
  switch (t.kind()) {
    case tbt_kind::El_tab:
      if (t.el().kind() == value_kind::String_v) return El_tab(Stringi_v(t.el().as_text()));
      return t;
    case tbt_kind::Tag0:
      return Tag0(t.tag_name(), quote_elem(t.tag_tbt(), depth + 1));
    default:
      throw Fehler("hilf1");
  }
}

Tabment quote_walk(const Tabment& t, int depth) {
  check_depth(depth, "add_anfuehrungszeichen_t");
  switch (t.kind()) {
    case tbt_kind::Tuple_t:
      return Tab_oper::detail::map_tuple(t, [depth](const Tabment& x) { return quote_walk(x, depth + 1); });
    case tbt_kind::Tag0:
      return Tag0(t.tag_name(), quote_walk(t.tag_tbt(), depth + 1));
    case tbt_kind::Coll_t:
      if (t.coll_scheme().kind() == scheme_kind::Inj)
        return map_coll(t, t.coll_scheme(), [depth](const Tabment& x) { return quote_elem(x, depth + 1); });
      return map_coll(t, t.coll_scheme(), [depth](const Tabment& x) { return quote_walk(x, depth + 1); });
    case tbt_kind::Alternate_t:
      throw Fehler("add_anfuehrungszeichen");
    default:
      return t;
  }
}

void texts_of(const Tabment& t, std::string& out, int depth) {
  check_depth(depth, "any2string");
  switch (t.kind()) {
    case tbt_kind::El_tab:
      out += Value_util::string_of_value(t.el());
      return;
    case tbt_kind::Tuple_t:
      for (const Tabment& x : t.tuple()) texts_of(x, out, depth + 1);
      return;
    case tbt_kind::Coll_t:
      Types_util::tabc_iter([&](const Tabment& x) { texts_of(x, out, depth + 1); }, t.coll_contents());
      return;
    case tbt_kind::Alternate_t:
      texts_of(t.alt_tbt(), out, depth + 1);
      return;
    case tbt_kind::Tag0:
      texts_of(t.tag_tbt(), out, depth + 1);
      return;
    case tbt_kind::Empty_t:
      return;
  }
}

scheme any2_h(const scheme& s, int depth) {
  check_depth(depth, "any2_s");
  switch (s.kind()) {
    case scheme_kind::Coll_s:
      if (s.coll_sym() == Any || s.coll_sym() == AnySet) return Coll_s(s.coll_sym(), Inj("ANYTEXT"));
      return Coll_s(s.coll_sym(), any2_h(s.coll_elem(), depth + 1));
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      std::vector<scheme> l;
      for (const scheme& c : s.schemes()) l.push_back(any2_h(c, depth + 1));
      return s.kind() == scheme_kind::Tuple_s ? Tuple_s(std::move(l)) : Alternate_s(std::move(l));
    }
    default:
      return s;
  }
}

Tabment any2_t(const Tabment& t, int depth) {
  check_depth(depth, "any2string");
  switch (t.kind()) {
    case tbt_kind::Tuple_t:
      return Tab_oper::detail::map_tuple(t, [depth](const Tabment& x) { return any2_t(x, depth + 1); });
    case tbt_kind::Tag0:
      return Tag0(t.tag_name(), any2_t(t.tag_tbt(), depth + 1));
    case tbt_kind::Alternate_t: {
      std::vector<scheme> l;
      for (const scheme& c : t.alt_schemes()) l.push_back(any2_s(c));
      return Alternate_t(std::move(l), any2_t(t.alt_tbt(), depth + 1));
    }
    case tbt_kind::Coll_t:
      if (t.coll_sym() == Any)
        return map_coll(t, Inj("ANYTEXT"), [depth](const Tabment& x) {
          std::string text;
          texts_of(x, text, depth + 1);
          return Tag0("ANYTEXT", El_tab(String_v(text)));
        });
      return map_coll(t, any2_s(t.coll_scheme()), [depth](const Tabment& x) { return any2_t(x, depth + 1); });
    default:
      return t;
  }
}

scheme replace_mixe_h(const scheme& s, int depth) {
  check_depth(depth, "replace_mixe_s");
  switch (s.kind()) {
    case scheme_kind::Mixe_s:
      return Inj("MIXE");
    case scheme_kind::Coll_s:
      return Coll_s(s.coll_sym(), replace_mixe_h(s.coll_elem(), depth + 1));
    case scheme_kind::Tuple_s: {
      std::vector<scheme> l;
      for (const scheme& c : s.schemes()) l.push_back(replace_mixe_h(c, depth + 1));
      return Tuple_s(std::move(l));
    }
    case scheme_kind::Alternate_s:
      throw Fehler("replace_mixe_s");
    default:
      return s;
  }
}

Tabment replace_mixe_h(const Tabment& t, int depth) {
  check_depth(depth, "replace_mixe_t");
  switch (t.kind()) {
    case tbt_kind::Tuple_t:
      return Tab_oper::detail::map_tuple(t, [depth](const Tabment& x) { return replace_mixe_h(x, depth + 1); });
    case tbt_kind::Tag0:
      return Tag0(t.tag_name(), replace_mixe_h(t.tag_tbt(), depth + 1));
    case tbt_kind::Coll_t:
      return map_coll(t, replace_mixe_s(t.coll_scheme()),
                      [depth](const Tabment& x) { return replace_mixe_h(x, depth + 1); });
    case tbt_kind::Alternate_t:
      throw Fehler("replace_mixe_t");
    default:
      return t;
  }
}

Tabment colls_h(const Tabment& t, int depth) {
  check_depth(depth, "colls_t");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
      return Empty_t;
    case tbt_kind::Tuple_t:
      return Tab_oper::detail::map_tuple(t, [depth](const Tabment& x) { return colls_h(x, depth + 1); });
    case tbt_kind::Coll_t:
      if (t.coll_sym() != S1) return t;
      if (t.coll_contents().kind() == tabc_kind::Empty_c) return Empty_t;
      return colls_h(first_row(t.coll_contents()), depth + 1);
    case tbt_kind::Alternate_t:
      return colls_h(t.alt_tbt(), depth + 1);
    case tbt_kind::Tag0:
      if (t.tag_tbt().kind() == tbt_kind::El_tab) return Empty_t;
      return colls_h(t.tag_tbt(), depth + 1);
  }
  return Empty_t;
}

bool existstoplevel_h(const scheme& s, int depth) {
  check_depth(depth, "existstoplevel");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
      return false;
    case scheme_kind::Inj:
      return true;
    case scheme_kind::Coll_s:
      return s.coll_sym() == S1 && existstoplevel_h(s.coll_elem(), depth + 1);
    case scheme_kind::Tuple_s:
      for (const scheme& c : s.schemes())
        if (existstoplevel_h(c, depth + 1)) return true;
      return false;
    default:
      throw Fehler("existstoplevel nicht definiert");
  }
}

}  // namespace

std::pair<std::string, std::string> tab_of_tabment1(bool, int64_t, const std::string&, const Tabment&,
                                                    const dtd&) {
  return {"", ""};
}

Tabment add_anfuehrungszeichen_t(const Tabment& t) { return quote_walk(t, 0); }

Tabment any2string(const Tabment& t, const dtd& d) {
  return Scheme_util::any_in_dtd(d) ? any2_t(t, 0) : t;
}

scheme any2_s(const scheme& s) { return any2_h(s, 0); }

scheme replace_mixe_s(const scheme& s) { return replace_mixe_h(s, 0); }

Tabment replace_mixe_t(const Tabment& t) { return replace_mixe_h(t, 0); }

int64_t levelsno(const scheme& s) {
  return Scheme_util::collsno(s) + (s.kind() == scheme_kind::Coll_s ? 0 : 1);
}

bool existstoplevel(const scheme& s) { return existstoplevel_h(s, 0); }

Tabment colls_t(const Tabment& t) { return colls_h(t, 0); }

std::vector<Tabment> eli_empty_ts(const std::vector<Tabment>& l) {
  std::vector<Tabment> out;
  for (const Tabment& x : l)
    if (x.kind() != tbt_kind::Empty_t) out.push_back(x);
  return out;
}

Tabment colls2_t(const Tabment& t) {
  const Tabment c = colls_t(t);
  if (c.kind() != tbt_kind::Tuple_t) return c;
  std::vector<Tabment> l = eli_empty_ts(c.tuple().vec());
  if (l.empty()) return Empty_t;
  if (l.size() == 1) return l.front();
  return Tuple_t(std::move(l));
}

std::string omitDoubleBlank(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' || out.empty() || out.back() != ' ') out += c;
  return out;
}

std::string ohnefirsts(const std::string& s, int64_t n) {
  return Utf8_util::strUTF8sub(s, n, Utf8_util::length_unicode(s));
}

std::string onlyfirsts(const std::string& s, int64_t n) { return Utf8_util::strUTF8sub(s, 0, n); }

std::string ohne_inj(const scheme& s) { return s.kind() == scheme_kind::Inj ? s.inj_name() : ""; }

}  // namespace Tabment2table
