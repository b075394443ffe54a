// The printers of the syntax trees: operator names, expressions,
// statements, restructuring parameter items and the run environment, as
// used by diagnostics, the statement trace and error texts.
//
// Invariants: printing never changes its argument; every recursive printer
// counts its depth and ends with Stack_overflow on trees nested too deep.
#include "core/syntax/syntax_print.hpp"

#include <array>
#include <vector>

#include "core/scheme/scheme_text.hpp"
#include "core/types/types_print.hpp"
#include "core/types/types_print_guard.hpp"
#include "core/util/util.hpp"

namespace Syntax_print {

using namespace Types;
using namespace Syntax;

namespace {

// Printing follows the nesting of its argument; deeper nesting than this
// only comes from broken or hostile data and ends the print. Expression and
// statement levels take several times the stack of a Tabment level.
constexpr int max_tree_depth = 2000;

// Both ex_text and tc_text call this before building any text, as does ex_flat, so the recursion
// stops before another level takes stack. Entry points start at depth 0 and each nested call
// passes its own depth plus one. Expressions and statements share one count: a statement inside
// Nest_ex goes on from the depth of the expression that holds it.
void check_tree_depth(int depth) {
  Types_print_guard::check(depth, max_tree_depth, "Types_print: nesting too deep");
}

std::string bool_text(bool b) { return b ? "true" : "false"; }

// ------------------------------------------------------ operator names

constexpr std::array<const char*, oper1_constants> oper1_names = {
    "Op1_not", "Op1_sum", "Op1_all", "Op1_ex", "Op1_max", "Op1_min", "Op1_count",
    "Op1_countstrich", "Op1_count1", "Op1_count2",
    "Op1_zahltrip", "Op1_zahlratio", "Op1_prod", "Op1_avg", "Op1_divdiv", "Op1_minusminus",
    "Op1_avgagg", "Op1_zahlen", "Op1_pzahlen", "Op1_zahlen2",
    "Op1_varianz", "Op1_streuung", "Op1_median", "Op1_linreg", "Op1_onlytext", "Op1_text",
    "Op1_wort", "Op1_onr", "Op1_pluplustext", "Op1_textohne",
    "Op1_textredu", "Op1_zahl", "Op1_letterl", "Op1_wortsepl", "Op1_wortl", "Op1_wortm",
    "Op1_upper", "Op1_lower", "Op1_pzahl", "Op1_inversmat",
    "Op1_det", "Op1_istup", "Op1_undefined", "Op1_expzahl", "Op1_zahl1de", "Op1_pzahl1de",
    "Op1_apo3", "Op1_apo4", "Op1_norm10e", "Op1_norm10m",
    "Op1_standard", "Op1_trim", "Op1_abs", "Op1_untag0", "Op1_untag0_except_format",
    "Op1_untagtopexceptformat", "Op1_untagall", "Op1_isempty", "Op1_sqrt", "Op1_sin",
    "Op1_cos", "Op1_tan", "Op1_arctan", "Op1_exp", "Op1_ln", "Op1_satzl", "Op1_permutations",
    "Op1_minus", "Op1_rgb", "Op1_fillpolygon",
    "Op1_route", "Op1_natsel", "Op1_toany", "Op1_ratio", "Op1_create", "Op1_first",
    "Op1_last", "Op1_deepest", "Op1_reonr", "Op1_transpose",
    "Op1_transpose1", "Op1_joincore", "Op1_extext", "Op1_joinjoin", "Op1barl", "Op1_normt",
    "Op1_any2list", "Op1_any2set", "Op1_any2bag", "Op1_namel",
    "Op1_areatriangle", "Op1_kommazahl", "Op1_toquest", "Op1_valuecnt", "Op1_strip",
    "Op1_dposjoin", "Op1_red_s", "Op1_scheme_s", "Op1_names", "Op1_union2"};

// The table is indexed by the numeric value of the oper2 constant, so the order of the entries
// must follow the enumeration exactly. Surplus entries do not compile, but a short list does: the
// remaining slots become null pointers. A new constant therefore needs its name at the same
// position here. The same holds for oper1_names and position().
constexpr std::array<const char*, oper2_constants> oper2_names = {
    "Op2_ggt", "Op2_plus", "Op2_minus", "Op2_mult", "Op2_mult_pivot", "Op2_div",
    "Op2_plusprozent", "Op2_prozent", "Op2_minusprozent", "Op2_net",
    "Op2_lt", "Op2_gt", "Op2_eq", "Op2_le", "Op2_ge", "Op3_lege", "Op2_eq2", "Op2_lt2",
    "Op2_gt2", "Op2_le2",
    "Op2_ge2", "Op2_ne2", "Op2_ne", "Op2_multmat", "Op2multkomlex", "Op2_impli", "Op2_equi",
    "Op2_and", "Op2_or", "Op2_plusplustext2",
    "Op2_union", "Op2_except", "Op2_intersect", "Op2_cart", "Op2_unionany", "Op2_rat",
    "Op2_keys", "Op2_keyslike", "Op2_in", "Op2_inmath",
    "Op2_oneinmath", "Op2_onein", "Op2_insert", "Op2_update", "Op2_delete", "Op2_mod",
    "Op2_divrest", "Op2_divbigint", "Op2_log", "Op2_like",
    "Op2_round", "Op2_mant", "Op2_lists", "Op2_vlists", "Op2_paths", "Op2_tree", "Op2_rotate",
    "Op2_polynom", "Op2_textend", "Op2_textendminus",
    "Op2_textindex", "Op2_nth", "Op2_nths", "Op2_nthzahl", "Op2_comma", "Op2_cddcomma",
    "Op2_comma_pure", "Op2_bis", "Op2_biscond", "Op2_nth_minus",
    "Op2_nths_minus", "Op2_posjoin", "Op2_mal", "Op2_comp", "Op2_tag0", "Op2_meta",
    "Op2_giball", "Op2_gibtop", "Op2_gib", "Op2_values",
    "Op2_test", "Op2_minustage", "Op2_minus_minu", "Op2_save", "Op2_load", "Op2_cut",
    "Op2_cutsplit", "Op2_split", "Op2_splitsep", "Op2_index",
    "Op2_rindex", "Op3_substr", "Op3_bisschritt", "Op3_substr2", "Op3_minusplus",
    "Op3_zufall", "Op3_inside", "Op2_verteilen", "Op2_then", "Op3_if",
    "Op3_paths_cyc", "Op3_verticols", "Op3_onrs", "Op3_rename", "Op2_ext", "Op2_join",
    "Op2_auslesen", "Op2_tagall", "Op3_tagschemes", "Op2_untag",
    "Op3_tag", "Op2_tag", "Op3_gibtup", "Op2_rename_scheme", "Op2_rename_inj", "Op2_be",
    "Op2_em", "Op3_ebm", "Op3_mbe", "Op2_min2",
    "Op2_max2", "Op3_seleq", "Op2_sel", "Op2_sel_minus", "Op2_cross", "Op2_total",
    "Op2_totalminus", "Op2_crossminus", "Op2_totalhierar", "Op2_gibagg",
    "Op2_tocollsymbol"};

// ---------------------------------------------- expressions, statements

std::string paths_text(const std::vector<mpath>& l, const std::string& sep) {
  // The separator goes in before each path but the first, so an empty list gives an empty text and
  // two paths a and b with ";" give "a;b".
  std::string out;
  for (size_t i = 0; i < l.size(); ++i) {
    if (i > 0) out += sep;
    out += Scheme_util::string_from_mpath(l[i]);
  }
  return out;
}

std::string path_text(const mpath& p) { return Scheme_util::string_from_mpath(p); }

std::string coll_text(collsym c) { return Scheme_util::string_of_coll_sym(c); }

// The printer of expressions and statements; the two call each other, and
// the nesting they follow is counted in `depth`. Every constructor that
// nests has its own small function, so that a level of nesting costs only
// the stack of the constructor at hand.
struct Tree_printer {
  // Borrowed, not owned, and may be null. It is read only by counters_text, so printing without
  // cells changes nothing but the counters of Succ2_ex, which then appear as "[]".
  const ex_cells* cells;

