// The WIKI table: the fixed schemes and default tables of the wiki tables,
// the cleaning of section texts, and the page entries built from the parsed
// pages, first as a list, then as the set that programs read as "wiki.ram".
#include <unistd.h>

#include <algorithm>
#include <map>
#include <utility>

#include "core/stroke/stroke.hpp"
#include "core/types/types_util/contents.hpp"
#include "core/util/trace.hpp"
#include "core/util/util.hpp"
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
  static const scheme s = Tuple_s({Inj(TITEL), Inj(ABSCHNITTE), Inj(META), Inj(INFOBOX), Inj(INFO)});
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
  static const scheme s =
      sch_tupset({Inj(WERT), sch_tupset({Inj(ATTRIBUT), sch_set(Inj(TITEL))})});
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

std::string clean_text(const std::string& text) {
  std::size_t a = 0;
  std::size_t e = text.size();
  while (a < e && is_outer_space(text[a])) ++a;
  while (e > a && is_outer_space(text[e - 1])) --e;
  const std::string_view s(text.data() + a, e - a);
  std::string r;
  r.reserve(s.size());
  std::size_t line = 0;
  for (;;) {
    const std::size_t lf = s.find('\n', line);
    const std::size_t end = lf == std::string_view::npos ? s.size() : lf;
    std::size_t from = line;
    while (const std::size_t n = unit_at(s.substr(0, end), from)) from += n;
    const std::size_t to = trailing_units_start(s, from, end);
    r.append(s.substr(from, to - from));
    if (lf == std::string_view::npos) break;
    r += '\n';
    line = lf + 1;
  }
  // The minus sign U+2212 as "-".
  static constexpr std::string_view minus = "\xE2\x88\x92";
  if (r.find(minus) == std::string::npos) return r;
  std::string out;
  out.reserve(r.size());
  for (std::size_t i = 0; i < r.size();) {
    if (std::string_view(r).substr(i).starts_with(minus)) {
      out += '-';
      i += minus.size();
    } else {
      out += r[i++];
    }
  }
  return out;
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
std::function<scheme(std::vector<scheme>)> sch_tupcol(bool set) { return set ? sch_tupset : sch_tuplst; }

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

Tabment sectup(const section_triple& s) {
  return Tuple_t({Tag0(ANR, El_tab(Types::Onr_v(string_of_rns(s.snr)))),
                  Tag0(ATITEL, text_tab(clean_text(s.title))),
                  Tag0(INHALT, text_tab(clean_text(s.content)))});
}

Tabment build_section_tuple(const std::vector<section_triple>& sections) {
  std::vector<Tabment> l;
  l.reserve(sections.size());
  for (const section_triple& s : sections) l.push_back(sectup(s));
  return Coll_t(Types::List, section_scheme(), Types_util::tablist_to_tabcontainer(std::move(l)));
}

namespace {

std::vector<std::string> split_on(const std::string& s, char sep) {
  std::vector<std::string> r;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = s.find(sep, from);
    r.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return r;
    from = at + 1;
  }
}

}  // namespace

Tabment make_meta_col(const std::string& key, const std::vector<std::string>& values) {
  const std::string name = Wiki_util::makename(key);
  std::vector<Tabment> elems;
  elems.reserve(values.size());
  for (const std::string& v : values) {
    if (name == "WIKILINK") {
      const std::vector<std::string> pieces = split_on(v, '#');
      std::string rest;
      for (std::size_t i = 1; i < pieces.size(); ++i) rest += pieces[i];
      elems.push_back(Tag0(name, Tuple_t({Tag0("WTITEL", text_tab(pieces[0])),
                                          Tag0("WATITEL", text_tab(std::move(rest)))})));
    } else if (name == "BILD") {
      std::string titel;
      std::string link;
      if (v.find('|') != std::string::npos) {
        const std::vector<std::string> pieces = split_on(v, '|');
        titel = pieces.back();
        link = pieces.front();
      }
      elems.push_back(Tag0(name, Tuple_t({Tag0("BTITEL", text_tab(std::move(titel))),
                                          Tag0("BLINK", text_tab(std::move(link)))})));
    } else {
      elems.push_back(Tag0(name, text_tab(v)));
    }
  }
  return Coll_t(Types::List, Inj(name), Types_util::tablist_to_tabcontainer(std::move(elems)));
}

