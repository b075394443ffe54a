// Program runner tests: failure translation, output form dispatch, the
// rewrites of selection conditions and recursive-extension expressions, the
// gib parameters, and the statement kinds that no program text builds.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "../scratch_dir.hpp"
#include "../test_builders.hpp"
#include "core/types/strint.hpp"
#include "core/types/types_print.hpp"
#include "core/scheme/dtd.hpp"
#include "core/scheme/path_expr.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/run_limits.hpp"
#include "core/util/util.hpp"
#include "core/util/util_array.hpp"
#include "core/util/timed_func.hpp"
#include "html/htmlprint.hpp"
#include "io/tab/tabment2table.hpp"
#include "parser/velk_parser.hpp"
#include "runvelk/runvelk.hpp"
#include "startup_wiring.hpp"
#include "wired_suite.hpp"
#include "syntree/selection_statement.hpp"
#include "syntree/syntax_rewrites.hpp"
#include "core/util/trace.hpp"
#include "core/syntax/syntax_print.hpp"

namespace {

using namespace Types;
using namespace Syntax;
using test_builders::on_worker_stack;

class Runner : public runvelk_test::Wired_suite {};

// The number goes in as its decimal text, since Int_v takes a Strint; I(-3) is thus built from the
// text "-3".
Tabment I(int64_t n) { return El_tab(Int_v(Strint::strint_of_string(std::to_string(n)))); }
Tabment W(const std::string& s) { return El_tab(Stringi_v(s)); }
Tabment S(const std::string& s) { return El_tab(String_v(s)); }
Tabment B(bool b) { return El_tab(Bool_v(b)); }
ex C(const Tabment& t) { return C_ex(t); }
ex Not(const ex& x) { return Generic1_ex(x, Op1_not); }
mpath P(const std::string& s) { return Scheme_util::mpath_from_string(s); }
std::string str(const ex& x) { return Syntax_print::str_ex(x); }
std::string show(const Tabment& t) { return Types_print::str_of_tbt(t); }

// The expression of the first statement of a program text.
ex expr_of(const std::string& text) {
  // The parser hands back a block even for a single statement. Its first statement has to be an
  // expression; other statements in the text are ignored. p keeps the tree alive while the
  // expression is read out of it.
  const tree_com p = Velk_parser::parse_string(text);
  return p.as<tc_block_r>().body.front().as<tc_ex_r>().expr;
}
// The return is by value, so the statement is copied out before the temporary tree that front()
// refers into is destroyed.
tree_com first_statement(const std::string& text) {
  return Velk_parser::parse_string(text).as<tc_block_r>().body.front();
}

// A program run in the form tab: what it printed on the console, and its
// answer without the head.
struct tab_run {
  std::string console;
  std::string data;
};
// Trace text still pending from earlier work is flushed before the capture starts, or it would
// count as this program's console output. The second flush brings the program's own pending text
// into the capture before it is read.
tab_run run_tab(const std::string& program) {
  Trace::flush();
  testing::internal::CaptureStdout();
  const std::string answer = Runvelk::run_string("tab", 100, "no", program);
  Trace::flush();
  // The head ends at the first blank line, and the + 2 skips both newlines. An answer with no
  // blank line, such as a message "* [...] in program Zeile: 7" with its single newline, is
  // returned whole, so tests can compare it in data as well.
  const size_t data = answer.find("\n\n");
  return {testing::internal::GetCapturedStdout(), data == std::string::npos ? answer : answer.substr(data + 2)};
}

// Sets the debug switch for the lifetime of the object.
struct Debug_on {
  // This initializer runs before the constructor body sets the switch, so it holds the value from
  // outside. The destructor puts that value back also when an ASSERT leaves the test early, and
  // nested objects unwind in the right order.
  bool saved = Util::debug;
  Debug_on() { Util::debug = true; }
  ~Debug_on() { Util::debug = saved; }
};

// ----------------------------------------------------- failure translation

inline constexpr char xml_id[] = "Maketbt.XML_Exception";
inline constexpr char format_id[] = "Htmlprint.FormatException";

Runvelk::Run_error translated(const std::exception_ptr& p) {
  const env e = Syntax_util::make_env(nullptr, "ctx");
  return test_builders::failure_as<Runvelk::Run_error>(
      [&] { Runvelk::raise_translated(e, 7, p); }, [](const Runvelk::Run_error& r) { return r; },
      Runvelk::Run_error("none", 0, "none"));
}

// The table pairs a failure with the full text a user sees. Some kinds keep their own text after a
// prefix, while Not_found, Stack_overflow and bad_alloc drop it for a fixed sentence. The
// assertion text is taken apart: its quotes go, and its column 5 is printed as the character. The
// last two rows, a plain runtime_error and Div_avg_0, get the general internal_error_text.
TEST_F(Runner, FailureTranslationGivesEachKindItsMessage) {
  const struct {
    std::exception_ptr failure;
    std::string message;
  } cases[] = {
      {std::make_exception_ptr(Velk::Kind<xml_id>("bad")), "xml fehler: bad"},
      {std::make_exception_ptr(Velk::Kind<format_id>("wide")), "format fehler: wide"},
      {std::make_exception_ptr(Sys_error("a.tab: No such file or directory")),
       "Sys.error: a.tab: No such file or directory"},
      {std::make_exception_ptr(Failure("hd")), "Failure hd"},
      {std::make_exception_ptr(Not_found("x")), "wahrscheinlich falscher Spaltenname (runvelk)"},
      {std::make_exception_ptr(Fehler("Tabelle leer")), "Fehler: Tabelle leer"},
      {std::make_exception_ptr(Assert_failure("\"core/types/tab_tree\", line 12, column 5")),
       "Assertion Failure: core/types/tab_tree; line: 12; character: 5"},
      {std::make_exception_ptr(Not_Coll("sum")), "In sum wird eine Kollektion verlangt"},
      {std::make_exception_ptr(Type_mis("plus")), "Operanden vom falschen Typ in plus"},
      {std::make_exception_ptr(Never("f")),
       "In Funktion f ist eine Situation aufgetreten, die niemals auftreten duerfte."},
      {std::make_exception_ptr(Invalid_argument("index out of bounds")), "Invalid Argument: index out of bounds"},
      {std::make_exception_ptr(Stack_overflow("deep")), "Stackoverflow"},
      {std::make_exception_ptr(std::bad_alloc()), "not enough memory"},
      {std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::permission_denied), "open")),
       "Unix_error: \" Function [open] was called with parameter [] --> The resulting error: Permission denied"},
      {std::make_exception_ptr(std::runtime_error("odd")), Runvelk::internal_error_text},
      {std::make_exception_ptr(Div_avg_0("x")), Runvelk::internal_error_text},
  };
  // Whatever the kind of failure, the context and the line must be those given to
  // raise_translated, as the failures of this table carry none.
  for (const auto& c : cases) {
    const Runvelk::Run_error r = translated(c.failure);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(r.context, "ctx");
    EXPECT_EQ(r.line, 7);
  }
  // a run error of an inner statement passes through as it is
  const Runvelk::Run_error inner = translated(std::make_exception_ptr(Runvelk::Run_error("f", 2, "m")));
  // Had the error been wrapped again, "ctx" and 7 would stand here, and the place of the innermost
  // statement would be lost.
  EXPECT_EQ(inner.context, "f");
  EXPECT_EQ(inner.line, 2);
  EXPECT_EQ(inner.message, "m");
}