  // The working texts of one expression node.
  struct Node_ctx {
    // The reference members point to the printer and to strings held by ex_text or its caller. A
    // context is thus valid only during the ex_text call that built it and must not be stored.
    const Tree_printer& p;
    bool flat;
    const std::string& lead;  // the indentation, or nothing when flat
    const char* sep;          // "\n", or " " when flat
    const char* step;         // three blanks, or nothing when flat
    int depth;

    // A sub-expression, never flat, indented by `more` beyond the lead.
    std::string sub(const ex& x, const char* more) const {
      // Passing false here means that flatness ends at this node: the children of a flat node are
      // laid out with line breaks again. The temporary made by lead + more lives until the nested
      // call has returned, which is as long as the child's context refers to it.
      return p.ex_text(false, lead + more, x, depth + 1);
    }
    std::string tab(const Tabment& t) const { return Types_print::pptbt(t, flat); }
  };

  // The counters of a successor node, innermost collection first.
  std::string counters_text(cell_id id) const {
    // The counters are not in the tree itself but are looked up in the cells by id when the text
    // is made. Without cells, or when the lookup finds nothing, the result is empty.
    const int_stack* s = cells ? cells->find<int_stack>(id) : nullptr;
    if (s == nullptr) return "";
    std::string out;
    // The stack is walked from its back, so a stack filled with 1, 2, 3 in that order is shown as
    // "3;2;1". Comparing with rbegin keeps the separator away from the first number shown.
    for (auto it = s->rbegin(); it != s->rend(); ++it) {
      if (it != s->rbegin()) out += ";";
      out += std::to_string(*it);
    }
    return out;
  }

