// The CSV import: CSV text or a .csv file to the Tabment that programs see,
// a List of one tuple per data row whose components are the cells tagged
// with their column's header name in upper case (the name that every
// program sees; the List says so, coll_facts::names_upper).
//
// The steps: the text or file is cut into rows of field texts (`csv_rows`);
// the first row names the columns (`csv_matrix`: normalised header names
// and a rectangular array of cells in UTF-8); every column gets the first
// type of BOOL, ZAHL, PZAHL, WORT, TEXT that all its cells read as, and a
// numeric column with empty cells becomes optional: its cells are S1
// collections, empty exactly where the cell was empty.
//
// Both inputs follow RFC 4180: a field may be quoted with double quotes,
// holding separators, line ends and doubled quotes (text after the closing
// quote belongs to the field up to the separator, a quote inside an
// unquoted field is a character of it); rows end with LF, CR LF or CR;
// blank lines are skipped, but for a content of one column (no separator),
// where an empty line is an empty cell (blank lines before the header and
// at the end aside). Both find their separator in their first
// line (";" before ",", the tab where the line holds more tabs than commas,
// else one cell per line); .csv files are read through libcsv. A UTF-8 byte
// order mark at the start is no part of the first name. A number is read in
// decimal notation only: "0x12" and "inf" are texts, and so are digits
// parted by blanks that do not group thousands ("5 162 60"; "1 000,5" is a
// number).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/types/types.hpp"

namespace Formats {
struct row_request;
}

namespace Ocsv {

using csv_row = std::vector<std::string>;
using csv_rows = std::vector<csv_row>;

// The cells of the data rows: as many cells per row as the header has
// names, all texts held in one buffer (a large file's cells cost little more
// than its size).
class csv_cells {
 public:
  csv_cells() = default;
  explicit csv_cells(size_t columns) : k_(columns) {}
  // The rows as given; every row as long as the first (shorter ones padded
  // with empty texts, longer ones cut).
  csv_cells(const csv_rows& rows);  // NOLINT: tests write the rows as lists

  size_t columns() const { return k_; }
  size_t rows() const { return rows_; }
  std::string_view at(size_t row, size_t col) const {
    const size_t i = row * k_ + col;
    const size_t from = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_).substr(from, ends_[i] - from);
  }
  // Appends a row of at most columns() cells, padded with empty texts.
  void add(const std::vector<std::string_view>& row);
  // Keeps the first n rows.
  void truncate(size_t n);
  // Room for cells of about n bytes in all (only address space: pages are
  // taken as they are written).
  void reserve(size_t n) {
    bytes_.reserve(n);
    ends_.reserve(n / 2 + 16);
  }
  csv_rows to_rows() const;

 private:
  size_t k_ = 0;
  size_t rows_ = 0;
  std::string bytes_;
  std::vector<size_t> ends_;  // where every cell ends in bytes_, row by row
};

struct csv_matrix {
  std::vector<std::string> names;
  csv_cells cells;
  // The columns up to the last one that the header names; the columns after
  // it are kept only where a row fills them.
  size_t named = static_cast<size_t>(-1);
};

// The column names of a header row. A header as the csv form writes it
// for a table of rows ("(NAME,;MENGE,;PREIS l)") gives the names in it;
// otherwise every cell is normalised (norm_header_string), and an empty
// cell names its column by its place ("_7"). A name that is a base type
// name, or that an earlier column has, gets a trailing "_"
// (Read_names::outside_names: "Zahl" -> Zahl_; "a;a;A" -> a, a_, A__).
// `named`: the columns up to the last name that is not such a place name.
std::vector<std::string> header_names(const std::vector<std::string_view>& fields, size_t& named);

// No separator: every line is one cell.
inline constexpr char no_separator = '#';

// Takes the fields of one row.
using row_consumer = std::function<void(const std::vector<std::string_view>&)>;