Tabment build_meta_tbt_from_kvs(const std::vector<kv>& pairs, const std::string& name) {
  static const std::vector<std::string> fixed{"Wikilink", "Datei", "Kategorie"};
  // The key table: every value under its key, the latest first.
  std::map<std::string, std::vector<std::string>> table;
  for (const kv& p : pairs) {
    std::vector<std::string>& vs = table[p.first];
    vs.insert(vs.begin(), p.second);
  }
  std::vector<std::string> keys = fixed;
  for (const auto& [k, vs] : table)
    if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.insert(keys.begin(), k);
  std::vector<Tabment> columns;
  columns.reserve(keys.size());
  for (const std::string& k : keys) {
    const auto it = table.find(k);
    columns.push_back(make_meta_col(k, it == table.end() ? std::vector<std::string>{} : it->second));
  }
  static const scheme target =
      Tuple_s({sch_set(Inj(Wiki_util::makename(fixed[2]))), sch_set(Inj(Wiki_util::makename(fixed[1]))),
               sch_set(Inj(Wiki_util::makename(fixed[0])))});
  return Tag0(name, detail::restructure(Tuple_t(std::move(columns)), target));
}

Tabment make_tup_entry(const std::string& key, const std::string& value) {
  return Tag0(Wiki_util::makename(key), text_tab(value));
}

Tabment build_info_tbt_from_kvs(const std::vector<kv>& pairs, const std::string& name) {
  std::vector<Tabment> entries;
  entries.reserve(pairs.size());
  for (const kv& p : pairs) entries.push_back(make_tup_entry(p.first, p.second));
  return Tag0(name, Tuple_t(std::move(entries)));
}

Tabment handle_sequence_entry(const page_info& info) {
  static const std::vector<kv> no_infobox{{"Infobox-Typ", "leer"}};
  const std::vector<kv>& ib = info.infobox_kvs.empty() ? no_infobox : info.infobox_kvs;
  return Tuple_t({Tag0(TITEL, wort_tab(Wiki_util::makespaceunderscore(info.title))),
                  Tag0(ABSCHNITTE, build_section_tuple(info.sections)),
                  build_meta_tbt_from_kvs(info.kvs, META), Tag0(INFOBOX, wort_tab(ib.front().second)),
                  build_info_tbt_from_kvs(ib, INFO)});
}

Tabment wiki_tbt_of_parsed_info(std::vector<page_info>&& infos) {
  return Util::timed_function(
      [&infos] {
        std::vector<Tabment> entries;
        entries.reserve(infos.size());
        for (page_info& info : infos) {
          // A page whose entry cannot be made is reported and left out;
          // the other pages still make the table.
          try {
            entries.push_back(handle_sequence_entry(info));
          } catch (const std::exception& e) {
            register_exception("{build_wiki_list}[wiki]<Failure> " + info.title + ": " +
                               detail::describe(e));
          }
          info = page_info{};
        }
        return Tag0(WIKI, Coll_t(Types::List, page_scheme(),
                                 Types_util::tablist_to_tabcontainer(std::move(entries))));
      },
      "build_wiki_list");
}

Tabment f(const Tabment& entry) {
  if (entry.kind() == Types::tbt_kind::Tuple_t && entry.tuple().size() == 5 &&
      entry.tuple()[1].kind() == Types::tbt_kind::Tag0) {
    std::vector<Tabment> parts = entry.tuple();
    const Tabment& sections = parts[1];
    static const scheme target = sch_set(section_scheme());
    parts[1] = Tag0(sections.tag_name(), detail::restructure(sections.tag_tbt(), target));
    return Tuple_t(std::move(parts));
  }
  register_exception("<inner>[5]Didn't know that scheme too well after all!!! :)");
  return entry;
}

Tabment wikiset_tbt_of_wikilist_tbt(const Tabment& list) {
  return Util::timed_function(
      [&list] {
        Tabment t = list;
        if (list.kind() == Types::tbt_kind::Tag0 &&
            list.tag_tbt().kind() == Types::tbt_kind::Coll_t) {
          const Tabment& c = list.tag_tbt();
          t = Tag0(list.tag_name(),
                   Coll_t(c.coll_sym(), c.coll_scheme(),
                          Types_util::tabc_map_cont(f, c.coll_sym(), c.coll_contents())));
        } else {
          register_exception("Didn't know that scheme too well after all!!! :)");
        }
        return Tag0(WIKI, detail::restructure(t, wiki_scheme()));
      },
      "sort_wiki_set");
}

// =============================================================== sources

void load_wikiblob_srcs() {
  detail::locked([] { detail::state().srcs_over = detail::state().wiki_config_files; });
}

void add_content_list_to_index(std::vector<kv> pairs, std::string title) {
  detail::locked([&] {
    detail::state().content_list_index.emplace_back(std::move(pairs), std::move(title));
  });
}

}  // namespace Wiki