  std::string ex_text(bool flat_, const std::string& ind, const ex& e, int depth) const {
    check_tree_depth(depth);
    // Having a named string for the flat case makes both arms of the conditional below lvalues of
    // the same type, so lead refers to an existing string and the indentation is not copied at
    // every level.
    static const std::string none;
    // Flat drops the lead and turns c.sep into a blank, but several constructors write a fixed
    // "\n" of their own. A flat print is therefore not guaranteed to be a single line.
    const Node_ctx c{*this, flat_, flat_ ? none : ind, flat_ ? " " : "\n", flat_ ? "" : "   ",
                     depth};
    // The text of an expression begins with its own indentation, so callers must not add it. Some
    // printers rely on this for the gap between two parts, as tc_replace does between path and
    // expression.
    std::string out = c.lead;
    switch (e.kind()) {
      case ex_kind::Succ1_ex: succ1(c, e, out); break;
      case ex_kind::Succ2_ex: succ2(c, e, out); break;
      case ex_kind::V_cse_ex: v_cse(c, e, out); break;
      case ex_kind::Generic1_ex: generic1(c, e, out); break;
      case ex_kind::Generic2_ex: generic2(c, e, out); break;
      case ex_kind::Nest_ex: nest(c, e, out); break;
      case ex_kind::If_ex: if_ex(c, e, out); break;
      case ex_kind::Dslash_ex:
      case ex_kind::Slash_ex:
      case ex_kind::Forget_ex:
      case ex_kind::Forget_minus_ex: expr_names(c, e, out); break;
      case ex_kind::Tag0_ex:
      case ex_kind::Stroke_ex:
      case ex_kind::Insert_ex: expr_one_more(c, e, out); break;
      case ex_kind::Velk_infun_ex:
      case ex_kind::Velk_infun2_ex: infun(c, e, out); break;
      case ex_kind::To_ex:
      case ex_kind::Rand_ex:
      case ex_kind::Name_to_ex:
      case ex_kind::Name_rand_ex: three(c, e, out); break;
      // Kinds without a case above end up in leaf, which throws for those it does not know. A new
      // constructor with sub-expressions needs a case here and a function of its own, and that
      // function must pass depth + 1 downwards.
      default: leaf(c, e, out); break;
    }
    return out;
  }

  // The noinline attribute on this and the following printers keeps their locals and temporaries
  // out of the frame of ex_text. If they were merged into it, each nesting level would pay for the
  // largest constructor, and the depth limit would no longer match the stack that is used.
  [[gnu::noinline]] static void succ1(const Node_ctx& c, const ex& e, std::string& out) {
    const auto& r = e.as<succ1_r>();
    out += "Succ1_ex (" + path_text(r.path) + "," + std::to_string(r.step);
    out += c.lead;
    out += c.sep;
    out += c.sub(r.expr, "    ");
    out += ")";
  }

  // Not static, unlike most of its neighbours, because counters_text needs the cells of this
  // printer. The two "<?>" are fixed marks in the text, not values. With number 4 and a counter
  // stack 1, 2 the first line reads "Succ2_ex (", the path, then ",<?>,4, [2;1],<?>,".
  [[gnu::noinline]] void succ2(const Node_ctx& c, const ex& e, std::string& out) const {
    const auto& r = e.as<succ2_r>();
    out += "Succ2_ex (" + path_text(r.path) + ",<?>," + std::to_string(r.number);
    out += ", [" + counters_text(r.counters) + "],<?>,";
    out += c.sep;
    out += c.sub(r.expr, "    ");
    out += c.sep;
    out += c.lead;
    out += ")";
  }

  [[gnu::noinline]] void v_cse(const Node_ctx& c, const ex& e, std::string& out) const {
    const auto& r = e.as<v_cse_r>();
    out += "V_cse_ex(\"" + coll_text(r.coll) + "\", " + path_text(r.path) + "[";
    // The sub-expression is printed with an empty indentation, so its text follows the bracket
    // directly and its further lines count their indentation from column zero, however deep this
    // node stands.
    out += ex_text(false, "", r.expr, c.depth + 1);
    out += "])";
  }

  // For Op1_sum applied to Empty_ex without indentation, the normal form is "Generic1_ex (", then
  // "   Empty_ex," and "Op1_sum)" on lines of their own. The flat form is "Generic1_ex ( Empty_ex,
  // Op1_sum)", since c.sep is a blank and c.step is empty there.
  [[gnu::noinline]] static void generic1(const Node_ctx& c, const ex& e, std::string& out) {
    const auto& r = e.as<generic1_r>();
    out += "Generic1_ex (";
    out += c.sep;
    out += c.sub(r.arg, c.step);
    out += ",";
    out += c.sep;
    out += c.lead;
    out += str_oper1(r.op) + ")";
  }