// A .csv file's content as the import takes it: its rows, handed out as
// often as asked for, and its size, without the need to hold the text.
struct csv_content {
  // Hands every row of the content to the consumer, as file_parse does.
  std::function<void(const row_consumer&)> rows;
  // The line ends of the content.
  std::function<size_t()> lines;
  // The line (from 1) where the row of an index (from 0, among the rows
  // handed out) begins, for a failure to name it; the row's place among the
  // rows counted from the header as line 1 where it is not given.
  std::function<size_t(size_t)> line_of_row;
  size_t bytes = 0;
};

// The failure text of a data row with more cells than the header: the
// file (where `name` is given), the line and both counts of cells.
std::string long_row_failure(const std::string* name, size_t line, size_t cells, size_t header);

// ------------------------------------------------------- text to matrix

// The text without a UTF-8 byte order mark at its start.
std::string_view without_bom(std::string_view text);

// The separator of a CSV text by its first line, quoted fields not looked
// into: ";" if it holds one, else the tab if it holds more tabs than
// commas, else "," if it holds one, else no_separator.
char separator_of(const std::string& text);
// The same for the first bytes of a text (all of it when `complete`):
// nothing while they do not yet hold its first line.
std::optional<char> separator_in(std::string_view text, bool complete);
// The rows of a CSV text, cut at the separator (none for no_separator);
// cells outside quotes are trimmed of blanks, tabs and line ends.
csv_rows double_split(const std::string& text, char sep);
// Hands every row of a .csv file's content, as libcsv reads it with the
// separator of its first line (separator_of) unless one is given, to
// `consume`. Fehler naming the file (`name`) and the line of a quote that
// is never closed.
void file_parse(const std::string& content, const row_consumer& consume, const std::string& name = "Datei",
                char separator = 0);
// The line (from 1) of a .csv file's content on which the row of an index
// (from 0, among the rows file_parse hands out) begins; a quoted field may
// hold line ends, and blank lines are no rows.
size_t line_of_row(const std::string& content, size_t row);
// The matrix of a .csv file's content; the first rows and the header as for
// csv_to_matrix0. Fehler naming the file for a content without a non-blank
// row.
csv_matrix file_matrix(const std::string& content, const std::string& name = "Datei");
// The rows of a .csv file's content as libcsv reads them.
csv_rows file_rows(const std::string& content);
// The matrix of rows: the first row is the header (header_names); a first
// row whose first cell is empty is the header only where the next row has
// as many cells (a table with row names: its first column is named "_1"),
// else it is dropped and the next row is the header; cells that are no UTF-8 are read
// as Latin-1; blank rows at the end are dropped; empty cells past the
// header (a separator ending the rows, as the csv output form writes them)
// are no cells.
// Fehler "{csv_to_matrix0}[ocsv] ..." naming the line of a data row with
// more cells than the header (the header is line 1), and how many cells
// each has.
csv_matrix csv_to_matrix0(const csv_rows& rows);
// The matrix of a .csv file of the working directory.
csv_matrix csv_to_matrix(const std::string& name);

// A header cell as a name: letters and digits stay (a digit in first place
// gets "_" before it), "," and "|" go, the Latin-1 umlauts become ae, oe,
// ue, Ae, Oe, Ue, every other byte "_".
std::string norm_header_string(std::string_view s);
// Blanks, tabs and line feeds dropped, "," made ".".
std::string norm_float(std::string_view s);

// ----------------------------------------------------------- cell readings

// The readings of a non-empty cell; each fails (Failure) where its is_ form
// answers false. An empty cell is no BOOL and is empty for the others.
bool get_bool(std::string_view s);
Strint::t get_int(std::string_view s);
double get_float(std::string_view s);
std::string get_wort(std::string_view s);
bool is_bool(std::string_view s);
bool is_int(std::string_view s);
bool is_float(std::string_view s);
bool is_wort(std::string_view s);

// Empty_s for no name, Inj of one name, else the Tuple_s of their Inj.
Types::scheme scheme_of_names(const std::vector<std::string>& names);

// ------------------------------------------------------- matrix to Tabment

