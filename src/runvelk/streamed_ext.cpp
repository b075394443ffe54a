// A file read for the extension after it (see streamed_ext.hpp).
//
// An extension `X := A + C` without at-paths, whose expression adds,
// subtracts, multiplies and takes remainders (`rest`) of columns of the rows
// (plain names) and integer and decimal constants, runs over a table of rows
// of single values in one pass over the rows
// (Row_columns::rows_with_columns). The same pass is planned at the file's
// first row and extends every row as the reader keeps it (the request's
// maker, Formats::row_maker), so that the rows are made once, already
// extended. Extensions of that kind one right after the other are passes
// one after the other over each row as it comes: each later one is planned
// at the first row as the ones before extended it (so it may read their
// columns), and told at the end over the table the one before gives (its
// element scheme); the statements after the first then take the table the
// last gives. At the extension the pass is planned again over the
// table as read (Row_columns::rows_as_read::finish); where it does not make
// every row's cells alike, the extension runs as always over the rows as
// read (their new cells taken off again: the file is not read again), and
// where the reader kept the rows as they were, over those.
//
// Where the statement after the extension groups the rows by gib into sums,
// counts and averages (Stroke::row_groups), or selects them by comparisons
// of columns with numbers, the rows serve both statements as they are read:
// each row is extended and then tested (the grouping counts it, or the
// selection's test drops it where its condition fails at the row), so that
// neither table is built whole. The reader then keeps the first row (the
// gib's answer comes from the groups) or the rows the test keeps (the
// selection decides them). Where such a selection is followed by such a
// gib, each row is extended, tested and, where the test keeps it, counted:
// the reader keeps the first row and the first of each group, the
// selection runs over them and the gib's answer comes from the groups (a
// row the test cannot decide withdraws the request). A selection by such
// comparisons of the file's columns right before the extensions, with such
// a gib after them, is taken the same way: each row is extended, tested
// and, where kept, counted (the test reads none of the new columns; the
// selection then runs over the rows kept, extended, and the extensions
// take its answer as it stands). A count of a list's rows right after the
// extensions (or after such a selection) extends each row and counts it,
// keeping none. Before a gib, a table
// typed column by column offers the rows after the first by the texts of
// their cells: where the new column's number follows from the texts the
// extension reads as it follows from their cells, the groups count the row
// by its texts and that number, and the row is neither typed nor extended.
// Before a selection, such a table offers them too: where the new columns'
// numbers and the numbers of the file's cells the test reads follow from
// the texts, a row the test drops at those numbers is dropped as it stands,
// neither typed nor extended (a row it keeps is typed, extended and tested
// as any other; where a gib follows the selection, a row it keeps at those
// numbers is counted from its texts). A row the pass cannot extend, or a
// column whose values are of several kinds, withdraws the request while the
// rows come; where the extension over the rows kept cannot be told to be
// the one over every row, the file is read again as without the request.
#include "runvelk/streamed_ext.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/stroke/row_groups.hpp"
#include "core/syntax/conditions.hpp"
#include "core/tab_oper/compare.hpp"
#include "core/tab_oper/colnum.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/types/scheme_equal.hpp"
#include "core/types/strint.hpp"
#include "core/value/numbers.hpp"
#include "core/util/depth_guard.hpp"
#include "core/util/fast_ways.hpp"
#include "core/util/trace.hpp"
#include "expression/expression_load.hpp"
#include "ext/ext.hpp"
#include "ext/row_columns.hpp"
#include "runvelk/streamed_parts.hpp"

