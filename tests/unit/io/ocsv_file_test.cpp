// The CSV import of files: libcsv's reading with ";", the tag after the
// file name, failures, and a
// CSV file that Debian's distro-info-data package ships.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../scratch_dir.hpp"
#include "../test_builders.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "io/csv/ocsv.hpp"
#include "io/formats.hpp"
#include "tab_fixture.hpp"

namespace {

using namespace Types;
using namespace tabfix;
using test_builders::text_of_failure;

std::string shown(const Tabment& t) { return Types_print::flat_str_of_tbt(t); }

class OcsvFile : public test_builders::In_scratch_dir {};

Tabment table(std::vector<Tabment> rows) {
  const scheme s = Tab_tree::type_t(rows.front());
  return Lst(s, std::move(rows));
}

TEST_F(OcsvFile, RowsOfLibcsv) {
  EXPECT_EQ(Ocsv::file_rows("a;b\r\n\"x;\"\"y\"\"\";\"two\nlines\"\r\n ;  \r\n\r\n"),
            (Ocsv::csv_rows{{"a", "b"}, {"x;\"y\"", "two\nlines"}}));
  EXPECT_EQ(Ocsv::file_rows("a;b\n1;2"), (Ocsv::csv_rows{{"a", "b"}, {"1", "2"}}));
  EXPECT_EQ(Ocsv::file_rows(""), Ocsv::csv_rows{});
  // Without a separator a line is one cell, whatever bytes it holds.
  EXPECT_EQ(Ocsv::file_rows(std::string("abc\nx\0y\n", 8)), (Ocsv::csv_rows{{"abc"}, {std::string("x\0y", 3)}}));
}

// Quotes that RFC 4180 does not place are read as its readers do: text
// after the closing quote belongs to the field up to the separator (and
// the line end still ends the row: no later row is taken into the field),
// a quote inside an unquoted field is a character of it.
TEST_F(OcsvFile, QuotesOutOfPlace) {
  const std::vector<std::pair<std::string, Ocsv::csv_rows>> cases = {
      {"name,x\n\"SELVAGEM GRANDE 1938, Salvage Is,\"I,N -28\n\"b\",2\n\"c\",\"3\"\n",
       {{"name", "x"}, {"SELVAGEM GRANDE 1938, Salvage Is,I", "N -28"}, {"b", "2"}, {"c", "3"}}},
      {"a;b\"c\"\n\"p\" \"q\";r\n", {{"a", "b\"c\""}, {"p \"q\"", "r"}}},
      {"\"a\"  ;\"b\" c ;\"x\"\"y\"z\n", {{"a", "b c", "x\"yz"}}},
      {"\"a\"b\r\n\"c\"\r\n", {{"ab"}, {"c"}}},
  };
  for (const auto& [content, rows] : cases) EXPECT_EQ(Ocsv::file_rows(content), rows) << content;
  // The same in a saved answer, read by its scheme.
  write("saved.csv", "(A,;B l)\n\"x\"y;2;\n\"z\";3;\n");
  EXPECT_EQ(shown(Ocsv::tabment_of_file("saved.csv")),
            shown(table({Tup({Tg("A", W("xy")), Tg("B", I(2))}), Tup({Tg("A", W("z")), Tg("B", I(3))})})));
}

// The reading of a file's content (twice by libcsv) gives what the matrix
// of its rows gives.
TEST_F(OcsvFile, ContentAsTheMatrixOfItsRows) {
  for (const std::string c : {"a;b\n1;2\n\" \";;\" \"\n", "a;b;\n1;2;\n3;;\n", "a;b\n;\n1;\n\n", ";x\nA;B\n1;0\n", "x\n", "\"k\"\"\";b\n\"1;2\";\r\n"})
    EXPECT_EQ(shown(Ocsv::tabment_of_file_content(c)), shown(Ocsv::tabment_of_matrix(Ocsv::file_matrix(c)))) << c;
  EXPECT_EQ(text_of_failure([] { Ocsv::tabment_of_file_content("a;b\n\" \";\" \";\" \"\n1;2\n"); }, "no failure"),
            "{csv_to_matrix0}[ocsv] Datei: \"Invalid argument: index out of bounds\" in line 2: the row has 3 cells, "
            "the header 2.");
}

// A large content is read once, the column types taken from its first rows;
// where a later row changes them, the reading answers as the matrix of all
// its rows does all the same.
TEST_F(OcsvFile, LaterRowsThatChangeTheColumnTypes) {
  const auto rows = [](const std::string& header, const std::string& row, const std::string& late) {
    std::string c = header + "\n";
    for (int i = 0; i < 5000; ++i) {
      std::string r = row;
      for (size_t p; (p = r.find('#')) != std::string::npos;) r.replace(p, 1, std::to_string(i));
      for (size_t p; (p = r.find('%')) != std::string::npos;) r.replace(p, 1, std::to_string(i % 2));
      c += r + "\n";
    }
    return c + late;
  };
  const std::vector<std::string> contents = {
      rows("a;b;c", "#;w#;#,5", ""),                  // no change
      rows("a;b;c", "#;w#;#,5", "7;x;1\n\n"),         // no change, a blank line at the end
      rows("a;b", "%;#", "2;3\n"),                    // truth values turn into integers
      rows("a;b", "#;#", "1;\n"),                     // an empty number: optional
      rows("x;x", "#;#", "1;\n"),                     // and so is the other column of its name
      rows("a;b", "#;w", "1;two words\n"),            // words turn into texts
      rows("a;b", "#;#", "1,5;2\n"),                  // integers into decimals
      rows("a;b;", "#;#;", "1;2;9\n"),                // a column past the header is filled
      rows("a;b", "#;#", "\n1;2\n"),                  // a blank row between
  };
  for (const std::string& c : contents)
    EXPECT_EQ(shown(Ocsv::tabment_of_file_content(c)), shown(Ocsv::tabment_of_matrix(Ocsv::file_matrix(c))))
        << c.substr(c.size() - 40);
  const std::string late_failure = rows("a;b", "#;#", "1;2;3\n");
  EXPECT_EQ(text_of_failure([&] { Ocsv::tabment_of_file_content(late_failure); }, "no failure"),
            "{csv_to_matrix0}[ocsv] Datei: \"Invalid argument: index out of bounds\" in line 5002: the row has 3 "
            "cells, the header 2.");
}

// A file is read in pieces; whatever the pieces, its table (or failure) is
// the one its whole content gives: the separator and a saved answer's
// header told by a first line that spans pieces, quoted line ends, Latin-1
// cells, leading blank lines, a second reading of the rows.
TEST_F(OcsvFile, PiecesAsTheWholeContent) {
  std::string many = "a;b\n";
  for (int i = 0; i < 4200; ++i) many += std::to_string(i) + ";" + std::to_string(i % 3) + "\n";
  const std::vector<std::string> contents = {
      "lang_name_a;\"b\nc\";d\n1;x;2\n",
      "\n \r\n  x,\"y;z\"\r\n1,2\r\n",
      "Name;Ort\nM\xfc" "ller;K\xf6" "ln\n\"Gr\xc3\xb6\xc3\x9f" "e\";1\n",
      "eins\nzwei\n",
      "a;b\n1;2",
      "(NAME,;MENGE l)\na;3;\nb;4;\n",
      "<META!\nTABMENT ! L\nL ! A l\nA ! ZAHL\n!META>\n(A l)\n1;\n2;\n",
      "a;b\n1;\"x\n2;3\n",
      many,
      many + "7;x y\n",
      "",
      " \n",
      "\xEF\xBB\xBFid\tn\n0\t7\n",
      "\"\",\"a\"\n\"1\",2\n",
      "\r\nh\r\n1\r\n\r\n2\r\n\r\n",
      "x;y\n\"a\" b\"c;\"d\"e\n\"1\";2\n",
      "a;b\n1;2\n\n\"x\ny\";2;3\n",
  };
  const auto whole = [](const std::string& c) {
    return test_builders::result_or_failure([&c] {
      if (std::optional<Tabment> w = Ocsv::tabment_of_written_content(c, "t.csv")) return shown(*w);
      return shown(Ocsv::tabment_of_file_content(c, "t.csv"));
    });
  };
  for (const std::string& c : contents) {
    write("t.csv", c);
    const std::string want = whole(c);
    for (const size_t piece : {1, 5, 64, 1 << 18})
      EXPECT_EQ(test_builders::result_or_failure([piece] { return shown(Ocsv::tabment_of_file("t.csv", piece)); }),
                want)
          << piece << ": " << c.substr(0, 40);
  }
}

// Each byte of a file is read once for one reading, also where the reading
// gives up half-way and builds the rows again: a last row that changes the
// column types, a request withdrawn at the last row (the rows then read
// again without it) or at the end. The table is the one read without the
// request.
TEST_F(OcsvFile, EachByteReadOnce) {
  std::string rows = "a;b\n";
  for (int i = 0; i < 6000; ++i) rows += std::to_string(i) + ";w" + std::to_string(i % 7) + "\n";
  const struct {
    const char* what;
    std::string content;
    int withdraw_at;  // the row (from 1) at which the request is withdrawn; 0: no request, -1: at the end
  } cases[] = {
      {"plain", rows, 0},
      {"a last row that changes the types", rows + "x;1,5\n", 0},
      {"withdrawn at the last row", rows, 6000},
      {"withdrawn at the end", rows, -1},
      {"withdrawn at the last row that changes the types", rows + "x;1,5\n", 6001},
      {"kept", rows, 6001 + 1},
  };
  for (const auto& c : cases) {
    write("once.csv", c.content);
    const std::string want = shown(Ocsv::tabment_of_file_content(c.content, "once.csv"));
    const uint64_t before = Ocsv::file_bytes_read();
    std::string got;
    if (c.withdraw_at == 0) {
      got = shown(Ocsv::tabment_of_file("once.csv"));
    } else {
      Formats::row_request r;
      int row = 0;
      r.keep = [&](const Formats::row_cells&) {
        if (++row == c.withdraw_at) r.withdrawn = true;
        return true;
      };
      r.rows_done = [&] {
        if (c.withdraw_at < 0) r.withdrawn = true;
      };
      got = shown(Ocsv::tabment_of_file("once.csv", size_t{1} << 12, &r));
      EXPECT_EQ(r.used, c.withdraw_at > 6001) << c.what;
    }
    EXPECT_EQ(Ocsv::file_bytes_read() - before, c.content.size()) << c.what;
    EXPECT_EQ(got, want) << c.what;
  }
}

// Files that other programs write: tab-separated values named .csv, a
// header whose first cell is empty over row names (R's write.csv), a UTF-8
// byte order mark, a column with gaps (pandas' to_csv of a series).
TEST_F(OcsvFile, FilesOfOtherPrograms) {
  const std::vector<std::pair<std::string, Tabment>> cases = {
      {"id\tx\ty\n0\t7\t7\n1\t6\t3\n",
       Lst(Tuple_s({Inj("ID"), Inj("X"), Inj("Y")}),
           {Tup({Tg("ID", El_tab(Bool_v(false))), Tg("X", I(7)), Tg("Y", I(7))}),
            Tup({Tg("ID", El_tab(Bool_v(true))), Tg("X", I(6)), Tg("Y", I(3))})})},
      {"\"\",\"dfb.1_\",\"Text\"\n\"1\",5,\"a b\"\n\"2\",6,\"c\"\n",
       Lst(Tuple_s({Inj("_1"), Inj("DFB_1_"), Inj("TEXT_")}),
           {Tup({Tg("_1", I(1)), Tg("DFB_1_", I(5)), Tg("TEXT_", T("a b"))}),
            Tup({Tg("_1", I(2)), Tg("DFB_1_", I(6)), Tg("TEXT_", T("c"))})})},
      {"\xEF\xBB\xBF\"Name\";Alter\n\"Eva\";7\n", Lst(Tuple_s({Inj("NAME"), Inj("ALTER")}),
                                                   {Tup({Tg("NAME", W("Eva")), Tg("ALTER", I(7))})})},
      // One column with gaps: an empty line is an empty cell.
      {"h\r\n1\r\n\r\n2\r\n\r\n", Lst(Tuple_s({Coll_s(S1, Inj("H"))}),
                                       {Tup({Coll_t(S1, Inj("H"), One_c(Tg("H", I(1))))}),
                                        Tup({Coll_t(S1, Inj("H"), Empty_c)}),
                                        Tup({Coll_t(S1, Inj("H"), One_c(Tg("H", I(2))))})})},
  };
  for (const auto& [content, want] : cases) {
    write("t.csv", content);
    EXPECT_EQ(shown(Ocsv::tabment_of_file("t.csv")), shown(want)) << content;
  }
}

TEST_F(OcsvFile, TaggedByName) {
  const std::string content = "Name;Alter;Note\r\nEva;7;\"gut; sehr\"\r\nUdo;;\"\"\r\n\r\n";
  const Tabment rows = table({Tup({Tg("NAME", W("Eva")), Coll_t(S1, Inj("ALTER"), One_c(Tg("ALTER", I(7)))),
                                   Tg("NOTE", T("gut; sehr"))}),
                              Tup({Tg("NAME", W("Udo")), Coll_t(S1, Inj("ALTER"), Empty_c), Tg("NOTE", T(""))})});
  for (const auto& [name, tag] : std::vector<std::pair<std::string, std::string>>{
           {"daten.csv", "DATEN"}, {"Daten.CSV", "DATEN"}, {"my.data.csv", "MY.DATA"}, {"a.b.csv", "A.B"}}) {
    write(name, content);
    const Tabment t = Ocsv::tabment_of_csv(name);
    EXPECT_EQ(shown(t), shown(Tg(tag, rows))) << name;
  }
  // Separated by commas, with quoted commas, doubled quotes and line feeds.
  write("komma.csv", "a,b,c\r\n\"x, y\",\"say \"\"hi\"\"\",0x12\r\nz,\"two\nlines\",7\r\n");
  EXPECT_EQ(shown(Ocsv::tabment_of_csv("komma.csv")),
            shown(Tg("KOMMA", table({Tup({Tg("A", T("x, y")), Tg("B", T("say \"hi\"")), Tg("C", W("0x12"))}),
                                     Tup({Tg("A", T("z")), Tg("B", T("two\nlines")), Tg("C", W("7"))})}))));
}

// A quote that is never closed would take the rest of the file into one
// cell: the reading fails and names the line where it opens.
TEST_F(OcsvFile, QuoteLeftOpen) {
  write("offen.csv", "a;b\n1;\"x\"\n2;\"y\n3;4\n");
  EXPECT_EQ(text_of_failure([] { Ocsv::tabment_of_csv("offen.csv"); }, "no failure"),
            "{csv_to_matrix}[ocsv] offen.csv: das Anfuehrungszeichen in Zeile 3 wird nicht geschlossen.");
}

// The client saves a "csv" answer as its meta part, a line feed and the
// rows: with the META block the scheme, the types and the nesting come
// back; the header alone ("normal") names the columns of a table of rows.
TEST_F(OcsvFile, SavedAnswersReadBack) {
  write("both.csv",
        "<META!\nTABMENT ! L\nL ! LAND,(STADT,EINW m) m\nLAND ! WORT\nSTADT ! TEXT\nEINW ! ZAHL\n!META>\n"
        "(LAND,;STADT,;EINW m m)\nAT;Wien;1982097;\nDE;Berlin;3664088;\n;12;1852478;\n");
  const scheme inner = Tuple_s({Inj("STADT"), Inj("EINW")});
  const Tabment t = Ocsv::tabment_of_csv("both.csv");
  ASSERT_EQ(t.kind(), tbt_kind::Tag0);
  EXPECT_EQ(Types_print::ppscheme(Tab_tree::type_t(t.tag_tbt())),
            Types_print::ppscheme(Coll_s(Set, Tuple_s({Inj("LAND"), Coll_s(Set, inner)}))));
  const std::vector<Tabment> rows = Types_util::tabc_to_list(t.tag_tbt().coll_contents());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(shown(rows[1]), shown(Tup({Tg("LAND", W("DE")),
                                      Col(Set, inner, {Tup({Tg("STADT", T("12")), Tg("EINW", I(1852478))}),
                                                       Tup({Tg("STADT", T("Berlin")), Tg("EINW", I(3664088))})})})));
  write("normal.csv", "(NAME,;MENGE,;PREIS l)\na;3;2.5;\n");
  EXPECT_EQ(shown(Ocsv::tabment_of_csv("normal.csv")),
            shown(Tg("NORMAL", table({Tup({Tg("NAME", W("a")), Tg("MENGE", I(3)), Tg("PREIS", F(2.5))})}))));
}

// The kind of a file goes by its last suffix: a ".tabh.csv" file is CSV.
TEST_F(OcsvFile, LastSuffixDecides) {
  write("personen.tabh.csv", "Name;Alter\nEva;7\n");
  EXPECT_EQ(shown(Ocsv::tabment_of_csv("personen.tabh.csv")),
            shown(Tg("PERSONEN.TABH", table({Tup({Tg("NAME", W("Eva")), Tg("ALTER", I(7))})}))));
}

// A broken file fails naming the file, the line and the cause, whatever
// the pieces it is read in: a row longer than the header (on the line it
// begins on, past blank lines and quoted line ends), no row, a quote left
// open, a saved answer whose META block is cut, empty, or holds a rule that
// is no scheme or that holds itself.
TEST_F(OcsvFile, FailuresNameFileLineAndCause) {
  const std::string too_long = "{csv_to_matrix0}[ocsv] t.csv: \"Invalid argument: index out of bounds\" in line ";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a,b,c,d,e\n1,2,3,4,5,6,7,8,9,10,11,12,13,14\n", too_long + "2: the row has 14 cells, the header 5."},
      {"a;b\n1;\"x\ny\"\n\n\r\n2;3;4;;\n", too_long + "6: the row has 3 cells, the header 2."},
      {"a;b\r1;2\r\"3\r\";4;5\r", too_long + "3: the row has 3 cells, the header 2."},
      {"(A,;B l)\n1;2;\n1;2;3;\n", too_long + "3: the row has 3 cells, the header 2."},
      {"", "{csv_to_matrix}[ocsv] t.csv enthaelt keine Zeile."},
      {" \n;\n\n", "{csv_to_matrix}[ocsv] t.csv enthaelt keine Zeile."},
      {"a;b\n1;\"x\n2;3\n", "{csv_to_matrix}[ocsv] t.csv: das Anfuehrungszeichen in Zeile 2 wird nicht geschlossen."},
      {"\n<META!\nTABMENT ! L\n", "{csv_to_matrix}[ocsv] t.csv: Zeile 2: META block without \"!META>\""},
      {"<META!\n!META>\n", "{csv_to_matrix}[ocsv] t.csv: Zeile 1: empty META block"},
      {"<META!\nTABMENT ! L\nL ! (A,B l\n!META>\n",
       "{csv_to_matrix}[ocsv] t.csv: Zeile 3: the META rule \"L ! (A,B l\" is no scheme (getschem)"},
      {"<META!\nTABMENT ! L\nL ! A,L m\nA ! ZAHL\n!META>\n(A,;L m)\n1;\n",
       "{csv_to_matrix}[ocsv] t.csv: the META rule of L holds L itself: csv cannot carry a recursive scheme"},
  };
  for (const auto& [content, failure] : cases) {
    write("t.csv", content);
    for (const size_t piece : {1, 7, 1 << 18})
      EXPECT_EQ(text_of_failure([piece] { Ocsv::tabment_of_file("t.csv", piece); }, "no failure"), failure)
          << piece << ": " << content;
  }
}

