// Binding at rows of cells by the places of their form: every value and
// every comparison of two bindings must be what occupy_ex and val_ex give
// for the bound copies, at the row, at each part and at the value inside
// each tagged part, for rows of several forms met by one binding.
#include "expression/row_binding.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "../test_builders.hpp"
#include "core/types/types_print.hpp"
#include "core/scheme/dtd.hpp"
#include "core/types/velk_int.hpp"
#include "expression/expression.hpp"
#include "expression/occupy.hpp"
#include "parser/velk_parser.hpp"

namespace {

using namespace Types;
using namespace Syntax;
using Expression::occupy_ex;
using Expression::Row_binding;

Tabment z(int64_t n) { return El_tab(Int_v(Velk_int::big_int_of_int(n))); }
Tabment w(const std::string& s) { return El_tab(Stringi_v(s)); }
Tabment f(double x) { return El_tab(Float_v(x)); }
Tabment tag(const std::string& n, Tabment t) { return Tag0(n, std::move(t)); }

ex parse_ex(const std::string& program) {
  const tree_com s = Velk_parser::parse_string(program + "\n").as<tc_block_r>().body.front();
  return s.as<tc_ex_r>().expr;
}

// The value of a thunk, or "kind: text" of its failure.
template <class F>
std::string outcome(F&& fn) {
  return test_builders::result_or_failure([&] { return Types_print::pptbt(fn(), true); });
}

// The currents of the name references of a bound copy, in the order the
// evaluator reaches them (the second operand first).
void currents(const ex& e, std::vector<const Tbt_node*>& out) {
  switch (e.kind()) {
    case ex_kind::V_ex: out.push_back(e.as<v_r>().current.node()); return;
    case ex_kind::Generic1_ex: currents(e.as<generic1_r>().arg, out); return;
    case ex_kind::Generic2_ex:
      currents(e.as<generic2_r>().arg2, out);
      currents(e.as<generic2_r>().arg1, out);
      return;
    default: return;
  }
}
bool same_currents(const ex& a, const ex& b) {
  std::vector<const Tbt_node*> x, y;
  currents(a, x);
  currents(b, y);
  return x == y;
}

// Rows of cells of several forms, and the rules of a table holding them.
std::vector<Tabment> cell_rows() {
  return {
      Tuple_t({tag("A", z(1)), tag("B", w("x")), tag("C", z(5))}),
      Tuple_t({tag("A", z(2)), tag("B", w("y")), tag("C", z(5))}),
      Tuple_t({tag("A", z(3)), tag("ZAHL", z(7)), tag("C", z(1))}),  // a tag named like a type
      Tuple_t({tag("A", z(4)), z(9), tag("C", z(2))}),               // a bare value
      Tuple_t({tag("A", f(1.5)), tag("B", w("z")), tag("C", z(3))}),
      Tuple_t({tag("C", z(6)), tag("A", z(8))}),                     // another order
      Tuple_t({tag("A", z(1)), tag("A", z(2)), tag("C", z(3))}),     // a name twice
      Tuple_t({tag("A", f(-2.5)), tag("B", w("r")), tag("C", z(0))}),  // a product of -0.0
      Tuple_t({tag("A", f(0.5)), tag("B", w("s")), tag("C", z(9007199254740993))}),  // no exact double
      Tuple_t({tag("A", f(1e300)), tag("B", w("t")), tag("C", z(1000000000))}),  // a product beyond any double
      Tuple_t({tag("A", f(std::nan(""))), tag("B", w("u")), tag("C", z(2))}),  // NaN before every number
      Tuple_t({tag("A", f(-1.0 / 0.0)), tag("B", w("v")), tag("C", z(3))}),
      Tuple_t({tag("A", f(-0.0)), tag("B", w("p")), tag("C", z(0))}),
      Tuple_t({tag("A", El_tab(Int_v(Strint::strint_of_string("-123456789012345678901234567890")))),
               tag("B", w("q")), tag("C", El_tab(Int_v(Strint::strint_of_string("98765432109876543210"))))}),
  };
}

// The rows of cell_rows whose parts are all tags, each also as a row of
// tags (as a reader makes them: its names numbered) right after it, and a
// row of tags of the first form with another value kind.
std::vector<Tabment> with_rows_of_tags(const std::vector<Tabment>& rows) {
  std::vector<Tabment> out;
  const auto as_tag_row = [](const Tabment& r) {
    std::vector<uint16_t> nos;
    std::vector<Tabment> elems;
    for (const Tabment& p : r.tuple()) {
      nos.push_back(shared_name(p.tag_name()).number());
      elems.push_back(p.tag_tbt());
    }
    return Tag_row_moved(nos.data(), elems);
  };
  for (const Tabment& r : rows) {
    out.push_back(r);
    const auto& l = r.tuple();
    if (std::all_of(l.begin(), l.end(), [](const Tabment& p) { return p.kind() == tbt_kind::Tag0; }))
      out.push_back(as_tag_row(r));
  }
  out.push_back(as_tag_row(Tuple_t({tag("A", z(5)), tag("B", z(6)), tag("C", f(0.5))})));
  // Plain rows whose tags hold their names' numbers, after rows whose tags
  // of the same names hold none, and one of another name at a place.
  const shared_name a("A"), b("B"), c("C"), d("D");
  out.push_back(Tuple_t({Tag0(a, z(6)), Tag0(b, w("n")), Tag0(c, z(7))}));
  out.push_back(Tuple_t({Tag0(a, z(7)), Tag0(d, w("m")), Tag0(c, z(8))}));
  out.push_back(Tuple_t({Tag0(a, z(8)), tag("B", w("o")), Tag0(c, z(9))}));
  out.push_back(as_tag_row(Tuple_t({tag("A", z(5)), tag("D", w("d")), tag("C", z(4))})));
  return out;
}

// Every binding the Row_binding gives at the rows (at the row, at each part
// and at the value inside each tagged part) evaluates to what occupy_ex and
// val_ex give for the bound copies, and compares as they do. all_rows: every
// row must be taken; else rows the binding leaves to the ordinary way are
// skipped.
void check_against_bound_copies(const std::vector<Tabment>& rows, const std::vector<const char*>& programs,
                                bool tagged_tuples, bool all_rows) {
  const std::optional<dtd> rules =
      Scheme_util::dtd_t(Coll_t(List, Types::Mixe_s, List_c({static_cast<int64_t>(rows.size()), rows})));
  const env en = Syntax_util::make_env();
  for (const char* program : programs) {
    const ex e = parse_ex(program);
    Expression::opentags open;
    Expression::Bind_memo memo(rules);
    Row_binding rb(en, rules, open, memo, e, tagged_tuples);
    ASSERT_TRUE(rb.usable()) << program;
    // A comparison of numbers told without the value: the truth of the
    // value.
    const auto truth_agrees = [&](const Row_binding::leaves& l) {
      bool t = false;
      if (!rb.number_comparison(l, t)) return;
      EXPECT_EQ(outcome([&] { return El_tab(Bool_v(t)); }), outcome([&] { return rb.value(l); }))
          << program;
    };
    // The value of a new cell: the value without the one tag it may come
    // under, the same node where the value is an operand's own.
    const auto cell_agrees = [&](const Row_binding::leaves& l, const ex& bound, const std::string& at) {
      const auto strip = [](const Tabment& v) { return v.kind() == tbt_kind::Tag0 ? v.tag_tbt() : v; };
      EXPECT_EQ(outcome([&] { return rb.cell_value(l); }), outcome([&] { return strip(Expression::val_ex(en, bound)); }))
          << at << " cell";
      const std::optional<Tabment> a = test_builders::optional_result<Velk::Exn>([&] { return rb.cell_value(l); });
      const std::optional<Tabment> b = test_builders::optional_result<Velk::Exn>([&] { return strip(rb.value(l)); });
      // The same value where the last operator's float comes as a double.
      EXPECT_EQ(outcome([&] {
                  double d = 0;
                  Tabment v;
                  return rb.cell_float(l, d, v) ? El_tab(Float_v(d)) : v;
                }),
                outcome([&] { return rb.cell_value(l); }))
          << at << " cell float";
      ASSERT_EQ(a.has_value(), b.has_value()) << at << " cell";
      if (!a) return;
      for (const Tabment* x : l)
        if (strip(*x).node() == b->node()) {
          EXPECT_EQ(a->node(), b->node()) << at << " cell is an operand's value";
        }
    };
    for (const Tabment& r : rows) {
      const std::string at = std::string(program) + " at " + Types_print::pptbt(r, true);
      Row_binding::leaves l0, l1, l2;
      const bool taken = rb.at_row(r, l0);
      if (all_rows) {
        ASSERT_TRUE(taken) << at;
      }
      if (!taken) continue;
      const ex b0 = occupy_ex(en, rules, open, e, r);
      EXPECT_EQ(outcome([&] { return rb.value(l0); }), outcome([&] { return Expression::val_ex(en, b0); }))
          << at;
      truth_agrees(l0);
      cell_agrees(l0, b0, at);
      // Every binding read off the row at its spot is the one bound on
      // from the row, and spots of the same places bind the same nodes.
      using spot = Row_binding::spot;
      std::vector<std::pair<spot, Row_binding::leaves>> spots{{spot{}, l0}};
      // A comparison read where the form's operands lie tells what the
      // comparison of the binding tells.
      const auto operands_agree = [&](const spot& s, const Row_binding::leaves& l, const std::string& where) {
        bool by_leaves = false, by_places = false;
        const bool a = rb.number_comparison(l, by_leaves);
        const bool b = rb.compares_leaves() && rb.operand_comparison(r, rb.operands_at(s), by_places);
        EXPECT_EQ(a, b) << where << " operands";
        if (a && b) {
          EXPECT_EQ(by_leaves, by_places) << where << " operands";
        }
      };
      operands_agree(spot{}, l0, at);
      const auto spot_agrees = [&](const spot& s, const Row_binding::leaves& chained, const std::string& where) {
        Row_binding::leaves direct;
        rb.at_spot(r, s, direct);
        EXPECT_EQ(direct, chained) << where << " at its spot";
        operands_agree(s, chained, where);
        for (const auto& [other, bound] : spots)
          if (rb.same_places(s, other)) {
            EXPECT_TRUE(Row_binding::same(bound, chained)) << where << " same places";
          }
        spots.emplace_back(s, chained);
      };
      for (size_t i = 0; i < r.tuple().size(); ++i) {
        const Tabment& p = r.tuple()[i];
        rb.at_part(r, i, l0, l1);
        spot_agrees({spot::level::Part, static_cast<uint32_t>(i), 0}, l1, at + " part " + std::to_string(i));
        // The same binding read off the row in one step.
        Row_binding::leaves lp;
        rb.at_row_part(r, i, lp);
        EXPECT_EQ(lp, l1) << at << " part " << i << " in one step";
        const ex b1 = occupy_ex(en, rules, open, b0, p);
        EXPECT_EQ(outcome([&] { return rb.value(l1); }), outcome([&] { return Expression::val_ex(en, b1); }))
            << at << " part " << i;
        EXPECT_EQ(Row_binding::same(l1, l0), same_currents(b1, b0)) << at << " part " << i;
        truth_agrees(l1);
        cell_agrees(l1, b1, at + " part " + std::to_string(i));
        if (p.kind() != tbt_kind::Tag0) continue;
        rb.at_value(r, i, l1, l2);
        spot_agrees({spot::level::Value, static_cast<uint32_t>(i), 0}, l2, at + " value " + std::to_string(i));
        open.push_back(p.tag_name());
        const ex b2 = occupy_ex(en, rules, open, b1, p.tag_tbt());
        EXPECT_EQ(outcome([&] { return rb.value(l2); }), outcome([&] { return Expression::val_ex(en, b2); }))
            << at << " value " << i;
        EXPECT_EQ(Row_binding::same(l2, l1), same_currents(b2, b1)) << at << " value " << i;
        truth_agrees(l2);
        // The members of a tuple under the tag, the tag still open.
        if (tagged_tuples && p.tag_tbt().kind() == tbt_kind::Tuple_t)
          for (size_t j = 0; j < p.tag_tbt().tuple().size(); ++j) {
            Row_binding::leaves l3;
            rb.at_member(p.tag_tbt().tuple()[j], i, j, l2, l3);
            spot_agrees({spot::level::Member, static_cast<uint32_t>(i), static_cast<uint32_t>(j)}, l3,
                        at + " member " + std::to_string(i) + "." + std::to_string(j));
            const ex b3 = occupy_ex(en, rules, open, b2, p.tag_tbt().tuple()[j]);
            // A member where nothing is bound gives the value's binding.
            if (!rb.member_binds(i, j)) {
              EXPECT_TRUE(same_currents(b3, b2)) << at << " member " << i << "." << j;
            }
            EXPECT_EQ(outcome([&] { return rb.value(l3); }), outcome([&] { return Expression::val_ex(en, b3); }))
                << at << " member " << i << "." << j;
            EXPECT_EQ(Row_binding::same(l3, l2), same_currents(b3, b2)) << at << " member " << i << "." << j;
            truth_agrees(l3);
          }
        open.pop_back();
      }
      EXPECT_TRUE(open.empty());
    }
  }
}

TEST(RowBinding, ValuesAndComparisonsAreThoseOfTheBoundCopies) {
  check_against_bound_copies(with_rows_of_tags(cell_rows()),
                             {"A + C", "A", "C * 2 - A", "(A > 1) & (C < 5)", "ZAHL + 1", "B", "A + D", "3 + 4",
                              "TABMENT", "A~ + 1", "A = 2", "(A = 1) = (C < 5)",
                              "A + 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8 + C", "A < 3", "C >= A", "3 > C", "A <= 2",
                              "-5 >= C", "B < 3", "A < C + 1", "C = A", "-3 = C", "A * C", "A * C * 1.5", "C : A",
                              "A rest C", "C div A", "A - C", "A rest 0", "A : 0", "B * 2", "A * 1", "A * 0.5",
                              "0.25 - A", "A + 1.5", "C * A", "A - C - 0.5", "1.5 * C", "A * 2.5 * C", "B + 0.5",
                              "A * A * 1.5", "C * C * C + A", "A - 2 * C", "(A + 1) * (C - 2) * 0.5", "A * B * 1.5",
                              "C * 1.5 * A * A * 2", "A > 1.5", "A <= C", "1.5 >= A", "C > -2.5", "A < C",
                              "A >= A", "A = 1.5", "C < 9007199254740992.0", "A > 9007199254740993"},
                             false, true);
}

// Rows with a part that is a tag over a tuple of values, as a picture's
// pixels have their colour: the forms differ in the tuple's length and in
// its values' kinds. Every name is taken, those the binder finds inside
// such a tuple (ZAHL, WORT) bound at its members.
TEST(RowBinding, TaggedTuplesOfValuesAreTakenWhereAsked) {
  const auto rgb = [](std::vector<Tabment> v) { return tag("RGB", Tuple_t(std::move(v))); };
  const std::vector<Tabment> rows = {
      Tuple_t({tag("X", f(0.5)), rgb({z(1), z(2), z(3)}), tag("Y", f(7.6))}),
      Tuple_t({tag("X", f(0.5)), rgb({z(4), z(2), z(3)}), tag("Y", f(7.4))}),
      Tuple_t({tag("X", f(0.51)), rgb({z(9), z(8)}), tag("Y", f(8.0))}),
      Tuple_t({tag("X", f(0.52)), rgb({w("a"), z(5), z(6)}), tag("Y", z(1))}),
      Tuple_t({rgb({z(1), z(2), z(3)}), tag("Y", f(7.6))}),
  };
  const std::vector<const char*> programs = {"Y > 7.5", "X + Y", "Y", "RGB", "RGB = RGB", "ZAHL + 1",
                                             "WORT", "TABMENT", "Y < X + 7", "X"};
  check_against_bound_copies(rows, programs, true, false);
  // Names outside the tuples and inside bind at every row.
  check_against_bound_copies(rows, {"Y > 7.5", "X + Y", "RGB", "ZAHL > 2", "(ZAHL > 2) & (Y < 8)", "WORT", "ZAHL + X"},
                             true, true);
  // A member of the colour by its place: compared as the operator finds
  // it, its failures (no such member, a position it refuses) and the
  // member of what is no tuple (a character of a value) left to it.
  check_against_bound_copies(rows,
                             {"RGB nth 1 > 2", "RGB nth 3 <= 3", "2 < RGB nth 2", "RGB nth 1 = RGB nth 2",
                              "RGB nth 3 > 2.5", "RGB nth 1 > Y", "RGB nth 4 > 1", "RGB nth 0 > 1",
                              "RGB nth -1 > 2", "X nth 1 > 0", "Y nth 2 = 1", "RGB nth 1 = \"a\""},
                             true, true);

  // Without being asked the binding takes none of them.
  const std::optional<dtd> rules = Scheme_util::dtd_t(rows.front());
  const env en = Syntax_util::make_env();
  Expression::opentags open;
  Expression::Bind_memo memo(rules);
  Row_binding rb(en, rules, open, memo, parse_ex("Y > 7.5"));
  Row_binding::leaves l;
  for (const Tabment& r : rows) EXPECT_FALSE(rb.at_row(r, l)) << Types_print::pptbt(r, true);
}

// Rows that are no rows of cells, and expressions with parts the evaluation
// from leaves does not take, are left to the ordinary binding.
TEST(RowBinding, OtherRowsAndExpressionsAreLeftToTheOrdinaryWay) {
  const Tabment list = Coll_t(List, Inj("X"), List_c({2, {tag("X", z(1)), tag("X", z(2))}}));
  const std::vector<Tabment> others = {
      z(1),
      tag("A", z(1)),
      Tuple_t({tag("A", z(1)), list}),
      Tuple_t({tag("A", Tuple_t({tag("B", z(1)), tag("C", z(2))}))}),
      Tuple_t({tag("A", z(1)), Coll_t(S1, Inj("B"), Empty_c)}),
  };
  const std::optional<dtd> rules = Scheme_util::dtd_t(Tuple_t({tag("A", z(1)), tag("B", z(2))}));
  const env en = Syntax_util::make_env();
  Expression::opentags open;
  Expression::Bind_memo memo(rules);
  Row_binding rb(en, rules, open, memo, parse_ex("A + 1"));
  Row_binding::leaves l;
  for (const Tabment& t : others) EXPECT_FALSE(rb.at_row(t, l)) << Types_print::pptbt(t, true);
  // Taking tags over tuples of values, it still refuses tuples of anything
  // else and empty ones.
  Row_binding tuples(en, rules, open, memo, parse_ex("A + 1"), true);
  for (const Tabment& t : {others[3], Tuple_t({tag("A", z(1)), tag("B", Tuple_t({z(1), list}))}),
                           Tuple_t({tag("A", z(1)), tag("B", Tuple_t(std::vector<Tabment>{}))})})
    EXPECT_FALSE(tuples.at_row(t, l)) << Types_print::pptbt(t, true);

  // A format operator, a generator, a user function and a nested statement.
  const ex a = parse_ex("A");
  for (const ex& e : {Generic1_ex(a, Op1_apo3), parse_ex("1 .. A ++"), Generic1_ex(a, oper1::fun("f")),
                      Generic2_ex(a, Nest_ex(TCDummy(1)), Op2_plus)}) {
    Row_binding other(en, rules, open, memo, e);
    EXPECT_FALSE(other.usable()) << static_cast<int>(e.kind());
  }
  // Without rules the binder would compute them from each row.
  const std::optional<dtd> none;
  Expression::Bind_memo no_memo(none);
  EXPECT_FALSE(Row_binding(en, none, open, no_memo, parse_ex("A + 1")).usable());
}

}  // namespace
