// The parser of the command language, written by hand as a precedence
// parser with one token of lookahead (two or three where a form is told
// apart by what follows its first token). The grouping follows the three
// binary levels of the language: logic keywords and ";" loosest,
// comparisons in the middle (a single comparison never follows another),
// all other binary keywords tightest and grouping from the left; unary
// keywords are written after their operand, and "cross-", "if", "nthzahl",
// "rename" and "tag" bind to the nearest operand.
//
// The nesting depth of a parse (expressions, operator chains, schemes,
// blocks) is counted in the parser object and bounded by max_nesting.
#include "parser/velk_parser.hpp"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/path_expr.hpp"
#include "core/value/value_text.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/util/raisers.hpp"
#include "parser/velk_parser_actions.hpp"

namespace Velk_parser {

using namespace Types;
using namespace Syntax;
using Velk_lexer::tok;
using Velk_lexer::token;

std::string syntax_error_text(int64_t line, int64_t col, const std::string& lexeme) {
  return "* Syntaktischer Fehler (Zeile " + std::to_string(line) + ", Position " +
         std::to_string(col) + "): \"" + lexeme + "\"\n";
}

// The base class is initialized before the members, so the message is built from text while it is
// still intact; only then is text moved into lexeme. Position and lexeme stay available as fields,
// so a caller need not take the message apart.
Error::Error(Velk_lexer::position p, std::string text)
    : Velk::Velk_parse_error(syntax_error_text(p.line, p.col, text)),
      pos(p),
      lexeme(std::move(text)) {}

namespace {

// Binding powers of the operator tokens after an operand.
constexpr int bp_logic = 10;     // "&" "or" "->" "<->" ";"
constexpr int bp_compare = 20;   // single comparisons; right operand of every comparison
// Lies above bp_compare so that the right operand of a comparison, read at bp_compare, may still
// take a doubled comparison: "a < b == c" groups as "a < (b == c)", and "a == b == c" groups from
// the right. A single comparison at that place is rejected by expr().
constexpr int bp_doubled = 25;   // "==" "<<" ">>" "<=<=" ">=>=" "!=!="
// Right operands of these keywords are read at the same power, and expr() needs a strictly higher
// one to go on. So in "a + b * c" the operand of "+" stops after b, and the result is "(a + b) *
// c": there is no precedence among arithmetic operators.
constexpr int bp_tight = 30;     // other binary, unary, ternary and named-operand keywords
// Above bp_tight, so that the right operand of a tight operator still takes these keywords: "a + b
// rename x ! y" renames b alone and then adds.
constexpr int bp_nearest = 40;   // "cross-" "if" "nthzahl" "rename" "tag"

// The stack a parse may take for its nesting, well below the smallest stack
// a parse runs on. This is a budget of the parse, measured from its start,
// not the depth guard's probe of the stack's end: it fixes how deep a
// program may nest whatever stack the parse runs on, so that the answer to
// a deep program does not depend on the thread that parses it.
constexpr uintptr_t max_stack_bytes = 4u << 20;

bool is_doubled_comparison(tok t) {
  return t == tok::EQ2 || t == tok::LT2 || t == tok::GT2 || t == tok::LE2 || t == tok::GE2 ||
         t == tok::NE2;
}

bool is_sep(tok t) { return t == tok::EOL || t == tok::DSEMI; }
// Unlike is_sep(), this also holds at "end" and at the end of the input, which close a statement
// without being separators that command_list() may consume.
bool is_statement_end(tok t) {
  return t == tok::EOL || t == tok::DSEMI || t == tok::END || t == tok::EOF_;
}

bool is_filename(tok t) { return t == tok::FILENAME; }

bool is_inline_table(tok t) { return t == tok::TABLE; }

bool is_scheme_start(tok t) {
  return t == tok::NAME || t == tok::NAMEC || t == tok::NAMECMINUS || t == tok::LPAREN;
}

// Covers keywords whose operand is a name or a scheme instead of an expression. command() and
// apply_operator() dereference the result unchecked inside their case labels, so a token added to
// those labels must be added here as well. Keywords with a more special operand, such as UNTAG,
// SAVE or RENAME, are handled there directly.
std::optional<oper2> named_operand_op(tok t) {
  switch (t) {
    case tok::COMP: return Op2_comp;
    case tok::TAG0: return Op2_tag0;
    case tok::INSERT: return Op2_insert;
    case tok::UPDATE: return Op2_update;
    case tok::DELETE: return Op2_delete;
    case tok::GIBALL: return Op2_giball;
    case tok::GIBTOP: return Op2_gibtop;
    case tok::CROSS: return Op2_cross;
    case tok::CROSSMINUS: return Op2_crossminus;
    case tok::TOTAL: return Op2_total;
    case tok::TOTALHIERAR: return Op2_totalhierar;
    case tok::GIBAGG: return Op2_gibagg;
    default: return std::nullopt;
  }
}

// How strongly a token after an operand takes that operand; -1 for a token
// that no operator form begins with (it ends the expression).
int left_bp(tok t) {
  // This switch must run before the table lookups: CROSSMINUS is also known to named_operand_op(),
  // which would give it bp_tight. For the same reason the doubled comparisons are tested before
  // oper2_cmp_of(), which would give them bp_compare. Every power returned for an operator is
  // above 0, so expr(0) takes any operator.
  switch (t) {
    case tok::NTHZAHL: case tok::IF: case tok::RENAME: case tok::TAG: case tok::CROSSMINUS:
      return bp_nearest;
    case tok::FUNNAME: case tok::UNTAG: case tok::SAVE: case tok::SELEQ:
      return bp_tight;
    default: break;
  }
  if (oper1_of(t) || oper2_of(t) || oper3_of(t) || named_operand_op(t)) return bp_tight;
  if (is_doubled_comparison(t)) return bp_doubled;
  if (oper2_log_of(t) || t == tok::SEMI) return bp_logic;
  if (oper2_cmp_of(t)) return bp_compare;
  return -1;
}

ex pair(const ex& a, const ex& b) { return Generic2_ex(a, b, Op2_comma); }

mpath path_of(const std::string& s) { return Scheme_util::mpath_from_string(s); }

// Recursive descent over a window of buffered tokens. toks_ holds the tokens from the start of the
// current statement on, and i_ is the index of the next unread one. Taking a token only advances
// i_, so a form can be tried and undone by restoring i_, without lexing the text twice. The lexer
// buffer is borrowed and must outlive the parser.
class parser {
 public:
  explicit parser(Velk_lexer::lexbuf& b)
      : b_(b), stack_base_(reinterpret_cast<uintptr_t>(__builtin_frame_address(0))) {}

