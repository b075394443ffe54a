// Statements over a file's rows as they are read (see streamed.hpp): the
// selection by comparisons with constants (streamed_parts), the gib of
// groups, and the two one after the other.
//
// A gib into a set that groups the rows by key columns, each other column
// of the target an aggregate of a column (`gib (C, N, D) m N := C ! ++1
// D := A ! max`: any but the count in strokes), or a gib of such aggregates
// without keys, or a set of one such set, or a set of outer keys each with
// a set of inner keys and aggregates, is the gib's own one-pass grouping
// (Stroke::row_groups) fed the rows as the file's reader reads them: each
// row counted by its key, its values merged aside, only the first row kept
// (so that the table read has the scheme and rules of the whole). A row of a table without META rules is counted from the texts of
// its cells, not typed, where they tell what their typing gives (a key met
// before, integers written plainly). Where the grouping gives up (a row of
// another form, a set's line out of order, a key column of values of
// several kinds, keys equal but not identical), the reader reads the rows
// as without it, from the file it holds open, and the gib runs over the
// whole table as always; where it does not, the gib's answer is the
// grouping's.
#include "runvelk/streamed.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/stroke/row_groups.hpp"
#include "core/tab_oper/colnum.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/util/fast_ways.hpp"
#include "core/value/numbers.hpp"
#include "runvelk/streamed_count.hpp"
#include "runvelk/streamed_ext.hpp"
#include "runvelk/streamed_parts.hpp"

namespace Runvelk::Streamed {

using namespace Types;
using namespace Syntax;
using namespace Parts;

using Stroke::group_plan;
using role = group_plan::role;

// The most selections one after the other read with one test.
constexpr size_t max_chained_tests = 8;

// The plan of the gib statement, or nothing for any other gib: one rule, a
// set of a tuple of names of their own (or, without keys, such a tuple or
// one name), the keys first, then the aggregates, each `X := C ! A` of a
// plain column C and an aggregate A the grouping takes (every one but the
// count as strokes); at least one aggregate. Only a set groups (a list or
// bag of the target keeps every row as its own element). No column may
// name the table read from the file: the general gib reads such a name as
// the table's tag.
std::optional<group_plan> plan_groups(const tc_stroke_r& g, const std::string& file) {
  std::optional<group_plan> p = Stroke::group_columns(g.target);
  if (!p) return std::nullopt;
  for (const std::string& c : p->columns)
    if (may_name_table(file, c)) return std::nullopt;
  for (const par& item : g.parl) {
    const auto at = std::find(p->columns.begin(), p->columns.end(), item.name);
    const std::optional<std::string> of = Row_condition::column_of(item.expr);
    if (at == p->columns.end() || !of || item.expr.as<v_r>().current.kind() != tbt_kind::Empty_t ||
        Tab_oper::name_has_lower(*of) || Value_util::is_value_name(*of))
      return std::nullopt;
    const size_t k = static_cast<size_t>(at - p->columns.begin());
    if (p->roles[k] != role::key) return std::nullopt;
    const std::optional<role> r = Stroke::role_of(item.agg);
    if (!r) return std::nullopt;
    p->roles[k] = *r;
    p->of[k] = *of;
  }
  return Stroke::keys_first(std::move(*p));
}

// ------------------------------------------------------ the ways of reading

namespace {

using condition = std::shared_ptr<const Row_condition::node>;

// Whether the rows go into a tree (a set or a bag; not yet told: maybe).
bool into_tree(const Formats::row_request& request) {
  return !request.symbol || (*request.symbol != List && *request.symbol != List_minus);
}

// The kinds of the cells of the rows, column by column, as the first row
// has them. Rows whose cells keep those kinds are in one order, so that
// the rows a test keeps go into a set's or bag's tree as the tree of all
// rows holds them. Across kinds the order of the rows may go round in a
// circle (0 = 0. = -0 < 0, NaN < 1 < "eva" < NaN): the tree of all rows,
// and the selection over it, may then hold the kept rows otherwise.
class row_kinds {
 public:
  bool same(const Formats::row_cells& cells) {
    if (kinds_.empty()) {
      for (const Tabment& c : cells) kinds_.push_back(kind_of(c));
      return true;
    }
    if (cells.size() != kinds_.size()) return false;
    for (size_t k = 0; k < cells.size(); ++k)
      if (kind_of(cells[k]) != kinds_[k]) return false;
    return true;
  }

