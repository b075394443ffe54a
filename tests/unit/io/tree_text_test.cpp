// The output form "ocaml" and the array and byte-string printers.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/types/types_print.hpp"
#include "io/jpg/str_of_xxx.hpp"
#include "io/jpg/str_to_str.hpp"
#include "io/text/tree_text.hpp"
#include "tab_fixture.hpp"

namespace {

using namespace Types;
using namespace tabfix;

TEST(TreeText, MetaModes) {
  const Tabment t = Tg("_APO3", Tup({Tg("A", I(1000)), Tg("B", W("x"))}));
  const std::string data = Types_print::pptbt(t);
  // The root tag _APO3 is written as TABMENT in the rules; A holds an integer and so gets ZAHL, B
  // a word and so WORT.
  const std::string rules = "TABMENT ! A,B\nA ! ZAHL\nB ! WORT\n";
  EXPECT_EQ(Tree_text::get_meta(t), rules);
  // The expected data comes from pptbt itself, so these checks pin the framing around it and not
  // its layout.
  EXPECT_EQ(Tree_text::of_input("no", t, {}), "\n\n" + data);
  EXPECT_EQ(Tree_text::of_input("normal", t, {}), "\n\n" + data);
  EXPECT_EQ(Tree_text::of_input("only", t, {}), rules + "\n\n");
  EXPECT_EQ(Tree_text::of_input("both", t, {}), "<META!\n" + rules + "!META>\n\n" + data);
  // The mode is case-sensitive: upper case puts one more line end before the data.
  EXPECT_EQ(Tree_text::of_input("BOTH", t, {}), "<META!\n" + rules + "!META>\n\n\n" + data);
}

TEST(TreeText, MatrixPrinters) {
  EXPECT_EQ(Str_of_xxx::string_of_iaa({{1, 22, 333}}), "\t  1  22 333 \n");
  EXPECT_EQ(Str_of_xxx::string_of_iaa({{}, {}}), "\t\n\t\n");
  EXPECT_EQ(Str_of_xxx::string_of_faa({{1.5, 10}}), "\t1.50 10.00 \n");
  // Blanks stand only inside a triple, so 3 and 100 run together.
  EXPECT_EQ(Str_of_xxx::string_of_iiiaa({{{1, 2, 3}, {100, 200, 255}}}), "\t  1   2   3100 200 255\n");
  EXPECT_EQ(Str_of_xxx::string_of_fffaa({{{1.5, 0, 2}}}), "[[1.500000 0.000000 2.000000]]");
  EXPECT_EQ(Str_of_xxx::string_of_fffaa({}), "[]");
  EXPECT_EQ(Str_of_xxx::string_of_fffaa({{}}), "[[]]");
  EXPECT_EQ(Str_of_xxx::string_of_iaa({}), "");
}

TEST(TreeText, HexPrinters) {
  EXPECT_EQ(Str_to_str::formhex(0), "00");
  EXPECT_EQ(Str_to_str::formhex(10), "0a");
  EXPECT_EQ(Str_to_str::formhex(255), "ff");
  // 256 is 16 * 16 + 0, and the high digit 16 prints as "#".
  EXPECT_EQ(Str_to_str::formhex(256), "#0");
  EXPECT_EQ(Str_to_str::formhex(-1), "0-");
  // The literal is split because a hex escape takes in every hex digit after it, here also the A.
  EXPECT_EQ(Str_to_str::hexstring("\xff\x01" "A"), "ff 01 41");
  EXPECT_EQ(Str_to_str::bytestring("\x0a"), "0a");
  EXPECT_EQ(Str_to_str::hexstring(""), "");
  EXPECT_EQ(Str_to_str::bytechar('\xd8'), "d8");
  std::ostringstream out;
  Str_to_str::byteprint("\xff\xd8", out);
  EXPECT_EQ(out.str(), "ff d8 ");
  // The stream still holds the first output, so empty input adds just the line end.
  Str_to_str::byteprintln("", out);
  EXPECT_EQ(out.str(), "ff d8 \n");
}

}  // namespace
