// Type conversions of every value of a Tabment (to ZAHL, PZAHL, RATIO, TEXT,
// WORT, ONR), tallies of strokes, and the type repair after loading a table.
//
// Invariants: the structure stays as it was (tuple order, collection symbols,
// tag names); values under a format tag keep that format; the walks count
// their depth and end with Stack_overflow on data nested too deep.
#include "core/tab_oper/convert.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <ostream>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/tab_oper/arith_detail.hpp"
#include "core/tab_oper/model_names.hpp"
#include "core/tab_oper/names.hpp"
#include "core/tab_oper/norm_map.hpp"
#include "core/tab_oper/seq.hpp"
#include "core/types/ftag.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/value/value_convert.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/value/value_text.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/trace.hpp"
#include "core/util/util.hpp"

namespace Tab_oper {

using Types_util::fmt_opt;

namespace {

using detail::float_el;
using detail::map_contents;
using detail::map_coll;
using detail::map_tuple;
using detail::same;
using detail::with_alt;
using detail::with_tag;

// The format below the tag n: a copy of the current one (or the default),
// adjusted by n. Copying keeps the tag's setting away from the parts beside
// it that share the current format.
fmt_opt format_below(const fmt_opt& fmt, const std::string& n) {
  fmt_opt own = fmt ? std::make_shared<Ftag::format_config>(Ftag::clone_fmt(*fmt)) : nullptr;
  return Types_util::add_ftag_to_format_opt(own, n);
}

bool is_tally(const Tabment& t) {
  const scheme& s = t.coll_scheme();
  return t.coll_sym() == Types::List && s.kind() == scheme_kind::Inj && s.inj_name() == "BAR";
}

// The count of strokes of a tally, unless its contents are a tree.
std::optional<int64_t> tally_count(const Tabment& t) {
  if (!is_tally(t)) return std::nullopt;
  const tabc& c = t.coll_contents();
  switch (c.kind()) {
    case tabc_kind::Empty_c: return 0;
    case tabc_kind::One_c: return 1;
    case tabc_kind::List_c: return c.list().count;
    case tabc_kind::Tree_c: return std::nullopt;
  }
  return std::nullopt;
}

Tabment int_el(int64_t n) { return Types::El_tab(Types::Int_v(Velk_int::big_int_of_int(n))); }

// --------------------------------------------------------- to any type

scheme new_type_s(const scheme& s, const std::string& ty, int depth) {
  switch (s.kind()) {
    case scheme_kind::Empty_s: return s;
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s: throw Types::Fehler("to_new_type_t 1 ");
    case scheme_kind::Inj: return Value_util::is_value_name(s.inj_name()) ? Types::Inj(ty) : s;
    case scheme_kind::Coll_s:
      Types::check_depth(depth, "to_new_type_s");
      return Types::Coll_s(s.coll_sym(), new_type_s(s.coll_elem(), ty, depth + 1));
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      Types::check_depth(depth, "to_new_type_s");
      std::vector<scheme> l;
      l.reserve(s.schemes().size());
      for (const scheme& m : s.schemes()) l.push_back(new_type_s(m, ty, depth + 1));
      return s.kind() == scheme_kind::Tuple_s ? Types::Tuple_s(std::move(l))
                                              : Types::Alternate_s(std::move(l));
    }
  }
  return s;
}

Tabment new_type_t(const Tabment& t, const std::string& ty, const fmt_opt& fmt, int depth) {
  const auto below = [&](const Tabment& x) { return new_type_t(x, ty, nullptr, depth + 1); };
  switch (t.kind()) {
    case tbt_kind::Empty_t: return t;
    case tbt_kind::El_tab: return Value_util::to_new_el_type(fmt.get(), t, ty);
    case tbt_kind::Tuple_t: Types::check_depth(depth, "to_new_type_t"); return map_tuple(t, below);
    case tbt_kind::Coll_t: {
      Types::check_depth(depth, "to_new_type_t");
      std::optional<tabc> c = map_contents(below, t.coll_sym(), t.coll_contents());
      scheme s = new_type_s(t.coll_scheme(), ty, depth + 1);
      return Types::Coll_t(t.coll_sym(), std::move(s), c ? std::move(*c) : t.coll_contents());
    }
    case tbt_kind::Alternate_t: {
      Types::check_depth(depth, "to_new_type_t");
      Tabment x = below(t.alt_tbt());
      std::vector<scheme> sl;
      sl.reserve(t.alt_schemes().size());
      for (const scheme& s : t.alt_schemes()) sl.push_back(new_type_s(s, ty, depth + 1));
      return Types::Alternate_t(std::move(sl), std::move(x));
    }
    case tbt_kind::Tag0:
      Types::check_depth(depth, "to_new_type_t");
      return with_tag(t, new_type_t(t.tag_tbt(), ty, format_below(fmt, t.tag_name()), depth + 1));
  }
  return t;
}

// ------------------------------------------------------------- to ZAHL

Tabment text_to_zahl(const std::string& s) {
  try {
    return Types::El_tab(Types::Int_v(Velk_int::big_int_of_string(s)));
  } catch (const Velk::Failure&) {
    throw Types::Fehler(s + " ist keine ganze Zahl");
  }
}

// Truncation toward zero inside the machine integer range; a float that is
// not a number or lies beyond the range has no integer to give.
Tabment float_to_zahl(const value& v) {
  const double f = std::trunc(v.as_float());
  const bool in_range = f >= -4611686018427387904.0 && f < 4611686018427387904.0;
  if (!in_range) throw Types::Fehler(Value_util::string_of_value(v) + " ist keine ganze Zahl");
  return int_el(static_cast<int64_t>(f));
}

Tabment zahl_el(const Tabment& t) {
  const value& v = t.el();
  switch (v.kind()) {
    case value_kind::Bar: return int_el(1);
    case value_kind::Int_v: return t;
    case value_kind::Float_v: return float_to_zahl(v);
    case value_kind::Ratio_v:
      return Types::El_tab(Types::Int_v(Strint::div(v.as_ratio().num, v.as_ratio().den)));
    case value_kind::Bool_v: return int_el(v.as_bool() ? 1 : 0);
    case value_kind::String_v:
    case value_kind::Stringi_v:
    case value_kind::Onr_v: return text_to_zahl(v.as_text());
  }
  return t;
}

Tabment pzahl_el(const Tabment& t) {
  const value& v = t.el();
  switch (v.kind()) {
    case value_kind::Bar: return float_el(1.0);
    case value_kind::Int_v:
      return float_el(static_cast<double>(Velk_int::int_of_big_int(v.as_int())));
    case value_kind::Float_v: return t;
    case value_kind::Ratio_v: {
      const double n = static_cast<double>(Velk_int::int_of_big_int(v.as_ratio().num));
      const double d = static_cast<double>(Velk_int::int_of_big_int(v.as_ratio().den));
      return float_el(n / d);
    }
    case value_kind::Bool_v: return float_el(v.as_bool() ? 1.0 : 0.0);
    case value_kind::String_v:
    case value_kind::Stringi_v:
    case value_kind::Onr_v: return float_el(Util::float_of_string(v.as_text()));
  }
  return t;
}

// The walk zahl_t and pzahl_t share: el converts one value, ty names the
// target for collection schemes, tally turns a stroke count into a number.
struct Number_walk {
  Tabment (*el)(const Tabment&);
  Tabment (*tally)(int64_t);
  const char* ty;

