// Generic rebuild, iteration and replacement over statement and expression
// trees.
#include "core/syntax/syntax_walk.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <exception>
#include <functional>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "../test_builders.hpp"

using namespace Types;
using namespace Syntax;
using namespace Syntax_util;

namespace {

using names = std::vector<std::string>;

// A leaf expression known by its name.
ex L(const std::string& n) { return Temp_ex(false, n); }
bool is_leaf(const ex& e) { return e.kind() == ex_kind::Temp_ex; }
// Valid for a Temp_ex only, because the accessor fails on any other constructor. Callers ask
// is_leaf first.
std::string leaf_name(const ex& e) { return e.as<temp_r>().name; }

// Expressions are logged by their leaf name or their constructor, statements
// by their line.
std::string label(const ex& e) {
  // Indexed by the number of the constructor, so the texts must stand in the order of ex_kind:
  // Succ1_ex has number 2 and is the third text.
  static const char* const kinds[] = {
      "Empty_ex",    "Time_ex",     "Succ1_ex",        "Succ2_ex",      "Rpos2_ex",
      "Pos2_ex",     "Pos_ex",      "Rpos_ex",         "Pos22_ex",      "Rpos22_ex",
      "Vseg_ex",     "Vallsegs_ex", "Vtup_ex",         "Vtup_ex_fast",  "V_s1_ex",
      "V_recext_ex", "Coll_ex",     "El_type_ex",      "V_coll_ex",     "V_cse_ex",
      "V2_ex",       "Generic1_ex", "Generic2_ex",     "Nest_ex",       "Temp_ex",
      "Save_coll_t", "File_ex",     "Files_ex",        "V_ex",          "C_ex",
      "If_ex",       "Dslash_ex",   "Slash_ex",        "Tag0_ex",       "Stroke_ex",
      "Insert_ex",   "Forget_ex",   "Forget_minus_ex", "Velk_infun_ex", "Velk_infun2_ex",
      "To_ex",       "Rand_ex",     "Name_to_ex",      "Name_rand_ex"};
  // A missing or extra name stops the build. Two names in swapped places would pass this check and
  // show up only as wrong labels.
  static_assert(std::size(kinds) == ex_kinds);
  return is_leaf(e) ? leaf_name(e) : kinds[static_cast<int>(e.kind())];
}
std::string label(const tree_com& s) { return "S" + std::to_string(s.line()); }

// Every node of s in visiting order, statements and expressions together.
names visits(const tree_com& s) {
  names log;
  // Both callbacks append to one log, so the result also fixes how statements and expressions
  // interleave, not just the order within each sort.
  tree_com_iter([&](const ex& e) { log.push_back(label(e)); },
                [&](const tree_com& t) { log.push_back(label(t)); }, s);
  return log;
}

// Leaf names in visiting order, used to compare a tree before and after a change. It sees what the
// iteration sees: the body of a definition is included, while the operand of an aggregate
// statement is absent.
names leaves(const tree_com& s) {
  names out;
  tree_com_iter(
      [&](const ex& e) {
        if (is_leaf(e)) out.push_back(leaf_name(e));
      },
      dummy_ft, s);
  return out;
}

// Returns a new pointer at each call. Finding the same pointer after a rebuild therefore proves
// that the path was shared and not made again.
mpath some_path() {
  return std::make_shared<std::vector<mstep>>(std::vector<mstep>{{mstep_kind::Mleaf, "p"}});
}

// One expression of every constructor that has children, each in its own
// statement (lines 100 on), then one statement of every constructor that
// has children, and a few without.
tree_com everything() {
  // work1 here and coll and path below are fields without child expressions. They get recognisable
  // values so that a rebuild which drops them is noticed.
  succ1_r s1;
  s1.work1 = 7;
  s1.expr = L("s1");
  succ2_r s2;
  s2.number = 3;
  s2.expr = L("s2");
  v_cse_r cse;
  cse.coll = Bag;
  cse.path = some_path();
  cse.expr = L("cse");
  // The order is relied on elsewhere, because tests pick statements by index. These 22 expressions
  // fill body[0] to body[21], so the statements of the second list start at body[22]: TCDefop is
  // body[24], the if without else is body[27] and TCStroke is body[30]. Adding an expression
  // shifts all of those.
  const std::vector<ex> exprs = {
      Succ1_ex(s1),
      Succ2_ex(s2),
      V_cse_ex(cse),
      Generic1_ex(L("g1"), Op1_minus),
      Generic2_ex(L("g2a"), L("g2b"), Op2_plus),
      Nest_ex(TCExpr(90, L("nest"))),
      If_ex({{L("if1c"), L("if1v")}, {L("if2c"), L("if2v")}}),
      Dslash_ex({L("dsl"), {"n"}}),
      Slash_ex({L("sl"), {"n"}}),
      Tag0_ex({L("tag"), "t"}),
      Stroke_ex({L("str"), Inj("x")}),
      Insert_ex({L("ins1"), L("ins2")}),
      Forget_ex({L("fo"), {"n"}}),
      Forget_minus_ex({L("fom"), {"n"}}),
      Velk_infun_ex({"f", L("inf")}),
      Velk_infun2_ex({"f", L("inf2a"), L("inf2b")}),
      To_ex({L("to1"), L("to2"), L("to3")}),
      Rand_ex({L("ra1"), L("ra2"), L("ra3")}),
      Name_to_ex({"n", L("nt1"), L("nt2"), L("nt3")}),
      Name_rand_ex({"n", L("nr1"), L("nr2"), L("nr3")}),
      C_ex(Empty_t),
      Time_ex,
  };
  std::vector<tree_com> body;
  for (size_t i = 0; i < exprs.size(); ++i) body.push_back(TCExpr(100 + int64_t(i), exprs[i]));
  // Line numbers are unique over the whole tree, since the logs tell statements apart by line
  // alone. A statement inside another extends the outer number, as 51 is the body of loop 5.
  const std::vector<tree_com> coms = {
      TCOper2(2, L("op2"), Op2_plus),
      TCBlock(3, {TCDummy(31), TCBlock(32, {})}),
      TCDefop({4, "f", {"x"}, TCExpr(41, L("def"))}),
      TCWhile({5, L("wc"), TCExpr(51, L("wb"))}),
      TCIf({6, L("ic"), TCExpr(61, L("it")), TCExpr(62, L("ie"))}),
      TCIf({7, L("jc"), TCExpr(71, L("jt")), std::nullopt}),
      TCFor({8, TCExpr(81, L("fi")), L("fc"), TCExpr(82, L("fs")), TCExpr(83, L("fb"))}),
      TCForeach({9, "x", L("el"), TCExpr(91, L("eb"))}),
      TCStroke({10, {}, {{"p1", Sum, L("p1")}, {"p2", Max, L("p2")}}, {}}),
      TCExt({11, L("ext"), {}, false}),
      TCRecExt({12, {}, L("re1"), L("re2"), {}, false}),
      TCRecExtOnr({13, {}, L("ro1"), L("ro2"), {}, false}),
      TCRecExt2({14, {}, L("r21"), L("r22"), L("r23"), {}, false}),
      TCInclude(15, L("inc")),
      TCSetVar({16, "v", false, L("sv")}),
      TCSelection3({17, false, {}, L("sel"), true}),
      TCReplace({18, some_path(), L("rep")}),
      TCReplace1c({19, Inj("s"), L("rep1c")}),
      TCSum3(20, L("sum3")),
      TCForget({21, {}}),
  };
  body.insert(body.end(), coms.begin(), coms.end());
  return TCBlock(1, body);
}

// The visiting order of the whole fixture.
const names everything_order = {
    "S1",           "S100",       "Succ1_ex",
    "s1",           "S101",       "Succ2_ex",
    "s2",           "S102",       "V_cse_ex",
    "cse",          "S103",       "Generic1_ex",
    "g1",           "S104",       "Generic2_ex",
    "g2a",          "g2b",        "S105",
    "Nest_ex",      "S90",        "nest",
    "S106",         "If_ex",      "if1c",
    "if1v",         "if2c",       "if2v",
    "S107",         "Dslash_ex",  "dsl",
    "S108",         "Slash_ex",   "sl",
    "S109",         "Tag0_ex",    "tag",
    "S110",         "Stroke_ex",  "str",
    "S111",         "Insert_ex",  "ins1",
    "ins2",         "S112",       "Forget_ex",
    "fo",           "S113",       "Forget_minus_ex",
    "fom",          "S114",       "Velk_infun_ex",
    "inf",          "S115",       "Velk_infun2_ex",
    "inf2a",        "inf2b",      "S116",
    "To_ex",        "to1",        "to2",
    "to3",          "S117",       "Rand_ex",
    "ra1",          "ra2",        "ra3",
    "S118",         "Name_to_ex", "nt1",
    "nt2",          "nt3",        "S119",
    "Name_rand_ex", "nr1",        "nr2",
    "nr3",          "S120",       "C_ex",
    "S121",         "Time_ex",    "S2",
    "op2",          "S3",         "S31",
    "S32",          "S4",         "S41",
    "def",          "S5",         "S51",
    "wb",           "wc",  // a loop's body before its condition
    "S6",           "ic",         "S61",
    "it",           "S62",        "ie",  // a condition before its branches
    "S7",           "jc",         "S71",
    "jt",           "S8",         "fc",
    "S81",          "fi",         "S82",
    "fs",           "S83",        "fb",
    "S9",           "S91",        "eb",
    "el",           "S10",        "p1",
    "p2",           "S11",        "ext",
    "S12",          "re1",        "re2",
    "S13",          "ro1",        "ro2",
    "S14",          "r21",        "r22",
    "r23",          "S15",        "inc",
    "S16",          "sv",         "S17",
    "sel",          "S18",        "rep",
    "S19",          "rep1c",
    "S20",  // the operand of an aggregate statement is not entered
    "S21",
};

// For leaves only, since it reads the leaf name. It makes a new node with a quote added, so "a"
// becomes "a'" and a replaced leaf differs both in name and in identity.
ex renamed(const ex& e) { return L(leaf_name(e) + "'"); }

// ================================================================ iteration

TEST(WalkIter, VisitingOrder) {
  EXPECT_EQ(visits(everything()), everything_order);

  names log;
  expr_iter([&](const ex& e) { log.push_back(label(e)); }, Generic2_ex(L("a"), L("b"), Op2_plus));
  EXPECT_EQ(log, (names{"Generic2_ex", "a", "b"}));

  // without a statement callback the expressions inside a nested statement
  // are still passed
  log.clear();
  expr_iter([&](const ex& e) { log.push_back(label(e)); },
            Nest_ex(TCBlock(
                1, {TCSetVar({2, "v", false, L("x")}), TCDefop({3, "f", {}, TCExpr(4, L("y"))})})));
  // The assignment and the definition leave no entry of their own, yet both are entered, and the
  // iteration goes into the function body as well. Replacement treats definitions differently.
  EXPECT_EQ(log, (names{"Nest_ex", "x", "y"}));

  // the walk can be bound once and applied to several trees
  names stmts;
  const auto walk = [&](const tree_com& s) {
    // This overload takes the statement callback alone. The log is not cleared between the two
    // calls, so S1 comes from the first tree, and S2 and S3 from the second, a block before its
    // content.
    tree_com_iter([&](const tree_com& t) { stmts.push_back(label(t)); }, s);
  };
  walk(TCDummy(1));
  walk(TCBlock(2, {TCDummy(3)}));
  EXPECT_EQ(stmts, (names{"S1", "S2", "S3"}));
}

TEST(WalkIter, CallbackFailureEndsTheWalk) {
  names log;
  const auto stop_at_second = [&](const ex& e) {
    // Logged before the throw, so the log ends with the node at which the walk stopped: the root
    // is entry 1, "a" is entry 2, and "b" is not reached.
    log.push_back(label(e));
    if (log.size() == 2) throw std::runtime_error("stop");
  };
  EXPECT_EQ(test_builders::text_of_failure<std::runtime_error>([&] { expr_iter(stop_at_second, Generic2_ex(L("a"), L("b"), Op2_plus)); }), "stop");
  EXPECT_EQ(log, (names{"Generic2_ex", "a"}));
}

// ================================================================== rebuild

TEST(WalkRebuild, DefaultsGiveTheSameNodes) {
  // node() compares identity, not content. With the default callbacks the rebuild must hand back
  // the very node it was given; an equal copy would fail here.
  const tree_com s = everything();
  EXPECT_EQ(tree_com_rebuild(dummy_ftr, s).node(), s.node());
  EXPECT_EQ(tree_com_rebuild(dummy_fer, dummy_ftr, s).node(), s.node());
  const ex e = Generic2_ex(L("a"), Nest_ex(TCBlock(1, {})), Op2_plus);
  EXPECT_EQ(expr_rebuild(dummy_fer, e).node(), e.node());
  // The callback order differs between the two functions: expr_rebuild takes the statement
  // callback first, tree_com_rebuild the expression callback.
  EXPECT_EQ(expr_rebuild(dummy_ftr, dummy_fer, Time_ex).node(), Time_ex.node());
  EXPECT_EQ(expr_rebuild(dummy_fer, Empty_ex).kind(), ex_kind::Empty_ex);
}

// Every child of the child table is rebuilt: replacing every leaf renames
// them all, keeps the shape and the other fields, and shares what it did not
// change.
TEST(WalkRebuild, EveryChildIsRebuilt) {
  const tree_com s = everything();
  int asked = 0;
  const tree_com r = tree_com_rebuild(
      [&](const ex& e) {
        ++asked;
        // Replace ends the work at this node with the new leaf, while Descend leaves the node to
        // be rebuilt from its children. Descend carries no node to deduce a type from, so the type
        // is written out.
        return is_leaf(e) ? Replace(renamed(e)) : Descend<ex>();
      },
      dummy_ftr, s);
  names want = leaves(s);
  for (auto& n : want) n += "'";
  EXPECT_EQ(leaves(r), want);
  // Equal lengths of the full logs show that no statement or inner expression was dropped or
  // doubled, which the list of leaves alone would not reveal.
  EXPECT_EQ(int(visits(r).size()), int(everything_order.size()));

  const auto& before = s.as<tc_block_r>().body;
  const auto& after = r.as<tc_block_r>().body;
  // This must stop the test on a mismatch, because the loop below indexes both vectors with one
  // counter.
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(after[i].kind(), before[i].kind()) << i;
    EXPECT_EQ(after[i].line(), before[i].line()) << i;
    // These statements hold no leaf that the rebuild reaches: a block of empty statements, the
    // aggregate whose operand is not entered, the forget statement, and the two expressions
    // without children.
    const bool untouched = label(before[i]) == "S3" || label(before[i]) == "S20" ||
                           label(before[i]) == "S21" || label(before[i]) == "S120" ||
                           label(before[i]) == "S121";
    // Checked in both directions. An unchanged statement that was copied fails, and so does a
    // changed one that kept its old node, since a new leaf needs new nodes all the way up to the
    // root.
    EXPECT_EQ(after[i].node() == before[i].node(), untouched) << label(before[i]);
  }
  // the fields that are not children are copied over
  const auto& s1 = after[0].as<tc_ex_r>().expr.as<succ1_r>();
  EXPECT_EQ(s1.work1, 7u);
  const auto& cse = after[2].as<tc_ex_r>().expr.as<v_cse_r>();
  EXPECT_EQ(cse.coll, Bag);
  // Pointer equality: the rebuilt record shares the path of the old one.
  EXPECT_EQ(cse.path, before[2].as<tc_ex_r>().expr.as<v_cse_r>().path);
  // Each entry of parl holds a child expression next to a name and an aggregate. Rebuilding the
  // child must leave the other two with the same entry.
  const auto& stroke = r.as<tc_block_r>().body[30].as<tc_stroke_r>();
  ASSERT_EQ(stroke.parl.size(), 2u);
  EXPECT_EQ(stroke.parl[1].name, "p2");
  EXPECT_EQ(stroke.parl[1].agg, Max);
  // A missing else branch has to stay missing and must not turn into an empty statement.
  EXPECT_FALSE(r.as<tc_block_r>().body[27].as<tc_if_r>().else_part.has_value());
}

