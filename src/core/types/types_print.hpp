// Text forms of the model, for failure texts and diagnostics.
//
// Three forms of a Tabment: the constructor form (pptbt and friends, every
// constructor spelled out, nested and indented or on one line), the flat
// form (ppflat, compact with brackets) and the text content (ppmeta, only
// the texts, words and order numbers). Schemes print in constructor form
// (ppscheme). None of these texts is read back. The syntax trees print in
// core/syntax/syntax_print.hpp.
#pragma once

#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Types_print {

// ------------------------------------------------------------- Tabments

// Constructor form: multi-line and indented by three blanks per level; with
// `flat` on one line that keeps the indentation before nested Tabments.
std::string pptbt(const Types::Tabment& t, bool flat = false);
// Constructor form, multi-line.
std::string str_of_tbt(const Types::Tabment& t);
// Constructor form on one line without indentation.
std::string flat_str_of_tbt(const Types::Tabment& t);
// Constructor form with the given indent text (written once per nesting
// level) and line breaks on or off.
std::string str_of_tbt0(const std::string& indent, bool breaks, const Types::Tabment& t);

// Flat form: [1;2;], {..;}, "text", 'word', <tag>(..), "_" for Empty_t.
std::string ppflat(const Types::Tabment& t);
// The flat forms of the elements, each followed by ";".
std::string ppflat_tup(const std::vector<Types::Tabment>& l);

// Text content: texts, words and order numbers, blanks between collection
// elements, "! " after a collection, a line break after a tuple.
std::string ppmeta(const Types::Tabment& t);
// Writes the text content of t to buf.
void ppmeta0(const Types::Tabment& t, std::string& buf);

// -------------------------------------------------------- schemes, dtds

// Constructor form of a scheme: Coll_s (Set, Inj "A"), Tuple_s [..;..].
std::string ppscheme(const Types::scheme& s);
// The recursive body of ppscheme; the same text.
std::string hilf(const Types::scheme& s);
// One line per rule on standard output: name, "! ", scheme.
void ppdtd(const Types::dtd& d);
// The rule lines joined by "\n", without a final line break.
std::string str_of_dtd(const Types::dtd& d);
// One line per scheme on standard output.
void ppschemelist(const std::vector<Types::scheme>& l);
// One line per text on standard output.
void ppstringlist(const std::vector<std::string>& l);

}  // namespace Types_print

namespace Types_util {

// The constructor name of a collection symbol ("Set", "Bag", ..., "List_minus").
std::string string_of_coll_sym5(Types::collsym c);

}  // namespace Types_util

