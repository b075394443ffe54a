// Programs whose fast ways answered otherwise than the general code: keys
// named twice, keys and rows of several kinds (whose order may go round in
// a circle), a negative zero beside zero, and a comparison that fails while
// a file's rows are selected as they come. Each answer, with the console
// lines of its run, is the one the general code gives (every way off).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../scratch_dir.hpp"
#include "../test_builders.hpp"
#include "core/util/fast_ways.hpp"
#include "core/util/trace.hpp"
#include "runvelk/runvelk.hpp"
#include "wired_suite.hpp"

namespace {

class Same_answer : public runvelk_test::Wired_suite {};

struct Answer {
  std::string text;
  std::string console;
  bool operator==(const Answer&) const = default;
};

void PrintTo(const Answer& a, std::ostream* os) { *os << "\"" << a.text << "\", console \"" << a.console << "\""; }

Answer answer(const std::string& program, const std::string& form, const std::string& meta) {
  Trace::flush();
  testing::internal::CaptureStdout();
  Answer a;
  try {
    a.text = Runvelk::run_string(form, 100, meta, program);
  } catch (...) {
    Trace::flush();
    testing::internal::GetCapturedStdout();
    throw;
  }
  Trace::flush();
  a.console = testing::internal::GetCapturedStdout();
  return a;
}

struct Case {
  const char* what;
  std::string program;
  const char* form;
  const char* meta;
};

// Each program's answer with the ways on is the general code's, and the one
// given where one is given.
void expect_general(const std::vector<Case>& cases, const std::vector<std::string>& expected = {}) {
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const Answer on = answer(c.program, c.form, c.meta);
    EXPECT_EQ(on, test_builders::general_way([&] { return answer(c.program, c.form, c.meta); })) << c.what;
    if (i < expected.size()) {
      EXPECT_EQ(on.text, expected[i]) << c.what;
    }
  }
}

TEST_F(Same_answer, KeysNamedTwiceTakeATagEach) {
  const test_builders::Scratch_dir tmp;
  test_builders::write_file("dup.tab", "A ,A l\n\n1  2\n3  4\n");
  test_builders::write_file("nan.tab", "A ,A l\n\n1  nan\n3  4\n");
  test_builders::write_file("dup.hsq", "A,A b\n1 2\n3 4\n");
  test_builders::write_file("x.tab", "A ,B ,A m\n\n1  x  2\n3  y  4\n");
  test_builders::write_file("y.tab", "A ,B ,A m\n\n1  x  2\n5  y  4\n");
  expect_general({{"a literal", "[1, 2 3, 4]\n=: (A, A) l\ngib (A, A) m", "tab", "no"},
                  {"a .tab file", "dup.tab\ngib (A, A) m", "tab", "no"},
                  {"a .hsq bag", "dup.hsq\ngib (A, A) m", "tab", "no"},
                  {"a key between", "x.tab\ngib (A, B, A) m", "tab", "no"},
                  // The json form refuses the NaN of the second A, which a
                  // key taken from the first A dropped.
                  {"json", "nan.tab\ngib (A, A) m", "json", "no"},
                  {"a natural selection", "(x.tab, y.tab) natsel", "tab", "no"}},
                 {"\n\n1  2\n3  4", "\n\n1  2\n3  4", "\n\n1  2\n3  4", "\n\n1  x  2\n3  y  4"});
}

TEST_F(Same_answer, KeysOfSeveralKindsAndNaNGroupAsTheInsertionGroups) {
  const test_builders::Scratch_dir tmp;
  // 2/2 and 1. are equal; the insertion keeps the element of the first.
  test_builders::write_file("g.hsq", "Bb-\n2/2\n1.\n");
  test_builders::write_file("k.tab", "K   ,V  m\n\n10   1\n\"10\" 2\n9    3\n10   4\n");
  // max and min of columns that hold NaN.
  test_builders::write_file("n.hsq", "V,B m-\n0 nan\n0 0\n1 0\n1 nan\n2 -0.\n2 0.\n");
  expect_general({{"equal keys of two kinds",
                   "g.hsq\nsel B != 9\ngib (B, S, D) m S := B ! ++1 D := B + 0.5 ! median", "tab", "no"},
                  {"an integer beside its text", "k.tab\ngib (K, S) m S := V ! ++", "tab", "no"},
                  {"the least of NaN and numbers", "n.hsq\nsel V < 5\ngib (V, S) m S := B ! min", "tab", "no"},
                  {"the greatest", "n.hsq\nsel V < 5\ngib (V, S) m S := B ! max", "csv", "no"}});
}

