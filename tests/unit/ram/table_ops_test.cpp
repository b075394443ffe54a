// The operators of the named in-memory tables as programs use them: create,
// insert, keyed update and delete, and save. Each test runs programs one
// after another in one process, as the server's requests do, so a change a
// program makes to the registry shows in the programs after it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../scratch_dir.hpp"
#include "../test_builders.hpp"
#include "core/types/types_print.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/util.hpp"
#include "expression/expression.hpp"
#include "io/formats.hpp"
#include "io/read_back.hpp"
#include "parser/velk_parser.hpp"
#include "ram/update.hpp"
#include "ram/update_ops.hpp"
#include "runvelk/runvelk.hpp"
#include "startup_wiring.hpp"
#include "core/util/trace.hpp"

namespace {

namespace fs = std::filesystem;
using namespace Types;
using test_builders::quiet_text_of_failure;

// A table file: the META block and the aligned rows.
std::string table_file(const std::string& scheme, const std::vector<std::string>& rules,
                       const std::string& header, const std::vector<std::string>& rows) {
  std::string t = "<META!\nTABMENT ! " + scheme + "\n";
  for (const std::string& r : rules) t += r + "\n";
  t += "!META>\n" + header + "\n\n";
  for (const std::string& r : rows) t += r + "\n";
  return t;
}

// The same table as a literal inside a program.
std::string literal(const std::string& file_text) { return "<TAB!\n" + file_text + "!TAB>\n"; }

const std::string kunden = table_file("NR,NAME,ORT m", {"NR ! ZAHL", "NAME ! WORT", "ORT ! WORT"},
                                      "NR,NAME  ,ORT    m",
                                      {"1  Ahrens Basel", "2  Bauer  Zürich", "3  Curie  Genf"});

std::string read_file(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

// Every test runs in a fresh working directory holding kunden.tab, with an
// empty registry, holding the interpreter lock as a run does.
class Table_ops : public test_builders::In_scratch_dir {
 protected:
  static void SetUpTestSuite() {
    Util::init();
    Velk_int::init();
    Startup::wire();
    Runvelk::init();
  }

  void SetUp() override {
    Update::init();
    In_scratch_dir::SetUp();
    write_file("kunden.tab", kunden);
  }


  // The answer of a program in the form "tab" without the META block.
  static std::string run(const std::string& program) {
    return Runvelk::run_string("tab", 100, "no", program + "\n");
  }
  // run with whatever the run writes on standard output swallowed.
  static std::string quiet(const std::string& program) {
    Trace::flush();
    testing::internal::CaptureStdout();
    std::string answer = run(program);
    Trace::flush();
    testing::internal::GetCapturedStdout();
    return answer;
  }
  // The registered table of a .ram name as the form "tab" shows it.
  static std::string ram(const std::string& name) {
    return Runvelk::print_tbt("tab", 100, "both", Update::tab2ram(name));
  }
};

const std::string loaded = "\n\nKUNDEN.RAM  geladen";
const std::string inserted = "\n\nDie Daten wurden in die RAM-Struktur eingefügt";

// ----------------------------------------------------------------- create

TEST_F(Table_ops, CreateDescribesTheStructureOfATable) {
  write_file("bag.tab", table_file("NR,NAME b", {"NR ! ZAHL", "NAME ! WORT"}, "NR,NAME  b",
                                   {"1  Ahrens", "2  Bauer", "2  Bauer"}));
  write_file("paar.tab", table_file("A,B m", {"A ! ZAHL", "B ! WORT"}, "A,B m", {"1 x", "1 y", "2 x"}));
  write_file("tripel.tab", table_file("A,B,C m", {"A ! ZAHL", "B ! WORT", "C ! ZAHL"}, "A,B,C m",
                                      {"1 x 5", "1 y 6", "2 x 7"}));
  write_file("bestell.tab", table_file("NR,(BNR,DATUM m) m", {"NR ! ZAHL", "BNR ! ZAHL", "DATUM ! WORT"},
                                       "NR ,(BNR ,DATUM  m) m", {"1    7    Mai", "     8    Juni", "2    9    Juli"}));
  write_file("worte.tab", table_file("W l", {"W ! WORT"}, "W l", {"b", "a", "b"}));
  const struct {
    std::string program;
    std::string answer;
  } cases[]{
      // The bag becomes a set; NR alone tells the rows apart.
      {"bag.tab\ncreate",
       "\n\nBAG       NR,NAME m NR     NR     ZAHL\n"
       "                           NAME   WORT"},
      // Three leading name columns and NR unique: the key count is 2.
      {"kunden.tab\ncreate",
       "\n\nKUNDEN    NR,NAME,ORT m NR-NAME NR     ZAHL\n"
       "                                NAME   WORT\n"
       "                                ORT    WORT"},
      // Two name columns unique only together: the first one.
      {"paar.tab\ncreate",
       "\n\nPAAR      A,B m   A      A      ZAHL\n"
       "                         B      WORT"},
      // Three, and the third adds nothing to the first two: those two.
      {"tripel.tab\ncreate",
       "\n\nTRIPEL    A,B,C m A-B    A      ZAHL\n"
       "                         B      WORT\n"
       "                         C      ZAHL"},
      // A nested set: a key text for each keyed level, outermost first.
      {"bestell.tab\ncreate",
       "\n\nBESTELL   NR,(BNR,DATUM m) m NR     NR     ZAHL\n"
       "                             BNR    BNR    ZAHL\n"
       "                                    DATUM  WORT"},
      // A list of single names stays a list and has no key.
      {"worte.tab\ncreate", "\n\nWORTE     Wl             W      WORT"},
      {"1 + 2\ncreate", "* [Fehler: Tabelle hat keinen Namen] in program Zeile: 2\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(c.program), c.answer) << c.program;

  EXPECT_EQ(quiet_text_of_failure([] { Update::create_t(Tag0("LEER", Empty_t)); }), "to_Set nicht definiert");
  // A tagged tuple of named parts: no keyed collection, no key text.
  const Tabment described =
      Update::create_t(Tag0("P", Tuple_t({Tag0("A", El_tab(Int_v(Strint::one()))), Tag0("B", El_tab(String_v("x")))})));
  EXPECT_EQ(Types_print::pptbt(described.tuple()[2], true), Types_print::pptbt(Coll_t(List, Inj("KEY"), Empty_c), true));
  // create registers nothing.
  EXPECT_TRUE(Update::ram_registry().empty());
}

TEST_F(Table_ops, SchemeHelpersOfTheKeyedOperators) {
  run("kunden.tab\nload kunden.ram");
  const Update::ramstruct r = Update::tab2ramstruct("kunden.ram");
  const auto num = [](int n) { return El_tab(Int_v(Strint::strint_of_string(std::to_string(n)))); };
  EXPECT_EQ(Update::keyanz(Tuple_t({Tag0("NR", num(1)), Tag0("ORT", El_tab(Stringi_v("x")))}), r), 1);
  EXPECT_EQ(Update::keyanz(Tag0("ORT", El_tab(Stringi_v("x"))), r), 0);

  const scheme nested = Coll_s(Set, Tuple_s({Inj("NR"), Coll_s(Set, Tuple_s({Inj("BNR"), Inj("DATUM")}))}));
  EXPECT_EQ(Update::elanz_s("NR", nested), 1);
  EXPECT_EQ(Update::elanz_s("BNR", nested), 2);
  Trace::flush();
  testing::internal::CaptureStdout();
  EXPECT_EQ(Update::elanz_s("X", nested), -1);
  Trace::flush();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(quiet_text_of_failure([] { Update::elanz_s("Z", Tuple_s({Alternate_s({Inj("A"), Inj("B")})})); }),
            " | nicht erlaubt ");
  EXPECT_EQ(quiet_text_of_failure([] { Update::elanz_s("A", Coll_s(Set, Alternate_s({Inj("A"), Inj("B")}))); }),
            "el_comps_l");

  // Tagged values take the types of the dtd; other shapes stay as they are.
  const dtd d{{"TABMENT", Inj("T")}, {"NR", Inj("ZAHL")}, {"NAME", Inj("TEXT")}, {"T", Tuple_s({Inj("NR")})}};
  const Tabment given = Tuple_t({Tag0("NR", El_tab(Float_v(12.5))), Tag0("NAME", El_tab(String_v("x"))),
                                 Tag0("T", Tuple_t({Tag0("NR", El_tab(String_v("7")))}))});
  EXPECT_EQ(Types_print::pptbt(Update::to_new_ttd(given, d), true),
            Types_print::pptbt(Tuple_t({Tag0("NR", num(12)), Tag0("NAME", El_tab(String_v("x"))),
                                        Tag0("T", Tuple_t({Tag0("NR", El_tab(String_v("7")))}))}),
                               true));
  EXPECT_EQ(quiet_text_of_failure([&] { Update::to_new_ttd(Tag0("ORT", El_tab(String_v("x"))), d); }),
            "to_new_ttd");

  EXPECT_TRUE(Update::each_level_has_key(nested, {"NR", "BNR"}));
  EXPECT_FALSE(Update::each_level_has_key(nested, {"NR"}));
  EXPECT_TRUE(Update::each_level_has_key(Coll_s(List, Tuple_s({Inj("A")})), {}));
  EXPECT_EQ(Update::cnt_int(Coll_t(Set, Inj("ZAHL"), One_c(num(1)))), 1);
  EXPECT_EQ(quiet_text_of_failure([&] { Update::cnt_int(num(1)); }), "cnt_int");
  EXPECT_TRUE(Update::index2ram("kunden.RAM").empty());
}

// ----------------------------------------------------------------- insert

TEST_F(Table_ops, InsertAddsRowsToTheRegisteredTable) {
  ASSERT_EQ(run("kunden.tab\nload kunden.ram"), loaded);
  const std::string rows = literal(table_file("NR,NAME,ORT m", {"NR ! ZAHL", "NAME ! WORT", "ORT ! WORT"},
                                              "NR,NAME  ,ORT    m", {"4  Dora   Bern", "1  Ahrens Basel"}));
  EXPECT_EQ(run(rows + "insert kunden.ram"), inserted);
  // One row more, the one already stored kept once, under the tag KUNDEN.
  const std::string four =
      "<META!\nTABMENT ! KUNDEN\nKUNDEN ! NR,NAME,ORT m\nNR ! ZAHL\nNAME ! WORT\nORT ! WORT\n!META>\n"
      "NR ,NAME  ,ORT  m\n\n1   Ahrens Basel\n2   Bauer  Zürich\n3   Curie  Genf\n4   Dora   Bern";
  EXPECT_EQ(ram("kunden.ram"), four);
  // Any spelling of the name reaches the same table.
  EXPECT_EQ(run(rows + "insert Kunden.RAM"), inserted);
  EXPECT_EQ(ram("kunden.ram"), four);

  // Rows of another width change nothing.
  const std::string wide = literal(table_file("NR,NAME,ORT,PLZ m", {"NR ! ZAHL", "NAME ! WORT", "ORT ! WORT", "PLZ ! ZAHL"},
                                              "NR,NAME  ,ORT  ,PLZ  m", {"5  Emil   Genf  1200"}));
  EXPECT_EQ(quiet(wide + "insert kunden.ram"),
            "* [Fehler: Beide Kollektionen haben unterschiedliche Komponentenanzahlen] in program Zeile: 13\n");
  EXPECT_EQ(ram("kunden.ram"), four);

  // A table file's rows are tagged with its name: the union is a list of
  // the stored rows followed by the new ones.
  write_file("neu.tab", table_file("NR,NAME,ORT m", {"NR ! ZAHL", "NAME ! WORT", "ORT ! WORT"},
                                   "NR,NAME  ,ORT    m", {"1  Ahrens Basel"}));
  EXPECT_EQ(run("neu.tab\ninsert kunden.ram"), inserted);
  EXPECT_EQ(run("kunden.ram\n++1"), "\n\n5");
}

TEST_F(Table_ops, InsertIntoAListAppendsEveryRow) {
  write_file("liste.tab", table_file("NR,NAME l", {"NR ! ZAHL", "NAME ! WORT"}, "NR,NAME  l", {"2  Bauer", "1  Ahrens"}));
  run("liste.tab\nload liste.ram");
  run(literal(table_file("NR,NAME l", {"NR ! ZAHL", "NAME ! WORT"}, "NR,NAME  l", {"1  Ahrens", "3  Curie"})) +
      "insert liste.ram");
  EXPECT_EQ(run("liste.ram"), "\n\n2   Bauer\n1   Ahrens\n1   Ahrens\n3   Curie");
}

TEST_F(Table_ops, InsertRefusesNamesWithoutATable) {
  run("kunden.tab\nload kunden.ram");
  const Tabment row = Update::tab2ram("kunden.ram").tag_tbt();
  const struct {
    Tabment operand;
    std::string failure;
  } cases[]{
      {Tag0("fremd.ram", Empty_t), "fremd.ram ist keine geladene ram-Struktur"},
      {Tag0("kunden", Empty_t), "kunden ist keine ram-Struktur"},
      {Tag0("ram", Empty_t), "ram ist keine ram-Struktur"},
      {Tag0("", Empty_t), " ist keine ram-Struktur"},
      {Tag0("kunden.ram", El_tab(Int_v(Strint::one()))),
       "<name_of_tbt> must be invoked on a tagged empty tabment."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quiet_text_of_failure([&] { Update::insert_t(row, c.operand); }), c.failure) << c.failure;
  // Nothing was registered on the way, and the table is as it was.
  EXPECT_EQ(Update::ram_registry().size(), 1u);
  EXPECT_EQ(run("kunden.ram\n++1"), "\n\n3");
  EXPECT_EQ(run("kunden.tab\ninsert fremd.ram"),
            "* [Fehler: fremd.ram ist keine geladene ram-Struktur] in program Zeile: 2\n");
}

// ------------------------------------------------------- update and delete

TEST_F(Table_ops, UpdateMergesTheRowsOfTheSameKey) {
  run("kunden.tab\nload kunden.ram");
  const std::string change = literal(table_file("NR,ORT m", {"NR ! ZAHL", "ORT ! WORT"}, "NR,ORT  m", {"2  Bern", "9  Rom"}));
  // The answer is the rows in the table's columns; row 9 is not stored.
  EXPECT_EQ(run(change + "update kunden.ram"), "\n\n2   Bern\n9   Rom");
  EXPECT_EQ(run("kunden.ram"), "\n\n1   Ahrens Basel\n2   Bauer  Bern\n3   Curie  Genf");

  const std::string no_key = literal(table_file("ORT m", {"ORT ! WORT"}, "ORT  m", {"Rom"}));
  EXPECT_EQ(run(no_key + "update kunden.ram"),
            "* [Fehler: nicht jede Ebene besitzt einen Key] in program Zeile: 10\n");
  EXPECT_EQ(run("kunden.ram"), "\n\n1   Ahrens Basel\n2   Bauer  Bern\n3   Curie  Genf");
  EXPECT_EQ(run(change + "update fremd.ram"),
            "* [Fehler: fremd.ram ist keine geladene ram-Struktur] in program Zeile: 12\n");
}

TEST_F(Table_ops, UpdateOfAListAppendsAndOfABagIsRefused) {
  write_file("liste.tab", table_file("NR,NAME l", {"NR ! ZAHL", "NAME ! WORT"}, "NR,NAME  l", {"2  Bauer"}));
  write_file("bag.tab", table_file("NR,NAME b", {"NR ! ZAHL", "NAME ! WORT"}, "NR,NAME  b", {"2  Bauer"}));
  run("liste.tab\nload liste.ram");
  run("bag.tab\nload bag.ram");
  const std::string rows = literal(table_file("NR,NAME m", {"NR ! ZAHL", "NAME ! WORT"}, "NR,NAME  m", {"2  Berg"}));
  run(rows + "update liste.ram");
  EXPECT_EQ(run("liste.ram"), "\n\n2   Bauer\n2   Berg");
  EXPECT_EQ(quiet(rows + "update bag.ram"), "* [Fehler: update_tab nicht definiert] in program Zeile: 11\n");
  EXPECT_EQ(quiet(rows + "delete bag.ram"), "* [Fehler: delete_tab nicht definiert] in program Zeile: 11\n");
}

TEST_F(Table_ops, DeleteRemovesTheRowsOfTheKeys) {
  run("kunden.tab\nload kunden.ram");
  const auto keys = [](const std::vector<std::string>& nrs) {
    return literal(table_file("NR m", {"NR ! ZAHL"}, "NR m", nrs));
  };
  EXPECT_EQ(run(keys({"2"}) + "delete kunden.ram"), "\n\n2");
  EXPECT_EQ(run("kunden.ram"), "\n\n1   Ahrens Basel\n3   Curie  Genf");
  run(keys({"1", "3", "7"}) + "delete kunden.ram");
  EXPECT_EQ(run("kunden.ram\n++1"), "\n\n0");
}

TEST_F(Table_ops, DeleteReachesIntoNestedSets) {
  write_file("bestell.tab", table_file("NR,(BNR,DATUM m) m", {"NR ! ZAHL", "BNR ! ZAHL", "DATUM ! WORT"},
                                       "NR ,(BNR ,DATUM  m) m",
                                       {"1    7    Mai", "     8    Juni", "2    9    Juli"}));
  run("bestell.tab\nload bestell.ram");
  const auto keys = [](const std::vector<std::string>& rows) {
    return literal(table_file("NR,(BNR m) m", {"NR ! ZAHL", "BNR ! ZAHL"}, "NR ,(BNR m) m", rows));
  };
  // A nested key removes only that nested row.
  run(keys({"1    7"}) + "delete bestell.ram");
  EXPECT_EQ(run("bestell.ram"), "\n\n1    8    Juni\n2    9    Juli");
  // A key row without nested keys removes the whole row.
  run(keys({"2"}) + "delete bestell.ram");
  EXPECT_EQ(run("bestell.ram"), "\n\n1    8    Juni");
}

TEST_F(Table_ops, DeleteFromAListTakesPositions) {
  write_file("liste.tab", table_file("NR,NAME l", {"NR ! ZAHL", "NAME ! WORT"}, "NR,NAME  l",
                                     {"1  a", "2  b", "3  c", "4  d", "5  e"}));
  run("liste.tab\nload liste.ram");
  // The set {2 1} is walked ascending: position 2 counts after position 1
  // has gone, so the first and third rows go.
  EXPECT_EQ(run("{2 1}\ndelete liste.ram"), "\n\n1\n2");
  EXPECT_EQ(run("liste.ram"), "\n\n2   b\n4   d\n5   e");
  run("[-1]\ndelete liste.ram");
  run("[0]\ndelete liste.ram");
  run("[9]\ndelete liste.ram");
  EXPECT_EQ(run("liste.ram"), "\n\n2   b\n4   d");
  EXPECT_EQ(run("[\"x\"]\ndelete liste.ram"),
            "* [Fehler: in der Liste dürfen nur Positionsnummern vorkommen] in program Zeile: 2\n");
  EXPECT_EQ(run("liste.ram"), "\n\n2   b\n4   d");
}

TEST(Table_positions, DeletionByPositionIsRangeChecked) {
  std::vector<Tabment> l;
  for (int i = 1; i <= 5; ++i) l.push_back(El_tab(Int_v(Strint::strint_of_string(std::to_string(i)))));
  const auto show = [](const std::vector<Tabment>& v) {
    std::string r;
    for (const Tabment& t : v) r += Types_print::pptbt(t, true);
    return r;
  };
  const auto without = [&](std::vector<int> keep) {
    std::vector<Tabment> r;
    for (const int i : keep) r.push_back(l[static_cast<std::size_t>(i - 1)]);
    return show(r);
  };
  // Position 2 counts in the list that removing position 1 left.
  EXPECT_EQ(show(Update::selectl(l, {1, 2})), without({2, 4, 5}));
  EXPECT_EQ(show(Update::select1(l, -1)), without({1, 2, 3, 4}));
  EXPECT_EQ(show(Update::select1(l, -5)), without({2, 3, 4, 5}));
  for (const int64_t p : {int64_t{0}, int64_t{6}, int64_t{-6}, Velk_int::max_int, Velk_int::min_int})
    EXPECT_EQ(show(Update::select1(l, p)), show(l)) << p;

  const auto pos = [](const char* n) { return El_tab(Int_v(Strint::strint_of_string(n))); };
  EXPECT_EQ(Update::tab2int(Tag0("P", pos("3"))), 3);
  EXPECT_EQ(Update::tab2int(pos("123456789012345678901234567890")), Velk_int::max_int);
  EXPECT_EQ(Update::tab2int(pos("-123456789012345678901234567890")), Velk_int::min_int);
  EXPECT_EQ(quiet_text_of_failure([] { Update::tab2int(El_tab(String_v("1"))); }),
            "in der Liste dürfen nur Positionsnummern vorkommen");
  EXPECT_TRUE(Update::empty_list({}));
  EXPECT_FALSE(Update::empty_list({Coll_t(Set, Inj("ZAHL"), One_c(pos("1"))), pos("2")}));
  EXPECT_EQ(quiet_text_of_failure([&] { Update::empty_list({pos("1")}); }), "empty_list nicht definiert");
}

// ------------------------------------------------------------------- save

TEST_F(Table_ops, SaveWritesTheFormOfTheExtension) {
  // The answer of a program ending in save is empty.
  EXPECT_EQ(run("kunden.tab\nsave Kunden.ment"), Runvelk::empty_result_text);
  const std::string ment = read_file("kunden.ment");
  EXPECT_EQ(ment.substr(0, ment.find("<NR>")),
            "<META!\nTABMENT ! TABM\nTABM ! NR,NAME,ORT m\nNR ! ZAHL\nNAME ! WORT\nORT ! WORT\n!META>\n<TABM>\n  ");
  // The declarations name the document's root element, so the file is valid.
  run("kunden.tab\nsave Kunden.xml");
  const std::string xml = read_file("kunden.xml");
  EXPECT_EQ(xml.substr(0, xml.find("<NR>")),
            "<!DOCTYPE TABM [<!ELEMENT TABM (NR,NAME,ORT)*>\n<!ELEMENT NR (#PCDATA)>\n"
            "<!ELEMENT NAME (#PCDATA)>\n<!ELEMENT ORT (#PCDATA)>\n]>\n<TABM>\n  ");
  run("kunden.tab\nsave kunden.hsq");
  EXPECT_EQ(read_file("kunden.hsq"), "NR,NAME,ORT m\n1 Ahrens Basel \n2 Bauer Zürich \n3 Curie Genf ");
  // "tab" writes a table file: the META block and the aligned rows.
  run("kunden.tab\nsave kopie.tab");
  EXPECT_EQ(read_file("kopie.tab"),
            "<META!\nTABMENT ! NR,NAME,ORT m\nNR ! ZAHL\nNAME ! WORT\nORT ! WORT\n!META>\n"
            "NR ,NAME  ,ORT  m\n\n1   Ahrens Basel\n2   Bauer  Zürich\n3   Curie  Genf\n");
  // Every form reads back with the same rows.
  for (const char* file : {"kopie.tab", "kunden.ment", "kunden.xml", "kunden.hsq"})
    EXPECT_EQ(quiet(std::string(file) + "\ngib NR, NAME, ORT m"),
              "\n\n1   Ahrens Basel\n2   Bauer  Zürich\n3   Curie  Genf")
        << file;
}

TEST_F(Table_ops, SaveRefusesBadNamesAndHonoursTheLock) {
  const Tabment data = Tag0("K", Coll_t(Set, Inj("ZAHL"), One_c(El_tab(Int_v(Strint::one())))));
  const auto save = [&](const std::string& name) {
    return quiet_text_of_failure([&] { Update::save_t(data, Tag0(name, Empty_t)); });
  };
  // Every refusal names the file (lower-cased, as it would be written) and
  // its cause.
  const auto refused = [](const std::string& file, const std::string& why) {
    return "Die Datei " + file + " wird nicht geschrieben: " + why;
  };
  const auto no_ending = [&](const std::string& file, const std::string& ext) {
    return refused(file, "Dateinamensendung noch nicht implementiert: die Endung \"" + ext +
                             "\" ist keine, unter der save schreibt (.tab, .ment, .xml, .hsq, in kleinen Buchstaben)");
  };
  const std::string outside = "<Update.save_t> Falscher Dateiname: der Name nennt keine Datei im Arbeitsverzeichnis "
                              "(er beginnt mit \"/\", \"./\" oder einem Laufwerk, oder er enthaelt \"..\", \"\\\" "
                              "oder NUL)";
  const struct {
    std::string name;
    std::string failure;
  } cases[]{
      {"kunden", "Dateiname muss einen Punkt enthalten"},
      {"kunden.MENT", no_ending("kunden.ment", "MENT")},
      {"kunden.tabh", no_ending("kunden.tabh", "tabh")},
      {"kunden.csv", no_ending("kunden.csv", "csv")},
      {"workdir.txt", no_ending("workdir.txt", "txt")},
      {"a.b.ment", no_ending("a.b.ment", "b.ment")},
      {"../x.tab", no_ending("../x.tab", "./x.tab")},  // the first dot starts the ending
      {"/tmp/x.tab", refused("/tmp/x.tab", outside)},
      {"sub/../../x.tab", no_ending("sub/../../x.tab", "./../x.tab")},
      {"aus/x.tab", refused("aus/x.tab", "<Update.save_t> Falscher Dateiname (aus/x.tab: leads outside the "
                                         "working directory)")},  // a link out of the directory
      {"fehlt/x.tab", refused("fehlt/x.tab", "<Update.save_t> Falscher Dateiname (fehlt/x.tab: No such file or "
                                             "directory)")},
      {"x\\y.tab", refused("x\\y.tab", outside)},
      {std::string("x\0y.tab", 7), refused("x?y.tab", outside)},
      {"KUNDEN.TAB", no_ending("kunden.tab", "TAB")},
      // A folder of that name.
      {"ordner.tab", refused("ordner.tab", "<Update.save_t> Falscher Dateiname (ordner.tab: Is a directory)")},
  };
  fs::create_directory("ordner.tab");
  fs::create_directory_symlink(dir_.parent_path(), "aus");
  for (const auto& c : cases) EXPECT_EQ(save(c.name), c.failure) << c.name;
  fs::remove("aus");
  fs::remove("ordner.tab");
  EXPECT_FALSE(fs::exists(dir_.parent_path() / "x.tab"));

  // The name is lower-cased: Kunden.tab replaces kunden.tab.
  EXPECT_EQ(save("Kunden.tab"), "no failure");
  EXPECT_NE(read_file("kunden.tab"), kunden);
  write_file("kunden.tab", kunden);

  // While save_lock.txt exists nothing is written.
  write_file("save_lock.txt", "");
  EXPECT_EQ(save("kunden.tab"), "saving files is disabled on this server");
  EXPECT_EQ(save("neu.xml"), "saving files is disabled on this server");
  EXPECT_EQ(read_file("kunden.tab"), kunden);
  EXPECT_FALSE(fs::exists("neu.xml"));
  fs::remove("save_lock.txt");

  // Data with an alternative has no sequence form; no file is left behind.
  const Tabment alt = Alternate_t({Inj("ZAHL"), Inj("TEXT")}, El_tab(Int_v(Strint::one())));
  EXPECT_EQ(quiet_text_of_failure([&] { Update::save_t(alt, Tag0("alt.hsq", Empty_t)); }).rfind(
                "Die Datei alt.hsq wird nicht geschrieben: Tabment enthaelt | Symbol: die Form hsq kann die Alternativen (ZAHL|TEXT)", 0),
            0);
  EXPECT_FALSE(fs::exists("alt.hsq"));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(".")) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"kunden.tab"});
}

TEST_F(Table_ops, SaveRefusesWhatWouldNotReadBackNamingTheFile) {
  // Refused before anything is written, naming the file, the form and the
  // part or cell it cannot carry.
  std::string wide = "<JSON!\n[{";
  for (int k = 0; k < 1000; ++k) wide += (k > 0 ? ", \"C" : "\"C") + std::to_string(k) + "\": 1";
  wide += "}]\n!JSON>";
  const char* const structure_in_value = "<JSON!\n[{\"AF\": 1}, {\"AF\": [1, 2]}]\n!JSON>";
  const struct {
    std::string data;
    const char* file;
    const char* refusal;
  } cases[]{
      {"[[1 2] [3] []]", "a.tab",
       "Die Datei a.tab wird nicht geschrieben: Die Form tab kann keine Kollektion von einer Kollektion tragen: MIX l"},
      {"[[1 2] [3] []]", "a.hsq",
       "Die Datei a.hsq wird nicht geschrieben: Die Form hsq kann die Kollektion MIX l (Elemente verschiedener "
       "Gestalt) nicht tragen"},
      {"[[1 2] [3]]", "b.tab",
       "Die Datei b.tab wird nicht geschrieben: Die Form tab kann keine Kollektion von einer Kollektion tragen: ZAHLl l"},
      {"[1 2.5 -3]", "c.tab",
       "Die Datei c.tab wird nicht geschrieben: Die Form tab kann den Wert 1 (ZAHL) der Zelle PZAHL nicht tragen: "
       "gelesen wird er als PZAHL"},
      // A tag that a program named like a type would read back as the type.
      {"((1 tag0 Y), (5 tag0 X)) rename Y ! TEXT", "d.hsq",
       "Die Datei d.hsq wird nicht geschrieben: Die Form hsq kann den Namen \"TEXT\" nicht tragen: er ist der Name "
       "eines Typs, als den ihn das Lesen nimmt (Regel TEXT ! ZAHL)"},
      {"<JSON!\n[\"a\\nb\"]\n!JSON>", "e.tab",
       "Die Datei e.tab wird nicht geschrieben: Der Text der Zelle WORT enthaelt einen Zeilenumbruch, was die Form "
       "tab nicht tragen kann: \"a\\nb\""},
      {wide, "f.tab",
       "Die Datei f.tab wird nicht geschrieben: Tabelle hat mehr als 999 Spalten (Spalte 1000: C999), mehr als die "
       "Form tab tragen kann"},
      // A name that tags a value at one place and a structure at another.
      {structure_in_value, "g.ment",
       "Die Datei g.ment wird nicht geschrieben: Die Form ment kann die Zelle AF (Kollektion ZAHLl; Regel AF ! MIXE) "
       "nicht tragen"},
      {structure_in_value, "g.xml",
       "Die Datei g.xml wird nicht geschrieben: Die Form xml kann die Zelle AF (Kollektion ZAHLl; Regel AF ! MIXE) "
       "nicht tragen"},
  };
  for (const auto& c : cases) {
    // The program's last line is the save.
    const std::string program = c.data + "\nsave " + c.file;
    const auto lines = std::count(program.begin(), program.end(), '\n') + 1;
    EXPECT_EQ(quiet(program), std::string("* [Fehler: ") + c.refusal + "] in program Zeile: " +
                                  std::to_string(lines) + "\n")
        << c.data.substr(0, 60);
    EXPECT_FALSE(fs::exists(c.file)) << c.file;
  }
}

TEST_F(Table_ops, SavesReadBackEqualOrAreRefusedBeforeWriting) {
  // Tables of files that other programs wrote, saved in every form a
  // program saves: each file reads back as the table it was written from,
  // or the save is refused before writing, naming the file and the cause
  // (a writer's refusal, or what the text written reads back as).
  write_file("ctl.csv", "A,B\nx\003y,1\n");                           // a control character in a cell
  write_file("alt.tab", "A,(B|C) l\n1    x\n2  y x\n3\n");           // a row of neither alternative
  write_file("teils.json", "[{\"a\": \"x\", \"j\": [\"p\", \"q\"]}, {\"a\": \"y\"}]");  // a list some records leave out
  write_file("lang.json", "[{\"" + std::string(50001, 'k') + "\": 1}]");  // a name of 50,001 characters
  write_file("kaputt.txt", "x\xFFy\n");                               // bytes that are no UTF-8
  const struct {
    const char* data;
    const char* always_refused;  // the forms that cannot carry it
  } cases[] = {
      {"ctl.csv", "xml ment"}, {"alt.tab", ""}, {"teils.json", ""}, {"lang.json", ""}, {"kaputt.txt", "tab hsq xml ment"},
      {"\"x\xFFy\"", "tab hsq xml ment"},
  };
  for (const auto& c : cases) {
    Trace::flush();
    testing::internal::CaptureStdout();
    const Tabment data = Runvelk::run_public(std::nullopt, Velk_parser::parse_string(std::string(c.data) + "\n"), Empty_t);
    Trace::flush();
    testing::internal::GetCapturedStdout();
    for (const char* form : {"tab", "hsq", "xml", "ment"}) {
      const std::string file = std::string("o.") + form;
      const std::string where = std::string(c.data).substr(0, 20) + " as " + file;
      fs::remove(file);
      const std::string answer = quiet(std::string(c.data) + "\nsave " + file);
      if (answer != Runvelk::empty_result_text) {
        EXPECT_EQ(answer.rfind("* [Fehler: Die Datei " + file + " wird nicht geschrieben: ", 0), 0u) << where << answer;
        EXPECT_FALSE(fs::exists(file)) << where;
        continue;
      }
      EXPECT_EQ(std::string(c.always_refused).find(form), std::string::npos) << where << " was written";
      const Formats::format& f = *Formats::find(form);
      Trace::flush();
      testing::internal::CaptureStdout();
      const std::string back = test_builders::result_or_failure([&] {
        const std::optional<std::string> d =
            Read_back::difference(data, Expression::load_file_by_name(file), f.files_keep_kinds);
        return d ? *d : std::string("equal");
      });
      Trace::flush();
      testing::internal::GetCapturedStdout();
      EXPECT_EQ(back, "equal") << where;
    }
  }
}

TEST_F(Table_ops, LargeSaveRefusedHalfWayLeavesTheOlderFile) {
  // A large .hsq is written while it is made; a text with a line end in
  // its last row is refused after the first rows went to the disk, and the
  // older file stays as it was, with nothing else left behind.
  run("kunden.tab\nsave kunden.hsq");
  const std::string before = read_file("kunden.hsq");
  const scheme kt = Tuple_s({Inj("K"), Inj("T")});
  const Tabment key = El_tab(Stringi_v("k"));
  std::vector<Tabment> rows;
  const int n = 100000;
  for (int i = 0; i < n; ++i)
    rows.push_back(Tuple_t({Tag0("K", key), Tag0("T", El_tab(String_v(i + 1 < n ? "a b" : "x\ny")))}));
  const Tabment data = Coll_t(List, kt, List_c(clist{n, std::move(rows)}));
  EXPECT_EQ(quiet_text_of_failure([&] { Update::save_t(data, Tag0("kunden.hsq", Empty_t)); }),
            "Die Datei kunden.hsq wird nicht geschrieben: Der Text der Zelle T enthaelt einen Zeilenumbruch, den die "
            "Form hsq nicht tragen kann: \"x\\ny\"");
  EXPECT_EQ(read_file("kunden.hsq"), before);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(".")) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"kunden.hsq", "kunden.tab"}));
}

TEST_F(Table_ops, SingleValuesSavedAsTabReadBackAsThemselves) {
  const auto constructors = [](const std::string& program) {
    Trace::flush();
    testing::internal::CaptureStdout();
    std::string answer = Runvelk::run_string("ocaml", 100, "no", program + "\n");
    Trace::flush();
    testing::internal::GetCapturedStdout();
    return answer;
  };
  for (const char* v : {"5", "\"ab\"", "2.5"}) {
    run(std::string(v) + "\nsave eins.tab");
    EXPECT_EQ(constructors("eins.tab"), constructors("(" + std::string(v) + ") tag0 EINS")) << v;
  }
  // A file that earlier versions wrote of a list of one value reads as before.
  write_file("liste.tab", "<META!\nTABMENT ! ZAHLl\n!META>\nZAHLl\n\n5\n");
  EXPECT_EQ(constructors("liste.tab"), constructors("[5] tag0 LISTE"));
}

}  // namespace
