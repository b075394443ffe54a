// Matrices given as collections of rows.
//
// The determinant is the cofactor expansion along the first row, in the
// Tabment arithmetic. Expanding naively costs factorial time, so it is
// computed here in one of three ways that give the same result:
// - integer and ratio matrices by fraction-free elimination over exact
//   integers (rows of ratios scaled to integers first);
// - other matrices up to expansion_limit rows by the expansion itself, each
//   minor computed once (time n 2^n);
// - larger matrices of integers and floats by elimination in floating point
//   (the one way whose last digits may differ from the expansion's);
// larger matrices of other cells are refused.
// The inverse takes its minors from the same determinant.
#include "core/tab_oper/matrix.hpp"

#include <cmath>
#include <cstddef>
#include <unordered_map>
#include <utility>

#include "core/tab_oper/add.hpp"
#include "core/tab_oper/arith.hpp"
#include "core/tab_oper/convert.hpp"
#include "core/tab_oper/model_names.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/norm_map.hpp"
#include "core/tab_oper/select.hpp"
#include "core/tab_oper/sets.hpp"
#include "core/tab_oper/transpose.hpp"
#include "core/tab_oper/untag.hpp"
#include "core/types/strint.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/segments.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/raisers.hpp"
#include "core/util/util_array.hpp"

