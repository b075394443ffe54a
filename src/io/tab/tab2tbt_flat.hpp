// The one-pass reader of the commonest table text: a collection of rows of
// single named values ("NAME,CITY,SIZE l", "KEY l"). The general reader cuts
// every row into cells, feeds it level by level into a table under
// construction, takes the column numbers off and types every cell in a
// second walk; for this form all of that comes to one typed row per line,
// which this reader builds straight away, each cell's text read once.
#pragma once

#include <cstddef>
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

// A large table file read in pieces: its head first (for its META block
// and scheme line), then the rest of its lines a piece at a time into one
// buffer used again, so that the whole text is never held. Touching memory
// for the first time is the dearest part of reading a file whose rows are
// mostly dropped or typed into shared cells.
class file_pieces {
 public:
  // The size of the head and of each further piece.
  static constexpr size_t piece = size_t{1} << 16;

  // The pieces of the file of the name (inside the working directory), or
  // none for a file of at most a few pieces, or one that cannot be opened
  // (the whole read then reports that).
  static std::optional<file_pieces> open(const std::string& name);
  file_pieces(file_pieces&& o) noexcept;
  file_pieces& operator=(file_pieces&&) = delete;
  file_pieces(const file_pieces&) = delete;
  ~file_pieces();

  // The file's first bytes.
  const std::string& head() const { return head_; }

  // What the text from the byte `from` to the end holds, as the whole read
  // sees it (a line end added at the end): its line ends and whether it is
  // all ASCII. False where the file holds a carriage return (which the whole
  // read takes out of every line) or cannot be read to its end.
  struct survey {
    size_t lines = 0;
    bool ascii = true;
  };
  bool surveyed(size_t from, survey& out);

  // Appends the next piece of the file after the head and the pieces
  // before it to buf: false at the end of the file (or when it cannot be
  // read: the reader then gives the text up).
  bool next(std::string& buf);
  // A piece could not be read.
  bool failed() const { return failed_; }

  // The reading of rows has begun (a row test may have seen some).
  bool rows_begun() const { return rows_begun_; }
  void note_rows_begun() { rows_begun_ = true; }

 private:
  explicit file_pieces(int fd) : fd_(fd) {}
  int fd_;
  std::string head_;
  size_t offset_ = 0;    // where the next piece begins
  bool rows_begun_ = false;
  bool failed_ = false;
};

// The table, typed and shaped by the rules, as the general reader gives it.
// Nothing where this reader might answer differently: no rows, an empty
// cell, a cell that does not fit its type or a line that is not UTF-8; the
// general reader then reads the text (and reports its failure).
// text: the text that body is part of, let go of once every row is read and
// before the rows are gathered (a set's tree then grows without it); from
// then on a failure is no longer one the general reader could answer.
// rest: where given, the body continues in the file beyond its head (body
// is the part of the head after the scheme line), and its rows are read a
// piece at a time.
std::optional<Types::Tabment> read_meta(const meta_plan& p, const std::string& z, std::string_view body,
                                        std::string* text = nullptr, file_pieces* rest = nullptr);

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
// reads: where given, the names of the columns the test reads; a reader
// under META rules may then hand it the cells of the other columns as
// empty Tabments, and type them only for the rows it keeps (what it knows
// of the columns stays that of every row).
// texts (take_texts): where given, asked first for each row after the
// first of a table read without META rules, with the texts of its cells
// (trimmed, none in double quotes, in the scheme line's order): a row it
// answers true for is taken by it as it stands, neither typed, tested nor
// kept. Only a test that knows what the typing of those texts gives, and
// that it tells the reader nothing of the columns that other rows have not
// told it, may take a row.
using row_test = std::function<bool(const std::vector<Types::Tabment>& cells)>;
using column_names = std::function<bool(const std::string& name)>;
using row_texts = std::function<bool(const std::vector<std::string_view>& texts)>;
class row_test_scope {
 public:
  explicit row_test_scope(const row_test& t, column_names reads = nullptr);
  ~row_test_scope();
  row_test_scope(const row_test_scope&) = delete;
  row_test_scope& operator=(const row_test_scope&) = delete;

  const row_test& test() const { return test_; }
  const column_names& reads() const { return reads_; }
  const row_texts& texts() const { return texts_; }
  void take_texts(row_texts t) { texts_ = std::move(t); }
  bool used() const { return used_; }
  void note_used() { used_ = true; }
  std::optional<Types::collsym> symbol() const { return symbol_; }
  void note_symbol(Types::collsym c) { symbol_ = c; }

 private:
  const row_test& test_;
  column_names reads_;
  row_texts texts_;
  row_test_scope* before_;
  bool used_ = false;
  std::optional<Types::collsym> symbol_;
};

// A maker of further cells for the rows that read_meta keeps, for a reader
// of the table that extends every row by computed columns: the rows are
// then made once, already extended. While a scope lives, the reads under
// META rules of its thread (and no others) ask it for every row (the row's
// cells, typed and tagged, in the scheme line's order, as the rows come),
// where the rows are a list, or a set or bag whose lines the reader sorts,
// and no row test is in use. The new cells must follow from the row's own
// (a set keeps one of equal rows, compared with them). The set or bag of
// extended rows is then the tree of inserting them in ascending order (as
// a map over the rows in order makes it), not the reader's own balanced
// tree. Where the maker declines a row, no further row is extended and the
// rows extended so far are made as read again: the table is then the one
// read without a maker. used(): the table read has the extended rows.
class row_maker {
 public:
  virtual ~row_maker() = default;
  // Before the first row is kept: the collection the rows go into, its
  // element scheme as read and the first row's cells. False: no row is
  // extended.
  virtual bool start(Types::collsym sym, const Types::scheme& elem, const std::vector<Types::Tabment>& cells) = 0;
  // Appends the row's new cells to cells: false where it cannot.
  virtual bool extend(std::vector<Types::Tabment>& cells) = 0;
  // The element scheme of the extended rows.
  virtual Types::scheme elem() const = 0;
};
class row_maker_scope {
 public:
  explicit row_maker_scope(row_maker& m);
  ~row_maker_scope();
  row_maker_scope(const row_maker_scope&) = delete;
  row_maker_scope& operator=(const row_maker_scope&) = delete;

  row_maker& maker() const { return maker_; }
  bool used() const { return used_; }
  void note_used(bool u) { used_ = u; }

 private:
  row_maker& maker_;
  row_maker_scope* before_;
  bool used_ = false;
};

// Rows read in one pass by another reader (the .hsq reader), under the plan
// p: each row its cells, in the plan's column order, each cell typed as its
// column's base type and tagged by its column's name (bare under a base
// type name), the rows in line order. The table shaped by the rules as
// read_meta shapes the rows it reads. Not empty.
Types::Tabment shape_meta_rows(const meta_plan& p, std::vector<Types::Tabment> rows);

}  // namespace Tab2tbt::flat