  Tabment go(const Tabment& t, int depth) const {
    const auto below = [&](const Tabment& x) { return go(x, depth + 1); };
    switch (t.kind()) {
      case tbt_kind::Empty_t: return t;
      case tbt_kind::El_tab: return el(t);
      case tbt_kind::Tuple_t: Types::check_depth(depth, ty); return map_tuple(t, below);
      case tbt_kind::Coll_t: {
        Types::check_depth(depth, ty);
        if (const auto n = tally_count(t)) return tally(*n);
        return map_coll(t, new_type_s(t.coll_scheme(), ty, depth + 1), below);
      }
      case tbt_kind::Alternate_t:
        Types::check_depth(depth, ty);
        return with_alt(t, below(t.alt_tbt()));
      case tbt_kind::Tag0: Types::check_depth(depth, ty); return with_tag(t, below(t.tag_tbt()));
    }
    return t;
  }
};

// ------------------------------------------------------------- to WORT

Tabment ftag_wort(const Tabment& t, const fmt_opt& fmt, int depth) {
  const auto below = [&](const Tabment& x) { return ftag_wort(x, fmt, depth + 1); };
  switch (t.kind()) {
    case tbt_kind::Empty_t: return t;
    case tbt_kind::El_tab:
      if (!fmt) return t;
      return Types::El_tab(Types::Stringi_v(Types_util::get_string_by_fmt_opt(fmt.get(), t.el())));
    case tbt_kind::Tuple_t: Types::check_depth(depth, "ftag_to_wort"); return map_tuple(t, below);
    case tbt_kind::Coll_t:
      Types::check_depth(depth, "ftag_to_wort");
      return map_coll(t, t.coll_scheme(), below);
    case tbt_kind::Alternate_t:
      Types::check_depth(depth, "ftag_to_wort");
      return with_alt(t, below(t.alt_tbt()));
    case tbt_kind::Tag0: {
      Types::check_depth(depth, "ftag_to_wort");
      const std::string& n = t.tag_name();
      if (Types_util::is_format_tag(n)) return ftag_wort(t.tag_tbt(), format_below(fmt, n), depth + 1);
      return with_tag(t, below(t.tag_tbt()));
    }
  }
  return t;
}

Tabment wort_el(const Tabment& t) {
  const value& v = t.el();
  switch (v.kind()) {
    case value_kind::Bar:
    case value_kind::Int_v:
    case value_kind::Float_v:
    case value_kind::Ratio_v:
    case value_kind::Bool_v: return Types::El_tab(Types::Stringi_v(Value_util::string_of_value(v)));
    case value_kind::String_v: {
      const value w = Value_util::string2value("WORT", v.as_text());
      return Types::El_tab(Types::Stringi_v(Value_util::string_of_value(w)));
    }
    case value_kind::Stringi_v:
    case value_kind::Onr_v: return t;
  }
  return t;
}

Tabment wort(const Tabment& t, int depth) {
  const auto below = [&](const Tabment& x) { return wort(x, depth + 1); };
  switch (t.kind()) {
    case tbt_kind::Empty_t: return t;
    case tbt_kind::El_tab: return wort_el(t);
    case tbt_kind::Tuple_t: Types::check_depth(depth, "wort_t"); return map_tuple(t, below);
    case tbt_kind::Coll_t:
      Types::check_depth(depth, "wort_t");
      return map_coll(t, new_type_s(t.coll_scheme(), "WORT", depth + 1), below);
    case tbt_kind::Alternate_t:
      Types::check_depth(depth, "wort_t");
      return with_alt(t, below(t.alt_tbt()));
    case tbt_kind::Tag0:
      Types::check_depth(depth, "wort_t");
      if (!t.tag_name().empty() && t.tag_name().front() == '_') return ftag_wort(t, nullptr, depth);
      return with_tag(t, below(t.tag_tbt()));
  }
  return t;
}

}  // namespace