  // The first argument is set in by c.step, three blanks or none when flat, while the second has
  // four blanks in both forms. The operator comes last, back at the indentation of the node.
  [[gnu::noinline]] static void generic2(const Node_ctx& c, const ex& e, std::string& out) {
    const auto& r = e.as<generic2_r>();
    out += "Generic2_ex (";
    out += c.sep;
    out += c.sub(r.arg1, c.step);
    out += ",";
    out += c.sep;
    out += c.sub(r.arg2, "    ");
    out += ",";
    out += c.sep;
    out += c.lead;
    out += str_oper2(r.op) + ")";
  }

  [[gnu::noinline]] void nest(const Node_ctx& c, const ex& e, std::string& out) const {
    out += "Nest_ex\n";
    // This is where expressions pass over to statements. Unlike sub, it hands the flat setting on,
    // so a flat Nest_ex prints its statement flat as well.
    out += tc_text(c.flat, c.lead + "    ", e.as<nest_r>().com, c.depth + 1);
  }

  [[gnu::noinline]] static void if_ex(const Node_ctx& c, const ex& e, std::string& out) {
    out += "If_ex(";
    const auto& l = e.as<if_r>().pairs;
    for (size_t i = 0; i < l.size(); ++i) {
      if (i > 0) out += ";";
      // Both halves of a pair keep the indentation of the If_ex itself, because nothing is added
      // to the lead. At indentation zero, two pairs of leaves give
      // "If_ex(Empty_ex~Time_ex;Time_ex~Empty_ex)", and an empty list gives "If_ex()".
      out += c.sub(l[i].first, "");
      out += "~";
      out += c.sub(l[i].second, "");
    }
    out += ")";
  }

  [[gnu::noinline]] static void expr_names(const Node_ctx& c, const ex& e, std::string& out) {
    const auto& r = e.as<expr_names_r>();
    // The four kinds share one record but not one layout: the slash forms put each name on a new
    // line and indent the expression by five blanks, the forget forms keep the names together with
    // ";" and indent by four.
    switch (e.kind()) {
      case ex_kind::Dslash_ex:
      case ex_kind::Slash_ex:
        out += e.kind() == ex_kind::Dslash_ex ? "Dslash_ex(\n" : "Slash_ex(\n";
        out += c.sub(r.expr, "     ");
        out += "," + Util::join(r.names, ";\n") + ")";
        return;
      default:
        out += e.kind() == ex_kind::Forget_ex ? "Forget_ex(\n" : "Forget_minus_ex(\n";
        out += c.sub(r.expr, "    ");
        out += "," + Util::join(r.names, ";") + ")";
        return;
    }
  }

  [[gnu::noinline]] static void expr_one_more(const Node_ctx& c, const ex& e, std::string& out) {
    switch (e.kind()) {
      case ex_kind::Tag0_ex: {
        const auto& r = e.as<tag0_r>();
        out += "Tag0_ex (\n";
        out += c.sub(r.expr, "    ");
        out += ",\n";
        out += c.lead;
        out += "\"" + r.name + "\")";
        return;
      }
      case ex_kind::Stroke_ex: {
        const auto& r = e.as<stroke_r>();
        out += "Stroke_ex(\n";
        out += c.sub(r.expr, "    ");
        out += Types_print::ppscheme(r.target) + ")";
        return;
      }
      // The default reads the node as insert_r without testing its kind. That holds because
      // ex_text sends only Tag0_ex, Stroke_ex and Insert_ex here; a further kind routed to this
      // function needs its own case first.
      default: {
        const auto& r = e.as<insert_r>();
        out += "Insert_ex(\n";
        out += c.sub(r.expr1, "    ");
        out += ",";
        out += c.sub(r.expr2, "    ");
        out += ")";
        return;
      }
    }
  }

  // A user-function call; the two-argument call is shown like the
  // one-argument call, its arguments separated by ",".
  [[gnu::noinline]] static void infun(const Node_ctx& c, const ex& e, std::string& out) {
    if (e.kind() == ex_kind::Velk_infun_ex) {
      const auto& r = e.as<infun_r>();
      // The name starts a new line at column zero and the argument follows on that same line,
      // after its own indentation. A call of f with Empty_ex at indentation zero ends in the line
      // "f;    Empty_ex)".
      out += "Velk_infun_ex(\n" + r.name + ";";
      out += c.sub(r.arg, "    ");
      out += ")";
      return;
    }
    const auto& r = e.as<infun2_r>();
    out += "Velk_infun2_ex(\n" + r.name + ";";
    out += c.sub(r.arg1, "    ");
    out += ",";
    out += c.sub(r.arg2, "    ");
    out += ")";
  }

