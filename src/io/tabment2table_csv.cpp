// Writer of the "csv" form.
//
// The rows come from three passes over the Tabment: every leaf value gets
// its column (the elements of a collection all start at the collection's
// column, tuple components stand side by side), the cells are listed row by
// row (a collection's first element together with the values around it,
// its further elements after them, sibling collections paired off), and the
// cells are laid out as lines, a new line starting whenever a cell does not
// stand right of the one before it.
#include "io/tabment2table_csv.hpp"

#include <iostream>
#include <memory>
#include <vector>

#include "core/tab_oper/colnum.hpp"
#include "core/tab_oper/untag.hpp"
#include "core/types/ftag.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/types/types_util/columns.hpp"
#include "core/types/types_util/contents.hpp"
#include "core/types/types_util/dtd.hpp"
#include "core/types/types_util/numbers.hpp"
#include "core/types/types_util/scheme_norm.hpp"
#include "core/types/types_util/scheme_text.hpp"
#include "io/tab_columns.hpp"
#include "io/tab_meta.hpp"

namespace Tabment2table {

using namespace Types;

namespace {

// ------------------------------------------------------------ header line

std::string header_text(const scheme& s, const scheme& root, int depth) {
  check_depth(depth, "csvstring_of_scheme");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
      return "";
    case scheme_kind::Inj:
      return s.inj_name();
    case scheme_kind::Coll_s: {
      const scheme& e = s.coll_elem();
      const std::string sym = Types_util::string_of_coll_sym(s.coll_sym());
      if (e.kind() == scheme_kind::Inj) return e.inj_name() + sym;
      const std::string inner = header_text(e, root, depth + 1) + " " + sym;
      return Types_util::equal_s(s, root) ? "(" + inner + ")" : inner;
    }
    case scheme_kind::Tuple_s: {
      std::string out;
      for (size_t k = 0; k < s.schemes().size(); ++k) {
        if (k > 0) out += ",;";
        out += header_text(s.schemes()[k], root, depth + 1);
      }
      return out;
    }
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s:
    case scheme_kind::Alternate_s:
      break;
  }
  throw Fehler("csv nicht definiert");
}

// --------------------------------------------------------- numbering pass

scheme numbered_scheme(int64_t n, const scheme& s, const dtd& d) {
  return Tab_oper::colu_scheme1(n, Types_util::replace2_s(s, d));
}

// Wraps every leaf value of a Tabment in the tag of its column; see
// content() for the shape of the result.
struct Numbering {
  const dtd& d;
  column_counter width;

  Tabment number(int64_t n, const Tabment& t, int depth) {
    check_depth(depth, "content");
    switch (t.kind()) {
      case tbt_kind::Empty_t:
        return Empty_t;
      case tbt_kind::El_tab:
        return Tag0(Types_util::str_of_int3(n), t);
      case tbt_kind::Tuple_t: {
        std::vector<Tabment> out;
        out.reserve(t.tuple().size());
        int64_t col = n;
        for (const Tabment& c : t.tuple()) {
          out.push_back(number(col, c, depth + 1));
          col += width(c);
        }
        return Tuple_t(std::move(out));
      }
      case tbt_kind::Coll_t:
        return collection(n, t, depth);
      case tbt_kind::Alternate_t:
        return alternate(n, t, depth);
      case tbt_kind::Tag0:
        return tag(n, t, depth);
    }
    return Empty_t;
  }

  Tabment collection(int64_t n, const Tabment& t, int depth) {
    const tabc& c = t.coll_contents();
    if (t.coll_scheme().kind() == scheme_kind::Inj && c.kind() == tabc_kind::One_c)
      return number(n, c.one(), depth + 1);
    std::vector<Tabment> elems;
    Types_util::tabc_iter([&](const Tabment& x) { elems.push_back(number(n, x, depth + 1)); }, c);
    return Coll_t(t.coll_sym(), numbered_scheme(n, t.coll_scheme(), d),
                  Types_util::tablist_to_tabcontainer(std::move(elems)));
  }

  // Alternates never reach a cell; they are numbered so that the piece the
  // cell pass refuses shows its columns.
  Tabment alternate(int64_t n, const Tabment& t, int depth) {
    std::vector<scheme> alts;
    int64_t col = n;
    for (const scheme& s : t.alt_schemes()) {
      const scheme e = Types_util::replace2_s(s, d);
      alts.push_back(Tab_oper::colu_scheme1(col, e));
      col += static_cast<int64_t>(Types_util::names_s(e).size());
    }
    const scheme chosen = Types_util::replace2_s(Tab_tree::type_t(t.alt_tbt()), d);
    int64_t from = 0;
    for (const scheme& a : alts)
      if (Types_util::equal_s(Types_util::ohnenum(a), chosen)) from = Types_util::deepnum(a);
    return Alternate_t(std::move(alts), number(from, t.alt_tbt(), depth + 1));
  }