// With the debug switch on, a Fehler leaves raise_translated with its own type and its bare text
// "x", without the prefix "Fehler: ". Exhausted stack or memory still becomes a Run_error, which
// is why those two go through translated().
TEST_F(Runner, FailureTranslationUnderDebugPassesAllButExhaustion) {
  const Debug_on debug;
  const env e = Syntax_util::make_env(nullptr, "program");
  EXPECT_EQ(test_builders::text_of_failure<Fehler>(
                [&] { Runvelk::raise_translated(e, 1, std::make_exception_ptr(Fehler("x"))); }),
            "x");
  EXPECT_EQ(translated(std::make_exception_ptr(Stack_overflow("deep"))).message, "Stackoverflow");
  EXPECT_EQ(translated(std::make_exception_ptr(std::bad_alloc())).message, "not enough memory");
}

// ------------------------------------------------------------ output forms

TEST_F(Runner, OutputDispatch) {
  // An empty table is answered before the form is looked at: "Tab" and "nonsense" give the same
  // text as the valid forms here, while "Tab" with a real table fails further down.
  for (const std::string form : {"tab", "json", "Tab", "nonsense"})
    EXPECT_EQ(Runvelk::print_tbt(form, 100, "both", Empty_t), "empty_s \n\nempty_t") << form;

  const Tabment t = Tag0("A", I(1));
  // The forms tab and tabh share one printer and differ in its first argument, false for tab and
  // true for tabh. The expected text comes from calling that printer directly, so the test checks
  // the dispatch and the arguments passed on, not the layout.
  EXPECT_EQ(Runvelk::print_tbt("tab", 100, "both", t),
            Tabment2table::tab_of_tabment(false, 100, "both", t, Scheme_util::dtd_t(t)));
  EXPECT_EQ(Runvelk::print_tbt("tabh", 80, "no", t),
            Tabment2table::tab_of_tabment(true, 80, "no", t, Scheme_util::dtd_t(t)));

  // Gives the message of a failed print, or "no failure" when the print succeeds. The RGB checks
  // below use that fallback as their expected value.
  const auto failure = [&](const std::string& form, const Tabment& x) {
    return test_builders::text_of_failure([&] { Runvelk::print_tbt(form, 100, "both", x); }, "no failure");
  };
  EXPECT_EQ(failure("Tab", t), "Ausgabefehler2: unbekanter Dateityp");
  // The form bild goes to the HTML printer, which takes the style and the scheme but no width, so
  // the 100 has no effect on it.
  EXPECT_EQ(Runvelk::print_tbt("bild", 100, "no", t), Htmlprint::html_of_tabment("no", t, Scheme_util::dtd_t(t)));

  // An RGB tag over a tuple that is no colour (a component holds a tuple)
  // keeps its tuple in every form.
  const Tabment rgb = Tag0("RGB", Tuple_t({I(1), Tuple_t({I(2), I(3)}), I(4)}));
  EXPECT_EQ(failure("tab2022", rgb), "no failure");
  EXPECT_EQ(failure("json", rgb), "no failure");
  EXPECT_EQ(failure("tab", rgb), "no failure");
}

// ------------------------------------------------- selection conditions

TEST_F(Runner, ConstantsOfConditionsBecomeWordTests) {
  const std::vector<mpath> ab{P("A"), P("B")};
  // Builds the expected tree for a constant c: c in text(A, B), with the constant as the left
  // operand and both paths in one value tuple.
  const auto test = [&](const Tabment& c) {
    return Generic2_ex(C(c), Generic1_ex(Vtup_ex(vseg_r{ab, Empty_t, 0}), Op1_text), Op2_in);
  };
  const auto rw = [&](const ex& x) {
    return Syn_tree::replace_non_boolean_primitive_constant_expression_with_vtup(x, ab);
  };
  // The constant changes kind on its way into the test. The number 5 becomes the text "5", the
  // word Abc is folded to abc, the string "Abc" keeps its case, and the bar becomes the text "|".
  EXPECT_EQ(str(rw(C(I(5)))), str(test(S("5"))));
  EXPECT_EQ(str(rw(C(W("Abc")))), str(test(W("abc"))));
  EXPECT_EQ(str(rw(C(S("Abc")))), str(test(S("Abc"))));
  EXPECT_EQ(str(rw(C(El_tab(Bar)))), str(test(S("|"))));
  // A single negation stays outside the rewritten test, while a double one cancels out and leaves
  // the plain test.
  EXPECT_EQ(str(rw(Not(C(I(5))))), str(Not(test(S("5")))));
  EXPECT_EQ(str(rw(Not(Not(C(I(5)))))), str(test(S("5"))));
  const ex truth = C(B(true));
  // A truth value is already a condition. Comparing the nodes demands that the very same tree
  // comes back, not a rebuilt one that merely prints alike.
  EXPECT_EQ(rw(truth).node(), truth.node());
  EXPECT_EQ(Syn_tree::sel_replacer_vtup(truth, ab).node(), truth.node());

  // every rewritten constant gets a value tuple with cells of its own
  const ex x1 = rw(C(I(1)));
  const ex x2 = rw(C(I(1)));
  const auto cell = [](const ex& t) {
    return t.as<generic2_r>().arg2.as<generic1_r>().arg.as<vseg_r>().contents;
  };
  // Both trees are rewritten from equal constants over the same paths, so what has to differ is
  // the identity of the contents, not their value.
  EXPECT_NE(cell(x1), cell(x2));

  // Both helpers assert that they are not handed a truth value, or for the second one a truth
  // value without negation. The expected text is the source name with its quotes and leaves out
  // the line number, so moving the assertion within its source does not break the test.
  EXPECT_EQ(test_builders::assert_source([&] { Syn_tree::get_cex_value_string(truth); }),
            "\"syntree/selection_condition\"");
  EXPECT_EQ(test_builders::assert_source(
                [&] { Syn_tree::is_non_boolean_primitive_constant_negated(C(B(false))); }),
            "\"syntree/selection_condition\"");
}

