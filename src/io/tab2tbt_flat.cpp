// The one-pass reader of a collection of rows of single values. What it
// builds is, node for node in content, what the general reader gives before
// the collection symbols are set:
// - a line whose first column is blank adds no row (its key cell is empty);
// - every other line gives one row: a cell per column, its text trimmed and
//   typed as the text suggests (an empty text is the empty word), named by
//   its column, or bare when the column is named by a base type;
// - the list's element scheme is the one scheme of its rows (or, when the
//   rows of bare columns differ, the scheme the typing gives the list);
// - when the first column holds order numbers among integers and decimal
//   numbers, those become order numbers too.
// Failures come in the order the general reader meets them: the lines are
// all cut (and checked for UTF-8) before any cell is typed.
#include "io/tab2tbt_flat.hpp"

#include <exception>
#include <vector>

#include "core/tab_oper/convert.hpp"
#include "core/tab_oper/names.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_util/numbers.hpp"
#include "core/types/types_util/scheme_comp.hpp"
#include "io/cell_cache.hpp"
#include "io/tab2tbt_text.hpp"

namespace Tab2tbt::flat {

using namespace Types;

namespace {

// A column named by a base type (or MIXE) holds bare values: taking the
// column numbers off drops such a name.
bool is_base_name(const std::string& n) {
  for (const std::string& b : mixe_base_types)
    if (b == n) return true;
  return false;
}

struct column {
  std::string name;
  bool bare = false;  // named by a base type: the cell is the value alone
  size_t start = 0;   // first character
  cell_cache cache;
};

// The columns of the scheme, in order.
std::vector<scheme> leaves(const scheme& e) {
  if (e.kind() == scheme_kind::Inj) return {e};
  return e.schemes();
}

class reader {
 public:
  reader(const scheme& e, const std::string& z) : share_cells_(e.kind() == scheme_kind::Tuple_s) {
    std::vector<std::string> headers;
    for (const scheme& l : leaves(e)) headers.push_back(l.inj_name());
    const std::vector<size_t> starts = text::column_starts(z, headers);
    cols_.resize(headers.size());
    for (size_t k = 0; k < headers.size(); ++k) {
      cols_[k].name = headers[k];
      cols_[k].bare = is_base_name(headers[k]);
      cols_[k].start = starts[k];
    }
  }

  // Reads the lines of the body (the first is the rest of the scheme line's
  // line, which adds no row).
  void read(std::string_view body) {
    size_t lines = 0;
    for (const char c : body) lines += c == '\n';
    rows_.reserve(lines);
    for (column& c : cols_) c.cache = cell_cache(lines);
    size_t pos = 0;
    while (body.size() - pos > 1) {
      size_t nl = body.find('\n', pos);
      if (nl == std::string_view::npos) nl = body.size();
      line(body.substr(pos, nl - pos));
      pos = nl;
      if (pos < body.size()) ++pos;
    }
    if (failed_) std::rethrow_exception(failed_);
  }

  std::vector<Tabment>& rows() { return rows_; }

  // Whether every bare column held values of one kind only.
  bool uniform() const { return uniform_; }

  // The first column's values are order numbers among integers and
  // decimal numbers.
  bool first_column_onr() const {
    const bool onr = (first_kinds_ & bit(value_kind::Onr_v)) != 0;
    const unsigned numbers = bit(value_kind::Int_v) | bit(value_kind::Float_v) | bit(value_kind::Onr_v);
    return onr && (first_kinds_ & ~numbers) == 0;
  }

 private:
  static unsigned bit(value_kind k) { return 1u << static_cast<unsigned>(k); }

