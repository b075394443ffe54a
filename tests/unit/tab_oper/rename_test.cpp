// Renaming along a path: the data where the path leads, and the schemes of
// collections and alternates around them.
#include "core/tab_oper/rename.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "core/scheme/path_expr.hpp"
#include "norm_test_util.hpp"

namespace {

using namespace tab_test;
using namespace Tab_oper;

std::string fehler_of(const std::function<void()>& f) {
  return test_builders::text_of_failure(f, "");
}

// Parses the path text here, so that the tests can state a path as a plain string.
Tabment renamed(const std::string& path, const std::string& n, const Tabment& t) {
  return rename_t_def1(n, Scheme_util::mpath_from_string(path), t);
}

// Prints as [x:1; z:x:2]. The two x stand at different depths with different values, so a result
// shows which of them a path reached.
const Tabment xz = Tu({Tg("x", Z(1)), Tg("z", Tg("x", Z(2)))});

TEST(Rename, DataWhereThePathLeads) {
  struct Case {
    const char* path;
    const char* want;
  };
  // A bare x reaches both places, while /x reaches only the outermost one and z/x only the one
  // under z. A name that does not occur, as q here, leaves the data as it was.
  const std::vector<Case> cases = {
      {"x", "[y:1; z:y:2]"},    {"/x", "[y:1; z:x:2]"}, {"z/x", "[x:1; z:y:2]"},
      {"z//x", "[x:1; z:y:2]"}, {"q", "[x:1; z:x:2]"},
  };
  for (const Case& k : cases) EXPECT_EQ(str(renamed(k.path, "y", xz)), k.want) << k.path;
  // The double slash bridges the b between a and x. The single slash in the next check asks for x
  // directly under a, so nothing is renamed there.
  EXPECT_EQ(str(renamed("a//x", "y", Tg("a", Tg("b", Tg("x", Z(1)))))), "a:b:y:1");
  EXPECT_EQ(str(renamed("a/x", "y", Tg("a", Tg("b", Tg("x", Z(1)))))), "a:b:x:1");
  EXPECT_EQ(str(renamed("x", "y", Empty_t)), "_");
}

TEST(Rename, BaseTypesAndSchemes) {
  const Tabment l = Li(I("ZAHL"), {Z(1), Z(2)});
  // A base type can be the leaf of a path: each plain number gains the tag n, and the element
  // scheme changes along with it.
  EXPECT_EQ(str(renamed("ZAHL", "n", l)), "List(n){n:1; n:2}");
  // A scheme that passes its test is renamed throughout.
  const Tabment pairs =
      Li(Ts({I("a"), Cs(List, I("a"))}), {Tu({Tg("a", Z(1)), Li(I("a"), {Tg("a", Z(2))})})});
  EXPECT_EQ(str(renamed("a", "b", pairs)), "List([b; List(b)]){[b:1; List(b){b:2}]}");
  // Alternatives are tested with the path without its leaf.
  const Tabment alt = Tg("p", Al({I("q"), I("r")}, Tg("q", Z(1))));
  // Without its leaf, p/q is p, which leads to the alternate, so scheme and value change together.
  // For q alone nothing is left to lead there, and both stay.
  EXPECT_EQ(str(renamed("p/q", "s", alt)), "p:<s | r>(s:1)");
  EXPECT_EQ(str(renamed("q", "s", alt)), "p:<q | r>(s:1)");
  // In a set, renamed elements that became equal merge.
  const Tabment set = Tr(Set, I("MIXE"), {Tg("a", Z(1)), Tg("b", Z(1))});
  // Confirms two separate elements before the renaming, so that the single one afterwards can only
  // come from the merge.
  EXPECT_EQ(form(set), "T2");
  EXPECT_EQ(str(renamed("b", "a", set)), "Set(MIXE){a:1}");
}

TEST(Rename, OperatorForm) {
  // The operator takes path and new name as the tags of a pair, both around Empty_t. Three
  // components, or a tag with a value inside, are refused below.
  const auto names = [](const std::string& p, const std::string& n) {
    return Tu({Tg(p, Empty_t), Tg(n, Empty_t)});
  };
  EXPECT_EQ(str(rename_t(xz, names("z/x", "y"))), "[x:1; z:y:2]");
  EXPECT_EQ(fehler_of([] {
              rename_t(xz, Tu({Tg("a", Empty_t), Tg("b", Empty_t), Tg("c", Empty_t)}));
            }),
            "rename_t *");
  EXPECT_EQ(fehler_of([] { rename_t(xz, Tu({Tg("a", Z(1)), Tg("b", Empty_t)})); }), "rename_t *");
  EXPECT_EQ(str(rename_s("n", "a", Ts({I("a"), Cs(Set, I("a")), I("b")}))), "[n; Set(n); b]");
  std::vector<std::string> stack{"z"};
  // The opened tag z on the stack and x among the given names together fulfil z/x. The stack must
  // come back with its one entry.
  EXPECT_TRUE(test_mpath_opentags2(Scheme_util::mpath_from_string("z/x"), stack, {"q", "x"}));
  EXPECT_EQ(stack.size(), 1u);
}

}  // namespace