  tree_com program() {
    // A text without any token is an empty block. Otherwise command_list() demands at least one
    // statement and stops at the end of the input or at "end"; an "end" here closes no block, so
    // it is an error.
    if (peek().kind == tok::EOF_) return TCBlock(0, {});
    std::vector<tree_com> l = command_list();
    if (peek().kind != tok::EOF_) error();
    return TCBlock(0, std::move(l));
  }

 private:
  Velk_lexer::lexbuf& b_;
  // A deque, because references returned by peek() and take() are held while more tokens are read.
  // Appending to a deque leaves references to its elements valid, where a vector would move them.
  // They end only when drop_read_tokens() erases the token.
  std::deque<token> toks_;
  size_t i_ = 0;
  int depth_ = 0;
  uintptr_t stack_base_;

  // ---- tokens ----

  const token& peek(size_t k = 0) {
    // Fills the window up to the requested token. After the end of the input the last token is
    // repeated instead of calling the lexer again, so looking ahead by two or three tokens needs
    // no bounds check by the caller.
    while (toks_.size() <= i_ + k) {
      if (!toks_.empty() && toks_.back().kind == tok::EOF_) toks_.push_back(toks_.back());
      else toks_.push_back(Velk_lexer::next_token(b_));
    }
    return toks_[i_ + k];
  }
  tok kind(size_t k = 0) { return peek(k).kind; }
  // The reference stays valid across further reading, but not across a nested command_list(),
  // which drops the tokens already read. Copy what is needed before parsing anything that may
  // contain a "begin" block.
  const token& take() {
    const token& t = peek();
    ++i_;
    return t;
  }
  // Blames the next unread token. A caller that has already taken the offending token must first
  // step i_ back by one, as where2() and apply_operator() do.
  [[noreturn]] void error() {
    const token& t = peek();
    throw Error(t.start, t.lexeme);
  }
  const token& expect(tok k) {
    if (kind() != k) error();
    return take();
  }

  // ---- nesting ----

  // Every level of nesting is counted; the stack the levels take is
  // bounded as well, since a level's frames differ in size between builds.
  void enter() {
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    // The distance is taken in either direction, so the test does not depend on which way the
    // stack grows. stack_base_ is the frame address of the constructor, so stack used before the
    // parse began is not charged to it.
    const uintptr_t used = stack_base_ > here ? stack_base_ - here : here - stack_base_;
    if (++depth_ > max_nesting || used > max_stack_bytes) {
      // Takes back the level just counted, because nest::step() raises its own n only after
      // enter() has returned. Without this a refused level would stay in depth_ after the
      // exception.
      --depth_;
      throw Fehler("Programm zu tief geschachtelt (mehr als " + std::to_string(max_nesting) +
                   " Stufen)");
    }
  }
  // Holds levels for the length of a scope and gives them all back on return or exception. step()
  // adds further levels to the same scope: a chain such as "a + b + c" is read in a loop without
  // recursion, yet each operator makes the resulting tree one level deeper, so each is counted.
  struct nest {
    parser& p;
    int n = 0;
    explicit nest(parser& q) : p(q) { step(); }
    void step() {
      p.enter();
      ++n;
    }
    ~nest() { p.depth_ -= n; }
  };

  // ---- statement lists ----

  std::vector<tree_com> command_list() {
    // Leading and repeated separators are skipped, and one before the end is allowed, but at least
    // one statement is required. The closing "end" or end of input is left unread, since the
    // caller knows which of the two is right: program() wants the end of the input, the "begin"
    // form wants "end".
    nest g(*this);
    while (is_sep(kind())) take();
    std::vector<tree_com> l;
    l.push_back(command());
    drop_read_tokens();
    for (;;) {
      const tok k = kind();
      if (k == tok::EOF_ || k == tok::END) return l;
      if (!is_sep(k)) error();
      take();
      const tok n = kind();
      if (n == tok::EOF_ || n == tok::END || is_sep(n)) continue;
      l.push_back(command());
      drop_read_tokens();
    }
  }

  // Tokens before a finished statement are never read again: no form looks
  // back across a statement.
  void drop_read_tokens() {
    // Also runs for the statements of a nested "begin" block, while outer forms are still being
    // read. Any token reference or saved index from before such a block is void afterwards. The
    // places that restore i_ do so only around schemes and name lists, which cannot contain a
    // block.
    toks_.erase(toks_.begin(), toks_.begin() + static_cast<std::ptrdiff_t>(i_));
    i_ = 0;
  }

  // ---- statements ----

