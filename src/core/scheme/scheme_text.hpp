// The one-line text of a scheme (the form of table headers and META lines),
// its constructor notation, its split form and the dtd as a Tabment; the
// texts of collection symbols and of path expressions.
#pragma once

#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Scheme_util {

// The scheme text: "()" for Empty_s, names as they are, a collection symbol
// glued to a name or after a blank, tuples joined by "," and flattened,
// alternates as "(a|b)".
std::string string_of_scheme(const Types::scheme& s);

// The constructor notation: Coll_s(Set,Tuple_s[Inj "A";Inj "B"]).
std::string string_of_scheme5(const Types::scheme& s);

// The raw pieces of the scheme text.
std::vector<std::string> list_of_scheme(const Types::scheme& s);

// Merges separator pieces into their neighbours: a piece followed by ","
// takes the comma, and "(" takes the piece after it.
std::vector<std::string> concat_comma(const std::vector<std::string>& l);

// The merged pieces, each as El_tab (String_v piece).
std::vector<Types::Tabment> scheme_to_list_str(const Types::scheme& s);

// A list of rows, one per rule: the rule name as a word under the tag TAG
// and the pieces of its scheme text under the tag TYPE.
Types::Tabment dtd_to_tabment(const Types::dtd& d);

// The texts of the steps of a path, joined without separator.
std::string string_from_mpath(const Types::mpath& p);

// The short text of a collection symbol: "m", "b", "l", "?", "a", "s",
// "m-", "b-", "l-".
std::string string_of_coll_sym(Types::collsym c);

// The collection symbol of a four-character code ("#m##", "#b-#", ...);
// Fehler "kein Kollektionsymbol" for any other text.
Types::collsym collsym3(const std::string& s);

// "[" then the rules as "name",<constructor notation>, separated by ";"
// and sep, then "]".
std::string string_of_dtd(const Types::dtd& d, const std::string& sep = "\n");

}  // namespace Scheme_util
