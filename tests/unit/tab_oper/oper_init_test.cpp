/*
 * Checks the separator words that init sets up, the separate exception type Ic_inclu_in, and the
 * scheme replacements kept in minibibo. The replacements live in an oper_ctx that is passed to
 * every tagging call, so calls with different contexts share none of them. A context may still
 * hold entries after a failed call, and the next call of tag has to cope with that.
 */
#include "core/tab_oper/oper_init.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "core/tab_oper/tagging.hpp"
#include "norm_test_util.hpp"
#include "../test_builders.hpp"

namespace {

using namespace tab_test;
using namespace Tab_oper;

TEST(Sepl, ThirteenWordsInOrder) {
  init();
  const Tabment& t = sepl();
  EXPECT_EQ(str(t), "List(WORT){'.'; ';'; ','; '|'; '!'; '?'; '('; ')'; '@'; '#'; '\n'; '-'; ' '}");
  EXPECT_EQ(form(t), "L13");
  // The length is kept apart from the list and must follow it.
  EXPECT_EQ(seplist_len, static_cast<int64_t>(seplist_tl().size()));
  EXPECT_EQ(&sepl(), &t);
}

TEST(Sepl, SlashSeparatesWordsButIsNoSeparatorOfSepl) {
  EXPECT_TRUE(is_sep_char('/'));
  EXPECT_EQ(std::find(seplist.begin(), seplist.end(), '/'), seplist.end());
  for (const char c : seplist) EXPECT_TRUE(is_sep_char(c)) << int(c);
  for (const char c : {'a', '_', ':', '\t', '"', '\''}) EXPECT_FALSE(is_sep_char(c)) << int(c);
}

TEST(IcIncluIn, IsItsOwnKind) {
  // a handler for Fehler lets it pass
  EXPECT_EQ(test_builders::text_of_failure<Ic_inclu_in>(
                [] { test_builders::text_of_failure<Fehler>([] { throw Ic_inclu_in(); }); }, "not raised"),
            "");
}

TEST(Minibibo, BelongsToOneContext) {
  oper_ctx a, b;
  EXPECT_TRUE(a.minibibo.empty());
  // The entry goes into a alone; filt with b therefore leaves X unreplaced.
  minibibo_add(a, I("X"), I("Y"));
  EXPECT_TRUE(b.minibibo.empty());
  EXPECT_EQ(str(filt(b, I("X"))), "X");
  // Two runs tagging at the same time each keep their own replacements.
  const scheme pair_s = Ts({I("ZAHL"), I("TEXT")});
  // The second inner list is empty, so its changed scheme cannot be read off a tagged row.
  const Tabment t = Li(Cs(List, pair_s), {Li(pair_s, {Tu({Z(1), Txt("x")})}), Li(pair_s, {})});
  std::string ra, rb;
  std::thread ta([&] {
    // Each thread writes only its own string, which is read after the join.
    for (int i = 0; i < 200; ++i) ra = str(tag(a, t, "Z", I("ZAHL")));
  });
  std::thread tb([&] {
    for (int i = 0; i < 200; ++i) rb = str(tag(b, t, "Q", I("TEXT")));
  });
  ta.join();
  tb.join();
  EXPECT_EQ(ra, "List(List([Z; TEXT])){List([Z; TEXT]){[Z:1; \"x\"]}; List([Z; TEXT]){}}");
  EXPECT_EQ(rb, "List(List([Q; ZAHL])){List([Q; ZAHL]){[Q:\"x\"; 1]}; List([Q; ZAHL]){}}");
}

TEST(Minibibo, EmptiedAfterAFailedCall) {
  oper_ctx ctx;
  const scheme pair_s = Ts({I("ZAHL"), I("TEXT")});
  // What a failed walk may leave behind.
  minibibo_add(ctx, pair_s, I("STALE"));
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { tag_t(ctx, Li(pair_s, {}), Tu({Tg("Q", Empty_t)})); }), "<tag_t> tagneut0");
  // The failing call does not clear the entry; the next tag does, and its result shows no STALE.
  EXPECT_EQ(ctx.minibibo.size(), 1u);
  EXPECT_EQ(str(tag(ctx, Li(pair_s, {}), "Q", I("BOOL"))), "List([ZAHL; TEXT]){}");
  EXPECT_TRUE(ctx.minibibo.empty());
}

}  // namespace