TEST_F(Runner, ListConstantsAndAndOrOperandsAreRewritten) {
  const std::vector<mpath> ab{P("A")};
  const auto r = [&](const Tabment& c) {
    return Syn_tree::replace_non_boolean_primitive_constant_expression_with_vtup(C(c), ab);
  };
  // A list constant is folded to the right: the list of 1, true and x becomes 1' & (true & x'),
  // where the prime marks a rewritten constant. The truth value in the middle stays as it is.
  const ex list = C(Coll_t(List, Empty_s, List_c(clist{3, {I(1), B(true), W("x")}})));
  EXPECT_EQ(str(Syn_tree::replace_non_boolean_primitive_constant_expression_list_with_vtup_and(list, ab)),
            str(Generic2_ex(r(I(1)), Generic2_ex(C(B(true)), r(W("x")), Op2_and), Op2_and)));
  EXPECT_EQ(str(Syn_tree::replace_non_boolean_primitive_constant_expression_list_with_vtup_or(list, ab)),
            str(Generic2_ex(r(I(1)), Generic2_ex(C(B(true)), r(W("x")), Op2_or), Op2_or)));
  // A constant that is no collection is refused, and the failure text is the function's own name
  // in angle brackets.
  EXPECT_EQ(test_builders::text_of_failure(
                [&] { Syn_tree::replace_non_boolean_primitive_constant_expression_list_with_vtup_and(C(I(1)), ab); },
                ""),
            "<replace_non_boolean_primitive_constant_expression_list_with_vtup_and>");

  // The 5 and 6 here are operands of a comparison, not conditions, so they have to survive the
  // rewrite. Turning them into word tests would change what is compared.
  const ex cmp = Generic2_ex(C(I(5)), C(I(6)), Op2_lt);
  // Also a constant node, but its value is a tag and not a primitive, so the rewrite leaves it
  // alone. It stands for a column in the cases below.
  const ex path = C(Tag0("A", Empty_t));
  const struct {
    ex in;
    ex out;
  } cases[] = {
      {Generic2_ex(C(I(5)), cmp, Op2_and), Generic2_ex(r(I(5)), cmp, Op2_and)},
      {Generic2_ex(cmp, C(I(7)), Op2_or), Generic2_ex(cmp, r(I(7)), Op2_or)},
      {cmp, cmp},
      {Generic2_ex(Generic2_ex(path, C(I(5)), Op2_and), path, Op2_or),
       Generic2_ex(Generic2_ex(path, r(I(5)), Op2_and), path, Op2_or)},
      {Generic2_ex(C(I(5)), Generic2_ex(C(I(6)), cmp, Op2_or), Op2_and),
       Generic2_ex(r(I(5)), Generic2_ex(r(I(6)), cmp, Op2_or), Op2_and)},
  };
  // The replacer descends through & and or at any depth shown here, on either side, and stops at
  // other operators. In 5 & (6 or cmp), both the 5 and the 6 are rewritten while cmp is kept.
  for (const auto& c : cases) EXPECT_EQ(str(Syn_tree::sel_replacer_vtup(c.in, ab)), str(c.out)) << str(c.in);

  // A constant is misused where a truth value is wanted: alone, under not, or beside &. The same 7
  // as an operand of < is fine. The value built by Onr_v and a truth value do not count as misuse
  // even when they stand alone.
  const struct {
    ex cond;
    bool misused;
  } misuse[] = {
      {C(I(7)), true},
      {Not(C(S("a b"))), true},
      {Generic2_ex(path, C(I(7)), Op2_and), true},
      {Generic2_ex(path, C(I(7)), Op2_lt), false},
      {C(El_tab(Onr_v("1.2"))), false},
      {C(B(true)), false},
  };
  for (const auto& c : misuse)
    EXPECT_EQ(Syn_tree::boolean_expression_contains_invalid_boolean_constant(c.cond), c.misused) << str(c.cond);
}

TEST_F(Runner, FastWordTestSelectsTheFormItReplaces) {
  const std::vector<mpath> ab{P("A"), P("B")};
  const ex tup = Vtup_ex(vseg_r{ab, Empty_t, 0});
  const ex fast_form = Generic2_ex(C(W("Abc")), Generic1_ex(tup, Op1_wortm), Op2_in);
  // The fast form sits under an & with a truth value, so the replacer has to descend to find it
  // instead of looking at the root alone.
  const ex fast = Syn_tree::sel_replacer_vtup_fast(Generic2_ex(fast_form, C(B(true)), Op2_and));
  const ex node = fast.as<generic2_r>().arg1;
  // Asserted rather than expected, because the lines after it read the node as a vtup_fast_r.
  ASSERT_EQ(node.kind(), ex_kind::Vtup_ex_fast);
  // The word Abc arrives folded to lower case, as in the word tests of sel_replacer_vtup.
  EXPECT_EQ(node.as<vtup_fast_r>().text, "abc");
  EXPECT_TRUE(node.as<vtup_fast_r>().flag);
  EXPECT_EQ(node.as<vtup_fast_r>().paths.size(), 2u);
  // other word forms, and the word tests the rewrites build, stay
  const ex other = Generic2_ex(C(W("a")), Generic1_ex(tup, Op1_wortsepl), Op2_in);
  // The replacement depends on the operator around the tuple. Op1_wortm is taken, while
  // Op1_wortsepl here and the Op1_text that sel_replacer_vtup builds are left as they are.
  EXPECT_EQ(str(Syn_tree::sel_replacer_vtup_fast(other)), str(other));
  const ex built = Syn_tree::sel_replacer_vtup(C(I(5)), ab);
  EXPECT_EQ(str(Syn_tree::sel_replacer_vtup_fast(built)), str(built));
}

// ------------------------------------------ recursive-extension rewrites

