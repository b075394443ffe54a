// The empty restructuring parameter record and the lookup of an aggregate
// kind by its keyword.
//
// Invariants: an empty record has every list empty; nothing here keeps state.
#include "core/syntax/par.hpp"

#include <array>

#include "core/util/base/exn.hpp"

namespace Syntax_util {

namespace {

constexpr std::array<const char*, 13> agg_names = {
    "Sum", "Max", "Min", "Prod", "Ex", "All", "Cnt",
    "Cntstrich", "Avg", "Variance", "Mad", "Median", "Linreg"};

void push_front(std::vector<std::string>& l, const std::string& name) {
  l.insert(l.begin(), name);
}

}  // namespace

par empty_par() { return par{}; }

std::string str_agg_type(agg a) { return agg_names.at(static_cast<size_t>(a)); }

agg agg_type_str(const std::string& s) {
  for (size_t i = 0; i < agg_names.size(); ++i)
    if (s == agg_names[i]) return static_cast<agg>(i);
  throw Velk::Fehler("agg_type_str");
}

void par_add(par& p, const std::string& name, agg a) {
  if (a == agg::Cntstrich) push_front(p.list(agg::Sum), name);
  push_front(p.list(a), name);
}

}  // namespace Syntax_util
