// A .csv, .json or .hsq file read and then selected, grouped into sums or
// extended by a computed column, its rows fed to the statement as they are
// read, gives the answer of the general way (the whole table read, then
// the statement), also its failures and their lines; the readers use the
// request where the rows allow it and read the rows as without it where
// they do not; and the file is opened once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "core/types/contents.hpp"
#include "core/types/strint.hpp"
#include "core/types/velk_int.hpp"
#include "io/formats.hpp"
#include "runvelk/runvelk.hpp"
#include "../scratch_dir.hpp"
#include "../test_builders.hpp"
#include "open_counter.hpp"
#include "wired_suite.hpp"

namespace {

using Types::Tabment;

class Fed_rows : public runvelk_test::Wired_suite {};

std::string run(const std::string& program) { return Runvelk::run_string("tab", 100, "no", program); }

// n lines made from the line's number.
std::string lines(int n, const std::function<std::string(int)>& line) {
  std::string out;
  for (int i = 0; i < n; ++i) out += line(i) + "\n";
  return out;
}

// n objects of an array made from the element's number.
std::string elements(int n, const std::function<std::string(int)>& element) {
  std::string out = "[\n";
  for (int i = 0; i < n; ++i) out += element(i) + (i + 1 < n ? ",\n" : "\n");
  return out + "]\n";
}

std::string csv_row(int i) {
  return std::to_string(i) + ",z" + std::to_string(i % 5) + ",Am Feld " + std::to_string(i % 3) + "," +
         std::to_string(i % 7 + 1);
}

std::string json_row(int i) {
  return "{\"nr\": " + std::to_string(i) + ", \"zone\": \"z" + std::to_string(i % 5) + "\", \"ort\": \"Am Feld " +
         std::to_string(i % 3) + "\", \"qty\": " + std::to_string(i % 7 + 1) + "}";
}

const char* const csv_head = "nr,zone,ort,qty\n";

const char* const programs[] = {
    "sel QTY < 3\n",
    "sel (QTY = 2) or (NR > 5)\n++1\n",
    "gib (ZONE, QTY) m QTY := QTY ! ++\n",
    "gib (ZONE, N) m N := QTY ! ++1\n",
    "gib (ORT, QTY) m QTY := QTY ! ++:\n",
    "gib (QTY, NR) m NR := NR ! ++\n",
    "X := QTY * 2 + NR\n",
    "X := QTY * 2 + NR\nsel X > 8\n",
    "X := QTY * 2 + NR\ngib (ZONE, X) m X := X ! ++\n",
    "X := QTY * NR - 3\ngib (ORT, N) m N := X ! ++1\n",
};

void expect_as_general(const std::string& file, const std::string& what) {
  for (const char* p : programs) {
    const std::string program = file + "\n" + p;
    const std::string fed = run(program);
    EXPECT_EQ(fed, test_builders::general_way([&] { return run(program); })) << what << ": " << program;
  }
}

TEST_F(Fed_rows, CsvAnswersAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  const struct {
    const char* what;
    std::string text;
  } files[] = {
      {"plain rows", csv_head + lines(40, csv_row)},
      {"a quoted cell", csv_head + lines(6, csv_row) + "7,\"z,1\",\"Am \"\"Feld\"\" 1\",2\n" + lines(5, csv_row)},
      {"repeated header names", "nr,zone,Zone,qty,QTY\n" + lines(20, [](int i) {
         return csv_row(i).substr(0, csv_row(i).rfind(',')) + "," + std::to_string(i % 4) + "," + std::to_string(i);
       })},
      {"a row longer than the header", csv_head + lines(12, csv_row) + "13,z1,Am Feld 2,4,9\n" + lines(3, csv_row)},
      {"a row shorter than the header", csv_head + lines(9, csv_row) + "10,z1\n" + lines(3, csv_row)},
      {"an empty quantity", csv_head + lines(9, csv_row) + "10,z1,Am Feld 1,\n" + lines(3, csv_row)},
      {"a decimal quantity", csv_head + lines(9, csv_row) + "10,z1,Am Feld 1,2.5\n" + lines(3, csv_row)},
      {"a quote left open", csv_head + lines(9, csv_row) + "10,\"z1,Am Feld 1,2\n" + lines(3, csv_row)},
      {"semicolons", "nr;zone;ort;qty\n" + lines(30, [](int i) {
         std::string r = csv_row(i);
         for (char& c : r)
           if (c == ',') c = ';';
         return r;
       })},
      {"integers written otherwise", csv_head + lines(12, [](int i) {
         return std::to_string(i) + ",z" + std::to_string(i % 2) + ",x," + (i % 3 == 0 ? "+" : "0") +
                std::to_string(i % 5);
       })},
      {"zones that are numbers, words or booleans", csv_head + lines(30, [](int i) {
         const char* zones[] = {"12", "si", "ab", "inf", "12", "Ab", "x1"};
         return std::to_string(i) + "," + zones[i % 7] + ",o," + std::to_string(i % 4);
       })},
      {"one column", "qty\n" + lines(20, [](int i) { return std::to_string(i % 6); })},
      {"only the header", std::string(csv_head)},
      // The types of the first rows change after them: the rows read again.
      {"a decimal after many rows", csv_head + lines(5000, csv_row) + "5001,z1,Am Feld 1,1.5\n" + lines(50, csv_row)},
      {"a longer row after many rows", csv_head + lines(5000, csv_row) + "5001,z1,Am Feld 1,1,8\n"},
      {"many rows", csv_head + lines(9000, csv_row)},
      {"many rows of integer zones", csv_head + lines(9000, [](int i) {
         return std::to_string(i) + "," + std::to_string(i % 11) + ",o," + std::to_string(i % 9);
       })},
  };
  for (const auto& f : files) {
    test_builders::write_file("w.csv", f.text);
    expect_as_general("w.csv", f.what);
  }
}

// Rows of keys and integers alone, which the gib may count by their texts.
TEST_F(Fed_rows, CsvKeysCountedByTheirTextsAnswerAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  const std::string keys[] = {"ab", "x1", "si", "12", "Ab", "inf", "-3", "ab", "007", "c d", "ab"};
  const std::string files[] = {
      "zone,qty\n" + lines(40, [&](int i) { return keys[i % 11] + "," + std::to_string(i % 9 - 2); }),
      "zone,qty\n" + lines(40, [&](int i) { return "k" + keys[i % 3] + "," + (i == 30 ? "+4" : std::to_string(i)); }),
      "zone,qty\n" + lines(6000, [](int i) { return std::string(i % 2 ? "ab" : "cd") + "," + std::to_string(i % 5); }),
      "zone,qty\n" + lines(6000, [](int i) { return std::to_string(i % 4) + "," + std::to_string(i % 5); }),
  };
  for (const std::string& f : files) {
    test_builders::write_file("k.csv", f);
    for (const char* p : {"gib (ZONE, QTY) m QTY := QTY ! ++\n", "gib (ZONE, N) m N := QTY ! ++1\n"}) {
      const std::string program = std::string("k.csv\n") + p;
      EXPECT_EQ(run(program), test_builders::general_way([&] { return run(program); })) << program << f.substr(0, 60);
    }
  }
  // The rows after the first are offered to the test of texts, told the
  // columns' types first: an optional column's, or truth values', none.
  test_builders::write_file("k.csv", "k,v,n,t,b\na,1,1,x y,si\nb,2,,x,no\nc1,3.5,3,z,si\nsi,4,4,z,1\n");
  std::vector<std::string> offered;
  Formats::row_request request;
  request.keep = [](const Formats::row_cells&) { return true; };
  request.take_texts = [&offered, &request](const std::vector<std::string_view>& texts) {
    offered.push_back(std::string(texts[0]) + " " + std::string(texts[1]));
    EXPECT_EQ(request.types, (std::vector<std::string>{"WORT", "PZAHL", "", "TEXT", ""}));
    return false;
  };
  (void)Formats::of(Format_names::id::Csv).read_rows("k.csv", request);
  EXPECT_EQ(offered, (std::vector<std::string>{"b 2", "c1 3.5", "si 4"}));
}

// An optional column (a number column with empty cells) has its rule
// from the rows that hold a value of it. The statement after a selection
// is handed the rules of every row of the file, so the rows the test drops
// must not take the column's rule with them: a later statement may still
// name it, over no rows or over rows that hold none of its values.
TEST_F(Fed_rows, CsvOptionalColumnKeepsItsRuleWhereTheTestDropsItsValues) {
  const test_builders::Scratch_dir tmp;
  const std::string files[] = {
      "v;b;k\n4/2;;-0\nno;-0;-0\n9;100;1\nsi;-1;\n10;7;2\n",
      "v,b,k\n" + lines(6000, [](int i) {
        return std::string(i % 3 ? "x" : "y") + "," + (i % 3 ? std::to_string(i % 7 - 3) : "") + "," +
               std::to_string(i % 5);
      }),
  };
  const char* programs[] = {
      "sel V = \"zz\"\nsel B = -1\n",
      "sel V > \"x\"\nsel B = -1\n",
      "sel V = \"4/2\"\nB2 := B + 1\n",
      "sel V = \"y\"\nsel B = 1\n",
      "sel V = \"y\"\nB2 := B * 2\n++1\n",
      "sel K = 4\nsel B > 0\n",
      "X := K + 1\nsel V = \"y\"\nsel B = 1\n",
      "X := K + 1\nsel X > 90\nsel B = 1\n",
      "sel V = \"y\"\ngib (V, B) m B := B ! ++\n",
  };
  for (const std::string& f : files) {
    test_builders::write_file("o.csv", f);
    for (const char* p : programs) {
      const std::string program = std::string("o.csv\n") + p;
      EXPECT_EQ(run(program), test_builders::general_way([&] { return run(program); })) << program << f.substr(0, 40);
    }
  }
}

TEST_F(Fed_rows, JsonAnswersAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  const struct {
    const char* what;
    std::string text;
  } files[] = {
      {"flat objects", elements(40, json_row)},
      {"escapes and a quoted number", elements(6, [](int i) {
         return i == 3 ? std::string("{\"nr\": 3, \"zone\": \"z\\u00e41\", \"ort\": \"Am \\\"Feld\\\"\", \"qty\": \"2\"}")
                       : json_row(i);
       })},
      {"members in another order", elements(8, [](int i) {
         return i == 5 ? std::string("{\"zone\": \"z1\", \"nr\": 5, \"ort\": \"o\", \"qty\": 1}") : json_row(i);
       })},
      {"a member missing", elements(8, [](int i) {
         return i == 6 ? std::string("{\"nr\": 6, \"zone\": \"z1\", \"qty\": 1}") : json_row(i);
       })},
      {"a null", elements(8, [](int i) {
         return i == 2 ? std::string("{\"nr\": 2, \"zone\": null, \"ort\": \"o\", \"qty\": 1}") : json_row(i);
       })},
      {"a word among texts", elements(8, [](int i) {
         return i == 4 ? std::string("{\"nr\": 4, \"zone\": \"z1\", \"ort\": \"Feld\", \"qty\": 1}") : json_row(i);
       })},
      {"a decimal quantity", elements(8, [](int i) {
         return i == 4 ? std::string("{\"nr\": 4, \"zone\": \"z1\", \"ort\": \"o\", \"qty\": 1.5}") : json_row(i);
       })},
      {"a nested object", elements(8, [](int i) {
         return i == 7 ? std::string("{\"nr\": 7, \"zone\": {\"a\": 1}, \"ort\": \"o\", \"qty\": 1}") : json_row(i);
       })},
      {"keys that differ in case", elements(8, [](int i) {
         return i == 3 ? std::string("{\"nr\": 3, \"zone\": \"z\", \"Zone\": \"y\", \"qty\": 1}") : json_row(i);
       })},
      {"a key that is a type name", elements(8, [](int i) {
         return "{\"nr\": " + std::to_string(i) + ", \"zone\": \"z\", \"zahl\": 1, \"Zahl_\": 2, \"qty\": " +
                std::to_string(i % 3) + "}";
       })},
      {"a syntax error on line 6", elements(4, json_row) + "x"},
      {"a missing comma on line 4", "[\n" + json_row(1) + ",\n" + json_row(2) + ",\n" + json_row(3) + "\n" +
                                        json_row(4) + "\n]\n"},
      {"an object, no array", "{\"rows\": " + elements(5, json_row) + "}"},
      {"an empty array", "[]"},
      {"many objects", elements(9000, json_row)},
  };
  for (const auto& f : files) {
    test_builders::write_file("w.json", f.text);
    expect_as_general("w.json", f.what);
  }
}

// Rows of an .hsq text under META rules of base types.
std::string hsq_row(int i) {
  return std::to_string(i) + " z" + std::to_string(i % 5) + " \"Am Feld " + std::to_string(i % 3) + "\" " +
         std::to_string(i % 7 + 1);
}

std::string hsq_meta(const char* sym) {
  return std::string("<META!\nTABMENT ! NR,ZONE,ORT,QTY ") + sym +
         "\nNR ! ZAHL\nZONE ! WORT\nORT ! TEXT\nQTY ! ZAHL\n!META>\n";
}

TEST_F(Fed_rows, HsqAnswersAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  const struct {
    const char* what;
    std::string text;
  } files[] = {
      {"a list", hsq_meta("l") + lines(40, hsq_row)},
      {"a set with repeated rows", hsq_meta("m") + lines(30, hsq_row) + lines(10, hsq_row)},
      {"a bag", hsq_meta("b") + lines(30, hsq_row)},
      {"a quantity beyond 64 bits", hsq_meta("l") + lines(9, hsq_row) + "10 z1 \"o\" 99999999999999999999\n" +
                                        lines(3, hsq_row)},
      {"a quantity that is no integer", hsq_meta("l") + lines(9, hsq_row) + "10 z1 \"o\" x\n" + lines(3, hsq_row)},
      {"a row of a deeper level", hsq_meta("l") + lines(9, hsq_row) + " 10 z1 \"o\" 1\n" + lines(3, hsq_row)},
      {"many rows", hsq_meta("l") + lines(9000, hsq_row)},
  };
  for (const auto& f : files) {
    test_builders::write_file("w.hsq", f.text);
    expect_as_general("w.hsq", f.what);
  }
}

// A set holds one of two texts equal but for case, and a selection's
// comparisons may tell them apart: the rows of a set the test keeps, read
// one by one, must not bring back the other. Sets and bags of texts, words
// and texts beside numbers, with and without META rules, selected alone,
// then counted or grouped.
TEST_F(Fed_rows, SetOfTextsEqualButForCaseAnswersAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  const char* const texts[] = {"a b", "Eva", "1 2", "eva", "Eva", "no", "eva", "10", "NO", "a b"};
  std::string plain = "Cm\n", meta = "<META!\nTABMENT ! C m\nC ! TEXT\n!META>\n",
              words = "<META!\nTABMENT ! C,N b\nC ! WORT\nN ! ZAHL\n!META>\n",
              pairs = "<META!\nTABMENT ! C,N m\nC ! TEXT\nN ! ZAHL\n!META>\n";
  for (int i = 0; i < 40; ++i) {
    const std::string t = texts[i % 10];
    plain += "\"" + t + "\"\n";
    meta += "\"" + t + "\"\n";
    words += (t.find(' ') == std::string::npos ? t : "w" + std::to_string(i % 3)) + " " + std::to_string(i % 4) + "\n";
    pairs += "\"" + t + "\" " + std::to_string(i % 3) + "\n";
  }
  const std::pair<const char*, std::string> files[] = {
      {"t.hsq", plain}, {"m.hsq", meta}, {"w.hsq", words}, {"p.hsq", pairs}};
  const char* programs[] = {"sel C >= \"a b\"\n", "sel C >= \"a b\"\n++1\n", "sel C < \"Eva\"\ngib (C, C) b\n",
                            "sel C = \"eva\"\n", "sel C > \"E\"\ngib (C, N) m N := C ! ++1\n"};
  for (const auto& [name, text] : files) {
    test_builders::write_file(name, text);
    for (const char* p : programs) {
      const std::string program = std::string(name) + "\n" + p;
      EXPECT_EQ(run(program), test_builders::general_way([&] { return run(program); })) << program;
    }
  }
}

// Rows of an .hsq text with decimals under META rules, which a gib or a
// selection after a computed column reads a few columns of: the rows are
// offered by their texts, the columns no statement reads only checked.
std::string hsq_priced_row(int i) {
  // Every fourth price written as an integer.
  const std::string price = std::to_string(i % 13 + 1) + (i % 4 == 0 ? "" : "." + std::to_string(i % 10) + "5");
  return std::to_string(i) + " z" + std::to_string(i % 5) + " \"Am Feld " + std::to_string(i % 3) + "\" " +
         std::to_string(i % 7 + 1) + " " + price + " 0." + std::to_string(i % 4);
}

std::string hsq_priced(int n, const std::string& tail = "", int more = 0) {
  return "<META!\nTABMENT ! NR,ZONE,ORT,QTY,PRICE,RATE l\nNR ! ZAHL\nZONE ! WORT\nORT ! TEXT\nQTY ! ZAHL\n"
         "PRICE ! PZAHL\nRATE ! PZAHL\n!META>\n" +
         lines(n, hsq_priced_row) + tail + lines(more, [n](int i) { return hsq_priced_row(n + 1 + i); });
}

TEST_F(Fed_rows, HsqRowsByTheirTextsAnswerAsTheGeneralWay) {
  const test_builders::Scratch_dir tmp;
  const struct {
    const char* what;
    std::string text;
  } files[] = {
      {"decimals, some written as integers", hsq_priced(60)},
      {"texts with blanks and quotes", hsq_priced(20, "21 z1 \"Am \"\"Feld\"\" 2\" 3 4.5 0.1\n22 z2 Feld 4 1.5 0.2\n"
                                                     "23 z3 \" Feld \" 4 1.5 0.2\n", 20)},
      {"a rate that is no decimal (a column no statement reads)", hsq_priced(30, "31 z1 \"o\" 2 3.5 x\n", 5)},
      {"a rate that is no decimal after many rows", hsq_priced(6000, "6001 z1 \"o\" 2 3.5 0.1.2\n", 5)},
      {"a number that is no integer after many rows", hsq_priced(6000, "6001 z1 \"o\" 2 3.5 0.1\n6002.5 z1 \"o\" 2 3.5 0.1\n")},
      {"a price that is no number", hsq_priced(30, "31 z1 \"o\" 2 drei 0.1\n", 5)},
      {"prices written otherwise", hsq_priced(30, "31 z1 \"o\" 2 3.5e1 0.1\n32 z1 \"o\" 2 007 0.1\n33 z1 \"o\" 2 -0 0.1\n", 5)},
      {"an empty text", hsq_priced(30, "31 z1 \"\" 2 3.5 0.1\n", 5)},
      {"an empty zone", hsq_priced(30, "31 \"\" \"o\" 2 3.5 0.1\n", 5)},
      {"a quote left open", hsq_priced(30, "31 z1 \"o 2 3.5 0.1\n", 5)},
      {"many rows", hsq_priced(9000)},
  };
  const char* const priced_programs[] = {
      "V := QTY * PRICE\ngib (ZONE, V) m V := V ! ++\n",
      "V := QTY * PRICE\ngib (ORT, V) m V := V ! ++\n",
      "V := QTY + PRICE - NR\ngib (ZONE, N) m N := V ! ++1\n",
      "V := QTY * PRICE\nsel V > 20.0\n",
      "gib (ZONE, PRICE) m PRICE := PRICE ! ++\n",
      "sel PRICE >= 7.5\n",
      "sel ORT = \"Am Feld 1\"\n",
  };
  for (const auto& f : files) {
    test_builders::write_file("p.hsq", f.text);
    for (const char* p : priced_programs) {
      const std::string program = std::string("p.hsq\n") + p;
      EXPECT_EQ(run(program), test_builders::general_way([&] { return run(program); })) << f.what << ": " << p;
    }
  }
}

// The reader tells the columns' types, offers the rows after the first by
// their texts (a quoted text without its quotes) and leaves the cells of
// the columns the test does not read empty until a row is kept.
TEST_F(Fed_rows, HsqRowsAreOfferedByTheirTexts) {
  const test_builders::Scratch_dir tmp;
  test_builders::write_file("p.hsq", hsq_priced(3, "4 z1 \"Am \"\"Feld\"\" 2\" 3 4 0.1\n5 z2 Feld 4 1.5 0.2\n"));
  std::vector<std::string> offered;
  size_t tested = 0, unread_empty = 0;
  Formats::row_request request;
  request.reads = [](const std::string& name) { return name == "QTY" || name == "PRICE"; };
  request.keep = [&](const Formats::row_cells& cells) {
    ++tested;
    if (cells[2].kind() == Types::tbt_kind::Empty_t && cells[5].kind() == Types::tbt_kind::Empty_t) ++unread_empty;
    return true;
  };
  request.take_texts = [&](const std::vector<std::string_view>& texts) {
    EXPECT_EQ(request.types, (std::vector<std::string>{"ZAHL", "WORT", "TEXT", "ZAHL", "PZAHL", "PZAHL"}));
    offered.push_back(std::string(texts[2]) + "|" + std::string(texts[4]));
    return texts[0] == "2";  // the second row taken as it stands
  };
  Tabment t = Formats::of(Format_names::id::Hsq).read_rows("p.hsq", request);
  if (t.kind() == Types::tbt_kind::Tag0) t = t.tag_tbt();
  EXPECT_TRUE(request.used);
  EXPECT_EQ(offered, (std::vector<std::string>{"Am Feld 1|2.15", "Am Feld 2|3.25", "Am \"Feld\" 2|4", "Feld|1.5"}));
  EXPECT_EQ(tested, 4u);
  EXPECT_EQ(unread_empty, 4u);
  // The rows kept hold every cell typed.
  const std::vector<Tabment> rows = Types_util::tabc_to_list(t.coll_contents());
  ASSERT_EQ(rows.size(), 4u);
  for (const Tabment& r : rows) EXPECT_EQ(r.tuple()[5].tag_tbt().kind(), Types::tbt_kind::El_tab);
}

// What the reader of the format does with a request that keeps the rows
// whose last cell is 1: the rows kept, or every row where it gives up.
struct fed {
  bool used = false;
  size_t rows = 0;
  size_t tested = 0;
};

fed read_testing(Format_names::id kind, const std::string& name) {
  fed out;
  Formats::row_request request;
  request.keep = [&out](const Formats::row_cells& cells) {
    ++out.tested;
    const Tabment& last = cells.back().tag_tbt();
    return last.kind() == Types::tbt_kind::El_tab && last.el().kind() == Types::value_kind::Int_v &&
           Strint::string_of_strint(last.el().as_int()) == "1";
  };
  Tabment t = Formats::of(kind).read_rows(name, request);
  if (t.kind() == Types::tbt_kind::Tag0) t = t.tag_tbt();
  out.used = request.used;
  out.rows = Types_util::tabc_to_list(t.coll_contents()).size();
  return out;
}

TEST_F(Fed_rows, TheReadersFeedFlatRowsAndGiveUpOnOthers) {
  const test_builders::Scratch_dir tmp;
  // qty is 1 in every 7th row from the first: 15 of 100 rows.
  test_builders::write_file("w.csv", csv_head + lines(100, csv_row));
  test_builders::write_file("big.csv", csv_head + lines(6000, csv_row));
  test_builders::write_file("late.csv", csv_head + lines(6000, csv_row) + "6001,z,o,0.5\n");
  test_builders::write_file("w.json", elements(100, json_row));
  test_builders::write_file("gap.json", elements(100, [](int i) {
                              return i == 90 ? std::string("{\"nr\": 90, \"qty\": 1}") : json_row(i);
                            }));
  const struct {
    Format_names::id kind;
    const char* name;
    bool used;
    size_t rows;
  } cases[] = {
      {Format_names::id::Csv, "w.csv", true, 15},
      {Format_names::id::Csv, "big.csv", true, 858},
      {Format_names::id::Csv, "late.csv", false, 6001},
      {Format_names::id::Json, "w.json", true, 15},
      {Format_names::id::Json, "gap.json", false, 100},
  };
  for (const auto& c : cases) {
    const fed f = read_testing(c.kind, c.name);
    EXPECT_EQ(f.used, c.used) << c.name;
    EXPECT_EQ(f.rows, c.rows) << c.name;
    EXPECT_GT(f.tested, 0u) << c.name;
  }
}

// A maker that gives every row the cell X = its number of cells.
class width_maker : public Formats::row_maker {
 public:
  bool start(Types::collsym, const Types::scheme& elem, const Formats::row_cells&) override {
    elem_ = elem;
    return true;
  }
  bool extend(Formats::row_cells& cells) override {
    cells.push_back(Types::Tag0("X", Types::El_tab(Types::Int_v(Velk_int::big_int_of_int(static_cast<int64_t>(cells.size()))))));
    return true;
  }
  Types::scheme elem() const override {
    std::vector<Types::scheme> l = elem_.schemes();
    l.push_back(Types::Inj("X"));
    return Types::Tuple_s(std::move(l));
  }

