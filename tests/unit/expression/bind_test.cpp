// Binding expressions to the data: program text is parsed, its expression
// bound to a Tabment with occupy_ex and evaluated with val_ex; the names and
// paths an expression refers to; the rewriting of its paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>
#include <string>
#include <vector>

#include "../test_builders.hpp"
#include "core/types/types_print.hpp"
#include "core/scheme/dtd.hpp"
#include "core/scheme/path_expr.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/types/velk_int.hpp"
#include "expression/expression.hpp"
#include "expression/occupy.hpp"
#include "parser/velk_parser.hpp"

namespace {

using namespace Types;
using namespace Syntax;
using Expression::occupy_ex;
using test_builders::text_of_failure;

// ------------------------------------------------------------- fixtures

Tabment z(int64_t n) { return El_tab(Int_v(Velk_int::big_int_of_int(n))); }
Tabment tag(const std::string& n, Tabment t) { return Tag0(n, std::move(t)); }
Tabment row(int64_t a, int64_t b) { return Tuple_t({tag("A", z(a)), tag("B", z(b))}); }
const scheme row_s = Tuple_s({Inj("A"), Inj("B")});

tabc contents(std::vector<Tabment> l) {
  if (l.empty()) return Empty_c;
  if (l.size() == 1) return One_c(l.front());
  const auto n = static_cast<int64_t>(l.size());
  return List_c({n, std::move(l)});
}
Tabment list(const scheme& s, std::vector<Tabment> l) { return Coll_t(List, s, contents(std::move(l))); }
Tabment quest(const scheme& s, std::vector<Tabment> l) { return Coll_t(S1, s, contents(std::move(l))); }

// The expression of the program's first statement.
ex parse_ex(const std::string& program) {
  const tree_com s = Velk_parser::parse_string(program).as<tc_block_r>().body.front();
  return s.as<tc_ex_r>().expr;
}

mpath path(const std::string& p) { return Scheme_util::mpath_from_string(p); }

std::string text(const Tabment& t) { return Types_print::pptbt(t, true); }

// A variable's bound value.
const Tabment& current(const ex& e) {
  switch (e.kind()) {
    case ex_kind::V_ex: return e.as<v_r>().current;
    case ex_kind::V_s1_ex: return e.as<path_cur_r>().current;
    case ex_kind::V_coll_ex: return e.as<v_coll_r>().current;
    case ex_kind::Pos2_ex: return e.as<pos2_r>().current;
    case ex_kind::Rpos2_ex: return e.as<pos_r>().current;
    case ex_kind::Succ2_ex: return e.as<succ2_r>().current;
    default: throw Never("no bound value");
  }
}

// --------------------------------------------------- binding and values

struct Case {
  const char* program;
  Tabment at;
  Tabment value;  // what val_ex gives for the bound expression
  bool rebound;   // the binder gave a new node (not the parsed one)
};

// Variables bound to the row, the value or the place they name, through
// tuples, "?" collections, alternatives and tags; a collection of several
// elements ends the search.
TEST(Occupy, VariablesFindTheirPlace) {
  const Tabment r = row(1, 2);
  const Tabment rows = list(row_s, {row(1, 2), row(3, 4)});
  const Tabment empty_q = Tuple_t({tag("B", z(2)), quest(Inj("A"), {})});
  const Tabment full_q = Tuple_t({tag("B", z(2)), quest(Inj("A"), {tag("A", z(7))})});
  const Tabment alt = Alternate_t({Inj("A"), Inj("B")}, tag("B", z(2)));
  const Tabment nested = tag("X", Tuple_t({tag("C", z(9)), tag("A", z(5))}));
  const std::vector<Case> cases = {
      {"A", r, tag("A", z(1)), true},                  // the tagged element itself
      {"B", r, tag("B", z(2)), true},                  // the first component that has it
      {"ZAHL", z(5), z(5), true},                      // a value named by its type
      {"A", nested, tag("A", z(5)), true},             // below a tag, past another column
      {"A", empty_q, Empty_t, true},                   // empty "?" whose scheme has it
      {"A", full_q, tag("A", z(7)), true},             // the one element of a "?"
      {"A", alt, Empty_t, true},                       // alternative without it
      {"B", alt, tag("B", z(2)), true},                // alternative with it
      {"A", rows, Empty_t, false},                     // several elements: the walk binds them
      {"C", r, Empty_t, false},                        // not in the data
      {"A~", r, Empty_t, false},                       // another level
      {"TABMENT", rows, rows, true},                   // the whole input
  };
  for (const Case& c : cases) {
    const env en = Syntax_util::make_env();
    const ex e = parse_ex(c.program);
    const ex b = occupy_ex(en, std::nullopt, e, c.at);
    EXPECT_EQ(b.node() != e.node(), c.rebound) << c.program << " at " << text(c.at);
    EXPECT_EQ(text(Expression::val_ex(en, b)), text(c.value)) << c.program << " at " << text(c.at);
    EXPECT_TRUE(generic_equal(current(e), Empty_t)) << "parsed tree written: " << c.program;
  }
}

// The column expression of the benchmark, bound per row as the column walk
// does (with the input's rules given) and evaluated. Binary keywords of one
// level group from the left: A + B * 2 is (A + B) * 2; the value keeps the
// tag of the first operand.
TEST(Occupy, ColumnExpressionPerRow) {
  const Tabment rows = list(row_s, {row(1, 2), row(3, 4), row(10, 0)});
  const std::optional<dtd> rules = Scheme_util::dtd_t(rows);
  const ex e = parse_ex("A + B * 2");
  const env en = Syntax_util::make_env();
  Expression::opentags open;
  std::vector<std::string> got;
  for (const Tabment& r : rows.coll_contents().list().elems)
    got.push_back(text(Expression::val_ex(en, occupy_ex(en, rules, open, e, r), rules, &open)));
  EXPECT_EQ(got, (std::vector<std::string>{text(tag("A", z(6))), text(tag("A", z(14))),
                                           text(tag("A", z(20)))}));
  EXPECT_TRUE(open.empty());
}

// Constants, variables of the run and files need no binding: the same node
// comes back. A TABMENT variable takes the Tabment it is bound to; the
// parsed expression keeps Empty_t, and an already bound copy stays bound.
TEST(Occupy, UnboundPartsAndWholeInput) {
  const env en = Syntax_util::make_env();
  const Tabment t1 = row(1, 2);
  const Tabment t2 = row(3, 4);
  for (const ex& e : {Empty_ex, Time_ex, parse_ex("3"), parse_ex("$X"), parse_ex("d1.tab"),
                      parse_ex("d1.tab ,.., d3.tab")})
    EXPECT_EQ(occupy_ex(en, std::nullopt, e, t1).node(), e.node()) << static_cast<int>(e.kind());

  const ex e = parse_ex("TABMENT");
  const ex b1 = occupy_ex(en, std::nullopt, e, t1);
  const ex b2 = occupy_ex(en, std::nullopt, e, t2);
  EXPECT_EQ(current(b1).node(), t1.node());
  EXPECT_EQ(current(b2).node(), t2.node());
  EXPECT_EQ(current(e).kind(), tbt_kind::Empty_t);
  EXPECT_EQ(occupy_ex(en, std::nullopt, b1, t2).node(), b1.node());

  // A structural node whose operands all stay is returned itself; one with
  // a bound operand is new, and the parsed operator tree is not written.
  const ex sum = parse_ex("A + 2");
  EXPECT_EQ(occupy_ex(en, std::nullopt, sum, Tuple_t({tag("C", z(1))})).node(), sum.node());
  const ex bound = occupy_ex(en, std::nullopt, sum, t1);
  EXPECT_NE(bound.node(), sum.node());
  EXPECT_EQ(Expression::names_ex(sum), std::vector<std::string>{"A"});
  EXPECT_TRUE(Expression::names_ex(bound).empty());
}

// The plain variables of a statement nested in an expression wait for that
// statement's own run; one written with "~" belongs to the enclosing place.
TEST(Occupy, NestedStatementBindsOneLevelDeeper) {
  const ex e = parse_ex("begin A~ + B end");
  ASSERT_EQ(e.kind(), ex_kind::Nest_ex);
  const ex b = occupy_ex(Syntax_util::make_env(), std::nullopt, e, row(1, 2));
  const std::vector<ex> before = Expression::get_base_expression(e);
  const std::vector<ex> after = Expression::get_base_expression(b);
  ASSERT_EQ(after.size(), 2u);
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(text(current(after[0])), text(tag("A", z(1))));
  EXPECT_EQ(after[1].node(), before[1].node());  // B: level 0 at depth 1
  EXPECT_EQ(current(before[0]).kind(), tbt_kind::Empty_t);
}

// Gathering variables: all values of the column, restructured into one
// collection of the written symbol.
TEST(Occupy, GatheredColumn) {
  const env en = Syntax_util::make_env();
  const Tabment rows = list(row_s, {row(1, 2), row(3, 4)});
  const auto gathered = [](collsym k) {
    const std::vector<Tabment> l{tag("A", z(1)), tag("A", z(3))};
    if (k == List) return list(Inj("A"), l);
    return Coll_t(k, Inj("A"), Tree_c({2, k, test_builders::balanced_tree(l, 0, 2)}));
  };
  struct G {
    const char* program;
    Tabment at;
    Tabment value;
  };
  const std::vector<G> cases = {
      {"Am", rows, gathered(Set)},
      {"Al", Tuple_t({tag("C", z(1)), rows}), gathered(List)},  // the component that holds it
      {"Am", gathered(Set), gathered(Set)},                       // already the collection
      {"Am", Empty_t, Empty_t},
  };
  for (const G& c : cases) {
    const ex b = occupy_ex(en, std::nullopt, parse_ex(c.program), c.at);
    EXPECT_EQ(text(current(b)), text(c.value)) << c.program << " at " << text(c.at);
  }
  const ex none = parse_ex("Am");
  EXPECT_EQ(occupy_ex(en, std::nullopt, none, z(1)).node(), none.node());
}

// Optional variables: bound to the "?" collection the path names.
TEST(Occupy, OptionalVariable) {
  const env en = Syntax_util::make_env();
  const ex e = V_s1_ex({path("A"), Empty_t});
  const Tabment one = quest(Inj("A"), {tag("A", z(1))});
  const Tabment empty_of_rows = quest(row_s, {});
  EXPECT_EQ(current(occupy_ex(en, std::nullopt, e, one)).node(), one.node());
  EXPECT_EQ(current(occupy_ex(en, std::nullopt, e, Tuple_t({tag("B", z(2)), one}))).node(),
            one.node());
  EXPECT_EQ(text(current(occupy_ex(en, std::nullopt, e, empty_of_rows))),
            text(quest(Inj("A"), {})));
  EXPECT_EQ(occupy_ex(en, std::nullopt, e, row(1, 2)).node(), e.node());  // the tag itself: kept
  EXPECT_EQ(text_of_failure(
                [&] { occupy_ex(en, std::nullopt, V_s1_ex({path("TABMENT"), Empty_t}), one); },
                "no failure"),
            "TABMENT darf nicht mit ? versehen werden");
}

// The variables that count the values of a path in the collection the walk
// is in. The walk's entries are pushed here by hand, as the engine that
// enters the collection does.
TEST(Occupy, CountingVariables) {
  const env en = Syntax_util::make_env();
  ex_cells& cells = *en.global->cells;
  const std::vector<Tabment> values{tag("A", z(10)), tag("A", z(20)), tag("A", z(30))};
  const auto walk = [&](const ex& e) {
    std::vector<std::string> got;
    for (const Tabment& v : values) got.push_back(text(current(occupy_ex(en, std::nullopt, e, v))));
    return got;
  };
  const auto texts = [](std::vector<Tabment> l) {
    std::vector<std::string> r;
    for (const Tabment& t : l) r.push_back(text(t));
    return r;
  };

  const ex pos = Pos2_ex({path("A"), Empty_t});
  cells.get<int_stack>(pos.as<pos2_r>().work).push_back(0);
  EXPECT_EQ(walk(pos), texts({z(1), z(2), z(3)}));
  // Bound at an enclosing node it shows the next position without moving on.
  const Tabment around = Tuple_t({tag("B", z(0)), tag("A", z(40))});
  EXPECT_EQ(text(current(occupy_ex(en, std::nullopt, pos, around))), text(z(4)));
  EXPECT_EQ(text(current(occupy_ex(en, std::nullopt, pos, around))), text(z(4)));

  const ex rpos = Rpos2_ex({path("A"), Empty_t});
  EXPECT_EQ(occupy_ex(en, std::nullopt, rpos, values[0]).node(), rpos.node());  // no counts
  cells.get<int_stack>(rpos.as<pos_r>().contents).push_back(0);
  cells.get<int_stack>(rpos.as<pos_r>().counters).push_back(0);
  EXPECT_EQ(occupy_ex(en, std::nullopt, rpos, values[0]).node(), rpos.node());  // count 0
  cells.get<int_stack>(rpos.as<pos_r>().contents).back() = 3;
  EXPECT_EQ(walk(rpos), texts({z(3), z(2), z(1)}));

  const ex pred = Succ2_ex({path("A"), Empty_t, -1, 0, 0, Empty_ex});
  cells.get<int_stack>(pred.as<succ2_r>().counters).push_back(0);
  cells.get<Expression::elem_stack>(pred.as<succ2_r>().arrays).push_back(values);
  EXPECT_EQ(walk(pred), texts({Empty_t, values[0], values[1]}));

  // An offset computed at each step from the offset expression.
  const ex next = Succ2_ex({path("A"), Empty_t, 0, 0, 0, C_ex(z(1))});
  cells.get<int_stack>(next.as<succ2_r>().counters).push_back(0);
  cells.get<Expression::elem_stack>(next.as<succ2_r>().arrays).push_back(values);
  EXPECT_EQ(walk(next), texts({values[1], values[2], Empty_t}));

  // Outside any collection; another run.
  EXPECT_EQ(test_builders::text_of_failure<Failure>(
                [&] { occupy_ex(en, std::nullopt, Pos2_ex({path("A"), Empty_t}), values[0]); },
                "no failure"),
            "hd");
  EXPECT_EQ(test_builders::text_of_failure<Failure>([&] { occupy_ex(Syntax_util::make_env(), std::nullopt, pos, values[0]); }), "hd");
}

// Operands are bound from the last to the first, and a failure leaves the
// walk state that was advanced before it.
TEST(Occupy, OrderOfBindingAndFailures) {
  const env en = Syntax_util::make_env();
  const ex pos = Pos2_ex({path("A"), Empty_t});
  en.global->cells->get<int_stack>(pos.as<pos2_r>().work).push_back(0);
  const ex both = Generic2_ex(pos, pos, Op2_plus);
  const ex b = occupy_ex(en, std::nullopt, both, tag("A", z(5)));
  EXPECT_EQ(text(current(b.as<generic2_r>().arg2)), text(z(1)));
  EXPECT_EQ(text(current(b.as<generic2_r>().arg1)), text(z(2)));

  const ex failing = Generic2_ex(V_s1_ex({path("TABMENT"), Empty_t}), pos, Op2_plus);
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { occupy_ex(en, std::nullopt, failing, tag("A", z(5))); }), "TABMENT darf nicht mit ? versehen werden");
  EXPECT_EQ(text(current(occupy_ex(en, std::nullopt, pos, tag("A", z(5))))), text(z(4)));
}

