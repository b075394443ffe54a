// Colour words, RGB contents and the numbers of points.
#include "core/tab_oper/colours.hpp"

#include <string>
#include <utility>
#include <vector>

#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/norm_map.hpp"
#include "core/tab_oper/tagops.hpp"
#include "core/tab_oper/chart_meta.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_norm.hpp"

namespace Tab_oper {

using namespace Types;

namespace {

// Replaces colour words in a Tabment by RGB triples, strips the tags inside RGB tags, or reduces a
// Tabment to its numbers. The first two jobs share one recursive walk and differ in what they do
// at a value and at a tag. The reduction first derives the rules from the whole Tabment, then
// hands them down its own walk, which asks the scheme of a collection before it looks at the
// elements. One name test serves both the check and the trimming of schemes. The recursions count
// their depth and build new nodes instead of changing the argument.
bool is_rgb_name(const std::string& n) { return n.size() >= 3 && n.compare(0, 3, "RGB") == 0; }

// The walk of both colour functions; at_value and at_tag decide there.
template <class AtValue, class AtTag>
Tabment colour_walk(const Tabment& t, int depth, const AtValue& at_value, const AtTag& at_tag) {
  // Too deep nesting is reported under the name rgb_t for clean_rgb_t as well.
  check_depth(depth, "rgb_t");
  const auto again = [&](const Tabment& x) { return colour_walk(x, depth + 1, at_value, at_tag); };
  switch (t.kind()) {
    case tbt_kind::Empty_t:
      return t;
    case tbt_kind::El_tab:
      return at_value(t);
    case tbt_kind::Tuple_t:
      return detail::map_tuple(t, again);
    case tbt_kind::Coll_t:
      return Coll_t(t.coll_sym(), t.coll_scheme(),
                    Types_util::tabc_map_cont(again, t.coll_sym(), t.coll_contents()));
    case tbt_kind::Alternate_t:
      return Alternate_t(t.alt_schemes(), again(t.alt_tbt()));
    case tbt_kind::Tag0:
      return at_tag(t, again);
  }
  return t;
}

// Only Stringi_v values are looked up, so a TEXT that spells a colour stays. A word missing from
// the table comes back unchanged through the Not_found handler.
Tabment colour_of(const Tabment& t) {
  if (t.el().kind() != value_kind::Stringi_v) return t;
  try {
    const Chart_meta::rgb c = Chart_meta::wort2rgb(t.el().as_text(), Chart_meta::rgb_table());
    return Tuple_t({El_tab(Float_v(std::get<0>(c))), El_tab(Float_v(std::get<1>(c))),
                    El_tab(Float_v(std::get<2>(c)))});
  } catch (const Not_found&) {
    return t;
  }
}

bool numeric_value(const value& v) {
  return v.kind() == value_kind::Int_v || v.kind() == value_kind::Float_v ||
         v.kind() == value_kind::Ratio_v;
}

// An RGB name counts as numeric without a look at its rule. For other names the rule must itself
// be one of the three number names; a tuple or collection of numbers does not count.
bool numeric_name(const std::string& n, const dtd& d) {
  if (is_rgb_name(n)) return true;
  const scheme s = Scheme_util::type_n(n, d);
  if (s.kind() != scheme_kind::Inj) return false;
  const std::string& r = s.inj_name();
  return r == "PZAHL" || r == "ZAHL" || r == "RATIO";
}

// The first member that is not numeric ends the test, so a MIXE after it is not reached and does
// not throw. An empty tuple or alternate passes.
bool numbers_only(const scheme& s, const dtd& d, int depth) {
  check_depth(depth, "only_numbers_s");
  switch (s.kind()) {
    case scheme_kind::Empty_s:
      return true;
    case scheme_kind::Coll_s:
      return numbers_only(s.coll_elem(), d, depth + 1);
    case scheme_kind::Inj:
      return numeric_name(s.inj_name(), d);
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s:
      for (const scheme& m : s.schemes())
        if (!numbers_only(m, d, depth + 1)) return false;
      return true;
    default:
      throw Fehler("only_numbers_s *");
  }
}

// A refused name becomes Empty_s in its place, so a tuple of a numeric and a word name still has
// two members here; omit_wort_s normalises afterwards.
scheme numeric_part(const scheme& s, const dtd& d, int depth) {
  check_depth(depth, "omit_wort_s");
  const auto each = [&](const std::vector<scheme>& l) {
    std::vector<scheme> out;
    out.reserve(l.size());
    for (const scheme& m : l) out.push_back(numeric_part(m, d, depth + 1));
    return out;
  };
  switch (s.kind()) {
    case scheme_kind::Inj:
      return numeric_name(s.inj_name(), d) ? s : Empty_s;
    case scheme_kind::Coll_s:
      return Coll_s(s.coll_sym(), numeric_part(s.coll_elem(), d, depth + 1));
    case scheme_kind::Tuple_s:
      return Tuple_s(each(s.schemes()));
    case scheme_kind::Alternate_s:
      return Alternate_s(each(s.schemes()));
    default:
      return s;
  }
}

Tabment points(const Tabment& t, const dtd& d, int depth) {
  check_depth(depth, "only_points");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
      return t;
    case tbt_kind::El_tab:
      return numeric_value(t.el()) ? t : Empty_t;
    case tbt_kind::Tuple_t:
      return detail::map_tuple(t, [&](const Tabment& c) { return points(c, d, depth + 1); });
    case tbt_kind::Coll_t:
      // A collection with a numeric scheme is returned whole, without a walk over its elements.
      // The depth starts at 0 again because it counts the nesting of the scheme, not of t.
      if (numbers_only(t.coll_scheme(), d, 0)) return t;
      return Coll_t(
          t.coll_sym(), omit_wort_s(t.coll_scheme(), d),
          Types_util::tabc_map_cont([&](const Tabment& x) { return points(x, d, depth + 1); },
                                    t.coll_sym(), t.coll_contents()));
    case tbt_kind::Alternate_t:
      return points(t.alt_tbt(), d, depth + 1);
    case tbt_kind::Tag0:
      // The value alone decides here, not the tag name, so an RGB tag directly over a word also
      // gives way to Empty_t.
      if (t.tag_tbt().kind() == tbt_kind::El_tab)
        return numeric_value(t.tag_tbt().el()) ? t : Empty_t;
      return Tag0(t.tag_name(), points(t.tag_tbt(), d, depth + 1));
  }
  return t;
}

}  // namespace

Tabment rgb_t(const Tabment& t) {
  return colour_walk(t, 0, colour_of, [](const Tabment& x, const auto& again) {
    return Tag0(x.tag_name(), again(x.tag_tbt()));
  });
}

Tabment clean_rgb_t(const Tabment& t) {
  return colour_walk(
      t, 0, [](const Tabment& x) { return x; },
      [](const Tabment& x, const auto& again) {
        // The walk does not go further down here, since untagall_t takes the whole contents at
        // once.
        if (is_rgb_name(x.tag_name())) return Tag0(x.tag_name(), untagall_t(x.tag_tbt()));
        return Tag0(x.tag_name(), again(x.tag_tbt()));
      });
}

bool only_numbers_s(const scheme& s, const dtd& d) { return numbers_only(s, d, 0); }

scheme omit_wort_s(const scheme& s, const dtd& d) {
  return Scheme_util::normal_s(numeric_part(s, d, 0));
}

Tabment only_points(const Tabment& t) {
  // The rules are taken from t before points removes anything, so names are judged by the tags as
  // they were.
  const dtd d = Scheme_util::dtd_t(t);
  return norm_t(points(t, d, 0));
}

}  // namespace Tab_oper