  Tabment tag(int64_t n, const Tabment& t, int depth) {
    const Tabment& x = t.tag_tbt();
    switch (x.kind()) {
      case tbt_kind::Empty_t:
        return Empty_t;
      case tbt_kind::El_tab:
        return Tag0(Types_util::str_of_int3(n), x);
      case tbt_kind::Coll_t:
        if (x.coll_scheme().kind() == scheme_kind::Inj &&
            Types_util::is_value_name(x.coll_scheme().inj_name()))
          return Tag0(Types_util::str_of_int3(n), x);
        break;
      case tbt_kind::Tag0:
        if (Types_util::is_format_tag(x.tag_name())) return Tag0(Types_util::str_of_int3(n), x);
        break;
      default:
        break;
    }
    return number(n, x, depth + 1);
  }
};

// -------------------------------------------------------------- cell pass

struct cell {
  int64_t col;
  std::string text;
};

[[noreturn]] void refuse(const Tabment& t, const char* msg) {
  std::cout << Types_print::pptbt(t) << std::endl;
  throw Fehler(msg);
}

fmt_opt extended(const fmt_opt& f, const std::string& tag) {
  fmt_opt c = f ? std::make_shared<Ftag::format_config>(*f) : nullptr;
  return Types_util::add_ftag_to_format_opt(c, tag);
}

// The column of a numbered name: its leading digits.
int64_t column_of(const std::string& numbered) {
  int64_t n = 0;
  for (size_t k = 0; k < numbered.size() && k < 3; ++k) {
    const char ch = numbered[k];
    if (ch < '0' || ch > '9') break;
    n = n * 10 + (ch - '0');
  }
  return n;
}

// Lists the cells of a numbered Tabment in row order.
struct Cells {
  std::vector<cell> out;

  void of(const Tabment& t, int depth) {
    check_depth(depth, "content");
    switch (t.kind()) {
      case tbt_kind::Empty_t:
        return;
      case tbt_kind::Tag0:
        cell_tag(t, column_of(t.tag_name()), t.tag_tbt(), nullptr, depth);
        return;
      case tbt_kind::Tuple_t:
        rows_of_tuple(t, depth);
        return;
      case tbt_kind::Coll_t:
        if (t.coll_contents().kind() == tabc_kind::Empty_c) {
          // An empty collection of single values shows as an empty cell in
          // its column.
          if (t.coll_scheme().kind() == scheme_kind::Inj)
            out.push_back({column_of(t.coll_scheme().inj_name()), ""});
          return;
        }
        Types_util::tabc_iter([&](const Tabment& x) { of(x, depth + 1); }, t.coll_contents());
        return;
      case tbt_kind::El_tab:  // the numbering wraps every value
      case tbt_kind::Alternate_t:
        refuse(t, "content **");
    }
  }

  void cell_tag(const Tabment& whole, int64_t col, const Tabment& x, const fmt_opt& f, int depth) {
    check_depth(depth, "content");
    if (x.kind() == tbt_kind::El_tab) {
      out.push_back({col, Types_util::get_string_by_fmt_opt(f.get(), x.el())});
      return;
    }
    if (x.kind() == tbt_kind::Tag0 && Types_util::is_format_tag(x.tag_name())) {
      cell_tag(whole, col, x.tag_tbt(), extended(f, x.tag_name()), depth + 1);
      return;
    }
    refuse(whole, "content **");
  }

  // The components of a tuple that lie outside every collection, in order;
  // nested tuples are looked through. An alternate among them cannot give
  // a first row.
  static void components(const Tabment& t, std::vector<const Tabment*>& l, int depth) {
    check_depth(depth, "content");
    for (const Tabment& c : t.tuple()) {
      if (c.kind() == tbt_kind::Tuple_t) {
        components(c, l, depth + 1);
      } else {
        if (c.kind() == tbt_kind::Alternate_t) refuse(c, "first_t **");
        l.push_back(&c);
      }
    }
  }