 private:
  Types::scheme elem_;
};

// Under a row test the rows are extended before they are tested, and the
// rows kept hold their new cells.
TEST_F(Fed_rows, UnderARowTestTheRowsAreExtendedFirst) {
  const test_builders::Scratch_dir tmp;
  test_builders::write_file("w.csv", csv_head + lines(100, csv_row));
  test_builders::write_file("w.json", elements(100, json_row));
  test_builders::write_file("w.hsq", hsq_meta("l") + lines(100, hsq_row));
  for (const auto& [kind, name] : {std::pair{Format_names::id::Csv, "w.csv"}, std::pair{Format_names::id::Json, "w.json"},
                                   std::pair{Format_names::id::Hsq, "w.hsq"}}) {
    width_maker maker;
    size_t tested = 0, extended = 0;
    Formats::row_request request;
    request.add = &maker;
    request.keep = [&](const Formats::row_cells& cells) {
      ++tested;
      if (cells.size() == 5 && cells.back().tag_name() == "X") ++extended;
      return Strint::string_of_strint(cells[3].tag_tbt().el().as_int()) == "1";
    };
    Tabment t = Formats::of(kind).read_rows(name, request);
    if (t.kind() == Types::tbt_kind::Tag0) t = t.tag_tbt();
    EXPECT_TRUE(request.used) << name;
    EXPECT_EQ(tested, 100u) << name;
    EXPECT_EQ(extended, 100u) << name;
    const std::vector<Tabment> rows = Types_util::tabc_to_list(t.coll_contents());
    ASSERT_EQ(rows.size(), 15u) << name;
    for (const Tabment& r : rows) EXPECT_EQ(r.tuple().size(), 5u) << name;
    EXPECT_TRUE(Types_util::rows_of_single_values(t)) << name;
  }
}

// The answer of the program and how often it opened the file.
struct counted {
  std::string answer;
  int opens = 0;
};

counted run_counting_opens(const std::string& file, const std::string& program) {
  counted c;
  c.opens = runvelk_test::opens_while(file, [&] { c.answer = run(file + "\n" + program); });
  if (c.opens < 0) ADD_FAILURE() << "inotify";
  return c;
}

TEST_F(Fed_rows, TheFileIsOpenedOnce) {
  const struct {
    const char* file;
    std::string text;
  } files[] = {
      {"w.csv", csv_head + lines(60, csv_row)},
      {"w.csv", csv_head + lines(5000, csv_row) + "5001,z1,Am Feld 1,1.5\n"},
      {"w.csv", csv_head + lines(50, csv_row) + "51,z1,Am Feld 1,1.5\n"},
      {"w.json", elements(60, json_row)},
      {"w.json", elements(60, [](int i) { return i == 50 ? std::string("{\"nr\": 1}") : json_row(i); })},
  };
  for (const auto& f : files)
    for (const char* program : {"sel QTY < 3\n", "gib (ZONE, QTY) m QTY := QTY ! ++\n", "X := QTY + 1\n"}) {
      const test_builders::Scratch_dir tmp;
      test_builders::write_file(f.file, f.text);
      const counted fast = run_counting_opens(f.file, program);
      const counted general = test_builders::general_way([&] { return run_counting_opens(f.file, program); });
      EXPECT_EQ(fast.answer, general.answer) << f.file << ": " << program;
      EXPECT_EQ(fast.opens, 1) << f.file << ": " << program;
    }
}

}  // namespace
