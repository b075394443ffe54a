// Expression engine: the few functions of other units that the engine calls
// through one entry each, so wiring a unit in means changing only its entry.
#pragma once

#include <string>

#include "core/types/types.hpp"

namespace Expression {

// The random sequence of count numbers between low and high (Op3_zufall,
// Rand_ex, Name_rand_ex): Tab_oper::rand_list_t.
Types::Tabment rand_list(const std::string& name, const Types::Tabment& low,
                         const Types::Tabment& high, const Types::Tabment& count);
// The power with the exponent first (Op3_ebm).
Types::Tabment eb(const Types::Tabment& a, const Types::Tabment& b);
// Insertion into a named in-memory table (Op2_insert, Insert_ex):
// Update::insert_t.
Types::Tabment insert(const Types::Tabment& a, const Types::Tabment& b);

}  // namespace Expression
