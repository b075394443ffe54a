// Segments and levels, collection counts, flatness, untagging, the common
// number type, and collections from lists.
#include "core/scheme/segments.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../test_builders.hpp"

#include "core/types/types_print.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/util/trace.hpp"

using namespace Types;
using namespace Types_util;
using namespace Scheme_util;

namespace {

using test_builders::schemes::I;
using test_builders::schemes::M;
using test_builders::schemes::T;
using test_builders::schemes::Q;
using test_builders::printed_failure;
using test_builders::Printed_failure;
using test_builders::text_of_failure;
std::string show(const scheme& s) { return string_of_scheme5(s); }
// The int reaches Strint as decimal text, so Z(12) is built from "12".
Tabment Z(int n) { return El_tab(Int_v(Strint::strint_of_string(std::to_string(n)))); }
std::string show(const Tabment& t) { return Types_print::pptbt(t); }

// A scheme splits at its first top-level collection: the components before it are the first part,
// the collection and all after it the rest. Levels count the runs of plain components and the
// single collections, so a, M(b), c, M(D) splits into a and M(b), c, M(D) and has 4 levels. With a
// collection in front the first part is Empty_s, with none at the top the rest is. A lone
// component left over stands bare, not in a tuple of one.
TEST(Segments, FirstRestLevelsCounts) {
  const scheme a = I("A"), b = I("B"), c = I("C");
  const struct {
    scheme s;
    scheme first, rest;
    // The two counts differ by nesting: M(M(a)) is one level but two collections. Q(M(a)) does not
    // split, yet the collection inside still counts.
    int64_t levels, colls;
  } cases[] = {
      {a, a, Empty_s, 1, 0},
      {Empty_s, Empty_s, Empty_s, 0, 0},
      {Mixe_s, Mixe_s, Empty_s, 1, 0},
      {M(T({a, b})), Empty_s, M(T({a, b})), 1, 1},
      {T({a, b, M(c)}), T({a, b}), M(c), 2, 1},
      {T({a, M(b), c}), a, T({M(b), c}), 3, 1},
      {T({M(a), Coll_s(Bag, b)}), Empty_s, T({M(a), Coll_s(Bag, b)}), 2, 2},
      {T({a, Q(b)}), T({a, Q(b)}), Empty_s, 1, 0},
      {M(M(a)), Empty_s, M(M(a)), 1, 2},
      {Q(M(a)), Q(M(a)), Empty_s, 1, 1},
      {T({a, Alternate_s({b, c})}), T({a, Alternate_s({b, c})}), Empty_s, 1, 0},
      {T({a, M(b), c, M(I("D"))}), a, T({M(b), c, M(I("D"))}), 4, 2},
  };
  for (const auto& k : cases) {
    EXPECT_TRUE(equal_s(first_ele_comps_s(k.s), k.first)) << show(k.s);
    EXPECT_TRUE(equal_s(rest_comps_s(k.s), k.rest)) << show(k.s);
    EXPECT_EQ(anz_hl(k.s), k.levels) << show(k.s);
    EXPECT_EQ(true_coll_no1(k.s), k.colls) << show(k.s);
  }
  // Collections in alternatives add up, 1 + 1, although the splitting functions refuse an
  // Alternate_s as the whole scheme.
  EXPECT_EQ(true_coll_no1(Alternate_s({M(a), M(b)})), 2);
  EXPECT_EQ(scheme2list(a).size(), 1u);
  EXPECT_TRUE(scheme2list(Empty_s).empty());
  EXPECT_EQ(scheme2list(T({a, b})).size(), 2u);
}

// Inside a tuple an Alternate_s passes as a plain component, as the table above shows; here it is
// the whole scheme and cannot be split.
TEST(Segments, MixedAndAlternateSchemesFail) {
  for (const scheme& s : {Alternate_s({I("A"), I("B")}), Mix_s}) {
    EXPECT_EQ(printed_failure([&] { first_ele_comps_s(s); }),
              (Printed_failure{"first_ele_comps_s nicht definiert", string_of_scheme(s) + "\n"}));
    EXPECT_EQ(printed_failure([&] { rest_comps_s(s); }), (Printed_failure{"rest_comps_s nicht definiert", ""}));
    // The failure of first_ele_comps_s comes through anz_hl unchanged, so callers see that name
    // and not anz_hl.
    EXPECT_EQ(printed_failure([&] { anz_hl(s); }), (Printed_failure{"first_ele_comps_s nicht definiert", string_of_scheme(s) + "\n"}));
  }
}

TEST(SchemeCounts, CollectionsAndFlatness) {
  const scheme a = I("A");
  // List and M give one each and the Q between them nothing, hence 2. In the next line the M
  // inside the Bag counts besides the Bag itself, hence 3.
  EXPECT_EQ(coll_anz_s(Coll_s(List, Q(M(T({a, I("B")}))))), 2);
  EXPECT_EQ(coll_anz_s(T({M(a), Coll_s(Bag, M(a)), a})), 3);
  // Mixe_s fails here, whereas true_coll_no1 counts it as 0; the two counters are not
  // interchangeable.
  for (const scheme& s : {Mixe_s, Mix_s, Alternate_s({a, a})}) {
    EXPECT_EQ(text_of_failure([&] { coll_anz_s(s); }), "coll_anz_s");
  }

  const dtd flat{{"R", T({I("ZAHL"), I("TEXT")})}};
  const dtd nested{{"R", T({I("ZAHL"), Coll_s(List, I("TEXT"))})}};
  // R and S refer to each other, so flat_s must stop at a name it has already met. The cycle alone
  // leaves R flat; in cyclic_coll the M on the way back makes it false.
  const dtd cyclic{{"R", T({I("ZAHL"), I("S")})}, {"S", Q(I("R"))}};
  const dtd cyclic_coll{{"R", T({I("ZAHL"), I("S")})}, {"S", M(I("R"))}};
  const struct {
    scheme s;
    dtd d;
    bool want;
  } cases[] = {
      {I("R"), flat, true},       {I("R"), nested, false},  {I("UNDEF"), flat, true},
      {Q(I("R")), flat, true},    {M(I("ZAHL")), flat, false}, {Empty_s, flat, true},
      {Mixe_s, flat, true},       {T({}), flat, true},      {I("R"), cyclic, true},
      {I("R"), cyclic_coll, false},
  };
  // Names are followed through the dtd, so R over nested is not flat because of the list in its
  // rule. A name without a rule, such as UNDEF, counts as flat.
  for (const auto& k : cases) EXPECT_EQ(flat_s(k.s, k.d), k.want) << show(k.s);
  EXPECT_EQ(test_builders::text_of_failure<Velk::Fehler>([&] { flat_s(Mix_s, flat); }), "flat_s");
}

TEST(SchemeCounts, Untagging) {
  const Tabment inner = Tag0("W", Z(3));
  const Tabment coll = Coll_t(List, Inj("W"), One_c(Tag0("W", Z(4))));
  const Tabment alt = Alternate_t({Inj("W")}, Tag0("W", Z(5)));
  // Only the outer W around (2, W(W(3))) may go: its contents are spliced into the row, nested
  // tuples dissolve, and the W tags found inside those contents stay. Tags within a collection or
  // an alternate stay too, as does K, which is not asked for.
  const Tabment t =
      Tuple_t({Z(1), Tuple_t({Tag0("W", Tuple_t({Z(2), Tag0("W", inner)})), coll}), alt,
               Tag0("K", Z(6))});
  const Tabment want = Tuple_t({Z(1), Z(2), Tag0("W", inner), coll, alt, Tag0("K", Z(6))});
  EXPECT_EQ(show(untag_mix_t(t, {"W"})), show(want));
  // This variant takes its names from the dtd: W goes because its rule is Mix_s, K stays because
  // its rule is ZAHL.
  EXPECT_EQ(show(untag_mix1_t(t, {{"K", I("ZAHL")}, {"W", Mix_s}})), show(want));
  EXPECT_EQ(show(untag_mix_t(Tag0("W", Z(1)), {"W"})), show(Z(1)));
}

TEST(SchemeCounts, CommonNumberTypes) {
  using opt = std::optional<std::string>;
  // One answer belongs to each distinct scheme, in list order; nullopt means that no common type
  // was found. A TEXT beside the number does not always prevent one: (PZAHL, TEXT) gives PZAHL,
  // but (ZAHL, TEXT) gives none.
  const struct {
    std::vector<scheme> l;
    opt first, second;
  } cases[] = {
      {{I("ZAHL"), T({I("PZAHL"), I("ZAHL")})}, "ZAHL", "PZAHL"},
      {{T({I("RATIO"), I("ZAHL")}), T({I("ONR"), I("ZAHL")})}, "RATIO", "ONR"},
      {{T({I("ONR"), I("PZAHL")}), T({I("ONR"), I("TEXT")})}, "ONR", std::nullopt},
      {{T({I("PZAHL"), I("TEXT")}), T({I("ZAHL"), I("TEXT")})}, "PZAHL", std::nullopt},
      {{T({I("ONR"), I("RATIO")}), I("WORT")}, std::nullopt, "WORT"},
      // of equal schemes the last one stays
      {{I("A"), I("B"), I("A")}, "B", "A"},
  };
  for (const auto& k : cases) {
    const auto got = v_type_s(k.l);
    // ASSERT rather than EXPECT, since got[0] and got[1] are read next.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], k.first);
    EXPECT_EQ(got[1], k.second);
  }
  EXPECT_EQ(text_of_failure([] { v_type_s({I("ZAHL"), M(I("ZAHL"))}); }), "ls_set");
  // Two equal schemes shrink to one, and v_type_s refuses that with a Velk::Fehler under its own
  // name.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Fehler>([&] { v_type_s({I("ZAHL"), I("ZAHL")}); }), "v_type_s");
  EXPECT_EQ(sum_l({}), 0);
  EXPECT_EQ(sum_l({1, 2, 3}), 6);
}

TEST(CollectionsFromLists, BuildAndRead) {
  const scheme z = I("ZAHL");
  // Unsorted and with 3 twice, so that order kept, sorting and dropped duplicates can be told
  // apart in one input.
  const std::vector<Tabment> l{Z(3), Z(1), Z(3), Z(2)};
  const struct {
    collsym c;
    tabc_kind kind;
    int64_t count;
    std::vector<int> listed;
  } cases[] = {
      {List, tabc_kind::List_c, 4, {3, 1, 3, 2}},
      {List_minus, tabc_kind::List_c, 4, {3, 1, 3, 2}},
      {Set, tabc_kind::Tree_c, 3, {1, 2, 3}},
      {Set_minus, tabc_kind::Tree_c, 3, {1, 2, 3}},
      {Bag, tabc_kind::Tree_c, 4, {1, 2, 3, 3}},
      {S1, tabc_kind::Tree_c, 4, {1, 2, 3, 3}},
      {Bag_minus, tabc_kind::Tree_c, 4, {1, 2, 3, 3}},
      {AnySet, tabc_kind::Tree_c, 4, {1, 2, 3, 3}},
  };
  for (const auto& k : cases) {
    const Tabment t = tbtl2tbt(k.c, z, l);
    EXPECT_EQ(t.coll_sym(), k.c);
    // The kind must hold before list() or tree() is called on the contents, so a mismatch ends the
    // test here.
    ASSERT_EQ(t.coll_contents().kind(), k.kind);
    const int64_t count = k.kind == tabc_kind::List_c ? t.coll_contents().list().count
                                                      : t.coll_contents().tree().count;
    EXPECT_EQ(count, k.count);
    if (k.kind == tabc_kind::Tree_c) {
      EXPECT_EQ(t.coll_contents().tree().cs, k.c);
    }
    std::vector<Tabment> want;
    for (int n : k.listed) want.push_back(Z(n));
    // Both sides are put into a tuple to compare whole lists, order included, as one printed text.
    EXPECT_EQ(show(Tuple_t(tbt2list(t))), show(Tuple_t(want))) << static_cast<int>(k.c);
  }
  // Inputs of one or no element get their own kinds, whichever collection symbol is asked for.
  for (const collsym c : {Set, Bag, List}) {
    EXPECT_EQ(tbtl2tbt(c, z, {Z(1)}).coll_contents().kind(), tabc_kind::One_c);
    EXPECT_EQ(tbtl2tbt(c, z, {}).coll_contents().kind(), tabc_kind::Empty_c);
  }
  // The kind follows the length of the input, not of the result: two equal elements still make a
  // tree, with count 1.
  EXPECT_EQ(tbtl2tbt(Set, z, {Z(1), Z(1)}).coll_contents().tree().count, 1);

  const Tabment w = wrap(z, {});
  EXPECT_EQ(w.coll_sym(), List);
  EXPECT_EQ(w.coll_contents().kind(), tabc_kind::Empty_c);
  EXPECT_EQ(show(Tuple_t(tbt2list(wrap(z, {Z(2), Z(1)})))), show(Tuple_t({Z(2), Z(1)})));
  EXPECT_TRUE(tbt2list(w).empty());
  // A plain value is no collection and is refused, unlike an empty collection, which reads as an
  // empty list.
  EXPECT_EQ(text_of_failure([] { tbt2list(Z(1)); }), "tbt2list");
}

}  // namespace
