/*
 * Checks the operators that remove components from a tabment by name, keep only the named ones or
 * drop collections, then adding an element to a collection, and last the path steps that gather
 * named parts into a list. Most tests compare the printed result, where "_" is the empty tabment.
 * Where nothing has to change, some compare node() instead, which demands the very same node and
 * not just an equal value. Failures are compared with their kind in front of the text, and very
 * deep input has to end in a Stack_overflow that names the function.
 */
#include "core/tab_oper/forget.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "core/tab_oper/names.hpp"
#include "core/scheme/dtd.hpp"
#include "norm_test_util.hpp"
#include "../test_builders.hpp"

namespace {

using namespace tab_test;
using Tab_oper::names_t;

// The text of the failure f raises, prefixed by its kind.
std::string failure_of(const std::function<void()>& f) {
  return test_builders::quiet_kind_and_text_of_failure(f);
}

// Shared by the forget and the path tests: names are the components to remove in the former and
// the ones to look for in the latter.
struct Case {
  Tabment in;
  names_t names;
  std::string want;
};

const Tabment ab = Tu({Tg("A", Z(1)), Tg("B", Txt("x"))});

// Persons with a name, a pair of tagged numbers and an age.
Tabment persons() {
  // p("a", 1, 2, 30) builds P:[N:"a"; Q:[R:1; S:2]; T:30].
  const auto p = [](const std::string& n, int64_t r, int64_t s, int64_t t) {
    return Tg("P", Tu({Tg("N", Txt(n)), Tg("Q", Tu({Tg("R", Z(r)), Tg("S", Z(s))})), Tg("T", Z(t))}));
  };
  return Tr(Set, I("P"), {p("a", 1, 2, 30), p("b", 3, 4, 40)});
}

TEST(ForgetOp, RemovesNamedComponentsAndTidies) {
  const Tabment pairs = Tu({Tg("A", Z(1)), Tg("B", Z(1))});
  const Tabment pairs2 = Tu({Tg("A", Z(1)), Tg("B", Z(2))});
  const scheme sab = Ts({I("A"), I("B")});
  // Removal works on scheme and value together, and what is left is tidied. A tuple with one
  // remaining component becomes that component, so [A:1; B:"x"] without A is B:"x", and a
  // collection whose element scheme vanishes goes as a whole. Naming TABMENT removes everything.
  const std::vector<Case> cases{
      {ab, {"A"}, "B:\"x\""},
      {ab, {"A", "B"}, "_"},
      {ab, {"Q", "TABMENT"}, "_"},
      {Tu({ab, Z(5)}), {"A", "B"}, "5"},
      {Tu({Li(Set, I("A"), {Tg("A", Z(1)), Tg("A", Z(2))}), Z(5)}), {"A"}, "5"},
      // Forgetting a base type name removes its values and what held only them.
      {Tu({Tg("A", Z(1)), Txt("x"), Z(2)}), {"ZAHL"}, "\"x\""},
      // Elements that became equal merge in a set, not in a bag or list.
      {Tr(Set, sab, {pairs, pairs2}), {"B"}, "Set(A){A:1}"},
      {Tr(Bag, sab, {pairs, pairs2}), {"B"}, "Bag(A){A:1; A:1}"},
      {Li(sab, {pairs2, pairs}), {"B"}, "List(A){A:1; A:1}"},
      // An any-collection keeps its scheme and drops the elements left empty.
      {Li(Any, sab, {Tu({Tg("A", Z(1)), Tg("B", Z(2))}), Tg("B", Z(3))}), {"B"}, "Any([A; B]){A:1}"},
      {Li(Any, sab, {Tg("A", Z(1)), Empty_t}), {"Q"}, "Any([A; B]){A:1}"},
      {Al({I("A"), I("B"), I("C")}, Tg("A", Z(1))), {"C"}, "<A | B>(A:1)"},
      {Al({I("A"), I("B")}, Tg("A", Z(1))), {"B"}, "A:1"},
      {Al({I("A"), I("B")}, Tg("A", Z(1))), {"A"}, "_"},
      // Names that name nothing only tidy one-component tuples and alternates.
      {Tu({Tg("A", Z(1)), Tu({})}), {"Q"}, "A:1"},
      {Al({I("ZAHL")}, Z(1)), {"Q"}, "1"},
      // The rule of A holds only B, so forgetting B forgets the list of A too.
      {Tu({Li(I("A"), {Tg("A", Tg("B", Z(1))), Tg("A", Tg("B", Z(2)))}), Z(9)}), {"B"}, "9"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(str(Tab_oper::forget2_t(k.in, k.names)), k.want) << str(k.in);
  }
  const Tabment p = persons();
  // No component is called X, so the input node itself has to come back, not a rebuilt copy.
  EXPECT_EQ(Tab_oper::forget2_t(p, {"X"}).node(), p.node());
  // Q takes R and S with it. Only N is left under P, so the tuple around it disappears while the
  // tag P stays.
  EXPECT_EQ(str(Tab_oper::forget2_t(p, {"Q", "T"})), "Set(P){P:N:\"a\"; P:N:\"b\"}");
}

TEST(ForgetOp, ForgetsWithTheGivenRules) {
  // Without a rule for A, forgetting B leaves A's list with its scheme.
  const Tabment t = Li(I("A"), {Tg("A", Tg("B", Z(1))), Tg("A", Tu({Tg("B", Z(2)), Z(3)}))});
  EXPECT_EQ(str(Tab_oper::forget_op_t(t, {"B"}, {})), "List(A){_; A:3}");
  // With the rule, A is empty once B is gone, so the whole list goes, including the 3 that the
  // call without rules keeps.
  EXPECT_EQ(str(Tab_oper::forget_op_t(t, {"B"}, {{"A", I("B")}})), "_");
}

TEST(ForgetMitdup, KeepsEveryElement) {
  const Tabment pairs = Tu({Tg("A", Z(1)), Tg("B", Z(1))});
  const Tabment pairs2 = Tu({Tg("A", Z(1)), Tg("B", Z(2))});
  const scheme sab = Ts({I("A"), I("B")});
  // The rules are derived from the value itself, so the cases need not spell them out.
  const auto mitdup = [](const Tabment& t, const names_t& n) {
    return Tab_oper::forgetmitdup_t(t, n, Scheme_util::dtd_t(t));
  };
  // Sets and bags turn into lists, at inner levels too and even if no name matches, so elements
  // that become equal are not merged. S1 and Any keep their symbol. Unlike in the plain forget,
  // the scheme of an Any shrinks here as well, from [A; B] to A.
  const std::vector<Case> cases{
      {Tr(Set, sab, {pairs, pairs2}), {"B"}, "List(A){A:1; A:1}"},
      {Tr(Set, sab, {pairs, pairs2}), {"Q"}, "List([A; B]){[A:1; B:1]; [A:1; B:2]}"},
      {Li(S1, sab, {pairs}), {"B"}, "S1(A){A:1}"},
      {Li(Any, sab, {pairs, Tg("B", Z(3))}), {"B"}, "Any(A){A:1}"},
      {Tu({Tr(Bag, Cs(Set, I("ZAHL")), {Tr(Set, I("ZAHL"), {Z(1), Z(2)})}), Z(3)}), {"Q"},
       "[List(List(ZAHL)){List(ZAHL){1; 2}}; 3]"},
      {ab, {"TABMENT"}, "_"},
  };
  for (const Case& k : cases) EXPECT_EQ(str(mitdup(k.in, k.names)), k.want) << str(k.in);
  const Tabment l = Li(sab, {pairs, pairs2});
  // A list needs no conversion, so a name that matches nothing leaves the node untouched.
  EXPECT_EQ(mitdup(l, {"Q"}).node(), l.node());
}

TEST(ForgetColl, KeepsOnlyOptionalCollections) {
  const Tabment s1 = Li(S1, I("ZAHL"), {Z(2)});
  // Lists and sets go wherever they stand, while S1 stays and is searched inside. A tag that held
  // only a list becomes empty and goes too. Of the alternate A or set of B only A remains, and the
  // wrapper is dropped.
  const std::vector<std::pair<Tabment, std::string>> cases{
      {Tu({Z(1), Tr(Set, I("ZAHL"), {Z(2), Z(3)})}), "1"},
      {Tu({Z(1), s1}), "[1; S1(ZAHL){2}]"},
      {Tg("A", Li(I("ZAHL"), {Z(1), Z(2)})), "_"},
      {Li(S1, Ts({I("A"), Cs(List, I("B"))}), {Tu({Tg("A", Z(1)), Li(I("B"), {})})}), "S1(A){A:1}"},
      {Al({I("A"), Cs(Set, I("B"))}, Tg("A", Z(1))), "A:1"},
  };
  for (const auto& [t, want] : cases) EXPECT_EQ(str(Tab_oper::forget_coll_t(t)), want) << str(t);
  const Tabment t = Tu({Z(1), s1});
  // An S1 is the only collection here, so there is nothing to drop and the same node is returned.
  EXPECT_EQ(Tab_oper::forget_coll_t(t).node(), t.node());
}

TEST(ForgetOp, MixedSchemesFail) {
  const Tabment mixed = Li(Set, Mixe_s, {Z(1), Txt("x")});
  // Q occurs nowhere in the value. The mixed element scheme alone causes the failure, whatever
  // names are given.
  EXPECT_EQ(failure_of([&] { Tab_oper::forget_op_t(mixed, {"Q"}, {}); }), "Types.Fehler: forget_s");
  EXPECT_EQ(failure_of([&] { Tab_oper::forgetmitdup_t(mixed, {"Q"}, {}); }),
            "Types.Fehler: forgetmitdup_s");
  EXPECT_EQ(failure_of([&] { Tab_oper::forget_coll_t(Li(S1, Mix_s, {Z(1)})); }),
            "Types.Fehler: forget_coll_s");
  // An any-collection does not forget its own scheme, an enclosing one does.
  const Tabment any = Li(Any, Mixe_s, {Z(1)});
  EXPECT_EQ(str(Tab_oper::forget_op_t(any, {"Q"}, {})), "Any(MIXE){1}");
  EXPECT_EQ(failure_of([&] { Tab_oper::forget_op_t(Li(Cs(Any, Mixe_s), {any}), {"Q"}, {}); }),
            "Types.Fehler: forget_s");
}

TEST(ForgetMinus, KeepsNamedComponentsWithTheirWayAndContent) {
  const Tabment p = persons();
  // The tag P on the way to Q survives, and everything below Q is kept without R and S being
  // named.
  EXPECT_EQ(str(Tab_oper::forget2_minus_t(p, {"Q"})),
            "Set(P){P:Q:[R:1; S:2]; P:Q:[R:3; S:4]}");
  EXPECT_EQ(str(Tab_oper::forget2_minus_t(p, {"N", "T"})),
            "Set(P){P:[N:\"a\"; T:30]; P:[N:\"b\"; T:40]}");
  // If no name is found, the whole value goes, not just the contents of the set.
  EXPECT_EQ(str(Tab_oper::forget2_minus_t(p, {"UNKNOWN"})), "_");
  EXPECT_EQ(str(Tab_oper::forget_minus_t(ab, {"A"}, Scheme_util::dtd_t(ab))), "A:1");
}

TEST(ForgetOp, DeepTabmentEndsWithStackOverflow) {
  // Twenty thousand nested tags have to raise an exception the caller can catch, not exhaust the
  // real stack.
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { Tab_oper::forget_op_t(deep_tags(20000, Z(1)), {"Q"}, {}); }), "forget_op_t");
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { Tab_oper::forget_coll_t(deep_tags(20000, Z(1))); }), "forget_coll_t");
}

