// Tables as row lists and their transposition: the two splits of a Tabment
// into rows of cells, the row list back as a Tabment, the unification of
// tuples that mix values with collections, and the operators transpose
// (new columns numbered after the first old column) and transpose1 (the
// values of the first old column name the new columns).
//
// A row list is an ordered sequence of rows, each an ordered sequence of
// cells (the operand's own sub-Tabments); rows may differ in length. None of
// these functions changes its argument.
#pragma once

#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Tab_oper {

using row_list = std::vector<std::vector<Types::Tabment>>;

// ------------------------------------------------------------ the splits

// One row per element of a collection (its rows concatenated), a tuple's
// components as one row, a value as a row of itself; alternates and tags
// over structures are looked through. Empty_t gives no rows.
row_list col_split_t(const Types::Tabment& t);
// As col_split_t, but alternates, tagged Tabments and S1 collections are
// cells of their own.
row_list comp_split(const Types::Tabment& t);

// ------------------------------------------------------ rows to Tabment

// One cell: itself; one row: the tuple of its cells; one column: a List of
// the first cells (element scheme of the first); otherwise a List of the
// rows' tuples under their common scheme. Failure "hd" for no rows and for
// an empty later row of a one-column list.
Types::Tabment listlist2tbt_t(const row_list& rows);
// As listlist2tbt_t, but no rows give Empty_t, and a list of tuples takes
// the scheme of the first row and is typed again like a loaded table.
Types::Tabment listlist2tbtAlt_t(const row_list& rows);

// --------------------------------------------------- tuple unification

// In every tuple holding a set, bag or list every component becomes a list
// (a tagged value the one element of one); in every tuple holding an S1
// collection (and no set, bag or list) every component becomes an S1
// collection. With header the first component of a tuple stays as it is.
// Collections have their elements unified and their element scheme
// rewritten alike. Fehler "replace2l *", "replace2s1 *", "replace2l_s *",
// "replace2s1_s *" for components that cannot be converted; Failure "tl" for
// an empty tuple with header.
Types::Tabment unify_tup_t(const Types::Tabment& t, bool header);

// --------------------------------------------------------- transposition

// The row of the first cells of all rows, then the transposition of the
// rests. Longer rows lose their extra cells; Failure "tl" for a row shorter
// than the first.
row_list transpose(const row_list& rows);
// Every row with its k-th cell named by the k-th name (a value tagged, a
// tag renamed, a collection of named elements renamed with its elements);
// Invalid_argument "List.map2" when a row and the names differ in length.
row_list newtypesll(const std::vector<std::string>& names, const row_list& rows);
// The transposition with header of a unified Tabment: the first cells (word
// or text) become the upper-cased new column names, the old column names
// the words of the new first column. Fehler "in erster Spalte dürfen nur
// Wörter oder Texte stehen" (the offending cell written on standard output
// first) for any other first cell.
row_list newtypesll2(const Types::Tabment& t);

// The transposition: tags around tuples removed, tuples unified, rows
// transposed and named, the result typed again like a loaded table.
// Empty_t stays; Failure "hd" for an empty collection or a scheme without
// names.
Types::Tabment transpose0_t(const Types::Tabment& t, bool header);
// The operator transpose: the new columns are named after the first old
// column without its trailing digits, numbered from 1 when there are two or
// more. A first column name made only of digits gives the empty base name.
Types::Tabment transpose_t(const Types::Tabment& t);
// The operator transpose1.
Types::Tabment transpose1_t(const Types::Tabment& t);

}  // namespace Tab_oper
