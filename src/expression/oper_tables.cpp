// Expression engine: the operator binding tables. Every operator constant of
// the language reaches the function that computes it here; the evaluator,
// the format path and the runner's operator statements all look up here.
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/stroke/cross.hpp"
#include "core/stroke/gib.hpp"
#include "core/stroke/gibagg.hpp"
#include "core/stroke/rotate.hpp"
#include "core/stroke/total.hpp"
#include "core/tab_oper/add.hpp"
#include "core/tab_oper/aggregates.hpp"
#include "core/tab_oper/arith.hpp"
#include "core/tab_oper/colnum.hpp"
#include "core/tab_oper/compare.hpp"
#include "core/tab_oper/convert.hpp"
#include "core/tab_oper/colours.hpp"
#include "core/tab_oper/dates.hpp"
#include "core/tab_oper/distribute.hpp"
#include "core/tab_oper/expform.hpp"
#include "core/tab_oper/extop.hpp"
#include "core/tab_oper/forget.hpp"
#include "core/tab_oper/gen.hpp"
#include "core/tab_oper/inclusion.hpp"
#include "core/tab_oper/keys.hpp"
#include "core/tab_oper/joinop.hpp"
#include "core/tab_oper/like.hpp"
#include "core/tab_oper/logic.hpp"
#include "core/tab_oper/math.hpp"
#include "core/tab_oper/matrix.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/numtext.hpp"
#include "core/tab_oper/percent.hpp"
#include "core/tab_oper/pivot.hpp"
#include "core/tab_oper/poly.hpp"
#include "core/tab_oper/posjoin.hpp"
#include "core/tab_oper/rand.hpp"
#include "core/tab_oper/rename.hpp"
#include "core/tab_oper/route.hpp"
#include "core/tab_oper/select.hpp"
#include "core/tab_oper/sets.hpp"
#include "core/tab_oper/seleq.hpp"
#include "core/tab_oper/seq.hpp"
#include "core/tab_oper/smallops.hpp"
#include "core/tab_oper/split.hpp"
#include "core/tab_oper/stats.hpp"
#include "core/tab_oper/tagging.hpp"
#include "core/tab_oper/tagops.hpp"
#include "core/tab_oper/text.hpp"
#include "core/tab_oper/transpose.hpp"
#include "core/tab_oper/triangle.hpp"
#include "core/tab_oper/tuples.hpp"
#include "core/tab_oper/untag.hpp"
#include "core/tab_oper/untag_names.hpp"
#include "core/tab_oper/words.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/trace.hpp"
#include "expression/expression.hpp"
#include "expression/expression_unbuilt.hpp"
#include "join/gibplus.hpp"
#include "paths/paths.hpp"
#include "ram/crosstable.hpp"
#include "ram/satz.hpp"
#include "ram/update.hpp"
#include "ram/update_ops.hpp"