namespace Tab_oper {

using Types::check_depth;
using Types::Failure;

namespace {

// Matrices above this size whose cells are not all integers and ratios are
// not expanded (2^n minors) but eliminated in floating point.
constexpr int64_t expansion_limit = 10;

Tabment int_el(const Strint::t& n) { return Types::El_tab(Types::Int_v(n)); }
Tabment int_el(int64_t n) { return int_el(Velk_int::big_int_of_int(n)); }

bool is_zero(const Strint::t& n) { return Strint::compare(n, Strint::zero()) == 0; }

// ------------------------------------------------------------- reading

void atoms_walk(const Tabment& t, std::vector<Tabment>& out, int depth) {
  // Flattens t into its atoms from left to right, looking through tags and alternatives. Empty_t
  // adds nothing, so an empty cell makes the list shorter, and list2mat notices this by its
  // length.
  check_depth(depth, "get_tab_ival");
  switch (t.kind()) {
    case tbt_kind::Empty_t: return;
    case tbt_kind::El_tab: out.push_back(t); return;
    case tbt_kind::Tuple_t:
      for (const Tabment& c : t.tuple()) atoms_walk(c, out, depth + 1);
      return;
    case tbt_kind::Coll_t:
      for (const Tabment& x : detail::elements_in_map_order(t.coll_contents())) atoms_walk(x, out, depth + 1);
      return;
    case tbt_kind::Alternate_t: atoms_walk(t.alt_tbt(), out, depth + 1); return;
    case tbt_kind::Tag0: atoms_walk(t.tag_tbt(), out, depth + 1); return;
  }
}

imat list2mat(int64_t rows, int64_t cols, const std::vector<Tabment>& l, const char* failure) {
  // The cells are cut from a flat list in row order, so the length must match exactly. For 2 rows
  // and 3 columns the list needs 6 atoms, and row 1 starts at index 3.
  if (static_cast<int64_t>(l.size()) != rows * cols) throw Failure(failure);
  imat m;
  m.rows = rows;
  m.cols = cols;
  m.cells.resize(static_cast<std::size_t>(rows));
  for (int64_t i = 0; i < rows; ++i) {
    auto from = l.begin() + static_cast<std::ptrdiff_t>(i * cols);
    m.cells[static_cast<std::size_t>(i)].assign(from, from + static_cast<std::ptrdiff_t>(cols));
  }
  return m;
}

imat tab2mat(const Tabment& t, const char* failure) {
  const std::vector<std::vector<Tabment>> rows = coll2listlist(t);
  // front() below needs at least one row, so an empty table is raised as an error first.
  if (rows.empty()) Raise::hd();
  // The width comes from the first row alone, while the cells come from the flattened atoms. Rows
  // of 2 and 3 cells give 5 atoms where 2 * 2 = 4 are expected, and list2mat fails with the
  // caller's message.
  const auto cols = static_cast<int64_t>(rows.front().size());
  return list2mat(static_cast<int64_t>(rows.size()), cols, get_tab_ival(t), failure);
}

// Collects the names at the leaves of the scheme from left to right, keeping duplicates, so
// positions in the list can serve as column positions. Collections add the names of their element
// scheme only.
void s_names(const scheme& s, std::vector<std::string>& out, int depth) {
  check_depth(depth, "get_s_name");
  switch (s.kind()) {
    case scheme_kind::Empty_s: return;
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s: throw Fehler("::get_s_name");
    case scheme_kind::Inj: out.push_back(s.inj_name()); return;
    case scheme_kind::Coll_s: s_names(s.coll_elem(), out, depth + 1); return;
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s:
      for (const scheme& x : s.schemes()) s_names(x, out, depth + 1);
      return;
  }
}

void colnames(const Tabment& t, std::vector<std::string>& out, int depth) {
  check_depth(depth, "get_colname");
  switch (t.kind()) {
    // Names come from the scheme and not from the elements, so an empty collection still yields
    // its column names. The scheme walk counts its depth anew from 0.
    case tbt_kind::Coll_t: s_names(t.coll_scheme(), out, 0); return;
    case tbt_kind::Tuple_t:
      for (const Tabment& c : t.tuple()) colnames(c, out, depth + 1);
      return;
    // A tag gives its own name and its content is not searched, so a tagged tuple counts as one
    // column.
    case tbt_kind::Tag0: out.push_back(t.tag_name()); return;
    default: return;
  }
}

// ------------------------------------------------------- determinants

const Tabment& cell(const imat& m, int64_t i, int64_t j) {
  // There is no range check here, so i and j must already be inside the matrix. access_imat is the
  // checked form for indices that come from a caller.
  return m.cells[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
}

// The expansion along the first row over the rows from k on and the columns
// in mask, each minor computed once.
class expansion {
 public:
  // The matrix is kept by reference and must outlive this object. The memo belongs to that one
  // matrix, so each determinant needs a new object.
  explicit expansion(const imat& m) : m_(m) {}

  // Bit j of mask stands for column j. The mask must have as many bits set as there are rows from
  // k on; each step uses up one row and one column, which keeps this true. For a 3x3 matrix,
  // det(0, 0b111) asks for det(1, 0b110), det(1, 0b101) and det(1, 0b011).
  Tabment det(int64_t k, uint32_t mask) {
    std::vector<int64_t> cols;
    for (int64_t j = 0; j < m_.cols; ++j)
      if (mask & (uint32_t{1} << j)) cols.push_back(j);
    // With one column left the cell itself is the determinant and is returned as it stands,
    // without any arithmetic that could change its type.
    if (cols.size() == 1) return cell(m_, k, cols[0]);
    if (cols.size() == 2)
      return minus_t(mult_t(cell(m_, k, cols[0]), cell(m_, k + 1, cols[1])),
                     mult_t(cell(m_, k, cols[1]), cell(m_, k + 1, cols[0])));
    // The mask alone is enough as key, because the number of its bits fixes k. Minors of one or
    // two columns were answered above and never enter the memo.
    const auto found = memo_.find(mask);
    if (found != memo_.end()) return found->second;
    Tabment acc = int_el(int64_t{0});
    for (std::size_t p = 0; p < cols.size(); ++p) {
      // The sign follows the position p among the columns still present, not the original column
      // number. In mask 0b101 column 2 is at position 1 and gets -1.
      const Tabment s = int_el(int64_t{p % 2 == 0 ? 1 : -1});
      const Tabment minor = det(k + 1, mask & ~(uint32_t{1} << cols[p]));
      acc = plus_t(acc, mult_t(mult_t(s, cell(m_, k, cols[p])), minor));
    }
    memo_.emplace(mask, acc);
    return acc;
  }

 private:
  const imat& m_;
  // Finished minors by column mask, filled from the smallest sizes upward as the recursion
  // returns.
  std::unordered_map<uint32_t, Tabment> memo_;
};

// Every cell an integer or a ratio with a positive denominator; ratio tells
// whether there was a ratio.
bool exact_cells(const imat& m, bool& ratio) {
  // The flag is meaningful only when the function returns true; on a false return it tells just
  // what was seen up to the rejected cell.
  ratio = false;
  for (const auto& row : m.cells)
    for (const Tabment& c : row) {
      if (c.kind() != tbt_kind::El_tab) return false;
      const Types::value& v = c.el();
      if (v.kind() == value_kind::Int_v) continue;
      if (v.kind() != value_kind::Ratio_v) return false;
      // A zero or negative denominator sends the matrix to the other methods. exact_det relies on
      // positive denominators for its row factors and for the sign of its result.
      if (Strint::compare(v.as_ratio().den, Strint::zero()) <= 0) return false;
      ratio = true;
    }
  return true;
}

// Every cell an integer or a float (a float among ratios would turn
// products into ratios, which floating point does not follow).
bool int_float_cells(const imat& m) {
  for (const auto& row : m.cells)
    for (const Tabment& c : row) {
      if (c.kind() != tbt_kind::El_tab) return false;
      const value_kind k = c.el().kind();
      if (k != value_kind::Int_v && k != value_kind::Float_v) return false;
    }
  return true;
}

Strint::t lcm(const Strint::t& a, const Strint::t& b) {
  // Dividing before multiplying keeps the intermediate number small: for 4 and 6 the gcd is 2, so
  // 4 / 2 * 6 = 12. The division is exact because the gcd divides a.
  return Strint::mul(Strint::div(a, Velk_int::gcd_big_int(a, b)), b);
}

// The determinant of an integer matrix by fraction-free elimination: every
// division is exact, so the numbers stay as small as minors.
Strint::t bareiss(std::vector<std::vector<Strint::t>> a) {
  // The matrix is taken by value because the elimination overwrites it. It needs at least one row,
  // since the result is read from cell n - 1, n - 1.
  const std::size_t n = a.size();
  bool negate = false;
  // The pivot of the previous step, by which every new cell is divided. It starts at one, so the
  // first step divides by nothing.
  Strint::t prev = Strint::one();
  for (std::size_t k = 0; k + 1 < n; ++k) {
    // A zero pivot would wipe out the step and later be a divisor, so a lower row with a nonzero
    // cell in this column is swapped in, and each swap flips the sign. If no such row exists the
    // determinant is zero.
    if (is_zero(a[k][k])) {
      std::size_t r = k + 1;
      while (r < n && is_zero(a[r][k])) ++r;
      if (r == n) return Strint::zero();
      std::swap(a[k], a[r]);
      negate = !negate;
    }
    // For rows (2 1 1), (1 3 2), (1 0 0) the first step leaves 5, 3 and -1, -1; the second gives
    // (-1 * 5 - -1 * 3) / 2 = -1, the determinant. Row k and column k are only read during the
    // step, so every cell of the pass sees the same old values.
    for (std::size_t i = k + 1; i < n; ++i) {
      for (std::size_t j = k + 1; j < n; ++j)
        a[i][j] = Strint::div(Strint::sub(Strint::mul(a[i][j], a[k][k]), Strint::mul(a[i][k], a[k][j])), prev);
    }
    // Must follow the pass above, which still divides by the older pivot.
    prev = a[k][k];
  }
  return negate ? Strint::inv(a[n - 1][n - 1]) : a[n - 1][n - 1];
}

// The exact determinant of integer and ratio cells: integers give ZAHL,
// ratios (each row scaled by the common denominator of its cells) RATIO in
// lowest terms, as the Tabment arithmetic gives them.
Tabment exact_det(const imat& m, bool ratio) {
  std::vector<std::vector<Strint::t>> a(static_cast<std::size_t>(m.rows));
  Strint::t scale = Strint::one();
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto& row = m.cells[i];
    // The factor for this row starts at one and grows to the common denominator. A row 1/2, 1/3
    // gets the factor 6 and becomes 3, 2; a row of integers keeps the factor 1.
    Strint::t l = Strint::one();
    for (const Tabment& c : row)
      if (c.el().kind() == value_kind::Ratio_v) l = lcm(l, c.el().as_ratio().den);
    for (const Tabment& c : row) {
      const Types::value& v = c.el();
      if (v.kind() == value_kind::Int_v) {
        a[i].push_back(Strint::mul(v.as_int(), l));
      } else {
        // The factor is a multiple of this denominator, so the division leaves no remainder and
        // the scaled cell is an exact integer.
        a[i].push_back(Strint::mul(v.as_ratio().num, Strint::div(l, v.as_ratio().den)));
      }
    }
    // Multiplying a row by l multiplies the determinant by l, so the product of all row factors is
    // what the integer result must be divided by at the end.
    scale = Strint::mul(scale, l);
  }
  const Strint::t d = bareiss(std::move(a));
  // Without ratios every row factor was 1, so the integer determinant is already the answer.
  if (!ratio) return int_el(d);
  if (is_zero(d)) return Types::El_tab(Types::Ratio_v(Strint::zero(), Strint::one()));
  const Strint::t g = Velk_int::gcd_big_int(d, scale);
  // With d = 6 and scale = 36 the gcd is 6 and the result is 1/6. The scale is a product of
  // positive factors, so the sign of the determinant sits in the numerator.
  return Types::El_tab(Types::Ratio_v(Strint::div(d, g), Strint::div(scale, g)));
}

// An integer cell converts through the machine integer, as the Tabment
// arithmetic converts it when it meets a float.
double float_of_cell(const Tabment& c) {
  const Types::value& v = c.el();
  if (v.kind() == value_kind::Int_v) return static_cast<double>(Velk_int::int_of_big_int(v.as_int()));
  return v.as_float();
}

// Gaussian elimination with partial pivoting.
Tabment float_det(const imat& m) {
  const auto n = static_cast<std::size_t>(m.rows);
  std::vector<std::vector<double>> a(n);
  for (std::size_t i = 0; i < n; ++i)
    for (const Tabment& c : m.cells[i]) a[i].push_back(float_of_cell(c));
  double d = 1.0;
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t p = k;
    // The row with the largest absolute value in column k becomes the pivot row, which keeps the
    // factors f at most 1 in size and limits rounding errors.
    for (std::size_t r = k + 1; r < n; ++r)
      if (std::fabs(a[r][k]) > std::fabs(a[p][k])) p = r;
    // If even the largest candidate is zero, the matrix is singular. Returning here also prevents
    // the division by the pivot further down.
    if (a[p][k] == 0.0) return Types::El_tab(Types::Float_v(0.0));
    if (p != k) {
      std::swap(a[p], a[k]);
      d = -d;
    }
    // The determinant is the product of the pivots, with one sign change for each swap. For rows
    // (1 2), (3 4) the pivots are 3 and about 2/3 after one swap, giving about -2.
    d *= a[k][k];
    for (std::size_t i = k + 1; i < n; ++i) {
      const double f = a[i][k] / a[k][k];
      // The inner loop starts right of the pivot: cells below it in column k are not cleared
      // because later steps never read them.
      for (std::size_t j = k + 1; j < n; ++j) a[i][j] -= f * a[k][j];
    }
  }
  return Types::El_tab(Types::Float_v(d));
}

}  // namespace

