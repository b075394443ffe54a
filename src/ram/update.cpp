// The registry of named in-memory (".ram") tables: lookup, registration and
// in-place replacement of a record's table.
//
// Invariants: records are kept newest first; the list of records is read
// and replaced only under registry_mutex, a record's table only under its
// own cell lock.
#include "ram/update.hpp"

#include <utility>

#include "core/types/tab_tree.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/scheme_forget.hpp"
#include "core/util/raisers.hpp"

namespace Update {

using Types::scheme;
using Types::scheme_kind;
using Types::Tabment;

namespace {

// The registry, newest first, and its lock. Nothing but a lookup or the
// swap of the list is done while it is held.
std::mutex registry_mutex;
std::vector<ramstruct>& registry() {
  static std::vector<ramstruct> r;
  return r;
}

template <class F>
auto locked(F&& f) {
  const std::lock_guard lock(registry_mutex);
  return f();
}

// keys1_s's walk: acc holds the names gathered so far, newest first.
void gather_keys(const scheme& s, std::vector<std::string>& acc, int depth) {
  Types::check_depth(depth, "keys1_s");
  switch (s.kind()) {
    case scheme_kind::Coll_s: {
      const scheme& elem = s.coll_elem();
      if (s.coll_sym() != Types::List && s.coll_sym() != Types::S1) {
        std::vector<std::string> front =
            Scheme_util::names_s(Scheme_util::first_comps_of_tup_s(1, elem));
        front.insert(front.end(), acc.begin(), acc.end());
        acc = std::move(front);
      }
      gather_keys(elem, acc, depth + 1);
      return;
    }
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s:
      for (const scheme& c : s.schemes()) gather_keys(c, acc, depth + 1);
      return;
    case scheme_kind::Empty_s:
    case scheme_kind::Mixe_s:
    case scheme_kind::Mix_s:
    case scheme_kind::Inj:
      return;
  }
}

}  // namespace

// ------------------------------------------------------------- the record

ramstruct_r::ramstruct_r(std::string name_, Tabment table_0, std::vector<std::string> keys_,
                         Types::dtd dtd_)
    : name(std::move(name_)), keys(std::move(keys_)), dtd(std::move(dtd_)),
      table_(std::move(table_0)) {}

Tabment ramstruct_r::table() const {
  const std::lock_guard lock(cell_);
  return table_;
}

void ramstruct_r::set_table(Tabment t) {
  const std::lock_guard order(change_);
  Tabment old;
  {
    const std::lock_guard lock(cell_);
    old = std::exchange(table_, std::move(t));
  }
  // The old table is let go of outside the cell lock: freeing a large one
  // takes a while.
}

void ramstruct_r::change_table(const std::function<Tabment(const Tabment&)>& f) {
  const std::lock_guard order(change_);
  Tabment next = f(table());
  {
    const std::lock_guard lock(cell_);
    std::swap(table_, next);
  }
}

// ------------------------------------------------------------ the registry

void init() {
  std::vector<ramstruct> old;
  locked([&old] { old.swap(registry()); });
}

std::string ram_key(const std::string& name) {
  if (name.size() < 4) Raise::sub();
  std::string k = name.substr(0, name.size() - 4);
  for (char& c : k)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return k;
}

ramstruct error_ram(const std::string& name) {
  return std::make_shared<ramstruct_r>("", Types::Tag0(ram_key(name), Types::Empty_t),
                                       std::vector<std::string>{}, Types::dtd{});
}

ramstruct tab2ramstruct(const std::string& name) {
  const std::string key = ram_key(name);
  const ramstruct found = locked([&key] {
    for (const ramstruct& r : registry())
      if (r->name == key) return r;
    return ramstruct{};
  });
  return found ? found : error_ram(name);
}

Tabment tab2ram(const std::string& name) { return tab2ramstruct(name)->table(); }

std::vector<ramstruct> ram_registry() {
  return locked([] { return registry(); });
}

// ------------------------------------------------------------------ load

std::vector<std::string> keys1_s(const scheme& s) {
  std::vector<std::string> acc;
  gather_keys(s, acc, 0);
  return acc;
}

Tabment load_t(const Tabment& data, const Tabment& target) {
  const std::vector<std::string> names = Scheme_util::names_s(Tab_tree::type_t(target));
  if (names.empty()) Raise::hd();
  const std::string& name = names.front();
  const Tabment content = data.kind() == Types::tbt_kind::Tag0 ? data.tag_tbt() : data;
  const Tabment table = Types::Tag0(name, content);
  Types::dtd d = Scheme_util::dtd_t(table);
  std::vector<std::string> keys = keys1_s(Scheme_util::type_n(name, d));
  const auto rec = std::make_shared<ramstruct_r>(name, table, std::move(keys), std::move(d));
  // The registry changes only here, once everything else has succeeded.
  // The list that is replaced goes after the lock is let go of: a record
  // dropped with it may hold a large table.
  std::vector<ramstruct> old;
  locked([&rec, &name, &old] {
    std::vector<ramstruct> next{rec};
    for (const ramstruct& r : registry())
      if (r->name != name) next.push_back(r);
    old = std::exchange(registry(), std::move(next));
  });
  return Types::Tag0("NACHRICHT",
                     Types::El_tab(Types::String_v(name + ".RAM " + " geladen")));
}

}  // namespace Update
