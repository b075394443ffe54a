// The aggregate and structure operators of Tab_oper that the engine calls,
// gathered in one place so that every call site reads the same.
#pragma once

#include <string>
#include <vector>

#include "core/tab_oper/add.hpp"
#include "core/tab_oper/aggregates.hpp"
#include "core/tab_oper/forget.hpp"
#include "core/tab_oper/logic.hpp"
#include "core/tab_oper/norm.hpp"
#include "core/tab_oper/split.hpp"
#include "core/tab_oper/stats.hpp"
#include "core/types/types.hpp"

namespace Stroke::ops {

using Types::Tabment;

// The Tab_oper:: qualifier in these bodies is needed: inside Stroke::ops the bare name finds the
// wrapper itself, which would then call itself without end. Arguments and results pass through
// unchanged, and so does whatever the operator throws.
inline Tabment plus2_t(const Tabment& a, const Tabment& b) { return Tab_oper::plus2_t(a, b); }
inline Tabment sum_t(const Tabment& a) { return Tab_oper::sum_t(a); }
inline Tabment mul2_t(const Tabment& a, const Tabment& b) { return Tab_oper::mul2_t(a, b); }
inline Tabment prod_t(const Tabment& a) { return Tab_oper::prod_t(a); }
inline Tabment and_t(const Tabment& a, const Tabment& b) { return Tab_oper::and_t(a, b); }
inline Tabment all_t(const Tabment& a) { return Tab_oper::all_t(a); }
inline Tabment or_t(const Tabment& a, const Tabment& b) { return Tab_oper::or_t(a, b); }
inline Tabment ex_t(const Tabment& a) { return Tab_oper::ex_t(a); }
inline Tabment norm_t(const Tabment& a) { return Tab_oper::norm_t(a); }

inline Tabment maxi_t(const Tabment& a, const Tabment& b) { return Tab_oper::maxi_t(a, b); }
inline Tabment mini_t(const Tabment& a, const Tabment& b) { return Tab_oper::mini_t(a, b); }
inline Tabment avgagg2_t(const Tabment& a, const Tabment& b) { return Tab_oper::avgagg2_t(a, b); }
inline std::vector<Tabment> ohntup(const Tabment& t) { return Tab_oper::ohntup(t); }
// finish_node in aggcols.cpp hands median_t, streuung_t and varianz_t by address to stat, so each
// must keep the exact signature Tabment(const Tabment&); even a defaulted extra parameter would no
// longer match. An Empty_t result counts there as no value: update1 then throws
// Found_entry_exception, while update puts an empty S1 collection in the column's place.
inline Tabment median_t(const Tabment& t) { return Tab_oper::median_t(t); }
inline Tabment streuung_t(const Tabment& t) { return Tab_oper::streuung_t(t); }
inline Tabment varianz_t(const Tabment& t) { return Tab_oper::varianz_t(t); }
// Reached in aggcols.cpp through linreg_of, which first takes off an outer tag and flattens the
// numbers; stat reads an Empty_t result as above.
inline Tabment linreg2_t(const Tabment& t) { return Tab_oper::linreg2_t(t); }
inline Tabment forget_op_t(const Tabment& t, const std::vector<std::string>& names,
                           const Types::dtd& d) {
  return Tab_oper::forget_op_t(t, names, d);
}
inline Tabment strip_t(const Tabment& t) { return Tab_oper::strip_t(t); }
inline std::vector<Types::scheme> strip_test_t(const Tabment& t) { return Tab_oper::strip_test_t(t); }
// The scheme list, of the type strip_test_t returns, comes before the Tabment here, the reverse of
// forget_op_t's order.
inline Tabment hstrip_t(const std::vector<Types::scheme>& l, const Tabment& t) {
  return Tab_oper::hstrip_t(l, t);
}
// Every count under one of the names as a list of tally strokes.
Tabment int2bars_t(const Tabment& t, const std::vector<std::string>& names);

}  // namespace Stroke::ops
