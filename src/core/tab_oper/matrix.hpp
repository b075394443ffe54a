// Matrices given as collections of rows: reading them into a matrix of
// cells, determinant, inverse, sum, product and transpose, and writing the
// result back as a List of rows named after the operand's columns.
//
// Cells are Tabment values of whatever number type the operand holds, and
// all arithmetic is the Tabment arithmetic, so integer and ratio matrices
// are computed exactly. The integer (imat) and float (fmat) readers differ
// only in their failure texts. Failures with a bare text are Velk::Failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Tab_oper {

// A matrix record; it never leaves the operator that built it.
struct imat {
  int64_t rows = 0;
  int64_t cols = 0;
  std::vector<std::vector<Types::Tabment>> cells;
};
using fmat = imat;

// rows x cols cells, each the integer 0.
imat create_imat(int64_t rows, int64_t cols);
// Cell (i, j), indexes from 0; Invalid_argument "index out of bounds"
// outside the matrix.
const Types::Tabment& access_imat(const imat& m, int64_t i, int64_t j);
void mod_imat(imat& m, int64_t i, int64_t j, const Types::Tabment& v);

// ------------------------------------------------------ reading, writing

// The values of t in reading order: tuple components in order, collection
// contents in content order (trees ascending), through tags and alternates.
std::vector<Types::Tabment> get_tab_ival(const Types::Tabment& t);
// The values filled row by row into rows x cols cells; Failure
// "list2imat :length incompatible" (list2fmat: "list2fmat :...") when the
// count does not fit.
imat list2imat(int64_t rows, int64_t cols, const std::vector<Types::Tabment>& l);
fmat list2fmat(int64_t rows, int64_t cols, const std::vector<Types::Tabment>& l);
// The matrix of a collection of rows (a value is 1 x 1, a tuple or tag one
// row); as many columns as the first row has values. Failure "hd" for an
// empty collection.
imat tab2imat(const Types::Tabment& t);
fmat tab2fmat(const Types::Tabment& t);

// The Inj names of a scheme through collections, tuples and alternates.
// Fehler "::get_s_name" for MIXE and MIX.
std::vector<std::string> get_s_name(const Types::scheme& s);
// The column names of a Tabment: a collection's element-scheme names, a
// tuple's components' names, a tag's name; none for anything else.
std::vector<std::string> get_colname(const Types::Tabment& t);
// The matrix as a List of row tuples, each cell tagged with its column name
// of names (ZAHL and PZAHL leave it bare).
Types::Tabment imat2tab(const Types::Tabment& names, const imat& m);
Types::Tabment fmat2tab(const Types::Tabment& names, const fmat& m);

// The pieces of the writer. A list of rows copied as it is.
using rows_t = std::vector<std::vector<Types::Tabment>>;
rows_t ll2_i_tablist(const rows_t& l);
rows_t ll2tablist(const rows_t& l);
// The cells of a row paired with the column names (up to the shorter of
// the two), each under a tag of its name except ZAHL and PZAHL.
std::vector<Types::Tabment> make_i_taglist(const std::vector<Types::Tabment>& row,
                                           const std::vector<std::string>& names);
std::vector<Types::Tabment> maketaglist(const std::vector<Types::Tabment>& row,
                                        const std::vector<std::string>& names);
std::vector<Types::Tabment> eltablist2taglist(const std::vector<Types::Tabment>& row,
                                              const std::vector<std::string>& names);
// Each row of tagged cells as a tuple.
std::vector<Types::Tabment> make_i_tupletlist(const rows_t& l);
std::vector<Types::Tabment> maketupletlist(const rows_t& l);
// The rows of the matrix as tuples of cells tagged with the names.
std::vector<Types::Tabment> imat2tupletlist(const std::vector<std::string>& names, const imat& m);
std::vector<Types::Tabment> mat2tupletlist(const std::vector<std::string>& names, const fmat& m);

// ------------------------------------------------------------ computing

// The determinant; Empty_t for a matrix that is not square.
Types::Tabment get_det(const imat& m);
// m without row i and column j.
imat get_cofactors(const imat& m, int64_t i, int64_t j);
// Cell (i, j) the determinant of m without row i and column j.
imat get_minor(const imat& m);
// The minors with the signs (-1)^(i+j).
imat get_comatrix(const imat& m);
imat get_transpose(const imat& m);
// The inverse; Failure "get_inverse :Determinant of the matrix is not 0"
// for a singular matrix.
imat get_inverse(const imat& m);
// Cell by cell sum; Failure "add_imat : dimensions incompatible".
imat add_imat(const imat& a, const imat& b);
// Product; Failure "mul_imat : dimensions incompatible".
imat mul_imat(const imat& a, const imat& b);
// The list 0 .. n, and l without its element at position i (from 0).
std::vector<int64_t> make_a_list(int64_t n);
std::vector<int64_t> deletenth(const std::vector<int64_t>& l, int64_t i);
// The integer x to the power n by repeated multiplication; 1 for n < 1.
Types::Tabment expon(const Types::Tabment& x, int64_t n);

// ------------------------------------------------------------ operators

// The operator det.
Types::Tabment det_t(const Types::Tabment& t);
// The operator -1MAT.
Types::Tabment mat_inverse(const Types::Tabment& t);
Types::Tabment mat_plus(const Types::Tabment& a, const Types::Tabment& b);
Types::Tabment mat_mult(const Types::Tabment& a, const Types::Tabment& b);
Types::Tabment get_transpose_t(const Types::Tabment& t);
// The operator *mat, the matrix product a . b: the rows of a (its elements,
// a value or tuple being one row) times the columns of b (the components
// of its element scheme, named by them; a tag around b is dropped). Each
// entry is the sum of the products of a row with a column, tagged with the
// column's name (a value under a base type name stays bare); a row of one
// entry is that entry. One row of a gives its result row, more a List.
// Empty_t as either factor gives Empty_t. Fehler "Matrixprodukt nicht
// definiert: erste Matrix RxK, zweite Matrix MxN" when a row of a and a
// column of b differ in length, "Matrixprodukt nicht definiert: N
// Spaltennamen fuer M Spalten" when b's columns and names differ in number.
Types::Tabment multmat_t(const Types::Tabment& a, const Types::Tabment& b);
// Every value reached is an integer.
bool is_only_int(const Types::Tabment& t);
// Every integer value replaced by the float of its value.
Types::Tabment float_of_int_tab(const Types::Tabment& t);

}  // namespace Tab_oper