// ------------------------------------------------------ type conversions

scheme to_new_type_s(const scheme& s, const std::string& ty) { return new_type_s(s, ty, 0); }

Tabment to_new_type_t(const Tabment& t, const std::string& ty) {
  return new_type_t(t, ty, nullptr, 0);
}

Tabment ratio_t(const Tabment& t) { return to_new_type_t(t, "RATIO"); }
Tabment text_t(const Tabment& t) { return to_new_type_t(t, "TEXT"); }
Tabment onr_t(const Tabment& t) { return to_new_type_t(t, "ONR"); }

Tabment zahl_t(const Tabment& t) {
  return Number_walk{zahl_el, int_el, "ZAHL"}.go(t, 0);
}

Tabment pzahl_t(const Tabment& t) {
  return Number_walk{pzahl_el, [](int64_t n) { return float_el(static_cast<double>(n)); }, "PZAHL"}
      .go(t, 0);
}

Tabment wort_t(const Tabment& t) { return wort(t, 0); }

Tabment ftag_to_wort(const Tabment& t) { return ftag_wort(t, nullptr, 0); }

// ------------------------------------------------------------------ bars

std::vector<Tabment> hbars(const std::string& name, int64_t n) {
  if (n == 0) return {};
  if (n < 0) throw Types::Fehler(" keine natrliche Zahl");
  check_generated(n, "hbars");
  const Tabment stroke = Types::El_tab(Types::Bar);
  // Every stroke is the same immutable node.
  return std::vector<Tabment>(static_cast<std::size_t>(n),
                              name.empty() ? stroke : Types::Tag0(name, stroke));
}

