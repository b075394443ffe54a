// Expression engine tests: evaluation, operator tables, loading files by
// their ending, format tags and the helpers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "core/tab_oper/add.hpp"
#include "core/tab_oper/colnum.hpp"
#include "core/tab_oper/compare.hpp"
#include "core/tab_oper/seq.hpp"
#include "core/tab_oper/untag.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/types_print.hpp"
#include "core/scheme/path_expr.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/trace.hpp"
#include "expression/expression.hpp"
#include "expression/expression_load.hpp"
#include "io/tab/tab2tbt.hpp"
#include "parser/velk_parser.hpp"
#include "../scratch_dir.hpp"
#include "../test_builders.hpp"
#include "core/syntax/syntax_print.hpp"

namespace {

using namespace Types;
using namespace Syntax;
using Expression::val_ex;
using test_builders::quiet_kind_and_text_of_failure;

// The four one-letter builders each wrap a single value in an El_tab, so an expected result can be
// written as I(7) or B(true). The integer goes through Velk_int, not straight into the value.
Tabment I(int64_t n) { return El_tab(Int_v(Velk_int::big_int_of_int(n))); }
Tabment F(double x) { return El_tab(Float_v(x)); }
Tabment B(bool b) { return El_tab(Bool_v(b)); }
Tabment S(const std::string& s) { return El_tab(String_v(s)); }
// Builds a List whose scheme is ZAHL whatever the vector holds, also when it is empty. The clist
// carries the element count beside the elements, so the count is taken from the finished vector to
// keep both in step.
Tabment Ints(std::vector<int64_t> l) {
  std::vector<Tabment> els;
  for (const int64_t n : l) els.push_back(I(n));
  return Coll_t(List, Inj("ZAHL"), List_c(clist{static_cast<int64_t>(els.size()), els}));
}

// Most checks compare this printed form instead of the Tabments themselves: two values count as
// equal when they print alike, and a failed check shows both readably.
std::string text(const Tabment& t) { return Types_print::pptbt(t, true); }

// The expression of the first statement of a one-line program.
ex expr_of(const std::string& program) {
  // The added newline ends the statement for the parser. Only the first statement of the block is
  // used, and it has to be an expression; further statements would be ignored.
  const tree_com block = Velk_parser::parse_string(program + "\n");
  const tree_com first = block.as<tc_block_r>().body.at(0);
  return first.as<tc_ex_r>().expr;
}

// Lets a failure escape as an exception, unlike outcome, so it suits programs that are expected to
// succeed. Without an environment argument each call starts from a new one.
Tabment eval_program(const std::string& program, const env& e = env{}) {
  return val_ex(e, expr_of(program));
}

// What evaluation yields: the printed Tabment, or "kind: text" of its failure.
std::string outcome(const env& e, const ex& x) {
  // r is set inside the lambda and stays empty if evaluation throws. The helper answers "no
  // failure" when the lambda ends normally, and that text decides which of the two strings is
  // returned.
  std::string r;
  const std::string failure = quiet_kind_and_text_of_failure([&] { r = text(val_ex(e, x)); });
  return failure == "no failure" ? r : failure;
}

// Installs hooks for one test and puts the previous ones back afterwards.
class hooks_guard {
 public:
  // Copies the hooks as they are now, so the guard has to be created before the test assigns its
  // own; otherwise it would save and restore the test's hook.
  hooks_guard()
      : run_(Expression::velk_run_env_),
        infun_(Expression::velk_infun_) {}
  // Also runs when an exception leaves the test. The installed lambdas capture locals of the test
  // by reference, so a hook left in place would point to dead variables in later tests.
  ~hooks_guard() {
    Expression::velk_run_env_ = run_;
    Expression::velk_infun_ = infun_;
  }

