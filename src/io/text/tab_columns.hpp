// The column table of the aligned text table ("tab", "tabh") and the texts
// and widths of its cells.
//
// One rendering builds one column table: colu_tab numbers and measures the
// columns and wraps every value in its column tag; the header writer, the row
// writer and the cell texts read the same table afterwards. Every index into
// the table is checked, so a Tabment that does not match the table it was
// measured with raises Invalid_argument instead of reading past an array.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/types/ftag.hpp"
#include "core/types/types.hpp"
#include "core/util/raisers.hpp"
#include "core/util/run_limits.hpp"
#include "io/text/unsaveable.hpp"

namespace Tabment2table {

using fmt_opt = Types_util::fmt_opt;
// (lead width, tail width) of the values of a column.
using width_pair = std::pair<int64_t, int64_t>;

// The most columns a table may have: the header line reads a column's number
// from the first three characters of its numbered name.
inline constexpr int64_t max_columns = 999;

// Which texts the table text writes in double quotes (their double quotes
// doubled), so that the reader takes them back:
// - all_needed: with its META rules (meta mode "both", the file that save
//   writes), every text that the reader would trim, take for no value or
//   take for a quoted text: an empty text, one with a blank at an end, one
//   that begins with a double quote, and "_"
//   (Tab2tbt::text::cell_needs_quotes);
// - where_lost: the answer of meta mode "normal", which the client shows and
//   saves as a file: a text with a blank at an end, one that the reader
//   would unquote, and the empty text and "_" where they stand in a key
//   column (colu_table::key_column), whose empty cell continues the row
//   before; elsewhere an empty cell reads back as the empty text, and the
//   client shows texts as they are;
// - none: the display modes without a header ("no").
// The elements of a collection written into one cell ("tabh") are quoted as
// under all_needed in both modes, as the reader cuts the cell at blanks.
enum class quoting : uint8_t { none, where_lost, all_needed };

// What the writer of a form decides of the cells it writes, handed down
// with them to every cell text.
struct text_choices {
  // Decimals in the forms that files are saved in (tab and tabh with their
  // META rules, hsq, hsqh) keep every digit they need to read back as the
  // same double (Value_util::str_of_f_shortest); the display forms write
  // twelve significant digits. Floats under no format tag follow.
  bool exact_decimals = false;
  quoting quotes = quoting::none;
  // Where a text that would not read back is noted instead of refused (the
  // run's answer); null: refused.
  Unsaveable_notes* notes = nullptr;
};

// The texts of decimals by their bits (a decimal's text under no format tag
// depends on nothing else but whether it is written with every digit,
// text_choices::exact_decimals, which the texts are kept for), made once while a table is measured and read
// again when its cells are written. At most `most` texts are kept, so that
// a table of ever new decimals costs a bounded store; a text not kept is
// made again where it is written.
class decimal_texts {
 public:
  static constexpr size_t most = size_t{1} << 18;
  // The text kept for bits; empty where none is (no decimal has an empty
  // text). The view lasts until the next keep.
  std::string_view find(uint64_t bits, bool exact) const;
  void keep(uint64_t bits, bool exact, std::string_view text);
  size_t size() const { return used_; }