Tabment barsna_t(const std::string& name, const Tabment& t) {
  if (t.kind() != tbt_kind::El_tab || t.el().kind() != value_kind::Int_v)
    throw Types::Fehler("falsches Argument von barsna");
  const int64_t k = Velk_int::int_of_big_int(t.el().as_int());
  return Types::Coll_t(Types::List, Types::Inj(name.empty() ? "BAR" : name),
                       Types_util::tablist_to_tabcontainer(hbars(name, k)));
}

namespace {

Tabment barl(const Tabment& t, int depth) {
  const auto below = [&](const Tabment& x) { return barl(x, depth + 1); };
  switch (t.kind()) {
    case tbt_kind::Empty_t: return t;
    case tbt_kind::El_tab:
      if (t.el().kind() == value_kind::Bar) return barsna_t("", int_el(1));
      if (t.el().kind() == value_kind::Int_v) return barsna_t("", t);
      return t;
    case tbt_kind::Tuple_t: Types::check_depth(depth, "barl_t"); return map_tuple(t, below);
    case tbt_kind::Coll_t:
      Types::check_depth(depth, "barl_t");
      return map_coll(t, t.coll_scheme(), below);
    case tbt_kind::Alternate_t:
      Types::check_depth(depth, "barl_t");
      return with_alt(t, below(t.alt_tbt()));
    case tbt_kind::Tag0: Types::check_depth(depth, "barl_t"); return with_tag(t, below(t.tag_tbt()));
  }
  return t;
}

// --------------------------------------------------- repair after loading

// The collection t with its elements mapped by below, under the scheme
// that they give together.
template <class Below>
Tabment unified_coll(const Tabment& t, const Below& below) {
  const tabc& c0 = t.coll_contents();
  std::optional<tabc> c1 = map_contents(below, t.coll_sym(), c0);
  const tabc& c = c1 ? *c1 : c0;
  const std::vector<scheme> sl = Types_util::tabc_map(Tab_tree::type_t, c);
  scheme s = sl.size() == 1 ? sl.front() : scheme_of_schemelist_sl(sl);
  return Types::Coll_t(t.coll_sym(), std::move(s), c);
}

Tabment repair(const Tabment& t, int depth) {
  const auto below = [&](const Tabment& x) { return repair(x, depth + 1); };
  switch (t.kind()) {
    case tbt_kind::Empty_t: return t;
    case tbt_kind::El_tab: {
      const value_kind k = t.el().kind();
      if (k == value_kind::String_v || k == value_kind::Stringi_v)
        return Value_util::suggest_El_tab(t.el().as_text());
      return t;
    }
    case tbt_kind::Tuple_t: Types::check_depth(depth, "correct_types_t"); return map_tuple(t, below);
    case tbt_kind::Coll_t:
      Types::check_depth(depth, "correct_types_t");
      if (t.coll_contents().kind() == tabc_kind::Empty_c) return t;
      return unified_coll(t, below);
    case tbt_kind::Alternate_t:
      Types::check_depth(depth, "correct_types_t");
      return with_alt(t, below(t.alt_tbt()));
    case tbt_kind::Tag0:
      Types::check_depth(depth, "correct_types_t");
      return with_tag(t, below(t.tag_tbt()));
  }
  return t;
}

// Whether the type of x (Tab_tree::type_t) equals s (Types_util::equal_s),
// found without making the type; a tuple nested deeper than a few levels
// counts as not known to be equal.
bool type_is(const Tabment& x, const scheme& s, int depth = 0) {
  switch (x.kind()) {
    case tbt_kind::Empty_t: return s.kind() == scheme_kind::Empty_s;
    case tbt_kind::El_tab: return s.kind() == scheme_kind::Inj && s.inj_name() == Tab_tree::type_v(x.el());
    case tbt_kind::Tag0: return s.kind() == scheme_kind::Inj && s.inj_name() == x.tag_name();
    case tbt_kind::Coll_t:
      return s.kind() == scheme_kind::Coll_s && s.coll_sym() == x.coll_sym() &&
             Types_util::equal_s(x.coll_scheme(), s.coll_elem());
    case tbt_kind::Alternate_t: {
      if (s.kind() != scheme_kind::Alternate_s || s.schemes().size() != x.alt_schemes().size()) return false;
      for (std::size_t i = 0; i < s.schemes().size(); ++i)
        if (!Types_util::equal_s(x.alt_schemes()[i], s.schemes()[i])) return false;
      return true;
    }
    case tbt_kind::Tuple_t: {
      if (depth > 8 || s.kind() != scheme_kind::Tuple_s || s.schemes().size() != x.tuple().size()) return false;
      for (std::size_t i = 0; i < s.schemes().size(); ++i)
        if (!type_is(x.tuple()[i], s.schemes()[i], depth + 1)) return false;
      return true;
    }
  }
  return false;
}

// The common scheme of a collection's elements, as scheme_of_schemelist_sl
// of their types gives it: folded from the last element to the first,
// without keeping every element's type.
scheme common_elem_scheme(const tabc& c) {
  if (c.kind() == tabc_kind::One_c) return Tab_tree::type_t(c.one());
  if (c.kind() != tabc_kind::List_c) {
    const std::vector<scheme> sl = Types_util::tabc_map(Tab_tree::type_t, c);
    return sl.size() == 1 ? sl.front() : scheme_of_schemelist_sl(sl);
  }
  const std::vector<Tabment>& l = c.list().elems;
  if (l.empty()) return Types::Empty_s;
  scheme r = Tab_tree::type_t(l.back());
  for (std::size_t i = l.size() - 1; i-- > 0;) {
    if (type_is(l[i], r)) continue;  // the fold keeps an equal scheme
    scheme s = Tab_tree::type_t(l[i]);
    r = Types_util::equal_s(s, r) ? std::move(s) : select_new_scheme_of(s, r);
  }
  return r;
}

Tabment fix_schemes(const Tabment& t, int depth) {
  const auto below = [&](const Tabment& x) { return fix_schemes(x, depth + 1); };
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return t;
    case tbt_kind::Tuple_t: Types::check_depth(depth, "correct_types_t"); return map_tuple(t, below);
    case tbt_kind::Coll_t: {
      Types::check_depth(depth, "correct_types_t");
      const tabc& c0 = t.coll_contents();
      if (c0.kind() == tabc_kind::Empty_c) return t;
      // Rows of single values hold no collection: the walk gives them back.
      std::optional<tabc> c1;
      const bool value_rows = t.coll_knows(Types::coll_facts::value_rows);
      if (!value_rows) c1 = map_contents(below, t.coll_sym(), c0);
      const tabc& c = c1 ? *c1 : c0;
      // Rows of one form have one type: the fold would end on the last's.
      scheme s = value_rows && c.kind() == tabc_kind::List_c && !c.list().elems.empty()
                     ? Tab_tree::type_t(c.list().elems.back())
                     : common_elem_scheme(c);
      // A collection whose elements and element scheme stay is kept, with
      // what its builder knew of its rows.
      if (!c1 && Types::generic_equal(s, t.coll_scheme())) return t;
      return Types::Coll_t(t.coll_sym(), std::move(s), c);
    }
    case tbt_kind::Alternate_t:
      Types::check_depth(depth, "correct_types_t");
      return with_alt(t, below(t.alt_tbt()));
    case tbt_kind::Tag0:
      Types::check_depth(depth, "correct_types_t");
      return with_tag(t, below(t.tag_tbt()));
  }
  return t;
}