 private:
  Expression::run_env_fn run_;
  Expression::infun_fn infun_;
};

// Runs a test inside a fresh temporary working directory.
class in_temp_dir : public test_builders::In_scratch_dir {};

// ---------------------------------------------------------------- evaluation

TEST(ValEx, ConstantProgramsEvaluate) {
  // Ranges include their end. "3 ... 9 ! 3" names start, end and step: 3, 3+3=6, 6+3=9.
  const std::vector<std::pair<std::string, Tabment>> cases{
      {"3 + 4", I(7)},
      {"3 .. 5", Ints({3, 4, 5})},
      {"2 = 2", B(true)},
      {"2 != 2", B(false)},
      {"1 != 2", B(true)},
      {"3 ... 9 ! 3", Ints({3, 6, 9})},
  };
  for (const auto& [program, want] : cases)
    EXPECT_EQ(text(eval_program(program)), text(want)) << program;
}

// There are two different empties: an Any collection without scheme or contents, and Empty_t. The
// second check makes sure they also print differently, since the other tests compare only text.
TEST(ValEx, EmptyExIsTheEmptyAnyCollection) {
  EXPECT_EQ(text(val_ex(env{}, Empty_ex)), text(Coll_t(Any, Empty_s, Empty_c)));
  EXPECT_NE(text(val_ex(env{}, Empty_ex)), text(Empty_t));
}

// The environment is empty, so these nodes must deliver the value they carry without a lookup: 5
// for v, 2 for pos, 7 for their sum. V_recext_ex is the exception: it carries 1 but yields
// Empty_t.
TEST(ValEx, PathNodesYieldTheirBoundValue) {
  const ex v = V_ex(v_r{Scheme_util::mpath_from_string("A"), I(5), 0});
  const ex pos = Pos_ex(pos_r{Scheme_util::mpath_from_string("A"), I(2)});
  const ex allsegs = Vallsegs_ex(vseg_r{{}, Ints({2, 1}), 0});
  EXPECT_EQ(text(val_ex(env{}, v)), text(I(5)));
  EXPECT_EQ(text(val_ex(env{}, pos)), text(I(2)));
  EXPECT_EQ(text(val_ex(env{}, Generic2_ex(v, pos, Op2_plus))), text(I(7)));
  EXPECT_EQ(text(val_ex(env{}, allsegs)), text(Ints({2, 1})));
  EXPECT_EQ(text(val_ex(env{}, V_recext_ex(path_cur_r{nullptr, I(1)}))), text(Empty_t));
}

TEST(ValEx, VariablesComeFromTheChosenMap) {
  // X is in both maps with different values, so the result shows which one was read: the flag
  // false selects vars, true selects globals. A name missing from the chosen map ends in
  // Not_found.
  env e;
  (*e.vars)["X"] = I(1);
  (*e.global->globals)["X"] = I(2);
  EXPECT_EQ(outcome(e, Temp_ex(false, "X")), text(I(1)));
  EXPECT_EQ(outcome(e, Temp_ex(true, "X")), text(I(2)));
  EXPECT_EQ(outcome(e, Temp_ex(false, "Y")), "Not_found: Not_found");
}

// Depends on no earlier test having left a hook behind, which is why the tests that install one
// hold a hooks_guard. The two expected positions differ because each hook has its own failing
// default.
TEST(ValEx, HooksFailBeforeInstallation) {
  const env e;
  const ex nest = Nest_ex(TCDummy(1));
  const ex call = Velk_infun_ex(infun_r{"f", C_ex(I(1))});
  EXPECT_EQ(outcome(e, nest),
            "Assert_failure: \"expression/expression\", line 19, column 39");
  EXPECT_EQ(outcome(e, call),
            "Assert_failure: \"expression/expression\", line 25, column 37");
}

TEST(ValEx, SecondOperandRunsFirstAndNestRunsOnEmpty) {
  const hooks_guard guard;
  std::vector<std::string> calls;
  // Records the name and hands the argument back, so f yields 1 and g yields 2 in the sum below.
  Expression::velk_infun_ = [&calls](const std::string& name, const env&, const Tabment& arg) {
    calls.push_back(name);
    return arg;
  };
  // Starts at 99 so that the final check can tell a hook that received Empty_t from one that was
  // not called.
  Tabment nest_input = I(99);
  Expression::velk_run_env_ = [&nest_input](const env&, const tree_com&, const Tabment& t) {
    nest_input = t;
    return I(40);
  };
  const ex f = Velk_infun_ex(infun_r{"f", C_ex(I(1))});
  const ex g = Velk_infun_ex(infun_r{"g", C_ex(I(2))});
  const ex nest = Nest_ex(TCDummy(1));
  // Adds 1 from f to the inner sum of 2 from g and 40 from the nested program, giving 43. The
  // inner sum is the second operand and is evaluated before f.
  EXPECT_EQ(text(val_ex(env{}, Generic2_ex(f, Generic2_ex(g, nest, Op2_plus), Op2_plus))),
            text(I(43)));
  // Only function calls are recorded, so this fixes g before f but says nothing about the order of
  // g and the nested program.
  EXPECT_EQ(calls, (std::vector<std::string>{"g", "f"}));
  EXPECT_EQ(text(nest_input), text(Empty_t));
}

TEST(ValEx, RunawayRecursionEndsTheStatement) {
  const hooks_guard guard;
  const ex call = Velk_infun_ex(infun_r{"f", C_ex(I(1))});
  // The hook evaluates the very call that invoked it, so the recursion has no end of its own and
  // must be stopped by val_ex with a Stack_overflow exception.
  Expression::velk_infun_ = [&call](const std::string&, const env& e, const Tabment&) {
    return val_ex(e, call);
  };
  // The runaway call is made twice, followed by an ordinary sum: after the failure has unwound,
  // evaluation has to work again from a normal state, or 1 + 1 would fail too.
  for (int round = 0; round < 2; ++round)
    EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { val_ex(env{}, call); }), "val_ex");
  EXPECT_EQ(text(eval_program("1 + 1")), text(I(2)));
}