  tree_com command() {
    nest g(*this);
    const int64_t line = line2(peek().start);
    const tok k = kind();
    // Statement forms are told apart by their first token. A case that ends in break has looked
    // further ahead and found no form of its own; it goes on to the general tests below, which run
    // in a fixed order: scheme assignment, unary sequence, ternary, binary, plain expression.
    switch (k) {
      case tok::AUS: {
        take();
        // A name or a parenthesis can begin both a scheme and an expression, so the scheme with
        // ":=" is tried first. If it does not fit, the same tokens are read again as an
        // expression.
        if (auto s = scheme_then({tok::IS})) {
          const ex e = expr(0);
          return TCExpr(line, Generic2_ex(e, scheme_const(*s), Op2_rename_scheme));
        }
        return TCExpr(line, expr(0));
      }
      case tok::WAS: {
        take();
        if (kind() == tok::DOLLAR) {
          take();
          const std::string n = expect(tok::NAME).text;
          return set_var(line, n, tagged_value(n, V_ex(v_r{path_of("TABMENT"), Empty_t, 0})));
        }
        return TCOper2(line, scheme_const(scheme_()), Op2_rename_scheme);
      }
      case tok::COMP: case tok::TAG0: {
        take();
        return TCOper2(line, name_tag(expect(tok::NAME).text), *named_operand_op(k));
      }
      case tok::INSERT: case tok::UPDATE: case tok::DELETE: {
        take();
        return TCOper2(line, name_tag(expect(tok::RAM).text), *named_operand_op(k));
      }
      case tok::UNTAG: {
        take();
        return TCOper2(line, name_tag(verbinden(path_names())), Op2_untag);
      }
      case tok::SAVE: {
        take();
        if (!is_filename(kind())) error();
        return TCOper2(line, name_tag(take().text), Op2_save);
      }
      case tok::TAG: {
        take();
        const std::string n = expect(tok::NAME).text;
        expect(tok::AUSRUFE);
        return TCOper2(line, pair(name_tag(n), scheme_const(scheme_())), Op3_tag);
      }
      case tok::ONRS: {
        take();
        const std::string n = expect(tok::NAME).text;
        expect(tok::AUSRUFE);
        return TCOper2(line, pair(name_tag(n), expr(0)), Op3_onrs);
      }
      case tok::INCLUDE: take(); return TCInclude(line, expr(0));
      case tok::DEFOP: return defop(line);
      case tok::FOR: return foreach_(line);
      case tok::DOLLAR:
        // Three tokens are needed to tell an assignment to a variable from an expression that
        // merely begins with one, such as "$x + 1".
        if (kind(1) == tok::NAME && kind(2) == tok::IS) {
          take();
          const std::string n = take().text;
          take();
          const ex e = expr(0);
          return set_var(line, n, tagged_value(n, e));
        }
        break;
      case tok::IS: {
        take();
        const ex e = expr(0);
        auto [items, leftat] = where2();
        return make_tcext(line, e, fnames_to_mpaths(items), leftat);
      }
      case tok::SEL: case tok::SELMINUS: return selection(line, k == tok::SEL);
      case tok::SELEQ: {
        take();
        const scheme s = scheme_();
        expect(tok::AUSRUFE);
        return TCOper2(line, pair(scheme_const(s), expr(0)), Op3_seleq);
      }
      case tok::RENAME: {
        take();
        const std::string x = path_name();
        expect(tok::AUSRUFE);
        return TCRename(tc_rename_r{line, path_of(x), expect(tok::NAME).text});
      }
      case tok::PROJ: case tok::PROJMINUS: {
        take();
        const std::vector<mpath> p = fnames_to_mpaths(path_names());
        // The node names run crosswise to the tokens: PROJ builds TCForget_minus and PROJMINUS
        // builds TCForget. Pairing them by their "minus" would exchange the two operations.
        return k == tok::PROJ ? TCForget_minus(tc_paths_r{line, p}) : TCForget(tc_paths_r{line, p});
      }
      case tok::GIB: return gib(line);
      case tok::GIBALL: case tok::GIBTOP: {
        take();
        return TCOper2(line, scheme_const(scheme_()), *named_operand_op(k));
      }
      case tok::GIBTUP:
        if (is_scheme_start(kind(1))) {
          take();
          const scheme s1 = scheme_();
          expect(tok::AUSRUFE);
          const scheme s2 = scheme_();
          return TCOper2(line, pair(scheme_const(s1), scheme_const(s2)), Op3_gibtup);
        }
        break;
      case tok::CROSS: case tok::CROSSMINUS: case tok::TOTAL: case tok::TOTALHIERAR:
      case tok::GIBAGG: {
        take();
        return TCOper2(line, scheme_const(sagg2scheme(schemeagg())), *named_operand_op(k));
      }
      case tok::PATHNAME:
        if (kind(1) == tok::ISIS) {
          const std::string p = take().text;
          take();
          return TCReplace(tc_replace_r{line, path_of(p), expr(0)});
        }
        break;
      default: break;
    }
    if (is_scheme_start(k)) {
      const size_t save = i_;
      if (auto s = scheme_then({tok::IS, tok::ISIS})) {
        // scheme_then() has consumed the token after the scheme, so the token just before i_ tells
        // which of the two was found: ISIS leads to a replacement, IS to an assignment.
        if (toks_[i_ - 1].kind == tok::ISIS) return replace(line, *s);
        return scheme_assignment(line, *s);
      }
      i_ = save;
    }
    if (oper1_of(k)) return operator_sequence(line);
    if (oper3_of(k)) {
      const oper2 op = *oper3_of(take().kind);
      const ex e1 = expr(0);
      expect(tok::AUSRUFE);
      return TCOper2(line, pair(e1, expr(0)), op);
    }
    // "<" opens both a comparison with the operand missing on the left and a value such as "<5>".
    // Only the full form of "<", literal and ">" counts as a value; "< 5" goes on to the binary
    // operators.
    const bool value_table = k == tok::LT && starts_valuetab(0);
    if (!value_table) {
      std::optional<oper2> op = oper2_of(k);
      if (!op) op = oper2_cmp_of(k);
      if (!op) op = oper2_log_of(k);
      if (op) {
        take();
        // In a statement that begins with a binary operator, the operand is the whole rest of the
        // expression, not one tight operand as in infix position. So "* 2 + 3" has the operand "2
        // + 3".
        return TCOper2(line, expr(0), *op);
      }
    }
    return TCExpr(line, expr(0));
  }

  // The value a variable statement stores: untagged, then tagged with the
  // variable's name.
  static ex tagged_value(const std::string& n, const ex& e) {
    return Generic2_ex(Generic1_ex(e, Op1_untag0), name_tag(n), Op2_tag0);
  }

  tree_com set_var(int64_t line, const std::string& n, const ex& v) {
    return TCSetVar(tc_setvar_r{line, n, false, v});
  }

  // One or more unary keywords and nothing else.
  tree_com operator_sequence(int64_t line) {
    // The caller has checked that the first token is a unary keyword, so ops is not empty when
    // back() is called. Other tokens are left unread; command_list() then accepts only a separator
    // or an end after the sequence.
    std::vector<oper1> ops;
    while (auto o = oper1_of(kind())) {
      take();
      ops.push_back(*o);
    }
    Syntax::operfolge seq = Opseq_one(ops.back());
    // Built from the last keyword to the first. For a b c the steps are one(c), then(one(c), b),
    // then(then(one(c), b), a). The index is compared before it is decremented, so with one
    // keyword the loop does not run at all.
    for (size_t j = ops.size() - 1; j-- > 0;) seq = Opseq_then(seq, ops[j]);
    return TCOper(line, seq);
  }

  tree_com defop(int64_t line) {
    take();
    std::vector<std::string> params;
    if (kind() == tok::DOLLAR) {
      take();
      params.push_back(expect(tok::NAME).text);
      while (kind() == tok::COMMA) {
        take();
        expect(tok::DOLLAR);
        params.push_back(expect(tok::NAME).text);
      }
    }
    const std::string name = function_name(expect(tok::FUNNAME).text);
    expect(tok::EQ);
    // The body is exactly one statement, read by command(). Several statements need a "begin" ...
    // "end" expression. The same holds for the body in foreach_().
    tree_com body = command();
    return TCDefop(tc_defop_r{line, name, std::move(params), std::move(body)});
  }

  tree_com foreach_(int64_t line) {
    take();
    expect(tok::DOLLAR);
    const std::string n = expect(tok::NAME).text;
    expect(tok::INSIDE);
    const ex e = expr(0);
    expect(tok::AUSRUFE);
    tree_com body = command();
    return TCForeach(tc_foreach_r{line, n, e, std::move(body)});
  }

