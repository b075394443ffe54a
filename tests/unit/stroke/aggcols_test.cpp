/*
 * Checks how aggregate columns get from running values to the finished table. During grouping a
 * column holds a running value, such as sum and count for an average; update1 and update turn it
 * into the final one, and a group without a result makes the column optional. A name aggregated at
 * several places of the target is then numbered so that each column stays distinct. Some tests run
 * the whole path through Stroke::stroke, others call the single steps on hand-built running
 * values.
 */
#include <gtest/gtest.h>

#include "../test_builders.hpp"
#include "driver_test_util.hpp"

using namespace stroke_test;

namespace {

// The target is a dtd whose single rule, TABMENT, carries the wanted scheme.
dtd target(const scheme& s) { return {{"TABMENT", s}}; }

// Rows (K k, A a) as a List source.
Tabment ka_rows(const std::vector<std::pair<int, int>>& l) {
  std::vector<Tabment> out;
  for (auto [k, a] : l) out.push_back(Tu({TI("K", k), TI("A", a)}));
  return Cl(List, Ts({J("K"), J("A")}), out);
}

}  // namespace

TEST(FinalValues, AverageOfOneAndTwo) {
  Stroke::par p;
  p.list(Syntax_util::Avg) = {"A"};
  const Tabment src = Cl(List, J("A"), {TI("A", 1), TI("A", 2)});
  expect_tbt(Stroke::stroke(src, p, target(J("A"))), Tg("A", F(1.5)));
  // Sums beyond the machine integers still divide.
  const Tabment big = Tg("A", Tu({El_tab(Int_v(Strint::strint_of_string("30000000000000000000"))),
                                  El_tab(Int_v(Strint::strint_of_string("20000000000000000000")))}));
  // The running value of an average is the pair of sum and count. Both numbers here exceed 2^63 -
  // 1, and 30000000000000000000 / 20000000000000000000 must still give 1.5.
  expect_tbt(Stroke::update1("A", p, big), Tg("A", F(1.5)));
  // A ratio as dividend is refused with Fehler, even when both operands equal one.
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] {
              Stroke::div_v(Ratio_v(Strint::one(), Strint::one()), Int_v(Strint::one()));
            }),
            "div_v");
}

TEST(FinalValues, RefusedColumnsBecomeOptional) {
  struct Case {
    const char* kind;
    Tabment empty_group;  // the running value where nothing arrived
  } cases[] = {{"avg", Tu({I(0), I(0)})}, {"max", Empty_t}, {"median", Tu({})}};
  for (const Case& c : cases) {
    Stroke::par p;
    if (std::string(c.kind) == "avg") p.list(Syntax_util::Avg) = {"A"};
    if (std::string(c.kind) == "max") p.list(Syntax_util::Max) = {"A"};
    if (std::string(c.kind) == "median") p.list(Syntax_util::Median) = {"A"};
    const scheme el = Ts({J("K"), J("A")});
    const Tabment t = Cl(List, el, {Tu({TI("K", 1), Tg("A", c.empty_group)}),
                                    Tu({TI("K", 2), Tg("A", Tu({I(4), I(1)}))})});
    // update1 gives up with an exception as soon as a group has no final value, here the row K 1.
    EXPECT_EQ(
        test_builders::text_of_failure<Found_entry_exception>([&] { Stroke::update1("A", p, t); }),
        "")
        << c.kind;
    // update returns a table for the same input: the element scheme changes from A to S1(A), and
    // the row K 1 holds an empty S1.
    const Tabment r = Stroke::update("A", p, t);
    expect_scheme(r.coll_scheme(), Ts({J("K"), Coll_s(S1, J("A"))}));
    const auto got = elems(r);
    ASSERT_EQ(got.size(), 2u);
    expect_tbt(got[0].tuple()[1], Coll_t(S1, J("A"), Empty_c));
  }
  // Through the driver: a max that saw nothing in one group.
  Stroke::par p;
  p.list(Syntax_util::Max) = {"A"};
  const Tabment src = Cl(List, Ts({J("K"), J("A")}),
                         {Tu({TI("K", 1), Tg("A", Empty_t)}), Tu({TI("K", 2), TI("A", 4)})});
  const Tabment r = Stroke::stroke(src, p, target(Coll_s(Set, Ts({J("K"), J("A")}))));
  const auto got = elems(r);
  ASSERT_EQ(got.size(), 2u) << show(r);
  expect_tbt(got[0], Tu({TI("K", 1), Coll_t(S1, J("A"), Empty_c)}));
  // The group that has a value keeps the bare tag A:4, without an S1 around it.
  expect_tbt(got[1], Tu({TI("K", 2), TI("A", 4)}));
}

TEST(Numbering, SumAtTopAndInsideCollection) {
  Stroke::par p;
  p.list(Syntax_util::Sum) = {"A"};
  const scheme inner = Ts({J("K"), J("A")});
  // A is summed once over all rows, 5 + 7 + 1 = 13, and once per K, 5 + 7 = 12 and 1. The second A
  // of the target becomes A2, in the scheme as well as in the rows.
  const Tabment r = Stroke::stroke(ka_rows({{1, 5}, {1, 7}, {2, 1}}), p,
                                   target(Ts({J("A"), Coll_s(Set, inner)})));
  const scheme inner2 = Ts({J("K"), J("A2")});
  ASSERT_EQ(r.kind(), tbt_kind::Tuple_t) << show(r);
  expect_tbt(r.tuple()[0], TI("A", 13));
  const Tabment coll = r.tuple()[1];
  expect_scheme(coll.coll_scheme(), inner2);
  const auto got = elems(coll);
  ASSERT_EQ(got.size(), 2u) << show(r);
  expect_tbt(got[0], Tu({TI("K", 1), TI("A2", 12)}));
  expect_tbt(got[1], Tu({TI("K", 2), TI("A2", 1)}));
  // A name that occurs once keeps its name.
  const Tabment once = Stroke::stroke(ka_rows({{1, 5}}), p, target(Coll_s(Set, inner)));
  expect_tbt(once, Coll_t(Set, inner, One_c(Tu({TI("K", 1), TI("A", 5)}))));
}

TEST(Numbering, SchemesAndFailures) {
  const dtd d = {{"TABMENT", Empty_s}};
  // Numbering runs from left to right and into collections: the first S keeps its name, the one
  // inside the set becomes S2, the last S3.
  expect_scheme(Stroke::allagg_s(1, Ts({J("S"), Coll_s(Set, Ts({J("K"), J("S")})), J("S")}), "S", d),
                Ts({J("S"), Coll_s(Set, Ts({J("K"), J("S2")})), J("S3")}));
  // Each A is wrapped where it stands, also when it is the whole element of a set.
  expect_scheme(Stroke::upd_s("A", Ts({J("A"), Coll_s(Set, J("A"))})),
                Ts({Coll_s(S1, J("A")), Coll_s(Set, Coll_s(S1, J("A")))}));
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { Stroke::upd_s("A", Mix_s); }), "upd_s");
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { Stroke::allagg_s(1, Mixe_s, "A", d); }),
            "allaggs_s");
  EXPECT_EQ(Stroke::occurrences_s("S", Ts({J("S"), Coll_s(Set, J("S"))})), 2);
}
