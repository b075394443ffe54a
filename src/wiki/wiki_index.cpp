// The index and content tables of the wiki corpus. One builder makes the
// four word tables in two phases: an extraction pass walks the WIKI table
// once and gathers every word of the selected texts with its attribute (the
// tag name it stood under) and page title in a nested table; then the
// distinct words, their attributes and titles are made sets. index.ram is
// built apart, from the content-list index.
#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/tab_oper/tagops.hpp"
#include "core/types/contents.hpp"
#include "core/types/subtab.hpp"
#include "core/util/run_limits.hpp"
#include "core/util/trace.hpp"
#include "core/util/timed_func.hpp"
#include "wiki/wiki.hpp"
#include "wiki/wiki_detail.hpp"

namespace Wiki {

using Types::Coll_s;
using Types::Coll_t;
using Types::Inj;
using Types::Tag0;
using Types::tbt_kind;
using Types::Tuple_s;
using Types::Tuple_t;

namespace {

// ================================================== the word accumulator

struct text_hash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The titles a word was found with under one attribute, as numbers of the
// run's title list; a title stands once (repeats are dropped as they come
// and, for a title that recurs later, when the set is made).
using title_table = std::vector<uint32_t>;
// The attributes of one word with their titles (a handful per word).
using attribute_table = std::vector<std::pair<std::string, title_table>>;

// The accumulator of one builder run: every (word, attribute, title) once.
// With no_attribute every word is recorded under the placeholder "XD".
struct IdxAccu {
  explicit IdxAccu(bool no_attr) : no_attribute(no_attr) {}
  bool no_attribute;
  std::unordered_map<std::string, attribute_table, text_hash, std::equal_to<>> value_table;
  std::vector<std::string> titles;
  std::unordered_map<std::string, uint32_t, text_hash, std::equal_to<>> title_numbers;
};

uint32_t title_number(IdxAccu& a, const std::string& title) {
  const auto it = a.title_numbers.find(title);
  if (it != a.title_numbers.end()) return it->second;
  const auto n = static_cast<uint32_t>(a.titles.size());
  a.titles.push_back(title);
  a.title_numbers.emplace(title, n);
  return n;
}

void add_to_idx_accu(IdxAccu& a, std::string_view word, std::string_view attribute,
                     uint32_t title) {
  if (a.no_attribute) attribute = "XD";
  auto it = a.value_table.find(word);
  if (it == a.value_table.end())
    it = a.value_table.emplace(std::string(word), attribute_table{}).first;
  attribute_table& attrs = it->second;
  auto at =
      std::find_if(attrs.begin(), attrs.end(), [&](const auto& p) { return p.first == attribute; });
  if (at == attrs.end()) {
    attrs.emplace_back(std::string(attribute), title_table{title});
    return;
  }
  if (at->second.back() != title) at->second.push_back(title);
}

// ==================================================== the extraction pass

struct extraction {
  IdxAccu& accu;
  const std::vector<std::string>& attributes;
  uint32_t current_title;
  std::string word;  // scratch
  std::size_t visited = 0;

  bool selected(const std::string& name) const {
    return std::find(attributes.begin(), attributes.end(), name) != attributes.end();
  }

  // Every word of the text: the runs between blanks, line feeds and full
  // stops, in ASCII lower case.
  void add_text(std::string_view text, std::string_view attribute) {
    std::size_t i = 0;
    while (i <= text.size()) {
      std::size_t j = i;
      while (j < text.size() && text[j] != ' ' && text[j] != '\n' && text[j] != '.') ++j;
      if (j > i) {
        word.assign(text.substr(i, j - i));
        for (char& c : word)
          if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        add_to_idx_accu(accu, word, attribute, current_title);
      }
      i = j + 1;
    }
  }

  static bool is_text(const Tabment& t) {
    return t.kind() == tbt_kind::El_tab && t.el().kind() == Types::value_kind::String_v;
  }
  static bool is_word(const Tabment& t) {
    return t.kind() == tbt_kind::El_tab && t.el().kind() == Types::value_kind::Stringi_v;
  }

  void general(const Tabment& t) {
    if (selected(t.tag_name()) && is_text(t.tag_tbt()))
      add_text(t.tag_tbt().el().as_text(), t.tag_name());
  }