  void line(std::string_view l) {
    bool ascii = true;
    for (const char c : l)
      if (static_cast<unsigned char>(c) >= 0x80) {
        ascii = false;
        break;
      }
    if (!ascii) {
      text::check_utf8(l);
      offs_ = text::char_offsets(l);
    }
    const size_t nchars = ascii ? l.size() : offs_.size() - 1;
    const auto byte_at = [&](size_t c) {
      if (c >= nchars) return l.size();
      return ascii ? c : offs_[c];
    };
    const auto cell_text = [&](size_t k) {
      const size_t a = byte_at(cols_[k].start);
      const size_t b = k + 1 < cols_.size() ? std::max(a, byte_at(cols_[k + 1].start)) : l.size();
      return text::trim_cell(l.substr(a, b - a));
    };
    if (failed_ || cell_text(0).empty()) return;
    try {
      std::vector<Tabment> row;
      row.reserve(cols_.size());
      for (size_t k = 0; k < cols_.size(); ++k) row.push_back(cell(k, cell_text(k)));
      rows_.push_back(row.size() == 1 ? std::move(row.front()) : Tuple_t(std::move(row)));
    } catch (...) {
      // The general reader cuts every line before it types a cell: a later
      // line that is not UTF-8 is the failure it reports.
      failed_ = std::current_exception();
    }
  }

  Tabment cell(size_t k, std::string_view txt) {
    column& c = cols_[k];
    if (share_cells_)
      if (const Tabment* kept = c.cache.find(txt)) {
        note(k, kept->kind() == tbt_kind::Tag0 ? kept->tag_tbt().el() : kept->el());
        return *kept;
      }
    value v = Types_util::suggested_value(txt);
    note(k, v);
    Tabment t = c.bare ? El_tab(std::move(v)) : Tag0(c.name, El_tab(std::move(v)));
    if (share_cells_) c.cache.keep(txt, t);
    return t;
  }

  void note(size_t k, const value& v) {
    const unsigned b = bit(v.kind());
    if (k == 0) first_kinds_ |= b;
    if (!cols_[k].bare) return;
    if (kinds_.size() < cols_.size()) kinds_.resize(cols_.size(), 0);
    if (kinds_[k] != 0 && kinds_[k] != b) uniform_ = false;
    kinds_[k] = b;
  }

  std::vector<column> cols_;
  // Rows are tuples: a cell node may stand in several rows. A one-column
  // row is the cell itself, and elements of a collection keep their own
  // nodes.
  bool share_cells_;
  std::vector<Tabment> rows_;
  std::vector<size_t> offs_;
  std::vector<unsigned> kinds_;
  unsigned first_kinds_ = 0;
  bool uniform_ = true;
  std::exception_ptr failed_;
};

}  // namespace

bool takes(const scheme& s, bool tabh) {
  if (s.kind() != scheme_kind::Coll_s || s.coll_sym() == S1) return false;
  const scheme& e = s.coll_elem();
  // A one-name list of the .tabh form holds several words per cell.
  if (e.kind() == scheme_kind::Inj) return !tabh;
  if (e.kind() != scheme_kind::Tuple_s || e.schemes().size() < 2) return false;
  for (const scheme& m : e.schemes())
    if (m.kind() != scheme_kind::Inj) return false;
  return true;
}

std::optional<Tabment> read(const scheme& s, const std::string& z, std::string_view body) {
  reader r(s.coll_elem(), z);
  Types_util::timed_typing([&] { r.read(body); });
  std::vector<Tabment>& rows = r.rows();
  if (rows.empty()) return std::nullopt;
  scheme e;
  if (r.uniform()) {
    e = Tab_tree::type_t(rows.front());
  } else {
    std::vector<scheme> sl;
    sl.reserve(rows.size());
    for (const Tabment& x : rows) sl.push_back(Tab_tree::type_t(x));
    e = Tab_oper::scheme_of_schemelist_sl(sl);
  }
  if (r.first_column_onr())
    for (Tabment& x : rows) x = Tab_oper::onrs1_t(x);
  if (rows.size() == 1) return Coll_t(List, e, One_c(rows.front()));
  const auto n = static_cast<int64_t>(rows.size());
  return Coll_t(List, e, List_c(clist{n, std::move(rows)}));
}

}  // namespace Tab2tbt::flat
