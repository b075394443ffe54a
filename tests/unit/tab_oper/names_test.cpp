/*
 * Tests the conversions that carry names, schemes and rule lists inside tabments, and the search
 * for one common scheme of two schemes or of a whole list. The carrier tests convert there and
 * back, then feed in wrong shapes and compare the failure text. The scheme tests compare printed
 * results against tables of inputs. Where a call under test writes trace output, stdout is
 * captured, and the order flush, capture, call, flush, fetch has to be kept.
 */
#include "core/tab_oper/names.hpp"

#include <gtest/gtest.h>

#include "norm_test_util.hpp"
#include "core/util/trace.hpp"
#include "../test_builders.hpp"

namespace {

using namespace tab_test;
using Tab_oper::scheme_of_schemelist_sl;
using Tab_oper::select_new_scheme_of;

template <class F>
std::string fehler_of(F&& f) {
  return test_builders::text_of_failure(f, "no failure");
}

TEST(Carriers, NamesSchemesAndRuleListsRoundTrip) {
  EXPECT_EQ(Tab_oper::name_of_tbt(Tab_oper::tbt_of_name("A")), "A");
  const scheme s = Cs(Set, Ts({I("ZAHL"), I("A")}));
  // Comparing nodes instead of text demands that the carrier hands back the very scheme node it
  // was given, not an equal copy.
  EXPECT_EQ(Tab_oper::scheme_of_tbt(Tab_oper::tbt_of_scheme(s)).node(), s.node());
  // An empty tuple also counts as a scheme carrier and reads as the empty scheme.
  EXPECT_EQ(Tab_oper::scheme_of_tbt(Tu({})).kind(), scheme_kind::Empty_s);

  const dtd d{{"TABMENT", Cs(List, I("A"))}, {"A", Ts({I("ZAHL"), I("TEXT")})}};
  const dtd back = Tab_oper::tt_of_tbt(Tab_oper::tbt_of_tt(d));
  // Has to stop the test on a wrong size, because the loop below indexes back with the positions
  // of d.
  ASSERT_EQ(back.size(), 2u);
  for (std::size_t i = 0; i < d.size(); ++i) {
    EXPECT_EQ(back[i].first, d[i].first);
    EXPECT_EQ(str(back[i].second), str(d[i].second));
  }
}

TEST(Carriers, WrongCarriersFail) {
  const std::string name_msg = "<name_of_tbt> must be invoked on a tagged empty tabment.";
  const std::string scheme_msg = "<scheme_of_tbt> must be invoked on an empty collection.";
  // The three tt_of_tbt cases fail at different depths: a value that is no tuple, a row with one
  // component instead of two, and a full row whose first component is no name. The last one
  // expects the message of name_of_tbt, so that failure must come through tt_of_tbt unchanged.
  const struct {
    std::function<void()> f;
    std::string want;
  } cases[]{
      {[] { Tab_oper::name_of_tbt(Tg("A", Z(1))); }, name_msg},
      {[] { Tab_oper::name_of_tbt(Z(1)); }, name_msg},
      {[] { Tab_oper::scheme_of_tbt(Li(Set, I("ZAHL"), {})); }, scheme_msg},
      {[] { Tab_oper::scheme_of_tbt(Li(S1, I("ZAHL"), {Z(1)})); }, scheme_msg},
      {[] { Tab_oper::scheme_of_tbt(Tg("A", Empty_t)); }, scheme_msg},
      {[] { Tab_oper::tt_of_tbt(Z(1)); }, "tt_of_tbt"},
      {[] { Tab_oper::tt_of_tbt(Tu({Tu({Tab_oper::tbt_of_name("A")})})); }, "tt_of_tbt 1"},
      {[] { Tab_oper::tt_of_tbt(Tu({Tu({Z(1), Tab_oper::tbt_of_scheme(I("A"))})})); }, name_msg},
  };
  // Flushing first keeps earlier trace text out of the capture; flushing again after the calls
  // brings their own text into it.
  Trace::flush();
  testing::internal::CaptureStdout();
  for (const auto& k : cases) EXPECT_EQ(fehler_of(k.f), k.want);
  Trace::flush();
  // The text is dropped on purpose, but the call is still needed to end the capture and give
  // stdout back.
  testing::internal::GetCapturedStdout();
}

TEST(Carriers, SchemeOfTbtWritesTheTabmentFirst) {
  Trace::flush();
  testing::internal::CaptureStdout();
  const std::string failure =
      test_builders::text_of_failure<Velk::Fehler>([&] { Tab_oper::scheme_of_tbt(Li(Set, I("ZAHL"), {})); });
  Trace::flush();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(failure, "<scheme_of_tbt> must be invoked on an empty collection.");
  EXPECT_EQ(out, "Coll_t (Set,Inj \"ZAHL\", Empty_c )\n\n");
}

TEST(SelectNewSchemeOf, CommonSchemeOfTwo) {
  const scheme setz = Cs(Set, I("ZAHL"));
  const scheme tup = Ts({I("ZAHL"), I("A")});
  // The order of the arguments can matter: RATIO with PZAHL gives RATIO, while PZAHL with RATIO
  // gives PZAHL. Pairs listed both ways with one result, such as ONR and RATIO, pin down that the
  // order makes no difference there.
  const struct {
    scheme a, b;
    std::string want;
  } cases[]{
      {Empty_s, I("A"), "A"},
      {I("A"), Empty_s, "A"},
      {I("ZAHL"), I("ZAHL"), "ZAHL"},
      {I("ZAHL"), I("ONR"), "ONR"},
      {I("ONR"), I("PZAHL"), "ONR"},
      {I("ONR"), I("WORT"), "WORT"},
      {I("WORT"), I("ONR"), "WORT"},
      {I("ONR"), I("RATIO"), "ONR"},
      {I("RATIO"), I("ONR"), "ONR"},
      {I("ZAHL"), I("PZAHL"), "PZAHL"},
      {I("RATIO"), I("PZAHL"), "RATIO"},
      {I("PZAHL"), I("RATIO"), "PZAHL"},
      {I("BAR"), I("ZAHL"), "BAR"},
      {I("ZAHL"), I("TEXT"), "MIXE"},
      {I("WORT"), I("RATIO"), "MIXE"},
      {I("TEXT"), I("BOOL"), "TEXT"},
      {I("BOOL"), I("TEXT"), "TEXT"},
      {I("WORT"), I("TEXT"), "TEXT"},
      {I("TEXT"), I("WORT"), "TEXT"},
      {I("BOOL"), I("WORT"), "WORT"},
      {Mixe_s, setz, "MIXE"},
      {I("BOOL"), I("ZAHL"), "MIX"},
      {I("A"), I("B"), "MIX"},
      {I("ONR"), I("BOOL"), "ONR"},
      {I("BOOL"), I("ONR"), "ONR"},
      {I("TEXT"), setz, "TEXT"},
      {setz, I("TEXT"), "TEXT"},
      {I("ZAHL"), setz, "MIX"},
      {setz, I("ZAHL"), "MIX"},
      {Mix_s, I("ZAHL"), "MIX"},
      {setz, Cs(Bag, I("ZAHL")), "MIX"},
      {setz, setz, "Set(ZAHL)"},
      {tup, Ts({I("ZAHL"), I("A")}), "[ZAHL; A]"},
      {tup, Ts({I("ZAHL")}), "MIX"},
      {As({I("A"), I("B")}), As({I("A"), I("C")}), "MIX"},
  };
  for (const auto& k : cases)
    EXPECT_EQ(str(select_new_scheme_of(k.a, k.b)), k.want) << str(k.a) << " with " << str(k.b);
}

// Other equal pairs, such as two Set(ZAHL), yield themselves, but equal alternates fail, also when
// they sit inside a list scheme. The two newlines counted stand for the two schemes written before
// the failure.
TEST(SelectNewSchemeOf, EqualAlternatesFailAfterWritingBoth) {
  const scheme alt = As({I("A"), I("B")});
  for (const scheme& s : {alt, Cs(List, alt)}) {
    Trace::flush();
    testing::internal::CaptureStdout();
    EXPECT_EQ(fehler_of([&] { select_new_scheme_of(s, s); }), "select_new_scheme_of");
    Trace::flush();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
  }
}

// The direction shows in ZAHL, ONR, WORT: ONR with WORT gives WORT, and ZAHL with WORT gives MIXE.
// From the left, ZAHL with ONR would give ONR, and then WORT. The last case has two equal
// alternates and must return one of them, although select_new_scheme_of fails on such a pair.
TEST(SchemeOfSchemelistSl, FoldsFromTheRight) {
  const struct {
    std::vector<scheme> l;
    std::string want;
  } cases[]{
      {{}, "E"},
      {{I("A")}, "A"},
      {{I("ZAHL"), I("PZAHL"), I("ZAHL")}, "PZAHL"},
      {{I("RATIO"), I("PZAHL")}, "RATIO"},
      {{I("PZAHL"), I("RATIO")}, "PZAHL"},
      {{I("ZAHL"), I("ONR"), I("WORT")}, "MIXE"},
      {{I("WORT"), I("ONR"), I("ZAHL")}, "WORT"},
      {{I("ZAHL"), Empty_s, I("ZAHL")}, "ZAHL"},
      {{As({I("A"), I("B")}), As({I("A"), I("B")})}, "<A | B>"},
  };
  for (const auto& k : cases) EXPECT_EQ(str(scheme_of_schemelist_sl(k.l)), k.want);
}

}  // namespace