TEST_F(Runner, ExpressionListsAndComponentAccess) {
  // Positions count from 1 and the last match wins, so x in (x, y, x) gives 3. The answer 0 means
  // absent, also for an empty list. insert2comp_ex relies on both, as the checks on it below show.
  EXPECT_EQ(Syn_tree::nr(S("x"), std::vector<Tabment>{S("x"), S("y"), S("x")}), 3);
  EXPECT_EQ(Syn_tree::nr(S("x"), std::vector<Tabment>{}), 0);
  EXPECT_EQ(Syn_tree::nr(S("x"), std::vector<Tabment>{S("y")}), 0);

  const ex x = C(Tag0("X", Empty_t));
  const ex y = C(Tag0("Y", Empty_t));
  const ex z = C(Tag0("Z", Empty_t));
  const auto strs = [](const std::vector<ex>& l) {
    std::vector<std::string> r;
    for (const ex& e : l) r.push_back(str(e));
    return r;
  };
  // ex2exlist splits an expression into one expression per component. Divrest yields quotient and
  // remainder, and a nested comma is flattened from left to right. A plus of two tuples is split
  // along its left operand while the right tuple stays whole in both parts. Abs moves inside, onto
  // both operands of the divrest. An expression that cannot be split comes back as a list of one.
  const struct {
    ex in;
    std::vector<ex> out;
  } cases[] = {
      {C(Tuple_t({I(1), I(2), I(3)})), {C(I(1)), C(I(2)), C(I(3))}},
      {Generic2_ex(x, y, Op2_divrest), {Generic2_ex(x, y, Op2_divbigint), Generic2_ex(x, y, Op2_mod)}},
      {Generic2_ex(Generic2_ex(x, y, Op2_comma), z, Op2_comma), {x, y, z}},
      {Generic2_ex(C(Tuple_t({I(1), I(2)})), C(Tuple_t({I(3), I(4)})), Op2_plus),
       {Generic2_ex(C(I(1)), C(Tuple_t({I(3), I(4)})), Op2_plus),
        Generic2_ex(C(I(2)), C(Tuple_t({I(3), I(4)})), Op2_plus)}},
      {Generic1_ex(Generic2_ex(x, y, Op2_divrest), Op1_abs),
       {Generic2_ex(Generic1_ex(x, Op1_abs), Generic1_ex(y, Op1_abs), Op2_divbigint),
        Generic2_ex(Generic1_ex(x, Op1_abs), Generic1_ex(y, Op1_abs), Op2_mod)}},
      {x, {x}},
  };
  for (const auto& c : cases) EXPECT_EQ(strs(Syn_tree::ex2exlist(c.in)), strs(c.out)) << str(c.in);

  const std::vector<mpath> paths{P("A"), P("B"), P("A")};
  const ex va = V_recext_ex(path_cur_r{P("A"), Empty_t});
  const ex vc = V_recext_ex(path_cur_r{P("C"), Empty_t});
  const ex three = C(I(3));
  // A path becomes an access to its position: A stands at 1 and 3 of (A, B, A), so it turns into
  // nth 3. C is not among the paths and gets nth 0 rather than a failure.
  EXPECT_EQ(str(Syn_tree::insert2comp_ex(va, paths)), str(Generic2_ex(va, three, Op2_nth)));
  EXPECT_EQ(str(Syn_tree::insert2comp_ex(vc, paths)), str(Generic2_ex(vc, C(I(0)), Op2_nth)));
  const ex preds = Generic2_ex(C(W("preds")), C(I(1)), Op2_plus);
  // The word preds stands for the first path, here A, and is found inside the operands of the
  // plus. With no paths at all there is no first one, and the rewrite fails with "hd".
  EXPECT_EQ(str(Syn_tree::insert2comp_ex(preds, {P("A"), P("B")})),
            str(Generic2_ex(V_recext_ex(path_cur_r{P("A"), Empty_t}), C(I(1)), Op2_plus)));
  EXPECT_EQ(test_builders::text_of_failure<Failure>([&] { Syn_tree::insert2comp_ex(preds, {}); }, ""), "hd");
  // in a nested if, the condition and the then-branch are rewritten, the
  // else-branch is not
  const ex word = C(W("preds"));
  const ex nested = Nest_ex(TCIf(tc_if_r{1, word, TCExpr(2, word), TCExpr(3, word)}));
  const ex rewritten = Syn_tree::insert2comp_ex(nested, {P("A")});
  const auto& rif = rewritten.as<nest_r>().com.as<tc_if_r>();
  EXPECT_EQ(rif.cond.kind(), ex_kind::V_recext_ex);
  EXPECT_EQ(rif.then_part.as<tc_ex_r>().expr.kind(), ex_kind::V_recext_ex);
  EXPECT_EQ(str(rif.else_part->as<tc_ex_r>().expr), str(word));

  // Tagged components get "+1" added to their name, so A becomes A+1, and the untagged 2 is kept
  // as it is. An alternate is refused with a failure that names its constructor.
  EXPECT_EQ(Types_print::str_of_tbt(Syn_tree::rename_to_plus(Tuple_t({Tag0("A", I(1)), I(2)}))),
            Types_print::str_of_tbt(Tuple_t({Tag0("A+1", I(1)), I(2)})));
  EXPECT_EQ(test_builders::text_of_failure([] { Syn_tree::rename_to_plus(Alternate_t({}, Empty_t)); }, ""),
            "rec_zuw->rename_to_plus: Alternate_t");
}

// operfolgefun turns a sequence of operators into a function from a value to an expression. Where
// the whole sequence can be computed, the result is a constant: the sum of (1, 2) is 3, and with
// the minus it is -3.
TEST_F(Runner, OperatorSequencesApplyAllButTheLastAtOnce) {
  const Tabment tup = Tuple_t({I(1), I(2)});
  const ex one = Syn_tree::operfolgefun(Opseq_one(Op1_sum))(tup);
  ASSERT_EQ(one.kind(), ex_kind::C_ex);
  EXPECT_EQ(show(one.as<c_r>().tbt), show(I(3)));
  // the first written operator is applied first
  const ex two = Syn_tree::operfolgefun(Opseq_then(Opseq_one(Op1_minus), Op1_sum))(tup);
  EXPECT_EQ(show(two.as<c_r>().tbt), show(I(-3)));
  // The sum is applied at once and gives 3. The user function, the last operator to act, is not
  // run: it remains as a call of .F over the constant 3, which is why the result is a
  // Velk_infun_ex and not a constant.
  const ex call = Syn_tree::operfolgefun(Opseq_then(Opseq_one(Funname(".F")), Op1_sum))(tup);
  ASSERT_EQ(call.kind(), ex_kind::Velk_infun_ex);
  EXPECT_EQ(call.as<infun_r>().name, ".F");
  EXPECT_EQ(str(call.as<infun_r>().arg), str(C(I(3))));
}

// ---------------------------------------------------------- gib parameters

