// The names readers take from outside data: the renaming of reserved names
// and of a table's tag that is also a name inside the table.
#include "core/scheme/read_names.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "core/types/contents.hpp"
#include "core/util/velk_lock.hpp"

namespace Read_names {

using namespace Types;

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr std::array<std::string_view, reserved_count> reserved_names = {"TEXT", "ZAHL", "PZAHL", "RATIO",   "BOOL", "WORT",
                                                              "ONR",  "BAR",  "MIXE",  "MIX", "TABMENT"};

// Whether a scheme names `name` anywhere.
bool scheme_has_name(const scheme& s, std::string_view name) {
  std::vector<const scheme*> todo{&s};
  while (!todo.empty()) {
    const scheme& x = *todo.back();
    todo.pop_back();
    switch (x.kind()) {
      case scheme_kind::Inj:
        if (same_name(x.inj_name(), name)) return true;
        break;
      case scheme_kind::Coll_s: todo.push_back(&x.coll_elem()); break;
      case scheme_kind::Tuple_s:
      case scheme_kind::Alternate_s:
        for (const scheme& m : x.schemes()) todo.push_back(&m);
        break;
      default: break;
    }
  }
  return false;
}

}  // namespace

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

int reserved_index(std::string_view name) {
  if (name.size() < 3 || name.size() > 7) return -1;
  for (size_t i = 0; i < reserved_names.size(); ++i)
    if (same_name(name, reserved_names[i])) return static_cast<int>(i);
  return -1;
}

bool is_reserved(std::string_view name) { return reserved_index(name) >= 0; }

std::string outside_name(std::string name, const std::function<bool(std::string_view)>& taken) {
  if (!is_reserved(name)) return name;
  name += '_';
  while (taken && taken(name)) name += '_';
  return name;
}

std::vector<std::string> outside_names(std::vector<std::string> names) {
  if (std::none_of(names.begin(), names.end(), [](const std::string& n) { return is_reserved(n); })) return names;
  const std::vector<std::string> given = names;
  const auto taken = [&](std::string_view candidate) {
    return std::any_of(given.begin(), given.end(), [&](const std::string& n) { return same_name(n, candidate); });
  };
  for (std::string& n : names) n = outside_name(std::move(n), taken);
  return names;
}

bool has_name(const Tabment& t, std::string_view name) {
  std::vector<const Tabment*> todo{&t};
  size_t steps = 0;
  while (!todo.empty()) {
    if ((++steps & 0xFFFF) == 0) Velk_lock::maybe_yield();
    const Tabment& x = *todo.back();
    todo.pop_back();
    switch (x.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab: break;
      case tbt_kind::Tag0:
        if (same_name(x.tag_name(), name)) return true;
        todo.push_back(&x.tag_tbt());
        break;
      case tbt_kind::Tuple_t:
        for (const Tabment& c : x.tuple()) todo.push_back(&c);
        break;
      case tbt_kind::Alternate_t:
        for (const scheme& s : x.alt_schemes())
          if (scheme_has_name(s, name)) return true;
        todo.push_back(&x.alt_tbt());
        break;
      case tbt_kind::Coll_t:
        if (scheme_has_name(x.coll_scheme(), name)) return true;
        // Rows of single values hold no names but those of their scheme.
        if (x.coll_knows(coll_facts::value_rows)) break;
        Types_util::tabc_iter([&todo](const Tabment& e) { todo.push_back(&e); }, x.coll_contents());
        break;
    }
  }
  return false;
}

Tabment named_table(const Tabment& t) {
  if (t.kind() != tbt_kind::Tag0) return t;
  std::string tag = t.tag_name();
  while (is_reserved(tag) || has_name(t.tag_tbt(), tag)) tag += '_';
  if (tag == t.tag_name()) return t;
  return Tag0(std::move(tag), t.tag_tbt());
}

}  // namespace Read_names