TEST(WalkRebuild, KeepReplaceAndDescendInto) {
  const tree_com block = TCBlock(1, {TCExpr(2, L("a")), TCDummy(3)});
  names asked;
  const ex_rebuilder fe = [&](const ex& e) {
    asked.push_back(label(e));
    return Descend<ex>();
  };
  const auto ft_logging = [&](rebuild_step<tree_com> answer) {
    return [&asked, answer](const tree_com& s) {
      asked.push_back(label(s));
      return s.line() == 1 ? answer : Descend<tree_com>();
    };
  };

  // Keep at the root: the root itself, nothing else asked
  EXPECT_EQ(tree_com_rebuild(fe, ft_logging(Keep<tree_com>()), block).node(), block.node());
  EXPECT_EQ(asked, names{"S1"});

  // Replace: the carried statement, nothing inside either asked
  asked.clear();
  const tree_com other = TCBlock(7, {TCExpr(8, L("b"))});
  EXPECT_EQ(tree_com_rebuild(fe, ft_logging(Replace(other)), block).node(), other.node());
  EXPECT_EQ(asked, names{"S1"});

  // Descend_into a statement of another constructor: its children, not the
  // asked node's, and its own line
  asked.clear();
  const tree_com loop = TCWhile({9, L("c"), TCDummy(10)});
  const tree_com r = tree_com_rebuild(fe, ft_logging(Descend_into(loop)), block);
  // The carried loop is not asked about itself: S9 is missing and only its children appear. The
  // rebuild takes the condition before the body, while the iteration visits the body of a loop
  // first.
  EXPECT_EQ(asked, (names{"S1", "c", "S10"}));
  EXPECT_EQ(r.node(), loop.node());  // nothing changed below it
  EXPECT_EQ(r.line(), 9);

  // Descend_into with a change below: a new node with the carried node's line
  const tree_com r2 = tree_com_rebuild(
      [](const ex& e) { return is_leaf(e) ? Replace(renamed(e)) : Descend<ex>(); },
      [&](const tree_com& s) { return s.line() == 1 ? Descend_into(loop) : Descend<tree_com>(); },
      block);
  EXPECT_EQ(r2.kind(), tc_kind::TCWhile);
  EXPECT_EQ(r2.line(), 9);
  EXPECT_EQ(leaf_name(r2.as<tc_while_r>().cond), "c'");
  // Only the condition changed, so the new loop shares the old body.
  EXPECT_EQ(r2.as<tc_while_r>().body.node(), loop.as<tc_while_r>().body.node());

  // expressions: Keep shares, Descend_into rebuilds the carried node's children
  const ex g = Generic2_ex(L("x"), L("y"), Op2_plus);
  const ex to = To_ex({L("u"), L("v"), L("w")});
  asked.clear();
  const ex e2 = expr_rebuild(
      [&](const ex& e) {
        asked.push_back(label(e));
        // The answer for the root swaps in another node, so neither "x" nor "y" is ever asked, and
        // To_ex itself is not asked either.
        if (e.kind() == ex_kind::Generic2_ex) return Descend_into(to);
        // Only "v" is replaced. "u" and "w" are kept, which is why expr1 is still the same node
        // inside a new To_ex.
        return e.kind() == ex_kind::Temp_ex && leaf_name(e) == "v" ? Replace(L("V")) : Keep<ex>();
      },
      g);
  EXPECT_EQ(asked, (names{"Generic2_ex", "u", "v", "w"}));
  EXPECT_EQ(e2.kind(), ex_kind::To_ex);
  EXPECT_EQ(leaf_name(e2.as<ex3_r>().expr2), "V");
  EXPECT_EQ(e2.as<ex3_r>().expr1.node(), to.as<ex3_r>().expr1.node());
}

