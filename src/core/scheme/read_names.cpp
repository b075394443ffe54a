// The names readers take from outside data: the renaming of reserved names,
// of a header's columns of one name and of a table's tag that is also a
// name inside the table.
#include "core/scheme/read_names.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_set>
#include <utility>

#include "core/types/contents.hpp"
#include "core/types/ftag.hpp"
#include "core/util/run_limits.hpp"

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

bool is_marked_on_reading(std::string_view name) {
  if (is_reserved(name)) return true;
  if (name.empty() || name[0] != '_') return false;
  std::string upper_name(name);
  for (char& c : upper_name) c = upper(c);
  return Types_util::is_format_tag(upper_name);
}

std::string outside_name(std::string name, const std::function<bool(std::string_view)>& taken) {
  if (!is_marked_on_reading(name)) return name;
  name += '_';
  while (taken && taken(name)) name += '_';
  return name;
}

std::vector<std::string> outside_names(std::vector<std::string> names) {
  const auto upper_name = [](std::string_view n) {
    std::string u(n);
    for (char& c : u) c = upper(c);
    return u;
  };
  std::unordered_set<std::string> given;
  for (const std::string& n : names) given.insert(upper_name(n));
  if (given.size() == names.size() &&
      std::none_of(names.begin(), names.end(), [](const std::string& n) { return is_marked_on_reading(n); }))
    return names;
  std::unordered_set<std::string> chosen;
  for (std::string& n : names) {
    std::string u = upper_name(n);
    if (is_marked_on_reading(n) || chosen.count(u) > 0) {
      do {
        n += '_';
        u += '_';
      } while (given.count(u) > 0 || chosen.count(u) > 0);
    }
    chosen.insert(std::move(u));
  }
  return names;
}

namespace {

// The walk of has_name. A table's rows are looked at where they stand, so
// that a large table costs no list of its rows and little time: a row's
// cells (tagged values, optional values) are looked at in place, and only
// parts that hold further structure wait on the stack. A scheme met again
// (the element scheme of a column's optional cells) is not looked at again.
class name_search {
 public:
  explicit name_search(std::string_view name) : name_(name) {}

  bool in(const Tabment& t) {
    todo_.push_back(&t);
    while (!todo_.empty()) {
      const Tabment& x = *todo_.back();
      todo_.pop_back();
      if (part(x)) return true;
    }
    return false;
  }

 private:
  bool scheme_names(const scheme& s) {
    if (s.node() == last_scheme_) return false;
    last_scheme_ = s.node();
    return scheme_has_name(s, name_);
  }

  // A part: true where it names the name; its inner parts are looked at or
  // wait on the stack.
  bool part(const Tabment& x) {
    switch (x.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab: return false;
      case tbt_kind::Tag0:
        if (same_name(x.tag_name(), name_)) return true;
        return inner(x.tag_tbt());
      case tbt_kind::Tuple_t:
        for (const Tabment& c : x.tuple())
          if (inner(c)) return true;
        return false;
      case tbt_kind::Alternate_t:
        for (const scheme& s : x.alt_schemes())
          if (scheme_has_name(s, name_)) return true;
        return inner(x.alt_tbt());
      case tbt_kind::Coll_t: {
        if (scheme_names(x.coll_scheme())) return true;
        // Rows of single values hold no names but those of their scheme.
        if (x.coll_knows(coll_facts::value_rows)) return false;
        bool found = false;
        Types_util::tabc_iter(
            [&](const Tabment& e) {
              if (found) return;
              if ((++steps_ & 0xFFFF) == 0) Run_limits::safe_point();
              found = row(e);
            },
            x.coll_contents());
        return found;
      }
    }
    return false;
  }

  // An element of a collection: a tuple's cells in place. A row of tags
  // whose names are numbered as those of a row looked at before (a text has
  // one number) names the name no more than that row did: only its
  // elements are left to look at.
  bool row(const Tabment& e) {
    if (e.kind() != tbt_kind::Tuple_t) return inner(e);
    const Tabment* elems = nullptr;
    const uint16_t* nos = nullptr;
    const bool tag_row = e.tag_row_parts(elems, nos);
    const size_t n = e.tuple().size();
    if (tag_row && n == checked_.size() && std::equal(nos, nos + n, checked_.begin())) {
      for (size_t i = 0; i < n; ++i) {
        const tbt_kind k = elems[i].kind();
        if (k != tbt_kind::El_tab && k != tbt_kind::Empty_t) todo_.push_back(&elems[i]);
      }
      return false;
    }
    for (const Tabment& c : e.tuple())
      if (inner(c)) return true;
    if (tag_row && std::find(nos, nos + n, 0) == nos + n) checked_.assign(nos, nos + n);
    return false;
  }

  // A part inside another: a tagged value or an optional one at once, any
  // other structure later.
  bool inner(const Tabment& c) {
    if (c.kind() == tbt_kind::Coll_t && c.coll_sym() == S1 && c.coll_contents().kind() != tabc_kind::List_c &&
        c.coll_contents().kind() != tabc_kind::Tree_c) {
      if (scheme_names(c.coll_scheme())) return true;
      return c.coll_contents().kind() == tabc_kind::One_c && cell(c.coll_contents().one());
    }
    return cell(c);
  }

  // A tagged value at once, any other structure later.
  bool cell(const Tabment& c) {
    switch (c.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab: return false;
      case tbt_kind::Tag0: {
        if (same_name(c.tag_name(), name_)) return true;
        const tbt_kind k = c.tag_tbt().kind();
        if (k != tbt_kind::El_tab && k != tbt_kind::Empty_t) todo_.push_back(&c.tag_tbt());
        return false;
      }
      default:
        todo_.push_back(&c);
        return false;
    }
  }

  std::string_view name_;
  std::vector<const Tabment*> todo_;
  const void* last_scheme_ = nullptr;
  // The name numbers of a row of tags none of whose names is the name.
  std::vector<uint16_t> checked_;
  size_t steps_ = 0;
};

}  // namespace

bool has_name(const Tabment& t, std::string_view name) { return name_search(name).in(t); }

Tabment named_table(const Tabment& t) {
  if (t.kind() != tbt_kind::Tag0) return t;
  std::string tag = t.tag_name();
  while (is_reserved(tag) || has_name(t.tag_tbt(), tag)) tag += '_';
  if (tag == t.tag_name()) return t;
  return Tag0(std::move(tag), t.tag_tbt());
}

}  // namespace Read_names
