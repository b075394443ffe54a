// The wiki corpus end to end inside the process: the start-up load of the
// fixture corpus (two sources, index files with good and broken lines, a
// missing and a refused page file, a page the lexer rejects) with its error,
// missing and timing lists, the WIKI table, the index and content tables
// after their init, the RAM objects, a start without "wiki.txt", and the
// page tabments and word tables on small inputs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../scratch_dir.hpp"
#include "core/stroke/stroke.hpp"
#include "core/tab_oper/oper_init.hpp"
#include "core/types/types_print.hpp"
#include "core/types/contents.hpp"
#include "core/value/value_text.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/util.hpp"
#include "wiki/wiki.hpp"
#include "wiki/wiki_detail.hpp"
#include "wiki/wiki_keywords.hpp"

namespace {

namespace fs = std::filesystem;
using Types::Tabment;
using Types::tbt_kind;
using strings = std::vector<std::string>;

// A short text of a Tabment: values as their text, tags as NAME:content,
// tuples in parentheses, collections in braces (in iteration order).
std::string brief(const Tabment& t) {
  switch (t.kind()) {
    case tbt_kind::Empty_t:
      return "E";
    case tbt_kind::El_tab:
      return Value_util::string_of_value(t.el());
    case tbt_kind::Tag0:
      return t.tag_name() + ":" + brief(t.tag_tbt());
    case tbt_kind::Alternate_t:
      return "<" + brief(t.alt_tbt()) + ">";
    case tbt_kind::Tuple_t:
    case tbt_kind::Coll_t: {
      const bool tup = t.kind() == tbt_kind::Tuple_t;
      const std::vector<Tabment> parts =
          tup ? t.tuple().vec() : Types_util::tabc_to_array(t.coll_contents());
      std::string r = tup ? "(" : "{";
      for (std::size_t i = 0; i < parts.size(); ++i) r += (i > 0 ? ", " : "") + brief(parts[i]);
      return r + (tup ? ")" : "}");
    }
  }
  return "?";
}

// The elements of a collection, or of a tag over one.
std::vector<Tabment> elements(const Tabment& t) {
  const Tabment& c = t.kind() == tbt_kind::Tag0 ? t.tag_tbt() : t;
  return Types_util::tabc_to_array(c.coll_contents());
}

// Runs the tests of this file in a temporary directory and initialises the
// units the load needs once.
class Corpus : public test_builders::In_scratch_dir {
 protected:
  static void SetUpTestSuite() {
    Util::init();
    Velk_int::init();
    Tab_oper::init();
  }
};

TEST_F(Corpus, FixtureLoad) {
  fs::copy(WIKI_FIXTURE_DIR, dir_, fs::copy_options::recursive);
  Wiki::init();
  ASSERT_TRUE(Wiki::wiki_loaded());

  // Every problem as one message, newest first: the wiki.txt line of three
  // fields twice (the sources are walked twice), the refused directory, the
  // broken index line, the missing and the refused page file, the page
  // that the lexer rejects.
  const strings errors{
      "{read_main} Unexpected symbol (missing {{): }}",
      "{parse_wiki_pg}[wiki]<Syntax error> (Stray:1:29):}}",
      "{read_wikiblob}[wiki]<Sys.Error> src2/../p1.txt: not a name inside the start directory "
      "(absolute, or with \"..\")",
      "{read_wikiblob}[wiki]<Sys.Error> src1/missing.txt: No such file or directory",
      "{read_wikiblob_infos}[wiki]<Sys.Error> /etc/idx.csv: not a name inside the start directory "
      "(absolute, or with \"..\")",
      "{read_wikiblob_infos}[wiki]<Warning> Incorrectly formatted line in wikiblob-index-file "
      "'src1/idx.csv':\"short;line\".",
      "{read_wikiblob_srcs}[wiki]<Warning> Incorrectly formatted line in wikiconfig-file "
      "'wiki.txt':\"bad;line;three\".",
      "{read_wikiblob_srcs}[wiki]<Warning> Incorrectly formatted line in wikiconfig-file "
      "'wiki.txt':\"bad;line;three\"."};
  EXPECT_EQ(Wiki::wiki_exceptions(), errors);
  EXPECT_EQ(brief(Wiki::open_ram("missing.ram")),
            "FEHLENDE_WIKIBLOBS:{WIKIBLOB:TEST, WIKIBLOB:Escape, WIKIBLOB:Verloren}");
  const std::vector<Tabment> fails = elements(Wiki::open_ram("error.ram"));
  ASSERT_EQ(fails.size(), errors.size() + 1);
  EXPECT_EQ(brief(fails[0]), "EXCEPTION:TEST");
  EXPECT_EQ(brief(fails[1]), "EXCEPTION:" + errors[0]);

  // The pages in the order of their titles; the rejected page stands as the
  // empty page.
  const std::vector<Tabment> pages = elements(Wiki::open_ram("wiki.ram"));
  strings titles;
  for (const Tabment& p : pages) titles.push_back(brief(p.tuple()[0]));
  EXPECT_EQ(titles, (strings{"TITEL:Berlin_Mitte", "TITEL:München", "TITEL:Paris", "TITEL:Rom",
                             "TITEL:Stray"}));
  const Tabment& mitte = pages[0];
  strings sections;
  for (const Tabment& s : elements(mitte.tuple()[1]))
    sections.push_back(brief(s.tuple()[0]) + " " + brief(s.tuple()[1]));
  EXPECT_EQ(sections, (strings{"ANR:0 ATITEL:Einleitung", "ANR:1 ATITEL:Geschichte",
                               "ANR:1.1 ATITEL:Mittelalter", "ANR:2 ATITEL:Literatur",
                               "ANR:2.1 ATITEL:list_element", "ANR:2.2 ATITEL:list_element",
                               "ANR:3 ATITEL:Weblinks"}));
  EXPECT_EQ(brief(elements(mitte.tuple()[1])[0].tuple()[2]),
            "INHALT:'''Mitte''' ist ein Bezirk von Berlin[[Ref]]. Die Fläche ist[[Math]]  groß.");
  EXPECT_EQ(
      brief(mitte.tuple()[2]),
      "META:({KATEGORIE:Bezirk von Berlin, KATEGORIE:Ort}, {DATEI:Mitte.png|mini|Karte von Mitte}, "
      "{WIKILINK:(WTITEL:Berlin, WATITEL:Bezirke), WIKILINK:(WTITEL:Bezirk, WATITEL:), "
      "WIKILINK:(WTITEL:Mitte, WATITEL:)})");
  EXPECT_EQ(brief(mitte.tuple()[3]), "INFOBOX:Ort");
  EXPECT_EQ(brief(mitte.tuple()[4]),
            "INFO:(INFOBOX_TYP:Ort, NAME:Berlin-Mitte, EINWOHNER:[[Ref]] 100000)");
  EXPECT_EQ(brief(pages[4]),
            "(TITEL:Stray, ABSCHNITTE:{(ANR:0, ATITEL:Einleitung, INHALT:)}, META:({}, {}, {}), "
            "INFOBOX:leer, INFO:(INFOBOX_TYP:leer))");
  // A page file with CRLF line ends and a no-break space entity.
  EXPECT_EQ(brief(elements(pages[2].tuple()[1])[1].tuple()[2]),
            "INHALT:An der Seine&#160;gelegen.");

  // The steps of the load in the timing totals: each label goes to the
  // front when first recorded, and the whole load ends last.
  strings labels;
  for (const Tabment& e : elements(Wiki::open_ram("time.ram")))
    labels.push_back(brief(e.tuple()[0]));
  const strings load{"LABEL:loadwiki",    "LABEL:sort_wiki_set", "LABEL:build_wiki_list",
                     "LABEL:parse blobs", "LABEL:read blobs",    "LABEL:read info"};
  auto it = labels.begin();
  for (const std::string& l : load) {
    it = std::find(it, labels.end(), l);
    EXPECT_NE(it, labels.end()) << l;
  }

  // The tables before and after their init.
  EXPECT_EQ(brief(Wiki::open_ram("index1.ram")), "{}");
  EXPECT_EQ(Types_print::ppscheme(Wiki::open_ram("content1.ram").coll_scheme()),
            Types_print::ppscheme(Wiki::cnt2_scheme()));
  EXPECT_EQ(brief(Wiki::init_ram("index1.ram")), "Tabment initialized.");
  const Tabment index1 = Wiki::open_ram("index1.ram");
  ASSERT_EQ(index1.kind(), tbt_kind::Tag0);
  EXPECT_EQ(index1.tag_name(), "INDEX");
  strings idx;
  for (const Tabment& e : elements(index1)) idx.push_back(brief(e));
  EXPECT_EQ(idx.size(), 17u);
  EXPECT_EQ(idx[0],
            "(WERT:berlin, {(ATTRIBUT:KATEGORIE, {TITEL:Berlin_Mitte}), (ATTRIBUT:WTITEL, "
            "{TITEL:Berlin_Mitte})})");
  EXPECT_NE(std::find(idx.begin(), idx.end(),
                      "(WERT:lage, {(ATTRIBUT:ATITEL, {TITEL:Paris, TITEL:Rom}), "
                      "(ATTRIBUT:WATITEL, {TITEL:Rom})})"),
            idx.end());
  Wiki::init_ram("index2.ram");
  EXPECT_EQ(brief(elements(Wiki::open_ram("index2.ram"))[0]),
            "(berlin, {(KATEGORIE, {Berlin_Mitte}), (WTITEL, {Berlin_Mitte})})");
  Wiki::init_ram("content1.ram");
  const Tabment content1 = Wiki::open_ram("content1.ram");
  EXPECT_EQ(content1.tag_name(), "INHALT");
  strings cnt;
  for (const Tabment& e : elements(content1)) cnt.push_back(brief(e));
  EXPECT_NE(
      std::find(cnt.begin(), cnt.end(), "(WERT:die, {TITEL:Berlin_Mitte, TITEL:Paris, TITEL:Rom})"),
      cnt.end());
  // Words of section titles, categories and links stay out of the content
  // tables.
  EXPECT_EQ(std::find(cnt.begin(), cnt.end(), "(WERT:mittelalter, {TITEL:Berlin_Mitte})"),
            cnt.end());
  // A second build gives the same table.
  Wiki::init_ram("content1.ram");
  EXPECT_EQ(brief(Wiki::open_ram("content1.ram")), brief(content1));
  Wiki::init_ram("content2.ram");
  EXPECT_EQ(elements(Wiki::open_ram("content2.ram")).size(), cnt.size());
  // index.ram: the content-list index stays empty.
  Wiki::init_ram("index.ram");
  EXPECT_EQ(brief(Wiki::open_ram("index.ram")), "INDEX:{}");

  // Names that are not RAM objects.
  EXPECT_EQ(brief(Wiki::init_ram("wiki.ram")),
            "Warning: Unknown identifier. No RAM-Obj initialized.");
  EXPECT_EQ(Wiki::wiki_exceptions().front(),
            "Warning: Unknown identifier. No RAM-Obj initialized.");
  EXPECT_EQ(brief(Wiki::open_ram("Wiki.ram")), "The requested RAM object is not available.");
}

TEST_F(Corpus, StartWithoutWikiTxt) {
  Wiki::init();
  EXPECT_FALSE(Wiki::wiki_loaded());
  EXPECT_EQ(Wiki::open_ram("wiki.ram").kind(), tbt_kind::Empty_t);
  EXPECT_EQ(brief(Wiki::open_ram("error.ram")),
            "{EXCEPTION:TEST, EXCEPTION:{read_wikiblob_srcs}[wiki]<Sys.Error>wiki.txt: No such "
            "file or directory}");
  EXPECT_EQ(brief(Wiki::open_ram("missing.ram")), "FEHLENDE_WIKIBLOBS:{WIKIBLOB:TEST}");
  EXPECT_EQ(brief(Wiki::init_ram("index.ram")), "Tabment initialized.");
  EXPECT_EQ(Wiki::wiki_exceptions().front(),
            "The RAM-Object wiki.ram has not been initialized.\nSkipped loading index.ram.");
  const Tabment idx = Wiki::open_ram("index.ram");
  ASSERT_EQ(idx.kind(), tbt_kind::Coll_t);
  EXPECT_EQ(Types_print::ppscheme(idx.coll_scheme()), Types_print::ppscheme(Wiki::idx_scheme()));
  EXPECT_EQ(Types_print::ppscheme(Wiki::open_ram("index2.ram").coll_scheme()),
            Types_print::ppscheme(Wiki::idx2_scheme()));
}

// A generated corpus of `pages` pages of some 40 KB each (sections, words
// and links) in one source.
void write_large_corpus(const fs::path& dir, int pages) {
  fs::create_directories(dir / "src");
  std::ofstream(dir / "wiki.txt") << "src\n";
  std::ofstream idx(dir / "src" / "idx.csv");
  idx << "file;title;id\n";
  for (int i = 0; i < pages; ++i) {
    idx << "p" << i << ".txt;Seite " << i << ";" << i << "\n";
    std::ofstream page(dir / "src" / ("p" + std::to_string(i) + ".txt"));
    for (int s = 0; s < 40; ++s) {
      page << "== Abschnitt " << s << " ==\n";
      for (int w = 0; w < 150; ++w) page << (w % 10 == 0 ? "[[Ziel" + std::to_string(w) + "]] " : "wort ");
      page << "\n";
    }
  }
}

// A program asked right after the load has reported its outcome sees that
// outcome, never "still loading": the tables (or their absence) are in
// place before the report, the clean-up comes after it. Before it, every
// object the load fills says that it is still loading, the lists of
// missing pages and of problems too (they would answer a part of their
// content otherwise); the timing totals answer as ever.
TEST_F(Corpus, TheOutcomeIsInPlaceWhenTheLoadReportsIt) {
  const auto still_loading = [](const std::string& name = "wiki.ram") {
    try {
      Wiki::open_keyword(name);
    } catch (const Velk::Fehler& e) {
      return e.text().find("still loading") != std::string::npos;
    }
    return false;
  };
  const strings filled{"wiki.ram", "index1.ram", "content2.ram", "missing.ram", "error.ram"};
  struct case_ {
    bool fits;
    int64_t budget;
  };
  for (const case_ c : {case_{true, int64_t{1} << 30}, case_{false, int64_t{1} << 20}}) {
    SCOPED_TRACE(c.fits);
    const fs::path d = dir_ / (c.fits ? "fits" : "large");
    if (c.fits)
      fs::copy(WIKI_FIXTURE_DIR, d, fs::copy_options::recursive);
    else
      write_large_corpus(d, 200);
    fs::current_path(d);
    Wiki::init_for_server();
    ASSERT_TRUE(Wiki::loading());
    for (const std::string& name : filled) EXPECT_TRUE(still_loading(name)) << name;
    EXPECT_FALSE(still_loading("time.ram"));
    Wiki::detail::load_under_budget(c.budget);
    EXPECT_FALSE(Wiki::loading());
    for (const std::string& name : filled) EXPECT_FALSE(still_loading(name)) << name;
    EXPECT_EQ(Wiki::wiki_loaded(), c.fits);
    const std::string failure = "{load_wiki}[wiki]<Failure> the corpus does not fit into the memory "
                                "budget of 1 MB (VELK_RUN_MEMORY_MB): it is not loaded";
    if (c.fits) {
      EXPECT_EQ(elements(Wiki::open_keyword("wiki.ram")).size(), 5u);
      EXPECT_EQ(brief(Wiki::open_keyword("missing.ram")),
                "FEHLENDE_WIKIBLOBS:{WIKIBLOB:TEST, WIKIBLOB:Escape, WIKIBLOB:Verloren}");
      EXPECT_NE(brief(Wiki::open_ram("time.ram")).find("LABEL:loadwiki"), std::string::npos);
    } else {
      EXPECT_EQ(Wiki::open_keyword("wiki.ram").kind(), tbt_kind::Empty_t);
      EXPECT_EQ(Wiki::wiki_exceptions().front(), failure);
      EXPECT_EQ(brief(elements(Wiki::open_keyword("error.ram"))[1]), "EXCEPTION:" + failure);
    }
  }
}

// Index files: the first well-formed line is the header, also when a
// broken line stands before it; a title may hold ";" (the last field is
// not used); a page file listed twice is read twice; the pages of a source come
// in the reverse order of its lines, the sources in their order.
TEST_F(Corpus, IndexLinesAndPageOrder) {
  write("a/idx.csv", "kurz\nkopf;zeile;0\nx.txt;Eins;1\ny.txt;Zwei;Drei;2\nx.txt;Nochmal;3\n");
  const std::size_t reported = Wiki::wiki_exceptions().size();
  std::vector<Wiki::index_entry> entries = Wiki::read_wikiblob_infos("a/idx.csv");
  strings seen;
  for (const auto& e : entries) seen.push_back(e.blob + ">" + e.title);
  EXPECT_EQ(seen, (strings{"x.txt>Eins", "y.txt>Zwei;Drei", "x.txt>Nochmal"}));
  ASSERT_EQ(Wiki::wiki_exceptions().size(), reported + 1);
  EXPECT_EQ(Wiki::wiki_exceptions().front(),
            "{read_wikiblob_infos}[wiki]<Warning> Incorrectly formatted line in "
            "wikiblob-index-file 'a/idx.csv':\"kurz\".");
  write("a/x.txt", "eins");
  write("a/y.txt", "zwei");
  write("b/idx.csv", "kopf;zeile;0\n");
  write("c/idx.csv", "kopf;zeile;0\nz.txt;Z;1\n");
  write("c/z.txt", "z");
  write("wiki.txt", "a\nb\nc\n");
  Wiki::init();
  // The page set is ordered by title; the list before it keeps the order
  // of reading, seen here through the pages as parsed.
  const auto infos = Wiki::read_all_wikiblob_infos(Wiki::wikiblob_srcs());
  strings order;
  for (const auto& p : Wiki::read_all_wikiblobs(infos)) order.push_back(p.title + ":" + p.text);
  EXPECT_EQ(order, (strings{"Nochmal:eins", "Zwei;Drei:zwei", "Eins:eins", "Z:z"}));
  EXPECT_EQ(elements(Wiki::open_ram("wiki.ram")).size(), 4u);
}

// Names of the corpus files that lead out of the start directory (a
// source with "..", a page named absolutely, a page file that is a link to
// a file outside) or name no regular file are refused one by one: each is
// reported, its title goes to the missing list, the other pages load.
TEST_F(Corpus, NamesLeadingOutAreRefused) {
  const fs::path outside = dir_.parent_path() / (dir_.filename().string() + "-outside.txt");
  std::ofstream(outside) << "geheim\n";
  write("wiki.txt", "s\n../" + dir_.filename().string() + "/s\n");
  write("s/idx.csv",
        "file;title;x\nok.txt;Gut;1\nlink.txt;Link;2\n/etc/hostname;Absolut;3\nsub;Ordner;4\n");
  write("s/ok.txt", "Text.\n");
  write("s/sub/x.txt", "");
  fs::create_symlink(outside, dir_ / "s" / "link.txt");
  Wiki::init();
  fs::remove(outside);
  ASSERT_TRUE(Wiki::wiki_loaded());
  strings titles;
  for (const Tabment& p : elements(Wiki::open_ram("wiki.ram")))
    titles.push_back(brief(p.tuple()[0]));
  EXPECT_EQ(titles, strings{"TITEL:Gut"});
  EXPECT_EQ(Wiki::missing_wikiblobs(), (strings{"Ordner", "Absolut", "Link"}));
  const strings errors = Wiki::wiki_exceptions();
  ASSERT_EQ(errors.size(), 4u);
  // the texts end in the operating system's reason, so only their starts are fixed
  for (const std::string& e : errors) EXPECT_EQ(e.find("geheim"), std::string::npos) << e;
  EXPECT_EQ(errors[0].rfind("{read_wikiblob}[wiki]<Sys.Error> s/sub: ", 0), 0u) << errors[0];
  EXPECT_EQ(errors[1].rfind("{read_wikiblob}[wiki]<Sys.Error> s//etc/hostname: ", 0), 0u)
      << errors[1];
  EXPECT_EQ(errors[2].rfind("{read_wikiblob}[wiki]<Sys.Error> s/link.txt: ", 0), 0u) << errors[2];
  EXPECT_EQ(errors[3].rfind("{read_wikiblob_infos}[wiki]<Sys.Error> ../", 0), 0u) << errors[3];
}

// The words of the indexed texts: cut at blanks, line feeds and full stops,
// ASCII letters in lower case, each (word, attribute, title) once.
TEST_F(Corpus, IndexWords) {
  write("wiki.txt", "c;pages.csv\n");
  write("c/pages.csv", "file;title;x\nrom.txt;Rom;1\nparis.txt;Paris;2\n");
  write("c/rom.txt", "Intro\n== Die Stadt Rom. Rom liegt ==\nx\n[[Kategorie:Berlin, Paris]]\n");
  write("c/paris.txt", "== a..b ==\n== \xC3\x84RGER ==\n");
  Wiki::init();
  Wiki::init_ram("index1.ram");
  strings words;
  for (const Tabment& e : elements(Wiki::open_ram("index1.ram"))) words.push_back(brief(e));
  EXPECT_EQ(words, (strings{"(WERT:a, {(ATTRIBUT:ATITEL, {TITEL:Paris})})",
                            "(WERT:b, {(ATTRIBUT:ATITEL, {TITEL:Paris})})",
                            "(WERT:berlin,, {(ATTRIBUT:KATEGORIE, {TITEL:Rom})})",
                            "(WERT:die, {(ATTRIBUT:ATITEL, {TITEL:Rom})})",
                            "(WERT:einleitung, {(ATTRIBUT:ATITEL, {TITEL:Paris, TITEL:Rom})})",
                            "(WERT:liegt, {(ATTRIBUT:ATITEL, {TITEL:Rom})})",
                            "(WERT:paris, {(ATTRIBUT:KATEGORIE, {TITEL:Rom})})",
                            "(WERT:rom, {(ATTRIBUT:ATITEL, {TITEL:Rom})})",
                            "(WERT:stadt, {(ATTRIBUT:ATITEL, {TITEL:Rom})})",
                            "(WERT:\xC3\x84rger, {(ATTRIBUT:ATITEL, {TITEL:Paris})})"}));
  Wiki::init_ram("content2.ram");
  EXPECT_EQ(brief(Wiki::open_ram("content2.ram")), "INHALT:{(intro, {Rom}), (x, {Rom})}");
}

// ------------------------------------------------------------ page parts

TEST(PageTabments, Entries) {
  Wiki::page_info p{"Berlin Mitte", {{{0}, "Einleitung", " a "}, {{2, 1}, " T ", "b"}}, {}, {}};
  p.kvs = {{"Wikilink", "Berlin#Geschichte"},
           {"Wikilink", "Berlin"},
           {"Wikilink", "#Geschichte"},
           {"Wikilink", "a#b#c"},
           {"Wikilink", "Berlin"},
           {"Kategorie", "K"},
           {"Kategorie", "K"},
           {"ATITEL", "T"},
           {"Vorlage", "V"}};
  EXPECT_EQ(brief(Wiki::handle_sequence_entry(p)),
            "(TITEL:Berlin_Mitte, ABSCHNITTE:{(ANR:0, ATITEL:Einleitung, INHALT:a), (ANR:1.2, "
            "ATITEL:T, INHALT:b)}, "
            "META:({KATEGORIE:K}, {}, {WIKILINK:(WTITEL:, WATITEL:Geschichte), WIKILINK:(WTITEL:a, "
            "WATITEL:bc), "
            "WIKILINK:(WTITEL:Berlin, WATITEL:), WIKILINK:(WTITEL:Berlin, WATITEL:Geschichte)}), "
            "INFOBOX:leer, INFO:(INFOBOX_TYP:leer))");
  p.infobox_kvs = {{"Infobox-Typ", "Person"}, {"Name", "A"}, {"name", "B"}};
  const Tabment e = Wiki::handle_sequence_entry(p);
  EXPECT_EQ(brief(e.tuple()[3]) + " " + brief(e.tuple()[4]),
            "INFOBOX:Person INFO:(INFOBOX_TYP:Person, NAME:A, NAME:B)");
  EXPECT_EQ(Wiki::string_of_rns({3, 2, 1}), "1.2.3");
  EXPECT_EQ(Wiki::string_of_rns({}), "");
}

// The sets the load builds directly are what restructuring the lists into
// sets gives.
TEST(PageTabments, SetsAreTheRestructuredLists) {
  Wiki::page_info a{
      "B", {{{0}, "Einleitung", "x"}, {{1}, "T", "y"}, {{0}, "Einleitung", "x"}}, {}, {}};
  a.kvs = {{"Wikilink", "Z"},
           {"Kategorie", "K"},
           {"Wikilink", "A#s"},
           {"Datei", "d"},
           {"Wikilink", "Z"}};
  Wiki::page_info b{"A", {{{0}, "Einleitung", "z"}}, {}, {}};
  const Tabment list = Wiki::wiki_tbt_of_parsed_info({a, b, a});
  const Tabment set = Wiki::wikiset_tbt_of_wikilist_tbt(list);
  // Restructuring, step by step: every page's sections into a set, then
  // the pages into the page set.
  const Types::dtd sections{{"TABMENT", Wiki::sch_set(Wiki::section_scheme())}};
  std::vector<Tabment> entries = elements(list);
  for (Tabment& e : entries) {
    std::vector<Tabment> parts = e.tuple().vec();
    parts[1] = Types::Tag0(parts[1].tag_name(),
                           Stroke::stroke(parts[1].tag_tbt(), Stroke::empty_par(), sections));
    e = Types::Tuple_t(parts);
  }
  const Tabment relist =
      Types::Coll_t(Types::List, Wiki::page_scheme(), Types_util::tablist_to_tabcontainer(entries));
  const Tabment restructured =
      Stroke::stroke(relist, Stroke::empty_par(), Types::dtd{{"TABMENT", Wiki::wiki_scheme()}});
  EXPECT_EQ(Types_print::pptbt(set.tag_tbt()), Types_print::pptbt(restructured));
  EXPECT_EQ(elements(set).size(), 2u);
  // The META tuple: the columns of every key restructured into the three
  // sets.
  std::vector<Tabment> columns;
  for (const char* k : {"Vorlage", "Wikilink", "Datei", "Kategorie"}) {
    strings vs;
    for (const auto& [key, v] : a.kvs)
      if (key == k) vs.push_back(v);
    columns.push_back(Wiki::make_meta_col(k, vs));
  }
  const Types::scheme meta =
      Types::Tuple_s({Wiki::sch_set(Types::Inj("KATEGORIE")), Wiki::sch_set(Types::Inj("DATEI")),
                      Wiki::sch_set(Types::Inj("WIKILINK"))});
  EXPECT_EQ(Types_print::pptbt(Wiki::build_meta_tbt_from_kvs(a.kvs).tag_tbt()),
            Types_print::pptbt(Stroke::stroke(Types::Tuple_t(columns), Stroke::empty_par(),
                                              Types::dtd{{"TABMENT", meta}})));
}

TEST(PageTabments, TextCleaningAndIndexEntries) {
  const struct {
    std::string text, cleaned;
  } cases[] = {{"  \\n&#160;Wort &#160;  ", "Wort"},
               {"a&#160;b 1\xE2\x88\x92"
                "2",
                "a&#160;b 1-2"},
               {" a \n b ", "a\nb"},
               {"x\\n\n\\ny", "x\ny"},
               // Minus signs at the ends of lines, a line of units only, the
               // cleaned text written over the text's own storage.
               {"\xE2\x88\x92 \n&#160; \n \xE2\x88\x92\xE2\x88\x92x\\n", "-\n\n--x"},
               {"", ""},
               {" \t\n ", ""}};
  for (const auto& c : cases) EXPECT_EQ(Wiki::clean_text(c.text), c.cleaned) << c.text;
  EXPECT_EQ(Wiki::chstr_to_codestr("AB\xC3\xA4"), "\\65\\66\\195\\164");
  EXPECT_EQ(Wiki::chstr_to_codestr(""), "");
  strings entries;
  for (const Tabment& e : Wiki::to_content_tabs({}, "Rhein-Main_Gebiet"))
    entries.push_back(brief(e));
  EXPECT_EQ(entries, (strings{"(WERT:gebiet, ATTRIBUT:TITEL, TITEL:Rhein-Main_Gebiet)",
                              "(WERT:main, ATTRIBUT:TITEL, TITEL:Rhein-Main_Gebiet)",
                              "(WERT:rhein, ATTRIBUT:TITEL, TITEL:Rhein-Main_Gebiet)"}));
  EXPECT_EQ(Wiki::to_content_tabs({}, "A__B").size(), 3u);
  EXPECT_EQ(brief(*Wiki::to_content_tab({"ATITEL", "Leben und Werk"}, "T")),
            "(WERT:leben und werk, ATTRIBUT:ATITEL, TITEL:T)");
  EXPECT_FALSE(Wiki::to_content_tab({"INHALT", "x"}, "T"));
}

}  // namespace