TEST_F(Runner, GibParametersFillTheRecord) {
  const env e = Syntax_util::make_env(nullptr, "program");
  const Tabment t = Tuple_t({Tag0("a", I(1)), Tag0("b", I(2))});
  // An expression that is just the column of the same name, so the item a := a asks for no new
  // column.
  const auto own = [](const std::string& n) { return V_ex(v_r{P(n), Empty_t, 0}); };
  const std::vector<Syntax::par> items{{"a", Syntax_util::Sum, own("a")},
                                      {"b", Syntax_util::Sum, own("b")},
                                      {"c", Syntax_util::Cntstrich, Empty_ex},
                                      {"d", Syntax_util::Max, Empty_ex}};
  const auto [out, p] = Runvelk::gen_parm(e, Syntax_util::empty_par(), t, std::nullopt, items);
  // Items a and b name their own columns and c and d have no expression, so nothing is computed
  // and the very same table comes back, not a copy.
  EXPECT_EQ(out.node(), t.node());
  // Names are entered newest first. The item c was written for Cntstrich but stands in the Sum
  // list too, while d stays in Max alone.
  EXPECT_EQ(p.list(Syntax_util::Sum), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(p.list(Syntax_util::Cntstrich), (std::vector<std::string>{"c"}));
  EXPECT_EQ(p.list(Syntax_util::Max), (std::vector<std::string>{"d"}));
  EXPECT_TRUE(p.list(Syntax_util::Avg).empty());
}

TEST_F(Runner, GibComputedColumnsAnswerRightOrFail) {
  // A computed column under the name of a column of the table takes its
  // place (the count, as under a new name); a name the table does not hold
  // fails, in an expression and as a target name, and nothing is printed.
  const std::string table =
      "<TAB!\n<META!\nTABMENT ! STADT,LAND,EINW m\nSTADT ! WORT\nLAND ! WORT\nEINW ! ZAHL\n!META>\n"
      "STADT ,LAND ,EINW m\nA      X     10\nB      X     20\nC      Y     5\n!TAB>\n";
  struct gib_case {
    const char* statement;
    const char* answer;
  };
  const gib_case cases[] = {
      {"gib (LAND, EINW) m EINW := EINW ! ++1", "X     2\nY     1"},
      {"gib (LAND, E) m E := EINW ! ++1", "X     2\nY     1"},
      {"gib (LAND, EINW) m EINW := EINW ! ++", "X     30\nY      5"},
      {"gib (LAND, EINWOHNER) m EINWOHNER := EINWOHNER ! ++",
       "* [Fehler: One name of the expression is not contained in the input table] in program Zeile: 13\n"},
      {"gib (LAND, S) m S := EINWOHNER ! ++",
       "* [Fehler: One name of the expression is not contained in the input table] in program Zeile: 13\n"},
      {"gib (LANDX) m", "* [Fehler: gib: der Name LANDX kommt in der Tabelle nicht vor] in program Zeile: 13\n"},
  };
  for (const gib_case& c : cases) {
    const tab_run r = run_tab(table + c.statement + "\n");
    EXPECT_EQ(r.console, "") << c.statement;
    EXPECT_EQ(r.data, c.answer) << c.statement;
  }
}

TEST_F(Runner, GibNamesCheckOverComputedColumnsWithoutKnownRules) {
  // A table whose rules the runner does not know before gib: the names
  // check after the computed columns answers as the rules of the extended
  // table say, also for a base type name, a column computed in place of
  // one, and a name that only a computed column holds; with every fast way
  // on and off.
  const std::string table =
      "<TAB!\nSTADT ,LAND ,EINW ,ANT l\nA      X     10    0.5\nB      X     20    1.5\nC      Y     5     2.0\n!TAB>\n";
  const std::string missing = "* [Fehler: gib: der Name ";
  const std::string not_there = " kommt in der Tabelle nicht vor] in program Zeile: 7\n";
  const struct {
    const char* statement;
    std::string answer;
  } cases[] = {
      {"gib (LAND, S) m S := EINW ! ++", "X     30\nY      5"},
      {"gib (LAND, S, EINW) m S := ANT ! ++", "X     0.5 10\nX     1.5 20\nY     2.   5"},
      {"gib (LANDX, S) m S := EINW ! ++", missing + "LANDX" + not_there},
      {"gib (LAND, S, PZAHL) m S := EINW ! ++", "X     10 0.5\nX     20 1.5\nY      5 2."},
      {"gib (LAND, S, ZAHL) m S := EINW ! ++", "X     10 10\nX     20 20\nY      5  5"},
      {"gib (LAND, S, TEXT) m S := EINW ! ++", missing + "TEXT" + not_there},
      {"gib (LAND, EINW, STADT) m EINW := EINW ! ++1", "X     1     A\nX     1     B\nY     1     C"},
      {"gib (LAND, S, T) m S := EINW ! ++ T := ANT ! ++", "X     30 2.\nY      5 2."},
      {"gib (LAND, S, Q) m S := EINW ! ++", missing + "Q" + not_there},
      // The decimals of ANT are computed away: their type name goes with them.
      {"gib (LAND, ANT, PZAHL) m ANT := EINW ! ++", missing + "PZAHL" + not_there},
  };
  for (const bool off : {false, true}) {
    // The optional holds the guard for one pass of the outer loop. The first pass leaves it empty
    // and runs with the fast ways on; the second switches them off until the guard is destroyed at
    // the end of the pass.
    std::optional<Fast_ways::switched_off> ways;
    if (off) ways.emplace();
    for (const auto& c : cases) {
      const tab_run r = run_tab(table + c.statement + "\n");
      EXPECT_EQ(r.console, "") << c.statement;
      EXPECT_EQ(r.data, c.answer) << c.statement << (off ? " (ways off)" : "");
    }
  }
}

// ------------------------------------------- statements without program text

struct Run_result {
  Tabment value;
  Runvelk::trace_list trace;
};

// Runs a statement built by hand. The start table is given both to the environment and to the run
// as its current value, and a fresh environment per call keeps variables and functions of one call
// out of the next. The trace stays in the result for callers that ask for it.
Run_result run_tree(const tree_com& s, const Tabment& start = Empty_t, bool trace = false) {
  Run_result r;
  const env e = Runvelk::toplevel_env(std::nullopt, start);
  r.value = Runvelk::run(trace, r.trace, e, s, start, std::nullopt).second;
  return r;
}


// Of these conditions, si and the true comparison choose the then-branch. The number 1, the text
// "si" and the collection {si} are not errors but count as not true. With no else-branch, a
// condition that does not hold leaves the current value, here 9, unchanged.
TEST_F(Runner, ConditionsHoldOnlyForTrue) {
  const struct {
    std::string cond;
    int64_t branch;
  } cases[] = {{"si", 1}, {"1", 2}, {"\"si\"", 2}, {"{si}", 2}, {"1 < 2", 1}, {"2 < 1", 2}};
  for (const auto& c : cases) {
    const tree_com with_else = TCIf(tc_if_r{1, expr_of(c.cond), TCExpr(2, C(I(1))), TCExpr(3, C(I(2)))});
    EXPECT_EQ(show(run_tree(with_else).value), show(I(c.branch))) << c.cond;
    const tree_com without = TCIf(tc_if_r{1, expr_of(c.cond), TCExpr(2, C(I(1))), std::nullopt});
    EXPECT_EQ(show(run_tree(without, I(9)).value), show(I(c.branch == 1 ? 1 : 9))) << c.cond;
  }
}

TEST_F(Runner, LoopsRunUntilTheConditionFails) {
  // while the current value is below 5, add 2
  const tree_com w = TCWhile(tc_while_r{1, expr_of("TABMENT < 5"), TCOper2(2, C(I(2)), Op2_plus)});
  // The values are 0, 2, 4, 6. The loop ends with 6, the first value for which the condition
  // fails, and not with the last one that passed it.
  EXPECT_EQ(show(run_tree(w, I(0)).value), show(I(6)));
  // for: start 1; while below 20: double, then add 1
  const tree_com f = TCFor(tc_for_r{1, TCExpr(1, C(I(1))), expr_of("TABMENT < 20"),
                                    TCOper2(1, C(I(1)), Op2_plus), TCOper2(1, C(I(2)), Op2_mult)});
  // The values after each round are 3, 7, 15, 31. The body, given last, doubles before the step,
  // given before it, adds 1. The other way round would give 4, 10, 22, so the result also checks
  // the order.
  EXPECT_EQ(show(run_tree(f).value), show(I(31)));
}

TEST_F(Runner, BlocksTraceEveryNestedEvaluation) {
  const tree_com b = TCBlock(4, {TCExpr(5, C(I(1))), TCExpr(6, C(S("x y")))});
  const Run_result r = run_tree(b, Empty_t, true);
  ASSERT_EQ(r.trace.size(), 5u);
  const std::vector<int64_t> lines{4, 4, 4, 6, 5};  // newest first
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(r.trace[i].second, lines[i]) << i;
  EXPECT_EQ(Types_print::str_of_dtd(r.trace[0].first), Types_print::str_of_dtd(Scheme_util::dtd_t(S("x y"))));

  const Run_result empty = run_tree(TCBlock(1, {}), I(3), true);
  EXPECT_EQ(show(empty.value), show(I(3)));
  EXPECT_EQ(empty.trace.size(), 1u);
}

TEST_F(Runner, StatementsOfOtherUnits) {
  const Tabment t = Tuple_t({Tag0("A", I(1)), Tag0("B", I(2))});
  // A tag statement wraps the current value, but the base type name ZAHL leaves the number 1
  // untagged.
  EXPECT_EQ(show(run_tree(TCTag0(tc_tag0_r{1, "X"}), I(1)).value), show(Tag0("X", I(1))));
  EXPECT_EQ(show(run_tree(TCTag0(tc_tag0_r{1, "ZAHL"}), I(1)).value), show(I(1)));
  EXPECT_EQ(show(run_tree(TC(tc_r{1, [](const Tabment& x) { return Tag0("T", x); }}), I(1)).value),
            show(Tag0("T", I(1))));
  EXPECT_EQ(show(run_tree(TCDummy(1), I(4)).value), show(I(4)));
  // The sum by ZAHL looks inside the tags: the 1 under A and the 2 under B give 3.
  EXPECT_EQ(show(run_tree(TCSum3(1, C(W("ZAHL"))), t).value), show(I(3)));

  // Joins message and line into one text, so that a single comparison checks both.
  const auto message = [&](const tree_com& s) {
    return test_builders::failure_as<Runvelk::Run_error>(
        [&] { run_tree(s, t); },
        [](const Runvelk::Run_error& x) { return x.message + " @" + std::to_string(x.line); },
        std::string("no failure"));
  };
  EXPECT_EQ(message(TCRecExt(tc_recext_r{3, {"A"}, C(I(1)), C(I(1)), {}, false})), "Fehler: bitte at benutzen 1 @3");
  EXPECT_EQ(message(TCRecExtOnr(tc_recext_r{4, {"A"}, C(I(1)), C(I(1)), {}, false})),
            "Fehler: bitte at benutzen 3 @4");
  EXPECT_EQ(message(TCRecExtOnr(tc_recext_r{4, {}, C(I(1)), C(I(1)), {"A"}, false})), "Failure hd @4");
  // a failure in a loop body carries the body statement's line
  const tree_com loop = TCWhile(tc_while_r{1, C(B(true)), TCExpr(2, expr_of("$ NOPE"))});
  // The line is 2, that of the body, and not 1, that of the loop around it.
  EXPECT_EQ(message(loop), "wahrscheinlich falscher Spaltenname (runvelk) @2");
}

TEST_F(Runner, SelectionChecksTheNamesOfItsCondition) {
  const Tabment t = Coll_t(Set, Inj("A"), One_c(Tag0("A", I(1))));
  const auto message = [&](const std::string& program) {
    return test_builders::failure_as<Runvelk::Run_error>(
        [&] { run_tree(first_statement(program), t); },
        [](const Runvelk::Run_error& x) { return x.message; }, std::string("no failure"));
  };
  // Both Q and R are unknown, and the message names the first of them.
  EXPECT_EQ(message("sel Q < 3 & R < 2"), "Fehler: Q kommt nicht in dem aktuellen Tabment vor");
  EXPECT_EQ(message("sel BOOL"), "Fehler: BOOL kommt nicht in dem aktuellen Tabment vor");
  // These two ask just that the name check raises no objection. A is a column, and ZAHL is
  // accepted as the type of the number in it, whereas BOOL above is refused because the table
  // holds no truth value.
  EXPECT_NE(message("sel A < 3"), "Fehler: A kommt nicht in dem aktuellen Tabment vor");
  EXPECT_NE(message("sel ZAHL < 3"), "Fehler: ZAHL kommt nicht in dem aktuellen Tabment vor");
  // Names come from the collections within the tuple. B is a tag outside a collection and is left
  // out, while C counts although its list is empty, so the name is taken from the scheme and not
  // from an element.
  EXPECT_EQ(Selection::erstenamen(Tuple_t({t, Tag0("B", I(1)), Coll_t(List, Inj("C"), Empty_c)})),
            (std::vector<std::string>{"A", "C"}));
}

TEST_F(Runner, RunErrorsNameTheInnermostStatement) {
  const tree_com program = TCBlock(0, {TCExpr(1, C(I(1))), TCExpr(2, C(I(2))),
                                       TC(tc_r{3, [](const Tabment&) -> Tabment { throw Fehler("Tabelle leer"); }}),
                                       TCExpr(4, C(I(4)))});
  const Runvelk::Run_error x = test_builders::failure_as<Runvelk::Run_error>(
      [&] { Runvelk::run_public(std::nullopt, program, Empty_t); },
      [](const Runvelk::Run_error& r) { return r; },
      Runvelk::Run_error("no failure", 0, "no failure"));
  EXPECT_EQ(x.context, "program");
  EXPECT_EQ(x.line, 3);
  EXPECT_EQ(x.message, "Fehler: Tabelle leer");
  // in a function body: the function's name and the body statement's line
  EXPECT_EQ(Runvelk::run_string("tab", 100, "both", "defop myop.f = begin\n  1\n  2 myop.nope\nend\n1 myop.f\n"),
            "* [Fehler: function .NOPE not defined] in .F Zeile: 3\n");
}

// The answer of a run says what it is: the caller never reads it back from
// the text, which stays the driver's own.
TEST_F(Runner, AnswersCarryTheirKindAndLine) {
  using kind = Runvelk::answer_kind;
  const struct {
    const char* form;
    const char* program;
    kind k;
    int64_t line;
    const char* text;
  } cases[] = {
      {"json", "\"* nope\"\n", kind::result, 0, "\n\n\"* nope\""},
      {"tab", "1\n2 +\n", kind::syntax_error, 2, "* Syntaktischer Fehler (Zeile 2, Position 3): \"\n\"\n"},
      {"tab", "1\n\n2 myop.nope\n", kind::run_error, 3, "* [Fehler: function .NOPE not defined] in program Zeile: 3\n"},
      {"nosuch", "1\n", kind::failure, 0, "VelkFehler: \"Ausgabefehler2: unbekanter Dateityp\"\n"},
  };
  for (const auto& c : cases) {
    Runvelk::run_answer r =
        Runvelk::run_string_to(Answer::sink(), c.form, 100, "no", [&c] { return std::string(c.program); });
    EXPECT_EQ(r.kind, c.k) << c.program;
    EXPECT_EQ(r.failed(), c.k != kind::result) << c.program;
    EXPECT_EQ(r.line, c.line) << c.program;
    // The move gives the answer away, so its text is taken after kind, failed and line were
    // checked. The next line demands the same text from run_string, the way that returns a plain
    // string.
    EXPECT_EQ(std::move(r.answer).text(), c.text) << c.program;
    EXPECT_EQ(Runvelk::run_string(c.form, 100, "no", c.program), c.text) << c.program;
  }

  // A stop while the program text is made (a large request body) is the
  // run's answer too.
  on_worker_stack([] {
    const Run_limits::Scope run;
    Runvelk::run_answer r = Runvelk::run_string_to(Answer::sink(), "tab", 100, "no", []() -> std::string {
      throw Run_limits::Stopped(Run_limits::stop_kind::client_gone);
    });
    EXPECT_EQ(r.kind, kind::stopped);
    EXPECT_EQ(r.line, 0);
    EXPECT_EQ(std::move(r.answer).text(), "* [run stopped: the client has closed the connection]\n");
  });
}

// Under debug the failure is not translated, so the answer is the driver's "VelkFehler" line with
// the bare text. It lacks the context and the line that a normal run adds, as in "* [Fehler:
// function .G not defined] in program Zeile: 1".
TEST_F(Runner, DebugSwitchLetsFailuresReachTheDriver) {
  const Debug_on debug;
  Trace::flush();
  testing::internal::CaptureStdout();
  const std::string answer = Runvelk::run_string("tab", 100, "both", "1 myop.f\n");
  Trace::flush();
  // Called to end the capture; the console text of the debug run is not checked.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(answer, "VelkFehler: \"function .F not defined\"\n");
}

TEST_F(Runner, VerboseDebugWritesEveryNestedEvaluation) {
  const bool saved = Util::debug_verbose;
  Util::debug_verbose = true;
  Trace::flush();
  testing::internal::CaptureStdout();
  run_tree(TCBlock(1, {TCExpr(1, C(I(1))), TCExpr(2, C(I(2)))}));
  Trace::flush();
  const std::string out = testing::internal::GetCapturedStdout();
  Util::debug_verbose = saved;
  size_t separators = 0;
  // The search goes on one character after the last hit and not behind it, so two separators that
  // share a newline between them are both counted.
  for (size_t at = out.find("\n----------------------------------\n"); at != std::string::npos;
       at = out.find("\n----------------------------------\n", at + 1))
    ++separators;
  // The same five evaluations as in the trace of a block of two statements: the two statements and
  // three steps of the block. Here they are written although run_tree passes false for the trace.
  EXPECT_EQ(separators, 5u);
}

TEST_F(Runner, FunctionsSeeTheCallersVariablesAndWriteOnlyGlobals) {
  const env e = Runvelk::toplevel_env(std::nullopt, Empty_t);
  (*e.vars)["X"] = I(1);
  // The body sets its own X to 2 and then copies X into the global G. G ending up as 2 shows that
  // the body read its local X, while the caller's X stays 1. The function defined inside the body
  // and the name G do not appear among the caller's functions and variables.
  const tree_com body = TCBlock(1, {TCSetVar(tc_setvar_r{1, "X", false, C(I(2))}),
                                    TCSetVar(tc_setvar_r{2, "G", true, expr_of("$ X")}),
                                    TCDefop(tc_defop_r{3, ".INNER", {}, TCDummy(3)})});
  (*e.funs)[".F"] = user_fun{{"A"}, body};
  Runvelk::run_infun(".F", e, Tuple_t({I(1), I(2)}));
  EXPECT_EQ(show(e.vars->at("X")), show(I(1)));
  EXPECT_EQ(show(e.global->globals->at("G")), show(I(2)));
  EXPECT_EQ(e.funs->count(".INNER"), 0u);
  EXPECT_EQ(e.vars->count("G"), 0u);
}

TEST_F(Runner, IncludesAreParsedOncePerRunAndAddNoTrace) {
  const test_builders::Scratch_dir tmp;
  // The stream is a temporary, so the file is written out and closed at the end of this statement,
  // before the include reads it.
  std::ofstream("inc.velk") << "$ L := 1\r\ndefop myop.h = 2\r\n";
  const env e = Runvelk::toplevel_env(std::nullopt, Empty_t);
  const tree_com program = TCBlock(1, {TCInclude(1, C(S("inc.velk"))), TCInclude(2, C(W("inc.velk")))});
  Runvelk::trace_list tl;
  Runvelk::run(true, tl, e, program, I(5), std::nullopt);
  // One include gives the name as a string and the other as a word; both lead to the same single
  // entry.
  EXPECT_EQ(e.global->includes->size(), 1u);
  EXPECT_EQ(e.funs->count(".H"), 1u);  // functions of the include stay
  EXPECT_EQ(e.vars->count("L"), 0u);   // its local variables do not
  EXPECT_EQ(tl.size(), 5u);  // the two include statements and the block chain only
  // a file changed during the run is read again
  std::ofstream("inc.velk") << "$ L := 2\n";
  // The time is moved forward by hand, because a rewrite right after the first write could leave
  // the same time stamp and the change would go unnoticed.
  std::filesystem::last_write_time("inc.velk", std::filesystem::last_write_time("inc.velk") +
                                                   std::chrono::seconds(5));
  // The environment of the first run is used again, so its stored include is still there. The
  // changed text adds a second entry beside it.
  Runvelk::run(false, tl, e, TCInclude(3, C(S("inc.velk"))), I(5), std::nullopt);
  EXPECT_EQ(e.global->includes->size(), 2u);
  // the next run parses the file again
  EXPECT_EQ(Runvelk::toplevel_env(std::nullopt, Empty_t).global->includes->size(), 0u);
}

// ------------------------------------------------------ whole programs

TEST_F(Runner, RunawayRecursionEndsWithStackoverflow) {
  std::string answer;
  on_worker_stack([&] { answer = Runvelk::run_string("tab", 100, "both", "defop myop.f = TABMENT myop.f\n1 myop.f\n"); });
  EXPECT_EQ(answer, "* [Stackoverflow] in .F Zeile: 1\n");
  // the next run is not affected
  EXPECT_EQ(Runvelk::run_string("tab", 100, "both", "<>\n"), Runvelk::print_tbt("tab", 100, "both", expr_of("<>").as<c_r>().tbt));
}

TEST_F(Runner, RunsDoNotShareTheirEnvironment) {
  EXPECT_NE(Runvelk::run_string("tab", 100, "both", "$ X := 5\ndefop myop.g = 1\n"), "");
  EXPECT_EQ(Runvelk::run_string("tab", 100, "both", "$ X\n"),
            "* [wahrscheinlich falscher Spaltenname (runvelk)] in program Zeile: 1\n");
  EXPECT_EQ(Runvelk::run_string("tab", 100, "both", "1 myop.g\n"),
            "* [Fehler: function .G not defined] in program Zeile: 1\n");
}

TEST_F(Runner, PublicRunsAddToTheTimingTotals) {
  // Tells whether the totals hold an entry for public runs; it does not count them.
  const auto count = [] {
    for (const auto& [label, seconds] : Util::timed_function_totals())
      if (label == "Runvelk.run (public)") return true;
    return false;
  };
  // The totals outlive a single run, so entries of earlier tests have to go first. The text "1 +"
  // fails in the parser and never reaches the timed run, so it must leave no entry; the valid
  // program then adds it.
  Util::clear_tft();
  Runvelk::run_string("tab", 100, "both", "1 +\n");
  EXPECT_FALSE(count());
  Runvelk::run_string("tab", 100, "both", "1\n");
  EXPECT_TRUE(count());
}

}  // namespace