TEST_F(Same_answer, ANegativeZeroIsNoZero) {
  const test_builders::Scratch_dir tmp;
  test_builders::write_file("a.tab", "A m\n-0\n0\n");
  test_builders::write_file("b.tab", "A m\n0\n");
  // The set of a holds both; only 0 meets b's 0.
  expect_general({{"a natural selection", "(a.tab, b.tab) natsel", "tab", "no"},
                  {"the join core", "(a.tab, b.tab) joincore", "tab", "no"},
                  {"a set of both", "a.tab", "tab", "no"}},
                 {"\n\n0   0", "\n\n0", "\n\n-0\n 0"});
}

TEST_F(Same_answer, UnionsOfRowsOfSeveralKinds) {
  const test_builders::Scratch_dir tmp;
  // Rows whose first cells are 0., 0 and -0: 0. = 0 and 0. = -0, yet
  // -0 < 0, so their order goes by the insertions that make the union.
  test_builders::write_file("l.tab", "A    ,C      ,V  ,B   l\n\n");
  test_builders::write_file("b.tab", "A,  C,    V,  B b\n\n0.  1.0   2   1/2\n0   0.1   1   1.\n-0  3.75  2   0\n");
  test_builders::write_file("n.tab", "K     ,A m\n\n1      nan\n1      eva\n1      no\n");
  test_builders::write_file("z.tab", "K  ,A   b\n\n1   0\n1   -0\n1   0.\n1   2/2\n1   4/2\n1   si\n1   eva\n");
  expect_general({{"a list and a bag", "l.tab +coll b.tab", "tab", "no"},
                  {"NaN beside words and truth values", "n.tab +coll z.tab", "tab", "no"},
                  {"the same in csv", "n.tab +coll z.tab", "csv", "no"},
                  {"a bag and a set", "z.tab +coll n.tab", "tab", "both"}},
                 {"\n\n-0 3.75 2   0\n 0 0.1  1  1.\n0. 1.   2  1/2",
                  // NaN first, then the numbers, the truth values, the words.
                  "\n\n1  nan\n1    -0\n1     0\n1    2/2\n1    4/2\n1  no\n1  si\n1  eva",
                  "\n\n1;nan;\n1;-0;\n1;0;\n1;2/2;\n1;4/2;\n1;no;\n1;si;\n1;eva;\n"});
}

TEST_F(Same_answer, RowsOfSeveralKindsSelectedAsTheyAreRead) {
  const test_builders::Scratch_dir tmp;
  test_builders::write_file("k.tab", "K b\n\n9\n0\n\"10\"\n2/2\nnan\n");
  test_builders::write_file("s.tab", "K    ,V  m\n\n1     a\n1.0   b\n2/2   c\nx     d\nno    e\n10    f\n1     g\n");
  expect_general({{"a bag in csv", "k.tab\nsel K != 0.", "csv", "no"},
                  {"a bag with its rules", "k.tab\nsel K != 0.", "tab", "normal"},
                  {"a set", "s.tab\nsel K = 1", "csv", "no"},
                  {"a set with its rules", "s.tab\nsel K = 1", "tab", "both"}});
}

TEST_F(Same_answer, EqualFloatsWrittenOtherwiseSelectedAsTheyAreRead) {
  const test_builders::Scratch_dir tmp;
  // -0. and 0. are equal: the set keeps the first, and a test of their
  // texts keeps only 0.; the selection is of the set, so it keeps neither.
  test_builders::write_file("z.hsq", "Bm\n1.\n-0.\n0.\n1.5\n");
  test_builders::write_file("z.tab", "B m\n\n1.\n-0.\n0.\n1.5\n");
  test_builders::write_file("k.tab", "K ,B m\n\n1  -0.\n1  0.\n2  1.5\n");
  test_builders::write_file("k.csv", "K,B\n1,-0.\n1,0.\n2,1.5\n");
  expect_general({{"a set of .hsq", "z.hsq\nsel B > \"-inf\"", "tab", "no"},
                  {"a set of .tab", "z.tab\nsel B > \"-inf\"", "csv", "no"},
                  {"rows then counted by key", "k.tab\nsel B > \"-inf\"\ngib (K, N) m N := B ! ++1", "tab", "no"},
                  {"rows of a .csv counted by key", "k.csv\nsel B > \"-inf\"\ngib (K, N) m N := B ! ++1", "tab", "no"}});
}