TEST_F(OcsvFile, Failures) {
  write("lang.csv", "a;b\n1;2\n1;2;3\n");
  EXPECT_EQ(text_of_failure([] { Ocsv::tabment_of_csv("lang.csv"); }, "no failure"),
            "{csv_to_matrix0}[ocsv] lang.csv: \"Invalid argument: index out of bounds\" in line 3: the row has 3 "
            "cells, the header 2.");
  EXPECT_EQ(text_of_failure<Velk::Sys_error>([] { Ocsv::tabment_of_csv("fehlt.csv"); }, "no failure"),
            "fehlt.csv: No such file or directory");
  EXPECT_EQ(text_of_failure<Velk::Invalid_argument>([] { Ocsv::tabment_of_csv("csv"); }, "no failure"),
            "String.sub / Bytes.sub");
  EXPECT_EQ(Ocsv::get_separator("lang.csv"), ';');
}

// /usr/share/distro-info/debian.csv comes with Debian's distro-info-data
// package (installed by scripts/install-deps.sh). It separates its fields
// with commas; a version is missing in some rows.
TEST(OcsvDebian, DistroInfoData) {
  const auto old = std::filesystem::current_path();
  ASSERT_TRUE(std::filesystem::exists("/usr/share/distro-info/debian.csv")) << "distro-info-data is not installed";
  std::filesystem::current_path("/usr/share/distro-info");
  const Tabment t = Ocsv::tabment_of_csv("debian.csv");
  std::filesystem::current_path(old);
  ASSERT_EQ(t.kind(), tbt_kind::Tag0);
  EXPECT_EQ(t.tag_name(), "DEBIAN");
  const Tabment& c = t.tag_tbt();
  ASSERT_EQ(c.kind(), tbt_kind::Coll_t);
  const std::vector<Tabment> rows = Types_util::tabc_to_list(c.coll_contents());
  ASSERT_GT(rows.size(), 10u);
  EXPECT_EQ(shown(rows.front()),
            shown(Tup({Coll_t(S1, Inj("VERSION"), One_c(Tg("VERSION", F(1.1)))), Tg("CODENAME", W("Buzz")),
                       Tg("SERIES", W("buzz")), Tg("CREATED", W("1993-08-16")), Tg("RELEASE", W("1996-06-17")),
                       Tg("EOL", W("1997-06-05")), Tg("EOL_LTS", W("")), Tg("EOL_ELTS", W(""))})));
}

}  // namespace
