// A gib that groups the rows of a table typed column by column (a .tab
// file under META rules, a .csv file) counts most rows from the texts of
// the cells it reads, and leaves the other columns untyped: the answers,
// failures and failure lines are the general way's (every fast way off),
// for decimals of many digits, negative ones and trailing zeros, integers
// among decimals, text keys with blanks, and odd cells in the columns the
// gib does not read.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/util/fast_ways.hpp"
#include "io/formats.hpp"
#include "runvelk/runvelk.hpp"
#include "../scratch_dir.hpp"
#include "../test_builders.hpp"
#include "table_text.hpp"
#include "wired_suite.hpp"

namespace {

class Texts_grouped : public runvelk_test::Wired_suite {};

using runvelk_test::table;

// The answer in the csv form, whose decimals show every digit (or the
// failure and its line).
std::string run(const std::string& program) { return Runvelk::run_string("csv", 100, "no", program); }

void expect_as_general(const std::string& program, const std::string& what) {
  EXPECT_EQ(run(program), test_builders::general_way([&] { return run(program); })) << what << ": " << program;
}

const std::vector<std::string> columns{"NR", "K", "T", "P", "Q", "D"};
const std::string rules = "NR ! ZAHL\nK ! WORT\nT ! TEXT\nP ! PZAHL\nQ ! ZAHL\nD ! PZAHL\n";

// Decimals whose texts are many digits, negative, with trailing zeros or
// integers among them; keys of words and of texts with blanks.
std::vector<std::string> row(int i) {
  static const char* const p[] = {"0.10",     "123456789.123456789", "-0.50", "12",   "0.000000000000000001",
                                  "-0.0",     "799.95",              "5",     "-12.75", "3.14159265358979323846",
                                  "100.000", "-7",                  "0.05",  "0.3"};
  return {std::to_string(i),
          "z" + std::to_string(i * 7 % 5),
          "Am Feld " + std::to_string(i * 3 % 4),
          p[(i * 11) % 14],
          std::to_string(i % 9 - 4),
          std::to_string(i % 7) + ".25"};
}

std::vector<std::vector<std::string>> rows(int n, const std::vector<std::string>& late = {}, int at = 0) {
  std::vector<std::vector<std::string>> r;
  for (int i = 0; i < n; ++i) r.push_back(row(i));
  if (!late.empty()) r.insert(r.begin() + at, late);
  return r;
}

const char* const programs[] = {
    "gib (K, P) m P := P ! ++\n",
    "gib (T, P) m P := P ! ++\n",
    "gib (T, A, N) m A := P ! ++: N := Q ! ++1\n",
    "gib (K, T, Q, S) m Q := Q ! ++ S := D ! ++\n",
    "gib (Q, D) m D := D ! ++:\n",
    "sel Q > 0\ngib (T, P) m P := P ! ++\n",
};

}  // namespace

TEST_F(Texts_grouped, TablesUnderRulesAnswerAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  const std::string l = "NR,K,T,P,Q,D l";
  const struct {
    const char* what;
    std::string text;
  } tables[] = {
      {"decimals and integers", table(l, columns, "l", rows(300), rules)},
      {"read in pieces", table(l, columns, "l", rows(9000), rules)},
      {"a bag", table("NR,K,T,P,Q,D b", columns, "b", rows(300), rules)},
      {"a set", table("NR,K,T,P,Q,D m", columns, "m", rows(300), rules)},
      {"ratios summed", table(l, columns, "l", rows(60), "NR ! ZAHL\nK ! WORT\nT ! TEXT\nP ! PZAHL\nQ ! ZAHL\nD ! RATIO\n")},
      // Odd cells in a column the gib may not read: the general way's
      // answer, or its failure on its line.
      {"a word in an integer column", table(l, columns, "l", rows(9000, {"x", "z1", "o", "1.5", "2", "1.0"}, 8500), rules)},
      {"a ratio among decimals", table(l, columns, "l", rows(300, {"1", "z1", "o", "1.5", "2", "1/3"}, 250), rules)},
      {"a word among decimals", table(l, columns, "l", rows(300, {"1", "z1", "o", "1.5", "2", "1.2.3"}, 200), rules)},
      {"an empty cell", table(l, columns, "l", rows(300, {"1", "z1", "o", "1.5", "2", ""}, 100), rules)},
      {"a quoted cell", table(l, columns, "l", rows(300, {"1", "z1", "\"a  b\"", "1.5", "2", "1.0"}, 100), rules)},
      {"a decimal with exponent", table(l, columns, "l", rows(300, {"1", "z1", "o", "1e16", "2", "1e-3"}, 100), rules)},
      {"a line not UTF-8", table(l, columns, "l", rows(9000, {"1", "z\xff", "o", "1.5", "2", "1.0"}, 8000), rules)},
  };
  for (const auto& t : tables) {
    test_builders::write_file("t.tab", t.text);
    for (const char* p : programs) expect_as_general(std::string("t.tab\n") + p, t.what);
  }
}

