// Route interpolation and distribution.
#include "core/tab_oper/route.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "core/tab_oper/distribute.hpp"
#include "norm_test_util.hpp"
#include "core/util/trace.hpp"

namespace {

using namespace tab_test;
using namespace Tab_oper;

std::string fehler_of(const std::function<void()>& f) {
  return test_builders::quiet_text_of_failure(f, "");
}

Tabment pt(Tabment x, Tabment y) { return Tu({std::move(x), std::move(y)}); }
// The scheme says two ZAHL whatever the elements hold, so tests can also pass tagged, fractional
// or malformed points.
Tabment points(std::vector<Tabment> l) { return Li(Ts({I("ZAHL"), I("ZAHL")}), std::move(l)); }
const std::vector<Tabment>& elems(const Tabment& t) { return t.coll_contents().list().elems; }
double coord(const Tabment& p, int i) {
  // Tags are peeled off first, since a coordinate of the result may still carry the one from its
  // point.
  Tabment c = p.tuple()[static_cast<std::size_t>(i)];
  while (c.kind() == tbt_kind::Tag0) c = c.tag_tbt();
  return c.el().as_float();
}

TEST(RouteT, LegsOf600Steps) {
  // A leg yields its start and 600 steps, 601 elements, and the last given point is appended once
  // more: 602 in all. Element i lies i/600 of the way along, so l[600] is the computed end and
  // l[601] the given one.
  const Tabment r = route_t(points({pt(Z(0), Z(0)), pt(Z(1), Z(2))}));
  EXPECT_EQ(str(r.coll_scheme()), "[; ]");
  ASSERT_EQ(form(r), "L602");
  const std::vector<Tabment>& l = elems(r);
  EXPECT_EQ(str(l[0]), "[0.; 0.]");
  EXPECT_DOUBLE_EQ(coord(l[1], 0), 1.0 / 600);
  EXPECT_DOUBLE_EQ(coord(l[1], 1), 2.0 / 600);
  EXPECT_DOUBLE_EQ(coord(l[600], 0), 1.0);
  EXPECT_DOUBLE_EQ(coord(l[600], 1), 2.0);
  EXPECT_EQ(str(l[601]), "[1.; 2.]");
  // Three points: the middle one ends the first leg and starts the second.
  EXPECT_EQ(form(route_t(points({pt(Z(0), Z(0)), pt(Z(1), Z(1)), pt(Z(3), Z(0))}))), "L1203");
}

TEST(RouteT, DegenerateAndTaggedLegs) {
  // A leg of length zero gives its start point once.
  const Tabment z = route_t(points({pt(Z(1), Z(1)), pt(Z(1), Z(1)), pt(Z(2), Z(2))}));
  // The zero-length leg adds 1 element, the real leg 601 and the closing point 1. Elements 0 and 1
  // are therefore equal: the start of the first leg and that of the second.
  EXPECT_EQ(form(z), "L603");
  EXPECT_EQ(str(elems(z)[0]), "[1.; 1.]");
  EXPECT_EQ(str(elems(z)[1]), "[1.; 1.]");
  // A vertical leg keeps the given x component, tag and all.
  const Tabment v = route_t(points({pt(Tg("X", Z(2)), Tg("Y", Z(0))), pt(Z(2), Z(3))}));
  // The scheme comes from the first point. The last point has no tags and is appended without
  // them, as element 601 shows.
  EXPECT_EQ(str(v.coll_scheme()), "[X; Y]");
  EXPECT_EQ(form(v), "L602");
  // Element 300 is halfway, so Y is 1.5 between 0 and 3.
  EXPECT_EQ(str(elems(v)[300]), "[X:2.; Y:1.5]");
  EXPECT_EQ(str(elems(v)[601]), "[2.; 3.]");
  // A set is routed in ascending order; a tag around it goes.
  const Tabment s =
      route_t(Tg("r", Tr(Set, Ts({I("ZAHL"), I("ZAHL")}), {pt(Z(5), Z(0)), pt(Z(0), Z(0))})));
  EXPECT_EQ(str(elems(s)[0]), "[0.; 0.]");
  EXPECT_EQ(str(elems(s)[601]), "[5.; 0.]");
  // Ratios and booleans come out as decimal numbers.
  EXPECT_EQ(str(route_t(points({pt(R(1, 2), Bo(true))}))), "List([; ]){[0.5; 1.]}");
  EXPECT_EQ(str(route_t(points({}))), "List(LEER){}");
}

TEST(RouteT, Failures) {
  EXPECT_EQ(test_builders::printed_failure([] { route_t(Z(1)); }),
            (test_builders::Printed_failure{"route_t not defined2", "ERGEl_tab (Float_v (1.))\n\n"}));
  // The messages differ with the place of the failure: a point with too few components, an element
  // that is no tuple, a bare empty coordinate, and an empty one under a tag, which gets as far as
  // dot3_list_t.
  EXPECT_EQ(fehler_of([] { route_t(points({pt(Z(0), Z(0)), Tu({Z(1)})})); }), "hilf1");
  EXPECT_EQ(fehler_of([] { route_t(points({Z(1)})); }), "route_t not defined");
  EXPECT_EQ(fehler_of([] { route_t(points({pt(Z(0), Empty_t), pt(Z(1), Z(1))})); }), "hilf1 a");
  EXPECT_EQ(fehler_of([] {
              route_t(points({pt(Z(0), Tg("y", Empty_t)), pt(Z(1), Z(1))}));
            }),
            "dot3_list_t ::");
  std::vector<Tabment> many(20000, pt(Z(0), Z(0)));
  // The limit goes by the number of points, not by what their legs would yield. These zero-length
  // legs would give only 20000 elements, yet at some 600 per point the estimate is about 12
  // million, and the call is refused.
  EXPECT_EQ(fehler_of([&] { route_t(points(many)); }), "route_t: mehr als 10000000 Elemente");
}

TEST(VerteilenT, DealsLikeCards) {
  const Tabment players = Li(I("WORT"), {W("A"), W("B")});
  const Tabment five = Li(I("ZAHL"), {Z(1), Z(2), Z(3), Z(4), Z(5)});
  // Card i, counted from 0, goes to receiver i modulo the number of receivers, so with two
  // receivers card 4 is back at the first. A sole receiver gets the cards in their own collection
  // kind; with several, each hand is a List, and it is empty when the cards run out. Receivers
  // held as a tree are served in ascending order and come out as a List, while those held as a
  // list keep their symbol.
  check_op2(
      verteilen_t,
      {
          {"five to two", five, players,
           "List([WORT; List(ZAHL)]){['A'; List(ZAHL){1; 3; 5}]; ['B'; List(ZAHL){2; 4}]}"},
          {"two to three", Li(I("ZAHL"), {Z(1), Z(2)}), Li(I("WORT"), {W("A"), W("B"), W("C")}),
           "List([WORT; List(ZAHL)]){['A'; List(ZAHL){1}]; ['B'; List(ZAHL){2}]; "
           "['C'; List(ZAHL){}]}"},
          {"one receiver gets it all", Tr(Set, I("ZAHL"), {Z(1), Z(2)}),
           Li(Bag, I("WORT"), {W("A")}), "Bag([WORT; Set(ZAHL)]){['A'; Set(ZAHL){1; 2}]}"},
          {"no receiver", five, Li(Set, I("WORT"), {}), "Set([WORT; List(ZAHL)]){}"},
          {"a set becomes a list", Tr(Set, I("ZAHL"), {Z(3), Z(1), Z(2)}), players,
           "List([WORT; List(ZAHL)]){['A'; List(ZAHL){1; 3}]; ['B'; List(ZAHL){2}]}"},
          {"set receivers", five, Tr(Set, I("WORT"), {W("B"), W("A")}),
           "List([WORT; List(ZAHL)]){['A'; List(ZAHL){1; 3; 5}]; ['B'; List(ZAHL){2; 4}]}"},
          {"one card to lists", Li(Bag, I("ZAHL"), {Z(7)}), players,
           "List([WORT; List(ZAHL)]){['A'; List(ZAHL){7}]; ['B'; List(ZAHL){}]}"},
          {"two counted lists keep their symbols", five, Li(Any, I("WORT"), {W("A"), W("B")}),
           "Any([WORT; List(ZAHL)]){['A'; List(ZAHL){1; 3; 5}]; ['B'; List(ZAHL){2; 4}]}"},
      });
  const Tabment r = verteilen_t(five, players);
  EXPECT_EQ(form(r.coll_contents().list().elems[1].tuple()[1]), "L2");
  EXPECT_EQ(fehler_of([&] { verteilen_t(Z(1), players); }), "verteilen_t nicht definiert");
  // A tag around the receivers is not looked through, unlike the tag around the points of route_t.
  EXPECT_EQ(fehler_of([&] { verteilen_t(five, Tg("t", players)); }), "verteilen_t nicht definiert");
}

}  // namespace
