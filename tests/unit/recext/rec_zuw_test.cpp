// The recursive assignment: terms, the condition, the places of the
// sequence and the term cap. This binary runs with the setting
// VELK_MAX_REC_TERMS=50, placed in the environment before anything reads it.
#include "recext/rec_zuw.hpp"

#include <cstdlib>
#include <string>
#include <vector>

#include "recext_helpers.hpp"
#include "core/scheme/dtd.hpp"

namespace {

using namespace Types;
using namespace Syntax;
using namespace test_builders::schemes;
using namespace tabment_text;
using ext_helpers::outcome;
using recext_helpers::run_program;

// Runs before main, so before the cap is first read.
const bool setting_placed = setenv("VELK_MAX_REC_TERMS", "50", 1) == 0;

using Rec_zuw_unit = ext_helpers::Unit;


// The statement's own result (before the runner normalises it).
std::string assign(const Tabment& t, const std::string& line) {
  const tc_recext2_r r = ext_helpers::statement(line).as<tc_recext2_r>();
  const env e = Runvelk::toplevel_env(std::nullopt, t);
  return outcome([&] {
    return Rec_zuw::rec_ext2(e, r.names, r.expr1, r.expr2, r.expr3, r.ats, r.flag, t,
                             Scheme_util::dtd_t(t));
  });
}

Tabment rows() {
  return coll(Set, T({I("X"), I("N")}), {U({G("X", W("a")), G("N", Z(2))}), U({G("X", W("b")), G("N", Z(3))})});
}

TEST_F(Rec_zuw_unit, TermCapFromTheSetting) {
  ASSERT_TRUE(setting_placed);
  EXPECT_EQ(Rec_zuw::max_terms(), 50);
  const struct {
    const char* setting;
    int64_t want;
  } cases[] = {{nullptr, 1'000'000}, {"50", 50},          {"2'000", 2000}, {"0", 1'000'000},
               {"-5", 1'000'000},    {"x", 1'000'000},    {"", 1'000'000}, {"12x", 1'000'000}};
  for (const auto& c : cases)
    EXPECT_EQ(Rec_zuw::max_terms_of(c.setting), c.want) << (c.setting ? c.setting : "none");
}

TEST_F(Rec_zuw_unit, ConditionThatNeverFailsEndsAtTheCap) {
  const std::string over = "rekursive Zuweisung: mehr als 50 Terme (Bedingung endet nicht?)";
  EXPECT_EQ(run_program(Empty_t, "I := while I > 0"), "Fehler: " + over);
  // also where the sequence is not placed: every node generates one
  EXPECT_EQ(assign(rows(), "I := while I > 0 at NONE"), "Types.Fehler: " + over);
  // fifty terms are allowed
  const std::string fifty = assign(Empty_t, "I := while I < 51");
  std::string terms;
  for (int k = 1; k <= 50; ++k) terms += (k > 1 ? ", I:" : "I:") + std::to_string(k);
  EXPECT_EQ(fifty, "List{I}[" + terms + "]");
}

TEST_F(Rec_zuw_unit, SequencesOfTheShortAndTheFullForm) {
  const struct {
    std::string line;
    std::string expected;
  } cases[] = {
      {"I := while I < 4", "List{I}[I:1, I:2, I:3]"},
      {"I := while I < 1", "List{I}[]"},
      {"I := while I < 2", "List{I}[I:1]"},
      // Q doubles; Q < 10 stops the list before 16
      {"(I, Q) l := 1 while Q < 10 ! Q pred * 2", "List{[I; Q]}[(I:1, Q:1), (I:2, Q:2), (I:3, Q:4), (I:4, Q:8)]"},
      // a value takes as many names as it has components; b is left out
      {"(I, A, B) l := 7 while I < 2 ! A pred", "List{[I; A; B]}[(I:1, A:7)]"},
      {"(I, A, B) l := (7, 8, 9) while I < 2 ! A pred", "List{[I; A; B]}[(I:1, A:7, B:8)]"},
      // a named value takes the assigned name
      {"(I, A) l := (5 tag0 Z) while I < 3 ! A pred + 1", "List{[I; A]}[(I:1, A:5), (I:2, A:6)]"},
      // a later part reads what an earlier part of the same term assigned
      {"(I, A, B) l := (1, 2) while I < 3 ! (A pred + 1), (A * 10)",
       "List{[I; A; B]}[(I:1, A:1, B:2), (I:2, A:2, B:20)]"},
      // "preds" are the previous values of every name in order: A takes the
      // previous I
      {"(I, A) l := 1 while A < 3 ! preds", "List{[I; A]}[(I:1, A:1), (I:2, A:1), (I:3, A:2)]"},
  };
  for (const auto& c : cases) EXPECT_EQ(assign(Empty_t, c.line), c.expected) << c.line;
  // true under a name ends the list as false does
  EXPECT_EQ(assign(Empty_t, "(I, A) l := 1 while ((I < 3) tag0 B) ! 1"), "List{[I; A]}[]");
}

TEST_F(Rec_zuw_unit, PlacesOfTheSequence) {
  const std::string seq = "List{I}[I:1, I:2]";
  const struct {
    Tabment input;
    std::string line;
    std::string expected;
  } cases[] = {
      {Z(5), "I := while I < 3 at ZAHL", "(5, " + seq + ")"},
      {Z(5), "I := while I < 3 leftat ZAHL", "(" + seq + ", 5)"},
      {Z(5), "I := while I < 3", "5"},
      {Empty_t, "I := while I < 3 at ZAHL", seq},
      {G("N", Z(5)), "I := while I < 3 at N", "(N:5, " + seq + ")"},
      // an at-name with a marker marks only collections
      {G("N", Z(5)), "I := while I < 3 at Nm", "N:5"},
      // the rows' scheme names the new list; a marked collection gets the
      // sequence beside it and is searched as well
      {coll(Set, I("N"), {G("N", Z(1))}), "I := while I < 3 at N",
       "Set{[N; List(I)]}[(N:1, " + seq + ")]"},
      {coll(Set, I("N"), {G("N", Z(1))}), "I := while I < 3 at Nm",
       "(Set{N}[N:1], " + seq + ")"},
      // the condition reads the data around the place: N is 2 and 3
      {rows(), "J := while J < N + 1 at N",
       "Set{[X; N; List(J)]}[(X:a, N:2, List{J}[J:1, J:2]), (X:b, N:3, List{J}[J:1, J:2, J:3])]"},
  };
  for (const auto& c : cases) EXPECT_EQ(run_program(c.input, c.line), c.expected) << c.line;
}

}  // namespace