bool is_number_or_onr_type(const std::string& n) {
  return n == "ZAHL" || n == "PZAHL" || n == "ONR";
}

// Whether the elements' first values are order numbers, some of them read
// as integers or floats.
bool first_column_is_onr(const tabc& c) {
  std::vector<std::string> types = first_valtypes(Types_util::tabc_to_list(c));
  std::erase(types, std::string());
  return std::find(types.begin(), types.end(), "ONR") != types.end() &&
         std::all_of(types.begin(), types.end(), is_number_or_onr_type);
}

// The first value as an order number. A number read from a cell whose text
// (written, or the one kept for the cell in cells) is itself an order number
// keeps that text: "1.10" stays 1.10 and "1.0" stays 1.0, where the number's
// own text would give 1.1 and 1.
Tabment onrs1(const Tabment& t, const std::string_view* written, const written_cells* cells, int depth) {
  Types::check_depth(depth, "onrs1_t");
  std::string_view kept;
  if (written == nullptr && cells != nullptr)
    if (const std::string* w = cells->find(t)) {
      kept = *w;
      written = &kept;
    }
  switch (t.kind()) {
    case tbt_kind::El_tab: {
      const value_kind k = t.el().kind();
      if (k == value_kind::Onr_v) return t;
      if (k == value_kind::Int_v || k == value_kind::Float_v) {
        if (written != nullptr && is_written_onr(*written)) return Types::El_tab(Types::Onr_v(std::string(*written)));
        return Types::El_tab(Value_util::to_onr_v(t.el()));
      }
      break;
    }
    case tbt_kind::Tuple_t: {
      if (t.tuple().empty()) break;
      std::vector<Tabment> l = t.tuple().vec();
      l.front() = onrs1(l.front(), written, cells, depth + 1);
      return Types::Tuple_t(std::move(l));
    }
    case tbt_kind::Tag0: return with_tag(t, onrs1(t.tag_tbt(), written, cells, depth + 1));
    default: break;
  }
  Trace::out_text() << Types_print::pptbt(t) << std::endl;
  throw Types::Fehler("onrs1 nicht definiert");
}