TEST(WalkRebuild, NestedStatementsReachBothCallbacks) {
  const tree_com inner = TCIf({5, L("c"), TCExpr(6, L("t")), std::nullopt});
  const tree_com s = TCSetVar({1, "v", false, Nest_ex(inner)});
  names stmts;
  const tree_com r =
      tree_com_rebuild([](const ex& e) { return is_leaf(e) ? Replace(renamed(e)) : Descend<ex>(); },
                       [&](const tree_com& t) {
                         stmts.push_back(label(t));
                         return Descend<tree_com>();
                       },
                       s);
  // The way to S5 leads from statement 1 through the Nest_ex in its expression. The expression
  // callback has to answer Descend for that node, or the statement callback would never see S5 and
  // S6.
  EXPECT_EQ(stmts, (names{"S1", "S5", "S6"}));
  EXPECT_EQ(leaves(r), (names{"c'", "t'"}));
  const auto& rebuilt = r.as<tc_setvar_r>().expr.as<nest_r>().com;
  EXPECT_EQ(rebuilt.line(), 5);
  EXPECT_FALSE(rebuilt.as<tc_if_r>().else_part.has_value());
}

TEST(WalkRebuild, CallbackFailurePassesThrough) {
  const tree_com s = everything();
  // Recorded before the failing rebuild, so that the comparison after the throw shows the input
  // tree unchanged, whatever new nodes had been built by then.
  const names before = visits(s);
  EXPECT_EQ(test_builders::text_of_failure<Fehler>([&] { tree_com_rebuild(
                   [](const ex& e) {
                     if (is_leaf(e) && leaf_name(e) == "wc") throw Fehler("stop");
                     return is_leaf(e) ? Replace(renamed(e)) : Descend<ex>();
                   },
                   dummy_ftr, s); }), "stop");
  EXPECT_EQ(visits(s), before);
}