TEST(ValEx, NumberedRanges) {
  // The three operands are start, end and step, in that order: from 1 to 3 by 1.
  EXPECT_EQ(text(val_ex(env{}, To_ex(ex3_r{C_ex(I(1)), C_ex(I(3)), C_ex(I(1))}))),
            text(Ints({1, 2, 3})));
  // A decimal range whose last step meets the end up to rounding keeps it.
  const Tabment r = val_ex(
      env{}, Name_to_ex(name_ex3_r{"", C_ex(F(0.0)), C_ex(F(1.0)), C_ex(F(0.1))}));
  // Both ends count, so ten steps of 0.1 between 0.0 and 1.0 make eleven elements. Only the length
  // is checked, not the rounded values.
  EXPECT_EQ(Cmp_tab::tabc_len(r.coll_contents()), 11);
}

// ----------------------------------------------------------- files and cache

TEST(Files, CachedFilesAreNeverReadAgain) {
  // The cache is keyed by the file name as the expression gives it. No such file is created, so
  // the 7 can only come from the map.
  env e;
  (*e.global->files)["gone.tab"] = I(7);
  EXPECT_EQ(outcome(e, File_ex("gone.tab")), text(I(7)));
}

TEST(Files, NumberedSeries) {
  env e;
  // The cached names run from d1.tab to d12.tab without leading zeros, and each value equals its
  // number, so a resulting tuple shows which entries were used and in what order.
  for (int k = 1; k <= 12; ++k)
    (*e.global->files)["d" + std::to_string(k) + ".tab"] = I(k);
  // Padding matters: d01 to d03 asks for d01.tab, which is not cached, while d01 to d12 finds
  // d1.tab to d12.tab. A series that runs backwards, d10 to d9, yields Empty_t. Endings other than
  // .tab fail here even with plain numbers.
  const std::vector<std::pair<std::pair<std::string, std::string>, std::string>> cases{
      {{"d10.tab", "d12.tab"}, text(Tuple_t({I(10), I(11), I(12)}))},
      {{"d1.tab", "d3.tab"}, text(Tuple_t({I(1), I(2), I(3)}))},
      {{"d01.tab", "d03.tab"}, "Sys_error: d01.tab: No such file or directory"},
      {{"d01.tab", "d12.tab"},
       text(Tuple_t({I(1), I(2), I(3), I(4), I(5), I(6), I(7), I(8), I(9), I(10), I(11), I(12)}))},
      {{"d4.tab", "d4x.tab"}, "Failure: int_of_string"},
      {{"d10.tab", "d9.tab"}, text(Empty_t)},
      {{"d1.tab", "d1.tab"}, "Invalid_argument: index out of bounds"},
      {{"d1.tab", "d12.tab"}, "Failure: int_of_string"},
      {{"d1.json", "d3.json"}, "Failure: int_of_string"},
  };
  for (const auto& [names, want] : cases)
    EXPECT_EQ(outcome(e, Files_ex(names.first, names.second)), want)
        << names.first << " ,.., " << names.second;
}

TEST_F(in_temp_dir, SeriesReadsEachFileOnceAndUpperCasesNames) {
  // Each file holds one column A with the file's own number, so the values in the printed tuple
  // identify their file.
  for (int k = 10; k <= 12; ++k)
    write("d" + std::to_string(k) + ".tab", "A\n" + std::to_string(k) + "\n");
  env e;
  const ex series = expr_of("d10.tab ,.., d12.tab");
  // This first evaluation reads from disk and fills the cache of e, which the loop below then
  // inspects.
  const std::string first = text(val_ex(e, series));
  for (const char* n : {"d10.tab", "d11.tab", "d12.tab"}) {
    // The entry must exist before its file is deleted; ASSERT stops the test here, since the
    // second evaluation would otherwise fail for a less obvious reason.
    ASSERT_EQ(e.global->files->count(n), 1u) << n;
    std::filesystem::remove(n);
  }
  // The tag is the file name without its ending, in upper case. The numbers placed directly in the
  // cache in NumberedSeries come back untagged, so the tag belongs to loading, not to the series.
  EXPECT_EQ(first, "Tuple_t [   Tag0 (\"D10\",      El_tab (Int_v (10))   );   Tag0 (\"D11\",      El_tab (Int_v (11))   );   Tag0 (\"D12\",      El_tab (Int_v (12))   )]");
  // With the files gone, the same result can only come from the cache of e. The new environment
  // below has no such entries and therefore fails on d10.tab.
  EXPECT_EQ(text(val_ex(e, series)), first);
  EXPECT_EQ(outcome(env{}, series), "Sys_error: d10.tab: No such file or directory");
}

