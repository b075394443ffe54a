// Rotation of points and point sets about the origin.

#include "core/stroke/rotate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "../tab_oper/norm_test_util.hpp"
#include "../test_builders.hpp"
#include "core/types/velk_int.hpp"

namespace {

using namespace tab_test;

// The shortest text that reads back as the same float.
std::string shortest(double x) {
  // The text is built from r.ptr because to_chars writes no terminating zero. Without a format
  // argument it picks the shorter of fixed and exponent notation, and fixed on a tie, so 2^70
  // prints as 22 plain digits.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

// "x y" of a rotated point, each coordinate a PZAHL written in its shortest
// exact form, tags shown as name:.
std::string coord(const Tabment& t) {
  // Tags are peeled recursively and stay in the text, so an expected value also checks that a tag
  // outlives the rotation. A cell that is no float yields a "not PZAHL" text, which shows up in
  // the failed comparison.
  if (t.kind() == tbt_kind::Tag0) return t.tag_name() + ":" + coord(t.tag_tbt());
  if (t.kind() != tbt_kind::El_tab || t.el().kind() != value_kind::Float_v) return "not PZAHL " + str(t);
  return shortest(t.el().as_float());
}

std::string point(const Tabment& t) {
  if (t.kind() != tbt_kind::Tuple_t || t.tuple().size() != 2) return "no point " + str(t);
  return "(" + coord(t.tuple()[0]) + ", " + coord(t.tuple()[1]) + ")";
}

std::string points(const Tabment& coll) {
  std::string r;
  // Points are joined in the order the collection is walked, so comparing this text checks order
  // and duplicates as well.
  for (const Tabment& p : Types_util::tabc_to_array(coll.coll_contents())) r += point(p);
  return r;
}

template <class F>
std::string fehler_of(F f) {
  return test_builders::text_of_failure(f, "no failure");
}

TEST(Rotate, PointsTurnIntoFloatCoordinates) {
  struct Case {
    Tabment pt;
    Tabment angle;
    std::string want;
  };
  const Tabment one_zero = Tu({Z(1), Z(0)});
  // The cosine of 90 degrees comes out as 6.123233995736766e-17, since pi/2 has no exact double.
  // For (3, 4) the tiny term is lost in x, which stays -4, but in y 3 + 4 * 6.1e-17 lies just past
  // half a step and rounds up to 3.0000000000000004.
  const std::vector<Case> cases{
      {one_zero, Z(90), "(6.123233995736766e-17, 1)"},
      {one_zero, Z(-90), "(6.123233995736766e-17, -1)"},
      {one_zero, P(90.0), "(6.123233995736766e-17, 1)"},
      {one_zero, Tg("W", Tg("V", Z(90))), "(6.123233995736766e-17, 1)"},
      {Tu({Z(3), Z(4)}), Z(0), "(3, 4)"},
      {Tu({Z(3), Z(4)}), Z(90), "(-4, 3.0000000000000004)"},
      {Tu({Tg("X", Z(1)), Tg("Y", Z(0))}), Z(90), "(X:6.123233995736766e-17, Y:1)"},
      // Coordinates beyond the machine integers are read to the nearest float.
      {Tu({Zs("1180591620717411303424"), Z(3)}), Z(0), "(1180591620717411303424, 3)"},
      {Tu({Zs("-9223372036854775809"), Z(0)}), Z(0), "(-9223372036854775808, 0)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(point(Stroke::rotate_t(c.pt, c.angle)), c.want) << str(c.pt) << " by " << str(c.angle);
  }
}

TEST(Rotate, AnglesBeyondMachineIntegers) {
  const Tabment pt = Tu({Z(1), Z(0)});
  // 2^65 is exact as a double, so the integer and the float spelling must give the same angle and
  // thus the same point.
  EXPECT_EQ(point(Stroke::rotate_t(pt, Zs("36893488147419103232"))),
            point(Stroke::rotate_t(pt, P(36893488147419103232.0))));
  EXPECT_EQ(Stroke::f1(Tg("A", Zs("-1180591620717411303424"))), -1180591620717411303424.0);
}

TEST(Rotate, Failures) {
  struct Case {
    Tabment picture;
    Tabment angle;
    std::string want;
  };
  const Tabment pairs = Li(Set, Ts({I("ZAHL"), I("ZAHL")}), {Tu({Z(1), Z(0)}), Tu({Z(0), Z(1)})});
  // Each expected text names the step that gave up: f1 for the angle, rotateX or rotateY for a bad
  // coordinate, rotate for a shape that is no picture.
  const std::vector<Case> cases{
      {Tu({Z(1), Z(0)}), Txt("90"), "f1"},
      // The angle is read first.
      {Txt("no picture"), Txt("90"), "f1"},
      {Tu({Z(1), Txt("a")}), Z(90), "rotateY"},
      {Tu({Tu({Z(1)}), Z(0)}), Z(90), "rotateX"},
      {Tu({pairs, Tg("RGB", Txt("1,2,3"))}), Z(90), "another RGB"},
      {Tu({pairs, pairs}), Z(90), "rotate"},
      {Tu({Z(1), Z(2), Z(3)}), Z(90), "rotate"},
      {Z(1), Z(90), "rotate"},
      {Empty_t, Z(90), "rotate"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fehler_of([&] { Stroke::rotate_t(c.picture, c.angle); }), c.want) << str(c.picture);
  }
  // Called directly, rotate2 reports its own name; the same three-number tuple fails as "rotate"
  // when it goes through rotate_t.
  EXPECT_EQ(fehler_of([] { Stroke::rotate2(90, Tu({})); }), "rotate2");
  EXPECT_EQ(fehler_of([] { Stroke::rotate2(90, Tu({Z(1), Z(2), Z(3)})); }), "rotate2");
  EXPECT_EQ(fehler_of([] { Stroke::rotate2(90, Z(1)); }), "rotate2");
}

TEST(Rotate, NestedPointSetBecomesFlatPairsInListForm) {
  // The single x of 0 is paired with each y of the set: (0, 1) turns into (-1, ~0) and (0, 2) into
  // (-2, ~0).
  const Tabment t = Tu({Z(0), Tr(Set, I("ZAHL"), {Z(1), Z(2)})});
  const Tabment r = Stroke::rotate_t(t, Z(90));
  EXPECT_EQ(form(r), "L2");
  EXPECT_EQ(str(Tab_tree::type_t(r)), "Set([ZAHL; ZAHL])");
  // -1 comes before -2: the pairs keep the order of the source set and are not sorted again after
  // turning.
  EXPECT_EQ(points(r), "(-1, 6.123233995736766e-17)(-2, 1.2246467991473532e-16)");

  // The x coordinates as the set: the pairs in the order of the set.
  const Tabment u = Stroke::rotate2(0, Tu({Tr(Bag, I("ZAHL"), {Z(2), Z(1), Z(2)}), Z(7)}));
  // The bag is walked as 1, 2, 2, and both equal points remain.
  EXPECT_EQ(str(Tab_tree::type_t(u)), "Bag([ZAHL; ZAHL])");
  EXPECT_EQ(points(u), "(1, 7)(2, 7)(2, 7)");

  // With no points to turn, the scheme still becomes a pair: ZAHL from the lone 5 and Y from the
  // empty bag.
  const Tabment e = Stroke::rotate_t(Tu({Z(5), Li(Bag, I("Y"), {})}), Z(90));
  EXPECT_EQ(str(e), "Bag([ZAHL; Y]){}");
}

TEST(Rotate, PicturesKeepColourTagsAndCollections) {
  const scheme zz = Ts({I("ZAHL"), I("ZAHL")});
  const Tabment pairs = Li(List, zz, {Tu({Z(1), Z(0)}), Tu({Z(0), Z(1)})});
  const Tabment r = Stroke::rotate_t(pairs, Z(90));
  EXPECT_EQ(str(Tab_tree::type_t(r)), "List([ZAHL; ZAHL])");
  EXPECT_EQ(points(r), "(6.123233995736766e-17, 1)(-1, 6.123233995736766e-17)");

  const Tabment rgb = Tg("RGB", Txt("255,0,0"));
  const Tabment pic = Stroke::rotate_t(Tu({rgb, pairs}), Z(90));
  ASSERT_EQ(pic.kind(), tbt_kind::Tuple_t);
  // The colour is handed through as the very same node, only the points beside it are turned.
  EXPECT_EQ(pic.tuple()[0].node(), rgb.node());
  EXPECT_EQ(points(pic.tuple()[1]), points(r));

  // A tag RGB7 counts as a colour too, but comes back as plain RGB with its text unchanged.
  EXPECT_EQ(str(Stroke::rotate_t(Tg("RGB7", Txt("1,2,3")), Z(90))), "RGB:\"1,2,3\"");

  // Four plain numbers are read as two points, (1, 0) and (0, 1), and come back as a tuple of two
  // pairs.
  const Tabment four = Stroke::rotate_t(Tu({Z(1), Z(0), Z(0), Z(1)}), Z(90));
  ASSERT_EQ(four.kind(), tbt_kind::Tuple_t);
  ASSERT_EQ(four.tuple().size(), 2u);
  EXPECT_EQ(point(four.tuple()[0]) + point(four.tuple()[1]),
            "(6.123233995736766e-17, 1)(-1, 6.123233995736766e-17)");
}

TEST(Rotate, NestedCollectionsOfPointSetsGatherAllPoints) {
  const scheme es = Ts({I("ZAHL"), Cs(Set, I("ZAHL"))});
  // The angle 0 keeps the coordinates readable: x 1 pairs with 0 and 2, x 3 with 4, and the three
  // points land in one collection.
  const Tabment t = Li(List, es, {Tu({Z(1), Tr(Set, I("ZAHL"), {Z(0), Z(2)})}),
                                  Tu({Z(3), Tr(Set, I("ZAHL"), {Z(4)})})});
  const Tabment r = Stroke::rotate2(0, t);
  ASSERT_EQ(r.kind(), tbt_kind::Coll_t);
  std::vector<std::string> got;
  for (const Tabment& p : Types_util::tabc_to_array(r.coll_contents())) got.push_back(point(p));
  // Sorted so that the test does not depend on the order in which the points are gathered.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"(1, 0)", "(1, 2)", "(3, 4)"}));
  EXPECT_EQ(str(Tab_tree::type_t(r)), "Set([PZAHL; PZAHL])");
  // Without elements the result is an empty list over the flattened scheme, with ZAHL columns,
  // where the filled case above gives a set of PZAHL pairs.
  EXPECT_EQ(str(Stroke::rotate2(0, Li(Set, es, {}))), "List([ZAHL; ZAHL]){}");
}

TEST(Rotate, DeepDataEndsInStackOverflow) {
  on_worker_stack([] {
    // Three times max_depth passes the depth limit, which must surface as a Stack_overflow naming
    // the function.
    EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] {
                Stroke::rotate2(90, deep_tags(3 * Types::max_depth, Tu({Z(1), Z(0)})));
              }),
              "rotate2");
    scheme s = I("A");
    for (int i = 0; i < 3 * Types::max_depth; ++i) s = Cs(Set, s);
    EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { Stroke::flat2(s); }), "flat2");
  });
}

TEST(Rotate, Flat2) {
  // The inner bag dissolves into its parent's columns and the outer set becomes a list.
  const scheme s = Cs(Set, Ts({I("A"), Cs(Bag, I("B"))}));
  EXPECT_EQ(str(Stroke::flat2(s)), "List([A; B])");
  const scheme keep = Cs(Set, Ts({I("A"), I("B")}));
  // A scheme that is flat already is returned as the same node, so its set stays a set.
  EXPECT_EQ(Stroke::flat2(keep).node(), keep.node());
  // In a tuple each component is flattened by itself; C stays beside the new list.
  EXPECT_EQ(str(Stroke::flat2(Ts({I("C"), s}))), "[C; List([A; B])]");
}

}  // namespace
