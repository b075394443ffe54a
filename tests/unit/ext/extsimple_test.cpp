// The engine for extension at given positions: its node tree, the twins of
// a selected position, recursion ends and the data walk.
#include "ext/extsimple.hpp"

#include <regex>
#include <string>
#include <vector>

#include "ext_helpers.hpp"

namespace {

using namespace Types;
using namespace Syntax;
using namespace test_builders::schemes;
using namespace tabment_text;
using ext_helpers::outcome;
using ext_helpers::run_line;

using Ext_simple = ext_helpers::Unit;

// The id, parent and mark lines of the printed node tree, one per node.
std::vector<std::string> node_lines(const Tabment& t, const std::string& line) {
  const ext_helpers::extension x = ext_helpers::extension_of(line);
  const env e = Runvelk::toplevel_env(std::nullopt, t);
  const std::string printed =
      Extsimple::print_node_path(e, x.name, x.expr, Scheme_util::dtd_t(t), x.at, x.leftat, t);
  std::vector<std::string> out;
  const std::regex id_line(R"(^ *(id:.*)$)");
  std::smatch m;
  size_t start = 0;
  while (start < printed.size()) {
    const size_t end = printed.find('\n', start);
    const std::string l = printed.substr(start, end - start);
    if (std::regex_match(l, m, id_line)) out.push_back(m[1]);
    start = end == std::string::npos ? printed.size() : end + 1;
  }
  return out;
}

TEST_F(Ext_simple, OneNodePerPositionOfTheActualScheme) {
  const Tabment t =
      coll(Set, T({I("A"), I("B")}), {U({G("A", Z(1)), G("B", El_tab(String_v("x")))})});
  const std::vector<std::string> nodes = node_lines(t, "C := A + 1 at A");
  const std::vector<std::string> expected{
      "id:0,parentid:0,ext:Dont_ext,follow:true,scheme_changed:true",
      "id:1,parentid:0,ext:Dont_ext,follow:true,scheme_changed:false",
      "id:2,parentid:1,ext:Ext,follow:false,scheme_changed:false",
      "id:3,parentid:2,ext:Dont_ext,follow:false,scheme_changed:false",
      "id:4,parentid:1,ext:Dont_ext,follow:false,scheme_changed:false",
      "id:5,parentid:4,ext:Dont_ext,follow:false,scheme_changed:false",
  };
  EXPECT_EQ(nodes, expected);
  // a path whose leaf is a base type marks the value nodes of that type
  const Tabment values = coll(Set, I("ZAHL"), {Z(1), Z(2)});
  EXPECT_EQ(
      node_lines(values, "C := ZAHL + 1 at ZAHL"),
      (std::vector<std::string>{"id:0,parentid:0,ext:Dont_ext,follow:true,scheme_changed:false",
                                "id:1,parentid:0,ext:Ext,follow:false,scheme_changed:false"}));
  EXPECT_EQ(run_line(values, "C := ZAHL + 1 at ZAHL"), "Set{[ZAHL; C]}[(1, C:2), (2, C:3)]");
}

TEST_F(Ext_simple, TwinsOfASelectedPositionGetPlaceholders) {
  // K occurs below P and below Q; the path selects the Z below P only
  const Tabment k1 = G("K", U({G("Z", Z(1)), G("W", Z(2))}));
  const Tabment k2 = G("K", U({G("Z", Z(3)), G("W", Z(4))}));
  const Tabment t = U({G("P", k1), G("Q", k2)});
  // total mode would leave the twin without its element: optional mode
  EXPECT_EQ(run_line(t, "X := Z + 1 at P/K/Z"),
            "(P:K:(Z:1, S1{X}[X:2], W:2), Q:K:(Z:3, S1{X}[], W:4))");
  EXPECT_EQ(run_line(t, ":= Z + 1 at P/K/Z"), "Fehler: give the left hand side a name 2");
  // the same name under another enclosing tag is no twin
  const Tabment u = U({G("P", G("K", G("Z", Z(1)))), G("Q", G("L", G("Z", Z(3))))});
  EXPECT_EQ(run_line(u, "X := Z + 1 at P/K/Z"), "(P:K:(Z:1, X:2), Q:L:Z:3)");
}

TEST_F(Ext_simple, RecursionEndsAreFollowedWhenTheirTargetChanges) {
  // K holds a set of K before its Z: the recursion end inside the set comes
  // before the selected Z in the walk over the nodes
  const Tabment inner = G("K", U({coll(Set, I("K"), {}), G("Z", Z(2))}));
  const Tabment outer = G("K", U({coll(Set, I("K"), {inner}), G("Z", Z(1))}));
  const Tabment t = coll(Set, I("K"), {outer});
  EXPECT_EQ(run_line(t, "X := Z * 10 at Z"),
            "Set{K}[K:(Set{K}[K:(Set{K}[], Z:2, X:20)], Z:1, X:10)]");
}

TEST_F(Ext_simple, DataOfAnotherShapeIsAFailure) {
  // a tuple of three components where the scheme has two
  const Tabment t =
      coll(List, T({I("A"), I("B")}),
           {U({G("A", Z(1)), G("B", Z(2))}), U({G("A", Z(3)), G("B", Z(4)), G("C", Z(5))})});
  const ext_helpers::extension x = ext_helpers::extension_of("X := A + 1 at A");
  const env e = Runvelk::toplevel_env(std::nullopt, t);
  const dtd d{{"TABMENT", C(List, T({I("A"), I("B")}))}, {"A", I("ZAHL")}, {"B", I("ZAHL")}};
  const std::string r = outcome(
      [&] { return Extsimple::ext_boolt_new(false, e, x.name, x.expr, d, x.at, false, t); });
  EXPECT_EQ(r, "Types.Fehler: error in extsimple/ext_boolt0: a tuple of 3 components where the scheme has 2");
}

}  // namespace
