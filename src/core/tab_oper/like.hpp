// Pattern match of texts: "*" any bytes, "?" one byte, "\" takes the next
// pattern byte literally. The pattern may be a collection of patterns, one
// of which has to match.
#pragma once

#include "core/types/types.hpp"

namespace Tab_oper {

// The BOOL atom of the match of t against p, or Empty_t where the operands
// do not fit; never fails.
Types::Tabment like_t(const Types::Tabment& t, const Types::Tabment& p);
// like_t component by component over two tuples, joined by logical and;
// Fehler "verschieden lange Komponenten bei liketup_t" or "liketup_t".
Types::Tabment liketup_t(const Types::Tabment& a, const Types::Tabment& b);

}  // namespace Tab_oper
