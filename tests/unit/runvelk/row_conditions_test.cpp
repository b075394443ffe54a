// Selections whose conditions negate comparisons, match texts by `like`,
// or compare a value computed from one column with a constant give the
// answer of the general way, with the statements after them (a count, a
// gib that groups), over tables whose cells are typed by META rules, by
// look, or of several kinds, with the lines of a failure.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/util/fast_ways.hpp"
#include "../scratch_dir.hpp"
#include "table_text.hpp"
#include "wired_suite.hpp"

namespace {

class RowConditions : public runvelk_test::Wired_suite {};

std::string run(const std::string& program) { return Runvelk::run_string("tab", 100, "no", program); }

std::string run_general(const std::string& program) {
  const Fast_ways::switched_off general;
  return run(program);
}

using runvelk_test::table;

}  // namespace

TEST_F(RowConditions, NegationsLikeAndComputedValuesAnswerAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  const std::vector<std::string> names{"N", "CITY", "SKU", "P"};
  const std::vector<std::vector<std::string>> rows{
      {"1", "Westdorf 7", "sku77", "760.5"},  {"2", "westdorf 70", "SKU7", "0.25"}, {"-3", "Ostdorf 17", "a77", "0.1"},
      {"40", "Nordheim", "b", "5"},           {"0", "", "abc", "-0.5"},            {"17", "Westdorf 7", "sku77", "2.5"},
      {"1", "Westdorf 7", "sku77", "760.5"},  {"9", "dorf 7*", "x7", "799.95"}};
  const std::string rules = "N ! ZAHL\nCITY ! TEXT\nSKU ! WORT\nP ! PZAHL\n";
  const struct {
    const char* what;
    std::string text;
    const char* file;
  } tables[] = {
      {"a list under META rules", table("N,CITY,SKU,P l", names, "l", rows, rules), "rows.tab"},
      {"a set under META rules", table("N,CITY,SKU,P m", names, "m", rows, rules), "rows.tab"},
      {"a bag, texts for words", table("N,CITY,SKU,P b", names, "b", rows, "N ! ZAHL\nCITY ! TEXT\nSKU ! TEXT\nP ! PZAHL\n"),
       "rows.tab"},
      {"a .csv file", "N,CITY,SKU,P\n1,Westdorf 7,sku77,760.5\n2,westdorf 70,SKU7,x\n40,Nordheim,7,5\n-3,,a77,0.1\n",
       "rows.csv"},
  };
  const char* conditions[] = {
      "(N < 5) not",
      "((N > 0) & (P < 1)) not",
      "((CITY = \"Westdorf 7\") or (N = 40)) not",
      "((N > 1) not) not",
      "CITY like \"*dorf 7*\"",
      "CITY like \"W*\"",
      "(CITY like \"*dorf*\") not",
      "SKU like \"sku*\"",
      "SKU textindex \"77\" > 0",
      "CITY textindex \"dorf\" = 4",
      "0 < SKU textindex \"7\"",
      "N * 2 > 3",
      "10 < N + 5",
      "P * 2 >= 1.0",
      "N - 1 = 0",
      "(SKU textindex \"77\" > 0) & ((N < 10) not)",
      "(CITY like \"*7*\") or (P * 10 < 2)",
      "N like \"1*\"",
      "X like \"a*\"",
      "N + P > 3",
  };
  for (const auto& t : tables) {
    test_builders::write_file(t.file, t.text);
    for (const char* c : conditions)
      for (const std::string& rest : {std::string(), std::string("++1\n"), std::string("gib (SKU, S) m S := N ! ++\n")}) {
        const std::string program = std::string(t.file) + "\nsel " + c + "\n" + rest;
        EXPECT_EQ(run(program), run_general(program)) << t.what << ": " << program;
      }
  }
}
