// The WIKI table: the fixed schemes and default tables of the wiki tables,
// the cleaning of section texts, and the page entries built from the parsed
// pages, first as a list, then as the set that programs read as "wiki.ram".
#include <unistd.h>

#include <algorithm>
#include <map>
#include <utility>

#include "core/stroke/stroke.hpp"
#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/util/trace.hpp"
#include "core/util/util.hpp"
#include "core/util/util_files.hpp"
#include "wiki/wiki.hpp"
#include "wiki/wiki_detail.hpp"
#include "wiki/wiki_util.hpp"

namespace Wiki {

using Types::Coll_s;
using Types::Coll_t;
using Types::El_tab;
using Types::Inj;
using Types::Tag0;
using Types::Tuple_s;
using Types::Tuple_t;
using Wikitypes::section_triple;

namespace detail {

Tabment restructure(const Tabment& t, const scheme& target) {
  return Stroke::stroke(t, Stroke::empty_par(), Types::dtd{{"TABMENT", target}});
}

Tabment set_of(const scheme& elem, const std::vector<Tabment>& elems) {
  return Coll_t(Types::Set, elem,
                Types_util::ctree_to_tabcont(Tab_tree::list_to_ctree(elems, Types::Set)));
}

std::atomic<part_cache*> load_cache{nullptr};

Tabment part_cache::get(char kind, std::string_view text, const std::function<Tabment()>& make) {
  const key_view k{kind, text};
  const std::size_t h = key_hash{}(k);
  shard& s = shards_[h % 16];
  {
    const std::lock_guard<std::mutex> lock(s.m);
    const auto it = s.parts.find(k);
    if (it != s.parts.end()) return it->second;
  }
  Tabment t = make();
  const std::lock_guard<std::mutex> lock(s.m);
  return s.parts.emplace(key{kind, std::string(text)}, std::move(t)).first->second;
}

Tabment shared_part(char kind, std::string_view key, const std::function<Tabment()>& make) {
  part_cache* const cache = load_cache.load(std::memory_order_acquire);
  return cache != nullptr ? cache->get(kind, key, make) : make();
}

std::string describe(const std::exception& e) {
  if (const auto* x = dynamic_cast<const Velk::Exn*>(&e)) {
    std::string r = x->identity();
    if (!x->text().empty()) r += " " + x->text();
    return r;
  }
  return e.what();
}

}  // namespace detail

// ================================================ names and fixed schemes

const scheme& section_scheme() {
  static const scheme s = Tuple_s({Inj(ANR), Inj(ATITEL), Inj(INHALT)});
  return s;
}
const scheme& page_scheme() {
  static const scheme s =
      Tuple_s({Inj(TITEL), Inj(ABSCHNITTE), Inj(META), Inj(INFOBOX), Inj(INFO)});
  return s;
}
const scheme& wiki_scheme() {
  static const scheme s = Coll_s(Types::Set, page_scheme());
  return s;
}
const scheme& idx_scheme() {
  static const scheme s = Tuple_s({Inj(WERT), Inj(ATTRIBUT), Inj(TITEL)});
  return s;
}
const scheme& idx2_scheme() {
  static const scheme s = Tuple_s({Inj("WORT"), Inj("WORT"), Inj("WORT")});
  return s;
}
const scheme& cnt_scheme() {
  static const scheme s = Tuple_s({Inj(WERT), Inj(TITEL)});
  return s;
}
const scheme& cnt2_scheme() {
  static const scheme s = Tuple_s({Inj("WORT"), Inj("WORT")});
  return s;
}
const scheme& idx_tree_scheme() {
  static const scheme s = sch_tupset({Inj(WERT), sch_tupset({Inj(ATTRIBUT), sch_set(Inj(TITEL))})});
  return s;
}

namespace {

Tabment empty_list(const scheme& elem) {
  return Coll_t(Types::List, elem, Types_util::tablist_to_tabcontainer({}));
}

}  // namespace

Tabment default_idx_tbt() { return empty_list(idx_scheme()); }
Tabment default_idx2_tbt() { return empty_list(idx2_scheme()); }
Tabment default_cnt_tbt() { return empty_list(cnt_scheme()); }
Tabment default_cnt2_tbt() { return empty_list(cnt2_scheme()); }

// ======================================== text cleaning, small helpers

namespace {

bool is_outer_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The length of the unit (the escape "\\n", a blank, "&#160;") at i, or 0.
std::size_t unit_at(std::string_view s, std::size_t i) {
  if (i >= s.size()) return 0;
  if (s[i] == ' ') return 1;
  if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') return 2;
  if (s.substr(i).starts_with("&#160;")) return 6;
  return 0;
}

// The start of the run of units that ends the line [from, to): read
// backwards, each unit is known by its last byte.
std::size_t trailing_units_start(std::string_view s, std::size_t from, std::size_t to) {
  std::size_t e = to;
  for (;;) {
    if (e > from && s[e - 1] == ' ') {
      e -= 1;
    } else if (e >= from + 2 && s[e - 1] == 'n' && s[e - 2] == '\\') {
      e -= 2;
    } else if (e >= from + 6 && s.substr(e - 6, 6) == "&#160;") {
      e -= 6;
    } else {
      return e;
    }
  }
}

}  // namespace

namespace {

// clean_text within the text's own storage: the cleaned text is never
// longer, so it is written over the text from its start.
void clean_in_place(std::string& text) {
  std::size_t a = 0;
  std::size_t e = text.size();
  while (a < e && is_outer_space(text[a])) ++a;
  while (e > a && is_outer_space(text[e - 1])) --e;
  const std::string_view s(text.data() + a, e - a);
  static constexpr std::string_view minus = "\xE2\x88\x92";
  std::size_t w = 0;
  std::size_t line = 0;
  for (;;) {
    const std::size_t lf = s.find('\n', line);
    const std::size_t end = lf == std::string_view::npos ? s.size() : lf;
    std::size_t from = line;
    while (const std::size_t n = unit_at(s.substr(0, end), from)) from += n;
    const std::size_t to = trailing_units_start(s, from, end);
    // The minus sign U+2212 as "-" (it holds no byte of the units, so it
    // may be replaced line by line).
    for (std::size_t i = from; i < to;) {
      if (s[i] == '\xE2' && s.substr(i, 3) == minus) {
        text[w++] = '-';
        i += 3;
      } else {
        text[w++] = s[i++];
      }
    }
    if (lf == std::string_view::npos) break;
    text[w++] = '\n';
    line = lf + 1;
  }
  text.resize(w);
}

}  // namespace

std::string clean_text(const std::string& text) {
  std::string r = text;
  clean_in_place(r);
  return r;
}

std::string clean_text_title(const std::string& text) { return clean_text(text); }

std::string clean_word(const std::string& word) { return word; }

std::string chstr_to_codestr(const std::string& text) {
  std::string r;
  for (const char c : text) r += "\\" + std::to_string(static_cast<unsigned char>(c));
  return r;
}

void print_as_codestr(const std::function<void(const std::string&)>& printer,
                      const std::string& text) {
  const std::string line = text + " --> " + chstr_to_codestr(text);
  if (printer) {
    printer(line);
  } else {
    Trace::out(line);
  }
}

Tabment text_tab(std::string text) { return El_tab(Types::String_v(std::move(text))); }
Tabment wort_tab(std::string text) { return El_tab(Types::Stringi_v(std::move(text))); }

scheme sch_set(scheme s) { return Coll_s(Types::Set, std::move(s)); }
scheme sch_lst(scheme s) { return Coll_s(Types::List, std::move(s)); }
std::function<scheme(scheme)> sch_col(bool set) { return set ? sch_set : sch_lst; }
scheme sch_tup(std::vector<scheme> l) { return Tuple_s(std::move(l)); }
scheme sch_tupset(std::vector<scheme> l) { return sch_set(Tuple_s(std::move(l))); }
scheme sch_tuplst(std::vector<scheme> l) { return sch_lst(Tuple_s(std::move(l))); }
std::function<scheme(std::vector<scheme>)> sch_tupcol(bool set) {
  return set ? sch_tupset : sch_tuplst;
}

bool trickery(const std::string& name) {
  if (!Util::isFileOK(name)) return false;
  const int fd = Util::open_inside(name);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// ========================================================= page tabments

page_info process_page_info(parsed_page p) {
  return page_info{std::move(p.title), std::move(p.doc.sections), std::move(p.doc.kvs),
                   std::move(p.doc.infobox_kvs)};
}

std::string string_of_rns(const std::vector<int64_t>& rns) {
  std::string r;
  for (std::size_t i = rns.size(); i-- > 0;) {
    r += std::to_string(rns[i]);
    if (i > 0) r += '.';
  }
  return r;
}

namespace {

// A section tuple made of a section triple that is given up: its text is
// cleaned in its own storage.
Tabment section_tuple(section_triple&& s) {
  const std::string anr = string_of_rns(s.snr);
  clean_in_place(s.title);
  clean_in_place(s.content);
  return Tuple_t(
      {detail::shared_part('n', anr, [&] { return Tag0(ANR, El_tab(Types::Onr_v(anr))); }),
       detail::shared_part('t', s.title, [&] { return Tag0(ATITEL, text_tab(s.title)); }),
       Tag0(INHALT, text_tab(std::move(s.content)))});
}

Tabment section_list(std::vector<section_triple>&& sections) {
  std::vector<Tabment> l;
  l.reserve(sections.size());
  for (section_triple& s : sections) l.push_back(section_tuple(std::move(s)));
  return Coll_t(Types::List, section_scheme(), Types_util::tablist_to_tabcontainer(std::move(l)));
}

}  // namespace

Tabment sectup(const section_triple& s) { return section_tuple(section_triple(s)); }

Tabment build_section_tuple(const std::vector<section_triple>& sections) {
  return section_list(std::vector<section_triple>(sections));
}

namespace {

// One element of a META column: a link split at "#" into the page and
// the section, a picture at "|" into title and link, any other value as a
// text, named by the column.
Tabment meta_element(const std::string& name, const std::string& v) {
  if (name == "WIKILINK") {
    const std::size_t hash = v.find('#');
    std::string rest;
    if (hash != std::string::npos)
      for (std::size_t i = hash + 1; i < v.size(); ++i)
        if (v[i] != '#') rest += v[i];
    return Tag0(name, Tuple_t({Tag0("WTITEL", text_tab(v.substr(0, hash))),
                               Tag0("WATITEL", text_tab(std::move(rest)))}));
  }
  if (name == "BILD") {
    std::string titel;
    std::string link;
    const std::size_t first = v.find('|');
    if (first != std::string::npos) {
      titel = v.substr(v.rfind('|') + 1);
      link = v.substr(0, first);
    }
    return Tag0(name, Tuple_t({Tag0("BTITEL", text_tab(std::move(titel))),
                               Tag0("BLINK", text_tab(std::move(link)))}));
  }
  return Tag0(name, text_tab(v));
}

}  // namespace

Tabment make_meta_col(const std::string& key, const std::vector<std::string>& values) {
  const std::string name = Wiki_util::makename(key);
  std::vector<Tabment> elems;
  elems.reserve(values.size());
  for (const std::string& v : values) elems.push_back(meta_element(name, v));
  return Coll_t(Types::List, Inj(name), Types_util::tablist_to_tabcontainer(std::move(elems)));
}

// The META tuple gathers the values of the keys "Kategorie", "Datei" and
// "Wikilink" into one set each (KATEGORIE, DATEI, WIKILINK, in this order),
// each value once and in the Tabment order; the pairs of all other keys
// leave no trace. (This is the restructuring of the tuple of all key
// columns into the tuple of the three sets, made directly.)
Tabment build_meta_tbt_from_kvs(const std::vector<kv>& pairs, const std::string& name) {
  static const std::string keys[3] = {"Kategorie", "Datei", "Wikilink"};
  static const std::string names[3] = {Wiki_util::makename(keys[0]), Wiki_util::makename(keys[1]),
                                       Wiki_util::makename(keys[2])};
  // Equal values give equal elements: each value is made an element once.
  std::vector<const std::string*> values[3];
  for (const kv& p : pairs)
    for (int k = 0; k < 3; ++k)
      if (p.first == keys[k]) values[k].push_back(&p.second);
  std::vector<Tabment> sets;
  for (int k = 0; k < 3; ++k) {
    auto& vs = values[k];
    std::sort(vs.begin(), vs.end(),
              [](const std::string* a, const std::string* b) { return *a < *b; });
    vs.erase(std::unique(vs.begin(), vs.end(),
                         [](const std::string* a, const std::string* b) { return *a == *b; }),
             vs.end());
    std::vector<Tabment> elems;
    elems.reserve(vs.size());
    for (const std::string* v : vs)
      elems.push_back(detail::shared_part(static_cast<char>('0' + k), *v,
                                          [&] { return meta_element(names[k], *v); }));
    sets.push_back(detail::set_of(Inj(names[k]), elems));
  }
  return Tag0(name, Tuple_t(std::move(sets)));
}

Tabment make_tup_entry(const std::string& key, const std::string& value) {
  std::string k = key;
  k += '\0';
  k += value;
  return detail::shared_part('i', k,
                             [&] { return Tag0(Wiki_util::makename(key), text_tab(value)); });
}

Tabment build_info_tbt_from_kvs(const std::vector<kv>& pairs, const std::string& name) {
  std::vector<Tabment> entries;
  entries.reserve(pairs.size());
  for (const kv& p : pairs) entries.push_back(make_tup_entry(p.first, p.second));
  return Tag0(name, Tuple_t(std::move(entries)));
}

namespace {

// The entry of a page info that is given up: its section texts are
// cleaned in their own storage.
Tabment page_entry(page_info&& info) {
  static const std::vector<kv> no_infobox{{"Infobox-Typ", "leer"}};
  const std::vector<kv>& ib = info.infobox_kvs.empty() ? no_infobox : info.infobox_kvs;
  return Tuple_t({Tag0(TITEL, wort_tab(Wiki_util::makespaceunderscore(info.title))),
                  Tag0(ABSCHNITTE, section_list(std::move(info.sections))),
                  build_meta_tbt_from_kvs(info.kvs, META),
                  detail::shared_part('b', ib.front().second,
                                      [&] { return Tag0(INFOBOX, wort_tab(ib.front().second)); }),
                  build_info_tbt_from_kvs(ib, INFO)});
}

}  // namespace

Tabment handle_sequence_entry(const page_info& info) { return page_entry(page_info(info)); }

Tabment wiki_tbt_of_parsed_info(std::vector<page_info>&& infos) {
  return Util::timed_function(
      [&infos] {
        detail::part_cache cache;
        detail::load_cache = &cache;
        struct unset {
          ~unset() { detail::load_cache = nullptr; }
        } unset_cache;
        // The entries are made on a few threads; a page whose entry cannot
        // be made is reported (in page order) and left out, and the other
        // pages still make the table.
        std::vector<Tabment> made(infos.size());
        std::vector<std::string> failures(infos.size());
        detail::parallel_for(infos.size(), [&](std::size_t i) {
          try {
            made[i] = page_entry(std::move(infos[i]));
          } catch (const std::exception& e) {
            failures[i] =
                "{build_wiki_list}[wiki]<Failure> " + infos[i].title + ": " + detail::describe(e);
          }
          infos[i] = page_info{};
        });
        std::vector<Tabment> entries;
        entries.reserve(made.size());
        for (std::size_t i = 0; i < made.size(); ++i) {
          if (failures[i].empty()) {
            entries.push_back(std::move(made[i]));
          } else {
            register_exception(failures[i]);
          }
        }
        return Tag0(WIKI, Coll_t(Types::List, page_scheme(),
                                 Types_util::tablist_to_tabcontainer(std::move(entries))));
      },
      "build_wiki_list");
}

namespace {

// A tuple of five components whose second is named: the shape f rebuilds.
bool is_page_entry(const Tabment& entry) {
  return entry.kind() == Types::tbt_kind::Tuple_t && entry.tuple().size() == 5 &&
         entry.tuple()[1].kind() == Types::tbt_kind::Tag0;
}

}  // namespace

Tabment f(const Tabment& entry) {
  if (is_page_entry(entry)) {
    std::vector<Tabment> parts = entry.tuple().vec();
    const Tabment& sections = parts[1];
    const Tabment& list = sections.tag_tbt();
    // The sections as a set of section tuples, each once, in the Tabment
    // order: the restructuring into the set, made directly for a list of
    // section tuples.
    const Tabment set =
        list.kind() == Types::tbt_kind::Coll_t &&
                Types::generic_equal(list.coll_scheme(), section_scheme())
            ? detail::set_of(section_scheme(), Types_util::tabc_to_array(list.coll_contents()))
            : detail::restructure(list, sch_set(section_scheme()));
    parts[1] = Tag0(sections.tag_name(), set);
    return Tuple_t(std::move(parts));
  }
  register_exception("<inner>[5]Didn't know that scheme too well after all!!! :)");
  return entry;
}

Tabment wikiset_tbt_of_wikilist_tbt(const Tabment& list) {
  return Util::timed_function(
      [&list] {
        if (list.kind() == Types::tbt_kind::Tag0 &&
            list.tag_tbt().kind() == Types::tbt_kind::Coll_t) {
          const Tabment& c = list.tag_tbt();
          std::vector<Tabment> entries = Types_util::tabc_to_array(c.coll_contents());
          std::vector<std::string> odd(entries.size());
          detail::parallel_for(entries.size(), [&](std::size_t i) {
            if (is_page_entry(entries[i])) {
              entries[i] = f(entries[i]);
            } else {
              odd[i] = "<inner>[5]Didn't know that scheme too well after all!!! :)";
            }
          });
          for (const std::string& m : odd)
            if (!m.empty()) register_exception(m);
          // The entries as a set, each once, in the Tabment order: the
          // restructuring of the list of page entries into the page set,
          // made directly.
          return Tag0(WIKI, detail::set_of(page_scheme(), entries));
        }
        register_exception("Didn't know that scheme too well after all!!! :)");
        return Tag0(WIKI, detail::restructure(list, wiki_scheme()));
      },
      "sort_wiki_set");
}

// =============================================================== sources

void load_wikiblob_srcs() {
  detail::locked([] { detail::state().srcs_over = detail::state().wiki_config_files; });
}

void add_content_list_to_index(std::vector<kv> pairs, std::string title) {
  detail::locked(
      [&] { detail::state().content_list_index.emplace_back(std::move(pairs), std::move(title)); });
}

}  // namespace Wiki