TEST(Files, NamesOutsideTheWorkingDirectoryAreRefused) {
  // Covers an absolute path, a direct step upwards, a path that goes down once but up twice, and
  // an embedded NUL. The explicit length 7 keeps the NUL and what follows; without it the string
  // would end after "a".
  const std::vector<std::string> names{"/etc/passwd.txt", "../x.tab", "a/../../x.tab",
                                       std::string("a\0b.tab", 7)};
  for (const std::string& name : names) {
    std::string shown = name;  // a NUL is named as '?'
    std::replace(shown.begin(), shown.end(), '\0', '?');
    EXPECT_EQ(outcome(env{}, File_ex(name)),
              "Types.Fehler: <load_file_by_name>{expression} file name not allowed: " + shown)
        << name;
  }
}

// ------------------------------------------------------------------ loading

TEST(Load, ReaderByEnding) {
  using Expression::reader_kind;
  // Letter case does not matter, and neither does a dot: "mytab" counts as Tab by its last three
  // letters. The longer endings tabh and hsqh are kept apart from tab and hsq.
  const std::vector<std::pair<std::string, reader_kind>> cases{
      {"DATA.TAB", reader_kind::Tab},  {"data.Tab", reader_kind::Tab},
      {"mytab", reader_kind::Tab},     {"data.tabh", reader_kind::Tabh},
      {"x.hsq", reader_kind::Hsq},     {"x.HSQH", reader_kind::Hsqh},
      {"x.txt", reader_kind::Txt},     {"x.csv", reader_kind::Csv},
      {"x.xml", reader_kind::Xml},     {"x.ment", reader_kind::Ment},
      {"x.jpg", reader_kind::Jpg},     {"x.json", reader_kind::Json},
      {"x.rel", reader_kind::Rel},     {"x.qry", reader_kind::Qry},
  };
  for (const auto& [name, want] : cases)
    EXPECT_EQ(Expression::reader_of(name, "load_file_by_name"), want) << name;
}

TEST(Load, EndingsWithoutReader) {
  const auto by_name = [](const std::string& n) {
    return quiet_kind_and_text_of_failure([&] { Expression::load_file_by_name(n); });
  };
  const auto by_content = [](const std::string& n) {
    return quiet_kind_and_text_of_failure([&] { Expression::load_file_by_content(n, "x"); });
  };
  // The message quotes the last four characters of the name, so x.jpeg is reported as "jpeg"
  // without a dot but a.xls as ".xls" with one.
  const std::string unknown = "Types.Fehler: <load_file_by_name>{expression} unknown file extension: ";
  EXPECT_EQ(by_name("x.jpeg"), unknown + "jpeg");
  EXPECT_EQ(by_name("a.xls"), unknown + ".xls");
  EXPECT_EQ(by_content("a.xls"),
            "Types.Fehler: <load_file_by_content>{expression} unknown file extension: .xls");
  // The ending is cut from the name by length, so names shorter than four characters fail in the
  // substring call before any reader is chosen, even "pdf".
  EXPECT_EQ(by_name("ab"), "Invalid_argument: String.sub / Bytes.sub");
  EXPECT_EQ(by_name("pdf"), "Invalid_argument: String.sub / Bytes.sub");
  // Loading .rel by content is a failure, whereas loading it by name only warns and yields
  // Empty_t.
  EXPECT_EQ(by_content("x.rel"), "Types.Fehler: x.rel: <load_file_by_content> Doesn't support .rel-Files.");
  // .csv and .json have their readers: a missing file is the reader's failure.
  EXPECT_EQ(by_name("x.csv"), "Sys_error: x.csv: No such file or directory");
  EXPECT_EQ(by_name("x.json"), "Sys_error: x.json: No such file or directory");
}

