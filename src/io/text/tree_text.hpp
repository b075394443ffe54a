// The output form "ocaml": a result written in the constructor notation of
// the shared types (Empty_t, El_tab (Int_v (...)), Tuple_t [...], ...),
// after an optional META block of its rules. Meant for reading the exact
// structure of a result; nothing reads it back.
#pragma once

#include <string>

#include "core/types/types.hpp"

namespace Tree_text {

// The text by the meta mode: "no" and "normal" the data alone after two
// line feeds, "only" the rules and an empty line, "both" the framed rules
// and the data; any other mode as "both" with one more line feed. The dtd
// the dispatcher computed is not used.
std::string of_input(const std::string& meta, const Types::Tabment& t, const Types::dtd& d);
// The data part: the constructor notation of t.
std::string get_prim(const Types::Tabment& t);
// The meta part: one line per rule of t, format tags left out.
std::string get_meta(const Types::Tabment& t);

}  // namespace Tree_text