// The variables whose binding needs the walk of a collection, bound where
// no walk is open (an expression statement): they keep their parsed value.
TEST(Occupy, WalkVariablesOutsideAWalk) {
  for (const char* program : {"A pos", "A pos-", "A pos2", "A pos2-", "A seg", "A allsegs", "A tup",
                              "A succtup", "A nthsucc 1"}) {
    const env en = Syntax_util::make_env();
    const ex e = parse_ex(program);
    const ex b = occupy_ex(en, std::nullopt, e, row(1, 2));
    EXPECT_EQ(text(Expression::val_ex(en, b)), text(Expression::val_ex(en, e))) << program;
  }
}

// ------------------------------------------------------ names and paths

std::vector<std::string> sorted(std::vector<std::string> l) {
  std::sort(l.begin(), l.end());
  return l;
}
std::vector<std::string> path_texts(const std::vector<mpath>& l) {
  std::vector<std::string> r;
  for (const mpath& p : l) r.push_back(Scheme_util::string_from_mpath(p));
  return sorted(r);
}

TEST(Names, NamesAndPathsOfVariables) {
  struct N {
    ex e;
    std::vector<std::string> names;
    std::vector<std::string> paths;
  };
  const std::vector<N> cases = {
      {parse_ex("A + A"), {"A"}, {"A"}},
      {parse_ex("A~"), {}, {}},
      {parse_ex("Am + B"), {"A*", "B"}, {"A*", "B"}},
      {parse_ex("begin A + B~ end"), {"A"}, {"A"}},
      {V_s1_ex({path("X/Y"), Empty_t}), {"Y?"}, {"X/Y?"}},
      {Pos_ex({path("A"), Empty_t}), {"A"}, {"A"}},
      {Pos_ex({path("A"), z(1)}), {}, {"A"}},  // bound: a path, no name
      {V_ex({path("A"), z(1), 0}), {}, {}},
  };
  for (const N& c : cases) {
    EXPECT_EQ(sorted(Expression::names_ex(c.e)), c.names);
    EXPECT_EQ(path_texts(Expression::names_ex2(c.e)), c.paths);
  }
  const mpath empty = std::make_shared<std::vector<mstep>>();
  EXPECT_EQ(text_of_failure([&] { Expression::names_ex2(V_s1_ex({empty, Empty_t})); }, "none"),
            "add_quest_to_mpath: mpath empty");
}

