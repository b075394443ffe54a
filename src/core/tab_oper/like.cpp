// Pattern match of texts with "*", "?" and the escape "\".
#include "core/tab_oper/like.hpp"

#include <ostream>
#include <string_view>
#include <vector>

#include "core/tab_oper/logic.hpp"
#include "core/tab_oper/model_names.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/text_walk.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/value/value_text.hpp"
#include "core/util/trace.hpp"

namespace Tab_oper {

namespace {

// Whether the bytes of t match the pattern p. Row j of the table answers, for
// every text position i, whether t from i matches p from j; rows are built
// from the end of the pattern, so the work is |t| * |p| steps in place of
// the exponential trial of every suffix for every "*".
bool match(std::string_view t, std::string_view p) {
  const std::size_t n = t.size();
  // rows[j % 3] is row j; a "\" row looks two rows ahead.
  std::vector<std::vector<char>> rows(3, std::vector<char>(n + 1, 0));
  rows[p.size() % 3][n] = 1;
  for (std::size_t j = p.size(); j-- > 0;) {
    std::vector<char>& row = rows[j % 3];
    const std::vector<char>& next = rows[(j + 1) % 3];
    const char c = p[j];
    if (c == '*') {
      // Some suffix from i on matches the rest of the pattern.
      char any = 0;
      for (std::size_t i = n + 1; i-- > 0;) {
        any = any || next[i];
        row[i] = any;
      }
      continue;
    }
    row[n] = 0;
    if (c == '\\' && j + 1 < p.size()) {
      const std::vector<char>& after = rows[(j + 2) % 3];
      for (std::size_t i = 0; i < n; ++i) row[i] = t[i] == p[j + 1] && after[i + 1];
      continue;
    }
    for (std::size_t i = 0; i < n; ++i) row[i] = (c == '?' || t[i] == c) && next[i + 1];
  }
  return rows[0][0] != 0;
}

bool is_text(const value& v) {
  return v.kind() == value_kind::String_v || v.kind() == value_kind::Stringi_v;
}

Tabment like_walk(const Tabment& text, const Tabment& pattern, int depth) {
  Types::check_depth(depth, "like_t");
  const Tabment& t = text_walk::untag_all(text);
  const Tabment* p = &pattern;
  for (;;) {
    if (t.kind() == tbt_kind::El_tab && p->kind() == tbt_kind::El_tab) {
      const value& a = t.el();
      const value& b = p->el();
      if (is_text(a) && is_text(b)) return El_tab(Types::Bool_v(match(a.as_text(), b.as_text())));
      return El_tab(Types::Bool_v(match(Value_util::string_of_value(a), Value_util::string_of_value(b))));
    }
    switch (p->kind()) {
      case tbt_kind::Tag0: p = &p->tag_tbt(); continue;
      case tbt_kind::Coll_t: break;
      default: return Empty_t;
    }
    if (p->coll_scheme().kind() != Types::scheme_kind::Inj) return Empty_t;
    const Types::tabc& c = p->coll_contents();
    switch (c.kind()) {
      case Types::tabc_kind::Empty_c: return El_tab(Types::Bool_v(false));
      case Types::tabc_kind::One_c: return like_walk(t, c.one(), depth + 1);
      default: break;
    }
    // One of several patterns has to match; any answer that is no true
    // counts as false, as the disjunction of the answers reads them.
    bool any = false;
    Types_util::tabc_iter(
        [&](const Tabment& e) {
          if (any) return;
          const Tabment r = like_walk(t, e, depth + 1);
          any = r.kind() == tbt_kind::El_tab && r.el().kind() == value_kind::Bool_v && r.el().as_bool();
        },
        c);
    return El_tab(Types::Bool_v(any));
  }
}

[[noreturn]] void tuple_mismatch(const Tabment& a, const Tabment& b) {
  Trace::out_text() << Types_print::pptbt(a) << "\n" << Types_print::pptbt(b) << "\n";
  throw Fehler("liketup_t");
}

// The pair of normal forms a and b.
Tabment liketup_normal(const Tabment& a, const Tabment& b) {
  if (a.kind() == tbt_kind::Empty_t && b.kind() == tbt_kind::Empty_t) return Empty_t;
  if (a.kind() == tbt_kind::El_tab && b.kind() == tbt_kind::El_tab) return like_t(a, b);
  if (a.kind() != tbt_kind::Tuple_t || b.kind() != tbt_kind::Tuple_t || a.tuple().empty() || b.tuple().empty()) {
    tuple_mismatch(a, b);
  }
  const auto& x = a.tuple();
  const auto& y = b.tuple();
  if (x.size() == 1 && y.size() == 1) return like_t(x[0], y[0]);
  if (x.size() != y.size()) throw Fehler("verschieden lange Komponenten bei liketup_t");
  // The last components are compared as the tuples of one component they
  // are, normalised; the others by like_t, joined from the right.
  Tabment r = liketup_t(Types::Tuple_t({x.back()}), Types::Tuple_t({y.back()}));
  for (std::size_t i = x.size() - 1; i-- > 0;) r = and_t(like_t(x[i], y[i]), r);
  return r;
}

}  // namespace

Tabment like_t(const Tabment& t, const Tabment& p) { return like_walk(t, p, 0); }

Tabment liketup_t(const Tabment& a, const Tabment& b) { return liketup_normal(norm_t(a), norm_t(b)); }

}  // namespace Tab_oper