 private:
  static int kind_of(const Tabment& c) {
    const Tabment& v = c.kind() == tbt_kind::Tag0 ? c.tag_tbt() : c;
    return v.kind() == tbt_kind::El_tab ? static_cast<int>(v.el().kind()) : -1 - static_cast<int>(v.kind());
  }
  std::vector<int> kinds_;
};

// Whether a row holds a float that equals another of its column written
// otherwise: a negative zero (equal to 0.) or a NaN (every NaN is one). A
// set keeps the first of two equal rows; where the test tells them apart,
// the rows the test keeps, read one by one, may keep the other. A read into
// a tree gives up on such a row.
bool twin_floats(const Formats::row_cells& cells) {
  for (const Tabment& c : cells) {
    const Tabment& v = c.kind() == tbt_kind::Tag0 ? c.tag_tbt() : c;
    if (v.kind() != tbt_kind::El_tab || v.el().kind() != Types::value_kind::Float_v) continue;
    const double x = v.el().as_float();
    if (std::isnan(x) || (x == 0 && std::signbit(x))) return true;
  }
  return false;
}

// Whether the test reads a text of the row (a TEXT value, or a cell not
// under a tag of its own). A set holds one of two texts equal but for case,
// which the test's comparisons may tell apart: the rows the test kept,
// read one by one, may then keep the other. A read into a tree gives up on
// such a row. Whether the test reads a column is worked out once per
// column place and name, not at every row.
class text_reads {
 public:
  explicit text_reads(const Row_condition::node& test) : test_(test) {}

  bool in(const Formats::row_cells& cells) {
    if (reads_.size() < cells.size()) reads_.resize(cells.size());
    for (size_t k = 0; k < cells.size(); ++k) {
      const Tabment& c = cells[k];
      const bool tagged = c.kind() == tbt_kind::Tag0;
      const Tabment& v = tagged ? c.tag_tbt() : c;
      if (v.kind() != tbt_kind::El_tab || v.el().kind() != Types::value_kind::String_v) continue;
      if (!tagged || reads(k, c.tag_name())) return true;
    }
    return false;
  }

