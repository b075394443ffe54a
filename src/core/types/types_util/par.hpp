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

// The restructuring parameter record: one list of column names per aggregate
// field. The runner fills a fresh record for every statement, putting each
// name in front of its list, so the lists hold the names in reverse item
// order. Sum, Cnt and Cntstrich share `sum`; Cntstrich names also stand in
// `cntstrich`. The restructuring engine sets `injs` and `rulenames` on its
// own copies.
struct par {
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