// The List of the rows. Equal cells of a column share one node, and so do
// equal rows of a table of one column.
Types::Tabment tabment_of_matrix(const csv_matrix& m);
// tabment_of_matrix of file_matrix, without keeping the cells: the content
// is read twice by libcsv, once to type the columns and once to build.
Types::Tabment tabment_of_file_content(const std::string& content, const std::string& name = "Datei");
// The same for a content handed out row by row. Under a request (see
// Formats::row_request) the rows are fed to it as they are built, once
// the column types they give are known: the request's row test drops the
// rows it answers false for (but the first), its maker extends the rows
// kept, and its test of texts takes a row whose texts type to the cells
// that test expects (integers written plainly in integer columns, words
// without digits in word columns). Where the types found later differ
// from those the rows were built with, or the request is withdrawn, the
// rows are read again as without the request (from the content, which
// hands them out again) and the request is not used.
Types::Tabment tabment_of_content(const csv_content& content, const std::string& name,
                                  Formats::row_request* request = nullptr);
// A .csv file of the working directory, untagged, read in pieces of `piece`
// bytes, each byte of the file once: the bytes read are kept while the
// rows are built, and a second reading of the rows takes them from there
// (a saved answer, read by its scheme, is read whole). Sys_error as
// Util::read_file_inside.
Types::Tabment tabment_of_file(const std::string& name, size_t piece = size_t{1} << 18,
                               Formats::row_request* request = nullptr);
// The bytes this process has read from .csv files so far.
uint64_t file_bytes_read();

// CSV that the csv form wrote (the client's save of a "csv" answer), read by
// its scheme (ocsv_scheme.cpp): a content that begins with a META block
// (meta mode "both") by the block's rules, whose first rule gives the
// nesting and the rules the value types (the header line after the block
// is passed over); a content whose first line is the scheme text that the
// form writes as its header (meta mode "normal", "(NAME,;VORNAMEl l)") by
// that scheme, the columns without a base type typed by their cells.
// Nothing for other contents. Fehler naming the file (`name`), the line and
// the column of a cell that does not read as its type.
std::optional<Types::Tabment> tabment_of_written_content(const std::string& content, const std::string& name);
// Whether tabment_of_written_content reads a content by its scheme, told
// by the content's first bytes, which hold its first line that is not
// blank (or are the whole content).
bool written_content_head(std::string_view head);
// The same for a content that begins with a META block; Fehler otherwise.
Types::Tabment tabment_of_meta_content(const std::string& content, const std::string& name);
// The scheme of a header line as the csv form writes it (its cells, cut at
// ";"): every cell but the last ends in "," (or "(", see correct_sch), and
// together they are a
// scheme text; one cell is a base type name, a name with its collection
// symbol or the root collection in parentheses.
std::optional<Types::scheme> written_header_scheme(const std::vector<std::string_view>& cells);

// ------------------------------------------------------------ entry points

// CSV text (an inline literal): the Tabment, untagged. A single line is a
// header without rows; a text of blanks gives Empty_t.
Types::Tabment tabment_of_csv1(const std::string& text);
// A .csv file: Tag0 of the name without its last four characters (".csv")
// in upper case.
Types::Tabment tabment_of_csv(const std::string& name);
// The same, untagged.
Types::Tabment tabment_of_csv0(const std::string& name);
// tabment_of_csv with the rows fed to the request as they are read (see
// tabment_of_content); a saved answer read by its scheme takes none.
Types::Tabment tabment_of_csv_rows(const std::string& name, Formats::row_request& request);
// The rows as aligned text: every cell padded with blanks to its column's
// width (in characters) plus one, one line per row; Failure "nth" for a
// row shorter than the first.
std::string matrix_to_tabh(const csv_rows& rows);
std::string blancs(int64_t n);

// The separator of a file's first line (as separator_of).
char get_separator(const std::string& name);
bool identify_encoding(const std::string& s);
std::string apply_encoding(bool is_utf8, const std::string& s);

}  // namespace Ocsv
