// The one-pass reader of the commonest table text: a collection of rows of
// single named values ("NAME,CITY,SIZE l", "KEY l"). The general reader cuts
// every row into cells, feeds it level by level into a table under
// construction, takes the column numbers off and types every cell in a
// second walk; for this form all of that comes to one typed row per line,
// which this reader builds straight away, each cell's text read once.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/types/types.hpp"

namespace Tab2tbt::flat {

// Whether the scheme line's scheme is of the form this reader takes.
bool takes(const Types::scheme& s, bool tabh);

// The rows of the body (which starts with the line end of the scheme line) as
// the general reader types them without META rules, before the collection
// symbols of the scheme are given: the list of the rows, in line order, with
// the element scheme the typing gives it. Nothing for a body without rows;
// the general reader answers that case. z is the trimmed scheme line.
// symbol_given: where given, a set or bag of the scheme whose columns are
// all named by names of their own comes with the scheme's symbol already,
// as giving it the symbols makes it (the rows in line order), and
// *symbol_given is set.
std::optional<Types::Tabment> read(const Types::scheme& s, const std::string& z, std::string_view body,
                                   bool* symbol_given = nullptr);

// The same form under META rules that give the table as a collection of
// rows of single values of base types, the columns of the scheme line in
// the rules' order: what the reading needs of the rules.
struct meta_plan {
  Types::scheme line;              // the scheme line's scheme
  std::vector<std::string> tags;   // the names from TABMENT down to the collection
  Types::collsym sym = Types::List;
  Types::scheme elem;              // the element scheme of the rules
  std::string row_tag;             // the name of the rows, when they have one
  std::vector<std::string> types;  // each column's base type
};

// The plan when the rules d (target: its rules of structures) describe that
// form for the scheme line's scheme s; otherwise nothing.
std::optional<meta_plan> meta_plan_of(const Types::scheme& s, bool tabh, const Types::dtd& d,
                                      const Types::dtd& target);

// The table, typed and shaped by the rules, as the general reader gives it.
// Nothing where this reader might answer differently: no rows, an empty
// cell, a cell that does not fit its type or a line that is not UTF-8; the
// general reader then reads the text (and reports its failure).
// text: the text that body is part of, let go of once every row is read and
// before the rows are gathered (a set's tree then grows without it); from
// then on a failure is no longer one the general reader could answer.
std::optional<Types::Tabment> read_meta(const meta_plan& p, const std::string& z, std::string_view body,
                                        std::string* text = nullptr);

// A test of the rows that read and read_meta keep, for a reader of the
// table that needs only some of them: it is asked for every row (the row's
// cells, typed and tagged, in the scheme line's order, as the rows come)
// and a row it answers false for is not kept, except the first, which is
// always kept, so that the table's scheme and rules stay those of the whole
// text; what the reader knows of the columns is that of every row. While a
// scope lives, the reads of its thread use its test; the other readers and
// the general reader keep every row. used(): a table was read with the
// test (else the table read has every row). symbol(): the symbol of the
// collection the rows go into, told before the first row is tested (a test
// that counts rows must know whether equal rows are one).
using row_test = std::function<bool(const std::vector<Types::Tabment>& cells)>;
class row_test_scope {
 public:
  explicit row_test_scope(const row_test& t);
  ~row_test_scope();
  row_test_scope(const row_test_scope&) = delete;
  row_test_scope& operator=(const row_test_scope&) = delete;

  const row_test& test() const { return test_; }
  bool used() const { return used_; }
  void note_used() { used_ = true; }
  std::optional<Types::collsym> symbol() const { return symbol_; }
  void note_symbol(Types::collsym c) { symbol_ = c; }

 private:
  const row_test& test_;
  row_test_scope* before_;
  bool used_ = false;
  std::optional<Types::collsym> symbol_;
};

// Rows read in one pass by another reader (the .hsq reader), under the plan
// p: each row its cells, in the plan's column order, each cell typed as its
// column's base type and tagged by its column's name (bare under a base
// type name), the rows in line order. The table shaped by the rules as
// read_meta shapes the rows it reads. Not empty.
Types::Tabment shape_meta_rows(const meta_plan& p, std::vector<Types::Tabment> rows);

// The table reader without its one-pass paths: every text through the
// general reader (for comparing both).
Types::Tabment general_t(const std::string& fname, const std::string& text, bool tabh);

}  // namespace Tab2tbt::flat
