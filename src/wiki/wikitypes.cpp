// Sections, the page record and the content tree of a scanned wiki page.
#include "wiki/wikitypes.hpp"

#include "core/util/trace.hpp"

namespace Wikitypes {

// ------------------------------------------------------------- sections

section newSection(std::vector<int64_t> snr, int64_t level, std::string title,
                   std::string content) {
  return section{std::move(snr), level, std::move(title), std::move(content)};
}

namespace {

// The number path of the section after one at path p and level l when a
// heading of level n starts; the path 0 where a number is missing.
std::vector<int64_t> new_snr(const std::vector<int64_t>& p, int64_t l, int64_t n) {
  // A deeper heading opens a first subsection: path 3, 1 (section 1.3) becomes 1, 3, 1 (section
  // 1.3.1).
  if (n > l) {
    std::vector<int64_t> r;
    r.reserve(p.size() + 1);
    r.push_back(1);
    r.insert(r.end(), p.begin(), p.end());
    return r;
  }
  std::size_t drop = 0;
  // One number is dropped from the front per level up: from 2, 3, 1 at level 4 (section 1.3.2), a
  // heading of level 3 drops the 2 and counts on to 4, 1 (section 1.4). At an equal level nothing
  // is dropped. The check inside also ends the loop once the path is used up, however far apart
  // the levels are.
  for (int64_t c = l; c > n; --c) {
    if (drop >= p.size()) return {0};
    ++drop;
  }
  // This catches a path that was empty or was used up exactly by the last drop; front() below
  // needs at least one number.
  if (drop >= p.size()) return {0};
  std::vector<int64_t> r(p.begin() + static_cast<std::ptrdiff_t>(drop), p.end());
  r.front() += 1;
  return r;
}

}  // namespace

section followUpSection(const section& s, int64_t level, const std::string& title) {
  // After the opening section (path 0, level 2), a first heading of level 2 gets path 1, while one
  // of level 3 gets 1, 0.
  return section{new_snr(s.snr, s.level, level), level, title, {}};
}

void add_content(section& s, std::string_view text) { s.content.append(text); }

section_triple tup_of_section(section s) {
  return section_triple{std::move(s.snr), std::move(s.title), std::move(s.content)};
}

// ---------------------------------------------------------- content tree

namespace {

using K = wikidata::kind_t;

wikidata with_items(K k, std::vector<wikidata> items) {
  wikidata w;
  w.kind = k;
  w.items = std::move(items);
  return w;
}

wikidata with_text(K k, std::string text) {
  wikidata w;
  w.kind = k;
  w.texts.push_back(std::move(text));
  return w;
}

// The items of a LINK's list 0 (prefix), 1 (target) or 2 (label).
std::vector<wikidata> link_list(const wikidata& w, int which) {
  // The start is the sum of the sizes before the wanted list: with sizes 2, 1, 3 the label starts
  // at item 3 and has 3 items. The value must carry the three sizes that LINK stores, as nothing
  // is checked here. The result is a copy of the items.
  std::size_t from = 0;
  for (int i = 0; i < which; ++i) from += w.lists[static_cast<std::size_t>(i)];
  const std::size_t n = w.lists[static_cast<std::size_t>(which)];
  return {w.items.begin() + static_cast<std::ptrdiff_t>(from),
          w.items.begin() + static_cast<std::ptrdiff_t>(from + n)};
}

std::string joined_words(const std::vector<wikidata>& l) {
  std::string r;
  // An item without words still gets its blank, so a word, a NAME and a word come out with two
  // blanks between the words.
  for (std::size_t i = 0; i < l.size(); ++i) {
    if (i > 0) r += ' ';
    r += zuwort(l[i]);
  }
  return r;
}

}  // namespace

wikidata WikiContent(std::vector<wikidata> items) {
  return with_items(K::WikiContent, std::move(items));
}
wikidata TEMPLATE(std::vector<wikidata> items) { return with_items(K::TEMPLATE, std::move(items)); }

wikidata NAME(std::vector<std::string> texts) {
  wikidata w;
  w.kind = K::NAME;
  w.texts = std::move(texts);
  return w;
}

wikidata ARGS(wikidata a, wikidata b) {
  // Exactly two items are stored, and ppwikidata relies on that when it reads items[0] and
  // items[1] unchecked.
  std::vector<wikidata> items;
  items.push_back(std::move(a));
  items.push_back(std::move(b));
  return with_items(K::ARGS, std::move(items));
}

wikidata HEADING(std::string text) { return with_text(K::HEADING, std::move(text)); }

wikidata LINK(std::vector<wikidata> prefix, std::vector<wikidata> target,
              std::vector<wikidata> label) {
  wikidata w;
  w.kind = K::LINK;
  // These sizes are the only record of where one list ends and the next begins, so they must stay
  // in step with items.
  w.lists = {prefix.size(), target.size(), label.size()};
  for (auto* l : {&prefix, &target, &label})
    for (wikidata& x : *l) w.items.push_back(std::move(x));
  return w;
}

wikidata Wort(int which, std::string text) {
  // Any number other than 2, 3 or 4 gives Wort1.
  const K k = which == 2 ? K::Wort2 : which == 3 ? K::Wort3 : which == 4 ? K::Wort4 : K::Wort1;
  return with_text(k, std::move(text));
}

wikidata Quoted(std::string text) { return with_text(K::Quoted, std::move(text)); }

std::string ppwikidatalist(const std::vector<wikidata>& l) {
  std::string r;
  for (std::size_t i = 0; i < l.size(); ++i) {
    if (i > 0) r += ',';
    r += ppwikidata(l[i]);
  }
  return r;
}

std::string ppwikidata(const wikidata& w) {
  switch (w.kind) {
    case K::WikiContent:
      return "WikiContent[" + ppwikidatalist(w.items) + "]";
    case K::TEMPLATE:
      return "\nTEMPLATE{" + ppwikidatalist(w.items) + "}\n";
    case K::NAME: {
      std::string r = "NAME[\"";
      // The texts of a NAME run together without a separator, unlike list items.
      for (const std::string& t : w.texts) r += t;
      return r + "\"]";
    }
    case K::ARGS:
      return "ARGS[\"" + ppwikidata(w.items[0]) + "," + ppwikidata(w.items[1]) + "\"]";
    case K::HEADING:
      return "HEADING[" + w.texts[0] + "]\n";
    case K::LINK:
      return "LINK[" + ppwikidatalist(link_list(w, 0)) + ":" + ppwikidatalist(link_list(w, 1)) +
             "|" + ppwikidatalist(link_list(w, 2)) + "]";
    case K::Wort1:
    case K::Wort2:
    case K::Wort3:
    case K::Wort4:
      // The four variants print alike, so the printed form does not tell which one it was.
      return "\nWort[" + w.texts[0] + "]";
    case K::Quoted:
      return "'" + w.texts[0] + "'";
    case K::Nothing:
      return {};
  }
  return {};
}

void printwiki(const wikidata& w) { Trace::out(ppwikidata(w)); }
void printwikis(const std::vector<wikidata>& l) { Trace::out(ppwikidatalist(l)); }

std::string zuwort(const wikidata& w) {
  switch (w.kind) {
    case K::WikiContent:
      return joined_words(w.items);
    case K::HEADING:
      return w.texts[0];
    case K::LINK:
      // Only the label counts: a link with an empty label gives the empty text, even if its target
      // has words.
      return joined_words(link_list(w, 2));
    case K::Wort1:
    case K::Wort2:
    case K::Wort3:
    case K::Wort4:
      return w.texts[0];
    default:
      return {};
  }
}

std::vector<std::string> zuworte(const std::vector<wikidata>& l) {
  std::vector<std::string> r;
  r.reserve(l.size());
  // Values without words keep their place as empty texts, so result i belongs to item i.
  for (const wikidata& w : l) r.push_back(zuwort(w));
  return r;
}

bool isWikiWort(const wikidata& w) {
  return w.kind == K::Wort1 || w.kind == K::Wort2 || w.kind == K::Wort3 || w.kind == K::Wort4;
}

std::pair<std::vector<wikidata>, std::vector<wikidata>> splitWikiTemplate(const wikidata& w) {
  if (w.kind != K::TEMPLATE) return {};
  std::vector<wikidata> before;
  std::size_t i = 0;
  // Inserting at the front is what reverses the order: NAME, Wort1, ARGS, Quoted splits into
  // Wort1, NAME and ARGS, Quoted.
  for (; i < w.items.size() && w.items[i].kind != K::ARGS; ++i)
    before.insert(before.begin(), w.items[i]);
  // Without an ARGS item, i has reached the end and the second list is empty. Both lists hold
  // copies, so w stays whole.
  return {std::move(before), {w.items.begin() + static_cast<std::ptrdiff_t>(i), w.items.end()}};
}

}  // namespace Wikitypes
