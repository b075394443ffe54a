// The names of the model that the operators use unqualified: the Tabment,
// its kinds and makers, schemes, contents and values, and the failure.
// Included by an operator's source file only, never by a header.
#pragma once

#include "core/types/types.hpp"

namespace Tab_oper {

using Types::Coll_t;
using Types::El_tab;
using Types::Empty_t;
using Types::Fehler;
using Types::scheme;
using Types::scheme_kind;
using Types::Tabment;
using Types::tabc;
using Types::tabc_kind;
using Types::tbt_kind;
using Types::value;
using Types::value_kind;

}  // namespace Tab_oper