namespace Runvelk::Streamed {

using namespace Types;
using namespace Syntax;
using namespace Parts;

namespace {

// The new name of the extension and the expression that computes it ("",
// for an expression that names nothing).
std::pair<std::string, ex> named_expression(const ex& x) {
  if (x.kind() != ex_kind::Generic2_ex) return {"", x};
  const auto& g = x.as<generic2_r>();
  if (g.arg2.kind() != ex_kind::C_ex) return {"", x};
  const Tabment& c = g.arg2.as<c_r>().tbt;
  if (g.op == Op2_rename_scheme && c.kind() == tbt_kind::Coll_t && c.coll_sym() == S1 &&
      c.coll_scheme().kind() == scheme_kind::Inj && c.coll_contents().kind() == tabc_kind::Empty_c)
    return {c.coll_scheme().inj_name(), g.arg1};
  if (g.op == Op2_tag0 && c.kind() == tbt_kind::Tag0 && c.tag_tbt().kind() == tbt_kind::Empty_t)
    return {c.tag_name(), g.arg1};
  return {"", x};
}

// Sums, differences, products and remainders (`rest`) of plain column
// names (upper case, of no value type) and integer and decimal constants.
bool arithmetic(const ex& x, int depth = 0) {
  if (Depth_guard::too_deep(depth)) return false;
  switch (x.kind()) {
    case ex_kind::C_ex: {
      const Tabment& t = x.as<c_r>().tbt;
      return t.kind() == tbt_kind::El_tab &&
             (t.el().kind() == value_kind::Int_v ||
              (t.el().kind() == value_kind::Float_v && std::isfinite(t.el().as_float())));
    }
    case ex_kind::V_ex: {
      const std::optional<std::string> c = Row_condition::column_of(x);
      return c && x.as<v_r>().current.kind() == tbt_kind::Empty_t && !Tab_oper::name_has_lower(*c) &&
             !Value_util::is_value_name(*c);
    }
    case ex_kind::Generic2_ex: {
      const generic2_r& g = x.as<generic2_r>();
      return (g.op == Op2_plus || g.op == Op2_minus || g.op == Op2_mult || g.op == Op2_mod) &&
             arithmetic(g.arg1, depth + 1) && arithmetic(g.arg2, depth + 1);
    }
    default: return false;
  }
}

// The column names an expression of arithmetic reads.
void names_read(const ex& x, std::vector<std::string>& out, int depth = 0) {
  if (Depth_guard::too_deep(depth)) return;
  if (x.kind() == ex_kind::V_ex) {
    if (std::optional<std::string> c = Row_condition::column_of(x)) out.push_back(*c);
  } else if (x.kind() == ex_kind::Generic2_ex) {
    names_read(x.as<generic2_r>().arg1, out, depth + 1);
    names_read(x.as<generic2_r>().arg2, out, depth + 1);
  }
}

// The reader's maker of the new cells: the passes of the extensions, one
// after the other. Each later one is started at the first row as the one
// before extended it (its expression may read that one's new column), and
// extends every row after it.
class ext_maker : public Formats::row_maker {
 public:
  explicit ext_maker(std::vector<std::unique_ptr<Row_columns::rows_as_read>> passes) : passes_(std::move(passes)) {}
  bool start(collsym sym, const scheme& elem, const std::vector<Tabment>& cells) override {
    sym_ = sym;
    started_ = 0;
    extending = passes_.front()->start(sym, elem, cells);
    if (extending) started_ = 1;
    return extending;
  }
  bool extend(std::vector<Tabment>& cells) override {
    for (size_t k = 0; extending && k < passes_.size(); ++k) {
      if (k == started_) {
        extending = passes_[k]->start(sym_, passes_[k - 1]->elem_scheme(), cells);
        if (extending) ++started_;
      }
      if (extending) extending = passes_[k]->extend(cells);
    }
    return extending;
  }
  scheme elem() const override { return passes_.back()->elem_scheme(); }

  // The numbers of the new cells of a row given by its texts, each pass's
  // after those of the passes before it (Row_columns::rows_as_read::
  // texts_numbers); false where the row must be typed and extended.
  bool texts_numbers(const std::vector<std::string_view>& texts, const std::vector<std::string>& types,
                     std::vector<Stroke::row_number>& out) {
    if (started_ != passes_.size()) return false;
    out.clear();
    for (const auto& p : passes_)
      if (!p->texts_numbers(texts, types, out)) return false;
    return true;
  }

  // The table the extensions one after the other give over the table of
  // the rows as read, from the table made of the extended rows (see
  // Row_columns::rows_as_read::finish), or none where this cannot tell that
  // it is the same: each pass told in turn, the last first (their walk
  // brackets close in the order they opened in reverse), and the rows each
  // pass starts at those the pass before makes (its element scheme).
  std::optional<Tabment> finish(const Tabment& made, bool one_row_too) {
    std::optional<Tabment> last;
    bool told = true;
    for (size_t k = passes_.size(); k-- > 0;) {
      if (!told) {
        passes_[k]->abandon();
        continue;
      }
      std::optional<Tabment> t = passes_[k]->finish(made, one_row_too, passes_.size() - 1 - k);
      told = t.has_value() &&
             (k + 1 == passes_.size() || Types_util::equal_s(collection_of(*t).coll_scheme(), passes_[k + 1]->read_elem()));
      if (k + 1 == passes_.size()) last = std::move(t);
    }
    if (!told) return std::nullopt;
    return last;
  }
  // The table of the rows as read, from the table made of the extended
  // rows: each row without the new cells of every pass.
  Tabment as_read(const Tabment& made) const { return passes_.front()->as_read(made, passes_.size() - 1); }
  // Ends the passes where the rows were not all extended.
  void abandon() {
    for (size_t k = passes_.size(); k-- > 0;) passes_[k]->abandon();
  }

