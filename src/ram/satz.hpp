// Satz: splitting the text of a Tabment into German sentences ("satzl").
//
// A sentence ends at an end mark (a dot, "!", "?", ":", "|" or a
// backslash) that white space and an ASCII capital letter follow, unless
// the mark closes a date (" 24.12."), an ordinal number (" 3.") or an
// abbreviation: a word of consonants only (" Dr.") or a word of the
// abbreviation table (" usw."). Each of these tests looks at the word that
// a blank opens and that ends exactly at the mark.
//
// The abbreviation table is generated at build time from
// src/ram/abbreviations.txt: one sorted array per byte length (2 to 21),
// fixed for the life of the process, so the unit needs no start-up and is
// read by every worker without a lock. Its searches are written out by
// hand instead of with a regular-expression engine; each answers exactly
// what the backward search of its pattern answers (the greatest start at or
// before the mark, the longest match there), looking at the bytes around
// the mark only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/types/types.hpp"

namespace Satz {

// The tag name of a sentence.
inline constexpr char satz_tag[] = "SATZ";

// The sentences of the text of t as a List of SATZ-tagged texts.
Types::Tabment satzl_t(const Types::Tabment& t);
// The same with the collection symbol sym.
Types::Tabment saetze_sym_t(Types::collsym sym, const Types::Tabment& t);
// Tag0 SATZ around the text.
Types::Tabment tag_satz_entry(const std::string& s);
// The sentences of text from the byte position start on, in order; the
// search for end marks begins at position i. The last sentence runs to the
// end of the text and is not trimmed; the others are.
std::vector<std::string> saetze(const std::string& text, std::size_t i = 0, std::size_t start = 0);

// The tests of a candidate end mark at byte position p of text.
bool is_not_date(const std::string& text, std::size_t p);
bool is_not_ordinal_number(const std::string& text, std::size_t p);
bool is_not_abbreviation(const std::string& text, std::size_t p);
bool is_generic_abbrevation(const std::string& text, std::size_t p);
bool is_in_abbreviation_list(const std::string& text, std::size_t p);
// Whether a word (ASCII letters in lower case) of len bytes counts as an
// abbreviation: every word below two bytes does, none of 22 bytes or more.
bool is_known_abbriv(const std::string& word, std::size_t len);
// Bisection in an array sorted in ascending byte order.
bool binary_in(std::span<const std::string_view> array, std::string_view word);

// The abbreviation table: slot len holds the entries of len bytes (none for
// lengths below 2 and above 21), sorted in ascending byte order.
std::span<const std::string_view> all_abk(std::size_t len);

}  // namespace Satz
