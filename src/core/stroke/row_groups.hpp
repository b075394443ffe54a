// The gib's one-pass grouping of rows by key columns into any aggregate of
// the language but the count in strokes: counts, sums, averages, maxima,
// minima, products, `or2`, `&&` and the statistics (median, variance, mean
// deviation, linear regression) of columns (`gib (C, N, D, H) m
// N := C ! ++1 D := A ! ++: H := A ! max`), or of every row into one
// element where the gib has no key (`gib S S := A ! ++`): one key index
// (keys by the identity of their values) and one key order, fed rows as a
// file's reader reads them (their cells, or only their texts) or the rows
// of a table, and the answer the gib gives over them built from the groups,
// never from the rows.
//
// A gib into a set that groups the rows by its key columns meets each
// key's element at its first row and merges every row of the key into it;
// the set is then ordered, so its shape and order follow from the elements
// alone: per key one element (the key's cells of its first row, then each
// aggregate as the merge folds it from its start value, rows in their
// order, and as the gib finishes it), in the order of the keys (which come
// first in the element), the tree that of adding them in ascending order.
// A gib without keys gives that one element (its one column alone where it
// has one); a gib of keys alone, the set of the keys (each its one cell
// where the set is of one column). A set of one such set (`gib (K, (Q) m)
// m`, whose element is the set of the tuples of K and Q) holds it as its
// one element. Into an ascending set whose element is outer keys followed
// by an ascending set of inner keys and aggregates (`(K, (Q, (P, S) m) m)
// m`), the rows are grouped by all the keys at once; the groups in order,
// cut into runs of equal outer keys, give per run one element: the outer
// keys of its first row and the set of its groups' inner cells, each set in
// the shape of adding its elements in ascending order. Outer keys equal but
// not identical give up as keys do. The rows are counted by key and their values merged aside:
// sums of integers and ratios exactly (integers beyond the machine's read
// from a text into one wide sum), decimals in the order the merge adds
// them; a maximum or minimum is the running pick of the merge (the value
// before it kept only where it is strictly greater, or strictly less); a
// product multiplies decimals in the merge's order; a statistic keeps its
// numbers and works its value out once. A bag's lines, which the bag merges
// in its own order, give up on any aggregate of decimals (and on every
// statistic); an aggregate other than a sum gives up on anything but
// integers and decimals (`or2` and `&&`: truth values), a maximum, minimum,
// product or statistic on NaN, a statistic that has no value for a key.
// Keys are of identical values (keys the gib takes as equal but not
// identical make the grouping give up: texts equal but for case, -0.0 beside
// 0.0; a key of NaN too, which the order of the keys does not place). A set's rows must come in its
// order, each above the one before (so none comes twice, as the set would
// hold it once).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/stroke/driver_par.hpp"
#include "core/types/types.hpp"

