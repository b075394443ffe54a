// Tuples to lists, untagging of tuples, the tag operators and the untagging
// walks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/tab_oper/tagops.hpp"
#include "core/tab_oper/tuplists.hpp"
#include "tagops_test_util.hpp"
#include "../test_builders.hpp"

namespace {

using namespace tagops_test;
using test_builders::quiet_text_of_failure;
using test_builders::scheme_text;
using Types::Tabment;
namespace S = test_builders::schemes;

using unary = std::function<Tabment(const Tabment&)>;

// One call of a one-operand function; what labels the row when the comparison fails, and want is
// the text that show gives for the result.
struct unary_case {
  const char* what;
  unary f;
  Tabment in;
  std::string want;
};

// The expected texts contain the schemes of collections as well as their values, so a right value
// under a wrong scheme fails too.
void check_all(const std::vector<unary_case>& cases) {
  for (const unary_case& c : cases) EXPECT_EQ(show(c.f(c.in)), c.want) << c.what;
}

// A scheme carrier: the empty S1 collection of the scheme.
Tabment scheme_op(const Types::scheme& s) { return Types::Coll_t(Types::S1, s, Types::Empty_c); }

// ------------------------------------------------------ tuples to lists

TEST(TupLists, TupleToListAndAny) {
  // The first component left after normalising sets the element scheme, and components of other
  // schemes are dropped: 1, 2, "x", 3 gives the list 1, 2, 3. Empty_t becomes a list with one
  // empty element, not an empty list. The any variant drops nothing and lists one alternative per
  // component, repeats included, hence ZAHL | ZAHL for two numbers.
  check_all({
      {"components of the first scheme", Tab_oper::tup_to_list_t, T({Z(1), Z(2), Tx("x"), Z(3)}),
       "List<ZAHL>[1; 2; 3]"},
      {"normalised first", Tab_oper::tup_to_list_t, T({T({Z(1)}), Types::Empty_t, Z(2)}),
       "List<ZAHL>[1; 2]"},
      {"only the first kept", Tab_oper::tup_to_list_t, T({Tx("a"), Z(1)}), "List<TEXT>[\"a\"]"},
      {"single value", Tab_oper::tup_to_list_t, Z(5), "List<ZAHL>[5]"},
      {"empty", Tab_oper::tup_to_list_t, Types::Empty_t, "List<E>[_]"},
      {"any of a pair", Tab_oper::tup_to_any_t, T({Z(1), Z(2)}), "Any<<ZAHL | ZAHL>>[1; 2]"},
      {"any of the empty tuple", Tab_oper::tup_to_any_t, T({}), "Any<<>>[]"},
      {"any of a value", Tab_oper::tup_to_any_t, G("a", Z(1)), "Any<a>[a(1)]"},
  });
}

TEST(TupLists, UntagTuples) {
  // Its value is a tuple, so a walk that failed to spare the tag would spill 10, 20 and 30 into
  // the surrounding row.
  const auto rgb = G("RGB", T({Z(10), Z(20), Z(30)}));
  // The two functions differ in what they keep. untagtup_ohne_rgb_t removes tags down to the bare
  // values except under names that begin with RGB in capitals, so rgb and RG lose theirs.
  // untagtup_t removes a tag only if it groups something: g over a tuple, a collection or another
  // plain tag goes, while a over a single value stays. A format tag below does not count as
  // grouping, so g over _ROUND2 is kept. Both flatten nested tuples, and a result of one component
  // is given without its tuple.
  check_all({
      {"rgb kept, rest untagged and flat", Tab_oper::untagtup_ohne_rgb_t,
       T({G("x", Z(1)), rgb, T({G("y", Z(2)), G("z", Z(3))})}), "(1, RGB((10, 20, 30)), 2, 3)"},
      {"names beginning with RGB kept", Tab_oper::untagtup_ohne_rgb_t,
       T({G("RGBA", Z(1)), G("RGB_1", Z(2)), G("rgb", Z(3)), G("RG", Z(4))}),
       "(RGBA(1), RGB_1(2), 3, 4)"},
      {"grouping tag goes", Tab_oper::untagtup_t, T({G("a", Z(1)), G("g", T({G("b", Z(2)), G("c", Z(3))}))}),
       "(a(1), b(2), c(3))"},
      {"tag over a format tag kept", Tab_oper::untagtup_t, G("g", G("_ROUND2", F(3.14159))),
       "g(_ROUND2(3.14159f))"},
      {"inner tag judged again", Tab_oper::untagtup_t, G("g", G("h", Z(5))), "h(5)"},
      {"collections are not entered", Tab_oper::untagtup_t,
       T({G("g", C(Types::List, S::I("a"), {G("a", Z(1)), G("a", Z(2))})), Z(3)}),
       "(List<a>[a(1); a(2)], 3)"},
      {"nothing left", Tab_oper::untagtup_t, T({T({}), T({T({})})}), "()"},
      {"nothing left, without RGB", Tab_oper::untagtup_ohne_rgb_t, T({T({}), T({})}), "()"},
      {"single value bare", Tab_oper::untagtup_ohne_rgb_t, G("x", Z(1)), "1"},
      {"single value bare after flattening", Tab_oper::untagtup_t, T({T({}), G("g", T({G("a", Z(1))}))}),
       "a(1)"},
  });
}

// ---------------------------------------------------------- tag operators

TEST(TagOps, TagByName) {
  // The name of an elementary type adds no tag to the value, but MIXE is treated as an ordinary
  // name here.
  EXPECT_EQ(show(Tab_oper::tag0_t_n(Z(5), "ZAHL")), "5");
  EXPECT_EQ(show(Tab_oper::tag0_t_n(Z(5), "price")), "price(5)");
  EXPECT_EQ(show(Tab_oper::tag0_t_n(Z(5), "MIXE")), "MIXE(5)");
  EXPECT_EQ(show(Tab_oper::tag0_t(Z(5), N("price"))), "price(5)");
  EXPECT_EQ(quiet_text_of_failure([] { Tab_oper::tag0_t(Z(5), G("x", Z(1))); }),
            "<name_of_tbt> must be invoked on a tagged empty tabment.");
  // Values and whole elements are tagged; a tag of the same name is left.
  EXPECT_EQ(show(Tab_oper::tags_t(
                T({Z(1), C(Types::List, S::I("ZAHL"), {Z(2), T({Z(3), Z(4)})}), G("n", Z(5)), G("m", Z(6))}),
                N("n"))),
            "(n(1), List<n>[n(2); n((3, 4))], n(5), m(n(6)))");
}

TEST(TagOps, JoinAndSplitNames) {
  using V = std::vector<std::string>;
  // Each "!" separates two parts, and empty parts are kept: the two marks in "a!!b" give three
  // parts.
  EXPECT_EQ(Tab_oper::zerlegen("a!!b"), (V{"a", "", "b"}));
  EXPECT_EQ(Tab_oper::zerlegen(""), (V{""}));
  EXPECT_EQ(Tab_oper::zerlegen("!a!"), (V{"", "a", ""}));
  EXPECT_EQ(Tab_oper::verbinden({}), "");
  EXPECT_EQ(Tab_oper::verbinden({"x"}), "x");
  const V names{"a", "bc", "d"};
  // The round trip holds because none of these names contains the separator "!"; a name with one
  // would come back in pieces.
  EXPECT_EQ(Tab_oper::zerlegen(Tab_oper::verbinden(names)), names);
}

TEST(TagOps, TagSchemes) {
  // Builds the second operand: a bare name together with an alternate that lists the schemes to
  // tag and has Empty_t as its value.
  const auto op = [](std::vector<Types::scheme> l) {
    return T({N("n"), Types::Alternate_t(std::move(l), Types::Empty_t)});
  };
  // The first listed component takes the rest of the tuple into its tag.
  EXPECT_EQ(show(Tab_oper::tagschemes_t(T({Tx("x"), Z(1), Tx("y")}), op({S::I("ZAHL")}))),
            "(\"x\", n((1, \"y\")))");
  // The last component alone.
  EXPECT_EQ(show(Tab_oper::tagschemes_t(T({Tx("x"), Z(1)}), op({S::I("ZAHL")}))), "(\"x\", n(1))");
  // A listed tuple scheme takes the rest as a whole.
  EXPECT_EQ(show(Tab_oper::tagschemes_t(T({Tx("x"), Z(1), Z(2)}), op({S::T({S::I("ZAHL"), S::I("ZAHL")})}))),
            "(\"x\", n((1, 2)))");
  // Collections: elements tagged, element scheme follows.
  EXPECT_EQ(show(Tab_oper::tagschemes_t(C(Types::List, S::I("ZAHL"), {Z(1), Z(2)}), op({S::I("ZAHL")}))),
            "List<n>[n(1); n(2)]");
  // Each element is handled like a tuple of its own. TEXT in front is not listed and stays; ZAHL
  // is, so its tag also takes the text behind it. The element scheme shrinks with it, from [TEXT;
  // ZAHL; TEXT] to [TEXT; n].
  EXPECT_EQ(show(Tab_oper::tagschemes_t(
                C(Types::List, S::T({S::I("TEXT"), S::I("ZAHL"), S::I("TEXT")}),
                  {T({Tx("a"), Z(1), Tx("b")}), T({Tx("c"), Z(2), Tx("d")})}),
                op({S::I("ZAHL")}))),
            "List<[TEXT; n]>[(\"a\", n((1, \"b\"))); (\"c\", n((2, \"d\")))]");
  // Nothing listed: unchanged apart from normalising.
  EXPECT_EQ(show(Tab_oper::tagschemes_t(T({Tx("x"), G("a", Z(1))}), op({S::I("BOOL")}))), "(\"x\", a(1))");
  // Three broken operands: the alternate is absent, the tag of the name holds a value, or the
  // alternate holds one. They share one failure text, the name of the function.
  for (const Tabment& bad : {T({N("n")}), T({G("n", Z(1)), Types::Alternate_t({}, Types::Empty_t)}),
                             T({N("n"), Types::Alternate_t({}, Z(1))})})
    EXPECT_EQ(quiet_text_of_failure([&] { Tab_oper::tagschemes_t(Z(1), bad); }), "tagschemes_t");
}

TEST(TagOps, TagAll) {
  const auto tagall = [](const Tabment& a, const Types::scheme& s) {
    return show(Tab_oper::tagall_t(a, scheme_op(s)));
  };
  // Names are given by position. A surplus name is ignored, where rename_scheme_t would give
  // Empty_t, and an elementary type such as ZAHL leaves its component untagged.
  EXPECT_EQ(tagall(T({Z(1), Z(2)}), S::T({S::I("a"), S::I("b")})), "(a(1), b(2))");
  EXPECT_EQ(tagall(T({Z(1), Z(2)}), S::T({S::I("a"), S::I("b"), S::I("c")})), "(a(1), b(2))");
  EXPECT_EQ(tagall(T({Z(1), Z(2)}), S::T({S::I("a"), S::I("ZAHL")})), "(a(1), 2)");
  // RGB may take a whole tuple. The same three numbers under the plain name x are refused further
  // down.
  EXPECT_EQ(tagall(T({Z(10), Z(20), Z(30)}), S::I("RGB")), "RGB((10, 20, 30))");
  EXPECT_EQ(tagall(G("x", Z(1)), S::I("y")), "y(1)");
  // The two special schemes act in opposite ways: Empty_s discards the value, Mixe_s returns it as
  // it was. An empty tuple in place of the carrier acts like Empty_s.
  EXPECT_EQ(tagall(Z(1), Types::Empty_s), "_");
  EXPECT_EQ(tagall(Z(1), Types::Mixe_s), "1");
  EXPECT_EQ(show(Tab_oper::tagall_t(Z(1), T({}))), "_");
  // Collections: elements under the new element scheme, which is merged in.
  EXPECT_EQ(tagall(C(Types::List, S::I("ZAHL"), {Z(1), G("q", Z(2))}), S::C(Types::Set, S::I("a"))),
            "List<a>[a(1); a(2)]");
  // Each pair is tagged by position, and the element scheme of the list has to change along with
  // its elements.
  EXPECT_EQ(tagall(C(Types::List, S::T({S::I("ZAHL"), S::I("ZAHL")}), {T({Z(1), Z(2)}), T({Z(3), Z(4)})}),
                   S::C(Types::List, S::T({S::I("a"), S::I("b")}))),
            "List<[a; b]>[(a(1), b(2)); (a(3), b(4))]");

  // The failure text prints the value under "ta" and the scheme under "sa". The cases below
  // compare it in full, so changing the layout of either printout, even its indentation or line
  // breaks, breaks them.
  const std::string general = "tagall_t nicht definiert (\n\tta: ";
  const auto failure = [](const Tabment& a, const Types::scheme& s) {
    return quiet_text_of_failure([&] { Tab_oper::tagall_t(a, scheme_op(s)); });
  };
  EXPECT_EQ(failure(T({Z(10), Z(20), Z(30)}), S::I("x")), general + "Tuple_t [\n   El_tab (Int_v (10));\n   El_tab (Int_v (20));\n   El_tab (Int_v (30))\n]\n;\n\tsa: Inj \"x\"\n)");
  EXPECT_EQ(failure(Z(1), S::T({S::I("a"), S::I("b")})), general + "El_tab (Int_v (1))\n;\n\tsa: Tuple_s [Inj \"a\";Inj \"b\"]\n)");
  // Mix_s has a message of its own, so it can be told apart from a value and a scheme that merely
  // do not fit.
  const std::string mix = "tagall_t nicht definiert (Version unterstützt kein Mix_s) (\n\tta: ";
  EXPECT_EQ(failure(Z(1), Types::Mix_s), mix + "El_tab (Int_v (1))\n;\n\tsa: Mix_s\n)");
  // A format tag survives the untagging and then meets a name.
  const std::string msg = failure(T({G("_ROUND2", F(1.5)), Z(2)}), S::T({S::I("a"), S::I("b")}));
  EXPECT_EQ(msg.substr(0, general.size()), general);
  // The text shows only the first component and its name a, not the whole tuple and pair: the
  // failure arises while a single position is being tagged.
  EXPECT_EQ(msg, "tagall_t nicht definiert (\n\tta: Tag0 (\"_ROUND2\",\n   El_tab (Float_v (1.5))\n)\n;\n\tsa: Inj \"a\"\n)");
  // Element schemes that cannot be merged.
  EXPECT_EQ(failure(C(Types::List, Types::Mixe_s, {}), S::C(Types::List, S::I("ZAHL"))),
            "tagall_s nicht definiert");
  // Mixe_s can be merged with a name, though not with ZAHL as in the case before, so elements of
  // different types all end up under a.
  EXPECT_EQ(tagall(C(Types::List, Types::Mixe_s, {Z(1), Tx("a")}), S::C(Types::List, S::I("a"))),
            "List<a>[a(1); a(\"a\")]");
  EXPECT_EQ(quiet_text_of_failure([] { Tab_oper::tagall_t(Z(1), Z(2)); }),
            "<scheme_of_tbt> must be invoked on an empty collection.");
}

TEST(TagOps, EmptyListSchemes) {
  // The scheme is filled in only for a List whose element scheme is Empty_s and which has more
  // than one element. A list of one and a Bag keep E. Tuples are searched for such lists, and
  // elements that are tuples yield a tuple scheme.
  check_all({
      {"values", Tab_oper::replace_empty_s_of_valuetabs, C(Types::List, Types::Empty_s, {Z(1), Z(2)}),
       "List<ZAHL>[1; 2]"},
      {"tuples, inside tuples", Tab_oper::replace_empty_s_of_valuetabs,
       T({C(Types::List, Types::Empty_s, {T({Z(1), Tx("a")}), T({Z(2), Tx("b")})})}),
       "(List<[ZAHL; TEXT]>[(1, \"a\"); (2, \"b\")])"},
      {"one element", Tab_oper::replace_empty_s_of_valuetabs, C(Types::List, Types::Empty_s, {Z(1)}),
       "List<E>[1]"},
      {"not a list", Tab_oper::replace_empty_s_of_valuetabs, C(Types::Bag, Types::Empty_s, {Z(1), Z(2)}),
       "Bag<E>[1; 2]"},
  });
  EXPECT_EQ(quiet_text_of_failure([] {
              Tab_oper::replace_empty_s_of_valuetabs(C(Types::List, Types::Empty_s, {G("a", Z(1)), Z(2)}));
            }),
            "noch nicht fertig");
}

// ----------------------------------------------------------- tag removal

TEST(Untag, FourWalks) {
  // A plain tag over a format tag tells the walks apart: untagall_t removes both, clear_format_t
  // removes only _ROUND2, and the two others remove only price.
  const Tabment price = G("price", G("_ROUND2", F(3.14159)));
  const Tabment alt = Types::Alternate_t({S::I("a"), S::I("ZAHL")}, G("a", Z(1)));
  // With no elements there is nothing to derive a new scheme from, so this shows what a walk does
  // with the old scheme alone.
  const Tabment empty_set = C(Types::Set, S::T({S::I("a"), S::I("b"), S::I("c")}), {});
  // Removing tags can make elements equal: a(1) and b(1) both become 1, so the set keeps one and
  // the bag two. untagall_t takes a new element scheme from the first element; for an empty set it
  // puts TEXT in place of each component, even for ZAHL, while E stays E. The walk over the top
  // tags leaves b(1) from a(b(1)) and does not enter an alternate, whereas untagall_t enters it
  // and also empties its list of schemes.
  check_all({
      {"untagall", Tab_oper::untagall_t, price, "3.14159f"},
      {"except format", Tab_oper::untagallexceptformat_t, price, "_ROUND2(3.14159f)"},
      {"top", Tab_oper::untagtopexceptformat_t, price, "_ROUND2(3.14159f)"},
      {"clear format", Tab_oper::clear_format_t, price, "price(3.14159f)"},
      {"top: outermost only", Tab_oper::untagtopexceptformat_t, T({G("a", G("b", Z(1))), G("c", Z(2))}),
       "(b(1), 2)"},
      {"top: format tag stays", Tab_oper::untagtopexceptformat_t, G("_APO3", G("a", Z(1))), "_APO3(a(1))"},
      {"untagall: set shrinks", Tab_oper::untagall_t,
       Ct(Types::Set, S::I("x"), {G("a", Z(1)), G("b", Z(1))}), "Set<ZAHL>[1]"},
      {"untagall: bag keeps", Tab_oper::untagall_t, Ct(Types::Bag, S::I("x"), {G("a", Z(1)), G("b", Z(1))}),
       "Bag<ZAHL>[1; 1]"},
      {"untagall: scheme of the first", Tab_oper::untagall_t,
       C(Types::List, S::I("price"), {G("price", Z(1)), G("price", Z(2))}), "List<ZAHL>[1; 2]"},
      {"untagall: empty set of three", Tab_oper::untagall_t, empty_set, "Set<[TEXT; TEXT; TEXT]>[]"},
      {"untagall: empty set of ZAHL", Tab_oper::untagall_t, C(Types::Set, S::I("ZAHL"), {}), "Set<TEXT>[]"},
      {"untagall: empty set of E", Tab_oper::untagall_t, C(Types::Set, Types::Empty_s, {}), "Set<E>[]"},
      {"except format: empty kept", Tab_oper::untagallexceptformat_t, empty_set, "Set<[a; b; c]>[]"},
      {"top: empty kept", Tab_oper::untagtopexceptformat_t, empty_set, "Set<[a; b; c]>[]"},
      {"untagall: alternate", Tab_oper::untagall_t, alt, "Alt<>{1}"},
      {"except format: alternate", Tab_oper::untagallexceptformat_t, alt, "Alt<a | ZAHL>{1}"},
      {"top: alternate not entered", Tab_oper::untagtopexceptformat_t, alt, "Alt<a | ZAHL>{a(1)}"},
      {"clear format: collection", Tab_oper::clear_format_t,
       C(Types::List, S::I("a"), {G("a", G("_APO3", Z(1000))), G("a", Z(2))}), "List<a>[a(1000); a(2)]"},
  });
}

TEST(Untag, SchemeHelpers) {
  // Two rule lists that differ in whether _ROUND2 has a rule. With one, the name is replaced by
  // its right side PZAHL; without one it becomes the empty scheme. That empty scheme then drops
  // out of [a; _ROUND2], and the tuple of one that remains is reduced to a.
  const Types::dtd with_rule{{"TABMENT", S::I("_ROUND2")}, {"_ROUND2", S::I("PZAHL")}};
  const Types::dtd without{{"TABMENT", S::I("x")}};
  EXPECT_EQ(scheme_text(Tab_oper::clear_format_s(with_rule, S::I("_ROUND2"))), "PZAHL");
  EXPECT_EQ(scheme_text(Tab_oper::clear_format_s(without, S::I("_ROUND2"))), "E");
  EXPECT_EQ(scheme_text(Tab_oper::clear_format_s(without, S::T({S::I("a"), S::I("_ROUND2")}))), "a");
  EXPECT_EQ(quiet_text_of_failure([&] { Tab_oper::clear_format_s(without, S::M(Types::Mixe_s)); }),
            "clear_format_s *");
  // The same failure reached from a value: clear_format_t also passes the schemes listed in an
  // alternate through the scheme walk, so a scheme it cannot handle fails although the value is a
  // plain 1.
  EXPECT_EQ(quiet_text_of_failure([] {
              Tab_oper::clear_format_t(Types::Alternate_t({Types::Mix_s}, Z(1)));
            }),
            "clear_format_s *");

  // Tuples are searched at any depth shown here, and Empty_s directly under S::M counts. A tuple
  // under S::M is not searched, nor are the alternatives of S::A.
  EXPECT_TRUE(Tab_oper::contains_empty_s(Types::Empty_s));
  EXPECT_TRUE(Tab_oper::contains_empty_s(S::T({S::I("ZAHL"), S::M(Types::Empty_s)})));
  EXPECT_TRUE(Tab_oper::contains_empty_s(S::T({S::I("a"), S::T({S::I("b"), Types::Empty_s})})));
  EXPECT_FALSE(Tab_oper::contains_empty_s(S::M(S::T({S::I("ZAHL"), Types::Empty_s}))));
  EXPECT_FALSE(Tab_oper::contains_empty_s(S::A({Types::Empty_s})));
  EXPECT_FALSE(Tab_oper::contains_empty_s(Types::Mixe_s));

  // Gives n TEXT components, with the two small cases reduced: none is the empty scheme, and one
  // is TEXT without a tuple around it.
  EXPECT_EQ(scheme_text(Tab_oper::texte(0)), "E");
  EXPECT_EQ(scheme_text(Tab_oper::texte(1)), "TEXT");
  EXPECT_EQ(scheme_text(Tab_oper::texte(2)), "[TEXT; TEXT]");
}

TEST(Untag, OneLayer) {
  // One tag goes from each component, also inside nested tuples, but a tag below a removed one
  // stays: a(b(1)) gives b(1). For an alternate the layer removed is the alternate itself, so its
  // tagged value comes out intact. untag_coll_t reaches the collection through the outer tag t,
  // which it keeps, and strips the elements while the element scheme a remains.
  check_all({
      {"components", Tab_oper::untag1_t, T({G("a", Z(1)), T({G("b", Z(2)), Z(3)})}), "(1, (2, 3))"},
      {"lone tag", Tab_oper::untag1_t, G("a", Z(1)), "1"},
      {"one layer only", Tab_oper::untag1_t, G("a", G("b", Z(1))), "b(1)"},
      {"alternate", Tab_oper::untag1_t, Types::Alternate_t({S::I("a")}, G("a", Z(1))), "a(1)"},
      {"collection elements, scheme kept", Tab_oper::untag_coll_t,
       G("t", C(Types::List, S::I("a"), {G("a", Z(1)), G("a", T({G("b", Z(2)), Z(3)}))})),
       "t(List<a>[1; (b(2), 3)])"},
  });
}

TEST(Untag, DeepDataEndsWithStackOverflow) {
  test_builders::on_worker_stack([] {
    Tabment deep = Z(1);
    // Each round adds a tag and a tuple, so max_depth rounds nest about twice as deep as the
    // limit. Since deep is local to the lambda, it is built, walked and released on the worker's
    // stack.
    for (int i = 0; i < Types::max_depth; ++i) deep = T({G("a", deep), Z(2)});
    // Each walk is paired with the text its Stack_overflow must carry, its own name, which shows
    // that the walk itself noticed the depth and not some helper.
    const std::vector<std::pair<unary, std::string>> walks{{Tab_oper::untagall_t, "untagall_t"},
                                                           {Tab_oper::untagallexceptformat_t, "untagallexceptformat_t"},
                                                           {Tab_oper::clear_format_t, "clear_format_t"},
                                                           {Tab_oper::untagtup_t, "untagtup_t"}};
    for (const auto& [f, walk] : walks)
      EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { f(deep); }), walk);
  });
}

}  // namespace