 private:
  struct known {
    std::string name;
    bool reads = false;
    bool told = false;
  };
  bool reads(size_t k, const std::string& name) {
    known& at = reads_[k];
    if (!at.told || at.name != name) at = known{name, reads_column(test_, name), true};
    return at.reads;
  }
  const Row_condition::node& test_;
  std::vector<known> reads_;
};

// Whether a text may be typed as a negative zero (a minus, then a zero or a
// point): its row is then offered as cells (see twin_floats).
bool maybe_negative_zero(std::string_view t) { return t.size() >= 2 && t[0] == '-' && (t[1] == '0' || t[1] == '.'); }

// The read for a selection alone: the rows the test drops are not kept.
// Rows that go into a tree are all read whole, and a row of other kinds
// than the first withdraws the request (see row_kinds). Where the rows go
// into a list, the test decided every row (none it could not decide) and
// the list read holds as many rows as the test kept, at least one (the
// reader kept none the test drops: the first row, say), the list read is
// the selection's answer: the selection over it would keep every row.
// Otherwise the selection runs over the table read (its answer of no rows
// is the empty table, not the empty list read).
// The rows of the selections one after the other (tests of them, their
// test the one of them all).
streamed_read selected_read(const std::string& name, const condition& test, size_t tests = 1) {
  // Every row kept, kept for sure: the selections still to answer with the
  // rows read.
  auto decided = std::make_shared<size_t>(0);
  streamed_read out;
  out.read = [name, test, decided, tests](const Tabment&) {
    Formats::row_request request;
    row_kinds kinds;
    text_reads texts(*test);
    bool open = false;
    int64_t kept = 0;  // the rows the test keeps
    request.keep = [&test, &request, &kinds, &texts, &open, &kept](const Formats::row_cells& cells) {
      if (into_tree(request) && (!kinds.same(cells) || twin_floats(cells) || texts.in(cells))) {
        request.withdrawn = true;
        return true;
      }
      const Row_condition::truth t = decide_row(*test, cells);
      if (t == Row_condition::truth::open) open = true;
      if (t == Row_condition::truth::yes) ++kept;
      return t != Row_condition::truth::no;
    };
    request.reads = [&test, &request](const std::string& n) { return into_tree(request) || reads_column(*test, n); };
    Tabment t = read_file(name, request);
    // (The list read may be named: the list under its tag.)
    const Tabment& rows = t.kind() == tbt_kind::Tag0 ? t.tag_tbt() : t;
    const bool all = request.used && !request.withdrawn && !open && !into_tree(request) && kept > 0 &&
                     rows.kind() == tbt_kind::Coll_t && Cmp_tab::tabc_len(rows.coll_contents()) == kept;
    *decided = all ? tests : 0;
    return t;
  };
  out.then = [decided](const Tabment& cur, const std::function<Tabment(const Tabment&)>& next) {
    if (*decided == 0) return next(cur);
    --*decided;
    return cur;
  };
  for (size_t k = 1; k < tests; ++k) out.later.push_back(out.then);
  return out;
}

// The rows of the selections one after the other (tests of them, their
// test the one of them all) counted as a list's rows are read, none kept
// but those the reader always keeps: the count's answer is that number.
// A row the test leaves open, or rows that go into a set or a bag, give
// up: the file is read as without the request, and the statements run
// over the table read.
streamed_read counted_read(const std::string& name, const condition& test, size_t tests) {
  auto counted = std::make_shared<std::optional<int64_t>>();
  streamed_read out;
  out.read = [name, test, counted](const Tabment&) {
    Formats::row_request request;
    int64_t kept = 0;
    request.keep = [&test, &request, &kept](const Formats::row_cells& cells) {
      if (request.symbol != List) {
        request.withdrawn = true;
        return true;
      }
      switch (decide_row(*test, cells)) {
        case Row_condition::truth::no: return false;
        case Row_condition::truth::open: request.withdrawn = true; return true;
        case Row_condition::truth::yes: break;
      }
      ++kept;
      return false;
    };
    request.reads = [&test](const std::string& n) { return reads_column(*test, n); };
    Tabment t = read_file(name, request);
    if (request.used && !request.withdrawn) *counted = kept;
    return t;
  };
  // The selections answer with the rows read, which the count does not read.
  out.then = [counted](const Tabment& cur, const std::function<Tabment(const Tabment&)>& next) {
    return *counted ? cur : next(cur);
  };
  for (size_t k = 1; k < tests; ++k) out.later.push_back(out.then);
  out.later.push_back([counted](const Tabment& cur, const std::function<Tabment(const Tabment&)>& next) {
    if (!*counted) return next(cur);
    const int64_t n = **counted;
    counted->reset();
    return count_of(n);
  });
  return out;
}

// The columns a read for the groups g (after the test, where given) reads:
// every column g reads (each asked of it, in the file's order) and every
// one the test reads; the others need not be typed for the rows not kept.
void read_for_groups(Formats::row_request& request, const std::shared_ptr<Stroke::row_groups>& g,
                     const condition& test) {
  request.reads = [&request, g, test](const std::string& n) {
    const bool grouped = g->reads(n, request.symbol);
    return (test && reads_column(*test, n)) || grouped;
  };
}

// The read for a gib that groups, after a selection where test is given:
// the read counts and sums the rows (those the test keeps) by key in g and
// keeps the first row alone; the gib's answer is then the groups'. Where g
// gives up while the rows come, or the test meets a row it cannot decide,
// the reader reads them as without it, and the statements run over the
// whole table.
streamed_read grouped_read(const std::string& name, const condition& test, group_plan plan) {
  auto g = std::make_shared<Stroke::row_groups>(std::move(plan));
  auto kept = std::make_shared<bool>(false);  // the table read holds only the first rows
  streamed_read out;
  out.read = [name, test, g, kept](const Tabment&) {
    Formats::row_request request;
    std::optional<text_test> by_texts;
    std::optional<text_reads> texts;
    if (test) {
      by_texts.emplace(test);
      texts.emplace(*test);
    }
    request.keep = [&g, &request, &test, &by_texts, &texts](const Formats::row_cells& cells) {
      if (test) {
        if (into_tree(request) && (twin_floats(cells) || texts->in(cells))) {
          request.withdrawn = true;
          return true;
        }
        by_texts->learn(cells);
        switch (decide_row(*test, cells)) {
          case Row_condition::truth::no: return false;
          case Row_condition::truth::open: request.withdrawn = true; return true;
          case Row_condition::truth::yes: break;
        }
      }
      const bool keep = g->take(cells, request.symbol);
      if (g->spoiled()) request.withdrawn = true;
      return keep;
    };
    read_for_groups(request, g, test);
    if (Fast_ways::on(Fast_ways::way::rows_as_texts))
      request.take_texts = [&g, &by_texts, &request](const std::vector<std::string_view>& texts) {
        if (by_texts) {
          if (into_tree(request) && std::any_of(texts.begin(), texts.end(), maybe_negative_zero)) return false;
          const Row_condition::truth t = by_texts->decide(texts);
          if (t == Row_condition::truth::no) return true;  // dropped as it stands
          if (t == Row_condition::truth::open) return false;
        }
        return g->take_texts(texts, request.types);
      };
    request.rows_done = [&g, &request] {
      if (!g->settle()) request.withdrawn = true;
    };
    Tabment t = read_file(name, request);
    *kept = request.used;
    return t;
  };
  const streamed_read::step grouped = [g, kept](const Tabment& cur, const std::function<Tabment(const Tabment&)>& next) {
    if (!*kept) return next(cur);
    return g->finish();
  };
  if (!test) {
    out.then = grouped;
    return out;
  }
  // The selection runs over the table read: over the first rows where the
  // groups hold (its answer goes to the gib, which answers by the groups),
  // over the whole table where they gave up.
  out.then = [](const Tabment& cur, const std::function<Tabment(const Tabment&)>& next) { return next(cur); };
  out.later.push_back(grouped);
  return out;
}

}  // namespace

// -------------------------------------------------------------- the entry

std::optional<streamed_read> file_read_for_next(const env& e, const std::vector<tree_com>& block, size_t read) {
  if (read + 1 >= block.size()) return std::nullopt;
  if (std::optional<streamed_read> c = counted_read_for_next(e, block, read)) return c;
  if (std::optional<streamed_read> x = extended_read_for_next(e, block, read)) return x;
  const tree_com& s = block[read + 1];
  if (s.kind() != tc_kind::TCSelection3 && s.kind() != tc_kind::TCStroke) return std::nullopt;
  condition test;
  std::optional<group_plan> grouped;
  const std::optional<std::string> file = file_read_alone(e, block, read);
  if (!file) return std::nullopt;
  if (s.kind() == tc_kind::TCSelection3) {
    const tc_selection3_r& sel = s.as<tc_selection3_r>();
    if (!Fast_ways::on(Fast_ways::way::streamed_selection) || !sel.keep || !sel.paths.empty()) return std::nullopt;
    std::unique_ptr<Row_condition::node> planned = plan_test(sel.cond);
    if (!planned) return std::nullopt;
    // Selections one after the other keep the rows every one of their tests
    // keeps: the rows are read with one test of them all (a row that one of
    // them leaves open is kept, and the selections run over the rows read).
    size_t tests = 1;
    while (tests < max_chained_tests && read + 1 + tests < block.size() &&
           block[read + 1 + tests].kind() == tc_kind::TCSelection3 && Fast_ways::on(Fast_ways::way::streamed_chain)) {
      const tc_selection3_r& more = block[read + 1 + tests].as<tc_selection3_r>();
      if (!more.keep || !more.paths.empty()) break;
      std::unique_ptr<Row_condition::node> also = plan_test(more.cond);
      if (!also) break;
      auto both = std::make_unique<Row_condition::node>();
      both->k = Row_condition::node::kind::both;
      both->left = std::move(planned);
      both->right = std::move(also);
      planned = std::move(both);
      ++tests;
    }
    test = std::move(planned);
    if (counts_rows(block, read + 1 + tests)) return counted_read(*file, test, tests);
    if (tests > 1) return selected_read(*file, test, tests);
    // A gib that groups after the selection takes the rows it keeps.
    if (read + 2 < block.size() && block[read + 2].kind() == tc_kind::TCStroke &&
        Fast_ways::on(Fast_ways::way::streamed_gib) && Fast_ways::on(Fast_ways::way::streamed_chain))
      grouped = plan_groups(block[read + 2].as<tc_stroke_r>(), *file);
  } else {
    if (!Fast_ways::on(Fast_ways::way::streamed_gib)) return std::nullopt;
    grouped = plan_groups(s.as<tc_stroke_r>(), *file);
    if (!grouped) return std::nullopt;
  }
  if (grouped) return grouped_read(*file, test, std::move(*grouped));
  return selected_read(*file, test);
}

}  // namespace Runvelk::Streamed