// =============================================================== record

imat create_imat(int64_t rows, int64_t cols) {
  imat m;
  m.rows = rows;
  m.cols = cols;
  // Every cell starts as the ZAHL 0, so a cell that is never assigned reads as zero.
  m.cells.assign(static_cast<std::size_t>(rows),
                 std::vector<Tabment>(static_cast<std::size_t>(cols), int_el(int64_t{0})));
  return m;
}

const Tabment& access_imat(const imat& m, int64_t i, int64_t j) {
  // The bounds come from the stored cells and not from the rows and cols fields. Negative indices
  // are tested first, because as unsigned sizes they would turn into huge numbers.
  if (i < 0 || j < 0 || i >= static_cast<int64_t>(m.cells.size()) ||
      j >= static_cast<int64_t>(m.cells[static_cast<std::size_t>(i)].size()))
    Raise::index_out_of_bounds();
  return cell(m, i, j);
}

void mod_imat(imat& m, int64_t i, int64_t j, const Tabment& v) {
  // Called only for its range check; the returned reference is not used. Without it the assignment
  // below could write outside the matrix.
  access_imat(m, i, j);
  m.cells[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = v;
}

// ===================================================== reading, writing

std::vector<Tabment> get_tab_ival(const Tabment& t) {
  std::vector<Tabment> r;
  atoms_walk(t, r, 0);
  return r;
}

imat list2imat(int64_t rows, int64_t cols, const std::vector<Tabment>& l) {
  return list2mat(rows, cols, l, "list2imat :length incompatible");
}

fmat list2fmat(int64_t rows, int64_t cols, const std::vector<Tabment>& l) {
  // The cells are stored exactly as given, integers included; this differs from list2imat only in
  // the failure text.
  return list2mat(rows, cols, l, "list2fmat :length incompatible");
}

imat tab2imat(const Tabment& t) { return tab2mat(t, "list2imat :length incompatible"); }
fmat tab2fmat(const Tabment& t) { return tab2mat(t, "list2fmat :length incompatible"); }

std::vector<std::string> get_s_name(const scheme& s) {
  std::vector<std::string> r;
  s_names(s, r, 0);
  return r;
}

std::vector<std::string> get_colname(const Tabment& t) {
  std::vector<std::string> r;
  colnames(t, r, 0);
  return r;
}

rows_t ll2_i_tablist(const rows_t& l) { return l; }
rows_t ll2tablist(const rows_t& l) { return l; }

// Pairs each cell with the name at its position. A cell under ZAHL or PZAHL stays bare, the others
// are tagged: the row 1, 2 with the names X, ZAHL becomes 1 tagged X and a bare 2.
std::vector<Tabment> make_i_taglist(const std::vector<Tabment>& row, const std::vector<std::string>& names) {
  const auto wrap = [](const Tabment& c, const std::string& name) {
    return name == "ZAHL" || name == "PZAHL" ? c : Types::Tag0(name, c);
  };
  return Util::locmap2(wrap, row, names);
}

std::vector<Tabment> maketaglist(const std::vector<Tabment>& row, const std::vector<std::string>& names) {
  return make_i_taglist(row, names);
}

std::vector<Tabment> eltablist2taglist(const std::vector<Tabment>& row, const std::vector<std::string>& names) {
  return make_i_taglist(row, names);
}

std::vector<Tabment> make_i_tupletlist(const rows_t& l) {
  std::vector<Tabment> r;
  r.reserve(l.size());
  for (const auto& row : l) r.push_back(Types::Tuple_t(row));
  return r;
}

std::vector<Tabment> maketupletlist(const rows_t& l) { return make_i_tupletlist(l); }

std::vector<Tabment> imat2tupletlist(const std::vector<std::string>& names, const imat& m) {
  rows_t tagged;
  tagged.reserve(m.cells.size());
  for (const auto& row : ll2_i_tablist(m.cells)) tagged.push_back(make_i_taglist(row, names));
  return make_i_tupletlist(tagged);
}

std::vector<Tabment> mat2tupletlist(const std::vector<std::string>& names, const fmat& m) {
  return imat2tupletlist(names, m);
}

// The scheme of column j. A column under the name ZAHL or PZAHL holds its
// cells bare, so its scheme is the type they share (the inverse of an integer
// matrix holds decimals); cells of mixed types keep the name.
namespace {
scheme column_s(const std::string& name, std::size_t j, const imat& m) {
  if (name != "ZAHL" && name != "PZAHL") return Types::Inj(name);
  std::string shared;
  for (const auto& row : m.cells) {
    // A row too short for this column, or a cell that is not an atom, has no type to compare, so
    // the column keeps its name.
    if (j >= row.size() || row[j].kind() != tbt_kind::El_tab) return Types::Inj(name);
    const std::string t = Types_util::type_v(row[j].el());
    if (!shared.empty() && t != shared) return Types::Inj(name);
    shared = t;
  }
  // If all cells under the name ZAHL are floats, the column becomes PZAHL. With no rows nothing
  // was compared and the name stands.
  return Types::Inj(shared.empty() ? name : shared);
}
}  // namespace

Tabment imat2tab(const Tabment& names, const imat& m) {
  // The column names, and with them the number of scheme components, come from the first argument;
  // m supplies only the cells. Operators therefore pass the table whose headings the result should
  // carry.
  const std::vector<std::string> n = get_colname(names);
  std::vector<scheme> s;
  for (std::size_t j = 0; j < n.size(); ++j) s.push_back(column_s(n[j], j, m));
  return Types::Coll_t(Types::List, Types::Tuple_s(std::move(s)),
                       Types_util::tablist_to_tabcontainer(imat2tupletlist(n, m)));
}

Tabment fmat2tab(const Tabment& names, const fmat& m) { return imat2tab(names, m); }

// ============================================================ computing

Tabment get_det(const imat& m) {
  // A matrix that is not square, or has no rows, has an empty determinant here and raises no
  // error.
  if (m.rows != m.cols) return Types::Empty_t;
  const int64_t n = m.rows;
  if (n == 0) return Types::Empty_t;
  bool ratio = false;
  // Sizes 1 and 2 skip this step, since the expansion answers them directly with one cell or one
  // difference of products. The flag is read only after exact_cells has returned true.
  if (n > 2 && exact_cells(m, ratio)) return exact_det(m, ratio);
  // The start mask has the n lowest bits set, so n = 3 gives 0b111. The size limit also keeps the
  // shift well inside the 32 bits of the mask.
  if (n <= expansion_limit) return expansion(m).det(0, (uint32_t{1} << n) - 1);
  if (int_float_cells(m)) return float_det(m);
  throw Failure("get_det :matrix too large");
}

std::vector<int64_t> make_a_list(int64_t n) {
  std::vector<int64_t> r;
  // The upper end is included: n = 2 gives 0, 1, 2, and n = -1 gives an empty list. Callers who
  // want the indices of a dimension therefore pass its size minus one.
  for (int64_t i = 0; i <= n; ++i) r.push_back(i);
  return r;
}

std::vector<int64_t> deletenth(const std::vector<int64_t>& l, int64_t i) {
  std::vector<int64_t> r;
  for (std::size_t k = 0; k < l.size(); ++k)
    if (static_cast<int64_t>(k) != i) r.push_back(l[k]);
  return r;
}

// Returns the matrix without row i and column j, with no sign applied; the signs are added in
// get_comatrix.
imat get_cofactors(const imat& m, int64_t i, int64_t j) {
  const std::vector<int64_t> rows = deletenth(make_a_list(m.rows - 1), i);
  const std::vector<int64_t> cols = deletenth(make_a_list(m.cols - 1), j);
  imat r;
  r.rows = m.rows - 1;
  r.cols = m.cols - 1;
  for (const int64_t a : rows) {
    std::vector<Tabment> row;
    for (const int64_t b : cols) row.push_back(access_imat(m, a, b));
    r.cells.push_back(std::move(row));
  }
  return r;
}

imat get_minor(const imat& m) {
  imat r = create_imat(m.rows, m.cols);
  // Each cell becomes the determinant of what remains without its row and column, so there is one
  // full determinant per cell. A 1x1 matrix leaves nothing over, and get_det then gives Empty_t.
  for (int64_t i = 0; i < m.rows; ++i)
    for (int64_t j = 0; j < m.cols; ++j) mod_imat(r, i, j, get_det(get_cofactors(m, i, j)));
  return r;
}

Tabment expon(const Tabment& x, int64_t n) {
  Tabment r = int_el(int64_t{1});
  // A power by repeated multiplication; n of zero or less gives 1.
  for (int64_t k = 0; k < n; ++k) r = mult_t(r, x);
  return r;
}

imat get_comatrix(const imat& m) {
  imat r = get_minor(m);
  const Tabment minus_one = int_el(int64_t{-1});
  for (int64_t i = 0; i < r.rows; ++i)
    for (int64_t j = 0; j < r.cols; ++j) mod_imat(r, i, j, mult_t(expon(minus_one, i + j), cell(r, i, j)));
  return r;
}

imat get_transpose(const imat& m) {
  // The dimensions are swapped before filling, so that the index pair j, i is inside the result
  // also when the matrix is not square.
  imat r = create_imat(m.cols, m.rows);
  for (int64_t i = 0; i < m.rows; ++i)
    for (int64_t j = 0; j < m.cols; ++j) mod_imat(r, j, i, cell(m, i, j));
  return r;
}

imat get_inverse(const imat& m) {
  if (m.rows != m.cols) throw Failure("get_inverse :matrix is not square");
  const Tabment d = get_det(m);
  // The determinant may be a ZAHL, a RATIO or a PZAHL; converting it first lets a single
  // comparison with 0.0 cover all of them.
  const Tabment zero = equal_t(pzahl_t(d), Types::El_tab(Types::Float_v(0.0)));
  if (zero.kind() == tbt_kind::El_tab && zero.el().kind() == value_kind::Bool_v && zero.el().as_bool())
    throw Failure("get_inverse :Determinant of the matrix is not 0");
  // For rows (1 2), (3 4) the determinant is -2 and the minors are (4 3), (2 1). With signs they
  // are (4 -3), (-2 1), transposed (4 -2), (-3 1), and multiplied by -1/2 they give (-2 1), (1.5
  // -0.5).
  imat r = get_transpose(get_comatrix(m));
  const Tabment one = int_el(int64_t{1});
  for (int64_t i = 0; i < r.rows; ++i)
    for (int64_t j = 0; j < r.cols; ++j) mod_imat(r, i, j, mult_t(div_t(one, d), cell(r, i, j)));
  return r;
}

imat add_imat(const imat& a, const imat& b) {
  if (a.rows != b.rows || a.cols != b.cols) throw Failure("add_imat : dimensions incompatible");
  imat r = create_imat(a.rows, a.cols);
  for (int64_t i = 0; i < a.rows; ++i)
    for (int64_t j = 0; j < a.cols; ++j) mod_imat(r, i, j, plus_t(cell(a, i, j), cell(b, i, j)));
  return r;
}

imat mul_imat(const imat& a, const imat& b) {
  // Each row of a is paired with a column of b, so their lengths must agree. The result has the
  // rows of a and the columns of b.
  if (a.cols != b.rows) throw Failure("mul_imat : dimensions incompatible");
  imat r = create_imat(a.rows, b.cols);
  for (int64_t i = 0; i < a.rows; ++i)
    for (int64_t j = 0; j < b.cols; ++j) {
      // Each sum starts at the integer 0 and plus_t decides the type as terms are added. Without a
      // common dimension to run over, the cell stays 0.
      Tabment acc = int_el(int64_t{0});
      for (int64_t k = 0; k < a.cols; ++k) acc = plus_t(acc, mult_t(cell(a, i, k), cell(b, k, j)));
      mod_imat(r, i, j, acc);
    }
  return r;
}

// ============================================================ operators

Tabment det_t(const Tabment& t) {
  if (t.kind() == tbt_kind::Empty_t) return t;
  // One tag directly around a collection is removed, because the matrix is then read from the
  // collection itself. Other tagged values are passed on with their tag.
  const bool tagged_coll = t.kind() == tbt_kind::Tag0 && t.tag_tbt().kind() == tbt_kind::Coll_t;
  return get_det(tab2imat(tagged_coll ? t.tag_tbt() : t));
}

Tabment mat_inverse(const Tabment& t) {
  const Tabment u = untag01_t(t);
  const fmat m = tab2fmat(u);
  // A 1x1 matrix is inverted as the reciprocal of its cell, because get_inverse would work with
  // minors that are Empty_t at this size.
  if (m.cols == 1) {
    fmat r = create_imat(1, m.rows);
    mod_imat(r, 0, 0, div_t(int_el(int64_t{1}), cell(m, 0, 0)));
    return fmat2tab(u, r);
  }
  return norm_t(fmat2tab(u, get_inverse(m)));
}

Tabment mat_plus(const Tabment& a, const Tabment& b) {
  const imat ma = tab2imat(a);
  const imat mb = tab2imat(b);
  // The result takes its column names from the second table; the names of the first have no
  // influence.
  return norm_t(imat2tab(b, add_imat(ma, mb)));
}

Tabment mat_mult(const Tabment& a, const Tabment& b) {
  const Tabment ua = untag01_t(a);
  const Tabment ub = untag01_t(b);
  const imat ma = tab2imat(ua);
  const imat mb = tab2imat(ub);
  // The product has as many columns as the second matrix, so the second table also supplies their
  // names.
  return norm_t(imat2tab(ub, mul_imat(ma, mb)));
}

Tabment get_transpose_t(const Tabment& t) { return fmat2tab(t, get_transpose(tab2fmat(t))); }

namespace {

bool only_int(const Tabment& t, int depth) {
  check_depth(depth, "is_only_int");
  switch (t.kind()) {
    // Empty values count as integers, so a table without any atoms gives true. The walk stops at
    // the first atom of another kind.
    case tbt_kind::Empty_t: return true;
    case tbt_kind::El_tab: return t.el().kind() == value_kind::Int_v;
    case tbt_kind::Tuple_t:
      for (const Tabment& c : t.tuple())
        if (!only_int(c, depth + 1)) return false;
      return true;
    case tbt_kind::Coll_t:
      for (const Tabment& x : detail::elements_in_map_order(t.coll_contents()))
        if (!only_int(x, depth + 1)) return false;
      return true;
    case tbt_kind::Alternate_t: return only_int(t.alt_tbt(), depth + 1);
    case tbt_kind::Tag0: return only_int(t.tag_tbt(), depth + 1);
  }
  return true;
}

Tabment floats_of_ints(const Tabment& t, int depth) {
  check_depth(depth, "float_of_int_tab");
  const auto below = [depth](const Tabment& x) { return floats_of_ints(x, depth + 1); };
  switch (t.kind()) {
    case tbt_kind::Empty_t: return t;
    case tbt_kind::El_tab:
      if (t.el().kind() != value_kind::Int_v) return t;
      // The value passes through the machine integer, so an integer beyond its range cannot be
      // converted. Atoms of other kinds were returned unchanged above.
      return Types::El_tab(Types::Float_v(static_cast<double>(Velk_int::int_of_big_int(t.el().as_int()))));
    case tbt_kind::Tuple_t: return detail::map_tuple(t, below);
    case tbt_kind::Coll_t: return detail::map_coll(t, t.coll_scheme(), below);
    case tbt_kind::Alternate_t: return detail::with_alt(t, below(t.alt_tbt()));
    case tbt_kind::Tag0: return detail::with_tag(t, below(t.tag_tbt()));
  }
  return t;
}

}  // namespace

Tabment multmat_t(const Tabment& a, const Tabment& b0) {
  // Only b loses an outer tag, and only one around a tuple or collection. A tag on a single value
  // stays, because it names the column of the result.
  const bool tagged = b0.kind() == tbt_kind::Tag0 && (b0.tag_tbt().kind() == tbt_kind::Tuple_t ||
                                                      b0.tag_tbt().kind() == tbt_kind::Coll_t);
  const Tabment& b = tagged ? b0.tag_tbt() : b0;
  const Tabment ma = ele2coll_t(a, Types::List);
  const Tabment mb = ele2coll_t(b, Types::List);
  const std::vector<std::string> names = Scheme_util::names_s(Scheme_util::red(Tab_tree::type_t(mb)));
  std::vector<scheme> comps;
  for (const std::string& n : names) comps.push_back(Types::Inj(n));
  // One column uses its own scheme without a tuple around it, matching the rows below, where a
  // single entry is not wrapped either.
  const scheme row_scheme = comps.size() == 1 ? comps.front() : Types::Tuple_s(comps);
  if (mb.kind() == tbt_kind::Empty_t || ma.kind() == tbt_kind::Empty_t) return Types::Empty_t;
  const rows_t rows = col_split_t(ma);
  // Splitting the transposed second matrix into rows gives its columns, so each product cell can
  // pair one vector of rows with one of cols.
  const rows_t cols = col_split_t(transpose0_t(mb, false));
  const auto shapes = [&](std::size_t row_len, std::size_t col_len) {
    return "Matrixprodukt nicht definiert: erste Matrix " + std::to_string(rows.size()) + "x" +
           std::to_string(row_len) + ", zweite Matrix " + std::to_string(col_len) + "x" +
           std::to_string(cols.size());
  };
  // names is indexed by column number in the loop below, so the counts must agree. With no rows in
  // the first matrix nothing is indexed and the check is skipped.
  if (!rows.empty() && names.size() != cols.size())
    throw Fehler("Matrixprodukt nicht definiert: " + std::to_string(names.size()) + " Spaltennamen fuer " +
                 std::to_string(cols.size()) + " Spalten");
  std::vector<Tabment> result;
  result.reserve(rows.size());
  for (const std::vector<Tabment>& r : rows) {
    std::vector<Tabment> entries;
    entries.reserve(cols.size());
    for (std::size_t j = 0; j < cols.size(); ++j) {
      const std::vector<Tabment>& c = cols[j];
      // The inner dimensions are checked for each pair, before c is indexed by the positions of r.
      // The message shows both shapes, for example 2x3 and 2x2.
      if (r.size() != c.size()) throw Fehler(shapes(r.size(), c.size()));
      std::vector<Tabment> products;
      products.reserve(r.size());
      for (std::size_t k = 0; k < r.size(); ++k) products.push_back(mult_t(r[k], c[k]));
      const Tabment sum = sum_t(Types::Tuple_t(std::move(products)));
      // A sum stays bare only if it is an atom and the column name is itself a value type name. In
      // all other cases the tag keeps the column name with the result.
      const bool bare = sum.kind() == tbt_kind::El_tab && Value_util::is_value_name(names[j]);
      entries.push_back(bare ? sum : Types::Tag0(names[j], sum));
    }
    result.push_back(entries.size() == 1 ? entries.front() : Types::Tuple_t(std::move(entries)));
  }
  // A single row is returned without a list around it, so a row times a column gives just one
  // entry. Several rows, or none, become a list with the row scheme built above.
  if (result.size() == 1) return result.front();
  return Scheme_util::tbtl2tbt(Types::List, row_scheme, result);
}

bool is_only_int(const Tabment& t) { return only_int(t, 0); }

Tabment float_of_int_tab(const Tabment& t) { return floats_of_ints(t, 0); }

}  // namespace Tab_oper
