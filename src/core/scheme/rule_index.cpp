// Rules of a dtd found by name: the index, the indexes open on a thread and
// the finder that walks use; the test that names all differ.
#include "core/scheme/rule_index.hpp"

#include <vector>

#include "core/util/run_limits.hpp"

namespace Scheme_util {

using namespace Types;

namespace {

// The indexes open on this thread, innermost last.
thread_local std::vector<const Rule_index*> t_open_index;

// A dtd of no more rules than this is searched; so are the first names a
// walk asks for, before it builds an index of its own.
constexpr size_t small_dtd = 16;
constexpr int searches_before_index = 8;

}  // namespace

Rule_index::Rule_index(const dtd& d) : d_(d) {
  first_.reserve(d.size());
  for (const auto& [n, s] : d) first_.emplace(n, &s);  // keeps the first rule of a name
}

const scheme* Rule_index::find(std::string_view n) const {
  const auto it = first_.find(n);
  return it == first_.end() ? nullptr : it->second;
}

Indexed_dtd::Indexed_dtd(const dtd& d) : index_(d) {
  t_open_index.push_back(&index_);
}

Indexed_dtd::~Indexed_dtd() {
  t_open_index.pop_back();
}

const Rule_index* Indexed_dtd::open_for(const dtd& d) {
  for (auto it = t_open_index.rbegin(); it != t_open_index.rend(); ++it)
    if (&(*it)->rules() == &d) return *it;
  return nullptr;
}

scheme Rule_finder::type_n(const std::string& n) {
  const Rule_index* ix = open_ != nullptr ? open_ : own_.get();
  if (ix == nullptr && d_.size() > small_dtd && ++searches_ > searches_before_index) {
    own_ = std::make_unique<Rule_index>(d_);
    ix = own_.get();
  }
  if (ix != nullptr) {
    const scheme* s = ix->find(n);
    return s != nullptr ? *s : Empty_s;
  }
  for (const auto& [name, s] : d_)
    if (name == n) return s;
  return Empty_s;
}

bool all_distinct(const std::vector<std::string_view>& names) {
  if (names.size() <= small_dtd) {
    for (size_t i = 0; i < names.size(); ++i)
      for (size_t j = 0; j < i; ++j)
        if (names[j] == names[i]) return false;
    return true;
  }
  size_t size = 64;
  while (size < 2 * names.size()) size *= 2;
  std::vector<uint32_t> slots(size, 0);  // position + 1; 0 is a free slot
  const std::hash<std::string_view> hash;
  for (size_t i = 0; i < names.size(); ++i) {
    if ((i & 0xFFFF) == 0xFFFF) Run_limits::safe_point();
    size_t k = hash(names[i]) & (size - 1);
    for (; slots[k] != 0; k = (k + 1) & (size - 1))
      if (names[slots[k] - 1] == names[i]) return false;
    slots[k] = static_cast<uint32_t>(i + 1);
  }
  return true;
}

}  // namespace Scheme_util