TEST(Names, BaseExpressionsAndChanges) {
  const ex p = Pos_ex({path("A"), Empty_t});
  const std::vector<ex> base = Expression::get_base_expression(Generic1_ex(p, Op1_sum));
  ASSERT_EQ(base.size(), 1u);
  EXPECT_EQ(base[0].node(), p.node());
  EXPECT_TRUE(Expression::get_base_expression(parse_ex("3")).empty());

  const Tabment rows = list(row_s, {row(1, 2), row(3, 4)});
  const dtd d = Scheme_util::dtd_t(rows);
  Expression::opentags o;
  const Tabment r = row(1, 2);
  EXPECT_FALSE(Expression::does_change_expr(d, o, rows, rows, p));
  EXPECT_TRUE(Expression::does_change_expr(d, o, rows, r, p));
  const ex whole = parse_ex("TABMENT");
  EXPECT_TRUE(Expression::does_change_expr(d, o, rows, rows, whole));
  EXPECT_FALSE(Expression::does_change_expr(d, o, rows, r, whole));
  EXPECT_TRUE(Expression::does_change_expr(d, o, r, z(1), parse_ex("ZAHL")));
  o.push_back("A");
  EXPECT_TRUE(Expression::does_change_expr(d, o, r, tag("A", z(1)), parse_ex("A")));
  EXPECT_TRUE(Expression::does_change_expr(d, o, r, tag("A", z(1)), Pos2_ex({path("A"), Empty_t})));
  EXPECT_FALSE(Expression::does_change_expr(d, o, r, tag("A", z(1)), Time_ex));

  // A segment changes at the elements of a collection whose elements hold
  // its path; at a tagged element its own tag is closed for the test.
  const ex seg = Vseg_ex({{path("A")}, Empty_t});
  const Tabment tagged = tag("R", row(1, 2));
  const Tabment rs = list(Inj("R"), {tagged, tag("R", row(3, 4))});
  const dtd dr = Scheme_util::dtd_t(rs);
  Expression::opentags open{"R"};
  EXPECT_TRUE(Expression::does_change_expr(dr, open, rs, tagged, seg));
  EXPECT_EQ(open, Expression::opentags{"R"});
  EXPECT_FALSE(Expression::does_change_expr(dr, open, rs, rs, seg));
  EXPECT_FALSE(Expression::does_change_expr(dr, open, tagged, row(1, 2), seg));
}