TEST(Load, AFailureOfAContentNamesItsFile) {
  const auto by_content = [](const std::string& n, const std::string& content) {
    return quiet_kind_and_text_of_failure([&] { Expression::load_file_by_content(n, content); });
  };
  // A refusal at a line, and a failure of no line.
  EXPECT_EQ(by_content("k.tab", "\nA,B\n1 x\n2 y\n"),
            "Types.Fehler: k.tab, Zeile 2: die Schemazeile \"A,B\" beschreibt genau eine Zeile, die Tabelle hat aber 2 "
            "(tab lesen)");
  EXPECT_EQ(by_content("k.tab", "A l l\n"),
            "Types.Fehler: k.tab: Das Tabment enthaelt eine Kollektion von einer Kollektion z.B. (Xl l) \n und kann "
            "deswegen noch nicht ausgewertet werden");
}

TEST(Load, DatabaseEndingsWarnAndYieldEmpty) {
  // Empties the queue before capturing starts, so that messages from earlier tests do not end up
  // in the captured text.
  Trace::flush();
  testing::internal::CaptureStderr();
  // No x.rel is created: the ending alone decides, and the missing file causes no failure.
  const Tabment t = Expression::load_file_by_name("x.rel");
  Trace::flush();  // the warning goes through the console queue
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(text(t), text(Empty_t));
  EXPECT_EQ(err,
            "[WARNING] Tabment conversion from .rel-file not supported in vDB version. Returning "
            "Empty_t instead.\n");
}

// A file's table whose tag, from the file's name, is also a name inside
// it, or a base type name, keeps both: its tag gets "_".
TEST_F(in_temp_dir, TableTaggedLikeItsColumnKeepsBoth) {
  write("city.csv", "city;n\nRom;1\n");
  write("text.csv", "text;n\nx;1\n");
  // The columns are a and b, so the clash here is only with the base type name ZAHL. In text.csv
  // both clashes occur together, with a column and a type of that name, and the tag gets two
  // underscores.
  write("zahl.csv", "a;b\nx;1\n");
  write("city.tab", "<META!\nTABMENT ! CITY,N l\nCITY ! WORT\nN ! ZAHL\n!META>\nCITY ,N l\n\nRom   1\n");
  write("city.xml", "<!DOCTYPE r [<!ELEMENT r (city*)><!ELEMENT city (#PCDATA)>]><r><city>Rom</city></r>");
  write("city.json", R"({"city": [{"city": "Rom"}]})");
  // The counterexample: CITIES is neither a column nor a type name, so the tag stays without an
  // underscore.
  write("cities.csv", "city;n\nRom;1\n");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"city.csv", "CITY_"}, {"text.csv", "TEXT__"}, {"zahl.csv", "ZAHL_"}, {"city.tab", "city_"},
      {"city.xml", "city_"}, {"city.json", "CITY_"}, {"cities.csv", "CITIES"},
  };
  for (const auto& [file, tag] : cases) {
    const Tabment t = Expression::load_file_by_name(file);
    // Checked with ASSERT because reading tag_name below presupposes a Tag0.
    ASSERT_EQ(t.kind(), tbt_kind::Tag0) << file;
    EXPECT_EQ(t.tag_name(), tag) << file;
  }
}

TEST(Load, ContentGoesToTheReaderOfTheEnding) {
  // The expected value comes from calling the reader directly, so this checks which reader is
  // chosen and not how it parses. The upper-case ending must lead to the same reader.
  EXPECT_EQ(text(Expression::load_file_by_content("x.TAB", "A\n1\n")),
            text(Tab2tbt::tab2tbt_t("", "A\n1\n", false)));
  EXPECT_EQ(text(Expression::load_file_by_content("x.txt", "eins\nzwei\n")),
            text(Tab2tbt::txt2tbt("", "eins\nzwei\n")));
}

// ------------------------------------------------------------ operator tables

