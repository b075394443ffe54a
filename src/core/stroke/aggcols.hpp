// Finishing the aggregate columns of a restructured Tabment: final values of
// averages, extremes and statistics, and the numbering of aggregate names
// that occur more than once in the result.
#pragma once

#include <string>

#include "core/stroke/driver_par.hpp"
#include "core/types/types.hpp"

namespace Stroke {

// The name's columns finished; Found_entry_exception where a value cannot
// be computed.
Types::Tabment update1(const std::string& name, const par& p, const Types::Tabment& t);
// The name's columns finished and made optional (never refuses).
Types::Tabment update(const std::string& name, const par& p, const Types::Tabment& t);
// a / b as a Float_v; Fehler "div_v" unless a is an integer or float and b an
// integer.
Types::value div_v(const Types::value& a, const Types::value& b);
// The scheme with the name made optional; Fehler "upd_s" on mixed schemes.
Types::scheme upd_s(const std::string& name, const Types::scheme& s);

// The Tabment with repeated aggregate names numbered (second S2, ...).
Types::Tabment allaggs_t(const par& p, const Types::Tabment& t);
// The scheme with the occurrences of the name numbered from k.
Types::scheme allagg_s(int64_t k, const Types::scheme& s, const std::string& name,
                       const Types::dtd& d);
// Occurrences of the name in s with the named structures of d expanded.
int64_t agganz(const Types::scheme& s, const Types::dtd& d, const std::string& name);
int64_t occurrences_s(const std::string& name, const Types::scheme& s);
int64_t occurrences_dtd(const std::string& name, const Types::dtd& d);

}  // namespace Stroke