// ============================================================== replacement

TEST(WalkReplace, OutermostAcceptedNodes) {
  int asked = 0;
  const ex root = Generic2_ex(L("a"), L("b"), Op2_plus);
  // accepting the root: the producer's answer, asked once
  const ex r = replace_expression_with_if_new_from_old(
      root,
      [&](const ex&) {
        ++asked;
        return true;
      },
      [](const ex&) { return L("new"); });
  EXPECT_EQ(leaf_name(r), "new");
  // One question only: once the root is accepted, neither "a" nor "b" is offered.
  EXPECT_EQ(asked, 1);

  // accepting nothing: the same nodes
  const tree_com s = everything();
  // The predicate refuses every node, so renamed is not called. It could not handle the inner
  // nodes, which have no leaf name.
  EXPECT_EQ(replace_expression_with_if_new_from_old_tree_com(
                s, [](const ex&) { return false; }, renamed)
                .node(),
            s.node());
  EXPECT_EQ(replace_expression_with_if_new_from_old(
                root, [](const ex&) { return false; }, renamed)
                .node(),
            root.node());

  // a node and its descendant accepted: only the outer one is produced
  const ex inner = Generic1_ex(L("x"), Op1_minus);
  const ex outer = Generic1_ex(inner, Op1_abs);
  const ex tree = Insert_ex({outer, L("y")});
  names produced;
  const ex t2 = replace_expression_with_if_new_from_old(
      tree, [](const ex& e) { return e.kind() == ex_kind::Generic1_ex; },
      [&](const ex& e) {
        // Logs the argument, not the node, to tell the two candidates apart. The outer node has a
        // Generic1_ex as its argument, while the inner one would have logged "x".
        produced.push_back(label(e.as<generic1_r>().arg));
        return L("G");
      });
  EXPECT_EQ(produced, names{"Generic1_ex"});
  EXPECT_EQ(leaf_name(t2.as<insert_r>().expr1), "G");
  EXPECT_EQ(t2.as<insert_r>().expr2.node(), tree.as<insert_r>().expr2.node());

  // the helper offers the children only
  const ex h = replace_expression_helper([](const ex&) { return true; },
                                         [](const ex&) { return L("c"); }, root);
  // The predicate accepts everything, so a root that was offered would have come back as the leaf
  // "c". That the constructor is still Generic2_ex shows that only its children were replaced.
  EXPECT_EQ(h.kind(), ex_kind::Generic2_ex);
  EXPECT_EQ(leaf_name(h.as<generic2_r>().arg1), "c");
}

