// The lines of a .csv file that hold no quote and no carriage return are
// cut by the reader itself, the others by libcsv. Read in pieces of one
// byte, no line is whole in a piece and libcsv cuts them all: the tables
// (and failures) read in large pieces must be the same, for contents made
// of the bytes that decide the cutting (blanks around cells, separators,
// quotes, carriage returns, blank lines, lines spanning pieces).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "../scratch_dir.hpp"
#include "../test_builders.hpp"
#include "core/types/types_print.hpp"
#include "io/csv/ocsv.hpp"

namespace {

using test_builders::result_or_failure;

class OcsvPlainLines : public test_builders::In_scratch_dir {
 protected:
  // The table of t.csv read in pieces of the given size, or its failure.
  static std::string read(size_t piece) {
    return result_or_failure(
        [piece] { return Types_print::flat_str_of_tbt(Ocsv::tabment_of_file("t.csv", piece)); });
  }
  void same_in_all_pieces(const std::string& content) {
    write("t.csv", content);
    const std::string by_libcsv = read(1);
    for (const size_t piece : {size_t{7}, size_t{1} << 16})
      ASSERT_EQ(read(piece), by_libcsv) << "piece " << piece << ": [" << content << "]";
  }
};

TEST_F(OcsvPlainLines, CutAsLibcsvCuts) {
  const std::vector<std::string> contents = {
      "a,b\n1,2\n",
      "a;b\n 1 ; x y \n\t2\t;\t\n",
      "a\tb\n 1 \t x \n2\t\t\n",
      "a,b\n1,2\n  \n\t\n3,4\n",
      "a,b\n1,\n,2\n,\n3,4",
      "a,b,c\n1,2\n3,4,5\n",
      "a;b\n1;2\r\n3;4\r\n\r\n5;6\n",
      "a;b\n1;\"x\ny\"\n2;\"q\"\"r\"\n3;p\"q\n",
      "a;b\n1;2\n3;4;5\n",
      "a,b\n\xfc" "ber,1\n\xc3\xa9t\xc3\xa9,2\n",
      "\n\n  \nk,v\n1,2\n",
      "x\ny\n",
  };
  for (const std::string& c : contents) same_in_all_pieces(c);
}

// Random contents of the deciding bytes, with a header and a few cells of
// numbers and words so that rows of every column type come.
TEST_F(OcsvPlainLines, RandomContents) {
  const std::vector<std::string> bytes = {"a", "Bc", "7", "-2", "3.5", " ", "\t", ",", ";", "\"", "\r", "\n",
                                          "\n", "\n", "x y", "\xfc", "\xc3\xa9", ""};
  std::mt19937 random(20261216);
  for (int round = 0; round < 400; ++round) {
    std::string c = round % 3 == 0 ? "k;v;w\n" : round % 3 == 1 ? "k,v\n" : "k\tv\n";
    const size_t n = random() % 60;
    for (size_t i = 0; i < n; ++i) c += bytes[random() % bytes.size()];
    same_in_all_pieces(c);
  }
}

}  // namespace
