// The semantic actions of the parser: keyword to operator constant, literal
// values and value tables, the readers of inline tables and RAM objects,
// aggregation schemes and the parse-time rewrites of the recursive
// extension statements.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/tab_oper/convert.hpp"
#include "core/tab_oper/names.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/tab_oper/chart_meta.hpp"
#include "core/scheme/columns.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/path_expr.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/syntax/syntax_walk.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/raisers.hpp"
#include "core/util/read_failure.hpp"
#include "core/util/trace.hpp"
#include "core/util/utf8_util.hpp"
#include "core/util/util.hpp"
#include "core/util/run_limits.hpp"
#include "parser/velk_parser_actions.hpp"
#include "core/syntax/conditions.hpp"

namespace Velk_parser {

using namespace Types;
using namespace Syntax;
using Velk_lexer::tok;

// ------------------------------------------------------------- operators

std::optional<oper1> oper1_of(tok t) {
  // A token without a one-argument operator gives nullopt, an ordinary answer and not a failure.
  // No token of this table appears in oper2_of, so the two lookups cannot both succeed for one
  // token.
  switch (t) {
    case tok::SUM: return Op1_sum;
    case tok::ALL: return Op1_all;
    case tok::EX: return Op1_ex;
    case tok::MAX: return Op1_max;
    case tok::MIN: return Op1_min;
    case tok::CNT: return Op1_count;
    case tok::ZAHLTRIP: return Op1_zahltrip;
    case tok::COUNTSTROKE: return Op1_countstrich;
    case tok::PROD: return Op1_prod;
    case tok::ZAHLRATIO: return Op1_zahlratio;
    case tok::AVG: return Op1_avg;
    case tok::DIVDIV: return Op1_divdiv;
    case tok::MINUSMINUS: return Op1_minusminus;
    case tok::VARIANCE: return Op1_varianz;
    case tok::MAD: return Op1_streuung;
    case tok::MEDIAN: return Op1_median;
    case tok::LINREG: return Op1_linreg;
    case tok::TRANSPOSE: return Op1_transpose;
    case tok::TRANSPOSE1: return Op1_transpose1;
    case tok::EXTEXT: return Op1_extext;
    case tok::JOINCORE: return Op1_joincore;
    case tok::PLUSPLUSTEXT: return Op1_pluplustext;
    case tok::TEXT: return Op1_text;
    case tok::WORT: return Op1_wort;
    case tok::ONR: return Op1_onr;
    case tok::UPPER: return Op1_upper;
    case tok::LOWER: return Op1_lower;
    case tok::TRIM: return Op1_trim;
    case tok::ZAHL: return Op1_zahl;
    case tok::SATZL: return Op1_satzl;
    case tok::WORTL: return Op1_wortl;
    case tok::WORTM: return Op1_wortm;
    case tok::PZAHL: return Op1_pzahl;
    case tok::INVERSMAT: return Op1_inversmat;
    case tok::DET: return Op1_det;
    case tok::PERMUTATIONS: return Op1_permutations;
    case tok::ZAHL1DE: return Op1_zahl1de;
    case tok::PZAHL1DE: return Op1_pzahl1de;
    case tok::APO3: return Op1_apo3;
    case tok::APO4: return Op1_apo4;
    case tok::NORMT: return Op1_normt;
    case tok::NORM10E: return Op1_norm10e;
    case tok::NORM10M: return Op1_norm10m;
    case tok::STANDARD: return Op1_standard;
    case tok::ABS: return Op1_abs;
    case tok::UNTAG0: return Op1_untag0;
    case tok::TOANY: return Op1_toany;
    case tok::UNTAGTOPEXCEPTFORMAT: return Op1_untagtopexceptformat;
    case tok::MINUSOP1: return Op1_minus;
    case tok::FILLPOLYGON: return Op1_fillpolygon;
    case tok::ROUTE: return Op1_route;
    case tok::NATSEL: return Op1_natsel;
    case tok::JOINJOIN: return Op1_joinjoin;
    case tok::SQRT: return Op1_sqrt;
    case tok::SIN: return Op1_sin;
    case tok::COS: return Op1_cos;
    case tok::TAN: return Op1_tan;
    case tok::ARCTAN: return Op1_arctan;
    case tok::LN: return Op1_ln;
    case tok::RATIO: return Op1_ratio;
    case tok::NOT: return Op1_not;
    case tok::CREATE: return Op1_create;
    case tok::FIRST: return Op1_first;
    case tok::LAST: return Op1_last;
    case tok::RGB: return Op1_rgb;
    case tok::DEEPEST: return Op1_deepest;
    case tok::REONR: return Op1_reonr;
    case tok::UNTAGALL: return Op1_untagall;
    case tok::BARL: return Op1barl;
    case tok::NAMEL: return Op1_namel;
    case tok::AREATRIANGLE: return Op1_areatriangle;
    case tok::KOMMAZAHL: return Op1_kommazahl;
    case tok::TOQUEST: return Op1_toquest;
    case tok::VALUECNT: return Op1_valuecnt;
    case tok::STRIP: return Op1_strip;
    case tok::DPOSJOIN: return Op1_dposjoin;
    case tok::NAMES: return Op1_names;
    case tok::ISTUP: return Op1_istup;
    case tok::UNION2: return Op1_union2;
    default: return std::nullopt;
  }
}

std::optional<oper2> oper2_of(tok t) {
  // Covers two-argument operators apart from comparisons and logical connectives, which have
  // tables of their own below. MINUS belongs here, while the word "minus" arrives as MINUSOP1 and
  // is found in oper1_of.
  switch (t) {
    case tok::NTH: return Op2_nth;
    case tok::NTHS: return Op2_nths;
    case tok::NTH_MINUS: return Op2_nth_minus;
    case tok::NTHS_MINUS: return Op2_nths_minus;
    case tok::NTHZAHL: return Op2_nthzahl;
    case tok::RAT: return Op2_rat;
    case tok::MINUS: return Op2_minus;
    case tok::MULTMAT: return Op2_multmat;
    case tok::MULTKOMPLEX: return Op2multkomlex;
    case tok::DDOT: return Op2_bis;
    case tok::MAL: return Op2_mal;
    case tok::PLUSPROZENT: return Op2_plusprozent;
    case tok::PROZENT: return Op2_prozent;
    case tok::MINUSPROZENT: return Op2_minusprozent;
    case tok::NET: return Op2_net;
    case tok::PLUS: return Op2_plus;
    case tok::MULT: return Op2_mult;
    case tok::DIV: return Op2_div;
    case tok::MOD: return Op2_mod;
    case tok::DIVREST: return Op2_divrest;
    case tok::DIVBIGINT: return Op2_divbigint;
    case tok::LOG: return Op2_log;
    case tok::HOCH: return Op2_be;
    case tok::INDEX0: return Op2_index;
    case tok::RINDEX0: return Op2_rindex;
    case tok::PLUSPLUSTEXT2: return Op2_plusplustext2;
    case tok::UNION: return Op2_union;
    case tok::EXCEPT: return Op2_except;
    case tok::INTERSECT: return Op2_intersect;
    case tok::CART: return Op2_cart;
    case tok::KEYS: return Op2_keys;
    case tok::KEYSLIKE: return Op2_keyslike;
    case tok::ROUND: return Op2_round;
    case tok::MANT: return Op2_mant;
    case tok::LISTS: return Op2_lists;
    case tok::VLISTS: return Op2_vlists;
    case tok::WEGE: return Op2_paths;
    case tok::TREE: return Op2_tree;
    case tok::ROTATE: return Op2_rotate;
    case tok::POLY: return Op2_polynom;
    case tok::TEXTEND: return Op2_textend;
    case tok::TEXTINDEX: return Op2_textindex;
    case tok::LOAD: return Op2_load;
    case tok::CUT: return Op2_cut;
    case tok::CUTSPLIT: return Op2_cutsplit;
    case tok::SPLIT: return Op2_split;
    case tok::SPLITSEP: return Op2_splitsep;
    case tok::COMMA: return Op2_comma;
    case tok::EXT: return Op2_ext;
    case tok::JOIN: return Op2_join;
    case tok::POSJOIN: return Op2_posjoin;
    default: return std::nullopt;
  }
}

std::optional<oper2> oper2_cmp_of(tok t) {
  // Takes in the doubled forms such as LT2 and EQ2, which is_single_comparison turns down.
  switch (t) {
    case tok::LT: return Op2_lt;
    case tok::GT: return Op2_gt;
    case tok::LE: return Op2_le;
    case tok::GE: return Op2_ge;
    case tok::NE: return Op2_ne;
    case tok::EQ: return Op2_eq;
    case tok::LT2: return Op2_lt2;
    case tok::GT2: return Op2_gt2;
    case tok::LE2: return Op2_le2;
    case tok::GE2: return Op2_ge2;
    case tok::EQ2: return Op2_eq2;
    case tok::NE2: return Op2_ne2;
    case tok::IN: return Op2_in;
    case tok::INMATH: return Op2_inmath;
    case tok::ONEIN: return Op2_onein;
    case tok::LIKE: return Op2_like;
    // The one entry that compares nothing. It yields the same constant as COMMA in oper2_of, so
    // the finished expression does not show which separator was written.
    case tok::SEMI: return Op2_comma;
    default: return std::nullopt;
  }
}

bool is_single_comparison(tok t) {
  // A strict subset of oper2_cmp_of: the doubled comparisons and SEMI are left out. A new
  // comparison has to be placed in both switches if it counts as single.
  switch (t) {
    case tok::LT: case tok::GT: case tok::LE: case tok::GE: case tok::NE: case tok::EQ:
    case tok::IN: case tok::INMATH: case tok::ONEIN: case tok::LIKE:
      return true;
    default: return false;
  }
}

std::optional<oper2> oper2_log_of(tok t) {
  switch (t) {
    case tok::OR: return Op2_or;
    case tok::AND: return Op2_and;
    case tok::IMPLI: return Op2_impli;
    case tok::EQUI: return Op2_equi;
    default: return std::nullopt;
  }
}

std::optional<oper2> oper3_of(tok t) {
  // Three-argument operators share the type oper2 with the two-argument ones, so the type alone
  // does not tell how many arguments a constant takes.
  switch (t) {
    case tok::SUBTEXT: return Op3_substr;
    case tok::SUBTEXT3: return Op3_substr2;
    case tok::MINUSPLUS: return Op3_minusplus;
    case tok::GIBTUP: return Op3_gibtup;
    case tok::INSIDE: return Op3_inside;
    case tok::WEGECYC: return Op3_paths_cyc;
    case tok::DDDOT: return Op3_bisschritt;
    case tok::DDOTX: return Op3_zufall;
    default: return std::nullopt;
  }
}

std::optional<Syntax_util::agg> agg_of(tok t) {
  using Syntax_util::agg;
  // Each token listed here also has an entry in oper1_of; this table gives its meaning inside an
  // aggregation scheme. sagg_walk later refuses two of the results, Linreg and Cntstrich.
  switch (t) {
    case tok::SUM: return agg::Sum;
    case tok::MAX: return agg::Max;
    case tok::MIN: return agg::Min;
    case tok::PROD: return agg::Prod;
    case tok::EX: return agg::Ex;
    case tok::ALL: return agg::All;
    case tok::CNT: return agg::Cnt;
    case tok::COUNTSTROKE: return agg::Cntstrich;
    case tok::AVG: return agg::Avg;
    case tok::VARIANCE: return agg::Variance;
    case tok::MAD: return agg::Mad;
    case tok::MEDIAN: return agg::Median;
    case tok::LINREG: return agg::Linreg;
    default: return std::nullopt;
  }
}

// -------------------------------------------------------------- literals

bool is_literal(tok t) {
  // Must list the same tokens as the switch in literal_value. A token added only here would be
  // accepted as a literal and then end in the Never exception there.
  switch (t) {
    case tok::INTEGER: case tok::INTEGERE: case tok::INTEGERM: case tok::FLOAT:
    case tok::FLOATE: case tok::FLOATM: case tok::ONR2: case tok::RATIOTYPE:
    case tok::STRING: case tok::STRING2: case tok::STRING3: case tok::SI: case tok::NO:
    case tok::STRICH: case tok::PI: case tok::EULER: case tok::PREDS: case tok::EMPTY_T:
    case tok::EMPTY_S1: case tok::SEPL:
      return true;
    default: return false;
  }
}

namespace {

// Exponents of number literals are bounded: a power of ten with more digits
// would take the parse too long.
constexpr int64_t max_exponent = 100000;

// Both bounds are inclusive: 100000 and -100000 pass, 100001 is refused with a Fehler. The check
// comes before a power is computed, which is where the time would go.
int64_t exponent(const std::string& s) {
  const int64_t k = Util::int_of_string(s);
  if (k > max_exponent || k < -max_exponent)
    throw Fehler("Exponent der Zahl " + s + " ist zu gross");
  return k;
}

// Works on whole numbers only, so a negative exponent is a Failure instead of a rounded result.
// With m = 12 and k = 3 it gives 12 * 1000 = 12000.
Strint::t power_of_ten(const Strint::t& m, int64_t k) {
  if (k < 0) throw Failure("Invalid string: negative exponent");
  return Strint::mul(m, Velk_int::power_int_positive_int(10, k));
}

// x times 10 to the k, for exponents of either sign.
double scale10(double x, int64_t k) {
  // A negative exponent divides by a positive power instead of multiplying by a fraction. 1000 has
  // an exact double and 0.001 has none, so 5 with exponent -3 is rounded once, in the division.
  return k >= 0 ? x * std::pow(10.0, static_cast<double>(k))
                : x / std::pow(10.0, static_cast<double>(-k));
}

// The first matching test decides the value's type. A blank settles it at once as String_v, so
// such a text is not tried as a number; a text that passes no test becomes Stringi_v.
Tabment text_literal(const std::string& t) {
  if (t.find(' ') != std::string::npos) return El_tab(String_v(t));
  if (Value_util::string_is_onr(t)) return El_tab(Onr_v(t));
  if (Value_util::is_norm10m_zahl(t) || Value_util::is_norm10e_zahl(t))
    return El_tab(Value_util::norm10_zahl2value(t));
  if (Value_util::is_norm10m_pzahl(t) || Value_util::is_norm10e_pzahl(t))
    return El_tab(Value_util::norm10_pzahl2value(t));
  return El_tab(Stringi_v(t));
}

// A word found in the colour table becomes a tuple of its three components as floats. Not_found is
// the normal way to learn that the word is no colour; other exceptions pass through.
Tabment word_literal(const std::string& t) {
  try {
    const auto c = Chart_meta::wort2rgb(t, Chart_meta::rgb_table());
    return Tuple_t({El_tab(Float_v(std::get<0>(c))), El_tab(Float_v(std::get<1>(c))),
                    El_tab(Float_v(std::get<2>(c)))});
  } catch (const Not_found&) {
    return El_tab(Stringi_v(t));
  }
}

Tabment separator_list() {
  static const std::vector<std::string> seps{".", ";", ",", "|", "!", "?", "(",
                                             ")", "@", "#", "\n", "-", " "};
  std::vector<Tabment> l;
  for (const std::string& s : seps) l.push_back(El_tab(Stringi_v(s)));
  // The count is taken before the vector is moved into the list, since a moved-from vector no
  // longer tells its length. clist expects count and elements to agree.
  const auto n = static_cast<int64_t>(l.size());
  return Coll_t(List, Inj("WORT"), List_c(clist{n, std::move(l)}));
}

}  // namespace

// Turns one literal token into its table. It expects a token that is_literal accepts; others end
// in Never. Errors in the literal itself, such as a zero denominator or a huge exponent, are
// raised here.
Tabment literal_value(const Velk_lexer::token& t) {
  switch (t.kind) {
    case tok::INTEGER: return El_tab(Int_v(t.num));
    case tok::INTEGERE: {
      // The mantissa stands before the "e" and the exponent behind it: "12e3" splits into 12 and 3
      // and gives 12000.
      const size_t e = t.text.find('e');
      const Strint::t m = Velk_int::big_int_of_string(t.text.substr(0, e));
      return El_tab(Int_v(power_of_ten(m, exponent(t.text.substr(e + 1)))));
    }
    case tok::INTEGERM: {
      // The order is reversed against the "e" form: the exponent stands before the "m" and the
      // number behind it, so "3m12" is 12 * 1000 = 12000.
      const size_t e = t.text.find('m');
      const int64_t k = exponent(t.text.substr(0, e));
      const Strint::t m = Velk_int::big_int_of_string(t.text.substr(e + 1));
      return El_tab(Int_v(power_of_ten(m, k)));
    }
    case tok::FLOAT: return El_tab(Float_v(t.fl));
    case tok::FLOATE: {
      const size_t e = t.text.find('e');
      const double x = Util::float_of_string(t.text.substr(0, e));
      return El_tab(Float_v(scale10(x, exponent(t.text.substr(e + 1)))));
    }
    case tok::FLOATM: {
      const size_t e = t.text.find('m');
      const int64_t k = exponent(t.text.substr(0, e));
      return El_tab(Float_v(scale10(Util::float_of_string(t.text.substr(e + 1)), k)));
    }
    case tok::ONR2: return El_tab(Onr_v(t.text));
    case tok::RATIOTYPE:
      // Tested before the ratio is built, so no Ratio_v with denominator 0 leaves this function.
      if (Strint::compare(t.den, Strint::t()) == 0)
        throw Fehler("Nenner einer rationalen Zahl kann nicht 0 sein.");
      return El_tab(Ratio_v(t.num, t.den));
    case tok::STRING: return text_literal(t.text);
    case tok::STRING2: return word_literal(t.text);
    case tok::STRING3: return El_tab(Stringi_v(t.text));
    case tok::SI: return El_tab(Bool_v(true));
    case tok::NO: return El_tab(Bool_v(false));
    case tok::STRICH: return El_tab(Bar);
    case tok::PI: return El_tab(Float_v(Types::pi));
    case tok::EULER: return El_tab(Float_v(Types::e));
    // A marker, not a final value: is_preds looks for exactly this text when replace_preds puts
    // the column references in its place. Both spellings must change together.
    case tok::PREDS: return El_tab(Stringi_v("preds"));
    case tok::EMPTY_T: return Empty_t;
    case tok::EMPTY_S1: return Coll_t(S1, Empty_s, Empty_c);
    case tok::SEPL: return separator_list();
    default: break;
  }
  throw Never("Velk_parser: no literal token");
}

// ---------------------------------------------------------- value tables

namespace {

// The scheme test of the collection literals: no empty part in the scheme.
bool contains_empty_s(const scheme& s) {
  // Tuples are searched through to their parts. For a collection only the direct element scheme is
  // looked at, so a collection of empty collections does not count as empty here.
  switch (s.kind()) {
    case scheme_kind::Empty_s: return true;
    case scheme_kind::Coll_s: return s.coll_elem().kind() == scheme_kind::Empty_s;
    case scheme_kind::Tuple_s:
      for (const scheme& c : s.schemes())
        if (contains_empty_s(c)) return true;
      return false;
    default: return false;
  }
}

// The literal builders receive their elements with the last written one first; this restores the
// written order.
std::vector<Tabment> source_order(const std::vector<Tabment>& newest_first) {
  return std::vector<Tabment>(newest_first.rbegin(), newest_first.rend());
}

// The elements of list, one-element or empty contents.
std::vector<Tabment> list_elements(const tabc& c) {
  // Gives the elements as a plain vector whatever form the contents have, so union_values can
  // append lists, sets and single values alike.
  switch (c.kind()) {
    case tabc_kind::Empty_c: return {};
    case tabc_kind::One_c: return {c.one()};
    case tabc_kind::List_c: return c.list().elems;
    case tabc_kind::Tree_c: return Tab_tree::ctree_to_list(c.tree().tree);
  }
  return {};
}

// Chooses the form by size: no element gives Empty_c, one gives One_c, and only two or more give
// List_c with its count.
tabc list_contents(std::vector<Tabment> l) {
  if (l.empty()) return Empty_c;
  if (l.size() == 1) return One_c(l.front());
  const auto n = static_cast<int64_t>(l.size());
  return List_c(clist{n, std::move(l)});
}

Tabment tree_literal(const std::vector<Tabment>& newest_first, collsym c, bool bag) {
  const ctree t = bag ? Tab_tree::list_to_ctree_bag(newest_first, c)
                      : Tab_tree::list_to_ctree(newest_first, c);
  // A set is judged by the tree's count, so equal elements that the tree keeps once end as a
  // single one. A bag is judged by the number written, so two equal elements still form a tree.
  const bool one = bag ? newest_first.size() == 1 : t.count == 1;
  // A single element gives its scheme as it is, even with an empty part, because there is no other
  // element to take a better one from.
  if (one) return Coll_t(c, Tab_tree::type_t(newest_first.front()), One_c(newest_first.front()));
  // The element scheme comes from the first element without an empty part, beginning with the one
  // written last. An empty collection next to a number thus leaves the choice to the number. A
  // call without elements also falls through to the Fehler; empty_coll is the way to build an
  // empty collection.
  for (const Tabment& x : newest_first) {
    const scheme s = Tab_tree::type_t(x);
    if (!contains_empty_s(s)) return Coll_t(c, s, Tree_c(t));
  }
  throw Fehler("Kollektion ohne Schema: jedes Element hat einen leeren Teil");
}

}  // namespace

Tabment s1_of_value(const Tabment& v) { return Coll_t(S1, Tab_tree::type_t(v), One_c(v)); }

// Unlike the tree literals, a list takes its scheme from all its elements together. The schemes
// are handed over newest first, as received; only the contents are put into written order.
Tabment list_literal(const std::vector<Tabment>& newest_first) {
  std::vector<scheme> schemes;
  for (const Tabment& x : newest_first) schemes.push_back(Tab_tree::type_t(x));
  return Coll_t(List, Tab_oper::scheme_of_schemelist_sl(schemes),
                list_contents(source_order(newest_first)));
}

Tabment set_literal(const std::vector<Tabment>& newest_first) {
  return tree_literal(newest_first, Set, false);
}

Tabment bag_literal(const std::vector<Tabment>& newest_first) {
  return tree_literal(newest_first, Bag, true);
}

// The element scheme is Empty_s, which contains_empty_s detects. That is why an empty collection
// inside a set or bag literal does not determine the scheme there.
Tabment empty_coll(collsym c) { return Coll_t(c, Empty_s, Empty_c); }

// Rehangs a value as a list with the given element scheme: an elementary value becomes its one
// element, a collection gives its contents and loses its own symbol. Other kinds are printed to
// the trace and refused; the flag first only selects the message.
Tabment make_coll(bool first, const scheme& s, const Tabment& t) {
  if (t.kind() == tbt_kind::El_tab) return Coll_t(List, s, One_c(t));
  if (t.kind() == tbt_kind::Coll_t) return Coll_t(List, s, t.coll_contents());
  Trace::out_text() << Types_print::pptbt(t) << std::endl;
  throw Fehler(first ? "Valuetabs t1" : "Valuetabs t2");
}

// Value tables written side by side become one list: the element scheme is
// folded from left to right over the tables' schemes, the elements are
// appended in order. Built in one pass, so n tables cost O(n).
Tabment union_values(const Tabment& first, const std::vector<Tabment>& rest) {
  // A single table is returned unchanged and keeps its collection symbol; it is not turned into a
  // list.
  if (rest.empty()) return first;
  scheme s;
  std::vector<Tabment> l;
  bool started = false;
  for (const Tabment& b : rest) {
    // In the first round the left side is the table first itself. Later s is only an element
    // scheme, so it is wrapped into a list again to stand for the table gathered so far.
    const scheme prev = started ? Coll_s(List, s) : Tab_tree::type_t(first);
    s = Tab_oper::scheme_of_schemelist_sl({Scheme_util::red(prev), Tab_tree::type_t(b)});
    // The elements of first go in once, ahead of those of b. Without the flag they would be
    // repeated in each round: with tables of 2, 1 and 3 elements the result has to hold 6.
    if (!started) {
      l = list_elements(make_coll(true, s, first).coll_contents());
      started = true;
    }
    for (const Tabment& x : list_elements(make_coll(false, s, b).coll_contents())) l.push_back(x);
  }
  return Coll_t(List, s, list_contents(std::move(l)));
}

ex valuetabs_const(const Tabment& v) {
  return C_ex(Tab_oper::correct_types_t(v));
}

// The count n must not be negative, as the cast to size_t would turn it into a huge size. List_c
// is used for each n here, without the special forms of list_contents.
ex bar_list(int64_t n) {
  std::vector<Tabment> bars(static_cast<size_t>(n), El_tab(Bar));
  return C_ex(Coll_t(List, Inj("BAR"), List_c(clist{n, std::move(bars)})));
}

// ---------------------------------------------------------------- readers

namespace {

// Guards both reader maps, for registration and for lookup.
std::mutex readers_mutex;
// A local static is built on first use, so a registration made while other static objects are
// still being set up finds a finished map. The mutex needs no such care, since its constructor is
// constexpr.
std::map<reader_form, reader>& readers() {
  static std::map<reader_form, reader> r;
  return r;
}
std::map<Format_names::id, reader>& literal_readers() {
  static std::map<Format_names::id, reader> r;
  return r;
}

// The reader under the key, or Fehler naming the form as it is written.
template <class Key>
reader find_in(const std::map<Key, reader>& m, Key k, const std::string& written) {
  // The lock covers just the lookup. The reader is returned by value and runs after the lock is
  // released, so it may look up or register readers itself without a deadlock.
  std::lock_guard<std::mutex> lock(readers_mutex);
  const auto it = m.find(k);
  // An empty reader under the key counts as missing, so it is reported here by name and not
  // discovered at the call.
  if (it == m.end() || !it->second) throw Fehler("Kein Leser für " + written + " vorhanden");
  return it->second;
}

reader find_reader(reader_form f) { return find_in(readers(), f, reader_form_name(f)); }

}  // namespace

// A second registration for the same form replaces the first.
void register_reader(reader_form f, reader r) {
  std::lock_guard<std::mutex> lock(readers_mutex);
  readers()[f] = std::move(r);
}

void register_literal_reader(Format_names::id f, reader r) {
  std::lock_guard<std::mutex> lock(readers_mutex);
  literal_readers()[f] = std::move(r);
}

std::string reader_form_name(reader_form f) {
  switch (f) {
    case reader_form::RAM: return "." + std::string(Format_names::of(Format_names::id::Ram).name);
    case reader_form::WIKI_OPEN: return "wiki";
    case reader_form::WIKI_INIT: return "initwiki";
  }
  return "?";
}

namespace {

// The body of an inline table literal: its text without `drop` characters
// at either end (the mark and the character next to it). The characters
// are counted and the text is checked as Utf8_util::strUTF8sub does it,
// but in one walk over the bytes that notes only where the body begins
// and ends: a literal of many megabytes costs no list of the positions of
// all its characters. The walk checks the run's limits as it goes.
std::string literal_body(std::string_view text, int64_t drop) {
  const int64_t n = Utf8_util::length_unicode(text);
  // A text with nothing between its marks has an empty body. With drop = 4 that covers texts of up
  // to 8 characters.
  if (n <= 2 * drop) return std::string();
  // Positions are counted in characters: for n = 12 and drop = 4 the body runs from character 4 up
  // to, but not including, character 8.
  const int64_t first = drop;
  const int64_t last = n - drop;
  size_t from = text.size();
  // The text's end is the right default: with drop = 0 the position last equals n, which the walk
  // does not reach, and the body then extends to the end.
  size_t to = text.size();
  int64_t k = 0;  // characters passed
  for (size_t i = 0; i < text.size(); ++k) {
    if (k == first) from = i;
    if (k == last) to = i;
    const int len = Utf8_util::utf8_headbyte_length(static_cast<unsigned char>(text[i]));
    // A text that is no UTF-8 fails as strUTF8sub fails on it.
    if (len <= 0 || static_cast<size_t>(len) > text.size() - i) return Utf8_util::strUTF8sub(text, first, last - first);
    i += static_cast<size_t>(len);
    // The mask lets the check run once in 65536 characters, starting with the first, so that long
    // literals can be stopped without slowing the walk.
    if ((k & 0xffff) == 0) Run_limits::safe_point();
  }
  return std::string(text.substr(from, to - from));
}

}  // namespace

Tabment inline_table(const Velk_lexer::token& t) {
  // The mark at the token's beginning decides which format the body has. The lexer should deliver
  // only tokens with a known mark, hence Never and not a user error.
  const Format_names::format* f = Format_names::literal_at(t.text);
  if (f == nullptr) throw Never("Velk_parser: no inline table token");
  // The body drops the marks and one character next to each of them; the
  // closing mark is as long as the opening one.
  const std::string body = literal_body(t.text, static_cast<int64_t>(f->literal_mark.size()) + 1);
  // Looked up outside the try block, so a missing reader is reported as it is and not as a failure
  // in the literal's content.
  const reader read = find_in(literal_readers(), f->kind, std::string(f->literal_mark));
  // A failure names the literal and its line in the program: the body's
  // first line is the mark's, or the next when a line end follows the mark.
  const std::string_view inner = f->literal_mark.substr(1, f->literal_mark.size() - 2);
  // A mark with nothing but capital letters inside is named by these letters in messages; another
  // mark is quoted whole.
  const bool worded = !inner.empty() && std::all_of(inner.begin(), inner.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  const std::string literal = std::string(worded ? inner : f->literal_mark) + "-Literal";
  const size_t after = f->literal_mark.size();
  const int64_t first = t.start.line + (after < t.text.size() && t.text[after] == '\n' ? 1 : 0);
  try {
    return read(body);
  } catch (const Read_failure::refusal& e) {
    // The refusal already has a place inside the body. It is shifted by the body's first line, so
    // the user sees a line of the program.
    throw e.moved(literal, first);
  } catch (const Velk::Exn& e) {
    // Errors marked as keeping their text are rethrown unchanged. The others have no place in the
    // body, so they are reported at the line of the opening mark with their cause.
    if (Read_failure::keeps_its_text(e)) throw;
    throw Read_failure::refusal(literal, t.start.line, Read_failure::cause_of(e));
  }
}

Tabment ram_value(const std::string& name) { return find_reader(reader_form::RAM)(name); }

std::optional<Tabment> wiki_value(tok t) {
  // Pairs each token with the RAM object it stands for. The two tables share names but use
  // different readers: INDEX opens "index.ram", INITINDEX passes the same name to the WIKI_INIT
  // reader. WIKIMISS, WIKIFAIL and FUNCTIME have no init partner.
  static const std::vector<std::pair<tok, const char*>> open{
      {tok::WIKI, "wiki.ram"},         {tok::INDEX, "index.ram"},
      {tok::INDEX1, "index1.ram"},     {tok::INDEX2, "index2.ram"},
      {tok::CONTENT1, "content1.ram"}, {tok::CONTENT2, "content2.ram"},
      {tok::WIKIMISS, "missing.ram"},  {tok::WIKIFAIL, "error.ram"},
      {tok::FUNCTIME, "time.ram"}};
  static const std::vector<std::pair<tok, const char*>> init{
      {tok::INITWIKI, "wiki.ram"},         {tok::INITINDEX, "index.ram"},
      {tok::INITINDEX1, "index1.ram"},     {tok::INITINDEX2, "index2.ram"},
      {tok::INITCONTENT1, "content1.ram"}, {tok::INITCONTENT2, "content2.ram"}};
  for (const auto& [k, name] : open)
    if (k == t) return find_reader(reader_form::WIKI_OPEN)(name);
  for (const auto& [k, name] : init)
    if (k == t) return find_reader(reader_form::WIKI_INIT)(name);
  // The token is none of the wiki words. A wiki word whose reader is not registered raises a
  // Fehler instead.
  return std::nullopt;
}

// ------------------------------------------------------------ small helpers

// Kept apart from Scheme_util::collsym_def1: the parser's message names the
// letter it did not know.
collsym collsym_of_letter(char c) {
  // Accepts the same six letters as the one-character collection keywords and the endings of
  // collection names in the lexer.
  switch (c) {
    case 'm': return Set;
    case 'b': return Bag;
    case 'l': return List;
    case '?': return S1;
    case 'a': return Any;
    case 's': return AnySet;
    default: break;
  }
  throw Fehler(std::string("kein Kollektionsymbol ") + c);
}

// The letter before the final "-" decides: "ABm-" gives Set_minus and "l-" gives List_minus. The
// text is needed because the keyword table gives the three minus symbols one common number. A
// shorter text or another letter gives Bag_minus.
collsym collsym_minus_of(const std::string& t) {
  const char c = t.size() >= 2 ? t[t.size() - 2] : 'b';
  return c == 'm' ? Set_minus : c == 'l' ? List_minus : Bag_minus;
}

// The cast checks nothing, so n must be the value of a collsym enumerator. Reordering that
// enumeration changes what stored numbers mean.
collsym collsym_of_number(int n) { return static_cast<collsym>(n); }

// Joins with "!" between the names: A and B give "A!B", and no names give the empty text.
std::string verbinden(const std::vector<std::string>& names) {
  std::string s;
  for (size_t i = 0; i < names.size(); ++i) s += (i == 0 ? "" : "!") + names[i];
  return s;
}

namespace {

// Position of the digit run that ends the name, -1 without one.
int64_t index_digits(const std::string& n) {
  size_t k = n.size();
  while (k > 0 && n[k - 1] >= '0' && n[k - 1] <= '9') --k;
  // Tested before k == 0, so an empty name counts as one without digits. "X12" gives 1, "A1B"
  // gives -1, and a name made of digits alone goes to Raise::nth because no stem is left.
  if (k == n.size()) return -1;
  if (k == 0) Raise::nth();
  return static_cast<int64_t>(k);
}

// Ranges of numbered names are bounded so that a mistyped range cannot
// exhaust the memory.
constexpr int64_t max_range = 1000000;

}  // namespace

// Kept apart from Tab_oper::gen_names_n: a range of a million names or
// more is refused here with a Fehler that names the range.
scheme gen_names_n(const std::string& first, const std::string& last) {
  const int64_t p = index_digits(first);
  const int64_t q = index_digits(last);
  // Without a number at both ends there is nothing to count. The range is kept as a pair of the
  // first name and the last one with ".." before it.
  if (p < 0 || q < 0) return Scheme_util::pair_s(Inj(first), Inj(".." + last));
  // The stem comes from the first name; of the last name only the number is used.
  const std::string stem = first.substr(0, static_cast<size_t>(p));
  const int64_t from = Util::int_of_string(first.substr(static_cast<size_t>(p)));
  const int64_t to = Util::int_of_string(last.substr(static_cast<size_t>(q)));
  // The difference is one less than the number of names: X1 to X1000000 gives 999999 and passes,
  // X0 to X1000000 is refused. The check precedes the loop, so nothing is allocated for a refused
  // range.
  if (to - from >= max_range) throw Fehler("Namensbereich zu gross: " + first + ",..," + last);
  std::vector<scheme> l;
  // Both ends are included: X2 and X4 give X2, X3, X4. Numbers are written without leading zeros,
  // and a falling range gives a tuple without parts.
  for (int64_t k = from; k <= to; ++k) l.push_back(Inj(stem + std::to_string(k)));
  return Tuple_s(std::move(l));
}

ex build_condwords2(const std::vector<Tabment>& l, bool conj) {
  return conj ? Syntax_util::build_condwords2_and(l) : Syntax_util::build_condwords2_or(l);
}

std::string function_name(const std::string& funname) {
  const int64_t n = Utf8_util::length_unicode(funname);
  // Drops the first four characters, so the name must have at least that many: "abcdxy1" leaves
  // "xy1" and ends as "XY1". Only ASCII letters are raised, which leaves the bytes of longer
  // characters intact.
  std::string rest = Utf8_util::strUTF8sub(funname, 4, n - 4);
  for (char& c : rest)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return rest;
}

// The empty content is what name_of_tag checks, so this form is recognised again by replace_pred.
ex name_tag(const std::string& n) { return C_ex(Tag0(n, Empty_t)); }
// Carries a scheme as a constant expression: an S1 collection with that element scheme and no
// element.
ex scheme_const(const scheme& s) { return C_ex(Coll_t(S1, s, Empty_c)); }

// A step of -1 asks for the predecessor, the value replace_pred tests for. The current value
// starts as Empty_t, and the fields not set here keep their defaults.
ex fresh_succ(const mpath& p, int64_t step, const ex& body) {
  succ1_r r;
  r.path = p;
  r.current = Empty_t;
  r.step = step;
  r.expr = body;
  return Succ1_ex(std::move(r));
}

// ---------------------------------------------------- aggregation schemes

namespace {

scheme sagg_walk(const aggscheme& a, int depth) {
  // Bounds the recursion, so a deeply nested scheme ends in an error and not in a stack overflow.
  check_depth(depth, "sagg2scheme");
  switch (a.kind) {
    case aggscheme::kind_t::Name: return Inj(a.name);
    case aggscheme::kind_t::Agg:
      // agg_of does produce these two, so they are refused here, where an aggregation is turned
      // into a column type.
      if (a.agg == Syntax_util::agg::Linreg || a.agg == Syntax_util::agg::Cntstrich)
        throw Fehler("Linreg und ++| sind nicht zugelassen");
      return Inj(Syntax_util::str_agg_type(a.agg));
    // A collection node must have one part, its element scheme; at() throws if the part is
    // missing, where an index would read past the end.
    case aggscheme::kind_t::Coll: return Coll_s(a.coll, sagg_walk(a.parts.at(0), depth + 1));
    case aggscheme::kind_t::Tuple:
    case aggscheme::kind_t::Alternate: {
      std::vector<scheme> l;
      for (const aggscheme& p : a.parts) l.push_back(sagg_walk(p, depth + 1));
      return a.kind == aggscheme::kind_t::Tuple ? Tuple_s(std::move(l))
                                                : Alternate_s(std::move(l));
    }
  }
  return Empty_s;
}

}  // namespace

// Normalises once, after the whole scheme is built, and not at each level of the walk.
scheme sagg2scheme(const aggscheme& a) { return Scheme_util::normal_s(sagg_walk(a, 0)); }

// ----------------------------------------------------- parse-time rewrites

namespace {

// Recognises the constant that literal_value makes from the PREDS token.
bool is_preds(const ex& e) {
  if (e.kind() != ex_kind::C_ex) return false;
  const Tabment& t = e.as<c_r>().tbt;
  return t.kind() == tbt_kind::El_tab && t.el().kind() == value_kind::Stringi_v &&
         t.el().as_text() == "preds";
}

// The reference tuple of the names, right-nested with Op2_comma.
ex reference_tuple(const std::vector<std::string>& names, size_t i, bool next_column) {
  // No names give Empty_ex. Names A, B and C give A, (B, C): the recursion builds the right part
  // first, and the last name stands without a comma operator.
  if (i >= names.size()) return Empty_ex;
  ex ref;
  if (next_column) {
    // The next-column form refers to the column with "+1" added, so A is read as "A+1"; the other
    // form refers to A itself through V_recext_ex.
    ref = V_ex(v_r{Scheme_util::mpath_from_string(names[i] + "+1"), Empty_t, 0});
  } else {
    ref = V_recext_ex(path_cur_r{Scheme_util::mpath_from_string(names[i]), Empty_t});
  }
  if (i + 1 == names.size()) return ref;
  return Generic2_ex(ref, reference_tuple(names, i + 1, next_column), Op2_comma);
}

ex replace_preds(const std::vector<std::string>& names, const ex& e, bool next_column,
                 int depth) {
  check_depth(depth, "replace_preds_ex");
  // Tested before the descent, since the marker is itself a constant and would otherwise be
  // returned unchanged at the end.
  if (is_preds(e)) return reference_tuple(names, 0, next_column);
  if (e.kind() == ex_kind::Generic1_ex) {
    const auto& r = e.as<generic1_r>();
    return Generic1_ex(replace_preds(names, r.arg, next_column, depth + 1), r.op);
  }
  if (e.kind() == ex_kind::Generic2_ex) {
    const auto& r = e.as<generic2_r>();
    return Generic2_ex(replace_preds(names, r.arg1, next_column, depth + 1),
                       replace_preds(names, r.arg2, next_column, depth + 1), r.op);
  }
  // The walk enters only operators with one or two arguments. A marker inside another kind of
  // expression stays as it is.
  return e;
}

bool contains(const std::vector<std::string>& names, const std::string& n) {
  for (const std::string& x : names)
    if (x == n) return true;
  return false;
}

// The tag name of a name tag, or nullopt.
std::optional<std::string> name_of_tag(const ex& e) {
  if (e.kind() != ex_kind::C_ex) return std::nullopt;
  const Tabment& t = e.as<c_r>().tbt;
  // The tag must be empty, as name_tag builds it. A tag with a value, such as the one from
  // name_tagged_one, is no name tag.
  if (t.kind() != tbt_kind::Tag0 || t.tag_tbt().kind() != tbt_kind::Empty_t) return std::nullopt;
  return t.tag_name();
}

// Predecessor lookups whose path and tag pass `accept` become Succ2_ex.
ex replace_pred(const std::function<bool(const std::string&, const std::string&)>& accept,
                const std::function<bool(const std::string&)>& enter_call, const ex& e,
                int depth) {
  check_depth(depth, "replace_pred_by_recpred");
  switch (e.kind()) {
    case ex_kind::Generic1_ex: {
      const auto& r = e.as<generic1_r>();
      return Generic1_ex(replace_pred(accept, enter_call, r.arg, depth + 1), r.op);
    }
    case ex_kind::Generic2_ex: {
      const auto& r = e.as<generic2_r>();
      // The pattern is a predecessor step (step -1) combined with a name tag by Op2_comp, exactly
      // what next_ex builds. Without a name tag on the right, control falls through to the
      // ordinary descent into both arguments.
      if (r.op == Op2_comp && r.arg1.kind() == ex_kind::Succ1_ex &&
          r.arg1.as<succ1_r>().step == -1) {
        const auto tag = name_of_tag(r.arg2);
        if (tag) {
          const auto& a = r.arg1.as<succ1_r>();
          // A lookup of other columns is returned whole, and its parts are not searched.
          if (!accept(Scheme_util::string_from_mpath(a.path), *tag)) return e;
          succ2_r s;
          s.path = a.path;
          s.current = Empty_t;
          // The -1 is kept as the mark of a predecessor, which rec_ext_replacer1 tests. Path,
          // counters and arrays are taken over from the old node, while its inner expression is
          // dropped.
          s.number = -1;
          s.counters = a.counters;
          s.arrays = a.arrays;
          s.expr = Empty_ex;
          return Succ2_ex(std::move(s));
        }
      }
      return Generic2_ex(replace_pred(accept, enter_call, r.arg1, depth + 1),
                         replace_pred(accept, enter_call, r.arg2, depth + 1), r.op);
    }
    case ex_kind::Velk_infun_ex: {
      const auto& r = e.as<infun_r>();
      // A call that is not accepted keeps its argument untouched, lookups inside it included.
      if (!enter_call(r.name)) return e;
      return Velk_infun_ex(infun_r{r.name, replace_pred(accept, enter_call, r.arg, depth + 1)});
    }
    default: return e;
  }
}

}  // namespace

ex replace_preds_ex(const std::vector<std::string>& names, const ex& e) {
  return replace_preds(names, e, false, 0);
}

ex replace_preds2_ex(const std::vector<std::string>& names, const ex& e) {
  return replace_preds(names, e, true, 0);
}

ex replace_pred_by_recpred(const std::string& name, const ex& e) {
  // For a single column, path and tag must both be this name, and the arguments of each function
  // call are searched too.
  return replace_pred([&](const std::string& p, const std::string& t) { return p == name && t == name; },
                      [](const std::string&) { return true; }, e, 0);
}

ex replace_pred_by_recpred_tup(const std::vector<std::string>& names, const ex& e) {
  // For several columns, path and tag must both be among the names but need not be equal. Calls
  // are entered only when the function's name is in the list, unlike in the version for one
  // column.
  return replace_pred(
      [&](const std::string& p, const std::string& t) { return contains(names, p) && contains(names, t); },
      [&](const std::string& f) { return contains(names, f); }, e, 0);
}

ex rec_ext_replacer1(const std::vector<std::string>& names, const ex& e) {
  return Syntax_util::replace_expression_with_if_new_from_old(
      e,
      [&](const ex& x) {
        if (x.kind() != ex_kind::Succ2_ex) return false;
        const auto& r = x.as<succ2_r>();
        // The path is checked for null before it is read. Only a path of one plain leaf step that
        // is in the list becomes a recursive reference; other Succ2_ex nodes remain.
        return r.number == -1 && r.path && r.path->size() == 1 &&
               (*r.path)[0].kind == mstep_kind::Mleaf && contains(names, (*r.path)[0].name);
      },
      [](const ex& x) {
        return V_recext_ex(path_cur_r{x.as<succ2_r>().path, Empty_t});
      });
}

ex rec_ext_replacer2(const ex& e) {
  return Syntax_util::replace_expression_with_if_new_from_old(
      e, [](const ex& x) { return x.kind() == ex_kind::Succ2_ex; },
      [](const ex& x) {
        const mpath& p = x.as<succ2_r>().path;
        const std::string leaf = Scheme_util::get_leaf_from_mpath(p);
        // Only the leaf changes and the steps before it stay: leaf X becomes "X+1", the same
        // naming reference_tuple uses for the next column.
        return V_ex(v_r{Scheme_util::new_mpath_from_mpath_with_different_leaf(p, leaf + "+1"),
                        Empty_t, 0});
      });
}

namespace {
// The number 1 under the column's name, used both as the start value and as the increment.
ex name_tagged_one(const std::string& n) { return C_ex(Tag0(n, El_tab(Int_v(Strint::one())))); }
}  // namespace

ex first_ex(const std::string& name, const ex& e) {
  // Puts the start value before the expression, so the column begins at 1.
  return Generic2_ex(name_tagged_one(name), e, Op2_comma);
}

ex next_ex(const std::string& name, const ex& e) {
  // Builds predecessor plus 1: after a row with 4 the column holds 5. The shape of pred must stay
  // the one replace_pred matches, or the lookup is not turned into a recursive one.
  const ex pred =
      Generic2_ex(fresh_succ(Scheme_util::mpath_from_string(name), -1, Empty_ex), name_tag(name), Op2_comp);
  return Generic2_ex(Generic2_ex(pred, name_tagged_one(name), Op2_plus), e, Op2_comma);
}

tree_com make_tcext(int64_t line, const ex& e, std::vector<mpath> at, bool leftat) {
  // Only without an explicit position is one derived. If the expression tags a nested block whose
  // first statement is a plain variable, the extension is placed at that variable. If a condition
  // fails, the position stays empty, which is no error.
  if (at.empty() && e.kind() == ex_kind::Generic2_ex) {
    const auto& g = e.as<generic2_r>();
    if (g.op == Op2_tag0 && g.arg1.kind() == ex_kind::Nest_ex) {
      const tree_com& b = g.arg1.as<nest_r>().com;
      // is_set comes first, because an unset statement has no kind to ask for.
      if (b.is_set() && b.kind() == tc_kind::TCBlock) {
        const auto& body = b.as<tc_block_r>().body;
        if (!body.empty() && body.front().kind() == tc_kind::TCExpr) {
          const ex& v = body.front().as<tc_ex_r>().expr;
          if (v.kind() == ex_kind::V_ex) at.push_back(v.as<v_r>().path);
        }
      }
    }
  }
  return TCExt(tc_ext_r{line, e, std::move(at), leftat});
}

std::vector<mpath> fnames_to_mpaths(const std::vector<std::string>& names) {
  std::vector<mpath> l;
  for (const std::string& n : names) l.push_back(Scheme_util::mpath_from_string(n));
  return l;
}

}  // namespace Velk_parser