namespace Stroke {

// The integer of a text written plainly: digits without a leading zero,
// a minus sign before any but 0, at most 18 digits (what the typing of a
// cell reads as that integer, held in a machine word); nothing for any
// other text.
std::optional<int64_t> plain_int(std::string_view s);
// The decimal of a text of digits around one point, with a minus sign or
// none (what the typing of a cell as a decimal reads: the nearest double);
// nothing for any other text, or one beyond the doubles' range.
std::optional<double> plain_decimal(std::string_view s);

// A number of a row worked out aside, not read from a cell of the file (a
// computed column's): an integer held in a machine word, or a decimal.
struct row_number {
  bool decimal = false;
  int64_t i = 0;
  double f = 0.0;
};

// The gib as the grouping of the rows by key columns: per target column
// its name, its role and, for an aggregate, the column of the rows it
// aggregates. The keys come first, each column a name of its own in upper
// case, at least one aggregate (or none, in a set of the rows' keys); a
// target that is no set has no key.
struct group_plan {
  enum class role : uint8_t { key, sum, count, average, max, min, prod, ex, all, median, variance, mad, linreg };
  std::vector<std::string> columns;
  std::vector<role> roles;
  std::vector<std::string> of;
  // The target is a set of the tuple of the columns; else the tuple itself
  // (or its one column): the one element of a gib without keys.
  bool set = true;
  // A set whose element is its one column alone (no tuple around it): a
  // gib without keys into a set of that column.
  bool single = false;
  // The set is a descending one (its elements in the descending order of
  // their keys).
  bool descending = false;
  // A set nested in each element (0: none): the element is the first
  // `outer` columns, all keys, then one ascending set (its last part) of
  // the tuples of the columns after them, inner keys first (or of their one
  // column alone: inner_single). The rows are grouped by all the keys; the
  // groups of one outer key make its inner set.
  size_t outer = 0;
  bool inner_single = false;
  // The sets around the set of the groups, outermost first (a set of one
  // set: the target's element is a set, of which the rows make one).
  std::vector<Types::collsym> wraps;
};

// The role of a column aggregated by a (its name in the list of a in the
// gib's parameter record; `++1` counts), or nothing for one the grouping
// does not take.
std::optional<group_plan::role> role_of(Syntax_util::agg a);

// The columns of the gib into the rules d, all keys (the roles of the
// aggregates are then given): one rule, a set of a tuple of names of their
// own in upper case, none a base type (or, for a gib without keys, such a
// tuple or one such name alone, or a set of one such name); a descending set
// as well; or an ascending set of a tuple of such names followed by one
// ascending set of a tuple of such names (or of one name); nothing for any
// other target.
std::optional<group_plan> group_columns(const Types::dtd& d);
// The plan with its roles given, where it is one the grouping takes: the
// keys first (the elements are then in the order of their keys whatever
// their aggregates), at least one aggregate (or keys alone, into a set), no
// key where the target is no set, a column aggregated no target column of another role (unless a sum
// of itself); where a set is nested, every outer column a key and at least
// one inner key.
std::optional<group_plan> keys_first(group_plan g);

// The plan of the gib of the parameter record p into the rules d over the
// rows of a table (each aggregate a column of the rows of its own name), or
// nothing for any other gib.
std::optional<group_plan> group_plan_of(const par& p, const Types::dtd& d);

class row_groups {
 public:
  explicit row_groups(group_plan p);
  ~row_groups();
  row_groups(const row_groups&) = delete;
  row_groups& operator=(const row_groups&) = delete;

  // Counts the row of these cells (named values, in the file's column
  // order); false: the row is not kept. Once a row is of another form every
  // row is kept and the groups give up (spoiled). sym: the symbol of the
  // collection the rows go into (nothing where the reader has not told it).
  bool take(std::span<const Types::Tabment> cells, std::optional<Types::collsym> sym);
  // Whether the cells of the column of this name are read (asked once per
  // column, in the file's order, before the first row; the cells of the
  // others may come empty): the keys, the columns aggregated, and every
  // name the grouping must see to know the rows' form (a column of the
  // target, a name with a lower-case letter, a name met before); every
  // column of a set, whose rows are compared whole. sym: the collection
  // read, where the reader has told it.
  bool reads(const std::string& name, std::optional<Types::collsym> sym);
  // Whether the row of these texts (a row after the first) is counted as it
  // stands. types: the base type each column's texts are typed as (empty:
  // as their texts suggest, for a table without META rules).
  // As suggested: where every column of the rows is a key or a column summed
  // or averaged, each summed cell an integer written plainly (typed as that
  // integer), and the key's texts met before (or their cells typed here as
  // the reader types them).
  // By types (each text fitting its column's type): where the rows are no
  // set's, each summed or averaged text an integer written plainly under
  // ZAHL or a decimal of digits around one point under PZAHL, each key's
  // text an integer written plainly under ZAHL, digits around one point
  // under PZAHL or any text under WORT and TEXT, and the key met before (a
  // new key's row is typed and taken).
  bool take_texts(const std::vector<std::string_view>& texts, const std::vector<std::string>& types = {});
  // As take_texts by types, for rows whose cells are those of the texts
  // followed by the cells of columns computed from them (a statement before
  // the gib extends the rows as they are read): added, the computed cells'
  // numbers, in their order (a key among them by the identity of the cell
  // of that number). A decimal where a bag's rows admit integers alone, or
  // a key of NaN, leaves the row to take.
  bool take_texts(const std::vector<std::string_view>& texts, const std::vector<std::string>& types,
                  std::span<const row_number> added);
  bool spoiled() const;

  // After the last row: whether the groups give the gib's answer; false
  // where they give up.
  bool settle();
  // The gib's answer over every row counted (after settle).
  Types::Tabment finish();

  // The gib's answer over the rows of the collection t (under tags that
  // only group), where the plan of p and d takes the gib and the groups do
  // not give up; nothing otherwise.
  static std::optional<Types::Tabment> over_table(const Types::Tabment& t, const par& p, const Types::dtd& d);

 private:
  class impl;
  std::unique_ptr<impl> impl_;
};

}  // namespace Stroke