  bool extending = false;  // every row so far extended

 private:
  static const Tabment& collection_of(const Tabment& t) {
    const Tabment* c = &t;
    while (c->kind() == tbt_kind::Tag0) c = &c->tag_tbt();
    return *c;
  }

  std::vector<std::unique_ptr<Row_columns::rows_as_read>> passes_;
  collsym sym_ = List;
  size_t started_ = 0;  // the passes started
};

// Where the columns a selection's test reads lie in rows of one naming:
// what number_order learns from the names of a row's cells alone, kept
// while the rows that follow have the same names. The cells of the row it
// was learnt from are held, so that a name's text stays where it was and
// its address tells it again.
class cell_places {
 public:
  // The place of the column's one cell in cells, or none where the row has
  // no single cell of that name or a name reading makes upper case.
  std::optional<size_t> place(std::span<const Tabment> cells, const std::string& column) {
    if (!same_names(cells)) learn(cells);
    if (lower_) return std::nullopt;
    for (const auto& [name, at] : places_)
      if (name == &column) return at;
    std::optional<size_t> at;
    for (size_t k = 0; k < names_.size(); ++k) {
      if (names_[k] == nullptr || *names_[k] != column) continue;
      if (at) {
        at.reset();
        break;
      }
      at = k;
    }
    places_.emplace_back(&column, at);
    return at;
  }
  // place in the rows of the naming learnt last, not asked again (rows of
  // one naming all through, such as a table's rows under META rules with
  // the new cells after them); false where none was learnt yet.
  bool learnt_place(const std::string& column, std::optional<size_t>& at) {
    if (held_.empty()) return false;
    for (const auto& [name, k] : places_)
      if (name == &column) {
        at = k;
        return true;
      }
    at = place(held_, column);
    return true;
  }

 private:
  bool same_names(std::span<const Tabment> cells) const {
    if (cells.size() != names_.size()) return false;
    for (size_t k = 0; k < cells.size(); ++k) {
      const Tabment& x = cells[k];
      const std::string* n = x.kind() == tbt_kind::Tag0 ? &x.tag_name() : nullptr;
      if (n != names_[k]) return false;
    }
    return true;
  }
  void learn(std::span<const Tabment> cells) {
    held_.assign(cells.begin(), cells.end());
    names_.clear();
    places_.clear();
    lower_ = false;
    for (const Tabment& x : held_) {
      names_.push_back(x.kind() == tbt_kind::Tag0 ? &x.tag_name() : nullptr);
      if (names_.back() != nullptr && Tab_oper::name_has_lower(*names_.back())) lower_ = true;
    }
  }