  void extract_info(const Tabment& t) {
    // A long build checks its run's limits now and then.
    if ((++visited & 0xFFFu) == 0) Run_limits::safe_point();
    if (t.kind() != tbt_kind::Tag0) return;
    const Tabment& content = t.tag_tbt();
    if (t.tag_name() == TITEL) {
      if (is_word(content)) {
        current_title = title_number(accu, content.el().as_text());
      } else if (is_text(content)) {
        general(t);
      }
      return;
    }
    if (t.tag_name() == INFO) {
      if (content.kind() == tbt_kind::Tuple_t) {
        if (selected(INFOBOX))
          for (const Tabment& c : content.tuple())
            if (c.kind() == tbt_kind::Tag0 && is_word(c.tag_tbt()))
              add_text(c.tag_tbt().el().as_text(), c.tag_name());
      } else if (content.kind() == tbt_kind::El_tab) {
        general(t);
      }
      return;
    }
    general(t);
  }
};

// ============================================================ the tables

// The text of a word or of a tag over a word; otherwise "Oh,no!!" on the
// console and the failure "Oh, no!".
const std::string& word_text(const Tabment& x) {
  const Tabment& w = x.kind() == tbt_kind::Tag0 ? x.tag_tbt() : x;
  if (w.kind() == tbt_kind::El_tab && w.el().kind() == Types::value_kind::Stringi_v)
    return w.el().as_text();
  Trace::out("Oh,no!!");
  throw Velk::Failure("Oh, no!");
}

// The set of the given elements of the name, each once, in the Tabment
// order: the restructuring of a list of them into a set of the name, made
// directly.
Tabment set_of(const std::string& name, std::vector<Tabment> elems) {
  return detail::set_of(Inj(name), elems);
}

// What the second phase of one run works with.
struct builder {
  bool tagged;
  std::string value_name;
  std::string attribute_name;
  std::string title_name;
  IdxAccu& accu;
  std::vector<Tabment> title_tabs;  // one shared Tabment per title
  std::size_t made = 0;

  Tabment tag_tab(const std::string& name, Tabment t) const {
    return tagged ? Tag0(name, std::move(t)) : t;
  }

  // The set of the titles of one (word, attribute).
  Tabment title_set(title_table titles) {
    std::sort(titles.begin(), titles.end());
    titles.erase(std::unique(titles.begin(), titles.end()), titles.end());
    std::vector<Tabment> elems;
    elems.reserve(titles.size());
    for (const uint32_t n : titles) {
      if (title_tabs[n].kind() == tbt_kind::Empty_t)
        title_tabs[n] = tag_tab(title_name, wort_tab(accu.titles[n]));
      elems.push_back(title_tabs[n]);
    }
    return set_of(title_name, std::move(elems));
  }

  const attribute_table* attributes_of(const Tabment& x) {
    if ((++made & 0x3FFu) == 0) Run_limits::safe_point();
    const auto it = accu.value_table.find(word_text(x));
    return it == accu.value_table.end() ? nullptr : &it->second;
  }

  // The index expansion of a word: (word, {(attribute, {title})}).
  Tabment add_attr(const Tabment& x) {
    const attribute_table* attrs = attributes_of(x);
    if (attrs == nullptr) return Tuple_t({x, Types::Empty_t});
    std::vector<Tabment> names;
    names.reserve(attrs->size());
    for (const auto& [a, titles] : *attrs) names.push_back(tag_tab(attribute_name, wort_tab(a)));
    const Tabment set = set_of(attribute_name, std::move(names));
    if (set.kind() != tbt_kind::Coll_t) throw Velk::Failure("ERROR");
    const auto add_titl = [&](const Tabment& y) -> Tabment {
      const std::string& a = word_text(y);
      const auto at =
          std::find_if(attrs->begin(), attrs->end(), [&](const auto& p) { return p.first == a; });
      if (at == attrs->end()) return Tuple_t({y, Types::Empty_t});
      return Tuple_t({y, title_set(at->second)});
    };
    const Types::collsym sym = set.coll_sym();
    return Tuple_t({x, Coll_t(sym, Tuple_s({Inj(attribute_name), Coll_s(sym, Inj(title_name))}),
                              Types_util::tabc_map_cont(add_titl, sym, set.coll_contents()))});
  }

