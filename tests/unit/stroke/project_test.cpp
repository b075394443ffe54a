// Components picked and dropped by schemes, names and positions; collection
// levels; reduction by component numbers; the strip test.

#include "core/stroke/project.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../tab_oper/norm_test_util.hpp"
#include "../test_builders.hpp"

namespace {

using namespace tab_test;
using names = std::vector<std::string>;

template <class F>
std::string fehler_of(F f) {
  return test_builders::text_of_failure(f, "no failure");
}

std::string strs(const std::vector<Tabment>& l) {
  std::vector<std::string> r;
  for (const Tabment& t : l) r.push_back(str(t));
  return join(r, ", ");
}

std::string strs(const std::vector<scheme>& l) {
  std::vector<std::string> r;
  for (const scheme& s : l) r.push_back(str(s));
  return join(r, ", ");
}

// A tuple of three tagged values A, B and C.
const Tabment abc = Tu({Tg("A", Z(1)), Tg("B", Z(2)), Tg("C", Z(3))});

TEST(Project, ComponentsByScheme) {
  EXPECT_EQ(str(Stroke::project_compl_t(abc, {I("B")})), "B:2");
  EXPECT_EQ(str(Stroke::project_compl_t(abc, {I("A"), I("C")})), "[A:1; C:3]");
  EXPECT_EQ(str(Stroke::project_compl_t(abc, {})), "_");
  EXPECT_EQ(Stroke::project_compl_t(abc, {I("A"), I("B"), I("C")}).node(), abc.node());
  const Tabment lone = Tg("A", Z(1));
  EXPECT_EQ(Stroke::project_compl_t(lone, {}).node(), lone.node());

  EXPECT_EQ(strs(Stroke::forg_t(abc, {I("B")})), "A:1, C:3");
  EXPECT_EQ(strs(Stroke::forg_t(lone, {I("A")})), "");
  EXPECT_EQ(strs(Stroke::forg_t(lone, {I("B")})), "A:1");
  // Names, not schemes: a set of A has the name list of A.
  const Tabment with_set = Tu({Li(Set, I("A"), {}), Tg("B", Z(2))});
  EXPECT_EQ(strs(Stroke::forg_t(with_set, {I("A")})), "B:2");
}

TEST(Project, SchemesByNames) {
  const scheme set_a = Cs(Set, I("A"));
  EXPECT_EQ(str(Stroke::proj_s(Ts({set_a, I("B")}), {I("A")})), "[Set(A)]");
  EXPECT_EQ(str(Stroke::proj_s(Ts({set_a, I("B")}), {I("C")})), "[]");
  EXPECT_EQ(str(Stroke::proj_s(set_a, {I("A")})), "E");
  EXPECT_EQ(str(Stroke::proj_s(set_a, {set_a})), "Set(A)");

  const scheme s = Ts({Ts({I("A"), I("B"), I("A")}), Ts({I("A"), I("C")}), I("B")});
  EXPECT_EQ(Stroke::common_fields_s(s), (names{"A", "A"}));
  EXPECT_EQ(Stroke::common_fields_s(Ts({I("A")})), names{});
  EXPECT_EQ(Stroke::common_fields_s(I("A")), names{});
  EXPECT_EQ(Stroke::names_list_list_s(s), (std::vector<names>{{"A", "B", "A"}, {"A", "C"}, {"B"}}));
  EXPECT_EQ(Stroke::names_list_list_s(set_a), (std::vector<names>{{"A"}}));
}

TEST(Project, Positions) {
  EXPECT_EQ(Stroke::compss({I("B")}, Ts({I("A"), I("B"), I("B")})), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(Stroke::compss({I("B")}, I("B")), (std::vector<int64_t>{0}));
  EXPECT_EQ(Stroke::compss({I("B")}, Cs(Set, I("B"))), (std::vector<int64_t>{}));
  EXPECT_EQ(fehler_of([] { Stroke::compss({}, Empty_s); }), "compss");
  EXPECT_EQ(fehler_of([] { Stroke::compss({}, As({I("A"), I("B")})); }), "compss");

  const Tabment four = Tu({Z(0), Z(1), Z(2), Z(3)});
  EXPECT_EQ(str(Stroke::proj_t({2, 0, 7}, four)), "[0; 2]");
  EXPECT_EQ(str(Stroke::proj_t({2, 2}, four)), "[2]");
  EXPECT_EQ(str(Stroke::proj_t({0}, Z(5))), "5");
  EXPECT_EQ(fehler_of([] { Stroke::proj_t({}, Z(5)); }), "proj_t");
  EXPECT_EQ(fehler_of([] { Stroke::proj_t({0, 0}, Z(5)); }), "proj_t");
  EXPECT_EQ(fehler_of([] { Stroke::proj_t({0}, Empty_t); }), "proj_t");

  EXPECT_TRUE(Stroke::one_string_in({"a", "c", "e"}, {"b", "c"}));
  EXPECT_FALSE(Stroke::one_string_in({"a", "c"}, {"b", "d"}));
  EXPECT_FALSE(Stroke::one_string_in({}, {"a"}));
}

TEST(Project, CollectionLevels) {
  const scheme list_b = Cs(List, I("B"));
  const scheme set = Cs(Set, Ts({I("A"), Cs(S1, list_b)}));
  EXPECT_EQ(strs(Stroke::allcolls_s(set)), "Set([A; S1(List(B))]), List(B)");
  EXPECT_EQ(strs(Stroke::allcolls_s(Ts({I("A"), As({list_b, Cs(Bag, I("C"))})}))), "List(B), Bag(C)");
  EXPECT_EQ(fehler_of([] { Stroke::allcolls_s(Cs(Set, Mixe_s)); }), "allcolls_s");

  EXPECT_EQ(strs(Stroke::atomcolls_s(set, Ts({I("X"), list_b}))), "List(B)");
  EXPECT_EQ(strs(Stroke::atomcolls_s(set, I("X"))), "");
}

TEST(Project, ForgetCompByInts) {
  // Components: 0 = (A, B), 1 = (B, C), 2 = (C, D), 3 = (E).
  const Tabment t = Tu({Tu({Tg("A", Z(1)), Tg("B", Z(2))}), Tu({Tg("B", Z(2)), Tg("C", Z(3))}),
                        Tu({Tg("C", Z(3)), Tg("D", Z(4))}), Tg("E", Z(5))});
  const std::string c0 = "[A:1; B:2]";
  const std::string c1 = "[B:2; C:3]";
  const std::string c2 = "[C:3; D:4]";
  struct Case {
    names a, b;
    std::string want;
  };
  const std::vector<Case> cases{
      // C is wanted: components 1 and 2 hold it, and component 0 joins, as
      // it covers the empty list of shared names. Kept in descending order.
      {{"C"}, {}, "[" + c2 + "; " + c1 + "; " + c0 + "]"},
      // A wanted; B and C shared: C is covered by component 1.
      {{"A", "B", "C"}, {"B", "C"}, "[" + c1 + "; " + c0 + "]"},
      {{"C", "B"}, {"B"}, "[" + c2 + "; " + c1 + "; " + c0 + "]"},
      // D wanted, B shared: components 2 and 0 are linked by 1 only.
      {{"D", "B"}, {"B"}, str(t)},
      // E shares nothing with component 0.
      {{"E"}, {}, str(t)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(str(Stroke::forget_comp_by_ints_t(t, c.a, c.b)), c.want)
        << join(c.a, ",") << " / " << join(c.b, ",");
  }
  const Tabment lone = Tg("A", Z(1));
  EXPECT_EQ(Stroke::forget_comp_by_ints_t(lone, {"A"}, {}).node(), lone.node());
}

TEST(Project, ForgetComp2) {
  // a = (A, B), b = (C): components with C, or with A and B, remain.
  const Tabment t = Tu({Tu({Tg("A", Z(1)), Tg("X", Z(9))}), Tu({Tg("A", Z(1)), Tg("B", Z(2))}),
                        Tu({Tg("C", Z(3)), Tg("Y", Z(8))})});
  EXPECT_EQ(str(Stroke::forget_comp2_t(t, {"A", "B"}, {"C"})), "[[A:1; B:2]; C:3]");
  EXPECT_EQ(str(Stroke::forget_comp2_t(Tg("T", t), {"A", "B"}, {"C"})), "T:[[A:1; B:2]; C:3]");
  EXPECT_EQ(str(Stroke::forget_comp2_t(t, {"Z"}, {})), "[]");
  EXPECT_EQ(str(Stroke::forget_comp2_t(Tg("C", Z(3)), {}, {"C"})), "C:3");
  EXPECT_EQ(test_builders::text_of_failure<Failure>(
                [&] { Stroke::forget_comp2_t(Tg("C", Z(3)), {"C"}, {}); }),
            "hd");
}

TEST(Project, StripTest) {
  const scheme es = I("ZAHL");
  // Every collection with at most one element: all candidates remain.
  const Tabment single = Tu({Li(Set, I("A"), {Tg("A", Z(1))}), Li(Bag, es, {})});
  EXPECT_EQ(strs(Stroke::strip_test2_t(single)), "A, ZAHL");
  // A bag of two equal elements keeps its candidate; two different ones drop it.
  EXPECT_EQ(strs(Stroke::strip_test2_t(Tr(Bag, es, {Z(1), Z(1)}))), "ZAHL");
  EXPECT_EQ(strs(Stroke::strip_test2_t(Tr(Bag, es, {Z(1), Z(2)}))), "");
  // The inner collections of every element are walked too. Elements with
  // equal keys make one set element (their lists merge), so the outer level
  // stays a candidate while the inner one does not.
  const scheme inner = Cs(List, I("B"));
  const auto nested = [&inner](int64_t second_key) {
    return Li(List, Ts({I("A"), inner}),
              {Tu({Tg("A", Z(1)), Li(List, I("B"), {Tg("B", Z(1))})}),
               Tu({Tg("A", Z(second_key)), Li(List, I("B"), {Tg("B", Z(1)), Tg("B", Z(2))})})});
  };
  EXPECT_EQ(strs(Stroke::strip_test2_t(nested(1))), "[A; List(B)]");
  EXPECT_EQ(strs(Stroke::strip_test2_t(nested(2))), "");
  const Tabment same = Li(List, Ts({I("A"), inner}),
                          {Tu({Tg("A", Z(1)), Li(List, I("B"), {Tg("B", Z(1)), Tg("B", Z(1))})}),
                           Tu({Tg("A", Z(1)), Li(List, I("B"), {Tg("B", Z(1)), Tg("B", Z(1))})})});
  EXPECT_EQ(strs(Stroke::strip_test2_t(same)), "[A; List(B)], B");
}

TEST(Project, DeepDataEndsInStackOverflow) {
  on_worker_stack([] {
    const Tabment deep = deep_tags(3 * Types::max_depth, Tr(Bag, I("ZAHL"), {Z(1), Z(2)}));
    EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { Stroke::strip_test2_t(deep); }),
              "strip_test2_t");
    scheme s = I("A");
    for (int i = 0; i < 3 * Types::max_depth; ++i) s = Cs(Set, s);
    EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { Stroke::allcolls_s(s); }),
              "allcolls_s");
  });
}

TEST(Project, StrokeatomLeavesTheCallersRecord) {
  const Tabment t = Tu({Tg("K", Z(1)), Li(List, I("V"), {Tg("V", Z(1)), Tg("V", Z(2))})});
  Stroke::par p;
  const Types::dtd target{{"TABMENT", Ts({I("K"), Cs(List, I("V"))})}};
  const Tabment once = Stroke::strokeatom(t, p, target);
  const Tabment twice = Stroke::strokeatom(t, p, target);
  EXPECT_TRUE(p.injs.empty());
  EXPECT_EQ(str(once), str(twice));
  EXPECT_EQ(str(once), "[K:1; List(V){V:1; V:2}]");
}

}  // namespace
