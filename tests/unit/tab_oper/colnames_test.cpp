// Column counts and column names by position.
#include "core/tab_oper/colnames.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "norm_test_util.hpp"
#include "core/util/trace.hpp"

namespace {

using namespace tab_test;
using namespace Tab_oper;

std::string fehler_of(const std::function<void()>& f) {
  return test_builders::text_of_failure(f, "");
}

// Two columns wide; it types the lists below, also the empty one, whose width can come from
// nowhere else.
const scheme ZT = Ts({I("ZAHL"), I("TEXT")});

TEST(ColNo, CountsColumns) {
  // Only leaves count: a, b and c give 3, and the list around b and c adds nothing.
  EXPECT_EQ(col_no_s(Ts({I("a"), Cs(List, Ts({I("b"), I("c")}))})), 3);
  EXPECT_EQ(col_no(Tu({Z(1), Tg("a", Z(2)), Li(ZT, {Tu({Z(1), Txt("x")})})})), 4);
  // The empty list still counts 2, because its width is read from its scheme and not from a row.
  EXPECT_EQ(col_no(Tu({Z(1), Tg("a", Z(2)), Li(ZT, {})})), 4);
  EXPECT_EQ(fehler_of([] { col_no_s(Mix_s); }), "col_no_s **");
  EXPECT_EQ(fehler_of([] { col_no(Tu({Z(1), Al({ZT}, Z(1))})); }), "col_no **");
}

// Names are handed out from left to right. Surplus names are ignored, too few are a failure, and
// each row of a collection starts again with the first name.
TEST(RenameNs, NamesByPosition) {
  EXPECT_EQ(str(rename_ns(Tu({Z(1), Txt("x")}), {"p", "q"})), "[p:1; q:\"x\"]");
  EXPECT_EQ(str(rename_ns(Tu({Z(1), Txt("x")}), {"p", "q", "r"})), "[p:1; q:\"x\"]");
  EXPECT_EQ(fehler_of([] { rename_ns(Tu({Z(1), Txt("x")}), {"p"}); }), "rename_ns **");
  EXPECT_EQ(str(rename_ns(Li(ZT, {Tu({Z(1), Txt("x")}), Tu({Z(2), Txt("y")})}), {"p", "q"})),
            "List([p; q]){[p:1; q:\"x\"]; [p:2; q:\"y\"]}");
  // The tag a covers two values and so is not one column that could be renamed, although there are
  // three names for three values.
  EXPECT_EQ(fehler_of([] {
              rename_ns(Tu({Tg("a", Tu({Z(1), Z(2)})), Z(3)}), {"p", "q", "r"});
            }),
            "rename_ns **");
  // The format tag stays on the value and the new name goes around it.
  EXPECT_EQ(str(rename_ns(Tg("_APO3", Z(1)), {"p"})), "p:_APO3:1");
  EXPECT_EQ(str(rename_ns_s(Ts({I("a"), Cs(Set, I("b"))}), {"x", "y"})), "[x; Set(y)]");
  // Here SUM uses up a name, so one name is too few for two columns; rerename_ns_s below leaves
  // SUM alone and needs only the one.
  EXPECT_EQ(fehler_of([] { rename_ns_s(Ts({I("SUM"), I("b")}), {"x"}); }), "rename_ns_s **");
  EXPECT_EQ(str(rerename_ns_s(Ts({I("b"), I("SUM")}), {"x"})), "[x; SUM]");
}

// A name equal to the value's base type removes the tag instead of setting one: x:5 with ZAHL
// becomes a bare 5.
TEST(RerenameNs, GivesNamesBack) {
  EXPECT_EQ(str(rerename_ns(Tg("x", Z(5)), {"ZAHL"})), "5");
  EXPECT_EQ(str(rerename_ns(Tg("x", Z(5)), {"a"})), "a:5");
  EXPECT_EQ(str(rerename_ns(Z(5), {"ZAHL"})), "5");
  EXPECT_EQ(str(rerename_ns(Tu({Tg("#1", Z(1)), Tg("SUM", Z(12))}), {"a"})), "[a:1; SUM:12]");
  // Flushed on both sides of the capture: earlier pending text must not land in it, and the value
  // printed by this failure must. TOTAL is not passed over as SUM is, so the single name runs out
  // at it.
  Trace::flush();
  testing::internal::CaptureStdout();
  EXPECT_EQ(fehler_of([] {
              rerename_ns(Tu({Tg("#1", Z(1)), Tg("TOTAL", Z(12))}), {"a"});
            }),
            "rerename_ns **");
  Trace::flush();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Tag0 (\"TOTAL\",\n   El_tab (Int_v (12))\n)\n\n");
}

}  // namespace