TEST(Names, RelativePathsResolved) {
  const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
      {"/X", "A", "/X"},   {"X", "A", "X"},           {"A//X", "B", "A//X"},
      {"./X", "A", "A/X"}, {".//X", "A/B/C", "A/B/C//X"},
  };
  for (const auto& [p, base, want] : cases) {
    const ex e = Pos_ex({path(p), Empty_t});
    const ex r = Expression::replace_relative_paths_in_expr(Generic1_ex(e, Op1_sum), path(base));
    const ex& q = r.as<generic1_r>().arg;
    EXPECT_EQ(Scheme_util::string_from_mpath(q.as<pos_r>().path), want) << p;
    EXPECT_EQ(q.as<pos_r>().counters, e.as<pos_r>().counters);  // the same walk cells
  }
  const ex v = V_ex({path("./X"), Empty_t, 0});
  EXPECT_EQ(Expression::replace_relative_paths_in_expr(v, path("A")).node(), v.node());
}

TEST(Traverse, TouchAllExpressionsInOrder) {
  std::vector<std::string> seen;
  const auto note = [&seen](const ex& e) {
    seen.push_back(Types_print::pptbt(e.as<c_r>().tbt, true));
    return C_ex(z(0));
  };
  const ex c1 = C_ex(z(1)), c2 = C_ex(z(2)), c3 = C_ex(z(3));
  const tree_com body = TCExpr(2, c1);
  const tree_com def = TCDefop({1, "f", {}, body});
  EXPECT_EQ(Expression::touch_all_exprs(note, def).node(), def.node());
  EXPECT_TRUE(seen.empty());

  const tree_com prog = TCBlock(
      0, {TCRecExt({1, {"A"}, c1, c2, {"A"}, false}),
          TCRecExt2({2, {"A"}, c1, c2, c3, {"A"}, false}),
          TCForeach({3, "X", c1, TCExpr(3, c2)}), def});
  const tree_com out = Expression::touch_all_exprs(note, prog);
  const auto t = [](int n) { return text(z(n)); };
  EXPECT_EQ(seen, (std::vector<std::string>{t(2), t(1), t(3), t(2), t(1), t(2), t(1)}));
  EXPECT_EQ(out.as<tc_block_r>().body[3].node(), def.node());
  EXPECT_EQ(prog.as<tc_block_r>().body[0].as<tc_recext_r>().expr1.node(), c1.node());
}

// Tally strokes: n of them, counted down to 1. Below 1 there are none (the
// count-down would never reach 1).
TEST(Traverse, TallyStrokes) {
  const auto texts = [](const std::vector<Tabment>& l) {
    std::vector<std::string> r;
    for (const Tabment& t : l) r.push_back(text(t));
    return r;
  };
  const std::string bar = text(El_tab(Bar));
  EXPECT_EQ(texts(Expression::f10_t(Velk_int::big_int_of_int(3))),
            (std::vector<std::string>{bar, bar, bar}));
  EXPECT_EQ(texts(Expression::f11_t("t", Velk_int::big_int_of_int(1))),
            std::vector<std::string>{text(tag("t", El_tab(Bar)))});
  EXPECT_TRUE(Expression::f10_t(Velk_int::big_int_of_int(0)).empty());
  EXPECT_TRUE(Expression::f11_t("t", Velk_int::big_int_of_int(-2)).empty());
}

}  // namespace
