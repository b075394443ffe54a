// The statement evaluator: runs one statement on the current Tabment in an
// environment and returns the new current Tabment, with the dtd of the
// result when it is known. Every statement evaluation runs under the
// failure translation, so a failure names the innermost statement.
#include <algorithm>
#include <deque>
#include <ostream>
#include <string>

#include "core/stroke/driver.hpp"
#include "core/stroke/row_extension.hpp"
#include "core/tab_oper/aggregates.hpp"
#include "core/tab_oper/forget.hpp"
#include "core/tab_oper/logic.hpp"
#include "core/tab_oper/rename.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/stats.hpp"
#include "core/tab_oper/tagops.hpp"
#include "core/types/types_print.hpp"
#include "core/scheme/columns.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/scheme/path_expr.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/syntax/conditions.hpp"
#include "core/syntax/syntax_print.hpp"
#include "core/util/raisers.hpp"
#include "core/util/trace.hpp"
#include "core/util/util_array.hpp"
#include "core/util/run_limits.hpp"
#include "expression/expression.hpp"
#include "expression/occupy.hpp"
#include "ext/ext.hpp"
#include "recext/rec_zuw.hpp"
#include "recext/recext1.hpp"
#include "recext/reconrext1.hpp"
#include "ext/row_columns.hpp"
#include "runvelk/runvelk.hpp"
#include "runvelk/streamed.hpp"
#include "runvelk/streamed_parts.hpp"
#include "syntree/syntax_rewrites.hpp"
#include "syntree/forget_statement.hpp"
#include "syntree/selection_statement.hpp"

namespace Runvelk {

using namespace Types;
using namespace Syntax;

namespace {

using result = std::pair<known_dtd, Tabment>;

// The at-paths of a recursive extension, in order.
std::vector<mpath> at_paths(const std::vector<std::string>& texts) {
  std::vector<mpath> out;
  out.reserve(texts.size());
  for (const std::string& t : texts) out.push_back(Scheme_util::mpath_from_string(t));
  return out;
}

// The value of an expression bound to the current Tabment.
Tabment eval_bound(const env& e, const ex& x, const Tabment& cur) {
  return Expression::val_ex(e, Expression::occupy_ex(e, std::nullopt, x, cur));
}

// A condition holds only when its value is the truth value true itself.
bool holds(const env& e, const ex& cond, const Tabment& cur) {
  const Tabment v = eval_bound(e, cond, cur);
  return v.kind() == tbt_kind::El_tab && v.el().kind() == value_kind::Bool_v && v.el().as_bool();
}

// The name of the file that the statement block[i] reads when it is a file
// expression and nothing else, the run holds no table of that name yet, and
// no other statement of the block reads a file of that name (in any case),
// a series of files or an included program, and a later statement of the
// block is an extension: the run need not keep the table in its files for
// later reads, and the statement after it may be the table's only holder,
// so that the extension may let go of the rows as it makes its own.
// Nothing otherwise: without an extension to take the rows over, letting
// go of the table early spares no memory that a later statement asks for,
// and only adds its freeing before the answer.
std::optional<std::string> file_read_once(const env& e, const std::vector<tree_com>& block, size_t i) {
  const tree_com& s = block[i];
  if (s.kind() != tc_kind::TCExpr) return std::nullopt;
  if (std::none_of(block.begin() + static_cast<long>(i) + 1, block.end(),
                   [](const tree_com& c) { return c.kind() == tc_kind::TCExt; }))
    return std::nullopt;
  const ex& x = s.as<tc_ex_r>().expr;
  if (x.kind() != ex_kind::File_ex) return std::nullopt;
  const std::string& name = x.as<file_r>().name;
  if (e.global->files->count(name) != 0) return std::nullopt;
  if (!Streamed::Parts::read_nowhere_else(block, i, name)) return std::nullopt;
  return name;
}

void print_statement(const tree_com& s) {
  Trace::out_text() << "\n----------------------------------\n" << Syntax_print::str_tree_com(s) << '\n' << std::flush;
}

// The base type name an aggregate statement carries as its operand.
std::string base_type_name(const ex& x) {
  if (x.kind() == ex_kind::V_ex) return Scheme_util::string_from_mpath(x.as<v_r>().path);
  if (x.kind() == ex_kind::C_ex) {
    const Tabment& t = x.as<c_r>().tbt;
    if (t.kind() == tbt_kind::Tag0) return t.tag_name();
    if (t.kind() == tbt_kind::El_tab &&
        (t.el().kind() == value_kind::String_v || t.el().kind() == value_kind::Stringi_v))
      return t.el().as_text();
  }
  throw Fehler("Typname erwartet");
}

Tabment typed_aggregate(tc_kind k, const Tabment& cur, const std::string& n) {
  switch (k) {
    case tc_kind::TCSum3: return Tab_oper::sum3_t(cur, n);
    case tc_kind::TCCnt3: return Tab_oper::cnt3_t(cur, n);
    case tc_kind::TCAvg3: return Tab_oper::avg3_t(cur, n);
    case tc_kind::TCMax3: return Tab_oper::max3_t(cur, n);
    case tc_kind::TCMin3: return Tab_oper::min3_t(cur, n);
    case tc_kind::TCExi3: return Tab_oper::exi3_t(cur, n);
    case tc_kind::TCAll3: return Tab_oper::all3_t(cur, n);
    case tc_kind::TCProd3: return Tab_oper::prod3_t(cur, n);
    case tc_kind::TCMedian3: return Tab_oper::median3_t(cur, n);
    case tc_kind::TCVarianz3: return Tab_oper::varianz3_t(cur, n);
    default: return Tab_oper::streuung3_t(cur, n);
  }
}

result run_statement(bool trace, trace_list& tl, const env& e, const tree_com& s, const Tabment& cur,
                     const known_dtd& known, bool program, Tabment* handed = nullptr);

struct Evaluator {
  bool trace;
  trace_list& tl;
  const env& e;
  bool program = false;  // the statement is the program itself
  // The handle of the current Tabment that its holder hands over to the
  // statement: nothing reads it after the statement, which may take it
  // (see take_handed). None where the holder keeps it.
  Tabment* handed_over = nullptr;

