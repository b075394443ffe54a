// The start-up values of the operator unit: the word separators, the
// constant "sepl", the unit's own control-flow exception, and the per-run
// context that holds the scheme replacement list of the tag walks.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/util/base/exn.hpp"
#include "core/syntax/env.hpp"
#include "core/types/types.hpp"

namespace Tab_oper {

// Raised by the inclusion test when an element is missing, caught by its
// caller; it never reaches the program runner.
inline constexpr char Ic_inclu_in_id[] = "Tab_oper.Ic_inclu_in";
using Ic_inclu_in = Velk::Kind<Ic_inclu_in_id>;

// One scheme replacement: the element scheme a collection had before a tag
// walk, and the scheme of its first element after it.
using scheme_pair = std::pair<Types::scheme, Types::scheme>;

// The operator state of one run (held by the run's global frame).
using oper_ctx = Syntax::oper_ctx;

// Adds the pair (old, now) unless a pair with a structurally equal former
// scheme is already present.
void minibibo_add(oper_ctx& ctx, const Types::scheme& old, const Types::scheme& now);

// The word separators of wortsepl, in their order: . ; , | ! ? ( ) @ # line
// feed - blank. The slash is not among them.
inline constexpr int64_t seplist_len = 13;
inline constexpr std::array<char, seplist_len> seplist{'.', ';', ',', '|', '!', '?', '(', ')', '@', '#', '\n', '-', ' '};
// The separators as one-character WORT values, in the same order.
const std::vector<Types::Tabment>& seplist_tl();
// The constant "sepl": a List of WORT holding seplist_tl.
const Types::Tabment& sepl();
// Whether c is a word separator of the word-list operators: the characters
// of seplist and the slash.
bool is_sep_char(char c);

// Builds the unit's constant values; the values are also built on first
// use, so calling it is optional and repeated calls change nothing.
void init();

}  // namespace Tab_oper