TEST(WalkReplace, ReachesNestedStatementsButNotDefinitions) {
  // every leaf but those in function bodies and in aggregate statements
  const tree_com s = everything();
  const tree_com r = replace_expression_with_if_new_from_old_tree_com(s, is_leaf, renamed);
  names want;
  // "def" keeps its name because replacement does not enter function bodies. It is still in the
  // list because the iteration behind leaves does enter them.
  for (const auto& n : leaves(s)) want.push_back(n == "def" ? n : n + "'");
  EXPECT_EQ(leaves(r), want);
  EXPECT_EQ(r.as<tc_block_r>().body[24].node(), s.as<tc_block_r>().body[24].node());  // TCDefop

  // a nested block with a variable and an if without else
  const tree_com block =
      TCBlock(1, {TCSetVar({2, "v", false, L("x")}), TCIf({3, L("c"), TCDummy(4), std::nullopt})});
  names offered;
  const ex n = replace_expression_with_if_new_from_old(
      Nest_ex(block),
      [&](const ex& e) {
        offered.push_back(label(e));
        return is_leaf(e);
      },
      renamed);
  // The predicate is asked about expressions only, so the block, the assignment, the if and the
  // dummy do not appear. Refusing Nest_ex is what opens the way to "x" and "c".
  EXPECT_EQ(offered, (names{"Nest_ex", "x", "c"}));
  const auto& body = n.as<nest_r>().com.as<tc_block_r>().body;
  EXPECT_FALSE(body[1].as<tc_if_r>().else_part.has_value());
  EXPECT_EQ(body[1].as<tc_if_r>().then_part.node(),
            block.as<tc_block_r>().body[1].as<tc_if_r>().then_part.node());

  const tree_com def = TCDefop({1, "f", {}, TCExpr(2, L("x"))});
  const ex nd = Nest_ex(def);
  // The only leaf lies in a function body, so nothing is replaced and the nested expression itself
  // comes back.
  EXPECT_EQ(replace_expression_with_if_new_from_old(nd, is_leaf, renamed).node(), nd.node());
}

