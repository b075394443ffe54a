// Tag removal by name and the removal of named components.
#include "core/tab_oper/untag_names.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "norm_test_util.hpp"

namespace {

using namespace tab_test;
using namespace Tab_oper;

// An empty answer means that f returned without a Velk::Fehler.
std::string fehler_of(const std::function<void()>& f) {
  return test_builders::text_of_failure(f, "");
}

// Builds the second operand of untag_t, a tag over Empty_t. Several names go into one tag,
// separated by an exclamation mark, as in a!b.
Tabment name(const std::string& n) { return Tg(n, Empty_t); }

// Schemes are derived anew after the removal, even when no name matches: the texts "12" and "x"
// come back as a number and a word under MIXE. An empty collection has no element to derive from
// and falls to E.
TEST(Untag, RemovesTheListedTags) {
  check_op2(
      untag_t,
      {
          {"nested", Tg("a", Tg("a", Z(5))), name("a"), "5"},
          {"two names", Tu({Tg("a", Z(1)), Tg("b", Z(2))}), name("a!b"), "[1; 2]"},
          {"one name", Tu({Tg("a", Z(1)), Tg("b", Z(2))}), name("a"), "[1; b:2]"},
          {"retyped", Li(I("TEXT"), {Txt("12"), Txt("x")}), name("q"), "List(MIXE){12; 'x'}"},
          {"empty collection", Li(I("a"), {}), name("a"), "List(E){}"},
          {"collection", Li(I("a"), {Tg("a", Z(1)), Tg("a", Z(2))}), name("a"), "List(ZAHL){1; 2}"},
          {"alternate", Al({I("a"), I("ZAHL")}, Tg("a", Z(1))), name("a"), "<E | ZAHL>(1)"},
      });
  EXPECT_EQ(fehler_of([] { untag_t(Z(1), Tg("a", Z(1))); }),
            "<name_of_tbt> must be invoked on a tagged empty tabment.");
}

// A name matches a component's outermost name, so ZAHL does not reach into a:1. A tuple left with
// one component collapses to it, and nothing left gives Empty_t. Alternatives are not searched: <a
// | c> keeps its a.
TEST(ProjMinus, DropsNamedComponents) {
  EXPECT_EQ(str(proj_n_minus_t(Tu({Z(1), Txt("x")}), {"ZAHL"})), "\"x\"");
  EXPECT_EQ(str(proj_n_minus_t(Tg("a", Z(1)), {"ZAHL"})), "a:1");
  EXPECT_EQ(str(proj_n_minus_t(Tg("a", Z(1)), {"a"})), "_");
  const Tabment alt = Al({I("a"), I("b")}, Tg("a", Z(1)));
  EXPECT_EQ(proj_n_minus_t(alt, {"a"}).node(), alt.node());
  const Tabment ab = Li(Ts({I("a"), I("b")}), {Tu({Tg("a", Z(1)), Tg("b", Z(2))})});
  EXPECT_EQ(str(proj_n_minus_t(ab, {"a"})), "List(b){b:2}");
  EXPECT_EQ(str(proj_n_minus_s(Ts({I("a"), As({I("a"), I("c")}), I("b")}), {"a"})), "[<a | c>; b]");
}

}  // namespace