  [[gnu::noinline]] static void three(const Node_ctx& c, const ex& e, std::string& out) {
    // The two record types have no common base that is used here, so each branch stores pointers
    // to its three sub-expressions and one loop prints them. The pointers refer into e and are all
    // set before the loop, as both branches fill the three slots.
    const ex* l[3];
    switch (e.kind()) {
      case ex_kind::To_ex:
      case ex_kind::Rand_ex: {
        const auto& r = e.as<ex3_r>();
        out += e.kind() == ex_kind::To_ex ? "To_ex(" : "Rand_ex(";
        l[0] = &r.expr1, l[1] = &r.expr2, l[2] = &r.expr3;
        break;
      }
      default: {
        const auto& r = e.as<name_ex3_r>();
        out += e.kind() == ex_kind::Name_to_ex ? "Name_to_ex(" : "Name_rand_ex(";
        out += r.name + ",";
        l[0] = &r.expr1, l[1] = &r.expr2, l[2] = &r.expr3;
        break;
      }
    }
    for (int i = 0; i < 3; ++i) {
      if (i > 0) out += ",";
      out += c.sub(*l[i], "    ");
    }
    out += ")";
  }

  // The constructors without sub-expressions.
  [[gnu::noinline]] static void leaf(const Node_ctx& c, const ex& e, std::string& out) {
    // Being a std::string, this makes the sums below string concatenations; two adjacent plain
    // literals joined by + would not compile.
    const std::string dq = "\"";
    switch (e.kind()) {
      case ex_kind::Empty_ex: out += "Empty_ex"; return;
      case ex_kind::Time_ex: out += "Time_ex"; return;
      // Rpos2_ex and Rpos_ex print just the path, although Rpos_ex uses the same record as Pos_ex,
      // whose current value is printed. Two such nodes with equal paths and different current
      // values look the same in the output.
      case ex_kind::Rpos2_ex:
        out += "Rpos2_ex " + dq + path_text(e.as<pos_r>().path) + dq;
        return;
      case ex_kind::Pos2_ex: {
        const auto& r = e.as<pos2_r>();
        out += "Pos2_ex " + dq + path_text(r.path) + "," + c.tab(r.current) + dq;
        return;
      }
      case ex_kind::Pos_ex:
      case ex_kind::Pos22_ex:
      case ex_kind::Rpos22_ex: {
        const auto& r = e.as<pos_r>();
        const char* word = e.kind() == ex_kind::Pos_ex     ? "Pos_ex "
                           : e.kind() == ex_kind::Pos22_ex ? "Pos22_ex "
                                                           : "Rpos22_ex ";
        out += word + dq + path_text(r.path) + "," + c.tab(r.current) + dq;
        return;
      }
      case ex_kind::Rpos_ex: out += "Rpos_ex " + dq + path_text(e.as<pos_r>().path) + dq; return;
      case ex_kind::Vseg_ex:
        out += "Vseg_ex (" + dq + paths_text(e.as<vseg_r>().paths, ",") + dq + ")";
        return;
      case ex_kind::Vallsegs_ex:
        out += "Vallsegs_ex (" + dq + paths_text(e.as<vseg_r>().paths, ",") + dq + ")";
        return;
      case ex_kind::Vtup_ex: {
        const auto& r = e.as<vseg_r>();
        out += "Vtup_ex (" + dq + paths_text(r.paths, ",") + c.tab(r.current) + dq + ")";
        return;
      }
      case ex_kind::Vtup_ex_fast: {
        const auto& r = e.as<vtup_fast_r>();
        out += "Vtup_ex_fast (" + dq + paths_text(r.paths, ",") + ";" + bool_text(r.flag) +
               ";" + r.text + dq + ")";
        return;
      }
      case ex_kind::V_s1_ex:
      case ex_kind::V_recext_ex: {
        const auto& r = e.as<path_cur_r>();
        const char* word = e.kind() == ex_kind::V_s1_ex ? "V_s1_ex (" : "V_recext_ex (";
        out += word + dq + path_text(r.path) + dq + ", " + c.tab(r.current) + ")";
        return;
      }
      case ex_kind::Coll_ex: {
        const auto& r = e.as<coll_r>();
        out += "Coll_ex (" + coll_text(r.coll) + ", " + dq + r.name + dq + ")";
        return;
      }
      case ex_kind::El_type_ex: {
        const auto& r = e.as<el_type_r>();
        out += "El_type_ex(" + r.name + "," + c.tab(r.current) + ")";
        return;
      }
      case ex_kind::V_coll_ex: {
        const auto& r = e.as<v_coll_r>();
        out += "V_coll_ex (" + dq + coll_text(r.target.first) + dq + ", " +
               path_text(r.target.second) + "," + c.tab(r.current) + ")";
        return;
      }
      case ex_kind::V2_ex: {
        const auto& r = e.as<v2_r>();
        out += "V2_ex(" + c.tab(r.current) + "," + std::to_string(r.number) + ")";
        return;
      }
      case ex_kind::Temp_ex: {
        const auto& r = e.as<temp_r>();
        out += "Temp_ex(" + bool_text(r.global) + "," + r.name + ")";
        return;
      }
      case ex_kind::Save_coll_t: out += "Save_coll_t()"; return;
      case ex_kind::File_ex: out += "File_ex(" + e.as<file_r>().name + ")"; return;
      case ex_kind::Files_ex: {
        const auto& r = e.as<files_r>();
        // Only the two ends of the range are written, with fixed dots between them: a first name a
        // and a last name b give "Files_ex(a,..,b)".
        out += "Files_ex(" + r.first + ",..," + r.last + ")";
        return;
      }
      case ex_kind::V_ex: {
        const auto& r = e.as<v_r>();
        out += "V_ex (" + dq + path_text(r.path) + dq + ", " + c.tab(r.current) + "," +
               std::to_string(r.number) + ")";
        return;
      }
      case ex_kind::C_ex: out += "C_ex " + c.tab(e.as<c_r>().tbt); return;
      // An expression kind that no printer knows ends the print with an exception. Statements are
      // treated differently: tc_leaf writes a placeholder text for them.
      default: throw Velk::Never("Types_print: str_ex");
    }
  }

