// Tagging the parts of a Tabment that have a given scheme, giving a
// Tabment new names after a tag name or a scheme, and expanding ranges of
// numbered names in schemes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/tab_oper/oper_init.hpp"
#include "core/types/types.hpp"

namespace Tab_oper {

// ------------------------------------------------------------- tagging

// The operator: x is the pair (bare tag of the name, empty S1 collection
// of the scheme); Fehler "<tag_t> tagneut0" for any other x.
Types::Tabment tag_t(oper_ctx& ctx, const Types::Tabment& t, const Types::Tabment& x);
// The parts of t of scheme s put under a new tag n: values, collections,
// alternates and tags of that scheme whole; the components of a tuple that
// belong to s grouped into one tagged tuple in front. Normalised, then the
// empty collections take the new element schemes of their namesakes.
Types::Tabment tag(oper_ctx& ctx, const Types::Tabment& t, const std::string& n,
                   const Types::scheme& s);
// Every empty collection whose element scheme was replaced elsewhere in the
// same walk (ctx.minibibo) takes the replacement.
Types::Tabment replace_empty_c_s(const oper_ctx& ctx, const Types::Tabment& t);
// The replacement of s in ctx.minibibo (the first recorded for a scheme
// equal to s), or s itself.
Types::scheme filt(const oper_ctx& ctx, const Types::scheme& s);
// Every member is a single value (true for none).
bool is_ele_list(const std::vector<Types::Tabment>& l);

// ------------------------------------------------------------ renaming

// t (without its outermost tag, format tags kept) named after the bare tag
// x.
Types::Tabment rename_inj_t(const Types::Tabment& t, const Types::Tabment& x);
// t (without its outermost tag, format tags kept) named after the scheme
// carried by x, position by position. A part that the scheme has more
// components for becomes Empty_t; any other mismatch writes the part and
// the scheme on standard output and fails with Fehler "Schemen der linken
// und rechten Seite der Zuweisung müssen kompatibel sein".
Types::Tabment rename_scheme_t(const Types::Tabment& t, const Types::Tabment& x);

// --------------------------------------------------------- name ranges

// The names from first to last, counting the digits that end them: A1 and
// A3 give the tuple scheme of A1, A2, A3. A name without digits at its end
// gives the pair of first and ".." followed by last.
Types::scheme gen_names_n(const std::string& first, const std::string& last);
// Where the digits that end the name begin; -1 without such digits. Failure
// "nth" for a name of digits only and for the empty name.
int64_t index_digits(const std::string& name);

}  // namespace Tab_oper