// A descending set or bag that a selection made is held as a tree, which
// the gib's insertion walks ascending, as it walks every tree: of equal keys
// (-0. and 0.) the element shows the first it meets that way, a list's
// values and a sum's addends come in that order (decimals summed in
// another order may round otherwise).
TEST_F(Same_answer, ADescendingTreeIsGroupedInTheInsertionsOrder) {
  const test_builders::Scratch_dir tmp;
  test_builders::write_file("z.tab", "<META!\nTABMENT ! V,K b-\nV ! PZAHL\nK ! ZAHL\n!META>\nV,  K b-\n\n0.0 2\n-0. 2\n");
  test_builders::write_file("f.tab",
                            "<META!\nTABMENT ! K,V m-\nK ! ZAHL\nV ! PZAHL\n!META>\nK, V m-\n\n1  1e16\n1  -1e16\n1  1.0\n1  "
                            "2.5\n2  0.5\n");
  expect_general({{"equal keys", "z.tab\nsel K = 2\ngib (V, S) m S := V ! ++1", "tab", "no"},
                  {"equal keys, a computed column", "z.tab\nsel K = 2\ngib (V, S, D) m S := V + V ! ++1 D := K ! ++1",
                   "tab", "no"},
                  {"a list of each key", "f.tab\nsel K > 0\ngib (K, (V l)) m", "tab", "no"},
                  {"sums", "f.tab\nsel K > 0\ngib (K, S) m S := V ! ++", "tab", "no"},
                  {"a bag's list", "z.tab\nsel K = 2\ngib (K, (V l)) m", "csv", "no"}},
                 {"\n\n-0. 2", "\n\n-0. 2  2"});
}

// The note that a collection holds rows of single values, set by readers,
// selections and computed columns, only spares walks: with it never set, the
// walks look at the rows and answer the same (the other ways stay on).
TEST_F(Same_answer, RowsNotedAsValueRowsAnswerAsRowsLookedAt) {
  const test_builders::Scratch_dir tmp;
  test_builders::write_file("r.csv", "K,V,T\n1,2.5,a\n2,-0,b\n1,nan,\"\"\n3,4,a\n");
  test_builders::write_file("a.tab", "K  ,W m\n\n1   x\n2   y\n-0  z\n");
  test_builders::write_file("j.json", "[{\"k\": 1, \"v\": 2}, {\"k\": 2, \"v\": 3.5}]");
  // Records with nested lists of rows: of one kind per column, of integers
  // and decimals mixed, and none.
  test_builders::write_file("n.hsq",
                            "<META!\nTABMENT ! K,W,ORDERS l\nK ! ZAHL\nW ! WORT\nORDERS ! SKU,Q l\nSKU ! WORT\n"
                            "Q ! PZAHL\n!META>\n1 x\n s1 2\n s2 3\n2 y\n s1 -0.\n s3 4\n-0 z\n1 x\n s9 0.\n");
  const std::vector<Case> cases = {
      {"selected, extended, grouped", "r.csv\nsel K < 3\nS := K * 2\ngib (K, S) m", "tab", "both"},
      {"a natural selection", "(r.csv, a.tab) natsel", "tab", "no"},
      {"a join", "r.csv join a.tab", "tab", "both"},
      {"a computed column", "j.json\nW := K * V", "json", "no"},
      {"rules of rows kept", "a.tab\nsel K != 5", "tab", "only"},
      {"a projection", "r.csv\nproj T", "csv", "no"},
      {"an .hsq's nested rows joined", "n.hsq join a.tab", "hsq", "both"},
      {"an .hsq's nested rows joined with themselves", "n.hsq join n.hsq", "json", "no"},
      {"an .hsq's nested rows grouped", "n.hsq\ngib (W, (SKU, Q) l) m", "tab", "both"}};
  for (const Case& c : cases) {
    const Answer on = answer(c.program, c.form, c.meta);
    EXPECT_EQ(on, test_builders::without_ways({Fast_ways::way::value_rows_known},
                                              [&] { return answer(c.program, c.form, c.meta); }))
        << c.what;
  }
}

TEST_F(Same_answer, AComparisonThatFailsWritesItsLineOnce) {
  const test_builders::Scratch_dir tmp;
  test_builders::write_file("o.tab", "K    ,V m\n\n1.2.3 1\n2     2\n");
  const std::string program = "o.tab\nsel K = 1/2";
  const Answer on = answer(program, "tab", "no");
  EXPECT_EQ(on, test_builders::general_way([&] { return answer(program, "tab", "no"); }));
  EXPECT_EQ(on.console, "1/2\n");
}

}  // namespace