  // ------------------------------------------------------- statements

  // The working texts of one statement node.
  struct Com_ctx {
    // As in Node_ctx, the references are valid only while the tc_text call that built the context
    // is running.
    const Tree_printer& p;
    const std::string& ind;
    const char* sep;  // after the line number of TCExpr and TCOper2
    int depth;

    // A sub-expression or sub-statement, four blanks further in, never flat.
    std::string E(const ex& x) const { return p.ex_text(false, ind + "    ", x, depth + 1); }
    // Sub-statements get the larger indentation for their continuation lines only, since tc_text
    // does not write it in front of the first line.
    std::string S(const tree_com& x) const {
      return p.tc_text(false, ind + "    ", x, depth + 1);
    }
  };

  std::string tc_text(bool flat_, const std::string& ind, const tree_com& t, int depth) const {
    check_tree_depth(depth);
    // For statements, flat affects nothing but this separator, which tc_expr alone uses. All other
    // statement forms break their lines in either setting.
    const Com_ctx c{*this, ind, flat_ ? " " : "\n", depth};
    // Unlike in ex_text, the result does not start with the indentation. It is used for the lines
    // after the first, mostly the closing bracket, and is passed on, enlarged, to the parts.
    std::string out;
    switch (t.kind()) {
      case tc_kind::TCExpr:
      case tc_kind::TCOper2: tc_expr(c, t, out); break;
      case tc_kind::TCBlock: tc_block(c, t, out); break;
      case tc_kind::TCIf: tc_if(c, t, out); break;
      case tc_kind::TCExt: tc_ext(c, t, out); break;
      case tc_kind::TCRecExt:
      case tc_kind::TCRecExtOnr:
      case tc_kind::TCRecExt2: tc_recext(c, t, out); break;
      case tc_kind::TCSetVar:
      case tc_kind::TCSelection3: tc_var_sel(c, t, out); break;
      case tc_kind::TCReplace:
      case tc_kind::TCReplace1c: tc_replace(c, t, out); break;
      default: tc_leaf(c, t, out); break;
    }
    return out;
  }

  [[gnu::noinline]] static void tc_expr(const Com_ctx& c, const tree_com& t, std::string& out) {
    const std::string line = std::to_string(t.line());
    const bool expr = t.kind() == tc_kind::TCExpr;
    out += (expr ? "TCExpr (" : "TCOper2 (") + line + ",";
    out += c.sep;
    out += c.E(expr ? t.as<tc_ex_r>().expr : t.as<tc_oper2_r>().expr);
    out += "\n" + c.ind + (expr ? ")" : ", _)");
  }

  [[gnu::noinline]] static void tc_block(const Com_ctx& c, const tree_com& t, std::string& out) {
    out += "TCBlock (" + std::to_string(t.line()) + ", [\n";
    const auto& body = t.as<tc_block_r>().body;
    // The separator stands between statements, not after the last one. An empty body leaves an
    // empty line between "TCBlock (5, [" and "])".
    for (size_t i = 0; i < body.size(); ++i) {
      if (i > 0) out += ";\n";
      out += c.S(body[i]);
    }
    out += "\n" + c.ind + "])";
  }

  [[gnu::noinline]] static void tc_if(const Com_ctx& c, const tree_com& t, std::string& out) {
    const auto& r = t.as<tc_if_r>();
    out += "TCIf (" + std::to_string(t.line()) + ",\n";
    out += c.E(r.cond);
    out += ",\n";
    out += c.S(r.then_part);
    // The else part is optional and must be tested before it is dereferenced. Its presence is
    // written as "Some" followed by the statement, its absence as "None", so both cases can be
    // told apart in a trace.
    if (r.else_part) {
      out += ", Some\n";
      out += c.S(*r.else_part);
      out += "\n" + c.ind + ")";
      return;
    }
    out += "\n" + c.ind + ", None)";
  }

  [[gnu::noinline]] static void tc_ext(const Com_ctx& c, const tree_com& t, std::string& out) {
    const auto& r = t.as<tc_ext_r>();
    out += "TCExt (" + std::to_string(t.line()) + ",\n";
    out += c.E(r.expr);
    out += ",\n" + c.ind + "[" + paths_text(r.at, ";") + "], " + bool_text(r.flag) + ")";
  }