TEST(Membership, StructuralEquality) {
  // A scheme matches by collection symbol and content together, so a set of A is found beside a
  // plain A, and a bag of A does not equal it.
  EXPECT_TRUE(Tab_oper::mem_scheme(Cs(Set, I("A")), {I("A"), Cs(Set, I("A"))}));
  EXPECT_FALSE(Tab_oper::mem_scheme(Cs(Bag, I("A")), {I("A"), Cs(Set, I("A"))}));
  EXPECT_FALSE(Tab_oper::mem_scheme(I("A"), {}));
  // Texts are equal without regard to case. Tags have to agree as well, so A:1 and B:1 differ in
  // spite of the same number.
  EXPECT_TRUE(Tab_oper::mem_tabment(Txt("Ab"), {Z(1), Txt("aB")}));
  EXPECT_FALSE(Tab_oper::mem_tabment(Tg("A", Z(1)), {Tg("B", Z(1))}));
  EXPECT_FALSE(Tab_oper::mem_tabment(Z(1), {}));
}

// ------------------------------------------------------------ add1_t

TEST(Add1, AddsByTheCollectionSymbol) {
  // Built through a tree ordered by Set_minus, so the elements 1 and 3 are held as 3, 1.
  const Tabment set_minus = Coll_t(Set_minus, I("ZAHL"),
                                   Types_util::ctree_to_tabcont(Tab_tree::list_to_ctree({Z(1), Z(3)}, Set_minus)));
  // Set and Bag place the new element by order. List, Set_minus and Any put it at the end, which
  // gives 3; 1; 2 for the descending set. An S1 takes an element only while it is empty. A tag
  // around the collection is looked through and kept.
  const std::vector<std::tuple<Tabment, Tabment, std::string>> cases{
      {Tg("S", Tr(Set, I("ZAHL"), {Z(3), Z(1)})), Z(2), "S:Set(ZAHL){1; 2; 3}"},
      {Tr(Set, I("ZAHL"), {Z(3), Z(1)}), Z(9), "Set(ZAHL){1; 3; 9}"},
      // A bag puts the new element before the equal ones ("A" equals "a").
      {Li(Bag, I("TEXT"), {Txt("a"), Txt("b")}), Txt("A"), "Bag(TEXT){\"A\"; \"a\"; \"b\"}"},
      {Li(Bag, I("ZAHL"), {}), Z(1), "Bag(ZAHL){1}"},
      {Li(S1, I("ZAHL"), {}), Z(2), "S1(ZAHL){2}"},
      {Li(I("ZAHL"), {Z(3), Z(1)}), Z(2), "List(ZAHL){3; 1; 2}"},
      {set_minus, Z(2), "Set_minus(ZAHL){3; 1; 2}"},
      {Li(Any, I("ZAHL"), {Z(1)}), Z(0), "Any(ZAHL){1; 0}"},
  };
  for (const auto& [c, x, want] : cases) EXPECT_EQ(str(Tab_oper::add1_t(c, x)), want) << str(c);
  // A set that holds the element and a full optional collection stay as they are.
  const Tabment set = Li(Set, I("TEXT"), {Txt("a"), Txt("b")});
  // "A" equals the "a" already held, so the set keeps its old spelling and its node.
  EXPECT_EQ(Tab_oper::add1_t(set, Txt("A")).node(), set.node());
  const Tabment s1 = Li(S1, I("ZAHL"), {Z(1)});
  EXPECT_EQ(Tab_oper::add1_t(s1, Z(2)).node(), s1.node());
}

