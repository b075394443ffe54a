// Text operators: substrings by position and between delimiters, cutting at
// a separator, random numbers, splitting and cutting texts into piece lists,
// trimming, text ends, text search and ASCII case changes.
//
// Text positions and lengths count characters (UTF-8 sequences) unless a
// function says bytes; positions given by programs count from 1. Every walk
// keeps the shape of its Tabment (tuples, collections with their symbol and
// element scheme, alternates, tags) and changes only atoms. No function
// reads past the end of a text, whatever bytes it holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Tab_oper {

// ------------------------------------------------------------ substrings

// t with every TEXT, WORT or ONR atom replaced by its substring of l
// characters from position p (ONR becomes WORT); Fehler
// "subtext nicht definiert 0" for a structured p or l beside a non-empty one.
Types::Tabment subtext_t_def1(const Types::Tabment& t, const Types::Tabment& p,
                              const Types::Tabment& l);
// The substring of one text atom (TEXT, WORT, ONR read as WORT) for the
// integer atoms p and l; the kind of the atom stays.
Types::Tabment substr_t(const Types::Tabment& atom, const Types::Tabment& p,
                        const Types::Tabment& l);
// hsubtext2_t of (t, a, b).
Types::Tabment subtext2_t_def1(const Types::Tabment& t, const Types::Tabment& a,
                               const Types::Tabment& b);
// t with every TEXT or WORT atom replaced by the text between the delimiters
// a and b (TEXT when it holds a blank, WORT otherwise); Fehler "subtext2_t"
// on an alternate.
Types::Tabment hsubtext2_t(const Types::Tabment& t, const Types::Tabment& a,
                           const Types::Tabment& b);
// The text between the first a and the next b that begins at least one
// character after the end of a; "" when one is missing.
std::string hsubstr2_t(const std::string& s, const std::string& a, const std::string& b);
// The text between the first a at or after byte k and the next a; s itself
// when there is no a, the rest when there is no second one.
std::string hsubstr3(const std::string& s, const std::string& a, int64_t k);
// s cut at every occurrence of d (a leading empty piece is dropped, a last
// one kept).
std::vector<std::string> htextcut(const std::string& s, const std::string& d);
// As htextcut with d as a piece of its own before every piece after the first.
std::vector<std::string> htextcutsep(const std::string& s, const std::string& d);
// htextcut with every piece a TEXT atom.
std::vector<Types::Tabment> htextcut_t(const std::string& s, const std::string& d);

// A random ZAHL in 0 .. n-1 for a ZAHL n >= 1 (below 2^30), a random PZAHL in
// [0, f) for a PZAHL f >= 0, Empty_t for anything else; tags are looked
// through. Fehler "rand (<0)" for a bound below 1 (integers) or 0 (decimals).
Types::Tabment rand_t(const Types::Tabment& t);

// ------------------------------------------------------------ split and cut

// t with every TEXT, WORT or ONR atom replaced by the List of its pieces
// between the separator characters d.
Types::Tabment split_t(const Types::Tabment& t, const Types::Tabment& d);
// As split_t, with every separator as a piece of its own.
Types::Tabment splitsep_t(const Types::Tabment& t, const Types::Tabment& d);
// t with every atom replaced by the List of its n-character pieces.
Types::Tabment cut_t(const Types::Tabment& t, const Types::Tabment& n);
// t with every atom replaced by the List of its pieces of at most n
// characters, broken after blanks where possible.
Types::Tabment cutsplit_t(const Types::Tabment& t, const Types::Tabment& n);
// s in pieces of n characters, the last 1 .. n; Fehler for n < 1.
std::vector<std::string> cut_str(const std::string& s, int64_t n);
// s trimmed and cut into pieces of at most n characters after blanks; Fehler
// for n < 1.
std::vector<std::string> cutsplit_str(const std::string& s, int64_t n);
// Piece lists: a List collection of WORT, TEXT or ONR atoms.
Types::Tabment stringl_wort2tbt(const std::vector<std::string>& l);
Types::Tabment stringl_text2tbt(const std::vector<std::string>& l);
Types::Tabment stringl_onr2tbt(const std::vector<std::string>& l);
// A List collection held as a list with every element tagged name; Fehler
// "addtag_t" for anything else.
Types::Tabment addtag_t(const std::string& name, const Types::Tabment& t);
std::vector<Types::Tabment> addtag1(const std::string& name, const std::vector<Types::Tabment>& l);
// s cut at every byte equal to the first byte of d, empty pieces kept;
// Invalid_argument "index out of bounds" for an empty d.
std::vector<std::string> split_str1(const std::string& s, const std::string& d);

// ------------------------------------------------- trim, ends, search, case

// TEXT, WORT and ONR atoms without leading and trailing white space.
Types::Tabment trim_t(const Types::Tabment& t);
// TEXT and WORT atoms with A-Z lowered, or a-z raised; other bytes stay.
Types::Tabment lower_t(const Types::Tabment& t);
Types::Tabment upper_t(const Types::Tabment& t);
// By the sign of the integer n: text_end_t_def1 (n >= 1) or the last -n
// characters; Fehler "text_end nicht definiert" for a count that is no
// integer atom.
Types::Tabment text_end_t(const Types::Tabment& t, const Types::Tabment& n);
// Texts from the n-th character on (unchanged when shorter).
Types::Tabment text_end_t_def1(const Types::Tabment& t, const Types::Tabment& n);
// The last n characters of texts; any other count leaves them unchanged.
Types::Tabment text_endminus_t(const Types::Tabment& t, const Types::Tabment& n);
// The ZAHL of textindex for two text atoms (tags looked through), Empty_t
// for anything else.
Types::Tabment textindex_t(const Types::Tabment& t, const Types::Tabment& s);
// The byte position (from 1) of u in s, 0 when u is empty, longer or absent.
int64_t textindex(const std::string& s, const std::string& u);
// The search of textindex; Not_found where textindex gives 0.
int64_t textindex0(const std::string& s, const std::string& u);

}  // namespace Tab_oper
