// Reading scheme text (table headers, META rules, the table editor) back
// into schemes, and the small text tests it is built from: tag names,
// collection names, the two forms of collection symbols, parenthesis
// matching and position searches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/util/base/exn.hpp"
#include "core/types/types.hpp"

namespace Scheme_util {

// The scheme a text stands for, in normal form. Accepts blanks anywhere, a
// collection letter after a blank or ")", redundant parentheses, and "()"
// with a letter glued to it ("()l") as a collection of nothing of its own
// wherever it stands in a tuple or an alternate. An
// unreadable part is written on standard output and fails with Fehler
// "getschem"; an unmatched ")" fails with Invalid_argument "index out of
// bounds"; nesting deeper than Types::max_depth fails with Stack_overflow.
Types::scheme get_scheme(const std::string& s);
// Why get_scheme refuses a text, in words that name the part it could not
// read ("\"Name\" ist kein Name (Namen haben keine Kleinbuchstaben)"); the
// empty text for a text it reads.
std::string scheme_text_fault(const std::string& s);

// Letter forms after a blank or ")" rewritten into their marks ("#m##",
// "#l-#", ...); the result ends in one extra character (see scheme_read.cpp).
std::string addkreuz(const std::string& s);
// s without blanks, tabs and line feeds.
std::string elim_blank(const std::string& s);

// A tag name: none of "?)(|,#" or blank, no lower-case ASCII letter, and a
// character other than white space once digits count as white space.
bool istag(const std::string& s);
// A tag name followed by a letter form ("ZAHLm", "NAMEl-").
bool iscollname(const std::string& s);
// The name part of a collection name (without its letter form).
std::string namestr(const std::string& s);
// The symbol of the letter form that ends s. (The name carries a trailing
// underscore: the unit imports the type collsym under the same name.)
Types::collsym collsym_(const std::string& s);
// Letter form to symbol; Fehler "kein Kollektionsymbol" for other texts.
Types::collsym collsym_def1(const std::string& s);
// One of the nine letter forms.
bool iscollsym(const std::string& s);
// One of the nine marks.
bool iscollsym3(const std::string& s);
// Any or AnySet.
bool iscollsym_any(Types::collsym c);

// Position of the "(" matching a ")" just after position i (scanning left);
// Invalid_argument "index out of bounds" when the scan runs off the text.
int64_t index_opening(const std::string& s, int64_t i);
// Position of the ")" matching a "(" just before position i (scanning right).
int64_t index_closing(const std::string& s, int64_t i);
// Last position of c, -1 when it does not occur.
int64_t string_indexr(const std::string& s, char c);
// First position of c, 9999999 when it does not occur.
int64_t string_index(const std::string& s, char c);

// The first and the second half of a list of even length; Fehler
// "ungerade Anzahl von Komponenten" for an odd length.
template <class T>
std::vector<T> firsthalf(const std::vector<T>& l) {
  if (l.size() % 2 != 0) throw Velk::Fehler("ungerade Anzahl von Komponenten");
  return std::vector<T>(l.begin(), l.begin() + static_cast<std::ptrdiff_t>(l.size() / 2));
}
template <class T>
std::vector<T> secondhalf(const std::vector<T>& l) {
  if (l.size() % 2 != 0) throw Velk::Fehler("ungerade Anzahl von Komponenten");
  return std::vector<T>(l.begin() + static_cast<std::ptrdiff_t>(l.size() / 2), l.end());
}

}  // namespace Scheme_util
