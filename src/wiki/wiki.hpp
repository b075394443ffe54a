// The wiki corpus of the process. At start-up (in the background, while the
// server already answers) the unit reads the corpus that "wiki.txt" in the
// start directory names (source directories, each with an index file of its
// pages, each page a file of wiki markup), scans every page into a page
// record and keeps the pages as the WIKI table. On
// request it builds index and content tables from it. Programs reach the
// tables, the error and missing-page lists and the timing totals through
// keywords that the parser resolves with open_ram and init_ram while it
// reads a program.
//
// Nothing of the load is printed to the answer: every problem becomes a
// text in the error list ("error.ram"), every page file that cannot be read
// a title in the missing list ("missing.ram"). The start-up log (standard
// error) shows the load's progress.
//
// Names taken from "wiki.txt" and the index files are joined into paths
// (directory "/" file) that must stay inside the start directory: no
// absolute path, no "..", no symbolic link that leads out; a refused name
// is reported like a file that cannot be read.
//
// Locking: the corpus state (the WIKI table, the table cells, the two
// lists) is process-wide and shared by the runs of every worker. Every
// function here that reads or changes it takes the corpus's own lock for
// that moment; the loaded WIKI table itself is never changed. A table build
// runs without the lock, so other requests are answered meanwhile; they see
// the cell's previous table until the build stores its result (two builds
// of one cell at once: the one that ends last stays).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/types/types.hpp"
#include "core/util/timed_func.hpp"
#include "wiki/wikitypes.hpp"