  tree_com selection(int64_t line, bool mit) {
    take();
    if (kind() == tok::NAME || kind() == tok::PATHNAME) {
      // A leading name may belong to a list before "!" or begin the condition itself. The list is
      // read on trial: in "sel X > 3" no "!" follows X, so the position goes back and the text is
      // read as an expression.
      const size_t save = i_;
      std::vector<std::string> names = path_names();
      if (kind() == tok::AUSRUFE) {
        take();
        ex e = expr(0);
        if (e.kind() == ex_kind::C_ex) {
          const Tabment& t = e.as<c_r>().tbt;
          // A constant list after names is not a condition yet and is turned into one by
          // build_condwords2(). Its elements are referenced inside e, which is safe to overwrite
          // here only because the call finishes before e is assigned.
          if (t.kind() == tbt_kind::Coll_t && t.coll_contents().kind() == tabc_kind::List_c)
            e = build_condwords2(t.coll_contents().list().elems, mit);
        }
        return TCSelection3(tc_selection3_r{line, true, fnames_to_mpaths(names), e, mit});
      }
      i_ = save;
    }
    const ex e = expr(0);
    if (e.kind() == ex_kind::C_ex) {
      const Tabment& t = e.as<c_r>().tbt;
      // Without names, a constant single value or list becomes the operand of a selection
      // operator. Any other expression is kept as a condition in TCSelection3, with an empty name
      // list.
      if (t.kind() == tbt_kind::El_tab ||
          (t.kind() == tbt_kind::Coll_t && t.coll_contents().kind() == tabc_kind::List_c))
        return TCOper2(line, e, mit ? Op2_sel : Op2_sel_minus);
    }
    return TCSelection3(tc_selection3_r{line, true, {}, e, mit});
  }

  tree_com replace(int64_t line, const scheme& s) {
    const ex e = expr(0);
    if (s.kind() == scheme_kind::Inj) return TCReplace(tc_replace_r{line, path_of(s.inj_name()), e});
    return TCReplace1c(tc_replace1c_r{line, s, e});
  }

  // The forms after a scheme and ":=".
  tree_com scheme_assignment(int64_t line, const scheme& s) {
    // ":=" followed directly by "while" has no start expression, so Empty_ex stands in for both
    // the start and the step value. This form takes exactly one name, while the form with a start
    // expression below may have several.
    if (kind() == tok::WHILE) {
      take();
      const ex cond = expr(0);
      auto [items, leftat] = where2();
      const std::vector<std::string> names = Scheme_util::names_s(s);
      if (names.empty()) Raise::hd();
      if (names.size() > 1) throw Fehler("Die linke Seite muss vom Typ NAMEl  sein ");
      const std::string& f = names.front();
      const ex start = first_ex(f, Empty_ex);
      // The nesting of the calls matters: predecessor references are rewritten for the named
      // columns first, then turned into their recursive form, and the result is finally passed to
      // the extension replacer. The other recursive forms keep the same order.
      const ex step = rec_ext_replacer2(
          replace_pred_by_recpred_tup({f}, replace_preds2_ex({f}, next_ex(f, Empty_ex))));
      return TCRecExt2(tc_recext2_r{line, {f}, cond, start, step, items, leftat});
    }
    const ex e1 = expr(0);
    switch (kind()) {
      case tok::NEXT: {
        take();
        const ex e2 = expr(0);
        auto [items, leftat] = where2();
        std::vector<std::string> names;
        ex rule;
        if (s.kind() == scheme_kind::Inj) {
          const std::string& n = s.inj_name();
          names = {n};
          rule = rec_ext_replacer1(names, replace_pred_by_recpred(n, replace_preds_ex(names, e2)));
        } else if (s.kind() == scheme_kind::Tuple_s && Scheme_util::collsno(s) == 0) {
          // A tuple is accepted only if it contains no collection, since all its names are carried
          // from one step to the next together. Both clauses are read before the shape is tested,
          // so a syntax error in them is reported ahead of a wrong left side.
          names = Scheme_util::names_s(s);
          rule = rec_ext_replacer1(names,
                                   replace_pred_by_recpred_tup(names, replace_preds_ex(names, e2)));
        } else {
          throw Fehler("linke Seite der Zuweisung nicht zugelassen ");
        }
        return TCRecExt(tc_recext_r{line, names, e1, rule, items, leftat});
      }
      case tok::NEXTONR: {
        take();
        const ex e2 = expr(0);
        auto [items, leftat] = where2();
        if (s.kind() != scheme_kind::Inj) throw Fehler("linke Seite der ONR-Zuweisung nicht zugelassen ");
        const std::string& n = s.inj_name();
        // Differs from the NEXT form in that only a single name is allowed and replace_preds_ex()
        // is not applied to the step expression.
        const ex rule = rec_ext_replacer1({n}, replace_pred_by_recpred(n, e2));
        return TCRecExtOnr(tc_recext_r{line, {n}, e1, rule, items, leftat});
      }
      case tok::WHILE: {
        take();
        const ex cond = expr(0);
        expect(tok::AUSRUFE);
        const ex e3 = expr(0);
        auto [items, leftat] = where2();
        const std::vector<std::string> names = Scheme_util::names_s(s);
        if (names.empty()) Raise::hd();
        // Only the first name is used to build the start and step expressions; the full list goes
        // to the replacers and into the node.
        const std::string& f = names.front();
        const ex start = first_ex(f, e1);
        const ex step =
            rec_ext_replacer2(replace_pred_by_recpred_tup(names, replace_preds2_ex(names, next_ex(f, e3))));
        // The left side must be one collection whose element is a name or a tuple. A bare name, or
        // a collection of collections, is refused, but only after the whole statement has been
        // read.
        const bool shape_ok = s.kind() == scheme_kind::Coll_s &&
                              (s.coll_elem().kind() == scheme_kind::Inj ||
                               s.coll_elem().kind() == scheme_kind::Tuple_s);
        if (!shape_ok) throw Fehler("linke Seite nicht zugelassen");
        return TCRecExt2(tc_recext2_r{line, names, cond, start, step, items, leftat});
      }
      default: {
        auto [items, leftat] = where2();
        // An assignment without recursion is an extension by e1 renamed to the scheme. The form
        // that begins with ":=" goes through the same make_tcext() without that renaming.
        return make_tcext(line, Generic2_ex(e1, scheme_const(s), Op2_rename_scheme),
                          fnames_to_mpaths(items), leftat);
      }
    }
  }