TEST(Opers, OwnOperators) {
  using Expression::apply_oper1;
  using Expression::apply_oper2;
  EXPECT_EQ(text(apply_oper2(Op2_bis, I(3), I(5))), text(Ints({3, 4, 5})));
  // With a text as second operand the sequence starting at 3 runs to 10. Op1_avgagg below hands
  // its list back unchanged.
  EXPECT_EQ(text(apply_oper2(Op2_biscond, I(3), S("egal"))), text(Ints({3, 4, 5, 6, 7, 8, 9, 10})));
  EXPECT_EQ(text(apply_oper1(Op1_avgagg, Ints({1, 2}))), text(Ints({1, 2})));
  // Equality that yields no single truth value counts as "not equal".
  EXPECT_EQ(text(apply_oper2(Op2_ne, Ints({1, 2}), Ints({1, 2}))), text(B(false)));
  // Each entry holds the two inputs, then the expected implication and equivalence. They differ
  // only for false and true: the implication holds, the equivalence does not.
  const std::vector<std::pair<std::pair<bool, bool>, std::pair<bool, bool>>> logic{
      {{true, true}, {true, true}},
      {{true, false}, {false, false}},
      {{false, true}, {true, false}},
      {{false, false}, {true, true}},
  };
  for (const auto& [in, want] : logic) {
    EXPECT_EQ(text(apply_oper2(Op2_impli, B(in.first), B(in.second))), text(B(want.first)));
    EXPECT_EQ(text(apply_oper2(Op2_equi, B(in.first), B(in.second))), text(B(want.second)));
  }
  // The second operand is a pair of end and step: from 1 to 7 by 3 gives 1, 4, 7.
  EXPECT_EQ(text(apply_oper2(Op3_bisschritt, I(1), Tuple_t({I(7), I(3)}))), text(Ints({1, 4, 7})));
}

TEST(Opers, ThreeOperandOwnOperatorsRefuseOtherSecondOperands) {
  // These operators take their second and third operand packed as a pair, so a triple is refused.
  const Tabment three = Tuple_t({I(1), I(2), I(3)});
  const std::vector<std::pair<oper2, std::string>> cases{
      {Op3_bisschritt, "Op3_..."}, {Op3_zufall, "Op3_..x"}, {Op3_ebm, "Op3_ebm"}, {Op3_mbe, "Op3_mbe"}};
  for (const auto& [op, msg] : cases) {
    // Op3_zufall fails without printing; the other three first print both operands. The expected
    // text uses pptbt without its second argument, unlike the text helper.
    const std::string printed =
        op == Op3_zufall ? "" : "y1:" + Types_print::pptbt(I(1)) + "\ny2:" + Types_print::pptbt(three) + "\n";
    EXPECT_EQ(test_builders::printed_failure([&] { Expression::apply_oper2(op, I(1), three); }),
              (test_builders::Printed_failure{msg, printed}));
  }
}

TEST(Opers, RefusedAndMissingOperators) {
  const auto fails = [](auto f) { return quiet_kind_and_text_of_failure(f); };
  // Here the lookup itself throws, so the returned function is never needed.
  for (const oper1_c c : {Op1_undefined, Op1_red_s, Op1_scheme_s})
    EXPECT_EQ(fails([c] { Expression::oper1fun(c); }), "Types.Fehler: Op1_.. nicht definiert");
  for (const oper2 o : {Op2_then, Op2_tag})
    EXPECT_EQ(fails([o] { Expression::oper2fun(o); }), "Types.Fehler: oper2fun **");
  // A user-written operator name has no function: it fails, naming itself,
  // instead of yielding its message as if it were a value.
  const auto user_op = Expression::oper1fun(Funname("tuwas"));
  // For a user-written name the lookup succeeds and only the call fails, which is why user_op is
  // fetched outside the checked lambda.
  EXPECT_EQ(fails([&] { user_op(I(1)); }),
            "Types.Fehler: das ist ein Fehler:tuwas sollte ausgefuehrt werden");
}

TEST(Opers, LookedUpFunctionsAgreeWithDirectApplication) {
  EXPECT_EQ(text(Expression::oper2fun(Op2_plus)(I(2), I(3))), text(I(5)));
  EXPECT_EQ(text(Expression::oper1fun(Op1_sum)(Ints({1, 2, 3}))), text(I(6)));
}

TEST(Opers, ResultTypes) {
  EXPECT_TRUE(Expression::bool_op1(Op1_isempty));
  EXPECT_FALSE(Expression::bool_op1(Op1_sum));
  // A user-written name does not count as Boolean, even if it reads like a built-in operator.
  EXPECT_FALSE(Expression::bool_op1(Funname("not")));
  EXPECT_TRUE(Expression::bool_op2(Op3_inside));
  EXPECT_FALSE(Expression::bool_op2(Op2_eq2));
  EXPECT_FALSE(Expression::bool_op2(Op2_oneinmath));
  // Types are derived without evaluating: a comparison is known to be BOOL, while a sum and a file
  // give Empty_s. x.tab need not exist for this.
  const std::vector<std::pair<ex, scheme>> cases{
      {Empty_ex, Coll_s(Any, Empty_s)},
      {Time_ex, Inj("PZAHL")},
      {C_ex(I(1)), Inj("ZAHL")},
      {expr_of("1 < 2"), Inj("BOOL")},
      {expr_of("1 + 2"), Empty_s},
      {Insert_ex(insert_r{C_ex(S("a")), C_ex(I(1))}), Inj("TEXT")},
      {File_ex("x.tab"), Empty_s},
  };
  for (const auto& [x, want] : cases)
    EXPECT_TRUE(generic_equal(Expression::type_e(x), want)) << Syntax_print::str_ex(x);
}

