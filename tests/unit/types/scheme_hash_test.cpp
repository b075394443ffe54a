#include "core/types/scheme_hash.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/types/scheme_equal.hpp"
#include "../test_builders.hpp"

namespace {

using namespace Types;
using namespace Types_util;
using namespace test_builders::schemes;
using test_builders::scheme_text;

// Each scheme is built anew by every call, so that equal schemes share no
// node.
const std::vector<std::function<scheme()>> kinds = {
    [] { return Empty_s; },
    [] { return Mixe_s; },
    [] { return Mix_s; },
    [] { return I("ZAHL"); },
    [] { return I("NAME"); },
    [] { return C(List, I("ZAHL")); },
    [] { return C(Set, I("ZAHL")); },
    [] { return T({I("A"), C(Bag, I("B"))}); },
    [] { return T({C(Bag, I("B")), I("A")}); },
    [] { return A({I("A"), C(Bag, I("B"))}); },
    [] { return T({}); },
    [] { return C(List, T({I("A"), A({I("B"), Mixe_s}), C(S1, Empty_s)})); },
};

TEST(SchemeHash, FollowsStructuralEquality) {
  Scheme_hashes memo;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const scheme a = kinds[i](), b = kinds[i]();
    EXPECT_EQ(scheme_hash(a), scheme_hash(b)) << i;
    EXPECT_EQ(memo.of(a), scheme_hash(a)) << i;
    EXPECT_EQ(memo.of(b), memo.of(a)) << i;
    // The schemes of this table differ from each other, and so do their
    // hashes: that is what makes a lookup by hash short.
    for (std::size_t k = 0; k < i; ++k) EXPECT_NE(scheme_hash(kinds[k]()), scheme_hash(a)) << k << " " << i;
  }
}

scheme nested(int depth) {
  scheme s = I("ZAHL");
  for (int i = 0; i < depth; ++i) s = C(i % 2 == 0 ? List : Set, s);
  return s;
}

TEST(SchemeHash, DeepSchemesInBoundedStack) {
  // Far deeper than any recursive walk may go (the schemes are built and
  // freed on a worker's stack).
  test_builders::on_worker_stack([] {
    EXPECT_EQ(scheme_hash(nested(100000)), scheme_hash(nested(100000)));
    EXPECT_NE(scheme_hash(nested(100000)), scheme_hash(nested(99999)));
  });
}

TEST(SchemeReplacements, FirstPairOfAnEqualSchemeStays) {
  Scheme_replacements r;
  EXPECT_EQ(r.find(I("A")), nullptr);
  r.add(I("A"), I("B"));
  r.add(I("A"), I("C"));
  r.add(C(List, I("A")), I("D"));
  ASSERT_NE(r.find(I("A")), nullptr);
  EXPECT_EQ(scheme_text(*r.find(I("A"))), "B");
  EXPECT_EQ(scheme_text(*r.find(C(List, I("A")))), "D");
  EXPECT_EQ(r.find(C(Set, I("A"))), nullptr);
  EXPECT_EQ(r.size(), 2u);
  // Deep schemes of their own nodes, each found by an equal one.
  for (int d = 1; d <= 1000; ++d) r.add(nested(d), I("N" + std::to_string(d)));
  EXPECT_EQ(r.size(), 1002u);
  for (int d : {1, 2, 999, 1000}) EXPECT_EQ(scheme_text(*r.find(nested(d))), "N" + std::to_string(d));
  r.clear();
  EXPECT_TRUE(r.empty());
  EXPECT_EQ(r.find(I("A")), nullptr);
}

}  // namespace