  tree_com gib(int64_t line) {
    take();
    // The first scheme becomes the rule for TABMENT and stays at the front; rules written as "name
    // = scheme" follow in text order.
    dtd rules{{"TABMENT", scheme_()}};
    std::vector<par> params;
    std::vector<scheme> atoms;
    // Clauses follow each other without separators, so the token after a name decides: "=" makes a
    // rule, ":=" a parameter closed by "!" and an aggregation. Anything else must be a scheme
    // followed by DIV and ATOM. A missing aggregation is reported at the token standing in its
    // place.
    while (!is_statement_end(kind())) {
      if (kind() == tok::NAME && kind(1) == tok::EQ) {
        const std::string n = take().text;
        take();
        rules.emplace_back(n, scheme_());
      } else if (kind() == tok::NAME && kind(1) == tok::IS) {
        const std::string n = take().text;
        take();
        const ex e = expr(0);
        expect(tok::AUSRUFE);
        const auto a = agg_of(kind());
        if (!a) error();
        take();
        // Inserted at the front, so the parameters end up in reverse order of writing: p1 then p2
        // gives p2, p1.
        params.insert(params.begin(), par{n, *a, e});
      } else {
        atoms.push_back(scheme_());
        expect(tok::DIV);
        expect(tok::ATOM);
      }
    }
    std::vector<std::string> atom_names;
    for (const scheme& s : atoms)
      for (const std::string& n : Scheme_util::names_s(s)) atom_names.push_back(n);
    return TCStroke(tc_stroke_r{line, std::move(rules), std::move(params), std::move(atom_names)});
  }

  // The position clause: ([], false), or the items after "at" / "leftat".
  std::pair<std::vector<std::string>, bool> where2() {
    if (kind() != tok::AT && kind() != tok::LEFTAT) return {{}, false};
    const bool leftat = take().kind == tok::LEFTAT;
    std::vector<std::string> items;
    do {
      const token& t = take();
      if (t.kind == tok::NAMEC) {
        std::string s = t.text;
        // A trailing collection letter is replaced by "*", while "?" stays: "Xl" becomes "X*" and
        // "X?" is unchanged. The clause needs at least one item, since the first token is taken
        // before its kind is tested.
        if (s.back() != '?') s.back() = '*';
        items.push_back(s);
      } else if (t.kind == tok::NAME || t.kind == tok::PATHNAME) {
        items.push_back(t.text);
      } else {
        // The token was already taken, so it is handed back to make error() report it and not its
        // successor.
        --i_;
        error();
      }
    } while (kind() == tok::NAME || kind() == tok::PATHNAME || kind() == tok::NAMEC);
    return {items, leftat};
  }

  std::string path_name() {
    if (kind() != tok::NAME && kind() != tok::PATHNAME) error();
    return take().text;
  }
  std::vector<std::string> path_names() {
    std::vector<std::string> l{path_name()};
    while (kind() == tok::NAME || kind() == tok::PATHNAME) l.push_back(take().text);
    return l;
  }

  // ---- schemes ----

  // A scheme followed by one of the tokens (which is consumed); nullopt with
  // the position unchanged when the text there is no such scheme.
  std::optional<scheme> scheme_then(std::initializer_list<tok> follow) {
    // A text that is no scheme usually shows itself by an exception, and every parse failure
    // caught here, even the nesting limit, just means "no match". Other exceptions pass through.
    // If the follow token is missing, the same restore is reached without an exception.
    const size_t save = i_;
    const int depth = depth_;
    try {
      const scheme s = scheme_();
      for (const tok f : follow) {
        if (kind() == f) {
          take();
          return s;
        }
      }
    } catch (const Error&) {
    } catch (const Velk_lexer::Lexical_error&) {
    } catch (const Fehler&) {
    } catch (const Failure&) {
    }
    i_ = save;
    depth_ = depth;
    return std::nullopt;
  }

  // "," groups from the left and a collection letter applies to all that
  // precedes it; "|" takes everything after it as its right operand.
  scheme scheme_() {
    nest g(*this);
    scheme left = scheme_or();
    for (;;) {
      // Examples: "a,b" followed by the collection letter l gives a list of the pair (a,b), not a
      // pair with a list. "a,b|c" gives a,(b|c), because scheme_or() already takes a "|" directly
      // behind b. The branch for "|" in this loop is therefore reached only after a collection
      // letter.
      if (kind() == tok::COMMA) {
        take();
        g.step();
        left = Scheme_util::pair_s(left, scheme_or());
      } else if (kind() == tok::COLL) {
        g.step();
        left = Coll_s(collsym_of_number(take().coll), left);
      } else if (kind() == tok::STRICH) {
        take();
        return Scheme_util::choice_s(left, scheme_());
      } else {
        return left;
      }
    }
  }

  scheme scheme_or() {
    // The right side is a whole scheme, so "a|b,c" is read as a|(b,c). schemeagg() groups the same
    // text as (a|b),c.
    const scheme p = scheme_primary();
    if (kind() != tok::STRICH) return p;
    take();
    return Scheme_util::choice_s(p, scheme_());
  }

  scheme scheme_primary() {
    const token& t = peek();
    switch (t.kind) {
      case tok::NAME:
        take();
        if (kind() == tok::CDDCOMMA && kind(1) == tok::NAME) {
          take();
          return gen_names_n(t.text, take().text);
        }
        return Inj(t.text);
      case tok::NAMEC: {
        take();
        // The token holds name and collection letter in one text, so "Xl" is split into the letter
        // "l" and the name "X". The minus variant below cuts off the last two bytes instead of
        // one.
        return Coll_s(collsym_of_letter(t.text.back()), Inj(t.text.substr(0, t.text.size() - 1)));
      }
      case tok::NAMECMINUS:
        take();
        return Coll_s(collsym_minus_of(t.text), Inj(t.text.substr(0, t.text.size() - 2)));
      case tok::LPAREN: {
        take();
        const scheme s = scheme_();
        expect(tok::RPAREN);
        return s;
      }
      default: error();
    }
  }

  // Aggregation schemes: "|" binds tighter than "," and groups from the
  // right; "," groups from the left; a collection letter applies to all
  // that precedes it.
  aggscheme schemeagg() {
    nest g(*this);
    aggscheme left = schemeagg_or();
    for (;;) {
      // "a|b,c" gives Tuple(Alternate(a, b), c): schemeagg_or() stops at the comma and hands it
      // back to this loop, which is the difference from scheme_().
      if (kind() == tok::COMMA) {
        take();
        g.step();
        left = agg_node(aggscheme::kind_t::Tuple, {left, schemeagg_or()});
      } else if (kind() == tok::COLL) {
        g.step();
        left = agg_coll(collsym_of_number(take().coll), left);
      } else if (kind() == tok::STRICH) {
        take();
        g.step();
        left = agg_node(aggscheme::kind_t::Alternate, {left, schemeagg_or()});
      } else {
        return left;
      }
    }
  }