  // The handle handed over, taken, where it holds cur and nothing else
  // holds cur's node: the statement's own from here on (cur, which may be
  // the handle itself, is not read after).
  std::optional<Tabment> take_handed(const Tabment& cur) const {
    if (handed_over == nullptr || handed_over->word() != cur.word() || !handed_over->sole_handle()) return std::nullopt;
    Tabment t = std::move(*handed_over);
    return t;
  }

  result sub(const tree_com& s, const Tabment& cur, const known_dtd& known) const {
    return run(trace, tl, e, s, cur, known);
  }

  // A block runs its statements in a loop; the statement texts and trace
  // entries come out as if each remaining part of the block were a block
  // statement of its own, run after the statement before it.
  //
  // The program's own block lets go of the Tabment that its last statement
  // replaces only after the answer: freeing a large table there would hold
  // the answer back, and only the rendering comes after it.
  result block(const tc_block_r& b, const Tabment& cur, const known_dtd& known) const {
    result r{known, cur};
    std::deque<Streamed_then> then;
    for (size_t i = 0; i < b.body.size(); ++i) {
      auto handed = std::make_shared<handed_on>();
      // A file the program reads once is not kept in the run's files: the
      // block alone holds its table, and lets go of it once the statement
      // after the read has made its own.
      const std::optional<std::string> once = program ? file_read_once(e, b.body, i) : std::nullopt;
      const tree_com s = streamed_or_as_is(b, i, then, handed, r);
      // The block hands its table over to a statement that it runs as it
      // is (nothing reads the table after it), but for the program's last
      // statement, whose table is let go of after the answer.
      const bool hand_over = s.kind() != tc_kind::TC && !(program && i + 1 == b.body.size());
      result next = hand_over ? run_statement(trace, tl, e, s, r.second, r.first, false, &r.second)
                              : sub(s, r.second, r.first);
      if (once) e.global->files->erase(*once);
      // A statement run by a read's step hands on what it would alone,
      // where its answer is the step's.
      if (handed->answer && next.second.word() == handed->answer->word()) next.first = handed->known;
      if (program && i + 1 == b.body.size()) keep_until_answered(std::move(r.second));
      r = std::move(next);
      if (Util::debug_verbose)
        print_statement(TCBlock(b.line, std::vector<tree_com>(b.body.begin() + static_cast<long>(i) + 1,
                                                              b.body.end())));
    }
    if (trace && !b.body.empty()) {
      const dtd d = r.first ? *r.first : Scheme_util::dtd_t(r.second);
      for (size_t i = 0; i < b.body.size(); ++i) tl.emplace_front(d, b.line);
      r.first = d;
    }
    return r;
  }