  std::vector<Tabment> held_;
  std::vector<const std::string*> names_;  // per cell, its tag's name (none: no tag)
  bool lower_ = false;
  // Per column asked (by the address of the plan's text), its place.
  std::vector<std::pair<const std::string*, std::optional<size_t>>> places_;
};

// The order of a number cell against a number constant, as the selection's
// comparison orders them; no_cell where the row has no single such cell (or
// a name reading makes upper case) or either is no number.
int number_order(std::span<const Tabment> cells, const Row_condition::node& c, cell_places& places) {
  const std::optional<size_t> at = places.place(cells, c.column);
  if (!at) return Row_condition::no_cell;
  const Tabment& v = cells[*at].tag_tbt();
  if (v.kind() != tbt_kind::El_tab) return Row_condition::no_cell;
  const value* found = &v.el();
  const auto number = [](value_kind k) { return k == value_kind::Int_v || k == value_kind::Float_v; };
  if (!number(found->kind()) || !number(c.constant.kind())) return Row_condition::no_cell;
  try {
    return Tab_oper::cmp_simple_v(*found, c.constant);
  } catch (const std::exception&) {
    return Row_condition::no_cell;
  }
}

// A selection after the extension whose condition compares columns with
// numbers: its plan, or nothing.
std::shared_ptr<const Row_condition::node> plan_numbers(const tree_com& s) {
  if (s.kind() != tc_kind::TCSelection3 || !Fast_ways::on(Fast_ways::way::streamed_selection)) return nullptr;
  const tc_selection3_r& sel = s.as<tc_selection3_r>();
  if (!sel.keep || !sel.paths.empty()) return nullptr;
  return Row_condition::plan(sel.cond, [](const std::string&, const value& c, oper2) {
    return c.kind() == value_kind::Int_v || (c.kind() == value_kind::Float_v && !std::isnan(c.as_float()));
  });
}

// The base types a column's texts are typed as, as text_kind tells them
// apart (told apart once per column).
enum class text_type : uint8_t { zahl, wort, text, pzahl, other };
text_type type_of_texts(const std::string& type) {
  if (type == "ZAHL") return text_type::zahl;
  if (type == "WORT") return text_type::wort;
  if (type == "TEXT") return text_type::text;
  return type == "PZAHL" ? text_type::pzahl : text_type::other;
}

// What the rows of a read for the extension and the statement after it
// went through.
struct chain_state {
  std::shared_ptr<ext_maker> maker;
  std::shared_ptr<Stroke::row_groups> groups;  // a gib's
  std::shared_ptr<const Row_condition::node> test;  // a selection's
  cell_places places;  // where the test's columns lie in the rows
  std::vector<unsigned> kinds;  // per column, the kinds of its values
  size_t kept = 0;  // the rows the selection's test keeps
  // The selection's rows counted, none kept (the count after it reads the
  // number alone), and whether that number is the count's answer.
  bool counting = false;
  bool counted = false;
  bool used = false;  // the table read holds the extended rows kept
  bool again = false;  // the file read again, as without the request
  std::vector<std::string> columns;  // the extensions' new columns, in their order
  bool told = false;  // the groups asked whether they read them
  // Per column of the file, in its order, whether the extension or the
  // groups read it (the reader asks once, before the first row).
  std::vector<bool> read;
  std::vector<Stroke::row_number> added;  // the new cells' numbers of a row of texts
  std::vector<text_type> text_types;  // per column, the type its texts are typed as
};

// The kind of the value the reader types a text of a column read as, under
// its base type, where the text tells it: the type's own kind under ZAHL,
// WORT and TEXT; under PZAHL an integer for one written plainly, a decimal
// for digits around one point. None for another text or type.
std::optional<value_kind> text_kind(std::string_view text, text_type type) {
  switch (type) {
    case text_type::zahl: return value_kind::Int_v;
    case text_type::wort: return value_kind::Stringi_v;
    case text_type::text: return value_kind::String_v;
    case text_type::other: return std::nullopt;
    case text_type::pzahl: break;
  }
  using Value_util::plain_shape;
  if (Value_util::plain_shape_of(text) == plain_shape::decimal) return value_kind::Float_v;
  if (Stroke::plain_int(text)) return value_kind::Int_v;
  return std::nullopt;
}

// Whether a row given by its texts (see Formats::row_request::take_texts)
// is counted by the groups as it stands, its new cells worked out from the
// texts of the cells the extension reads: where the rows so far were all
// extended, each column read holds values of one kind so far, which the
// row's text gives too (as the rows kept are checked, one_kind_each), the
// extension works the new numbers out from the texts as from the row's
// cells, and the groups take the row's texts and those numbers.
bool counted_as_texts(chain_state& st, const std::vector<std::string_view>& texts,
                      const std::vector<std::string>& types, bool numbers_made = false) {
  if (!st.maker->extending || st.read.size() != texts.size() || types.size() != texts.size() ||
      st.kinds.size() <= texts.size())
    return false;
  // (The reader tells the types before the first row it offers.)
  if (st.text_types.size() != types.size()) {
    st.text_types.clear();
    for (const std::string& t : types) st.text_types.push_back(type_of_texts(t));
  }
  for (size_t k = 0; k < texts.size(); ++k) {
    if (!st.read[k]) continue;
    const std::optional<value_kind> kind = text_kind(texts[k], st.text_types[k]);
    if (!kind || st.kinds[k] != 1u << static_cast<unsigned>(*kind)) return false;
  }
  return (numbers_made || st.maker->texts_numbers(texts, types, st.added)) &&
         st.groups->take_texts(texts, types, st.added);
}

// The order of a number of a row worked out from its texts against a
// number constant, as number_order orders the cell of that number against
// it (Tab_oper::cmp_simple_v).
int number_against(const Stroke::row_number& n, const value& c) {
  if (!n.decimal && c.kind() == value_kind::Int_v) {
    int64_t k = 0;
    if (Strint::inline_value(c.as_int(), k)) return n.i < k ? -1 : (n.i > k ? 1 : 0);
  } else if (n.decimal && c.kind() == value_kind::Float_v) {
    const double x = n.f, y = c.as_float();
    if (!std::isnan(x) && !std::isnan(y)) return x < y ? -1 : (x > y ? 1 : 0);
  }
  // (Numbers of two kinds, a large integer, NaN: by the cell's value.)
  try {
    return Tab_oper::cmp_simple_v(n.decimal ? Float_v(n.f) : Int_v(Strint::of_int(n.i)), c);
  } catch (const std::exception&) {
    return Row_condition::no_cell;
  }
}

// What the selection's test says of a row given by its texts (see
// Formats::row_request::take_texts), decided from the texts as it decides
// the row typed and extended: where the rows so far were all extended,
// every column typed so far (every column where the reader types them all)
// holds values of one kind so far, which the row's text gives too (as
// one_kind_each checks the rows typed), the new cells' numbers follow from
// the texts as from the row's cells (left in st.added), each comparison's
// column lies where it lies in the rows tested before, and every number
// the test reads is written plainly. None for any other row, which is
// typed, extended and tested.
std::optional<Row_condition::truth> texts_truth(chain_state& st, const std::vector<std::string_view>& texts,
                                                const std::vector<std::string>& types) {
  if (!st.maker->extending || types.size() != texts.size() || st.kinds.size() <= texts.size() ||
      (!st.read.empty() && st.read.size() != texts.size()))
    return std::nullopt;
  if (st.text_types.size() != types.size()) {
    st.text_types.clear();
    for (const std::string& t : types) st.text_types.push_back(type_of_texts(t));
  }
  for (size_t k = 0; k < texts.size(); ++k) {
    if (!st.read.empty() && !st.read[k]) continue;
    const std::optional<value_kind> kind = text_kind(texts[k], st.text_types[k]);
    if (!kind || st.kinds[k] != 1u << static_cast<unsigned>(*kind)) return std::nullopt;
  }
  if (!st.maker->texts_numbers(texts, types, st.added) || texts.size() + st.added.size() != st.kinds.size())
    return std::nullopt;
  for (size_t j = 0; j < st.added.size(); ++j) {
    const value_kind kind = st.added[j].decimal ? value_kind::Float_v : value_kind::Int_v;
    if (st.kinds[texts.size() + j] != 1u << static_cast<unsigned>(kind)) return std::nullopt;
  }
  bool unsure = false;
  const auto order = [&](const Row_condition::node& c) {
    std::optional<size_t> at;
    if (!st.places.learnt_place(c.column, at)) {
      unsure = true;
      return Row_condition::no_cell;
    }
    if (!at) return Row_condition::no_cell;
    const auto number = [](value_kind k) { return k == value_kind::Int_v || k == value_kind::Float_v; };
    if (!number(c.constant.kind())) return Row_condition::no_cell;
    Stroke::row_number n;
    if (*at >= texts.size()) {
      n = st.added[*at - texts.size()];
    } else if (st.kinds[*at] == 1u << static_cast<unsigned>(value_kind::Int_v)) {
      const std::optional<int64_t> x = Stroke::plain_int(texts[*at]);
      if (!x) unsure = true;
      n.i = x.value_or(0);
    } else if (st.kinds[*at] == 1u << static_cast<unsigned>(value_kind::Float_v)) {
      const std::optional<double> x = Stroke::plain_decimal(texts[*at]);
      if (!x) unsure = true;
      n.decimal = true;
      n.f = x.value_or(0.0);
    } else {
      // (A cell of no number.)
      return Row_condition::no_cell;
    }
    return unsure ? Row_condition::no_cell : number_against(n, c.constant);
  };
  const Row_condition::truth t = Row_condition::decide(*st.test, order);
  if (unsure) return std::nullopt;
  return t;
}

// Whether a row given by its texts is one the selection's test drops (see
// texts_truth).
bool dropped_as_texts(chain_state& st, const std::vector<std::string_view>& texts,
                      const std::vector<std::string>& types) {
  return texts_truth(st, texts, types) == Row_condition::truth::no;
}

// Whether a row given by its texts is dropped by the selection's test or
// kept by it and counted by the groups after it (see texts_truth and
// counted_as_texts).
bool tested_and_counted_as_texts(chain_state& st, const std::vector<std::string_view>& texts,
                                 const std::vector<std::string>& types) {
  const std::optional<Row_condition::truth> t = texts_truth(st, texts, types);
  if (!t || *t == Row_condition::truth::open) return false;
  return *t == Row_condition::truth::no || counted_as_texts(st, texts, types, true);
}

// Whether every column of the cells held values of one kind so far.
bool one_kind_each(std::vector<unsigned>& kinds, const Formats::row_cells& cells) {
  if (kinds.empty()) kinds.assign(cells.size(), 0);
  if (kinds.size() != cells.size()) return false;
  for (size_t k = 0; k < cells.size(); ++k) {
    const Tabment& c = cells[k];
    // (A column no statement reads is left empty by the reader, which
    // checks its cells against the column's type.)
    if (c.kind() == tbt_kind::Empty_t) continue;
    if (c.kind() != tbt_kind::Tag0 || c.tag_tbt().kind() != tbt_kind::El_tab) return false;
    kinds[k] |= 1u << static_cast<unsigned>(c.tag_tbt().el().kind());
    if ((kinds[k] & (kinds[k] - 1)) != 0) return false;
  }
  return true;
}

// The read of the file for the extension and the statement after it (a
// gib of groups, a count of the rows, or a selection by numbers, and a gib
// of groups or a count after that selection: next, the statement after
// it, if any), or nothing. Where
// test_first, after is a selection by numbers before the extensions and
// next the gib after them: each row is extended, tested by the columns of
// the file and, where the test keeps it, counted, as where the selection
// follows the extensions (the test reads none of the new columns).
std::optional<streamed_read> chained_read(const tree_com& after, const tree_com* next, const std::string& name,
                                          const std::shared_ptr<ext_maker>& maker, std::vector<std::string> reads,
                                          std::vector<std::string> columns, bool test_first = false) {
  auto st = std::make_shared<chain_state>();
  st->columns = std::move(columns);
  st->maker = maker;
  if (after.kind() == tc_kind::TCStroke) {
    if (!Fast_ways::on(Fast_ways::way::streamed_gib)) return std::nullopt;
    std::optional<Stroke::group_plan> plan = plan_groups(after.as<tc_stroke_r>(), name);
    if (!plan) return std::nullopt;
    st->groups = std::make_shared<Stroke::row_groups>(std::move(*plan));
  } else if (!test_first && counts_rows({after}, 0)) {
    // A count right after the extensions: each row is extended, as the
    // statement would, and counted; none is kept.
    st->counting = true;
  } else {
    st->test = plan_numbers(after);
    if (!st->test) return std::nullopt;
    // A gib that groups after the selection takes the rows its test keeps.
    if (next != nullptr && next->kind() == tc_kind::TCStroke && Fast_ways::on(Fast_ways::way::streamed_gib) &&
        Fast_ways::on(Fast_ways::way::streamed_chain))
      if (std::optional<Stroke::group_plan> plan = plan_groups(next->as<tc_stroke_r>(), name))
        st->groups = std::make_shared<Stroke::row_groups>(std::move(*plan));
    // A selection before the extensions needs the gib after them; a test
    // of a column they make would fail in the general way: left to it.
    if (test_first && !st->groups) return std::nullopt;
    if (test_first)
      for (const std::string& c : st->columns)
        if (reads_column(*st->test, c)) return std::nullopt;
    // A count of the rows the selection keeps counts them as they come.
    st->counting = !test_first && !st->groups && next != nullptr && counts_rows({*next}, 0);
  }
  streamed_read out;
  out.read = [name, st, reads](const Tabment&) {
    Formats::row_request request;
    request.add = st->maker.get();
    // The columns of a gib's rows dropped that neither the extension, the
    // selection's test nor the gib reads are only checked against their
    // types.
    if (st->groups)
      request.reads = [&st, &request, &reads](const std::string& n) {
        const bool grouped = st->groups->reads(n, request.symbol);
        const bool read = grouped || std::find(reads.begin(), reads.end(), n) != reads.end() ||
                          (st->test && reads_column(*st->test, n));
        st->read.push_back(read);
        return read;
      };
    // The rows after the first are counted from their texts where they
    // can be.
    if (st->groups && !st->test && Fast_ways::on(Fast_ways::way::extended_row_texts))
      request.take_texts = [&st, &request](const std::vector<std::string_view>& texts) {
        return counted_as_texts(*st, texts, request.types);
      };
    // The rows after the first that the selection's test drops are
    // dropped from their texts where they can be, neither typed nor
    // extended.
    if (st->test && !st->groups && Fast_ways::on(Fast_ways::way::extended_row_texts))
      request.take_texts = [&st, &request](const std::vector<std::string_view>& texts) {
        if (!st->counting) return dropped_as_texts(*st, texts, request.types);
        // A row the test decides is counted or dropped as it stands.
        if (request.symbol != List) return false;
        const std::optional<Row_condition::truth> t = texts_truth(*st, texts, request.types);
        if (!t || *t == Row_condition::truth::open) return false;
        if (*t == Row_condition::truth::yes) ++st->kept;
        return true;
      };
    // A count reads the columns the extensions and the test read; the
    // others' cells of the rows not kept need not be typed.
    if (st->counting)
      request.reads = [&st, &reads](const std::string& n) {
        const bool read = std::find(reads.begin(), reads.end(), n) != reads.end() ||
                          (st->test && reads_column(*st->test, n));
        st->read.push_back(read);
        return read;
      };
    // Both: a row the test drops is dropped, one it keeps counted, from
    // their texts where they can be.
    if (st->test && st->groups && Fast_ways::on(Fast_ways::way::extended_row_texts))
      request.take_texts = [&st, &request](const std::vector<std::string_view>& texts) {
        return tested_and_counted_as_texts(*st, texts, request.types);
      };
    request.keep = [&st, &request](const Formats::row_cells& cells) {
      if (!st->maker->extending || !one_kind_each(st->kinds, cells)) {
        request.withdrawn = true;
        return true;
      }
      // (The new columns, which follow the file's, are asked of the groups
      // after them, before the first row.)
      if (st->groups && request.reads && !st->told) {
        for (const std::string& c : st->columns) st->groups->reads(c, request.symbol);
        st->told = true;
      }
      if (st->counting && !st->test) {
        // (Equal rows are one in a set: only a list's rows are counted.)
        if (request.symbol != List) {
          request.withdrawn = true;
          return true;
        }
        ++st->kept;
        return false;
      }
      if (st->test) {
        const Row_condition::truth t = Row_condition::decide(*st->test, [&cells, &st](const Row_condition::node& c) {
          return number_order(cells, c, st->places);
        });
        if (st->counting) {
          // (Equal rows are one in a set: only a list's rows are counted.)
          if (t == Row_condition::truth::open || request.symbol != List) {
            request.withdrawn = true;
            return true;
          }
          if (t == Row_condition::truth::yes) ++st->kept;
          return false;
        }
        if (!st->groups) {
          const bool keep = t != Row_condition::truth::no;
          // (The first row is kept whatever the test says.)
          if (keep || st->kept == 0) ++st->kept;
          return keep;
        }
        // The groups take the rows the test keeps; a row it cannot decide
        // here withdraws the request.
        if (t == Row_condition::truth::no) return false;
        if (t == Row_condition::truth::open) {
          request.withdrawn = true;
          return true;
        }
      }
      const bool keep = st->groups->take(cells, request.symbol);
      if (st->groups->spoiled()) request.withdrawn = true;
      return keep;
    };
    // The extension is told over a table of rows kept, not of one row
    // alone (of which it cannot tell): a selection that keeps one row is
    // withdrawn.
    request.rows_done = [&st, &request] {
      if (st->groups ? !st->groups->settle() : !st->counting && st->kept < 2) request.withdrawn = true;
    };
    Tabment t = read_file(name, request);
    st->used = request.used && !request.withdrawn;
    if (!st->used) st->maker->abandon();
    return t;
  };
  // The file as read without the request, where the extension over the
  // rows kept is not known to be the one over every row.
  const auto read_again = [name, st] {
    st->again = true;
    Formats::row_request plain;
    // (Its console lines were written by the first read.)
    Trace::Held dropped;
    const Trace::Hold hold(dropped);
    return read_file(name, plain);
  };
  if (test_first) {
    // The selection runs over the table read, extended (it reads none of
    // the new columns); the extensions then take its answer as it stands,
    // and the gib answers by the groups.
    out.then = [st, read_again](const Tabment& cur, const std::function<Tabment(const Tabment&)>& next) {
      if (!st->used) return next(cur);
      if (std::optional<Tabment> t = st->maker->finish(cur, true)) return next(Tab_oper::normal2_t(*t));
      return next(read_again());
    };
    for (size_t k = 0; k < st->columns.size(); ++k)
      out.later.push_back([st](const Tabment& cur, const std::function<Tabment(const Tabment&)>& next) {
        if (!st->used || st->again) return next(cur);
        return cur;
      });
    out.later.push_back([st](const Tabment& cur, const std::function<Tabment(const Tabment&)>& next) {
      if (!st->used || st->again) return next(cur);
      return st->groups->finish();
    });
    return out;
  }
  out.then = [st, read_again](const Tabment& cur, const std::function<Tabment(const Tabment&)>& next) {
    if (!st->used) return next(cur);
    // (The gib's and the count's answer come from the groups and the rows
    // counted: the table of the first row tells that the new cells are the
    // extension's.)
    const bool one_row = st->groups != nullptr || st->counting;
    if (std::optional<Tabment> t = st->maker->finish(cur, one_row)) {
      st->counted = st->counting;
      return Tab_oper::normal2_t(*t);
    }
    // The extension over the rows kept is not known to be the one over
    // every row: the file as read without the request.
    return next(read_again());
  };
  // The extensions after the first: their columns are in the table the
  // first one gave, or they run as always where it was read again.
  for (size_t k = 1; k < st->columns.size(); ++k)
    out.later.push_back([st](const Tabment& cur, const std::function<Tabment(const Tabment&)>& next) {
      if (!st->used || st->again) return next(cur);
      return cur;
    });
  // A selection before the gib runs over the table read (the rows the
  // groups took first; its answer goes to the gib, which answers by the
  // groups), or over the whole table where it was read again.
  if (st->test && st->groups)
    out.later.push_back(
        [](const Tabment& cur, const std::function<Tabment(const Tabment&)>& next) { return next(cur); });
  // The selection (if any) and the count after it: the rows counted.
  if (st->counting) {
    if (st->test)
      out.later.push_back([st](const Tabment& cur, const std::function<Tabment(const Tabment&)>& next) {
        return st->counted ? cur : next(cur);
      });
    out.later.push_back([st](const Tabment& cur, const std::function<Tabment(const Tabment&)>& next) {
      if (!st->counted) return next(cur);
      st->counted = false;
      return count_of(static_cast<int64_t>(st->kept));
    });
  }
  if (st->groups)
    out.later.push_back([st](const Tabment& cur, const std::function<Tabment(const Tabment&)>& next) {
      if (!st->used || st->again) return next(cur);
      return st->groups->finish();
    });
  return out;
}

}  // namespace

std::optional<streamed_read> extended_read_for_next(const env& e, const std::vector<tree_com>& block, size_t read) {
  if (!Fast_ways::on(Fast_ways::way::streamed_extension)) return std::nullopt;
  // The extension statements right after the read that the passes take.
  struct extension {
    std::string column;
    ex x;
    bool flag;
  };
  std::vector<extension> exts;
  // A selection by numbers right after the read, before the extensions, is
  // taken where a gib follows them (see chained_read's test_first).
  const bool test_first = read + 1 < block.size() && block[read + 1].kind() == tc_kind::TCSelection3 &&
                          Fast_ways::on(Fast_ways::way::streamed_chain);
  const size_t first = read + 1 + (test_first ? 1 : 0);
  for (size_t i = first; i < block.size() && block[i].kind() == tc_kind::TCExt; ++i) {
    const tc_ext_r& r = block[i].as<tc_ext_r>();
    if (!r.at.empty()) break;
    auto [column, x] = named_expression(r.expr);
    if (column.empty() || Tab_oper::name_has_lower(column) || Value_util::is_value_name(column) || !arithmetic(x) ||
        !Syntax_util::spezial_at(x).empty())
      break;
    exts.push_back({column, x, r.flag});
  }
  if (exts.empty()) return std::nullopt;
  const std::optional<std::string> file = file_read_alone(e, block, read);
  if (!file) return std::nullopt;
  const std::string& name = *file;
  for (size_t k = 0; k < exts.size(); ++k)
    if (may_name_table(name, exts[k].column)) {
      exts.resize(k);
      break;
    }
  if (exts.empty()) return std::nullopt;
  std::vector<std::unique_ptr<Row_columns::rows_as_read>> passes;
  std::vector<std::string> columns;
  std::vector<std::string> reads;  // the names the expressions read
  for (const extension& x : exts) {
    Row_columns::rows_as_read::general_under general = [&e, x](const Tabment& t, const dtd& d) {
      return Ext::ext1(e, x.column, x.x, {}, t, d, x.flag);
    };
    passes.push_back(std::make_unique<Row_columns::rows_as_read>(
        e, std::vector<Row_columns::new_column>{{x.column, x.x}}, std::move(general)));
    columns.push_back(x.column);
    names_read(x.x, reads);
  }
  auto maker = std::make_shared<ext_maker>(std::move(passes));
  const size_t after = first + exts.size();
  if (test_first)
    return chained_read(block[read + 1], after < block.size() ? &block[after] : nullptr, name, maker, reads,
                        columns, true);
  if (after < block.size())
    if (std::optional<streamed_read> chained = chained_read(
            block[after], after + 1 < block.size() ? &block[after + 1] : nullptr, name, maker, reads, columns))
      return chained;
  struct plain_state {
    bool extended = false;  // the table read has the new cells
    bool given_up = false;  // the extension runs over the rows as read
  };
  auto st = std::make_shared<plain_state>();
  streamed_read out;
  out.read = [name, maker, st](const Tabment&) {
    Formats::row_request request;
    request.add = maker.get();
    Tabment t = read_file(name, request);
    st->extended = request.used;
    if (!st->extended) maker->abandon();
    return t;
  };
  out.then = [maker, st](const Tabment& cur, const std::function<Tabment(const Tabment&)>& next) {
    if (!st->extended) return next(cur);
    if (std::optional<Tabment> t = maker->finish(cur, false)) return Tab_oper::normal2_t(*t);
    // Given up: the extensions over the rows as read, one after the other.
    st->given_up = true;
    return next(maker->as_read(cur));
  };
  for (size_t k = 1; k < exts.size(); ++k)
    out.later.push_back([st](const Tabment& cur, const std::function<Tabment(const Tabment&)>& next) {
      if (!st->extended || st->given_up) return next(cur);
      return cur;
    });
  return out;
}

}  // namespace Runvelk::Streamed