  aggscheme schemeagg_or() {
    nest g(*this);
    const aggscheme p = schemeagg_primary();
    if (kind() != tok::STRICH) return p;
    take();
    return agg_node(aggscheme::kind_t::Alternate, {p, schemeagg_or()});
  }

  static aggscheme agg_node(aggscheme::kind_t k, std::vector<aggscheme> parts) {
    aggscheme a;
    a.kind = k;
    a.parts = std::move(parts);
    return a;
  }
  static aggscheme agg_coll(collsym c, aggscheme e) {
    aggscheme a;
    a.kind = aggscheme::kind_t::Coll;
    a.coll = c;
    a.parts = {std::move(e)};
    return a;
  }
  // Sets no kind, so it relies on the default kind of aggscheme standing for a name.
  static aggscheme agg_name(std::string n) {
    aggscheme a;
    a.name = std::move(n);
    return a;
  }

  aggscheme schemeagg_primary() {
    const token& t = peek();
    if (const auto a = agg_of(t.kind)) {
      take();
      aggscheme x;
      x.kind = aggscheme::kind_t::Agg;
      x.agg = *a;
      return x;
    }
    switch (t.kind) {
      case tok::NAME:
        take();
        if (kind() == tok::CDDCOMMA && kind(1) == tok::NAME) {
          take();
          // The range is not expanded here, unlike in scheme_primary(): "a..b" becomes a tuple of
          // the names "a" and "..b", and the reader of the tree must recognize the leading dots.
          return agg_node(aggscheme::kind_t::Tuple, {agg_name(t.text), agg_name(".." + take().text)});
        }
        return agg_name(t.text);
      case tok::NAMEC:
        take();
        return agg_coll(collsym_of_letter(t.text.back()), agg_name(t.text.substr(0, t.text.size() - 1)));
      case tok::NAMECMINUS:
        take();
        return agg_coll(collsym_minus_of(t.text), agg_name(t.text.substr(0, t.text.size() - 2)));
      case tok::LPAREN: {
        take();
        aggscheme a = schemeagg();
        expect(tok::RPAREN);
        return a;
      }
      default: error();
    }
  }

  // ---- expressions ----

  // An expression whose operators take operands more strongly than rbp.
  // The functions on the recursive paths (expr, operand, binary) are kept
  // small; the large ones are not inlined into them, so that deep nesting
  // needs little stack per level.
  ex expr(int rbp) {
    nest g(*this);
    // Reads one operand, then lets each operator that is strong enough wrap everything read so
    // far. Operators of equal power thus group from the left. The operator that stops the loop
    // stays unread for the caller.
    ex left = operand();
    for (;;) {
      const tok k = kind();
      const int lbp = left_bp(k);
      if (lbp < 0) return left;
      if (lbp <= rbp) {
        // rbp equals bp_compare only while the right operand of a comparison is read. A single
        // comparison here would chain, as in "a < b < c", and is refused. Parentheses restart at
        // 0, so "(a < b) < c" is accepted.
        if (rbp == bp_compare && is_single_comparison(k)) error();
        return left;
      }
      g.step();
      left = binary(left);
    }
  }

  ex operand() {
    // Parentheses are handled here so that deeply nested ones do not pass through the large frame
    // of primary().
    if (kind() != tok::LPAREN) return primary();
    take();
    ex e = expr(0);
    expect(tok::RPAREN);
    return e;
  }

  ex binary(const ex& left) {
    const tok k = kind();
    int rbp = -1;
    // Looks the token up in the same order as left_bp(), so the power for the right operand
    // belongs to the table that gave the left one. Tokens in none of the three tables leave rbp at
    // -1 and are read by apply_operator().
    std::optional<oper2> op = oper2_of(k);
    if (op) {
      rbp = bp_tight;
    } else if ((op = oper2_log_of(k))) {
      rbp = bp_logic;
    } else if ((op = oper2_cmp_of(k))) {
      rbp = bp_compare;
    }
    if (rbp < 0) return apply_operator(left);
    take();
    return Generic2_ex(left, expr(rbp), *op);
  }

  [[gnu::noinline]] ex apply_operator(const ex& left) {
    const token& t = take();
    const tok k = t.kind;
    if (const auto o = oper1_of(k)) return Generic1_ex(left, *o);
    switch (k) {
      case tok::FUNNAME: return Velk_infun_ex(infun_r{function_name(t.text), left});
      case tok::IF: return ternary(left, Op3_if);
      case tok::GIBTUP:
        // Two schemes and two expressions share this keyword; the token after it decides. A name
        // or an opening parenthesis is read as a scheme, without a way back.
        if (is_scheme_start(kind())) {
          const scheme s1 = scheme_();
          expect(tok::AUSRUFE);
          const scheme s2 = scheme_();
          return Generic2_ex(left, pair(scheme_const(s1), scheme_const(s2)), Op3_gibtup);
        }
        return ternary(left, Op3_gibtup);
      case tok::COMP: case tok::TAG0:
        return Generic2_ex(left, name_tag(expect(tok::NAME).text), *named_operand_op(k));
      case tok::INSERT: case tok::UPDATE: case tok::DELETE:
        return Generic2_ex(left, name_tag(expect(tok::RAM).text), *named_operand_op(k));
      case tok::UNTAG: {
        std::vector<std::string> names{expect(tok::NAME).text};
        // In infix position the names are separated by commas, whereas the statement form lists
        // them without. A comma is taken only if a name follows; otherwise it is left to the
        // surrounding expression.
        while (kind() == tok::COMMA && kind(1) == tok::NAME) {
          take();
          names.push_back(take().text);
        }
        return Generic2_ex(left, name_tag(verbinden(names)), Op2_untag);
      }
      case tok::SAVE:
        // The file name is the name operand that save reads, as in the
        // statement form: a name tag, never a text value.
        if (kind() != tok::NAME && !is_filename(kind())) error();
        return Generic2_ex(left, name_tag(take().text), Op2_save);
      case tok::RENAME: {
        const std::string x = path_name();
        expect(tok::AUSRUFE);
        const std::string n = expect(tok::NAME).text;
        return Generic2_ex(left, pair(name_tag(x), name_tag(n)), Op3_rename);
      }
      case tok::TAG: {
        const std::string n = expect(tok::NAME).text;
        expect(tok::AUSRUFE);
        return Generic2_ex(left, pair(name_tag(n), scheme_const(scheme_())), Op3_tag);
      }
      case tok::SELEQ: {
        const scheme s = scheme_();
        expect(tok::AUSRUFE);
        // The value is read at bp_tight, so a following operator applies to the whole selection.
        // The statement form has nothing to its left and reads a full expression instead.
        return Generic2_ex(left, pair(scheme_const(s), expr(bp_tight)), Op3_seleq);
      }
      case tok::GIBALL: case tok::GIBTOP:
        return Generic2_ex(left, scheme_const(scheme_()), *named_operand_op(k));
      case tok::CROSS: case tok::CROSSMINUS: case tok::TOTAL: case tok::TOTALHIERAR:
      case tok::GIBAGG:
        return Generic2_ex(left, scheme_const(sagg2scheme(schemeagg())), *named_operand_op(k));
      default: break;
    }
    if (const auto o = oper3_of(k)) return ternary(left, *o);
    if (const auto o = oper2_of(k)) return Generic2_ex(left, expr(bp_tight), *o);
    if (const auto o = oper2_log_of(k)) return Generic2_ex(left, expr(bp_logic), *o);
    if (const auto o = oper2_cmp_of(k)) return Generic2_ex(left, expr(bp_compare), *o);
    // Puts the keyword back so that the error names it and not the token after it.
    --i_;
    error();
  }