 private:
  struct slot {
    uint64_t bits = 0;
    uint32_t at = 0;
    uint8_t len = 0;  // 0: free
  };
  size_t home(uint64_t bits) const;
  void grow();
  std::vector<slot> slots_;
  std::string store_;
  size_t used_ = 0;
  bool exact_ = false;
};

struct colu_table {
  int64_t colu_anz = 0;
  int64_t hl_anz = 0;
  int64_t akt_pos = 0;
  std::vector<width_pair> value_width;
  // The widest tail a column has seen, never lowered by a later value: the
  // column is made wide enough for every cell text it holds.
  std::vector<int64_t> max_tail;
  std::vector<int64_t> colu_width;
  std::vector<int64_t> colu_begin;
  std::vector<int64_t> name_width;
  std::vector<int64_t> hl_begin;
  std::vector<int64_t> hl_width;
  // Per column, whether it keys the rows of a level (Tab2tbt::text::
  // key_columns): where its cell is empty the reader continues the row
  // before, so the meta mode "normal" quotes an empty text (and the text
  // "_") there.
  std::vector<char> key_column;
  // The name of every column (its tag, or its type), and the form: a
  // refusal names the cell.
  std::vector<std::string> names;
  bool tabh = false;
  // The writer's choices for the cells of the table.
  text_choices how;
  // The column-tagged table colu_tab built, where its walk found that every
  // tag of it holds a value or a part of one leaf, none of them TABMENT
  // (column_counter::tags_hold_leaves): its rows are then counted without
  // a second walk to learn that. Empty_t otherwise.
  Types::Tabment leaves_held_by;
  // The texts of the decimals measured under no format tag, as the cells
  // write them (with how.exact_decimals as it is while they are measured).
  decimal_texts decimals;
};

// Checked access to a column-table array: Invalid_argument "index out of
// bounds" for an index outside the array.
template <class T>
T& at(std::vector<T>& a, int64_t i) {
  if (i < 0 || i >= static_cast<int64_t>(a.size())) Raise::index_out_of_bounds();
  return a[static_cast<size_t>(i)];
}
template <class T>
const T& at(const std::vector<T>& a, int64_t i) {
  if (i < 0 || i >= static_cast<int64_t>(a.size())) Raise::index_out_of_bounds();
  return a[static_cast<size_t>(i)];
}

// Counts the steps of a loop whose length grows with the table and checks
// the run's limits (time, memory, a client that has gone) every few
// thousand, so that a run stops soon after its limit while it is written.
struct Limit_check {
  uint32_t n = 0;
  void step() {
    if ((++n & 0xFFF) == 0) Run_limits::safe_point();
  }
  // k steps at once, for a step that costs as much as k small ones.
  void steps(size_t k) {
    const uint32_t before = n;
    n += static_cast<uint32_t>(k);
    if ((before >> 12) != (n >> 12) || k > 0xFFF) Run_limits::safe_point();
  }
};

// ------------------------------------------------------------ column table

// Fehler "Tabelle hat mehr als 999 Spalten (...), mehr als die Form tab
// tragen kann" when
// a table of the columns named (in order) has more than max_columns
// columns, naming the first column beyond the limit.
void check_column_count(const std::vector<std::string>& names, bool tabh);
// The same for the table t that colu_tab is given, before anything else is
// worked out of it (a table of many thousand columns is refused at once).
void check_column_count(const Types::Tabment& t, bool tabh);

// Fills ct for t and returns t with its values wrapped in column tags,
// normalised. Fehler when the scheme has more than max_columns columns.
// With measure_only the column table is filled alike and Empty_t returned.
// rows, when given, is a collection of rows of single values of one shape
// whose first row alone is t (and which has t's scheme): the table is
// worked out from t's scheme and rules and measured over all the rows.
struct value_cells;
// cells, when given, are the values of rows (gather_value_rows), measured
// without a walk over the rows.
// how: the writer's choices, kept in ct for the cells.
Types::Tabment colu_tab(colu_table& ct, bool tabh, const Types::Tabment& t, const text_choices& how = {},
                        bool measure_only = false, const Types::Tabment* rows = nullptr,
                        const value_cells* cells = nullptr);
// The column walk of x from column i; values are measured under the same
// format tags as the row writer writes them with.
Types::Tabment colu_tab0(colu_table& ct, bool tabh, int64_t i, const Types::dtd& d,
                         const fmt_opt& fmt, const Types::Tabment& x);
// name_width, colu_width and colu_begin from the numbered column scheme.
void set_arrays(colu_table& ct, const Types::scheme& cs);
// The header pieces text of a numbered column scheme.
std::string string_of_scheme2(const Types::scheme& s);
// The number of leaf names of the scheme of x once the dtd's structure
// names are replaced by their definitions.
int64_t column_count(const Types::Tabment& x, const Types::dtd& d);
// column_count for many Tabments under one dtd. The count of a value or a
// named element depends only on its name, and that of a collection only on
// its symbol and element scheme, so it is worked out once per name and per
// collection scheme.
class column_counter {
 public:
  // Where the dtd's rules are all leaf rules (leaf_rules), every count is
  // read off the scheme of x alone.
  explicit column_counter(const Types::dtd& d) : d_(&d), leaves_(leaf_rules(d)) {}
  // The dtd asked of rules when a count is first worked out, not before;
  // leaves, when given, is asked first whether the rules are leaf rules
  // (rules is then asked only for a scheme that names TABMENT).
  explicit column_counter(std::function<const Types::dtd&()> rules, std::function<bool()> leaves = nullptr)
      : rules_(std::move(rules)), leaves_test_(std::move(leaves)) {}
  int64_t operator()(const Types::Tabment& x);
  // Whether every rule of d but TABMENT's (the whole's) is a scheme of one
  // leaf at most (a name, a base type, MIXE or MIX), none of them TABMENT:
  // the count of a part is then the number of leaves of its scheme, as no
  // name but TABMENT is replaced by more than one leaf. So it is for the
  // rules of a Tabment where tags_hold_leaves.
  static bool leaf_rules(const Types::dtd& d);
  // Whether every tag of t, its collections' elements walked, holds a value
  // or a part of one leaf (a tag over a value), and no tag is TABMENT.
  static bool tags_hold_leaves(const Types::Tabment& t);