TEST(WalkReplace, RecursiveForm) {
  // the producer replaces the node and, through g, everything below it
  const ex tree = Generic1_ex(
      Generic1_ex(Generic2_ex(Generic1_ex(L("a"), Op1_minus), L("b"), Op2_plus), Op1_minus),
      Op1_minus);
  int made = 0;
  names asked;
  // The maker receives g, the replacement as a whole, and returns the producer for one call. g is
  // captured by value because the producer is used after the maker has returned.
  const ex_maker maker = [&](const ex_fun& g) -> ex_fun {
    ++made;
    asked.push_back("make");
    // Calling g on the argument carries the replacement further down. Without it the outermost
    // minus would change and those below it would stay.
    return [g](const ex& e) { return Generic1_ex(g(e.as<generic1_r>().arg), Op1_abs); };
  };
  const ex r = replace_expression_with_if_new_from_old_recursive(
      [&](const ex& e) {
        asked.push_back(label(e));
        return e.kind() == ex_kind::Generic1_ex && e.as<generic1_r>().op == Op1_minus;
      },
      maker, tree);
  // every minus became abs, at every depth
  int minus = 0, abs = 0;
  expr_iter(
      [&](const ex& e) {
        if (e.kind() != ex_kind::Generic1_ex) return;
        (e.as<generic1_r>().op == Op1_minus ? minus : abs) += 1;
      },
      r);
  EXPECT_EQ(minus, 0);
  EXPECT_EQ(abs, 3);
  // the maker runs once per call, before the predicate is asked
  EXPECT_EQ(made, 4);
  EXPECT_EQ(asked.front(), "make");
  EXPECT_EQ(asked[1], "Generic1_ex");
}

