/*
 * Checks the text that the Types_print functions produce, by comparing it with exact expected
 * strings. Small builders make values, lists and hand-linked trees, and most tests put printer
 * results beside literals in a table that one helper compares row by row. The same Tabment goes
 * through several printers, since constructor form, flat form and plain text differ in separators,
 * escaping and even element order. Two cases work outside the tables: output written through Trace
 * is captured from stdout, and very deep nesting must end in a Stack_overflow exception.
 */
#include "core/types/types_print.hpp"

#include <gtest/gtest.h>

#include "core/util/base/exn.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/trace.hpp"
#include "../test_builders.hpp"

namespace {

using namespace Types;
using namespace Types_print;

Tabment I(int64_t n) { return El_tab(Int_v(Velk_int::big_int_of_int(n))); }
Tabment S(const std::string& s) { return El_tab(String_v(s)); }
Tabment W(const std::string& s) { return El_tab(Stringi_v(s)); }
// Returns a bare value, unlike the neighbouring builders, so callers wrap it in El_tab themselves.
value R(int64_t n, int64_t d) {
  return Ratio_v(Velk_int::big_int_of_int(n), Velk_int::big_int_of_int(d));
}

Tabment list_of(collsym c, const scheme& s, std::vector<Tabment> l) {
  // The count is read before the vector is moved into the clist; read afterwards, it could no
  // longer be relied on.
  const auto n = static_cast<int64_t>(l.size());
  return Coll_t(c, s, List_c(clist{n, std::move(l)}));
}

// The tree-form contents 1, 2, 3 held under the symbol c.
Tabment tree123(collsym c) {
  using tree_detail::Node;
  // Node takes left subtree, element, right subtree and height: a leaf has 1, and the root below
  // has 2 although the tree holds three elements. The element count goes into ctree instead and
  // must match the nodes linked here.
  const tab_tree one = Velk::make_rc<const Node>(tab_tree{}, I(1), tab_tree{}, 1);
  const tab_tree three = Velk::make_rc<const Node>(tab_tree{}, I(3), tab_tree{}, 1);
  const tab_tree root = Velk::make_rc<const Node>(one, I(2), three, 2);
  return Coll_t(c, Inj("ZAHL"), Tree_c(ctree{3, c, root}));
}

// Builds a two-node tree without a left child: a is the root and b its right child, so in-order
// traversal gives a, then b. Callers pass the words already in ascending order, as nothing here
// sorts them.
Tabment word_tree(collsym c, const std::string& a, const std::string& b) {
  using tree_detail::Node;
  const tab_tree right = Velk::make_rc<const Node>(tab_tree{}, W(b), tab_tree{}, 1);
  const tab_tree root = Velk::make_rc<const Node>(tab_tree{}, W(a), right, 2);
  return Coll_t(c, Inj("WORT"), Tree_c(ctree{2, c, root}));
}

struct Golden {
  std::string got;
  std::string want;
};

// A mismatch doesn't stop the loop, so one run reports each differing row by its zero-based index.
// The got strings are computed while the caller builds the table, so a printer that throws ends
// the test before any row is compared.
void check(const std::vector<Golden>& table) {
  for (size_t i = 0; i < table.size(); ++i)
    EXPECT_EQ(table[i].got, table[i].want) << "row " << i;
}

// ------------------------------------------------------------ Tabments

TEST(TypesPrint, ConstructorForm) {
  // Shared by rows that show how line breaks and indentation are dropped separately: pptbt with
  // true removes the newlines but keeps the three-space indents, while flat_str_of_tbt removes
  // both.
  const Tabment t12 = Tuple_t({I(1), I(2)});
  check({
      {str_of_tbt(Empty_t), "Empty_t\n"},
      {flat_str_of_tbt(Empty_t), "Empty_t"},
      {str_of_tbt(Tuple_t({})), "Tuple_t [\n\n]\n"},
      {str_of_tbt(Coll_t(Set, Inj("ZAHL"), Empty_c)), "Coll_t (Set,Inj \"ZAHL\", Empty_c )\n"},
      {str_of_tbt(list_of(List, Inj("ZAHL"), {I(1), I(2)})),
       "Coll_t (List,Inj \"ZAHL\", [\n   El_tab (Int_v (1));\n   El_tab (Int_v (2))\n\n])\n"},
      {str_of_tbt(t12), "Tuple_t [\n   El_tab (Int_v (1));\n   El_tab (Int_v (2))\n]\n"},
      {pptbt(t12, true), "Tuple_t [   El_tab (Int_v (1));   El_tab (Int_v (2))]"},
      {pptbt(t12), str_of_tbt(t12)},
      {flat_str_of_tbt(t12), "Tuple_t [El_tab (Int_v (1));El_tab (Int_v (2))]"},
      {str_of_tbt0("..", true, Tuple_t({Tuple_t({I(1)})})),
       "Tuple_t [\n..Tuple_t [\n....El_tab (Int_v (1))\n..]\n]\n"},
      {str_of_tbt(Tag0("a", Alternate_t({Inj("A"), Coll_s(Bag, Inj("B"))}, Empty_t))),
       "Tag0 (\"a\",\n   Alternate_t ([Inj \"A\"; Coll_s (Bag, Inj \"B\")], \n      Empty_t\n   )\n)\n"},
      {str_of_tbt(Coll_t(S1, Coll_s(List, Tuple_s({Inj("A")})), One_c(Tuple_t({})))),
       "Coll_t (S1,Coll_s (List, Tuple_s [Inj \"A\"]), [\n   Tuple_t [\n\n   ]\n\n])\n"},
      // trees: ascending in constructor form, but descending for the minus symbols
      {flat_str_of_tbt(tree123(AnySet)),
       "Coll_t (AnySet,Inj \"ZAHL\", [El_tab (Int_v (1));El_tab (Int_v (2));El_tab (Int_v (3))])"},
      {flat_str_of_tbt(tree123(Bag_minus)),
       "Coll_t (Bag_minus,Inj \"ZAHL\", [El_tab (Int_v (3));El_tab (Int_v (2));El_tab (Int_v (1))])"},
  });
}

// Pins the literal syntax for values. A whole float keeps its point (1.0 gives 1.), and exponents
// have three digits. Bytes outside printable ASCII become three-digit decimal escapes, so 0xC3
// 0xA4 gives \195\164 and 0x01 gives \001. Onr_v text appears without quotes and its inner quote
// is not escaped.
TEST(TypesPrint, ValueTexts) {
  const auto el = [](const value& v) { return flat_str_of_tbt(El_tab(v)); };
  check({
      {el(Bar), "El_tab (Bar)"},
      {el(Int_v(Velk_int::big_int_of_int(-42))), "El_tab (Int_v (-42))"},
      {el(Float_v(1.0)), "El_tab (Float_v (1.))"},
      {el(Float_v(2.5)), "El_tab (Float_v (2.5))"},
      {el(Float_v(-0.25)), "El_tab (Float_v (-0.25))"},
      {el(Float_v(1.5e-7)), "El_tab (Float_v (1.5e-007))"},
      {el(Float_v(-0.0)), "El_tab (Float_v (-0.))"},
      {el(R(1, 3)), "El_tab (Ratio_v (1/3))"},
      {el(Bool_v(false)), "El_tab (Bool_v (false))"},
      {el(String_v("a\"\xC3\xA4")), "El_tab (String_v (\"a\\\"\\195\\164\"))"},
      {el(String_v("\\\n\t\r\b\x01~ ")), "El_tab (String_v (\"\\\\\\n\\t\\r\\b\\001~ \"))"},
      {el(Stringi_v("it's")), "El_tab (Stringi_v (\"it's\"))"},
      {el(Onr_v("1.2\"")), "El_tab (Onr_v (1.2\"))"},
  });
}

// In flat form a semicolon follows each element, the last included, and strings are quoted without
// escaping their contents. Tree order differs from constructor form for AnySet: it is ascending
// there but descending here, like Set_minus.
TEST(TypesPrint, FlatForm) {
  check({
      {ppflat(Empty_t), "_"},
      {ppflat(I(7)), "7"},
      {ppflat(El_tab(Float_v(1.0))), "1.f"},
      {ppflat(El_tab(Float_v(2.5))), "2.5f"},
      {ppflat(S("a\"\xC3\xA4")), "\"a\"\xC3\xA4\""},
      {ppflat(W("w")), "'w'"},
      {ppflat(El_tab(Bar)), "v_"},
      {ppflat(El_tab(R(1, 2))), "v_"},
      {ppflat(El_tab(Bool_v(true))), "v_"},
      {ppflat(El_tab(Onr_v("1"))), "v_"},
      {ppflat(Tuple_t({I(1), I(2)})), "[1;2;]"},
      {ppflat(Tuple_t({})), "[]"},
      {ppflat(list_of(List, Inj("ZAHL"), {I(1), I(2)})), "{1;2;}"},
      {ppflat(Coll_t(Set, Inj("ZAHL"), Empty_c)), "{}"},
      {ppflat(Coll_t(Set, Inj("ZAHL"), One_c(I(4)))), "{4;}"},
      {ppflat(tree123(Set)), "{1;2;3;}"},
      {ppflat(tree123(AnySet)), "{3;2;1;}"},
      {ppflat(tree123(Set_minus)), "{3;2;1;}"},
      {ppflat(Alternate_t({Inj("A")}, I(1))), "t_"},
      {ppflat(Tag0("a", Tuple_t({I(1), Tag0("b", Empty_t)}))), "<a>([1;<b>(_);])"},
      {ppflat_tup({}), ""},
      {ppflat_tup({I(1), W("x")}), "1;'x';"},
  });
}

TEST(TypesPrint, TextContent) {
  check({
      {ppmeta(Tuple_t({S("a"), S("b")})), "ab\n"},
      {ppmeta(word_tree(Set, "x", "y")), "x y! "},
      {ppmeta(word_tree(Set_minus, "x", "y")), "y x! "},
      {ppmeta(list_of(List, Inj("TAG"), {W("x"), W("y")})), "xy"},
      {ppmeta(Coll_t(Set, Inj("TEXT"), Empty_c)), "! "},
      {ppmeta(Tag0("name", Tuple_t({I(1), El_tab(Onr_v("1.2")), El_tab(Float_v(1.5))}))),
       "1.2\n"},
      {ppmeta(Alternate_t({Inj("A")}, S("hidden"))), ""},
      {ppmeta(Empty_t), ""},
  });
}

TEST(TypesPrint, SchemesAndDtds) {
  // The second entry shows the separator: str_of_dtd puts a newline between entries but none after
  // the last, while ppdtd ends its output with one.
  const dtd d = {{"TABMENT", Coll_s(Set, Inj("a"))}, {"a", Inj("ZAHL")}};
  check({
      {ppscheme(Coll_s(Set, Tuple_s({Inj("A"), Coll_s(List, Mixe_s)}))),
       "Coll_s (Set, Tuple_s [Inj \"A\";Coll_s (List, Mixe_s)])"},
      {ppscheme(Alternate_s({Empty_s, Mix_s})), "Alternate_s [Empty_s;Mix_s]"},
      {hilf(Coll_s(List_minus, Empty_s)), "Coll_s (List_minus, Empty_s)"},
      {str_of_dtd({}), ""},
      {str_of_dtd(d), "TABMENT! Coll_s (Set, Inj \"a\")\na! Inj \"ZAHL\""},
  });
  // Pending Trace output has to leave before the capture starts, or it could be mixed into the
  // captured text.
  Trace::flush();
  testing::internal::CaptureStdout();
  ppdtd(d);
  ppschemelist({Inj("A"), Empty_s});
  ppstringlist({"x", ""});
  // Flushed again so that the three printers' output has reached stdout before the capture is
  // read.
  Trace::flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "TABMENT! Coll_s (Set, Inj \"a\")\na! Inj \"ZAHL\"\nInj \"A\"\nEmpty_s\nx\n\n");
}

TEST(TypesPrint, HostileNestingEndsWithStackOverflow) {
  Tabment t = I(1);
  // Each pass makes the previous Tabment the child of a new tag, giving 20000 levels around a
  // single integer.
  for (int i = 0; i < 20000; ++i) t = Tag0("a", t);
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { str_of_tbt(t); }), "Types_print: nesting too deep");
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { ppflat(t); }), "Types_print: nesting too deep");
  EXPECT_EQ(test_builders::text_of_failure<Velk::Stack_overflow>([&] { ppmeta(t); }), "Types_print: nesting too deep");
  Tabment shallow = I(1);
  // 4900 levels must still print, which places the nesting limit of ppmeta and ppflat between this
  // depth and 20000. Lowering the limit below it breaks the two checks that follow.
  for (int i = 0; i < 4900; ++i) shallow = Tag0("a", shallow);
  EXPECT_EQ(ppmeta(shallow), "");
  // Each tag adds five characters, "<a>(" and ")", and the innermost integer adds one, so the
  // expected length is 24501.
  EXPECT_EQ(ppflat(shallow).size(), 4900u * 5 + 1);
}

}  // namespace
