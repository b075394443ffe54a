// The atoms of a Tabment as words and texts: word lists and word sets, texts
// cut into words and separators in place, the atomic values in walk order,
// the texts of a Tabment joined into one, and two rewritings of one text
// (line feeds trimmed at its ends, overlapping fragments merged at a "|").
//
// Walk order: tuple components left to right, collection elements in the
// order each function names, the chosen Tabment of an alternate and the
// content of a tag; tag names, schemes and symbols give nothing. Texts are
// byte strings and every separator is one ASCII byte, so no UTF-8
// character is ever cut.
#pragma once

#include <string>
#include <vector>

#include "core/types/types.hpp"
#include "core/types/contents.hpp"

namespace Tab_oper {

// ------------------------------------------------------------ word lists

// The words of t added to the builder: texts and words cut at the 14 word
// separators (- blank . ; , | / ! ? ( ) @ # line feed), every other atom one
// word of its text, Empty_t and empty contents the element Empty_t.
Types_util::cont words_helper(Types_util::cont b, const Types::Tabment& t);
// The operator cil: the words as a List of WORT in the order met; Empty_t
// when there is nothing but Empty_t.
Types::Tabment wortl_t(const Types::Tabment& t);
// The operator cim: the words as a Set of WORT.
Types::Tabment wortm_t(const Types::Tabment& t);
// Every atom replaced by the List of WORT of its text cut before and after
// every byte of the separator list (an atom that gives one piece stays as
// the one element); schemes of collections and alternates follow. Fehler
// "wortsepl_t *" for a mixed scheme.
Types::Tabment wortsepl_t(const Types::Tabment& t);

// ------------------------------------------------------- values and text

// The atomic values of t put in front of acc one by one in walk order
// (contents in list order, trees ascending), so that they come out last
// first, followed by acc.
std::vector<Types::value> value_helper(std::vector<Types::value> acc, const Types::Tabment& t);
// The texts and words of t, each followed by a blank, without the last
// blank (contents in their iteration order).
std::string text_t_helper(const Types::Tabment& t);
// A lone text or word, or one under a tag, itself; else text_t_helper.
std::string text_t_only_text(const Types::Tabment& t);
// The operator onlytext: that text as a TEXT value.
Types::Tabment onlytext_t(const Types::Tabment& t);

// ------------------------------------------------------ text reductions

// One line feed taken off at each end where there is one.
std::string textohne(const std::string& s);
// The operator textohne on a text or word (also under a tag); Empty_t for
// any other operand.
Types::Tabment textohne_t(const Types::Tabment& t);
// The first (redu) or last (rredu) "|" removed together with the bytes after
// it that repeat the bytes before it, the shortest such overlap of 2 to 18
// bytes; the text unchanged when there is none.
std::string redu(const std::string& s);
std::string rredu(const std::string& s);
// The operator textredu: rredu and then redu on a text or word (also under a
// tag); Empty_t for any other operand.
Types::Tabment textredu_t(const Types::Tabment& t);

}  // namespace Tab_oper