// ================================================================ deep trees

using test_builders::on_worker_stack;

TEST(WalkDepth, DeepTreesEndWithStackOverflow) {
  on_worker_stack([] {
    ex deep = L("x");
    // Each round wraps the tree built so far, giving a chain of 20001 nodes that is beyond the
    // depth limit. The 9000 rounds further down stay within it.
    for (int i = 0; i < 20000; ++i) deep = Generic1_ex(deep, Op1_minus);
    EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { expr_iter(dummy_fe, deep); }), "expr_iter");
    EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { expr_rebuild(dummy_fer, deep); }), "expr_rebuild");
    // The text names the function in which the limit was hit, so the replacement reports its
    // helper and not the function called here.
    EXPECT_EQ(test_builders::text_of_failure<Stack_overflow>([&] { replace_expression_with_if_new_from_old(deep, is_leaf, renamed); }), "replace_expression_helper");
    // the count is back to zero after the failures: a tree within the limit walks
    ex fine = L("x");
    for (int i = 0; i < 9000; ++i) fine = Generic1_ex(fine, Op1_minus);
    EXPECT_EQ(expr_rebuild(dummy_fer, fine).node(), fine.node());
    int n = 0;
    expr_iter([&](const ex&) { ++n; }, fine);
    // 9000 wrappers and the leaf itself.
    EXPECT_EQ(n, 9001);
  });
}

}  // namespace