// -------------------------------------------------------------- format tags

TEST(FormatTags, PushedDownToTheValuesRead) {
  const ex a = V_ex(v_r{Scheme_util::mpath_from_string("A"), I(1200), 0});
  const ex b = V_ex(v_r{Scheme_util::mpath_from_string("B"), I(34), 0});
  const auto apo3 = [](const ex& x) { return Generic1_ex(x, Op1_apo3); };
  EXPECT_EQ(text(val_ex(env{}, apo3(C_ex(I(5))))), text(Tab_oper::apo3_t(I(5))));
  EXPECT_EQ(text(val_ex(env{}, apo3(a))), text(Tab_oper::apo3_t(I(1200))));
  // The tag is not applied to the finished sum: 1200 and 34 are each formatted first and then
  // added, which is what the expected value spells out.
  EXPECT_EQ(text(val_ex(env{}, apo3(Generic2_ex(a, b, Op2_plus)))),
            text(Tab_oper::plus_t(Tab_oper::apo3_t(I(1200)), Tab_oper::apo3_t(I(34)))));
  // Under a format tag Empty_ex yields Empty_t, while without one it evaluates to the empty Any
  // collection.
  EXPECT_EQ(text(val_ex(env{}, apo3(Empty_ex))), text(Empty_t));
}

TEST(FormatTags, ConditionalFormatsConditionAndSecondBranchOnly) {
  const auto apo3 = [](const ex& x) { return Generic1_ex(x, Op1_apo3); };
  // "c if a ! b": c and b are formatted, a is computed as it stands.
  const ex cond = expr_of("2000 if 1 < 2 ! 3000");
  // if_t takes the value c first and then the pair of condition and alternative. 2000 and 3000
  // carry the format, but the comparison works on the bare 1 and 2.
  const Tabment want = Tab_oper::if_t(
      Tab_oper::apo3_t(I(2000)), Tuple_t({Tab_oper::lt_new(I(1), I(2)), Tab_oper::apo3_t(I(3000))}));
  EXPECT_EQ(text(val_ex(env{}, apo3(cond))), text(want));
  // A conditional is accepted directly under the tag only; as an operand of plus it is refused.
  EXPECT_EQ(outcome(env{}, apo3(Generic2_ex(cond, C_ex(I(1)), Op2_plus))),
            "Types.Fehler:  apo3 fuer if nicht definiert");
}

TEST(FormatTags, Refusals) {
  const auto apo3 = [](const ex& x) { return Generic1_ex(x, Op1_apo3); };
  const ex pos = Pos_ex(pos_r{Scheme_util::mpath_from_string("A"), I(2)});
  // The message depends on where the node sits: pos directly under the tag and pos inside a sum
  // are refused with different texts. X is not defined either, yet the refusal comes before the
  // lookup, so no Not_found appears.
  const std::vector<std::pair<ex, std::string>> cases{
      {apo3(pos), "Types.Fehler: add_format_tag_ftag in val_ex nicht definiert"},
      {apo3(Temp_ex(false, "X")), "Types.Fehler: add_format_tag_ftag in val_ex nicht definiert"},
      {apo3(Generic2_ex(File_ex("x.tab"), C_ex(I(1)), Op2_plus)),
       "Types.Fehler: Format Tag bitte ans Ende des Programms setzen"},
      {apo3(Generic2_ex(pos, C_ex(I(1)), Op2_plus)),
       "Types.Fehler: add_format_tag_ftag nicht definiert"},
  };
  for (const auto& [x, want] : cases) EXPECT_EQ(outcome(env{}, x), want);
  // Besides the exception text, the refused node is printed, which tells the user which part of
  // the expression could not take the tag.
  EXPECT_EQ(test_builders::printed_failure([&] { val_ex(env{}, apo3(pos)); }),
            (test_builders::Printed_failure{"add_format_tag_ftag in val_ex nicht definiert", "add_Format val_ex:" + Syntax_print::str_ex(pos) + "\n"}));
}