  // The content expansion of a word: (word, {title}).
  Tabment add_deep(const Tabment& x) {
    const attribute_table* attrs = attributes_of(x);
    if (attrs == nullptr) return Tuple_t({x, Types::Empty_t});
    const auto at =
        std::find_if(attrs->begin(), attrs->end(), [](const auto& p) { return p.first == "XD"; });
    if (at == attrs->end()) return Tuple_t({x, Types::Empty_t});
    return Tuple_t({x, title_set(at->second)});
  }
};

}  // namespace

void load_idxN(bool tagged, bool is_index, cell table, const std::vector<std::string>& attributes) {
  IdxAccu accu(!is_index);
  extraction pass{accu, attributes, title_number(accu, "<NO TITLE LOADED>"), {}};
  const Tabment corpus = wiki_tbt();
  Util::timed_function(
      [&] { Types_util::subtab_iter([&pass](const Tabment& t) { pass.extract_info(t); }, corpus); },
      "load_idx_extract_info");

  builder b{tagged,
            tagged ? WERT : "WORT",
            tagged ? ATTRIBUT : "WORT",
            tagged ? TITEL : "WORT",
            accu,
            std::vector<Tabment>(accu.titles.size()),
            0};
  std::vector<Tabment> words;
  words.reserve(accu.value_table.size());
  for (const auto& [w, attrs] : accu.value_table)
    words.push_back(b.tag_tab(b.value_name, wort_tab(w)));
  const Tabment values = set_of(b.value_name, std::move(words));
  if (values.kind() != tbt_kind::Coll_t) throw Velk::Failure("ERROR");
  const Types::collsym sym = values.coll_sym();
  Tabment built;
  if (is_index) {
    built = Coll_t(
        sym,
        Tuple_s({Inj(b.value_name),
                 Coll_s(sym, Tuple_s({Inj(b.attribute_name), Coll_s(sym, Inj(b.title_name))}))}),
        Types_util::tabc_map_cont([&b](const Tabment& x) { return b.add_attr(x); }, sym,
                                  values.coll_contents()));
  } else {
    built = Coll_t(sym, Tuple_s({Inj(b.value_name), Coll_s(sym, Inj(b.title_name))}),
                   Types_util::tabc_map_cont([&b](const Tabment& x) { return b.add_deep(x); }, sym,
                                             values.coll_contents()));
  }
  const Tabment content = built.kind() == tbt_kind::Tag0 ? built.tag_tbt() : built;
  Tabment stored = Tab_oper::tag0_t_n(content, is_index ? INDEX : INHALT);
  // The table it replaces is let go of after the lock.
  detail::locked([&] { std::swap(detail::state().cells[static_cast<int>(table)], stored); });
}

std::optional<Tabment> to_content_tab(const kv& pair, const std::string& title) {
  if (pair.first != ATITEL && pair.first != TITEL) return std::nullopt;
  std::string v = pair.second;
  for (char& c : v)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return Tuple_t({Tag0(WERT, wort_tab(std::move(v))), Tag0(ATTRIBUT, wort_tab(pair.first)),
                  Tag0(TITEL, wort_tab(title))});
}

std::vector<Tabment> to_content_tabs(const std::vector<kv>& pairs, const std::string& title) {
  const auto cut = [](char c) { return c == ' ' || c == '_' || c == '-'; };
  // The pieces between the cut characters; one at either end of the title
  // gives no piece.
  std::string_view t = title;
  if (!t.empty() && cut(t.front())) t.remove_prefix(1);
  if (!t.empty() && cut(t.back())) t.remove_suffix(1);
  std::vector<std::string> pieces;
  if (!t.empty()) {
    std::size_t from = 0;
    for (std::size_t i = 0; i <= t.size(); ++i) {
      if (i == t.size() || cut(t[i])) {
        pieces.emplace_back(t.substr(from, i - from));
        from = i + 1;
      }
    }
  }
  std::vector<Tabment> r;
  for (const std::string& p : pieces) r.insert(r.begin(), *to_content_tab({TITEL, p}, title));
  for (const kv& p : pairs)
    if (auto e = to_content_tab(p, title)) r.insert(r.begin(), std::move(*e));
  return r;
}

void load_idx_def1() {
  Util::timed_function(
      [] {
        const auto entries = detail::locked([] { return detail::state().content_list_index; });
        std::vector<Tabment> all;
        for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
          std::vector<Tabment> some = to_content_tabs(it->first, it->second);
          all.insert(all.end(), some.begin(), some.end());
        }
        const Tabment list =
            Coll_t(Types::List, idx_scheme(), Types_util::tablist_to_tabcontainer(std::move(all)));
        detail::locked([&list] { detail::state().cells[static_cast<int>(cell::idx)] = list; });
      },
      "build_index_list");
  Util::timed_function(
      [] {
        const Tabment set = detail::restructure(cell_table(cell::idx), idx_tree_scheme());
        detail::locked([&set] { detail::state().cells[static_cast<int>(cell::idx)] = set; });
      },
      "build_index_set");
  detail::locked([] {
    Tabment& c = detail::state().cells[static_cast<int>(cell::idx)];
    const Tabment content = c.kind() == tbt_kind::Tag0 ? c.tag_tbt() : c;
    c = Tab_oper::tag0_t_n(content, INDEX);
  });
}

}  // namespace Wiki