// The Tabment that the program's last statement replaces is let go of after
// the answer, not on its way; one that an earlier statement replaces is let
// go of at once, as is everything inside nested blocks, so a long program
// holds no more than before.
TEST_F(Runner, WhatTheLastStatementReplacesIsFreedAfterTheAnswer) {
  constexpr int64_t n = 100000;  // numbers of the list, each a word of it at least
  // In the first program the last statement replaces the list, so it stays until the leftovers are
  // released. In the second, the replacing 0 is not the last statement, and in the third it stands
  // inside a block, so in both the list is gone by the time the answer is there.
  const struct {
    const char* program;
    bool kept;
  } cases[] = {
      {"1 .. 100000\n0\n", true},
      {"1 .. 100000\n0\n1\n", false},
      {"begin\n1 .. 100000\n0\nend\n", false},
  };
  for (const auto& c : cases) {
    // The run, its leftovers and its count of memory are the worker's own.
    on_worker_stack([&] {
      const Run_limits::Scope run;
      // Taken inside the scope and before the run, so that memory already held cancels out of the
      // differences below.
      const int64_t before = run.held_bytes();
      const std::string answer = Runvelk::run_string("csv", 100, "no", c.program);
      // An asterisk would mark a failure message, and the memory figures of a failed run would say
      // nothing.
      EXPECT_EQ(answer.find('*'), std::string::npos) << c.program << answer;
      const int64_t answered = run.held_bytes() - before;
      Runvelk::release_leftovers();
      // The bytes that release_leftovers gave back: what was held right after the answer minus
      // what is still held now. With at least 8 bytes a number, a kept list gives back 800000 or
      // more, above the bound of 700000; otherwise the amount has to stay below 400000.
      const int64_t freed = answered - (run.held_bytes() - before);
      if (c.kept)
        EXPECT_GT(freed, n * 7) << c.program;
      else
        EXPECT_LT(freed, n * 4) << c.program;
    });
  }
}