  // The statement i of the program's own block, or the same read of a
  // file that keeps of its rows what the statement after it needs
  // (Streamed): run the same way, under the same line. then: what the read
  // before asks of the runs of this statement and those after it; what
  // this read asks of the next ones.
  // handed: where a step runs the statement, its answer and the rules it
  // hands on.
  using Streamed_then = Streamed::streamed_read::step;
  struct handed_on {
    std::optional<Tabment> answer;
    known_dtd known;
  };
  // before: the statement's table and its rules, handed on to the
  // statement where a step runs it over that very table.
  tree_com streamed_or_as_is(const tc_block_r& b, size_t i, std::deque<Streamed_then>& then,
                             const std::shared_ptr<handed_on>& handed, const result& before_it) const {
    if (!then.empty()) {
      Streamed_then before = std::move(then.front());
      then.pop_front();
      return TC(tc_r{b.body[i].line(), [this, before = std::move(before), s = b.body[i], handed,
                                        known = before_it.first,
                                        table = before_it.second.word()](const Tabment& cur) {
                       return before(cur, [&](const Tabment& t) {
                         // (The block holds that table while the statement runs.)
                         const bool same = t.word() == table;
                         result r = sub(s, t, same ? known : known_dtd());
                         handed->answer = r.second;
                         handed->known = r.first;
                         return r.second;
                       });
                     }});
    }
    if (!program || trace || Util::debug_verbose) return b.body[i];
    std::optional<Streamed::streamed_read> read = Streamed::file_read_for_next(e, b.body, i);
    if (!read) return b.body[i];
    if (read->then) then.push_back(std::move(read->then));
    for (Streamed_then& later : read->later) then.push_back(std::move(later));
    return TC(tc_r{b.body[i].line(), std::move(read->read)});
  }

  result foreach_(const tc_foreach_r& f, const Tabment& cur) const {
    const std::vector<Tabment> elems = getlist(eval_bound(e, f.list, cur));
    Tabment loop = cur;
    for (const Tabment& x : elems) {
      (*e.vars)[f.name] = x;
      loop = sub(f.body, loop, std::nullopt).second;
    }
    return {std::nullopt, loop};
  }

  result stroke(const tc_stroke_r& g, const Tabment& cur, const known_dtd& known) const {
    std::shared_ptr<Stroke::row_extension> deferred;
    std::optional<std::set<std::string>> names;
    auto [t, p] = gen_parm(e, Syntax_util::empty_par(), cur, known, g.parl, &deferred, &names);
    check_gib_names(g.target, p, t, deferred.get(), names ? &*names : nullptr);
    p.injs = g.names;
    return {std::nullopt, Stroke::stroke(t, Stroke::par(p), g.target, deferred)};
  }

  // The extend statement: the new name and the expression from the
  // statement's value, the at-paths given or derived from the segment and
  // tuple references, the extension normalised.
  result extend(const tc_ext_r& r, const Tabment& cur, const known_dtd& known) const {
    auto [name, x] = new_name(r.expr);
    const dtd d = get_dtd(cur, known);
    std::vector<mpath> at = r.at;
    if (at.empty()) {
      const std::vector<std::vector<mpath>> refs = Syntax_util::spezial_at(x);
      if (!refs.empty()) {
        std::vector<std::string> texts;
        for (const std::vector<mpath>& l : refs) {
          if (l.empty()) Raise::hd();
          texts.push_back(Scheme_util::string_from_mpath(l.front()));
        }
        for (const std::string& n : Scheme_util::deepest_names(texts, d))
          at.push_back(Scheme_util::mpath_from_string(n));
      }
    }
    // Rows of single values that the extension leaves so are noted as such
    // first: the normalisation passes over them, as do the walks of the
    // statements after this one. A new column over such rows computed from
    // their own columns is added in one pass over the rows.
    const auto general = [&](const Tabment& t) { return Ext::ext1(e, name, x, at, t, d, r.flag); };
    if (at.empty())
      if (std::optional<Tabment> rows = Row_columns::rows_with_columns(e, cur, d, {{name, x}}, general))
        return {std::nullopt, Tab_oper::normal2_t(*rows)};
    // A table handed over is the extension's alone: its rows are let go of
    // as the new rows are made.
    if (std::optional<Tabment> own = take_handed(cur))
      return {std::nullopt, Tab_oper::normal2_t(Types_util::with_value_rows_known(
                                Ext::ext1_handed(e, name, x, at, std::move(*own), d, r.flag)))};
    return {std::nullopt, Tab_oper::normal2_t(Types_util::with_value_rows_known(general(cur)))};
  }

