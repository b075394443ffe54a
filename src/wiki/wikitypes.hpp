// The data of one scanned wiki page: its sections (numbered, titled blocks
// of text that the markup lexer fills), the page record that the page
// parser hands to the corpus loader, and a tree type for structured page
// content with its printers and word extraction.
//
// A section's content grows while its page is read and is changed only by
// the lexer state that holds the section; everything else here is a plain
// value. Number paths hold the innermost number first: section 1.3 is held
// as 3, 1.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Wikitypes {

// ------------------------------------------------------------- sections

struct section {
  std::vector<int64_t> snr{0};
  int64_t level = 2;
  std::string title = "Einleitung";
  std::string content;
};

// A section from the values given; the opening section of a page (path 0,
// level 2, "Einleitung", empty content) for the defaults.
section newSection(std::vector<int64_t> snr = {0}, int64_t level = 2,
                   std::string title = "Einleitung", std::string content = {});

// The section that follows s when a heading of this level and title
// starts: empty content, the given level and title, and the next number
// path. A deeper heading adds exactly one number (1 in front); a heading at
// the same or a higher level drops one number per level up and counts the
// first remaining one on; where no number is left the path is 0. Never
// fails; s is not changed.
section followUpSection(const section& s, int64_t level, const std::string& title);

// Appends text to the section's content.
void add_content(section& s, std::string_view text);

// What a finished section becomes: number path, title, content. The level
// is not part of it.
struct section_triple {
  std::vector<int64_t> snr;
  std::string title;
  std::string content;
  bool operator==(const section_triple&) const = default;
};
section_triple tup_of_section(section s);

// ---------------------------------------------------------- page record

using kv = std::pair<std::string, std::string>;
using index_pair = std::pair<std::string, std::string>;

// The page record: key/value pairs and infobox pairs in the order they were
// added, the finished sections in page order (the opening section first),
// and the word index when the page was read with it switched on (newest
// pair first).
struct wikidoc {
  std::vector<kv> kvs;
  std::vector<kv> infobox_kvs;
  std::vector<section_triple> sections;
  std::optional<std::vector<index_pair>> index;
};

// ---------------------------------------------------------- content tree

// Structured page content. The variants with a payload come in this order;
// Nothing stands for the variants without one. Nothing in the system builds
// these values; the operations below are offered for whoever does.
struct wikidata {
  enum class kind_t : uint8_t {
    WikiContent,
    TEMPLATE,
    NAME,
    ARGS,
    HEADING,
    LINK,
    Wort1,
    Wort2,
    Wort3,
    Wort4,
    Quoted,
    Nothing
  };
  kind_t kind = kind_t::Nothing;
  // WikiContent, TEMPLATE: the items; ARGS: the pair as two items; LINK:
  // prefix, target and label lists one after the other (sizes in `lists`).
  std::vector<wikidata> items;
  std::vector<std::size_t> lists;
  // NAME: the texts; HEADING, Wort1-4, Quoted: the one text (texts[0]).
  std::vector<std::string> texts;
};

wikidata WikiContent(std::vector<wikidata> items);
wikidata TEMPLATE(std::vector<wikidata> items);
wikidata NAME(std::vector<std::string> texts);
wikidata ARGS(wikidata a, wikidata b);
wikidata HEADING(std::string text);
wikidata LINK(std::vector<wikidata> prefix, std::vector<wikidata> target,
              std::vector<wikidata> label);
wikidata Wort(int which, std::string text);  // which: 1 to 4
wikidata Quoted(std::string text);

// The printed forms: "WikiContent[...]", "\nTEMPLATE{...}\n", "NAME[\"...\"]",
// "ARGS[\"a,b\"]", "HEADING[...]\n", "LINK[prefix:target|label]",
// "\nWort[...]", "'...'", and the empty text for Nothing; list items are
// joined by ",".
std::string ppwikidata(const wikidata& w);
std::string ppwikidatalist(const std::vector<wikidata>& l);
// The printed form and a line feed on standard output.
void printwiki(const wikidata& w);
void printwikis(const std::vector<wikidata>& l);

// The words of a value: the items' words joined by " " for WikiContent, the
// label's words for LINK, the text of a heading or word, else empty.
std::string zuwort(const wikidata& w);
std::vector<std::string> zuworte(const std::vector<wikidata>& l);
// True exactly for the four Wort variants.
bool isWikiWort(const wikidata& w);
// A TEMPLATE split at its first ARGS item: the items before it in reverse
// order, and the rest from that item on. Two empty lists for other values.
std::pair<std::vector<wikidata>, std::vector<wikidata>> splitWikiTemplate(const wikidata& w);

}  // namespace Wikitypes