  [[gnu::noinline]] ex ternary(const ex& left, oper2 op) {
    // The middle operand is closed by "!", so it may contain any operator. The third one is tight:
    // "x if c ! a + b" is read as "(x if c ! a) + b", and a looser or further third operand needs
    // parentheses.
    const ex mid = expr(0);
    expect(tok::AUSRUFE);
    const ex third = expr(bp_tight);
    return Generic2_ex(left, Generic2_ex(mid, third, Op2_comma_pure), op);
  }

  [[gnu::noinline]] ex primary() {
    nest g(*this);
    const token& t = peek();
    switch (t.kind) {
      case tok::NAME: return name_primary();
      case tok::PATHNAME: return path_primary();
      case tok::NAMEC: {
        take();
        const mpath p = path_of(t.text.substr(0, t.text.size() - 1));
        const collsym c = collsym_of_letter(t.text.back());
        // The letter of an optional name gives a plain column reference converted by Op1_toquest;
        // every other collection letter gives a collection reference.
        if (c == S1) return Generic1_ex(V_ex(v_r{p, Empty_t, 0}), Op1_toquest);
        return V_coll_ex(v_coll_r{{c, p}, Empty_t});
      }
      case tok::NAMECMINUS:
        take();
        return V_coll_ex(
            v_coll_r{{collsym_minus_of(t.text), path_of(t.text.substr(0, t.text.size() - 2))}, Empty_t});
      case tok::DOLLAR:
        take();
        return Temp_ex(false, expect(tok::NAME).text);
      case tok::TIME: take(); return Time_ex;
      case tok::BEGIN: {
        take();
        // Must be read before command_list(), which erases the "begin" token that t refers to.
        const int64_t line = line2(t.start);
        std::vector<tree_com> l = command_list();
        expect(tok::END);
        return Nest_ex(TCBlock(line, std::move(l)));
      }
      case tok::LPAREN: {
        take();
        const ex e = expr(0);
        expect(tok::RPAREN);
        return e;
      }
      case tok::RAM: take(); return C_ex(ram_value(t.text));
      case tok::STRICH:
        // Strokes form a tally: "|||" is counted as 3 and passed to bar_list(). At least two are
        // required; a single one is no value.
        if (kind(1) == tok::STRICH) {
          int64_t n = 0;
          while (kind() == tok::STRICH) {
            take();
            ++n;
          }
          return bar_list(n);
        }
        break;
      default: break;
    }
    if (is_filename(t.kind)) {
      take();
      if (kind() == tok::CDDCOMMA && is_filename(kind(1))) {
        take();
        return Files_ex(t.text, take().text);
      }
      return File_ex(t.text);
    }
    if (is_inline_table(t.kind)) {
      take();
      return C_ex(inline_table(t));
    }
    if (const auto w = wiki_value(t.kind)) {
      take();
      return C_ex(*w);
    }
    if (starts_valuetab(0)) return value_tables();
    error();
  }

  ex name_primary() {
    const token& t = take();
    const std::string& n = t.text;
    switch (kind()) {
      case tok::TILDE: {
        // Each "~" raises the level stored in the reference by one, so "X~~" carries 2.
        int64_t k = 0;
        while (kind() == tok::TILDE) {
          take();
          ++k;
        }
        return V_ex(v_r{path_of(n), Empty_t, k});
      }
      case tok::CDDCOMMA:
        if (kind(1) == tok::NAME) {
          take();
          const std::string b = take().text;
          return Generic2_ex(Vseg_ex(vseg_r{{path_of(b)}, Empty_t, 0}),
                             C_ex(Tuple_t({Tag0(n, Empty_t), Tag0(b, Empty_t)})), Op2_cddcomma);
        }
        break;
      case tok::PREDTUP: take(); return fresh_succ(path_of(n), -1, Empty_ex);
      case tok::SUCCTUP: take(); return fresh_succ(path_of(n), 1, Empty_ex);
      case tok::PRED:
        take();
        // The plain forms are the tuple forms with the component n picked out afterwards; -1 means
        // the predecessor and 1 the successor.
        return Generic2_ex(fresh_succ(path_of(n), -1, Empty_ex), name_tag(n), Op2_comp);
      case tok::SUCC:
        take();
        return Generic2_ex(fresh_succ(path_of(n), 1, Empty_ex), name_tag(n), Op2_comp);
      case tok::SUCC_N: {
        take();
        // The path is built before the distance is parsed, because n refers to a token that a
        // "begin" block inside the distance would erase. With a computed distance the fixed step
        // passed along is 0.
        const mpath p = path_of(n);
        return fresh_succ(p, 0, expr(bp_tight));
      }
      case tok::PRED_N: {
        take();
        const mpath p = path_of(n);
        const ex e = expr(bp_tight);
        // The distance is given to fresh_succ() in successor direction, so here e is subtracted
        // from a default-constructed integer to reverse it.
        return fresh_succ(p, 0, Generic2_ex(C_ex(El_tab(Int_v(Strint::t()))), e, Op2_minus));
      }
      default: break;
    }
    if (auto e = position_form(n)) return *e;
    return V_ex(v_r{path_of(n), Empty_t, 0});
  }