namespace Wiki {

using Types::scheme;
using Types::Tabment;
using Wikitypes::kv;

// ================================================ names and fixed schemes

inline const std::string WIKI = "WIKI";
inline const std::string TITEL = "TITEL";
inline const std::string ABSCHNITTE = "ABSCHNITTE";
inline const std::string ANR = "ANR";
inline const std::string ATITEL = "ATITEL";
inline const std::string INHALT = "INHALT";
inline const std::string INFOBOX = "INFOBOX";
inline const std::string INFO = "INFO";
inline const std::string META = "META";
inline const std::string INDEX = "INDEX";
inline const std::string ATTRIBUT = "ATTRIBUT";
inline const std::string WERT = "WERT";

// (ANR, ATITEL, INHALT); (TITEL, ABSCHNITTE, META, INFOBOX, INFO); the set
// of pages; (WERT, ATTRIBUT, TITEL); (WORT, WORT, WORT); (WERT, TITEL);
// (WORT, WORT); the set of (WERT, set of (ATTRIBUT, set of TITEL)).
const scheme& section_scheme();
const scheme& page_scheme();
const scheme& wiki_scheme();
const scheme& idx_scheme();
const scheme& idx2_scheme();
const scheme& cnt_scheme();
const scheme& cnt2_scheme();
const scheme& idx_tree_scheme();

// Fresh empty list collections over idx_scheme, idx2_scheme, cnt_scheme
// and cnt2_scheme: what the index and content tables hold until built.
Tabment default_idx_tbt();
Tabment default_idx2_tbt();
Tabment default_cnt_tbt();
Tabment default_cnt2_tbt();

// ======================================== text cleaning, small helpers

// A section text cleaned: white space trimmed at both ends; at the start
// and at the end of every line, runs of "\\n" (backslash, n), blanks and
// "&#160;" removed; every minus sign U+2212 made "-".
std::string clean_text(const std::string& text);
std::string clean_text_title(const std::string& text);
std::string clean_word(const std::string& word);
// The bytes spelt as a backslash and the byte's value in decimal each.
std::string chstr_to_codestr(const std::string& text);
// Hands the printer the text, " --> " and its chstr_to_codestr form; the
// default printer writes it as a console line.
void print_as_codestr(const std::function<void(const std::string&)>& printer,
                      const std::string& text);

Tabment text_tab(std::string text);  // El_tab of a TEXT
Tabment wort_tab(std::string text);  // El_tab of a WORT

scheme sch_set(scheme s);
scheme sch_lst(scheme s);
std::function<scheme(scheme)> sch_col(bool set);
scheme sch_tup(std::vector<scheme> l);
scheme sch_tupset(std::vector<scheme> l);
scheme sch_tuplst(std::vector<scheme> l);
std::function<scheme(std::vector<scheme>)> sch_tupcol(bool set);

// Runs the walk of a sequence (a function giving its elements) once, as a
// timed step under the label, and gives its elements.
template <class Walk>
auto force_seq(Walk&& walk, std::string_view label = "forced_seq") {
  return Util::timed_function(std::forward<Walk>(walk), label);
}

// The values that f gives, in the order of the list.
template <class F, class T>
auto filter_map(F&& f, const std::vector<T>& l) {
  std::vector<typename std::invoke_result_t<F, const T&>::value_type> r;
  for (const T& x : l)
    if (auto y = f(x)) r.push_back(std::move(*y));
  return r;
}

// True when a file of this name (inside the current directory) can be
// opened for reading.
bool trickery(const std::string& name);

// =============================================== state, sources, pages

// A source: a directory and its index file name, as written in "wiki.txt".
struct source {
  std::string dir;
  std::string index;
  bool operator==(const source&) const = default;
};
// An index entry: a page file name and the page title.
struct index_entry {
  std::string blob;
  std::string title;
  bool operator==(const index_entry&) const = default;
};
// A page: its title and its whole text.
struct page_text {
  std::string title;
  std::string text;
};
// A parsed page: the title and the fields of the page record.
struct parsed_page {
  std::string title;
  Wikitypes::wikidoc doc;
};
// What the page table is built of: title, sections, pairs, infobox pairs.
struct page_info {
  std::string title;
  std::vector<Wikitypes::section_triple> sections;
  std::vector<kv> kvs;
  std::vector<kv> infobox_kvs;
};

// A page file that cannot be read.
inline constexpr char MissingWikiblob_id[] = "Wiki.MissingWikiblob";
using MissingWikiblob = Velk::Kind<MissingWikiblob_id>;

// The error list and the missing list, newest first.
void register_exception(const std::string& text);
void local_println_catch(const std::string& text);
void local_errorln(const std::string& text);
void register_missing_wikiblob(const std::string& title);
std::vector<std::string> wiki_exceptions();
std::vector<std::string> missing_wikiblobs();

// The sources of one configuration file, in file order: a line DIR gives
// (DIR, "idx.csv"), a line DIR;INDEX gives (DIR, INDEX); a line of three or
// more fields is reported and skipped; an unreadable file is reported and
// gives none.
std::vector<source> read_wikiblob_srcs(const std::string& config_file);
// The sources of every configuration file, file after file.
std::vector<source> read_all_wikiblob_srcs(const std::vector<std::string>& config_files);
// Walks the corpus's source sequence: reads the configuration files anew.
std::vector<source> wikiblob_srcs();
// The entries of an index file (path directory "/" file): lines of at least
// three fields give (F1, the repaired title F2;...;F(n-1)), shorter lines
// are reported; the first entry (the header line) is dropped.
std::vector<index_entry> read_wikiblob_infos(const std::string& path);
std::vector<std::pair<std::vector<index_entry>, std::string>> read_all_wikiblob_infos(
    const std::vector<source>& sources);
// The page text of a page file: its lines joined by line feeds, no-break
// spaces written as "&#160;"; MissingWikiblob (after reporting) when the
// file cannot be read.
std::string read_wikiblob(const std::string& dir, const std::string& blob);
// The pages of every source; within a source in the reverse order of its
// index lines. A page whose file cannot be read goes into the missing list.
std::vector<page_text> read_all_wikiblobs(
    const std::vector<std::pair<std::vector<index_entry>, std::string>>& infos);
// The page record of a page text; a page that the lexer or the parser
// rejects is reported and read as the empty page.
Wikitypes::wikidoc parse_wiki_pg(const std::string& text,
                                 const std::string& source = "Unspecified Source");
// The empty page: one opening section, no pairs.
Wikitypes::wikidoc empty_page();
// Every page parsed; the page texts are given up as they are read. A page
// whose parse fails in any other way is reported and left out.
std::vector<parsed_page> parse_all_wikiblobs(std::vector<page_text>&& pages);

// ========================================================= page tabments

page_info process_page_info(parsed_page p);
// The WIKI table as a list of page entries, in the order of the infos
// (timed "build_wiki_list"); the infos are given up as they are turned.
Tabment wiki_tbt_of_parsed_info(std::vector<page_info>&& infos);
// The WIKI table as a set, the sections of each page a set too (timed
// "sort_wiki_set").
Tabment wikiset_tbt_of_wikilist_tbt(const Tabment& list);
// One page entry: TITEL, ABSCHNITTE, META, INFOBOX, INFO.
Tabment handle_sequence_entry(const page_info& info);
Tabment build_section_tuple(const std::vector<Wikitypes::section_triple>& sections);
Tabment sectup(const Wikitypes::section_triple& s);
// A number path (innermost first) as a dotted text, outermost first.
std::string string_of_rns(const std::vector<int64_t>& rns);
Tabment build_meta_tbt_from_kvs(const std::vector<kv>& pairs, const std::string& name = "META");
Tabment make_meta_col(const std::string& key, const std::vector<std::string>& values);
Tabment build_info_tbt_from_kvs(const std::vector<kv>& pairs, const std::string& name = "INFO");
Tabment make_tup_entry(const std::string& key, const std::string& value);
// One entry of the wiki list with its sections made a set.
Tabment f(const Tabment& entry);
// The corpus's source sequence over the configuration files held now.
void load_wikiblob_srcs();
// Puts a pair of attribute pairs and a page title in front of the
// content-list index that the index.ram build reads.
void add_content_list_to_index(std::vector<kv> pairs, std::string title);

// ============================================== index and content tables

// The table cells: index.ram, index1.ram, index2.ram, content1.ram,
// content2.ram.
enum class cell : uint8_t { idx, idx1, idx2, cnt1, cnt2 };
Tabment cell_table(cell c);

// The attribute lists of the index and content tables.
const std::vector<std::string>& idx_attributes();
const std::vector<std::string>& cnt_attributes();

// Builds an index table (is_index: words with their attributes and pages)
// or a content table (words with their pages) over the texts of the WIKI
// table whose tag names the attribute list holds, and stores it in the
// cell; tagged gives the columns WERT, ATTRIBUT, TITEL, untagged plain
// words. Failures ("ERROR", "Oh, no!", the restructuring's) pass through
// and leave the cell as it was.
void load_idxN(bool tagged, bool is_index, cell table, const std::vector<std::string>& attributes);
// The index.ram build from the content-list index.
void load_idx_def1();
// The flat index entries of one content-list entry, the newest first.
std::vector<Tabment> to_content_tabs(const std::vector<kv>& pairs, const std::string& title);
std::optional<Tabment> to_content_tab(const kv& pair, const std::string& title);

// ============================================================ the loads

// The whole start-up load (timed "loadwiki").
void load_wiki();
// The load when the source sequence names at least one source.
void try_load_wiki();
bool wiki_loaded();
Tabment wiki_tbt();
// Runs the function when the WIKI table is loaded; otherwise reports that
// it is not (and, with a text, that the step was skipped).
void skipifnowiki(const std::optional<std::string>& what, const std::function<void()>& fn);
void try_load_idx();
void try_load_idx1();
void try_load_idx2();
void try_load_cnt1();
void try_load_cnt2();
void load_idx();
void load_idx1();
void load_idx2();
void load_cnt1();
void load_cnt2();

// ========================================================= RAM objects

// The Tabment a wiki object name stands for ("wiki.ram", "index.ram",
// "index1.ram", "index2.ram", "content1.ram", "content2.ram",
// "missing.ram", "error.ram", "time.ram"); the text "The requested RAM
// object is not available." for any other name. Changes nothing.
Tabment open_ram(const std::string& name);
// Builds the named index or content table anew and answers "Tabment
// initialized."; any other name is reported and answered with a warning.
Tabment init_ram(const std::string& name);
Tabment miss_tbt();
Tabment fail_tbt();
Tabment tft_to_tbt(const Timed_func::totals& totals);

// Start-up: the state and table cells to their initial values, the source
// sequence over "wiki.txt" in the current directory and the load when it
// names a source. Calling it again starts over. The parser's wiki keywords
// are open_keyword and init_keyword (wiki_keywords.hpp), given to it by the
// start-up wiring.
void init();

// The start-up of the server, in two steps, so that the server listens and
// answers at once while the corpus loads. init_for_server does what init
// does except the load, and keeps the directory the process was started in
// (where "wiki.txt" is read) for it; until the load has ended, a program
// that asks for the WIKI table, builds or reads an index or content table,
// or reads the missing or the error list fails with "the wiki corpus is
// still loading" and how far it has come. start_background_load (once the server listens) runs the load on a
// thread of its own, under the run memory budget without a time limit,
// with its progress on the start-up log; a corpus that does not fit is not
// loaded (a line on the log and in the error list says so) and the process
// goes on without it. What a loaded corpus holds counts for the process,
// not against the budget of later runs.
void init_for_server();
void start_background_load();
// True from init_for_server until the outcome of the background load is
// in place: the tables are there, or the load has failed. The console line
// that reports the outcome comes after it, the clean-up of the load last.
bool loading();

}  // namespace Wiki