 private:
  const Types::dtd& dtd();
  int64_t counted(const Types::Tabment& x);
  const Types::dtd* d_ = nullptr;
  std::function<const Types::dtd&()> rules_;
  std::function<bool()> leaves_test_;
  bool leaves_ = false;
  std::map<std::string, int64_t> by_name_;
  // By symbol and element scheme (held, so that its node stays its own).
  struct coll_count {
    Types::collsym sym;
    Types::scheme elem;
    int64_t n;
  };
  std::vector<coll_count> by_coll_;
  // Under leaf rules: the element scheme of the collection counted last
  // (held, so that its node stays its own) and its count.
  Types::scheme leaf_coll_;
  int64_t leaf_coll_n_ = -1;
};
// ------------------------------------ rows beside a collection of rows

// A collection of rows (a list, a set's or a bag's tree) whose rows are one
// or more single values followed by one collection of rows of single values
// (a gib of keys with the rows of each key as a list). The column walk would
// tag every value with its column and the cursors write the tagged rows a
// line at a time, the keys blank below their first line; these rows are
// measured and written from their values instead.
struct nested_rows {
  const Types::Tabment* table = nullptr;  // what colu_tab would be given
  size_t keys = 0;                         // single values before the inner rows
  size_t inner = 0;                        // values of an inner row
  // Per row its keys, then the values of its inner rows, in the order they
  // are written; and per row the number of its inner rows.
  std::vector<const Types::value*> cells;
  std::vector<size_t> lines;
  // Every text written as it is (not in quotes) counts a character a byte.
  bool texts_of_bytes = false;
};
// The plan: t (without its top tag, as colu_tab takes it) is a collection
// whose first row has that form; nothing otherwise.
std::optional<nested_rows> nested_rows_plan(const Types::Tabment& t, bool tabh);
// Fills ct as colu_tab (ct, tabh, *plan.table, how) does and gathers the
// rows' values into plan; false (ct to be filled anew) where a row has
// another form, a column holds decimals or ratios beside other values or a
// bar, or the blank of a row's shown keys would not stay before the next
// row (the cursors would then write the rows in another order).
bool colu_tab_nested(colu_table& ct, bool tabh, nested_rows& plan, const text_choices& how);
// The rows' lines, as append_tabstr writes those of the tagged table.
void append_nested_rows(std::string& out, colu_table& ct, const nested_rows& rows);

// Whether a collection of element scheme s is written into one cell.
bool is_horizontal(bool tabh, const Types::scheme& s);

// ------------------------------------------------ rows of single values

// A collection whose elements are rows of single values, all of one shape
// (Types_util::rows_of_single_values): every row then gives the rules and the
// columns the first one gives.
bool rows_of_single_values(const Types::Tabment& t);
// The collection below the tags of t that only group it (a tag above a
// collection, or above such a tag), when it holds rows of single values;
// null for any other t.
const Types::Tabment* value_rows_under_tags(const Types::Tabment& t);
// The collection below the tags of t that only group it, whatever its
// rows; null where there is none.
const Types::Tabment* rows_under_tags(const Types::Tabment& t);
// The values of rows of single values held in a tree, row by row in the
// order the tab form writes the rows (ascending), gathered in the one walk
// that checks the rows: measuring and writing them then read the values
// alone, not the tree's and the rows' nodes again.
struct value_cells {
  size_t columns = 0;
  std::vector<const Types::value*> values;
  // Where set, the values are not held (values stays empty): each call
  // walks the rows again and hands f their values a run of whole rows at a
  // time, in the order of the rows; `rows` rows in all. Too many rows to
  // hold every value beside the table are measured and written so.
  using run = std::vector<const Types::value*>;
  std::function<void(const std::function<void(const run&)>& f)> walk;
  size_t rows = 0;
};
// The cells of t where it holds rows of single values (as
// rows_of_single_values tells) in a tree of a symbol other than Set_minus
// and Bag_minus, and has at most `most` cells; nothing otherwise.
std::optional<value_cells> gather_value_rows(const Types::Tabment& t, size_t most);
// The rows of cells, as append_rows_of_values writes the rows they were
// gathered from, after the column table measured them.
void append_value_cells(std::string& out, colu_table& ct, const value_cells& cells);
// Whether a walk that gives every element of contents c back as it is
// keeps their form under the symbol s (Tab_oper's map_contents): a list of
// a symbol other than a set or a bag, a tree of a symbol other than a list.
bool contents_keep_form(Types::collsym s, const Types::tabc& c);
// The first element of contents c (Types_util::tabc_first), made alone
// where c is a tree made on first use and not made yet.
Types::Tabment first_row(const Types::tabc& c);
// The collection rows with its first element only.
Types::Tabment first_row_only(const Types::Tabment& rows);
// Scheme_util::dtd_t (t, no_ftags) of a Tabment that is such rows under tags
// (rows being that collection's node): read from the first row only, when
// the tags of a row have distinct names (every row then repeats the rules of
// the first one); from all of t otherwise.
Types::dtd dtd_of_value_rows(const Types::Tabment& t, const Types::Tabment& rows, bool no_ftags = true);

// ---------------------------------------------------- cell texts, widths

// The text of a value under the format option fmt (null: none), as
// Types_util::get_string_by_fmt_opt gives it; with exact_decimals, a float
// under no format tag with its every digit (text_choices).
std::string value_text(const fmt_opt& fmt, const Types::value& v, bool exact_decimals);

// The text of a value on a record line of the hierarchical sequence text
// (forms hsq and hsqh), as its reader takes it back: an empty text or word
// is "" (a lone _ stands for an empty optional); a text with a blank, one
// that begins with a double quote and the text _ stand in double quotes,
// their double quotes doubled; other values as value_text writes them.
std::string record_value_text(const fmt_opt& fmt, const Types::value& v, bool exact_decimals);
// Whether a text or word stands in a record's line as it is (else quoted).
bool stands_bare(const std::string& s);
// Appends record_value_text (nullptr, v, exact_decimals) to out.
void append_record_value(std::string& out, const Types::value& v, bool exact_decimals);
// Appends the text of v under no format tag, as
// Types_util::get_string_by_fmt_opt (nullptr, v) gives it (the display's
// digits of a float).
void append_plain_text(std::string& out, const Types::value& v);
// Appends string_of_value2's text to out; answers its length in characters.
// bytes_are_chars: a text written as it is is known to count a character
// a byte (its length is its size).
int64_t append_value2(std::string& out, const colu_table& ct, int64_t col, const fmt_opt& fmt,
                      const Types::value& v, bool bytes_are_chars = false);
std::string string_of_value2(const colu_table& ct, int64_t col, const fmt_opt& fmt,
                             const Types::value& v);
int64_t length_v2(const colu_table& ct, int64_t col, const fmt_opt& fmt, const Types::value& v);
int64_t length_int(const fmt_opt& fmt, const Types::value& n);
int64_t length_float1(const fmt_opt& fmt, const Types::value& f);
int64_t length_float2(const fmt_opt& fmt, const Types::value& f);
int64_t length_ratio1(const fmt_opt& fmt, const Types::value& r);
int64_t length_ratio2(const fmt_opt& fmt, const Types::value& r);
int64_t length_v(const fmt_opt& fmt, const Types::value& v);
width_pair max2(const width_pair& a, const width_pair& b);
width_pair max2s(const std::string& name, const Types::tabc& c);
// The text of a value under the format tags that wrap it; Fehler
// "format_string_of_tbt *" for anything but a value under tags.
std::string format_string_of_tbt(const Types::Tabment& t, bool exact_decimals = false);
// The text of an element of a collection written into one cell ("tabh"):
// its value as a word, or, for a text with blanks or tabs (or one that
// begins with a double quote), the text in double quotes with its double
// quotes doubled, so that the reader takes it back as one element; how:
// the writer's choices for its cells.
std::string horizontal_element(const Types::Tabment& e, const text_choices& how);
// The text of a tuple of values: values joined by ";", "_" for an empty
// text, texts with a blank quoted. Fehler "tupel not defined ".
std::string tupel(const Types::Tabment& t, const fmt_opt& fmt = nullptr, bool exact_decimals = false);
// Whether the row writer has a further row to write for t.
bool more_rows(bool tabh, const Types::Tabment& t);
std::string tbt2string(const Types::Tabment& t);
std::string string_begin(const std::string& s, char c);
std::string string_rest(const std::string& s);
std::string spaces(int64_t n);

}  // namespace Tabment2table