  // The recursive extensions write their `ats` twice and not their names.
  [[gnu::noinline]] static void tc_recext(const Com_ctx& c, const tree_com& t,
                                          std::string& out) {
    const std::string line = std::to_string(t.line());
    // TCRecExt2 has its own record with a third expression, so it must be split off before the
    // node is read as tc_recext_r below. In both forms the list follows the line number without a
    // comma, as in "7[a;b],".
    if (t.kind() == tc_kind::TCRecExt2) {
      const auto& r = t.as<tc_recext2_r>();
      const std::string ats = "[" + Util::join(r.ats, ";") + "]";
      out += "TCRecExt2(" + line + ats + ",\n";
      out += c.E(r.expr1);
      out += "\n";
      out += c.E(r.expr2);
      out += c.E(r.expr3);
      out += ",\n" + c.ind + ats + ", " + bool_text(r.flag) + ")";
      return;
    }
    const auto& r = t.as<tc_recext_r>();
    const std::string ats = "[" + Util::join(r.ats, ";") + "]";
    // TCRecExt and TCRecExtOnr both arrive here and are written under the same word, so the output
    // does not tell which of the two the tree holds.
    out += "TCRecExt(" + line + ats + ",\n";
    out += c.E(r.expr1);
    out += "\n";
    out += c.E(r.expr2);
    out += ",\n" + c.ind + ats + ", " + bool_text(r.flag) + ")";
  }

  [[gnu::noinline]] static void tc_var_sel(const Com_ctx& c, const tree_com& t,
                                           std::string& out) {
    const std::string line = std::to_string(t.line());
    if (t.kind() == tc_kind::TCSetVar) {
      const auto& r = t.as<tc_setvar_r>();
      out += "TCSetVar(" + line + "," + r.name + "," + bool_text(r.global) + ",\n";
      out += c.E(r.expr);
      out += ")";
      return;
    }
    const auto& r = t.as<tc_selection3_r>();
    out += "TCSelection3 (" + line + "," + bool_text(r.flag) + ", \"" + paths_text(r.paths, ";") +
           "\",\n";
    out += c.E(r.cond);
    // The boolean keep is shown as a word, "mit" for true and "sans" for false, whereas the flag
    // of the same record is written as true or false at the front.
    out += "\n" + c.ind + ", \"" + (r.keep ? "mit" : "sans") + "\")";
  }

  // TCReplace1c is shown under the word of TCReplace, with its scheme text
  // in place of the path.
  [[gnu::noinline]] static void tc_replace(const Com_ctx& c, const tree_com& t,
                                           std::string& out) {
    // The four blanks belong to the path or scheme text. The expression after it brings its own
    // indentation, which is the only gap between the two: path p and Empty_ex at indentation zero
    // give "    p    Empty_ex".
    out += "TCReplace (" + std::to_string(t.line()) + ",\n" + c.ind + "    ";
    if (t.kind() == tc_kind::TCReplace) {
      const auto& r = t.as<tc_replace_r>();
      out += path_text(r.path);
      out += c.E(r.expr);
    } else {
      const auto& r = t.as<tc_replace1c_r>();
      out += Scheme_util::string_of_scheme(r.target);
      out += c.E(r.expr);
    }
    out += "\n" + c.ind + ")";
  }