  std::optional<ex> position_form(const std::string& n) {
    switch (kind()) {
      case tok::POS: take(); return Pos_ex(pos_r{path_of(n), Empty_t, 0, 0});
      case tok::RPOS: take(); return Rpos_ex(pos_r{path_of(n), Empty_t, 0, 0});
      case tok::POS2: take(); return Pos22_ex(pos_r{path_of(n), Empty_t, 0, 0});
      case tok::RPOS2: take(); return Rpos22_ex(pos_r{path_of(n), Empty_t, 0, 0});
      case tok::TUP: take(); return Vtup_ex(vseg_r{{path_of(n)}, Empty_t, 0});
      case tok::SEG: take(); return Vseg_ex(vseg_r{{path_of(n)}, Empty_t, 0});
      case tok::ALLSEGS: take(); return Vallsegs_ex(vseg_r{{path_of(n)}, Empty_t, 0});
      default: return std::nullopt;
    }
  }

  ex path_primary() {
    const std::string p = take().text;
    // Position keywords are tested before the last letter is looked at, so they apply to the path
    // exactly as written.
    if (auto e = position_form(p)) return *e;
    const char c = p.back();
    if (c == '?') throw Fehler("PATHNAME*");
    // The lexer delivers a path and its collection letter as one text. A path ending in one of
    // these letters is therefore always a collection reference: a path text ending in "Yl" becomes
    // the list letter and a path ending in "Y".
    if (c == 'm' || c == 'b' || c == 'l' || c == 'a')
      return V_coll_ex(v_coll_r{{collsym_of_letter(c), path_of(p.substr(0, p.size() - 1))}, Empty_t});
    return V_ex(v_r{path_of(p), Empty_t, 0});
  }

  // ---- value tables ----

  bool starts_valuetab(size_t k) {
    const tok t = kind(k);
    if (is_literal(t) || t == tok::LBRACK || t == tok::LCURL || t == tok::LCURL2) return true;
    // The closing ">" is checked too, since "<" before a literal may just as well be a comparison.
    return t == tok::LT && is_literal(kind(k + 1)) && kind(k + 2) == tok::GT;
  }

  ex value_tables() {
    // Decided before anything is taken. A lone literal becomes a plain constant, while "1,2", a
    // bracketed value or a row such as "1 2 3" goes through valuetabs_const(). In "5, x" the
    // literal still counts as single, and the comma is left to the expression.
    const bool single = is_literal(kind()) && !(kind(1) == tok::COMMA && starts_valuetab(2));
    const Tabment first = valuetab();
    if (!starts_valuetab(0)) return single ? C_ex(first) : valuetabs_const(first);
    nest g(*this);
    std::vector<Tabment> rest;
    while (starts_valuetab(0)) rest.push_back(valuetab());
    return valuetabs_const(union_values(first, rest));
  }

  // Values joined by "," form one tuple, nested tuples spliced in (as
  // Scheme_util::pair_t folds them), collected in one pass.
  Tabment valuetab() {
    Tabment v = valuetab_atom();
    std::vector<Tabment> comps;
    bool flat = false;
    while (kind() == tok::COMMA && starts_valuetab(1)) {
      take();
      const Tabment b = valuetab_atom();
      // Empty values leave no component, and an empty first value is replaced by the next one.
      // "1,2,3" starts comps with 1 and appends 2 and 3; a single remaining value is returned as
      // it is, not as a tuple of one.
      if (b.kind() == tbt_kind::Empty_t) continue;
      if (!flat && v.kind() == tbt_kind::Empty_t) {
        v = b;
        continue;
      }
      if (!flat) {
        comps = v.kind() == tbt_kind::Tuple_t ? v.tuple().vec() : std::vector<Tabment>{v};
        flat = true;
      }
      if (b.kind() == tbt_kind::Tuple_t)
        comps.insert(comps.end(), b.tuple().begin(), b.tuple().end());
      else
        comps.push_back(b);
    }
    return flat ? Tuple_t(std::move(comps)) : v;
  }

  Tabment valuetab_atom() {
    nest g(*this);
    const token& t = peek();
    if (is_literal(t.kind)) {
      take();
      return literal_value(t);
    }
    switch (t.kind) {
      case tok::LT: {
        take();
        // The literal is taken unchecked: each path to this method has passed starts_valuetab(),
        // which for "<" has already seen the literal and the ">".
        const Tabment v = literal_value(take());
        expect(tok::GT);
        return s1_of_value(v);
      }
      case tok::LBRACK: return bracket(tok::RBRACK, List);
      case tok::LCURL: return bracket(tok::RCURL, Set);
      case tok::LCURL2: return bracket(tok::RCURL2, Bag);
      default: error();
    }
  }

  Tabment bracket(tok close, collsym c) {
    take();
    if (kind() == close) {
      take();
      return empty_coll(c);
    }
    std::vector<Tabment> l;
    // Elements simply follow each other, and a comma binds within an element: "[1,2 3]" has the
    // two elements (1,2) and 3. A token that starts no value, the end of the input included, is an
    // error, so the loop cannot run past an unclosed bracket.
    while (kind() != close) {
      if (!starts_valuetab(0)) error();
      l.push_back(valuetab());
    }
    take();
    // The literal builders take their elements in reverse order of writing: for "[1 2 3]" they
    // receive 3, 2, 1.
    const std::vector<Tabment> newest_first(l.rbegin(), l.rend());
    if (c == List) return list_literal(newest_first);
    if (c == Set) return set_literal(newest_first);
    return bag_literal(newest_first);
  }
};

}  // namespace

tree_com main(Velk_lexer::lexbuf& b) {
  // The depth belongs to the buffer and steers how the lexer ends statements, so it is set to 0
  // before the parse and again on every way out, errors included. A failed parse inside a block
  // thus leaves no depth behind.
  b.depth = 0;
  try {
    parser p(b);
    tree_com t = p.program();
    b.depth = 0;
    return t;
  } catch (const Velk_lexer::Lexical_error& e) {
    b.depth = 0;
    // Text that no rule reads is reported as the same Error type, with the same position, as a
    // token in the wrong place. All other exceptions, such as the Fehler for too deep nesting,
    // pass on unchanged.
    throw Error(e.pos, e.lexeme);
  } catch (...) {
    b.depth = 0;
    throw;
  }
}

tree_com parse_string(const std::string& program) {
  // The buffer carries no file name and lives only for this call.
  Velk_lexer::lexbuf b(program);
  return main(b);
}

}  // namespace Velk_parser