  // The first row of a tuple holds its values and the first element (with
  // all of its own rows) of each collection among its components; row k
  // then holds the k-th element of every collection that has one, in the
  // order of the components.
  void rows_of_tuple(const Tabment& t, int depth) {
    std::vector<const Tabment*> comps;
    components(t, comps, depth + 1);
    std::vector<std::vector<Tabment>> colls;
    for (const Tabment* c : comps) {
      if (c->kind() != tbt_kind::Coll_t) {
        of(*c, depth + 1);
        continue;
      }
      colls.emplace_back();
      std::vector<Tabment>& elems = colls.back();
      Types_util::tabc_iter([&](const Tabment& x) { elems.push_back(x); }, c->coll_contents());
      if (!colls.back().empty()) of(colls.back().front(), depth + 1);
    }
    for (size_t k = 1;; ++k) {
      bool more = false;
      for (const std::vector<Tabment>& c : colls) {
        if (k >= c.size()) continue;
        more = true;
        of(c[k], depth + 1);
      }
      if (!more) return;
    }
  }
};

// A cell text that holds the separator, a double quote or a line end is
// enclosed in double quotes, its double quotes doubled, so that the cell
// reads back whole.
std::string cell_text(const std::string& s) {
  if (s.find_first_of(";\"\n\r") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string layout(const std::vector<cell>& cells) {
  std::string out;
  int64_t prev = 0;
  for (size_t k = 0; k < cells.size(); ++k) {
    const int64_t c = cells[k].col;
    if (k == 0) {
      out += semis(c - 1);
    } else if (c <= prev) {
      out += '\n';
      out += semis(c - 1);
    } else {
      out += semis(c - prev - 1);
    }
    out += cell_text(cells[k].text);
    out += ';';
    prev = c;
  }
  return out + "\n";
}

bool is_flat_h(const Tabment& t, int depth) {
  check_depth(depth, "is_flat");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab:
      return true;
    case tbt_kind::Tuple_t:
      for (const Tabment& c : t.tuple())
        if (!is_flat_h(c, depth + 1)) return false;
      return true;
    case tbt_kind::Coll_t: {
      const tabc& c = t.coll_contents();
      if (c.kind() == tabc_kind::Empty_c) return true;
      if (c.kind() == tabc_kind::One_c) return is_flat_h(c.one(), depth + 1);
      return false;
    }
    case tbt_kind::Tag0:
      return is_flat_h(t.tag_tbt(), depth + 1);
    case tbt_kind::Alternate_t:
      break;
  }
  throw Fehler("is_flat **");
}

scheme root_scheme(const dtd& d) { return d.empty() ? Empty_s : d.front().second; }

}  // namespace

// ------------------------------------------------------------------ entry

std::string correct_sch(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t k = 0; k < s.size(); ++k) {
    if (s[k] == ';' && k + 1 < s.size() && s[k + 1] == '(') {
      out += "(;";
      ++k;
      continue;
    }
    out += s[k];
  }
  return out;
}

std::string csvstring_of_scheme(const scheme& s) { return correct_sch(header_text(s, s, 0)); }

std::string semis(int64_t n) { return std::string(static_cast<size_t>(n > 0 ? n : 0), ';'); }

int64_t semi_nos(const scheme& s, const std::string& name) {
  const std::vector<std::string> names = Types_util::names_s(s);
  for (size_t k = 0; k < names.size(); ++k)
    if (names[k] == name) return static_cast<int64_t>(k);
  return -1;
}

bool is_flat(const Tabment& t) { return is_flat_h(t, 0); }

std::string content(const Tabment& t0) {
  const Tabment t = t0.kind() == tbt_kind::Tag0 ? t0.tag_tbt() : t0;
  const dtd d = Types_util::dtd_t(t);
  if (Types_util::names_s(Tab_tree::type_t(t)).empty()) throw Failure("hd");
  Numbering numbering{d, column_counter(d)};
  if (numbering.width(t) > max_columns)
    throw Fehler("Tabelle hat mehr als " + std::to_string(max_columns) + " Spalten");
  const Tabment numbered = numbering.number(1, t, 0);
  Cells cells;
  cells.of(numbered, 0);
  if (cells.out.empty()) throw Failure("hd");
  return layout(cells.out);
}

std::string tabment2csv(const std::string& meta, const Tabment& t, const dtd&) {
  const Tabment u = Tab_oper::untag01_t(t);
  const auto header = [&] { return csvstring_of_scheme(root_scheme(Types_util::dtd_t(u, true))); };
  const auto meta_lines = [&] { return dtd2str(Types_util::dtd_t(t, true)); };
  if (meta == "only") return meta_lines() + "\n\n";
  const std::string rows = content(u);
  if (meta == "no") return "\n\n" + rows;
  const std::string h = header();
  if (meta == "normal") return h + "\n\n" + rows;
  return "<META!\n" + meta_lines() + "!META>\n" + h + "\n\n" + rows;
}

}  // namespace Tabment2table
