// Aggregate kinds of the restructuring statement and the parameter record
// in which the runner sorts the aggregated column names of one statement.
#pragma once

#include <array>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace Syntax_util {

// The aggregate kinds, in their fixed order.
enum class agg : uint8_t {
  Sum, Max, Min, Prod, Ex, All, Cnt, Cntstrich, Avg, Variance, Mad, Median, Linreg
};
inline constexpr agg Sum = agg::Sum;
inline constexpr agg Max = agg::Max;
inline constexpr agg Min = agg::Min;
inline constexpr agg Prod = agg::Prod;
inline constexpr agg Ex = agg::Ex;
inline constexpr agg All = agg::All;
inline constexpr agg Cnt = agg::Cnt;
inline constexpr agg Cntstrich = agg::Cntstrich;
inline constexpr agg Avg = agg::Avg;
inline constexpr agg Variance = agg::Variance;
inline constexpr agg Mad = agg::Mad;
inline constexpr agg Median = agg::Median;
inline constexpr agg Linreg = agg::Linreg;
// Every kind, in that order.
inline constexpr agg all_kinds[] = {Sum,       Max, Min,      Prod, Ex,     All,   Cnt,
                                    Cntstrich, Avg, Variance, Mad,  Median, Linreg};

// The aggregate name lists of one restructuring statement, one list per
// kind, reached through the kind (`list`). Cnt has no list of its own: its
// names stand in Sum's list.
struct agg_lists {
  std::array<std::vector<std::string>, std::size(all_kinds)> lists;

  // The place of a kind's list.
  static constexpr size_t slot(agg a) { return static_cast<size_t>(a == agg::Cnt ? agg::Sum : a); }
  std::vector<std::string>& list(agg a) { return lists[slot(a)]; }
  const std::vector<std::string>& list(agg a) const { return lists[slot(a)]; }
};

// The eleven kinds with a list of their own besides Cntstrich (Cnt shares
// Sum's), in the order the aggregate columns are looked up.
inline constexpr agg list_kinds[] = {Sum, Ex, All, Max, Min, Prod, Avg, Variance, Mad, Median, Linreg};

// The restructuring parameter record as the runner fills it: a fresh record
// for every statement, each name put in front of its list, so the lists hold
// the names in reverse item order; Cntstrich names stand in Sum's list and
// in their own. The restructuring engine sets `injs` and `rulenames` on its
// own copies.
struct par : agg_lists {
  std::vector<std::string> injs;
  std::vector<std::string> rulenames;
};

// A new record whose fourteen lists are empty.
par empty_par();

// The name of an aggregate kind ("Sum" ... "Linreg").
std::string str_agg_type(agg a);

// The aggregate kind whose name equals the text exactly;
// Fehler "agg_type_str" for any other text.
agg agg_type_str(const std::string& s);

// Sorts one item's name into the record: in front of the list of its
// kind's list (Cnt into Sum's, Cntstrich into Sum's and its own).
void par_add(par& p, const std::string& name, agg a);

}  // namespace Syntax_util
