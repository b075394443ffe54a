// Aggregate kinds of the restructuring statement and the parameter record
// in which the runner sorts the aggregated column names of one statement.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Types_util {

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
// aggregate field, reached by name or through the kind (`list`). Sum and Cnt
// share `sum`; Cntstrich has its own list `cntstrich`.
struct agg_lists {
  std::vector<std::string> sum;
  std::vector<std::string> ex;
  std::vector<std::string> all;
  std::vector<std::string> max;
  std::vector<std::string> min;
  std::vector<std::string> prod;
  std::vector<std::string> avg;
  std::vector<std::string> variance;
  std::vector<std::string> mad;
  std::vector<std::string> median;
  std::vector<std::string> linreg;
  std::vector<std::string> cntstrich;

  // The field of each kind, in the order of `agg`.
  using field = std::vector<std::string> agg_lists::*;
  static constexpr field fields[] = {
      &agg_lists::sum,  &agg_lists::max,      &agg_lists::min, &agg_lists::prod,
      &agg_lists::ex,   &agg_lists::all,      &agg_lists::sum, &agg_lists::cntstrich,
      &agg_lists::avg,  &agg_lists::variance, &agg_lists::mad, &agg_lists::median,
      &agg_lists::linreg};

  std::vector<std::string>& list(agg a) { return this->*fields[static_cast<size_t>(a)]; }
  const std::vector<std::string>& list(agg a) const { return this->*fields[static_cast<size_t>(a)]; }
};

// The eleven kinds with a field of their own besides Cntstrich (Cnt shares
// Sum's), in the order the aggregate columns are looked up.
inline constexpr agg list_kinds[] = {Sum, Ex, All, Max, Min, Prod, Avg, Variance, Mad, Median, Linreg};

// The restructuring parameter record as the runner fills it: a fresh record
// for every statement, each name put in front of its list, so the lists hold
// the names in reverse item order; Cntstrich names stand in `sum` and in
// `cntstrich`. The restructuring engine sets `injs` and `rulenames` on its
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

// Sorts one item's name into the record: in front of the list of its kind's
// field (Cnt into `sum`, Cntstrich into `sum` and `cntstrich`).
void par_add(par& p, const std::string& name, agg a);

}  // namespace Types_util