Tabment onrs1(const Tabment& t, const std::string_view* written, int depth) {
  return onrs1(t, written, nullptr, depth);
}
Tabment onrs1(const Tabment& t, int depth) { return onrs1(t, nullptr, nullptr, depth); }

// The text of the first value of x, when that value is a text or a word
// (a cell as a reader left it before typing it).
std::optional<std::string_view> first_text(const Tabment& x) {
  const Tabment* p = &x;
  for (;;) {
    switch (p->kind()) {
      case tbt_kind::El_tab: {
        const value_kind k = p->el().kind();
        if (k != value_kind::String_v && k != value_kind::Stringi_v) return std::nullopt;
        return std::string_view(p->el().as_text());
      }
      case tbt_kind::Tuple_t:
        if (p->tuple().empty()) return std::nullopt;
        p = &p->tuple().front();
        break;
      case tbt_kind::Tag0: p = &p->tag_tbt(); break;
      default: return std::nullopt;
    }
  }
}

Tabment to_onr(const Tabment& t, const written_cells* cells, int depth) {
  const auto below = [&](const Tabment& x) { return to_onr(x, cells, depth + 1); };
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return t;
    case tbt_kind::Tuple_t: Types::check_depth(depth, "float2onr_t"); return map_tuple(t, below);
    case tbt_kind::Coll_t: {
      Types::check_depth(depth, "float2onr_t");
      if (t.coll_scheme().kind() != scheme_kind::Coll_s && first_column_is_onr(t.coll_contents()))
        return map_coll(t, t.coll_scheme(), [cells](const Tabment& x) { return onrs1(x, nullptr, cells, 0); });
      return map_coll(t, t.coll_scheme(), below);
    }
    case tbt_kind::Alternate_t:
      Types::check_depth(depth, "float2onr_t");
      return with_alt(t, below(t.alt_tbt()));
    case tbt_kind::Tag0:
      Types::check_depth(depth, "float2onr_t");
      return with_tag(t, below(t.tag_tbt()));
  }
  return t;
}