  // The statements without sub-expressions, and those without a form.
  [[gnu::noinline]] static void tc_leaf(const Com_ctx& c, const tree_com& t, std::string& out) {
    const std::string line = std::to_string(t.line());
    switch (t.kind()) {
      case tc_kind::TC: out += "TC (" + line + ", _)"; return;
      case tc_kind::TCDummy: out += "TCDummy (" + line + ", _)"; return;
      case tc_kind::TCOper: out += "TCOper (" + line + ", _)"; return;
      case tc_kind::TCStroke:
        // The "parl" part is a fixed empty frame; only the line number and the target come from
        // the statement.
        out += "TCStroke (line:" + line + ",\n" + c.ind + "dtd:    " +
               Scheme_util::string_of_dtd(t.as<tc_stroke_r>().target) + ",\nparl: [\n\n" + c.ind +
               "])";
        return;
      case tc_kind::TCRename: {
        const auto& r = t.as<tc_rename_r>();
        out += "TCRename(" + line + "," + path_text(r.path) + "," + r.new_name + ")";
        return;
      }
      case tc_kind::TCForget:
      case tc_kind::TCForget_minus:
        out += (t.kind() == tc_kind::TCForget ? "TCForget (" : "TCForget_minus (") + line +
               ",\n" + c.ind + "     " + paths_text(t.as<tc_paths_r>().paths, ";") + ")";
        return;
      // Kinds without a case give this fixed text instead of an exception, so a block that holds
      // such a statement is still printed to its end.
      default: out += "[please define rule in str_tree_com (types_print)]"; return;
    }
  }
};

}  // namespace

// ---------------------------------------------------------- operators

std::string str_oper1(const oper1& o) {
  // Function names are handled first because their text comes from the node and not from the
  // table. The at() below checks the range, so a position beyond the table throws
  // std::out_of_range instead of reading past its end.
  if (o.is_funname()) return "Funname " + o.fun_name();
  return oper1_names.at(static_cast<size_t>(o.position()));
}

std::string str_oper2(oper2 o) { return oper2_names.at(static_cast<size_t>(o)); }

// ---------------------------------------------------- expression trees

std::string str_ex(const ex& e, const ex_cells* cells) { return str_ex(false, "", e, cells); }

std::string str_ex(bool flat_, const std::string& ind, const ex& e, const ex_cells* cells) {
  // The count starts at 0 for each call from outside. The printer object is a temporary that lives
  // until ex_text has returned, and the result is a string of its own that keeps no reference to
  // the tree or the cells.
  return Tree_printer{cells}.ex_text(flat_, ind, e, 0);
}

namespace {

// A short form that writes out four kinds and cuts the others off as "x_" without descending into
// them. Op2_plus over a Generic1_ex (Op1_sum on Empty_ex) and Time_ex gives
// "G2(G1(x_,Op1_sum),x_,Op2_plus)".
std::string ex_flat(const ex& e, int depth) {
  check_tree_depth(depth);
  switch (e.kind()) {
    case ex_kind::V_coll_ex: {
      const auto& r = e.as<v_coll_r>();
      return "Vcoll(\"" + coll_text(r.target.first) + "\"," + path_text(r.target.second) +
             "," + Types_print::ppflat(r.current) + ")";
    }
    case ex_kind::Generic1_ex: {
      const auto& r = e.as<generic1_r>();
      return "G1(" + ex_flat(r.arg, depth + 1) + "," + str_oper1(r.op) + ")";
    }
    case ex_kind::Generic2_ex: {
      const auto& r = e.as<generic2_r>();
      return "G2(" + ex_flat(r.arg1, depth + 1) + "," + ex_flat(r.arg2, depth + 1) + "," +
             str_oper2(r.op) + ")";
    }
    case ex_kind::V_ex: {
      const auto& r = e.as<v_r>();
      return "V(\"" + path_text(r.path) + "\"," + Types_print::ppflat(r.current) + "," +
             std::to_string(r.number) + ")";
    }
    default: return "x_";
  }
}

}  // namespace

std::string str_ex_flat(const ex& e) { return ex_flat(e, 0); }

// ----------------------------------------------------- statement trees

std::string str_tree_com(const tree_com& t, const ex_cells* cells) {
  return str_tree_com(false, "", t, cells);
}

std::string str_tree_com(bool flat_, const std::string& ind, const tree_com& t,
                         const ex_cells* cells) {
  return Tree_printer{cells}.tc_text(flat_, ind, t, 0);
}

std::string str_par(const std::string& ind, const par& p) {
  // The expression is printed through the public str_ex, so its nesting is counted from 0 for each
  // parameter item. It stands four blanks further in than the brackets around it.
  return ind + "(\"" + p.name + "\", " + Syntax_util::str_agg_type(p.agg) + ",\n" +
         str_ex(false, ind + "    ", p.expr) + "\n" + ind + ")";
}

std::string str_nae(const std::pair<std::string, Syntax_util::agg>& p) {
  return p.first + ", " + Syntax_util::str_agg_type(p.second);
}

std::string str_env(const env& e) {
  // Each environment's text holds its parent's in braces; the chain of
  // parents is walked in a loop, so deep call chains print as well.
  const auto own = [](const env& x) {
    return "\nNAME: " + x.context + "\n\nARG: " + Types_print::ppflat(x.input) + "\n";
  };
  // Element 0 is e and the last element is the outermost ancestor, the one with a null parent,
  // which ends the loop. The raw pointers stay valid because e is alive and each environment holds
  // its parent.
  std::vector<const env*> chain{&e};
  while (chain.back()->parent) chain.push_back(chain.back()->parent.get());
  std::string out;
  // One brace is opened for each ancestor, so a chain of n environments opens n - 1. The "PARENT:
  // {}" after them belongs to the outermost environment, which has no parent.
  for (size_t i = 1; i < chain.size(); ++i) out += "PARENT: {";
  out += "PARENT: {}";
  // The texts are written from the outermost environment inwards to e, and an ancestor's brace is
  // closed right after its text; e itself, at index 0, has none. For f called from g the order is
  // "PARENT: {PARENT: {}", the text of g, "}", the text of f. The test i-- > 0 lets the unsigned
  // index reach 0 and stop without wrapping inside the body.
  for (size_t i = chain.size(); i-- > 0;) {
    out += own(*chain[i]);
    if (i > 0) out += "}";
  }
  return out;
}

}  // namespace Syntax_print