namespace {

// The answer of the program with each of its statements' tables also kept
// in a variable: no table is let go of before the program's end, and none
// is the only handle of a statement's table.
std::string with_tables_kept(const std::string& program) {
  std::string kept;
  size_t start = 0;
  int n = 0;
  while (start < program.size()) {
    const size_t end = program.find('\n', start);
    kept += program.substr(start, end - start) + "\n";
    if (program.compare(start, 5, "begin") != 0 && program.compare(start, 3, "end") != 0 &&
        program.compare(start, 6, "defop ") != 0)
      kept += "$ KEPT" + std::to_string(++n) + " := TABMENT\n";
    // A last line without a newline ends the loop here. Without the break, npos + 1 would wrap
    // round to 0 and the program would be copied again without end.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return kept;
}

}  // namespace

// A table that nothing reads after the statement it goes to (a file read
// once, a statement's table handed on by its block) is let go of row by
// row while the next table is made: a table kept in a variable, a file read
// twice, an extension that is tried again as optional once a value is
// missing after many rows, and the computed columns of gib answer as where
// every table is held to the end.
TEST_F(Runner, TablesLetGoOfEarlyAnswerAsTablesHeld) {
  const test_builders::Scratch_dir tmp;
  std::string rows = "<META!\nTABMENT ! A,B,C,W l\nA ! ZAHL\nB ! PZAHL\nC ! ZAHL\nW ! WORT\n!META>\nA    ,B     ,C  ,W  l\n\n";
  for (int i = 1; i <= 400; ++i) {
    char line[64];
    // Row 300 is the special one: its C is 3, while i % 7 + 4 gives 4 to 10 elsewhere. The divisor
    // C - 3 in the second program is therefore 0 for the first time after 299 good rows, when
    // earlier rows may already be gone. The fixed widths keep the cells under the column names of
    // the head.
    std::snprintf(line, sizeof line, "%-4d  %-5.2f  %-2d  w%d\n", i, (i % 300) * 0.25, i == 300 ? 3 : i % 7 + 4, i % 5);
    rows += line;
  }
  test_builders::write_file("f.tab", rows);
  const char* const programs[] = {
      "f.tab\nV := A * B\nT := V + C\nU := T * 2\nsel U > 10.0",
      "f.tab\nV := A * B\nX := V : (C - 3)\nY := V + 1\nsel A > 290",
      "f.tab\n$ S := TABMENT\nV := A * B\nT := V + 1\n$ S\nsel A < 4",
      "f.tab\nV := A * B\nf.tab\nT := A + C\nsel A < 4",
      "f.tab\nV := A * B\ngib (C, S, M) m S := V * 2 ! ++ M := A + B ! max",
      "begin\nf.tab\nV := A * B\nT := V + 1\nend\nsel T > 50.0",
  };
  for (const char* p : programs) {
    for (const bool ways : {true, false}) {
      const auto run = [&](const std::string& program) { return Runvelk::run_string("tab", 100, "both", program); };
      // The program runs as written, either with the fast ways or, through general_way, without
      // them. The variant that keeps its tables runs under the same setting, so the two answers
      // differ in nothing but how long tables are held.
      const std::string let_go = ways ? run(p) : test_builders::general_way([&] { return run(p); });
      const std::string held =
          ways ? run(with_tables_kept(p)) : test_builders::general_way([&] { return run(with_tables_kept(p)); });
      EXPECT_EQ(let_go, held) << p << (ways ? "" : " (every way off)");
      // Two runs that fail alike would pass the comparison above, so an error message in the
      // answer is ruled out separately.
      EXPECT_EQ(let_go.find("* ["), std::string::npos) << p << let_go;
    }
  }
}