  // The name a statement gives its new element ("" for none) and the
  // expression that computes it.
  static std::pair<std::string, ex> new_name(const ex& x) {
    if (x.kind() != ex_kind::Generic2_ex) return {"", x};
    const auto& g = x.as<generic2_r>();
    if (g.arg2.kind() != ex_kind::C_ex) return {"", x};
    const Tabment& c = g.arg2.as<c_r>().tbt;
    if (g.op == Op2_rename_scheme && c.kind() == tbt_kind::Coll_t && c.coll_sym() == S1 &&
        c.coll_scheme().kind() == scheme_kind::Inj &&
        c.coll_contents().kind() == tabc_kind::Empty_c)
      return {c.coll_scheme().inj_name(), g.arg1};
    if (g.op == Op2_tag0 && c.kind() == tbt_kind::Tag0 && c.tag_tbt().kind() == tbt_kind::Empty_t)
      return {c.tag_name(), g.arg1};
    return {"", x};
  }

  result forget_minus(const tc_paths_r& f, const Tabment& cur, const known_dtd& known) const {
    const dtd d = get_dtd(cur, known);
    std::vector<std::string> kept;
    kept.reserve(f.paths.size());
    for (const mpath& p : f.paths) kept.push_back(Scheme_util::string_from_mpath(p));
    return {std::nullopt, Tab_oper::forget_op_t(cur, Scheme_util::nur2weg(kept, d), d)};
  }

