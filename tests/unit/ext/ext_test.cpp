// The extend statement's entry (direct extension, engine choice, the
// retry in optional mode and the messages) and the replace statements.
#include "ext/ext.hpp"

#include <optional>
#include <string>
#include <vector>

#include "core/scheme/path_expr.hpp"
#include "ext/extcommon.hpp"
#include "ext_helpers.hpp"
#include "core/util/fast_ways.hpp"
#include "core/util/trace.hpp"

namespace {

using namespace Types;
using namespace Syntax;
using namespace test_builders::schemes;
using namespace tabment_text;
using ext_helpers::outcome;
using ext_helpers::run_line;

using Ext_entry = ext_helpers::Unit;

const scheme row_s = T({I("A"), I("B")});
Tabment row(int64_t a, const std::string& b) { return U({G("A", Z(a)), G("B", W(b))}); }
Tabment rows() { return coll(Set, row_s, {row(1, "x"), row(2, "y")}); }

// ext1 on t with the expression of a one-line extend statement.
std::string extend(const Tabment& t, const std::string& line, bool leftat = false) {
  const ext_helpers::extension x = ext_helpers::extension_of(line);
  const env e = Runvelk::toplevel_env(std::nullopt, t);
  return outcome([&] {
    return Ext::ext1(e, x.name, x.expr, x.at, t, Scheme_util::dtd_t(t), leftat || x.leftat);
  });
}

// A whole program run on t; the result or the runner's message.
std::string run_program(const Tabment& t, const std::string& text) {
  const env e = Runvelk::toplevel_env(std::nullopt, t);
  Runvelk::trace_list tl;
  Trace::flush();
  testing::internal::CaptureStdout();
  const std::string r = test_builders::result_or<Runvelk::Run_error>(
      [&] {
        return tabment_text::text(Runvelk::run(false, tl, e, Velk_parser::parse_string(text), t, std::nullopt).second);
      },
      [](const Runvelk::Run_error& x) { return x.message; });
  Trace::flush();
  testing::internal::GetCapturedStdout();
  return r;
}

TEST_F(Ext_entry, DirectExtensionJoinsTheValueAtTheTop) {
  const std::string table = text(rows());
  const struct {
    Tabment input;
    std::string line;
    bool leftat;
    std::string expected;
  } cases[] = {
      // a value computed against the whole table, not one per row
      {rows(), ":= 7", false, "(7, " + table + ")"},  // the table holds a set, the value none
      {rows(), "C := 7", false, "(" + table + ", C:7)"},
      {rows(), ":= empty_t", false, "Types.Fehler: Introduce a name for the left hand side "},
      {rows(), "C := empty_t", false, "(" + table + ", S1{C}[])"},
      {rows(), "C := empty_t", true, "(S1{C}[], " + table + ")"},
      {Empty_t, ":= 7", false, "7"},
      {Empty_t, "C := 7", false, "C:7"},
      {Empty_t, "ZAHL := 7", false, "7"},  // a base type name tags nothing
      {Z(1), ":= 7", false, "(1, 7)"},
      {Z(1), ":= [1 2]", false, "(1, List{ZAHL}[1, 2])"},
      {rows(), ":= [1 2]", false, "(" + table + ", List{ZAHL}[1, 2])"},  // both hold collections
  };
  for (const auto& c : cases) EXPECT_EQ(extend(c.input, c.line, c.leftat), c.expected) << c.line;
}

TEST_F(Ext_entry, CollectionTestsReadSchemesThroughTheRules) {
  const dtd d{{"TABMENT", I("K")}, {"K", T({I("Z"), Q(I("K"))})}, {"Z", I("ZAHL")}};
  EXPECT_FALSE(
      Ext::is_coll_t(d, coll(S1, I("Z"), {G("Z", Z(1))})));  // an optional of no collection
  EXPECT_TRUE(Ext::is_coll_t(d, coll(S1, I("K"), {})));      // a recursive name counts
  EXPECT_TRUE(Ext::is_coll_t(d, coll(S1, M(I("Z")), {})));
  EXPECT_TRUE(Ext::is_coll_t(d, Alternate_t({I("Z"), M(I("Z"))}, G("Z", Z(1)))));  // by its schemes
  EXPECT_FALSE(Ext::is_coll_t(d, U({G("Z", Z(1)), Z(2)})));
  EXPECT_TRUE(Ext::is_coll_t(d, G("T", U({Z(1), coll(List, I("ZAHL"), {Z(1), Z(2)})}))));
  const dtd mixed{{"TABMENT", I("K")}, {"K", T({I("K"), Mixe_s})}};
  EXPECT_EQ(test_builders::text_of_failure(
                [&] { Ext::scheme_contains_collection(mixed, I("ZAHL")); }, "none"),
            "is_recursive 1");
  EXPECT_EQ(test_builders::quiet_text_of_failure([&] {
              Ext::scheme_contains_collection(d, T({I("Z"), Mix_s}));
            }),
            "contain_colls ext");
}

TEST_F(Ext_entry, EngineChoiceAndMessages) {
  const Tabment flat = rows();
  // the automatic engine: the level of A and B
  EXPECT_EQ(run_line(flat, "C := A + 1"), "Set{[A; B; C]}[(A:1, B:x, C:2), (A:2, B:y, C:3)]");
  // the engine for given positions, right and left of the selected element
  EXPECT_EQ(run_line(flat, "C := A + 1 at B"), "Set{[A; B; C]}[(A:1, B:x, C:2), (A:2, B:y, C:3)]");
  EXPECT_EQ(run_line(flat, "C := A + 1 leftat A"),
            "Set{[C; A; B]}[(C:2, A:1, B:x), (C:3, A:2, B:y)]");

  // two sibling collections: no level reads both names
  const Tabment two =
      U({coll(Set, I("A"), {G("A", Z(1)), G("A", Z(2))}), coll(Set, I("B"), {G("B", Z(5))})});
  EXPECT_EQ(run_line(two, "C := A + B"),
            "Fehler: I can't determine the position to extend. Please use at/leftat");
  EXPECT_EQ(run_line(two, "C := A + Q"),
            "Fehler: One name of the expression is not contained in the input table");

  // a value that is empty for one row: total mode is impossible
  const std::string leer = "defop $ A myop.inc = empty_t\n";
  EXPECT_EQ(run_program(flat, leer + ":= A myop.inc\n"),
            "Fehler: give the left hand side a name 1");
  EXPECT_EQ(run_program(flat, leer + ":= A myop.inc at A\n"),
            "Fehler: give the left hand side a name 2");
  // with a name the element becomes optional
  EXPECT_EQ(run_program(flat, leer + "C := A myop.inc\n"),
            "Set{[A; B; S1(C)]}[(A:1, B:x, S1{C}[]), (A:2, B:y, S1{C}[])]");
  EXPECT_EQ(run_program(flat, leer + "C := A myop.inc at A\n"),
            "Set{[A; S1(C); B]}[(A:1, S1{C}[], B:x), (A:2, S1{C}[], B:y)]");
}

TEST_F(Ext_entry, OptionalModeWhereSomeValuesAreMissing) {
  // B is optional; the extension at A reads it
  const scheme s = T({I("A"), Q(I("B"))});
  const Tabment t = coll(List, s,
                         {U({G("A", Z(1)), coll(S1, I("B"), {G("B", Z(5))})}),
                          U({G("A", Z(2)), coll(S1, I("B"), {})})});
  EXPECT_EQ(run_line(t, "C := B + A at A"),
            "List{[A; S1(C); S1(B)]}[(A:1, S1{C}[C:6], S1{B}[B:5]), (A:2, S1{C}[], S1{B}[])]");
  EXPECT_EQ(run_line(t, ":= B + A at A"), "Fehler: give the left hand side a name 2");
  // the automatic engine marks the new element optional from the start
  EXPECT_EQ(run_line(t, "C := B + A"),
            "List{[A; S1(B); S1(C)]}[(A:1, S1{B}[B:5], S1{C}[C:6]), (A:2, S1{B}[], S1{C}[])]");
}

// ------------------------------------------------------------- replace

std::string replace(const Tabment& t, const std::string& path, const std::string& expression,
                    Tabment (*op)(const env&, const mpath&, const ex&, const dtd&,
                                  const Tabment&)) {
  const ex x = ext_helpers::statement(expression).as<tc_ex_r>().expr;
  const env e = Runvelk::toplevel_env(std::nullopt, t);
  return outcome(
      [&] { return op(e, Scheme_util::mpath_from_string(path), x, Scheme_util::dtd_t(t), t); });
}

TEST_F(Ext_entry, ReplacementAtTheTagsAPathSelects) {
  // A inside K is replaced; the A outside K is walked into, not replaced
  const Tabment t = U({G("K", coll(List, I("A"), {G("A", Z(1)), G("A", Z(2))})), G("A", Z(7))});
  EXPECT_EQ(replace(t, "K/A", "A + 10", Ext::replace0), "(K:List{A}[A:11, A:12], A:7)");
  EXPECT_EQ(replace(t, "A", "A + 10", Ext::replace0), "(K:List{A}[A:11, A:12], A:17)");
  // values of a base type are replaced untagged
  EXPECT_EQ(replace(coll(List, I("ZAHL"), {Z(1), Z(2)}), "ZAHL", "ZAHL * 2", Ext::replace0),
            "List{ZAHL}[2, 4]");
  EXPECT_EQ(replace(Empty_t, "A", "7", Ext::replace0), "E");
}

TEST_F(Ext_entry, ReplacementFallsBackToFragments) {
  // the value is empty: total replacement fails, fragments follow
  const Tabment one = coll(List, row_s, {row(1, "x"), row(2, "y")});
  EXPECT_EQ(replace(one, "A", "empty_t", Ext::replace0), "Extcommon.Not_total: ");
  EXPECT_EQ(replace(one, "A", "empty_t", Ext::replace1),
            "List{[S1(A); B]}[(S1{A}[], B:x), (S1{A}[], B:y)]");
  EXPECT_EQ(replace(one, "A", "A + 1", Ext::replacefrag),
            "List{[S1(A); B]}[(S1{A}[A:2], B:x), (S1{A}[A:3], B:y)]");
  EXPECT_EQ(replace(coll(List, I("ZAHL"), {Z(1), Z(2)}), "ZAHL", "ZAHL * 2", Ext::replacefrag),
            "List{S1(ZAHL)}[S1{ZAHL}[2], S1{ZAHL}[4]]");
  // an optional element is replaced without the path test, and stays empty
  // where the value is empty
  const Tabment opt =
      coll(List, Q(I("A")), {coll(S1, I("A"), {G("A", Z(1))}), coll(S1, I("A"), {})});
  EXPECT_EQ(replace(opt, "X/A", "A + 1", Ext::replace0), "List{S1(A)}[S1{A}[A:2], S1{A}[]]");
  EXPECT_EQ(replace(opt, "A", "empty_t", Ext::replace0), "List{S1(A)}[S1{A}[], S1{A}[]]");
  EXPECT_EQ(test_builders::text_of_failure(
                [] {
                  Ext::replacefrag_s(Scheme_util::mpath_from_string("A"), T({I("A"), Mixe_s}));
                },
                "none"),
            "replacefrag_s");
}

TEST_F(Ext_entry, CollectionReplacementByScheme) {
  const Tabment t = U({G("K", W("k")), coll(List, I("V"), {G("V", Z(1)), G("V", Z(2))})});
  const env e = Runvelk::toplevel_env(std::nullopt, t);
  const auto rep = [&](const scheme& target, const std::string& expression, const Tabment& in) {
    const ex x = ext_helpers::statement(expression).as<tc_ex_r>().expr;
    return outcome([&] { return Ext::replace1c(e, target, x, Scheme_util::dtd_t(in), in); });
  };
  // the new contents are built for the collection's own symbol and scheme
  EXPECT_EQ(rep(C(List, I("V")), "[3 1 2]", t), "(K:k, List{V}[V:3, V:1, V:2])");
  EXPECT_EQ(rep(C(Set, I("V")), "[3 1]", t), text(t));  // no collection of that scheme
  EXPECT_EQ(rep(C(List, I("V")), "7", t), "Types.Fehler: replace1c*");
  EXPECT_EQ(rep(C(List, Empty_s), "[1]", coll(List, Empty_s, {Z(1), Z(2)})), "Failure: hd");
  EXPECT_EQ(rep(C(List, I("V")), "[1]",
                U({G("K", Empty_t), coll(List, I("V"), {G("V", Z(1)), G("V", Z(2))})})),
            "Extcommon.Not_total: ");
  // the runner's statement
  EXPECT_EQ(run_line(t, "Vl ::= [5]"), "(K:k, List{V}[V:5])");
  EXPECT_EQ(run_line(t, "V ::= V * 10"), "(K:k, List{V}[V:10, V:20])");
}

// A new column whose expression fails at a row after writing on the
// console: the one pass over the rows gives up, and the general walk that
// then gives the failure writes the line; it comes out once, as with every
// way off, for the extension and for the computed columns of gib.
TEST_F(Ext_entry, ConsoleLinesOfAPassThatGivesUpComeOutOnce) {
  const scheme s = T({I("N"), I("A")});
  const auto onr_row = [](const std::string& n, const std::string& a) {
    return U({G("N", El_tab(Onr_v(n))), G("A", W(a))});
  };
  const Tabment rows = coll(List, s, {onr_row("1", "b"), onr_row("1.1", "c"), onr_row("2", "d")});
  const Tabment t = Coll_t_known(List, s, rows.coll_contents(), coll_facts::value_rows);
  const auto console = [&](const std::string& program, bool general) {
    std::optional<Fast_ways::switched_off> off;
    if (general) off.emplace();
    const env e = Runvelk::toplevel_env(std::nullopt, t);
    Runvelk::trace_list tl;
    Trace::flush();
    testing::internal::CaptureStdout();
    const std::string r = test_builders::result_or<Runvelk::Run_error>(
        [&] { return tabment_text::text(Runvelk::run(false, tl, e, Velk_parser::parse_string(program), t, std::nullopt).second); },
        [](const Runvelk::Run_error& x) { return x.message; });
    Trace::flush();
    return r + " | " + testing::internal::GetCapturedStdout();
  };
  for (const std::string program : {"X := N = A\n", "gib S S := N = A ! ++\n", "gib S S := N = A ! ++1\n"}) {
    const std::string general = console(program, true);
    EXPECT_EQ(general.substr(general.find(" | ")), " | b\n") << program;
    EXPECT_EQ(console(program, false), general) << program;
  }
}

// Remainders of integer cells worked out in the pass over the rows: the
// same answers and failures as the operators give (every way off, and the
// numbers of the row left to the operators), for numbers below zero, a
// divisor of zero or below zero, the largest integer held inline, a
// decimal, and a remainder grouped by gib.
TEST_F(Ext_entry, RemaindersOfTheRowsAsTheOperatorsMakeThem) {
  const scheme s = T({I("N"), I("D"), I("P")});
  const auto r = [](int64_t n, int64_t d, double p) {
    return U({G("N", Z(n)), G("D", Z(d)), G("P", El_tab(Float_v(p)))});
  };
  const Tabment rows = coll(List, s,
                            {r(17, 5, 2.5), r(-17, 5, 0.5), r(17, -5, 1.0), r(0, 3, 7.25), r(Strint::inline_max, 7, 3.0),
                             r(9, 0, 1.5), r(23, 4, 2.0)});
  const Tabment t = Coll_t_known(List, s, rows.coll_contents(), coll_facts::value_rows);
  for (const std::string program :
       {"R := N rest 4\n", "R := N rest D\n", "R := (N + 3) rest 4 * 2\n", "R := N rest 4\nQ := R * N\n",
        "R := P rest 2\n", "K := N rest 3\ngib (K, S) m S := P ! ++\n", "gib S S := N rest D ! ++\n"}) {
    const std::string fast = run_program(t, program);
    std::optional<Fast_ways::switched_off> off;
    off.emplace(std::initializer_list<Fast_ways::way>{Fast_ways::way::row_numbers});
    EXPECT_EQ(fast, run_program(t, program)) << program;
    off.reset();
    off.emplace();
    EXPECT_EQ(fast, run_program(t, program)) << program;
  }
  // The remainders themselves, where the row's numbers give them.
  const Tabment plain = Coll_t_known(List, s, coll(List, s, {r(17, 5, 2.5), r(23, 4, 2.0)}).coll_contents(),
                                     coll_facts::value_rows);
  EXPECT_EQ(run_program(plain, "R := N rest D\n"), "List{[N; D; P; R]}[(N:17, D:5, P:2.5, R:2), (N:23, D:4, P:2., R:3)]");
}

}  // namespace