TEST(Add1, Failures) {
  // The element type is checked against the scheme of the collection, so a text cannot enter a
  // list of ZAHL. The other two have no collection to add to, and looking through the tag A finds
  // only the empty value.
  EXPECT_EQ(failure_of([] { Tab_oper::add1_t(Li(I("ZAHL"), {Z(1)}), Txt("x")); }),
            "Types.Type_mis: add1 (tabment) - kein Elementtyp");
  EXPECT_EQ(failure_of([] { Tab_oper::add1_t(Tu({Z(1), Z(2)}), Z(3)); }),
            "Types.Type_mis: add1 (tabment) - keine Kollektion");
  EXPECT_EQ(failure_of([] { Tab_oper::add1_t(Tg("A", Empty_t), Z(3)); }),
            "Types.Type_mis: add1 (tabment) - keine Kollektion");
}

TEST(Add1, ListInsertions) {
  // These helpers work on plain vectors, and this one is ascending, which the ordered insertions
  // rely on. The calls below show the difference: insert_set drops an element already present, and
  // insert_s1 leaves a list that is not empty as it is.
  const std::vector<Tabment> l{Z(1), Z(3)};
  const auto texts = [](const std::vector<Tabment>& v) {
    std::vector<std::string> r;
    for (const Tabment& x : v) r.push_back(str(x));
    return join(r, " ");
  };
  EXPECT_EQ(texts(Tab_oper::insert_bag(Z(5), l)), "1 3 5");
  EXPECT_EQ(texts(Tab_oper::insert_bag(Z(0), l)), "0 1 3");
  EXPECT_EQ(texts(Tab_oper::insert_set(Z(3), l)), "1 3");
  EXPECT_EQ(texts(Tab_oper::insert_set(Z(2), l)), "1 2 3");
  EXPECT_EQ(texts(Tab_oper::insert_s1(Z(2), l)), "1 3");
  EXPECT_EQ(texts(Tab_oper::insert_s1(Z(2), {})), "2");
}

