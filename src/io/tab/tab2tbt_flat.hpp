// The one-pass reader of the commonest table text: a collection of rows of
// single named values ("NAME,CITY,SIZE l", "KEY l"). The general reader cuts
// every row into cells, feeds it level by level into a table under
// construction, takes the column numbers off and types every cell in a
// second walk; for this form all of that comes to one typed row per line,
// which this reader builds straight away, each cell's text read once.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/types/types.hpp"
#include "io/formats.hpp"
#include "io/text/tab2tbt_text.hpp"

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
// request: where given, what the statement after the read asks of the rows
// (see Formats::row_request): rows dropped by its test after their cells
// are typed (so what is known of the columns is that of every row), rows
// taken by their texts before. Nothing where the request is withdrawn.
// rest: where given (under a row test only), the body continues in the file
// beyond its head and its rows are read a piece at a time (see read_meta).
// at: the place of the scheme line, where a line that is not UTF-8 is
// refused at its own line, in the words of the general reader.
class file_pieces;
std::optional<Types::Tabment> read(const Types::scheme& s, const std::string& z, std::string_view body,
                                   bool* symbol_given = nullptr, Formats::row_request* request = nullptr,
                                   file_pieces* rest = nullptr, const text::place* at = nullptr);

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

// Whether the rules of structures are of the kind the one-pass readings
// take (no cycle, no ".." names, no any-collections).
bool meta_rules_readable(const Types::dtd& target);

// The base type of each column: the rules' names want are the scheme line's
// names have, in the same order, each once, none of the names taken, none
// "MIXE", each a base type or a name whose rule in d is one (and that has
// no rule of structures in target); otherwise nothing.
std::optional<std::vector<std::string>> meta_column_types(const std::vector<Types::scheme>& want,
                                                          const std::vector<Types::scheme>& have,
                                                          const std::vector<std::string>& taken,
                                                          const Types::dtd& d, const Types::dtd& target);

// The plan when the rules d (target: its rules of structures) describe that
// form for the scheme line's scheme s; otherwise nothing.
std::optional<meta_plan> meta_plan_of(const Types::scheme& s, bool tabh, const Types::dtd& d,
                                      const Types::dtd& target);

// A table file, opened once for the statement that reads it: a large one
// read in pieces, its head first (for its META block and scheme line), then
// the rest of its lines a piece at a time; any one whole, from the same
// open file, where it is not read in pieces or the reading in pieces gives
// up. A file of at most keep_at_most bytes is read once: what the pieces
// read is kept, and the whole text is that and the rest of the file. A
// larger one is read a piece at a time into one buffer used again, so that
// a statement that keeps few of its rows never holds its whole text (its
// peak stays flat however long the file); where such a reading gives up
// after its rows began, the whole text is read from the first byte.
class file_pieces {
 public:
  // The size of the head and of each further piece.
  static constexpr size_t piece = size_t{1} << 16;
  static constexpr size_t keep_at_most = size_t{16} << 20;

  // The file of the name (inside the working directory), its head read
  // where it is large; none for one that cannot be opened (the whole read
  // then reports why).
  static std::optional<file_pieces> open(const std::string& name);
  // Whether the file is large enough to be read in pieces.
  bool large() const { return !head_.empty(); }
  // The file's whole text, read from its start: Sys_error naming the file
  // where it cannot be read.
  std::string whole();
  file_pieces(file_pieces&& o) noexcept;
  file_pieces& operator=(file_pieces&&) = delete;
  file_pieces(const file_pieces&) = delete;
  ~file_pieces();

  // The file's first bytes.
  const std::string& head() const { return head_; }

  // What a text holds: its line ends and whether it is all ASCII.
  struct survey {
    size_t lines = 0;
    bool ascii = true;
  };
  // The file's size when it was opened (read in pieces).
  size_t size() const { return size_; }

  // Appends the next piece of the file after the head and the pieces
  // before it to buf (as it is: the reader takes the carriage returns
  // out): false at the end of the file (or when it cannot be read: the
  // reader then gives the text up).
  bool next(std::string& buf);
  // A piece could not be read.
  bool failed() const { return failed_; }

  // The reading of rows has begun (a row test may have seen some).
  bool rows_begun() const { return rows_begun_; }
  void note_rows_begun() { rows_begun_ = true; }

 private:
  file_pieces(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  int fd_;
  std::string name_;
  std::string head_;
  // Every byte read so far, the head first (kept_size_ of them), in room
  // for the whole file taken when it is opened: the pieces are read into
  // it, no byte of it set before.
  std::unique_ptr<char[]> kept_;
  size_t kept_size_ = 0;
  size_t kept_room_ = 0;
  size_t size_ = 0;
  size_t offset_ = 0;    // where the next piece begins
  bool keeping_ = false;  // kept_ holds every byte read (a file of at most keep_at_most)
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
// request: as for read; a test reads only the columns it names first, a
// maker extends the rows of a list, or of a set or bag whose lines are
// sorted (the set or bag of extended rows is then the tree of inserting
// them in ascending order, as a map over the rows in order makes it); under
// a test as well, each row then extended before it is tested, every column
// typed. Where the maker declines a row, the rows are made as read without
// it.
std::optional<Types::Tabment> read_meta(const meta_plan& p, const std::string& z, std::string_view body,
                                        std::string* text = nullptr, file_pieces* rest = nullptr,
                                        Formats::row_request* request = nullptr,
                                        const Tab2tbt::text::place* at = nullptr);

// Rows read in one pass by another reader (the .hsq reader), under the plan
// p: each row its cells, in the plan's column order, each cell typed as its
// column's base type and tagged by its column's name (bare under a base
// type name), the rows in line order. The table shaped by the rules as
// read_meta shapes the rows it reads. Not empty. made: the element scheme of
// rows a maker extended (a list's), known as rows of single values where
// facts says so (coll_facts).
Types::Tabment shape_meta_rows(const meta_plan& p, std::vector<Types::Tabment> rows,
                               const std::optional<Types::scheme>& made = std::nullopt, uint8_t facts = 0);

// The rows a row maker extended, made again of their first width cells
// (the maker declined a later row): a row of one cell becomes that cell
// where one_bare says the rows of one column are held bare.
void without_new_cells(std::vector<Types::Tabment>& rows, size_t width, bool one_bare = false);

}  // namespace Tab2tbt::flat