// correct_types_t in one walk over the Tabment as read: every collection's
// elements are repaired and unified below first; the scheme they give is the
// one the element repair gives (unifying never changes a type that a scheme
// shows: collections keep their schemes, and the first values it turns sit
// inside the elements). A collection that starts with order numbers among
// numbers then gets its first values from the raw elements, each element
// repaired alone as the unification leaves it and its first value made an
// order number from the cell's own text.
Tabment repair_unified(const Tabment& t, int depth) {
  const auto below = [&](const Tabment& x) { return repair_unified(x, depth + 1); };
  switch (t.kind()) {
    case tbt_kind::Empty_t:
    case tbt_kind::El_tab: return repair(t, depth);
    case tbt_kind::Tuple_t: Types::check_depth(depth, "correct_types_t"); return map_tuple(t, below);
    case tbt_kind::Coll_t: {
      Types::check_depth(depth, "correct_types_t");
      const tabc& c0 = t.coll_contents();
      if (c0.kind() == tabc_kind::Empty_c) return t;
      Tabment r = unified_coll(t, below);
      if (r.coll_scheme().kind() == scheme_kind::Coll_s || !first_column_is_onr(r.coll_contents())) return r;
      std::optional<tabc> onrs = map_contents(
          [&](const Tabment& x) {
            const std::optional<std::string_view> w = first_text(x);
            return onrs1(repair(x, depth + 1), w ? &*w : nullptr, 0);
          },
          t.coll_sym(), c0);
      return Types::Coll_t(t.coll_sym(), r.coll_scheme(), onrs ? std::move(*onrs) : c0);
    }
    case tbt_kind::Alternate_t:
      Types::check_depth(depth, "correct_types_t");
      return with_alt(t, below(t.alt_tbt()));
    case tbt_kind::Tag0:
      Types::check_depth(depth, "correct_types_t");
      return with_tag(t, below(t.tag_tbt()));
  }
  return t;
}

}  // namespace

bool is_written_onr(std::string_view s) {
  if (s.empty() || s.front() == '.' || s.back() == '.') return false;
  char prev = '.';
  for (const char ch : s) {
    if (ch == '.') {
      if (prev == '.') return false;
    } else if (ch < '0' || ch > '9') {
      return false;
    }
    prev = ch;
  }
  return true;
}

Tabment onrs1_written_t(const Tabment& t, std::string_view written) { return onrs1(t, &written, 0); }

Tabment barl_t(const Tabment& t) { return barl(t, 0); }

Tabment correct_types_t(const Tabment& t) { return repair_unified(t, 0); }
Tabment correct_types_t_def1(const Tabment& t) { return repair(t, 0); }
Tabment correct_schemes_t(const Tabment& t) { return fix_schemes(t, 0); }
Tabment float2onr_t(const Tabment& t) { return to_onr(t, nullptr, 0); }
Tabment float2onr_written_t(const Tabment& t, const written_cells& cells) {
  return to_onr(t, cells.empty() ? nullptr : &cells, 0);
}

bool onr_text_differs(std::string_view text) {
  if (!is_written_onr(text)) return false;
  size_t digits = 0;
  bool dotted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '.') {
      dotted = true;
      continue;
    }
    ++digits;
    const bool part_start = i == 0 || text[i - 1] == '.';
    const bool part_more = i + 1 < text.size() && text[i + 1] != '.';
    if (part_start && part_more && text[i] == '0') return true;
  }
  return digits > 12 || (dotted && text.back() == '0');
}

void written_cells::keep(const Tabment& cell, std::string_view text) {
  if (cell.node() == nullptr || cell.is_held() || !onr_text_differs(text)) return;
  cells_.try_emplace(static_cast<const void*>(cell.node()), cell, std::string(text));
}

const std::string* written_cells::find(const Tabment& cell) const {
  if (cells_.empty() || cell.is_held()) return nullptr;
  const auto it = cells_.find(static_cast<const void*>(cell.node()));
  return it == cells_.end() ? nullptr : &it->second.second;
}

std::string first_valtype(const Tabment& t) {
  const Tabment* x = &t;
  for (;;) {
    switch (x->kind()) {
      case tbt_kind::El_tab: return Types_util::type_v(x->el());
      case tbt_kind::Tuple_t:
        if (x->tuple().empty()) return "";
        x = &x->tuple().front();
        break;
      case tbt_kind::Tag0: x = &x->tag_tbt(); break;
      default: return "";
    }
  }
}

std::vector<std::string> first_valtypes(const std::vector<Tabment>& l) {
  std::vector<std::string> r;
  for (auto it = l.rbegin(); it != l.rend(); ++it) {
    std::string n = first_valtype(*it);
    if (std::find(r.begin(), r.end(), n) == r.end()) r.insert(r.begin(), std::move(n));
  }
  return r;
}

Tabment onrs1_t(const Tabment& t) { return onrs1(t, 0); }

}  // namespace Tab_oper