// ------------------------------------------------------------ path steps

// A set of elements tagged P, each a tuple of the tags N and Q.
Tabment tagged_set() {
  return Tr(Set, I("P"), {Tg("P", Tu({Tg("N", Z(1)), Tg("Q", Txt("x"))})),
                          Tg("P", Tu({Tg("N", Z(2)), Tg("Q", Txt("y"))}))});
}

TEST(PathSteps, DoubleSlash) {
  // The result is a list whatever the input was. Without names it is the empty tabment, while a
  // name that is not found gives an empty list. Found parts are searched again, so the outer A
  // comes first and then the A inside it. Several names give an alternate as element scheme, but
  // the order follows the value, so B:1 precedes A:2.
  const std::vector<Case> cases{
      {tagged_set(), {}, "_"},
      {tagged_set(), {"Z"}, "List(Z){}"},
      {Tg("A", Tu({Tg("A", Z(1)), Z(2)})), {"A"}, "List(A){A:[A:1; 2]; A:1}"},
      {Tr(Set, I("ZAHL"), {Z(3), Z(1), Z(2)}), {"ZAHL"}, "List(ZAHL){1; 2; 3}"},
      {tagged_set(), {"N"}, "List(N){N:1; N:2}"},
      {tagged_set(), {"P"}, "List(P){P:[N:1; Q:\"x\"]; P:[N:2; Q:\"y\"]}"},
      {Tu({Tg("B", Z(1)), Al({I("A"), I("B")}, Tg("A", Z(2)))}), {"A", "B"},
       "List(<A | B>){<A | B>(B:1); <A | B>(A:2)}"},
      {Tg("A", Z(1)), {"A", "A"}, "List(<A | A>){<A | A>(A:1)}"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(str(Tab_oper::double_slash_t(k.in, k.names)), k.want) << str(k.in);
  }
}

TEST(PathSteps, Slash) {
  const Tabment abc = Tg("A", Tg("B", Tg("C", Z(1))));
  // The search passes one tag and stops at the next. In A:B:C:1 it finds B but not C, and in [1;
  // A:[2; B:3]] it finds 1 and 2 while 3 lies below a second tag. A found B is taken whole, so the
  // C inside it is not listed again.
  const std::vector<Case> cases{
      {tagged_set(), {}, "_"},
      {tagged_set(), {"Z"}, "List(Z){}"},
      {tagged_set(), {"N"}, "List(N){N:1; N:2}"},
      // The elements' own tags are passed through, not found.
      {tagged_set(), {"P"}, "List(P){}"},
      {abc, {"B"}, "List(B){B:C:1}"},
      {abc, {"C"}, "List(C){}"},
      {abc, {"B", "C"}, "List(<B | C>){<B | C>(B:C:1)}"},
      // Values match at any depth.
      {Tu({Z(1), Tg("A", Tu({Z(2), Tg("B", Z(3))}))}), {"ZAHL"}, "List(ZAHL){1; 2}"},
      {Li(Bag_minus, I("ZAHL"), {Z(3), Z(1)}), {"ZAHL"}, "List(ZAHL){3; 1}"},
  };
  for (const Case& k : cases) EXPECT_EQ(str(Tab_oper::slash_t(k.in, k.names)), k.want) << str(k.in);
}

TEST(PathSteps, Gibtop) {
  const Tabment t = tagged_set();
  // gibtop_t takes the names from the scheme of its second argument, so a tabment made from the
  // scheme alone is enough.
  const auto carrier = [](const scheme& s) { return Tab_oper::tbt_of_scheme(s); };
  EXPECT_EQ(str(Tab_oper::gibtop_t(t, carrier(Cs(List, As({I("N"), I("Q")}))))),
            str(Tab_oper::slash_t(t, {"N", "Q"})));
  EXPECT_EQ(str(Tab_oper::gibtop_t(t, carrier(Cs(List, I("Q"))))), "List(Q){Q:\"x\"; Q:\"y\"}");
  const std::string refused = "Types.Fehler: gibtop hat lediglich X1 | X2 | .. Xn l als Inputschema";
  // The scheme has to be a list over one name or an alternate of names. A set, a list of tuples
  // and a bare name break this in different ways and get the same message.
  EXPECT_EQ(failure_of([&] { Tab_oper::gibtop_t(t, carrier(Cs(Set, I("N")))); }), refused);
  EXPECT_EQ(failure_of([&] { Tab_oper::gibtop_t(t, carrier(Cs(List, Ts({I("N"), I("Q")})))); }),
            refused);
  EXPECT_EQ(failure_of([&] { Tab_oper::gibtop_t(t, carrier(I("N"))); }), refused);
  // Only demands that a plain number fails in some way, leaving kind and text open.
  EXPECT_NE(failure_of([&] { Tab_oper::gibtop_t(t, Z(1)); }), "no failure");
}

TEST(PathSteps, DeepTabmentEndsWithStackOverflow) {
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { Tab_oper::double_slash(deep_tags(20000, Z(1)), "a"); }), "double_slash");
  Tabment tuples = Z(1);
  // Nested tuples are used because slash would stop at the second tag of a chain of tags and not
  // go deep.
  for (int i = 0; i < 20000; ++i) tuples = Tu({tuples, Z(2)});
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { Tab_oper::slash(tuples, "ZAHL"); }), "slash");
}

}  // namespace