TEST(FormatTags, ThreeOperandFormsWritePerApplication) {
  // Builds a formatted substring call whose two numeric operands are paired by join, so the two
  // checks differ only in that pairing operator.
  const auto three = [](oper2 join) {
    return Generic1_ex(
        Generic2_ex(C_ex(S("abcdef")), Generic2_ex(C_ex(I(1)), C_ex(I(2)), join), Op3_substr),
        Op1_apo3);
  };
  using test_builders::printed_failure;
  using test_builders::Printed_failure;
  // Both forms evaluate without failure and their values are dropped; the difference is in the
  // output, where Op2_comma_pure writes one OP3 line and Op2_comma writes nothing.
  EXPECT_EQ(printed_failure<Velk::Exn>([&] { val_ex(env{}, three(Op2_comma_pure)); }),
            (Printed_failure{"no failure", "OP3\n"}));
  EXPECT_EQ(printed_failure<Velk::Exn>([&] { val_ex(env{}, three(Op2_comma)); }), (Printed_failure{"no failure", ""}));
}

TEST(FormatTags, NamesAndConstants) {
  const std::vector<std::pair<oper1_c, std::string>> names{
      {Op1_apo3, "_APO3"}, {Op1_apo4, "_APO4"}, {Op1_norm10e, "_NORM10E"}, {Op1_norm10m, "_NORM10M"}};
  for (const auto& [op, want] : names) EXPECT_EQ(Expression::fname(op), want);
  EXPECT_EQ(test_builders::text_of_failure<Velk::Fehler>([&] { Expression::fname(Op1_sum); }), "fname nicht definiert");
  EXPECT_EQ(text(Expression::omit_C_ex(C_ex(I(1)))), text(I(1)));
  // Constants joined by Op2_comma are unwrapped into one tuple, here 1 and 2. A node that is
  // neither, such as Time_ex, is refused.
  EXPECT_EQ(text(Expression::omit_C_ex(Generic2_ex(C_ex(I(1)), C_ex(I(2)), Op2_comma))),
            text(Tuple_t({I(1), I(2)})));
  EXPECT_EQ(quiet_kind_and_text_of_failure([] { Expression::omit_C_ex(Time_ex); }),
            "Types.Fehler: omit_C_ex_t +");
}

// ------------------------------------------------------------------ helpers

TEST(Helpers, DecimalRangeBound) {
  using Expression::Helper::name_to_ex_helper;
  const double eps = 0.00000001;
  // The arguments are start, end and step. Steps of 0.1 from 1 reach 2.0 only up to rounding, so
  // the bound is raised by about eps to keep that last element. The factor 0.999 and the limit of
  // 2 * eps leave room for rounding in the sum.
  const double bound = name_to_ex_helper(I(1), 2.0, 0.1).el().as_float();
  EXPECT_GE(bound, 2.0 + eps * 0.999);
  EXPECT_LT(bound, 2.0 + 2 * eps);
  // The start 5.0 already lies beyond the end, so the bound stays exactly 2.0.
  EXPECT_EQ(name_to_ex_helper(F(5.0), 2.0, 0.5).el().as_float(), 2.0);
  // A step that leads nowhere leaves the bound at the end instead of looping.
  EXPECT_EQ(name_to_ex_helper(F(0.0), 2.0, 0.0).el().as_float(), 2.0);
  EXPECT_EQ(name_to_ex_helper(F(0.0), 2.0, -1.0).el().as_float(), 2.0);
  // Near 1e20 neighbouring doubles are thousands apart, so adding 1.0 changes nothing; a positive
  // step can lead nowhere too.
  EXPECT_EQ(name_to_ex_helper(F(1e20), 2e20, 1.0).el().as_float(), 2e20);
  EXPECT_EQ(test_builders::assert_source([&] { name_to_ex_helper(S("x"), 2.0, 0.1); }), "\"expression/helpers\"");
}

TEST(Helpers, SubexpressionExists) {
  // The kinds are tested from the outside in, and && stops at the first mismatch, so each as or el
  // access happens only after its kind is confirmed.
  const auto is_text = [](const ex& x) {
    return x.kind() == ex_kind::C_ex && x.as<c_r>().tbt.kind() == tbt_kind::El_tab &&
           x.as<c_r>().tbt.el().kind() == value_kind::String_v;
  };
  EXPECT_FALSE(Expression::subexpression_exists(is_text, expr_of("1 + 2 * 3")));
  // The text constant sits under a negation, in the second operand of an "and", under another
  // negation, so the search has to descend through both unary and binary nodes to find it.
  const ex deep = Generic1_ex(Generic2_ex(C_ex(I(1)), Generic1_ex(C_ex(S("a")), Op1_not), Op2_and),
                              Op1_not);
  EXPECT_TRUE(Expression::subexpression_exists(is_text, deep));
}

}  // namespace