TEST_F(Texts_grouped, CsvFilesAnswerAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  const auto csv = [](int n, const std::string& late = "", int at = 0) {
    std::string out = "nr,k,t,p,q,d\n";
    for (int i = 0; i < n; ++i) {
      if (i == at && !late.empty()) out += late + "\n";
      const std::vector<std::string> r = row(i);
      // (A column of decimals in a .csv file holds no integer.)
      const std::string p = r[3].find('.') == std::string::npos ? r[3] + ".0" : r[3];
      out += r[0] + "," + r[1] + "," + r[2] + "," + p + "," + r[4] + "," + r[5] + "\n";
    }
    return out;
  };
  const struct {
    const char* what;
    std::string text;
  } files[] = {
      {"decimals, words and texts", csv(300)},
      {"many rows", csv(9000)},
      {"integers among the decimals", csv(300, "1,z1,o,7,2,1.0", 150)},
      {"a decimal in an integer column", csv(6000, "1,z1,o,1.5,2.5,1.0", 5500)},
      {"an empty cell", csv(6000, "1,z1,o,1.5,2,", 5500)},
      {"a quoted cell with a comma", csv(300, "1,z1,\"Am, Feld\",1.5,2,1.0", 100)},
      {"a row longer than the header", csv(6000, "1,z1,o,1.5,2,1.0,9", 5200)},
      {"a quote left open", csv(6000, "1,z1,\"o,1.5,2,1.0", 5200)},
      {"a word among decimals", csv(300, "1,z1,o,1.5,2,x", 100)},
  };
  for (const auto& f : files) {
    test_builders::write_file("w.csv", f.text);
    for (const char* p : programs) expect_as_general(std::string("w.csv\n") + p, f.what);
  }
}

// The reader of a table under META rules tells a test of texts the types
// of the columns, offers it the rows after the first whose every text fits
// its type, and gives up on a row whose texts do not.
TEST_F(Texts_grouped, TheTableReaderOffersTextsThatFitTheirTypes) {
  const test_builders::Scratch_dir tmp;
  const std::vector<std::string> kpq{"K", "P", "Q"};
  const std::string kpq_rules = "K ! WORT\nP ! PZAHL\nQ ! ZAHL\n";
  const auto offered = [&](const std::vector<std::vector<std::string>>& r, bool& used) {
    test_builders::write_file("k.tab", table("K,P,Q l", kpq, "l", r, kpq_rules));
    std::vector<std::string> out;
    Formats::row_request request;
    request.keep = [](const Formats::row_cells&) { return false; };
    request.take_texts = [&](const std::vector<std::string_view>& texts) {
      EXPECT_EQ(request.types, (std::vector<std::string>{"WORT", "PZAHL", "ZAHL"}));
      out.push_back(std::string(texts[0]) + " " + std::string(texts[1]) + " " + std::string(texts[2]));
      return true;
    };
    try {
      (void)Formats::of(Format_names::id::Tab).read_rows("k.tab", request);
    } catch (const std::exception&) {
    }
    used = request.used;
    return out;
  };
  bool used = false;
  EXPECT_EQ(offered({{"a", "1.5", "1"}, {"b", "2", "-2"}, {"c", "-0.0", "3"}}, used),
            (std::vector<std::string>{"b 2 -2", "c -0.0 3"}));
  EXPECT_TRUE(used);
  // A text that is no integer in the integer column: the general reader.
  (void)offered({{"a", "1.5", "1"}, {"b", "2", "x"}, {"c", "-0.0", "3"}}, used);
  EXPECT_FALSE(used);
}

// A gib keyed by a decimal column groups equal decimals as the general way
// does, in a .tab file under META rules or without them and in a .csv file:
// decimals written otherwise (0.10 beside 0.1, 2.50 beside 2.5) are one
// key, -0.0 beside 0.0 are equal but not identical keys (the grouping gives
// up), and an integer or an exponent among the decimals is typed.
TEST_F(Texts_grouped, DecimalKeysAnswerAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  const std::vector<std::string> xkq{"X", "K", "Q"};
  const std::string xkq_rules = "X ! PZAHL\nK ! WORT\nQ ! ZAHL\n";
  const auto rows = [](const std::vector<const char*>& late) {
    static const char* const x[] = {"0.10", "2.5", "-1.75", "0.07", "0.19", "123456.789"};
    std::vector<std::vector<std::string>> r;
    for (int i = 0; i < 300; ++i) r.push_back({x[i * 7 % 6], "k" + std::to_string(i % 3), std::to_string(i % 11 - 3)});
    for (size_t k = 0; k < late.size(); ++k) r[40 + 50 * k][0] = late[k];
    return r;
  };
  const struct {
    const char* what;
    std::vector<const char*> late;
  } cases[] = {
      {"plain decimals", {}},
      {"written otherwise", {"0.1", "2.50", "-1.750", "0.100"}},
      {"-0.0 beside 0.0", {"0.0", "-0.0"}},
      {"-0.0 alone", {"-0.0", "-0.00"}},
      {"an integer among them", {"3"}},
      {"an exponent among them", {"1e-1", "2.5e0"}},
  };
  const char* const programs[] = {
      "gib (X, N) m N := Q ! ++1\n",
      "gib (K, X, S) m S := Q ! ++\n",
      "gib (X, A) m A := Q ! ++:\n",
      "V := Q * X\ngib (X, V) m V := V ! ++\n",
  };
  for (const auto& c : cases) {
    const std::vector<std::vector<std::string>> r = rows(c.late);
    std::string csv = "x,k,q\n";
    for (const std::vector<std::string>& l : r)
      csv += (l[0].find_first_of(".e") == std::string::npos ? l[0] + ".0" : l[0]) + "," + l[1] + "," + l[2] + "\n";
    test_builders::write_file("x.tab", table("X,K,Q l", xkq, "l", r, xkq_rules));
    test_builders::write_file("y.tab", table("", xkq, "l", r));
    test_builders::write_file("x.csv", csv);
    for (const char* file : {"x.tab", "y.tab", "x.csv"})
      for (const char* p : programs) expect_as_general(std::string(file) + "\n" + p, c.what);
  }
}