  result eval(const tree_com& s, const Tabment& cur, const known_dtd& known) const {
    switch (s.kind()) {
      case tc_kind::TC: return {std::nullopt, s.as<tc_r>().action(cur)};
      case tc_kind::TCDummy: return {known, cur};
      case tc_kind::TCExpr: return {std::nullopt, eval_bound(e, s.as<tc_ex_r>().expr, cur)};
      case tc_kind::TCOper: {
        const ex x = Syn_tree::operfolgefun(s.as<tc_oper_r>().opers, e.global->opers)(cur);
        return {std::nullopt, Expression::val_ex(e, x)};
      }
      case tc_kind::TCOper2: {
        const auto& r = s.as<tc_oper2_r>();
        const Tabment operand = Expression::val_ex(e, r.expr);
        return {std::nullopt, Expression::apply_oper2(r.op, cur, operand, e.global->opers.get())};
      }
      case tc_kind::TCBlock: return block(s.as<tc_block_r>(), cur, known);
      case tc_kind::TCDefop: {
        const auto& r = s.as<tc_defop_r>();
        (*e.funs)[r.name] = user_fun{r.params, r.body};
        return {known, cur};
      }
      case tc_kind::TCWhile: {
        const auto& r = s.as<tc_while_r>();
        result state{known, cur};
        while (holds(e, r.cond, state.second)) state = sub(r.body, state.second, state.first);
        return state;
      }
      case tc_kind::TCIf: {
        const auto& r = s.as<tc_if_r>();
        if (holds(e, r.cond, cur)) return sub(r.then_part, cur, known);
        if (r.else_part) return sub(*r.else_part, cur, known);
        return {known, cur};
      }
      case tc_kind::TCFor: {
        const auto& r = s.as<tc_for_r>();
        result state = sub(r.init, cur, known);
        while (holds(e, r.cond, state.second)) {
          const result body = sub(r.body, state.second, state.first);
          state = sub(r.step_part, body.second, body.first);
        }
        return state;
      }
      case tc_kind::TCForeach: return foreach_(s.as<tc_foreach_r>(), cur);
      case tc_kind::TCStroke: return stroke(s.as<tc_stroke_r>(), cur, known);
      case tc_kind::TCExt: return extend(s.as<tc_ext_r>(), cur, known);
      case tc_kind::TCRecExt: {
        const auto& r = s.as<tc_recext_r>();
        if (r.ats.empty()) throw Fehler("bitte at benutzen 1");
        const dtd d = get_dtd(cur, known);
        return {std::nullopt, Recext1::recext(e, r.names, r.expr1, r.expr2, d, at_paths(r.ats), r.flag, cur)};
      }
      case tc_kind::TCRecExtOnr: {
        const auto& r = s.as<tc_recext_r>();
        if (r.ats.empty()) throw Fehler("bitte at benutzen 3");
        if (r.names.empty()) Raise::hd();
        const dtd d = get_dtd(cur, known);
        return {std::nullopt, Reconrext1::reconrext(e, r.names.front(), r.expr1, r.expr2, d,
                                                    at_paths(r.ats), r.flag, cur)};
      }
      case tc_kind::TCRecExt2: {
        const auto& r = s.as<tc_recext2_r>();
        const dtd d = get_dtd(cur, known);
        return {std::nullopt, Tab_oper::norm_t(Rec_zuw::rec_ext2(e, r.names, r.expr1, r.expr2, r.expr3,
                                                                 r.ats, r.flag, cur, d))};
      }
      case tc_kind::TCInclude:
        run_include(e, s.as<tc_ex_r>().expr, cur);
        return {std::nullopt, cur};
      case tc_kind::TCSetVar: {
        const auto& r = s.as<tc_setvar_r>();
        const Tabment v = eval_bound(e, r.expr, cur);
        if (r.global)
          (*e.global->globals)[r.name] = v;
        else
          (*e.vars)[r.name] = v;
        return {known, cur};
      }
      case tc_kind::TCSelection3: {
        auto [d, t] = Selection::statement(e, s.as<tc_selection3_r>(), cur, known);
        return {std::move(d), std::move(t)};
      }
      case tc_kind::TCReplace: {
        const auto& r = s.as<tc_replace_r>();
        return {std::nullopt, Ext::replace1(e, r.path, r.expr, get_dtd(cur, known), cur)};
      }
      case tc_kind::TCReplace1c: {
        const auto& r = s.as<tc_replace1c_r>();
        return {std::nullopt, Ext::replace1c(e, r.target, r.expr, get_dtd(cur, known), cur)};
      }
      case tc_kind::TCRename: {
        const auto& r = s.as<tc_rename_r>();
        return {std::nullopt, Tab_oper::rename_t_def1(r.new_name, r.path, cur)};
      }
      case tc_kind::TCDslash:
        return {std::nullopt, Tab_oper::double_slash_t(cur, s.as<tc_names_r>().arg)};
      case tc_kind::TCSlash: return {std::nullopt, Tab_oper::slash_t(cur, s.as<tc_names_r>().arg)};
      case tc_kind::TCForget:
        return {std::nullopt, Forget::forget_t(cur, s.as<tc_paths_r>().paths, get_dtd(cur, known))};
      case tc_kind::TCForget_minus: return forget_minus(s.as<tc_paths_r>(), cur, known);
      case tc_kind::TCTag0: return {std::nullopt, Tab_oper::tag0_t_n(cur, s.as<tc_tag0_r>().arg)};
      default:
        return {std::nullopt, typed_aggregate(s.kind(), cur, base_type_name(s.as<tc_ex_r>().expr))};
    }
  }
};

}  // namespace

namespace {

result run_statement(bool trace, trace_list& tl, const env& e, const tree_com& s, const Tabment& cur,
                     const known_dtd& known, bool program, Tabment* handed) {
  if (Util::debug_verbose) print_statement(s);
  const int64_t line = s.line();
  result r;
  try {
    // Between statements a run checks its limits (time, memory budget, a
    // client that has gone; runs do not share a lock and never wait for
    // each other), and ends with "Stackoverflow" before the thread's stack
    // does.
    Run_limits::safe_point();
    Types::check_deep(0, "Runvelk.run");
    r = Evaluator{trace, tl, e, program, handed}.eval(s, cur, known);
  } catch (const Run_error&) {
    // A nested statement's run error passes through as it is (the
    // translation would leave it unchanged): one throw per level, where
    // asking the translation costs three (a call that recurses a thousand
    // levels deep spent most of its time here).
    throw;
  } catch (...) {
    raise_translated(e, line, std::current_exception());
  }
  if (trace) {
    dtd d = r.first ? *r.first : Scheme_util::dtd_t(r.second);
    tl.emplace_front(d, line);
    r.first = std::move(d);
  }
  return r;
}

}  // namespace

std::pair<known_dtd, Tabment> run(bool trace, trace_list& tl, const env& e, const tree_com& s,
                                  const Tabment& cur, const known_dtd& known) {
  return run_statement(trace, tl, e, s, cur, known, false);
}

std::pair<known_dtd, Tabment> run_program(bool trace, trace_list& tl, const env& e, const tree_com& s,
                                          const Tabment& cur) {
  return run_statement(trace, tl, e, s, cur, std::nullopt, true);
}

std::vector<Tabment> getlist(const Tabment& t) {
  const Tabment* x = &t;
  while (x->kind() == tbt_kind::Tag0) x = &x->tag_tbt();
  if (x->kind() == tbt_kind::Tuple_t) return x->tuple().vec();
  if (x->kind() == tbt_kind::Coll_t) return Types_util::tabc_to_list(x->coll_contents());
  return {};
}

Tabment run_env(const env& e, const tree_com& s, const Tabment& t) {
  trace_list tl;
  return run(false, tl, e, s, t, std::nullopt).second;
}

}  // namespace Runvelk
