/*
 * Checks which paths First_paths::get_first_paths_from_dtd finds, with one table row per dtd and
 * its expected paths in order. The paths lead from TABMENT to the leading tags in the elements of
 * the outermost collections, so a dtd without a collection gives an empty list. A scheme the
 * search cannot handle must end in an error, which is checked by its text.
 */
#include "syntree/first_paths.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../test_builders.hpp"
#include "core/scheme/scheme_text.hpp"

using namespace Types;
using namespace Syntax;
using namespace test_builders::schemes;

namespace {

// Turns the paths into text so that they compare by content. The expression passed along is the
// same true value for every case, so differences in the result come from the dtd alone.
std::vector<std::string> first_paths(const dtd& d) {
  std::vector<std::string> out;
  for (const mpath& p : First_paths::get_first_paths_from_dtd(d, C_ex(El_tab(Bool_v(true)))))
    out.push_back(Scheme_util::string_from_mpath(p));
  return out;
}

using texts = std::vector<std::string>;

TEST(FirstPaths, FirstTagsOfTheOutermostElements) {
  struct Case {
    const char* what;
    dtd d;
    texts expected;
  };
  const std::vector<Case> cases = {
      {"a set of tuples of tags", {{"TABMENT", M(T({I("a"), I("b")}))}, {"a", I("ZAHL")}, {"b", I("TEXT")}},
       {"/a", "/b"}},
      {"the first tag of the element only",
       {{"TABMENT", T({I("t"), M(I("row"))})}, {"t", I("TEXT")}, {"row", T({I("a"), I("b")})}},
       {"/row"}},
      {"below a tag", {{"TABMENT", I("t")}, {"t", C(List, I("x"))}}, {"/t/x"}},
      {"an optional in the element is looked through", {{"TABMENT", M(T({Q(I("a")), I("ZAHL")}))}}, {"/a"}},
      {"each alternative", {{"TABMENT", M(A({I("a"), T({I("ZAHL"), I("b")})}))}}, {"/a", "/b"}},
      {"a collection directly in the element gives nothing", {{"TABMENT", M(T({M(I("a")), I("b")}))}}, {"/b"}},
      {"no collection", {{"TABMENT", T({I("a"), I("b")})}, {"a", I("ZAHL")}, {"b", I("TEXT")}}, {}},
      // A recursion through tags and optionals only: the walk stops at its
      // end and keeps the paths found outside the cycle.
      {"recursion outside every collection",
       {{"TABMENT", T({I("N"), M(I("K"))})}, {"N", T({I("V"), Q(I("N"))})}, {"V", I("ZAHL")}, {"K", I("TEXT")}},
       {"/K"}},
  };
  for (const Case& c : cases) EXPECT_EQ(first_paths(c.d), c.expected) << c.what;
  EXPECT_EQ(test_builders::quiet_text_of_failure([] { first_paths({{"TABMENT", M(Mix_s)}}); }), "::build_paths");
}

}  // namespace
