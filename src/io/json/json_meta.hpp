// A JSON text read by the rules of its META block: the json form with meta
// mode "both" writes the rules of the table before its JSON text, and the
// reader gives the table back as the rules describe it. JSON has no sets,
// bags, words or order numbers, writes a tagged value inside a list as an
// object of one member and an optional part as its element or null; the
// rules say which was meant.
#pragma once

#include <optional>

#include "core/types/types.hpp"

namespace Json {

// t, the Tabment of a JSON text read without the rules, in the shape and
// with the value types that the rules d give (the first rule is the root);
// nothing where t does not fit them (a file edited by hand, or written by
// a version whose JSON did not match its rules), so that the caller reads
// the text as if it had no META block.
std::optional<Types::Tabment> by_rules(const Types::Tabment& t, const Types::dtd& d);

}  // namespace Json