namespace Expression {

using namespace Types;
using namespace Syntax;

namespace {

// Wraps a machine integer as a one-element Tabment holding a Velk_int, the form the Tab_oper
// functions take. The range operators below use it for their constant bounds and steps.
Tabment int_t(int64_t n) { return El_tab(Int_v(Velk_int::big_int_of_int(n))); }

// The list from a to b in steps of s.
Tabment list_from_to(const Tabment& a, const Tabment& b, const Tabment& s) {
  // The order is start, end, step. bis_t, biscond_t and bisschritt_t all build their lists through
  // this one call, so a change here reaches all three.
  return Tab_oper::dot3_list_t("", a, b, s);
}

// The two components of a pair operand, when it is a tuple of exactly two.
const Types::tuple_members* pair_of(const Tabment& p) {
  // The kind is tested before tuple() is read. A tuple of three members gives nullptr just as a
  // non-tuple does, so callers must test the result before they index it. The pointer refers to
  // members held by p and nothing is copied; use it only while p is alive.
  if (p.kind() != tbt_kind::Tuple_t || p.tuple().size() != 2) return nullptr;
  return &p.tuple();
}

// The two debug lines written before an own three-operand operator refuses
// its second operand.
void print_operands(const Tabment& a, const Tabment& p) {
  // Only writes to the trace and then returns; the caller throws afterwards. The lines must come
  // first, because the messages thrown by the callers are fixed texts that do not show the
  // operands.
  Trace::out_text() << "y1:" << Types_print::pptbt(a) << "\n";
  Trace::out_text() << "y2:" << Types_print::pptbt(p) << "\n";
}

// A user-written operator name reached evaluation: there is no function of
// that name to apply, so the statement fails with the message that names it.
[[noreturn]] void funname_failure(const std::string& name) {
  // The exception is the only way out, which is why apply_oper1 can call this as a plain statement
  // and go on to read the operator's constant below it.
  throw Velk::Fehler("das ist ein Fehler:" + name + " sollte ausgefuehrt werden");
}

// --------------------------------------------------- own two-operand operators

// Not equal: equality answers a truth value or nothing.
Tabment ne_t(const Tabment& a, const Tabment& b) {
  // Anything but a definite true from equal_t counts as unequal, so the result is a truth value
  // even where equality has no answer. Equal operands give false, unequal ones true, and an
  // equality that answers nothing also gives true.
  const Tabment eq = Tab_oper::equal_t(a, b);
  // The order of the tests matters: el() is read only after the kind is known to be El_tab, and
  // as_bool() only after the value is known to be a Bool_v.
  const bool is_true = eq.kind() == tbt_kind::El_tab && eq.el().kind() == value_kind::Bool_v && eq.el().as_bool();
  return Types::truth_el(!is_true);
}

// Implication as "not a, or b": a true and b false gives or(false, false), hence false, while a
// false gives true whatever truth value b has. Both operands arrive already computed, so nothing
// here can spare the evaluation of b.
Tabment impli_t(const Tabment& a, const Tabment& b) {
  return Tab_oper::or_t(Tab_oper::not_t(a), b);
}

// Equivalence as "both true or both false". With a true and b false, both_true is false and
// both_false is and(false, true), also false, so the result is false. With both operands false,
// and(true, true) makes it true.
Tabment equi_t(const Tabment& a, const Tabment& b) {
  const Tabment not_b = Tab_oper::not_t(b);
  const Tabment not_a = Tab_oper::not_t(a);
  const Tabment both_false = Tab_oper::and_t(not_a, not_b);
  const Tabment both_true = Tab_oper::and_t(a, b);
  return Tab_oper::or_t(both_true, both_false);
}

// A range with the step fixed at 1: operands 2 and 5 ask for the list from 2 to 5 in steps of 1.
// bisschritt_t is the variant that takes the step from its operand.
Tabment bis_t(const Tabment& a, const Tabment& b) { return list_from_to(a, b, int_t(1)); }

// The second operand is not read and the end is fixed at 10, so a = 3 asks for the list from 3 to
// 10 in steps of 1.
Tabment biscond_t(const Tabment& a, const Tabment&) {
  return list_from_to(a, int_t(10), int_t(1));
}

// The start is a, while p carries the end and the step in that order. With a = 1 and p = (10, 3)
// the request is the list from 1 to 10 in steps of 3. Any p that is not a tuple of two is refused.
Tabment bisschritt_t(const Tabment& a, const Tabment& p) {
  const auto* xy = pair_of(p);
  if (xy == nullptr) {
    print_operands(a, p);
    throw Velk::Fehler("Op3_...");
  }
  // Safe to index without a further check, since pair_of returns a pointer only for exactly two
  // members.
  return list_from_to(a, (*xy)[0], (*xy)[1]);
}

// The low bound is a, and p holds the high bound and the count in that order: a = 1 with p = (6,
// 20) asks for 20 numbers between 1 and 6. A wrong p is refused without the two trace lines that
// the other pair operators write.
Tabment zufall_t(const Tabment& a, const Tabment& p) {
  const auto* xy = pair_of(p);
  if (xy == nullptr) throw Velk::Fehler("Op3_..x");
  return rand_list("", a, (*xy)[0], (*xy)[1]);
}

// Computes eb(a, x) * y for p = (x, y): the first member goes into eb and the second is the
// right-hand factor of the product.
Tabment ebm_t(const Tabment& a, const Tabment& p) {
  const auto* xy = pair_of(p);
  if (xy == nullptr) {
    print_operands(a, p);
    throw Velk::Fehler("Op3_ebm");
  }
  return Tab_oper::mult_t(eb(a, (*xy)[0]), (*xy)[1]);
}

// Computes a * be(x, y) for p = (x, y). Unlike ebm_t, both members of the pair go into the inner
// operation, and a is the left-hand factor. Swapping the two pair layouts would still run but
// compute something else.
Tabment mbe_t(const Tabment& a, const Tabment& p) {
  const auto* xy = pair_of(p);
  if (xy == nullptr) {
    print_operands(a, p);
    throw Velk::Fehler("Op3_mbe");
  }
  return Tab_oper::mult_t(a, Tab_oper::be_t((*xy)[0], (*xy)[1]));
}

}  // namespace

// ------------------------------------------------------ entries of other units

Tabment rand_list(const std::string& name, const Tabment& low, const Tabment& high,
                  const Tabment& count) {
  // Defined outside the unnamed namespace, so other units can link to it; zufall_t above goes
  // through it too. The argument order is low, high, count.
  return Tab_oper::rand_list_t(name, low, high, count);
}
// Shared by outside callers and ebm_t, so the operator and a direct call give the same result.
Tabment eb(const Tabment& a, const Tabment& b) { return Tab_oper::eb_t(a, b); }
// Op2_insert in apply_oper2 also goes through this entry, so the operator follows any change made
// here.
Tabment insert(const Tabment& a, const Tabment& b) { return Update::insert_t(a, b); }

// ------------------------------------------------------------ unary table

Tabment apply_oper1(const oper1& op, const Tabment& t, oper_ctx* ctx) {
  using namespace Tab_oper;
  // An operator holds either a user-written name or a constant, so the name case must be settled
  // before constant() is read. Names pass through oper1fun without complaint and fail only here,
  // when the function is applied.
  if (op.is_funname()) funname_failure(op.fun_name());
  switch (op.constant()) {
    case Op1_not: return not_t(t);
    case Op1_sum: return sum_t(t);
    case Op1_all: return all_t(t);
    case Op1_ex: return ex_t(t);
    case Op1_max: return max_t(t);
    case Op1_min: return min_t(t);
    case Op1_count: return cnt_t(t);
    case Op1_countstrich: return cntstrich_t(t);
    case Op1_count1: return cnt1_t(t);
    case Op1_count2: return cnt2_t(t);
    case Op1_zahltrip: return zahltrip_t(t);
    case Op1_zahlratio: return zahlratio_t(t);
    case Op1_prod: return prod_t(t);
    case Op1_avg: return avg_t(t);
    case Op1_divdiv: return divdiv_t(t);
    case Op1_minusminus: return minusminus_t(t);
    // The operand is handed back unchanged; this table does no averaging for this constant.
    case Op1_avgagg: return t;
    case Op1_zahlen: return zahlen_t(t);
    case Op1_pzahlen: return pzahlen_t(t);
    case Op1_zahlen2: return numbers2_t(t);
    case Op1_varianz: return varianz_t(t);
    case Op1_streuung: return streuung_t(t);
    case Op1_median: return median_t(t);
    case Op1_linreg: return linreg_t(t);
    case Op1_text: return text_t(t);
    case Op1_onlytext: return onlytext_t(t);
    case Op1_textohne: return textohne_t(t);
    case Op1_textredu: return textredu_t(t);
    case Op1_wort: return wort_t(t);
    case Op1_onr: return onr_t(t);
    case Op1_pluplustext: return plusplustext_t(t);
    case Op1_zahl: return zahl_t(t);
    case Op1_letterl: return letterl_t(t);
    case Op1_wortsepl: return wortsepl_t(t);
    case Op1_wortl: return wortl_t(t);
    case Op1_wortm: return wortm_t(t);
    case Op1_upper: return upper_t(t);
    case Op1_lower: return lower_t(t);
    case Op1_pzahl: return pzahl_t(t);
    case Op1_inversmat: return mat_inverse(t);
    case Op1_det: return det_t(t);
    case Op1_expzahl: return expzahl_t(t);
    case Op1_zahl1de: return zahl1de_t(t);
    case Op1_pzahl1de: return pzahl1de_t(t);
    case Op1_apo3: return apo3_t(t);
    case Op1_apo4: return apo4_t(t);
    case Op1_norm10e: return norm10e_t(t);
    case Op1_norm10m: return norm10m_t(t);
    case Op1_standard: return standard_t(t);
    case Op1_trim: return trim_t(t);
    case Op1_abs: return abs_t(t);
    case Op1_untag0: return untag01_t(t);
    case Op1_untag0_except_format: return untag0_except_format_t(t);
    case Op1_untagtopexceptformat: return untagtopexceptformat_t(t);
    case Op1_untagall: return untagall_t(t);
    case Op1_isempty: return isempty_t(t);
    case Op1_sqrt: return sqrt_t(t);
    case Op1_sin: return sin_t(t);
    case Op1_cos: return cos_t(t);
    case Op1_tan: return tan_t(t);
    case Op1_arctan: return arctan_t(t);
    case Op1_exp: return exp_t(t);
    case Op1_ln: return ln_t(t);
    case Op1_minus: return uminus_t(t);
    case Op1_fillpolygon: return fill_polygon_t(t);
    case Op1_toany: return toany_t(t);
    case Op1_any2list: return any2list_t(t);
    case Op1_any2set: return any2set_t(t);
    case Op1_any2bag: return any2bag_t(t);
    case Op1_ratio: return ratio_t(t);
    case Op1_first: return primo_t(t);
    case Op1_last: return ultimo_t(t);
    case Op1_deepest: return deepest_t(t);
    case Op1barl: return barl_t(t);
    case Op1_normt: return norm_t(t);
    case Op1_valuecnt: return valuecnt_t(t);
    case Op1_strip: return strip_t(t);
    case Op1_permutations: return permutations_t(t);
    case Op1_route: return route_t(t);
    case Op1_istup: return istup_t(t);
    case Op1_rgb: return rgb_t(t);
    case Op1_transpose: return transpose_t(t);
    case Op1_transpose1: return transpose1_t(t);
    // The operator works on an oper_ctx. With a context from the caller, its state carries over
    // from one application to the next; without one, a fresh context lives for this call only and
    // nothing is kept. Op1_joinjoin, Op3_tag, Op2_ext and Op2_join follow the same pattern.
    case Op1_extext: {
      if (ctx != nullptr) return extext_t(*ctx, t);
      oper_ctx fresh;
      return extext_t(fresh, t);
    }
    case Op1_joinjoin: {
      if (ctx != nullptr) return joinjoin_t(*ctx, t);
      oper_ctx fresh;
      return joinjoin_t(fresh, t);
    }
    case Op1_areatriangle: return areatriangle_t(t);
    case Op1_kommazahl: return kommazahl_t(t);
    case Op1_toquest: return toquest_t(t);
    case Op1_dposjoin: return dposjoin_t(t);
    case Op1_names: return names_tt(t);
    case Op1_namel: return namel_t(t);
    case Op1_union2: return union2_t(t);
    case Op1_reonr: return Paths::reonr_t(t);
    case Op1_satzl: return Satz::satzl_t(t);
    case Op1_create: return Update::create_t(t);
    case Op1_natsel: return Gibplus::natsel_t(t);
    case Op1_joincore: return Gibplus::joincore_t(t);

    // These constants exist in the enumeration but have no function. oper1fun refuses the same
    // three at lookup, so the two lists must be kept in step: a constant added only here would be
    // looked up successfully and fail later, on application.
    case Op1_undefined:
    case Op1_red_s:
    case Op1_scheme_s: throw Velk::Fehler("Op1_.. nicht definiert");

  }
  // Reached only when no case matched. The switch has no default, so a compiler that warns about
  // unhandled enumerators can point out a new constant without an entry.
  throw Velk::Never("Expression: unary operator outside its table");
}

// ------------------------------------------------- two- and three-operand table

Tabment apply_oper2(oper2 op, const Tabment& a, const Tabment& b, oper_ctx* ctx) {
  using namespace Tab_oper;
  switch (op) {
    case Op2_ggt: return ggt_t(a, b);
    case Op2_plus: return plus_t(a, b);
    case Op2_minus: return minus_t(a, b);
    case Op2_mult: return mult_t(a, b);
    // Qualified because the C standard library also declares a type named div_t, and the bare name
    // could clash with it.
    case Op2_div: return Tab_oper::div_t(a, b);
    case Op2_lt: return lt_new(a, b);
    case Op2_gt: return gt_new(a, b);
    case Op2_eq: return equal_t(a, b);
    case Op2_le: return le_new(a, b);
    case Op2_ge: return ge_new(a, b);
    case Op3_lege: return lege_new(a, b);
    case Op2_eq2: return eq_new2(a, b);
    case Op2_lt2: return lt_new2(a, b);
    case Op2_gt2: return gt_new2(a, b);
    case Op2_le2: return le_new2(a, b);
    case Op2_ge2: return ge_new2(a, b);
    case Op2_ne2: return ne_new2(a, b);
    // Goes through ne_t above, which turns a missing answer of equal_t into true. Op2_ne2 does not
    // share that rule by construction; it calls ne_new2.
    case Op2_ne: return ne_t(a, b);
    case Op2_impli: return impli_t(a, b);
    case Op2_equi: return equi_t(a, b);
    case Op2_and: return and_t(a, b);
    case Op2_or: return or_t(a, b);
    case Op2_plusplustext2: return plusplustext2_t(a, b);
    case Op2_rat: return rat_t(a, b);
    case Op2_insert: return insert(a, b);
    case Op2_mod: return mod_t(a, b);
    case Op2_divrest: return divrest_t(a, b);
    case Op2_divbigint: return div_big_int_t(a, b);
    case Op2_log: return log_t(a, b);
    case Op2_like: return like_t(a, b);
    case Op2_in: return in_t(a, b);
    case Op2_onein: return onein_t(a, b);
    case Op2_inmath: return inmath_t(a, b);
    case Op2_oneinmath: return oneinmath_t(a, b);
    case Op2_round: return round_t(a, b);
    case Op2_mant: return mant_t(a, b);
    case Op2_rotate: return Stroke::rotate_t(a, b);
    case Op2_textend: return text_end_t(a, b);
    case Op2_textendminus: return text_endminus_t(a, b);
    case Op2_textindex: return textindex_t(a, b);
    case Op2_nth: return nth_t(a, b);
    case Op2_nths: return nths_t(a, b);
    case Op2_nthzahl: return nthzahl_t(a, b);
    case Op2_comma: return comma_t(a, b);
    case Op2_cddcomma: return cddcomma_t(a, b);
    case Op2_comma_pure: return comma_pure_t(a, b);
    case Op2_bis: return bis_t(a, b);
    case Op2_biscond: return biscond_t(a, b);
    case Op2_nth_minus: return nth_minus_t(a, b);
    case Op2_nths_minus: return nths_minus_t(a, b);
    case Op2_mal: return mal_t(a, b);
    case Op2_comp: return comp_t(a, b);
    case Op2_tag0: return tag0_t(a, b);
    case Op2_gibtop: return gibtop_t(a, b);
    case Op2_gib: return Stroke::gib_t(a, b);
    case Op2_values: return Stroke::values_t(a, b);
    case Op2_keys: return keys_t(a, b);
    case Op2_keyslike: return keyslike_t(a, b);
    case Op2_unionany: return unionany_t(a, b);
    case Op2_load: return Update::load_t(a, b);
    case Op2_update: return Update::update_t(a, b);
    case Op2_delete: return Update::delete_t(a, b);
    case Op2_save: return Update::save_t(a, b);
    case Op2_meta: return Crosstable::meta_t(a, b);
    case Op3_verticols: return Crosstable::verticols_t(a, b);
    case Op2_cut: return cut_t(a, b);
    case Op2_cutsplit: return cutsplit_t(a, b);
    case Op2_split: return split_t(a, b);
    case Op2_splitsep: return splitsep_t(a, b);
    case Op3_substr: return subtext_t(a, b);
    // The table has one signature for two and three operands. Here b carries the second and third
    // operands as a tuple, and bisschritt_t unpacks it; Op3_zufall, Op3_ebm and Op3_mbe do the
    // same.
    case Op3_bisschritt: return bisschritt_t(a, b);
    case Op3_substr2: return subtext2_t(a, b);
    case Op3_minusplus: return minusplus_t(a, b);
    case Op3_zufall: return zufall_t(a, b);
    case Op3_if: return if_t(a, b);
    case Op2_auslesen: return auslesen_t(a, b);
    case Op2_tagall: return tagall_t(a, b);
    case Op2_untag: return untag_t(a, b);
    case Op3_rename: return rename_t(a, b);
    case Op3_tagschemes: return tagschemes_t(a, b);
    // Same choice of context as in the unary table: the caller's if there is one, otherwise a
    // temporary that ends with this call.
    case Op3_tag: {
      if (ctx != nullptr) return tag_t(*ctx, a, b);
      oper_ctx fresh;
      return tag_t(fresh, a, b);
    }
    case Op2_rename_scheme: return rename_scheme_t(a, b);
    case Op2_rename_inj: return rename_inj_t(a, b);
    case Op2_be: return be_t(a, b);
    case Op3_ebm: return ebm_t(a, b);
    case Op3_mbe: return mbe_t(a, b);
    case Op2_min2: return min2_t(a, b);
    case Op2_max2: return max2_t(a, b);
    case Op2_giball: return Stroke::giball_t(a, b);
    case Op3_gibtup: return Stroke::gibtup_t(a, b);
    case Op2_cross: return Stroke::cross_t(a, b);
    case Op2_total: return Stroke::total_t(a, b);
    case Op2_totalminus: return Stroke::totalminus_t(a, b);
    case Op2_crossminus: return Stroke::crossminus_t(a, b);
    case Op2_totalhierar: return Stroke::totalhierar_t(a, b);
    case Op2_gibagg: return Stroke::gibagg_t(a, b);
    case Op2_tocollsymbol: return Stroke::tocollsymbol_t(a, b);
    case Op2_lists: return lists_t(a, b);
    case Op2_vlists: return vlists_t(a, b);
    case Op2_polynom: return polynom_t(a, b);
    case Op3_inside: return inside_t(a, b);
    case Op2_prozent: return prozent_t(a, b);
    case Op2_plusprozent: return plusprozent_t(a, b);
    case Op2_minusprozent: return minusprozent_t(a, b);
    case Op2_net: return net_t(a, b);
    case Op2_verteilen: return verteilen_t(a, b);
    case Op2_test: return test2_t(a, b);
    case Op2_minustage: return minus_tage_t(a, b);
    case Op2_minus_minu: return minus_minu_t(a, b);
    case Op2_mult_pivot: return mult_pivot_t(a, b);
    case Op2_multmat: return multmat_t(a, b);
    case Op2multkomlex: return multkomplex_t(a, b);
    case Op2_posjoin: return posjoin_t(a, b);
    case Op2_index: return index_t(a, b);
    case Op2_rindex: return rindex_t(a, b);
    case Op2_union: return union_t(a, b);
    case Op2_except: return except_t(a, b);
    case Op2_intersect: return intersect_t(a, b);
    case Op2_cart: return cart_t(a, b);
    case Op2_ext: {
      if (ctx != nullptr) return ext_t(*ctx, a, b);
      oper_ctx fresh;
      return ext_t(fresh, a, b);
    }
    case Op2_join: {
      // Two sets of rows that share integer columns join in one pass.
      if (std::optional<Tabment> r = Gibplus::join_rows_t(a, b)) return *std::move(r);
      // Reached only when join_rows_t returned an empty optional, meaning it did not handle these
      // operands. A result from that function is returned at once and never touches ctx, so the
      // context sees only the joins that take this general way.
      if (ctx != nullptr) return join_t(*ctx, a, b);
      oper_ctx fresh;
      return join_t(fresh, a, b);
    }
    case Op2_em: return em_t(a, b);
    case Op3_seleq: return seleq_t(a, b);
    case Op2_sel: return sel_t(a, b);
    case Op2_sel_minus: return sel_minus_t(a, b);
    case Op2_paths: return Paths::paths_t(a, b);
    case Op2_tree: return Paths::tree_t(a, b);
    case Op3_paths_cyc: return Paths::paths_cyc_t(a, b);
    case Op3_onrs: return Paths::onrs_t(a, b);

    // Neither constant has a function here. oper2fun refuses both before it builds a function
    // object, so this case catches direct calls of apply_oper2.
    case Op2_then:
    case Op2_tag: throw Velk::Fehler("oper2fun **");
  }
  throw Velk::Never("Expression: binary operator outside its table");
}

// ------------------------------------------------------------------ lookup

fun1 oper1fun(const oper1& op, cell<oper_ctx> ctx) {
  // Undefined constants are rejected at lookup, before any operand exists. A user-written name is
  // let through: the lookup succeeds and the returned function throws when it is first applied.
  if (!op.is_funname()) {
    const oper1_c c = op.constant();
    if (c == Op1_undefined || c == Op1_red_s || c == Op1_scheme_s)
      throw Velk::Fehler("Op1_.. nicht definiert");
  }
  // The operator is copied and the context cell moves into the closure, so the function does not
  // depend on the caller's variables. Repeated calls hand on the same context; if the cell holds
  // none, get() passes null and apply_oper1 makes a fresh one each time.
  return [op, ctx = std::move(ctx)](const Tabment& t) { return apply_oper1(op, t, ctx.get()); };
}

fun2 oper2fun(oper2 op, cell<oper_ctx> ctx) {
  // Must agree with the refusing cases at the end of apply_oper2. Testing here makes the error
  // appear at lookup rather than at the first application.
  if (op == Op2_then || op == Op2_tag) throw Velk::Fehler("oper2fun **");
  // Works like the closure in oper1fun: one context serves all applications of this function, and
  // a null one leaves apply_oper2 to create a temporary where an operator needs it.
  return [op, ctx = std::move(ctx)](const Tabment& a, const Tabment& b) {
    return apply_oper2(op, a, b, ctx.get());
  };
}

// ------------------------------------------------------------ result types

bool bool_op1(const oper1& op) {
  // A name has no constant to look at, so it is answered before the switch. The false makes type_e
  // report Empty_s for it.
  if (op.is_funname()) return false;
  switch (op.constant()) {
    case Op1_not:
    case Op1_all:
    case Op1_ex:
    case Op1_isempty: return true;
    // A new operator that yields a truth value must be added above by hand. The default hides the
    // omission from the compiler, and type_e would then give Empty_s instead of BOOL.
    default: return false;
  }
}

// Looks at the operator alone, never at the operands. type_e turns true into the scheme BOOL and
// false into Empty_s.
bool bool_op2(oper2 op) {
  switch (op) {
    case Op2_lt:
    case Op2_gt:
    case Op2_eq:
    case Op2_le:
    case Op2_ge:
    case Op3_lege:
    case Op2_ne:
    case Op2_impli:
    case Op2_equi:
    case Op2_and:
    case Op2_or:
    case Op2_in:
    case Op2_inmath:
    case Op2_onein:
    case Op2_like:
    case Op3_inside: return true;
    default: return false;
  }
}

// Derives a scheme from the form of the expression without evaluating it. Empty_s is the answer
// where the form alone does not settle the type, so callers should not read it as proof that the
// value will be empty.
scheme type_e(const ex& x) {
  switch (x.kind()) {
    case ex_kind::Empty_ex: return Coll_s(Any, Empty_s);
    case ex_kind::Time_ex: return Inj("PZAHL");
    case ex_kind::Vtup_ex_fast: return Inj("BOOL");
    // For this and the next two variable kinds the scheme comes from the value currently bound.
    // The answer therefore depends on when it is asked, and can change once the variable is bound
    // to another value.
    case ex_kind::V_s1_ex: return Tab_tree::type_t(x.as<path_cur_r>().current);
    case ex_kind::V_coll_ex: return Tab_tree::type_t(x.as<v_coll_r>().current);
    case ex_kind::V_ex: return Tab_tree::type_t(x.as<v_r>().current);
    case ex_kind::C_ex: return Tab_tree::type_t(x.as<c_r>().tbt);
    // Only the operator decides, and the operand is not examined: Op1_not gives BOOL, while
    // Op1_sum gives Empty_s even if its operand is a constant of known type.
    case ex_kind::Generic1_ex:
      return bool_op1(x.as<generic1_r>().op) ? Inj("BOOL") : Empty_s;
    case ex_kind::Generic2_ex:
      return bool_op2(x.as<generic2_r>().op) ? Inj("BOOL") : Empty_s;
    // The target scheme is stored in the expression itself, so it is returned as it stands, with
    // no look at the other parts of the stroke.
    case ex_kind::Stroke_ex: return x.as<stroke_r>().target;
    // An insertion takes the scheme of its first expression. Nested insertions are followed down
    // through expr1 until another kind of expression gives the answer.
    case ex_kind::Insert_ex: return type_e(x.as<insert_r>().expr1);
    default: return Empty_s;
  }
}

}  // namespace Expression
