// The CSV import: CSV text or a .csv file to the Tabment that programs see,
// a List of one tuple per data row whose components are the cells tagged
// with their column's header name.
//
// The steps: the text or file is cut into rows of field texts (`csv_rows`);
// the first row names the columns (`csv_matrix`: normalised header names
// and a rectangular array of cells in UTF-8); every column gets the first
// type of BOOL, ZAHL, PZAHL, WORT, TEXT that all its cells read as, and a
// numeric column with empty cells becomes optional: its cells are S1
// collections, empty exactly where the cell was empty.
//
// Both inputs follow RFC 4180: a field may be quoted with double quotes,
// holding separators, line ends and doubled quotes; rows end with LF, CR LF
// or CR; blank lines are skipped. CSV text finds its separator in its first
// line (";" before ",", else one cell per line); .csv files are read with
// ";" through libcsv.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Ocsv {

using csv_row = std::vector<std::string>;
using csv_rows = std::vector<csv_row>;

struct csv_matrix {
  std::vector<std::string> names;
  std::vector<csv_row> cells;  // every row as long as names
};

// No separator: every line is one cell.
inline constexpr char no_separator = '#';

// ------------------------------------------------------- text to matrix

// The separator of a CSV text by its first line, quoted fields not looked
// into: ";" if it holds one, else "," if it holds one, else no_separator.
char separator_of(const std::string& text);
// The rows of a CSV text, cut at the separator (none for no_separator);
// cells outside quotes are trimmed of blanks, tabs and line ends.
csv_rows double_split(const std::string& text, char sep);
// The rows of a CSV file's content as libcsv reads them with ";" as
// separator, and without the blank rows at its end.
csv_rows file_rows(const std::string& content);
// The matrix of rows: a first row whose first cell is empty is dropped, the
// next row is the header. Fehler "{csv_to_matrix0}[ocsv] ..." naming the
// line of a data row with more cells than the header.
csv_matrix csv_to_matrix0(csv_rows rows);
// The rows of a .csv file; Fehler for a file without a non-blank row.
csv_rows csv_file_rows(const std::string& name);
// The matrix of a .csv file.
csv_matrix csv_to_matrix(const std::string& name);

// A header cell as a name: letters and digits stay (a digit in first place
// gets "_" before it), "," and "|" go, the Latin-1 umlauts become ae, oe,
// ue, Ae, Oe, Ue, every other byte "_".
std::string norm_header_string(const std::string& s);
// Blanks, tabs and line feeds dropped, "," made ".".
std::string norm_float(const std::string& s);

// ----------------------------------------------------------- cell readings

// The readings of a non-empty cell; each fails (Failure) where its is_ form
// answers false. An empty cell is no BOOL and is empty for the others.
bool get_bool(const std::string& s);
Strint::t get_int(const std::string& s);
double get_float(const std::string& s);
std::string get_wort(const std::string& s);
bool is_bool(const std::string& s);
bool is_int(const std::string& s);
bool is_float(const std::string& s);
bool is_wort(const std::string& s);

// Empty_s for no name, Inj of one name, else the Tuple_s of their Inj.
Types::scheme scheme_of_names(const std::vector<std::string>& names);

// ------------------------------------------------------- matrix to Tabment

Types::Tabment tabment_of_matrix(const csv_matrix& m);

// ------------------------------------------------------------ entry points

// CSV text (an inline literal): the Tabment, untagged. A single line is a
// header without rows; a text of blanks gives Empty_t.
Types::Tabment tabment_of_csv1(const std::string& text);
// A .csv file: Tag0 of the name without its last four characters (".csv")
// in upper case.
Types::Tabment tabment_of_csv(const std::string& name);
// The same, untagged.
Types::Tabment tabment_of_csv0(const std::string& name);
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
