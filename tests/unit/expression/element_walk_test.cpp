// Walking a collection element by element: program text is parsed, its
// expression bracketed around the collection, bound to each element with
// occupy_ex and evaluated with val_ex, as the walking engines do. Position,
// segment, word-test and successor variables move one element on per
// binding.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "../test_builders.hpp"
#include "core/tab_oper/forget.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/scheme/path_expr.hpp"
#include "core/types/velk_int.hpp"
#include "expression/expression.hpp"
#include "expression/occupy.hpp"
#include "expression/succ_scheme.hpp"
#include "parser/velk_parser.hpp"

namespace {

using namespace Types;
using namespace Syntax;
using Expression::occupy_ex;
using test_builders::text_of_failure;
using Expression::opentags;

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
Tabment rows(int n) {
  std::vector<Tabment> l;
  for (int i = 1; i <= n; ++i) l.push_back(row(i, 10 * i));
  return list(row_s, l);
}
std::vector<Tabment> elements(const Tabment& c) { return Types_util::tabc_to_list(c.coll_contents()); }

ex parse_ex(const std::string& program) {
  const tree_com s = Velk_parser::parse_string(program).as<tc_block_r>().body.front();
  return s.as<tc_ex_r>().expr;
}

std::string text(const Tabment& t) { return Types_print::pptbt(t, true); }
std::vector<std::string> texts(const std::vector<Tabment>& l) {
  std::vector<std::string> r;
  for (const Tabment& t : l) r.push_back(text(t));
  return r;
}

// The values of e at the elements of the collection c, walked as an engine
// walks it (rules d of the walked input, tags o open above c); `inside`
// runs after each element.
template <class Inside>
std::vector<std::string> walk(const env& en, const ex& e, const Tabment& c, const dtd& d, opentags& o,
                              Inside&& inside) {
  std::vector<std::string> got;
  Expression::Walk_bracket bracket(en, c, o, d, e);
  for (const Tabment& x : elements(c)) {
    got.push_back(text(Expression::val_ex(en, occupy_ex(en, d, o, e, x), d, &o)));
    inside(x);
  }
  bracket.end();
  return got;
}
std::vector<std::string> walk(const env& en, const ex& e, const Tabment& c) {
  opentags o;
  return walk(en, e, c, Scheme_util::dtd_t(c), o, [](const Tabment&) {});
}

// ------------------------------------------------- values from program text

struct Case {
  const char* program;
  Tabment input;
  std::vector<Tabment> values;
};

TEST(Walk, VariablesFromProgramText) {
  const Tabment r3 = rows(3);
  const Tabment r5 = rows(5);
  const std::vector<Tabment> e3 = elements(r3);
  const std::vector<Tabment> e5 = elements(r5);
  const Tabment none = Expression::apply_oper2(Op2_comp, Empty_t, tag("A", Empty_t));
  const std::vector<Case> cases = {
      {"A pos", r3, {z(1), z(2), z(3)}},
      {"A pos-", r3, {z(3), z(2), z(1)}},
      {"A pos + 10", r3, {z(11), z(12), z(13)}},
      {"A succtup", r3, {e3[1], e3[2], Empty_t}},
      {"A predtup", r3, {Empty_t, e3[0], e3[1]}},
      {"A succ", r3, {tag("A", z(2)), tag("A", z(3)), none}},
      {"A nthsucc 2", r5, {e5[2], e5[3], e5[4], Empty_t, Empty_t}},
      {"A nthsucc 0", r3, e3},
      {"A nthsucc 1.5", r3, e3},  // not a whole number: offset 0
      {"A nthpred 1", r3, {Empty_t, e3[0], e3[1]}},
      {"A tup", r3, e3},
      {"A seg", r3, e3},
      // Bound from the parsed expression each time: the segments so far
      // start from its empty value, which normalising drops.
      {"A allsegs", r3, e3},
      {"C pos", r3, {Empty_t, Empty_t, Empty_t}},  // not in the elements: never moves
  };
  for (const Case& c : cases) {
    const env en = Syntax_util::make_env();
    EXPECT_EQ(walk(en, parse_ex(c.program), c.input), texts(c.values)) << c.program;
  }
}

// The variables that count the values of a path: the bracketing counts and
// collects the values of the collection; binding at a value's own node
// moves on, binding at the row around it only shows the next one.
TEST(Walk, CountingVariables) {
  const Tabment r = rows(3);
  const mpath a = Scheme_util::mpath_from_string("A");
  const std::vector<std::pair<ex, std::vector<Tabment>>> cases = {
      {Pos2_ex({a, Empty_t}), {z(1), z(2), z(3)}},
      {Rpos2_ex({a, Empty_t}), {z(3), z(2), z(1)}},
      {Succ2_ex({a, Empty_t, -1, 0, 0, Empty_ex}), {Empty_t, tag("A", z(1)), tag("A", z(2))}},
      {Succ2_ex({a, Empty_t, 0, 0, 0, C_ex(z(1))}), {tag("A", z(2)), tag("A", z(3)), Empty_t}},
  };
  const dtd d = Scheme_util::dtd_t(r);
  for (const auto& [e, values] : cases) {
    const env en = Syntax_util::make_env();
    opentags o;
    std::vector<std::string> got;
    Expression::Walk_bracket bracket(en, r, o, d, e);
    for (const Tabment& x : elements(r)) {
      const Tabment& value_node = x.tuple()[0];
      const ex at_row = occupy_ex(en, d, o, e, x);
      const ex at_value = occupy_ex(en, d, o, e, value_node);
      EXPECT_EQ(text(Expression::val_ex(en, at_row)), text(Expression::val_ex(en, at_value)));
      got.push_back(text(Expression::val_ex(en, at_value)));
    }
    bracket.end();
    EXPECT_EQ(got, texts(values)) << static_cast<int>(e.kind());
  }
}

// The pairs (hits, since) of the elements holding H, counted forward; the
// backward form hands the same pairs out from the last element's on.
TEST(Walk, RunPairs) {
  const std::vector<scheme> alts{Inj("H"), Inj("X")};
  const auto el = [&](const char* n) { return Alternate_t(alts, tag(n, z(0))); };
  const auto pair = [](int64_t a, int64_t b) { return Tuple_t({z(a), z(b)}); };
  const Tabment xhxhx = list(Alternate_s(alts), {el("X"), el("H"), el("X"), el("H"), el("X")});
  const Tabment hxxh = list(Alternate_s(alts), {el("H"), el("X"), el("X"), el("H")});
  const env en = Syntax_util::make_env();
  EXPECT_EQ(walk(en, parse_ex("H pos2"), xhxhx),
            texts({pair(0, 1), pair(1, 0), pair(1, 1), pair(2, 0), pair(2, 1)}));
  EXPECT_EQ(walk(en, parse_ex("H pos2-"), hxxh), texts({pair(2, 0), pair(1, 2), pair(1, 1), pair(1, 0)}));
}

// The word test of a selection: whether a word occurs among the words of
// the element (texts cut at blank . ; , and line end; two separators in a
// row make the empty word; the flag lower-cases).
TEST(Walk, WordTest) {
  const Tabment texts_in = list(Inj("W"), {tag("W", El_tab(String_v("Haus,Hof"))),
                                           tag("W", El_tab(String_v("a,,b"))),
                                           tag("W", El_tab(String_v(",x.")))});
  const auto test = [&](const char* word, bool lower) {
    const ex e = Vtup_ex_fast({{Scheme_util::mpath_from_string("W")}, Empty_t, Empty_t, lower, word, 0});
    return walk(Syntax_util::make_env(), e, texts_in);
  };
  const std::string t = text(El_tab(Bool_v(true)));
  const std::string f = text(El_tab(Bool_v(false)));
  EXPECT_EQ(test("Hof", false), (std::vector<std::string>{t, f, f}));
  EXPECT_EQ(test("hof", false), (std::vector<std::string>{f, f, f}));
  EXPECT_EQ(test("hof", true), (std::vector<std::string>{t, f, f}));
  EXPECT_EQ(test("", false), (std::vector<std::string>{f, t, f}));
  EXPECT_EQ(test("x", false), (std::vector<std::string>{f, f, t}));
}

// -------------------------------------------------------- walk mechanics

// Steps go by identity: two equal elements of a bag are two steps, and
// binding the same element twice moves nothing the second time.
TEST(Walk, StepsByIdentity) {
  const env en = Syntax_util::make_env();
  const Tabment a = row(1, 1);
  const Tabment b = row(1, 1);
  const Tabment bag = Coll_t(Bag, row_s, Tree_c({2, Bag, test_builders::balanced_tree({a, b}, 0, 2)}));
  EXPECT_EQ(walk(en, parse_ex("A pos"), bag), texts({z(1), z(2)}));

  const Tabment r = rows(2);
  const ex e = parse_ex("A pos");
  const dtd d = Scheme_util::dtd_t(r);
  opentags o;
  Expression::ex_helper_start(en, r, o, d, e);
  const Tabment first = elements(r)[0];
  EXPECT_EQ(text(Expression::val_ex(en, occupy_ex(en, d, o, e, first))), text(z(1)));
  EXPECT_EQ(occupy_ex(en, d, o, e, first).node(), e.node());  // again: unchanged
  EXPECT_EQ(text(Expression::val_ex(en, occupy_ex(en, d, o, e, elements(r)[1]))), text(z(2)));
  Expression::ex_helper_end(en, e);
}

// An inner collection the path does not count in gets an entry of its own,
// and the outer positions go on where they were after it.
TEST(Walk, NestedCollections) {
  const scheme inner_s = Coll_s(List, Inj("B"));
  const auto outer_row = [&](int64_t a) {
    return Tuple_t({tag("A", z(a)), list(Inj("B"), {tag("B", z(1)), tag("B", z(2))})});
  };
  const Tabment outer = list(Tuple_s({Inj("A"), inner_s}), {outer_row(1), outer_row(2), outer_row(3)});
  const dtd d = Scheme_util::dtd_t(outer);
  const env en = Syntax_util::make_env();
  const ex e = parse_ex("A pos * 1");
  opentags o;
  std::vector<std::string> inner_values;
  const auto inner_walk = [&](const Tabment& x) {
    for (const std::string& v : walk(en, e, x.tuple()[1], d, o, [](const Tabment&) {}))
      inner_values.push_back(v);
  };
  EXPECT_EQ(walk(en, e, outer, d, o, inner_walk), texts({z(1), z(2), z(3)}));
  const std::string unbound = text(Expression::val_ex(en, e));
  EXPECT_EQ(inner_values, std::vector<std::string>(6, unbound));
}

// Misuse of the bracketing, and a walk left by a failure: the guard takes
// the stacks back, so the enclosing walk finds its own entry on top.
TEST(Walk, BracketingFailures) {
  const env en = Syntax_util::make_env();
  const Tabment r = rows(3);
  const dtd d = Scheme_util::dtd_t(r);
  opentags o;
  EXPECT_EQ(text_of_failure<Failure>([&] { Expression::ex_helper_end(en, parse_ex("A pos")); }, "none"),
            "tl");
  EXPECT_EQ(test_builders::assert_source([&] { Expression::ex_helper_start(en, row(1, 2), o, d, parse_ex("A pos")); }), "\"expression/walk\"");
  EXPECT_EQ(test_builders::assert_source([&] { Expression::ex_helper_start(en, row(1, 2), o, d, parse_ex("A succtup")); }), "\"expression/walk\"");
  const ex counting = Pos2_ex({Scheme_util::mpath_from_string("A"), Empty_t});
  Expression::ex_helper_start(en, row(1, 2), o, d, counting);  // a counter, whatever the node
  Expression::ex_helper_end(en, counting);

  const ex e = parse_ex("A pos");
  const auto failing_inner = [&](const Tabment& x) {
    if (x.node() != elements(r)[1].node()) return;
    EXPECT_EQ(text_of_failure<Fehler>([&] {
                Expression::Walk_bracket inner(en, rows(2), o, d, e);
                throw Fehler("inner walk fails");
              }),
              "inner walk fails");
  };
  EXPECT_EQ(walk(en, e, r, d, o, failing_inner), texts({z(1), z(2), z(3)}));
  EXPECT_EQ(text_of_failure<Failure>([&] { Expression::ex_helper_end(en, e); }, "none"), "tl");
}

// ------------------------------------------------------------ successors

// The element schemes of a successor's neighbours: one scheme binds the
// neighbour bare, several wrap it as an alternative.
TEST(Succ, NeighbourSchemes) {
  const ex succ = parse_ex("A succtup");
  const auto scheme_for = [&](const dtd& d) {
    return test_builders::scheme_text(Expression::Helper::get_scheme_for_succ(succ, d));
  };
  const dtd plain{{"TABMENT", Coll_s(List, Inj("R"))}, {"R", row_s}, {"A", Inj("ZAHL")}, {"B", Inj("ZAHL")}};
  EXPECT_EQ(scheme_for(plain), test_builders::scheme_text(Inj("Bar")));
  // A rule holding a collection of its own tag: unfolded until it repeats.
  const dtd recursive{{"TABMENT", Coll_s(List, Inj("N"))},
                      {"N", Tuple_s({Inj("A"), Coll_s(List, Inj("N"))})},
                      {"A", Inj("ZAHL")}};
  EXPECT_EQ(scheme_for(recursive), test_builders::scheme_text(Inj("Bar")));
  const dtd none{{"TABMENT", Coll_s(List, Inj("B"))}, {"B", Inj("ZAHL")}};
  EXPECT_EQ(scheme_for(none), test_builders::scheme_text(Inj("#")));

  EXPECT_EQ(text_of_failure([&] { scheme_for({{"TABMENT", Coll_s(List, Inj("R"))}, {"R", Mix_s}}); }, "none"),
            "get_scheme_for_succ");
  EXPECT_EQ(test_builders::text_of_failure<Not_found>([&] { scheme_for({{"R", row_s}}); }), "Not_found");
  EXPECT_EQ(test_builders::assert_source([&] { Expression::Helper::get_scheme_for_succ(parse_ex("A pos"), plain); }), "\"expression/succ\"");

  // Rows of two tags that both hold A: the neighbour comes as an
  // alternative of both element schemes.
  const scheme rs = Inj("R");
  const scheme ss = Inj("S");
  const Tabment r_rows = list(rs, {tag("R", row(1, 2)), tag("R", row(3, 4))});
  const Tabment s_rows = list(ss, {tag("S", Tuple_t({tag("A", z(5))}))});
  const Tabment both = Tuple_t({r_rows, s_rows});
  const dtd d = Scheme_util::dtd_t(both);
  const env en = Syntax_util::make_env();
  opentags o;
  const std::vector<Tabment> l = elements(r_rows);
  const scheme alt = Expression::Helper::get_scheme_for_succ(succ, d);
  ASSERT_EQ(alt.kind(), scheme_kind::Alternate_s);
  EXPECT_EQ(walk(en, succ, r_rows, d, o, [](const Tabment&) {}),
            texts({Alternate_t(alt.schemes(), l[1]), Alternate_t(alt.schemes(), Empty_t)}));
}

// A descending set is walked from its greatest element down; the
// neighbours follow the same order.
TEST(Succ, NeighboursInWalkOrder) {
  const Tabment low = row(1, 10);
  const Tabment high = row(2, 20);
  const Tabment down =
      Coll_t(Set_minus, row_s, Tree_c({2, Set_minus, test_builders::balanced_tree({low, high}, 0, 2)}));
  ASSERT_EQ(texts(elements(down)), texts({high, low}));
  const env en = Syntax_util::make_env();
  EXPECT_EQ(walk(en, parse_ex("A succtup"), down), texts({low, Empty_t}));
}

// Outside any walk a successor keeps its parsed value; with the offset
// computed per element the offset expression comes back bound.
TEST(Succ, OutsideAWalkAndComputedOffsets) {
  const env en = Syntax_util::make_env();
  const ex e = parse_ex("A succtup");
  EXPECT_EQ(occupy_ex(en, std::nullopt, e, row(1, 2)).node(), e.node());
  const ex n = parse_ex("A nthsucc ZAHL");
  const ex b = occupy_ex(en, std::nullopt, n, row(1, 2));
  EXPECT_EQ(b.kind(), ex_kind::Succ1_ex);
  EXPECT_NE(b.as<succ1_r>().expr.node(), n.as<succ1_r>().expr.node());
  EXPECT_EQ(b.as<succ1_r>().current.kind(), tbt_kind::Empty_t);

  // The offset read from each row (its first number): 2, 0, 7 (beyond the end).
  const Tabment r = list(row_s, {row(2, 1), row(0, 2), row(7, 3)});
  const std::vector<Tabment> l = elements(r);
  EXPECT_EQ(walk(en, n, r), texts({l[2], l[1], Empty_t}));
}

}  // namespace
