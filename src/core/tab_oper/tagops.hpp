// Putting tags on Tabments (by a name, after a list of schemes, after a
// target scheme) and taking them away again (all of them, all but the
// format tags, the outermost one, only the format tags, one layer), and the
// small helpers around names and schemes that these operators use.
//
// Name operands arrive as Tag0 (name, Empty_t), scheme operands as the
// empty S1 collection of the scheme (or the empty tuple for Empty_s). None
// of these functions changes its argument. Walks give up with
// Stack_overflow beyond Types::max_depth levels.
#pragma once

#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Tab_oper {

// -------------------------------------------------------------- tagging

// Tag0 (n, t), or t itself when n is a base type name (ZAHL, TEXT, ...).
Types::Tabment tag0_t_n(const Types::Tabment& t, const std::string& n);
// The operator tag0: a tagged with the name carried by b.
Types::Tabment tag0_t(const Types::Tabment& a, const Types::Tabment& b);
// The operator tagschemes: b is the pair (name carrier, Alternate_t (L,
// Empty_t)); every part of a whose scheme is among L goes under the name,
// a tuple's first such component taking the rest of the tuple with it.
// Normalised. Fehler "tagschemes_t" for any other b.
Types::Tabment tagschemes_t(const Types::Tabment& a, const Types::Tabment& b);
// The operator tagall: a freed of its tags (format tags kept) and tagged
// anew after the scheme carried by b.
Types::Tabment tagall_t(const Types::Tabment& a, const Types::Tabment& b);
// The rebuild of tagall under the scheme s (a's old tags are taken away
// first). Fehler "tagall_t nicht definiert (...)" where a part and its
// scheme do not fit, "tagall_s nicht definiert" where element schemes do
// not merge.
Types::Tabment tagall_t_s(const Types::Tabment& a, const Types::scheme& s);
// Every value, and every collection element as a whole, tagged with the
// name carried by b; collections take the element scheme Inj name, tags of
// that name are left as they are.
Types::Tabment tags_t(const Types::Tabment& a, const Types::Tabment& b);
// Lists of two or more elements with the element scheme Empty_s take the
// scheme of their first element (reached through tuples only). Fehler
// "noch nicht fertig" for a first element that is neither value nor tuple.
Types::Tabment replace_empty_s_of_valuetabs(const Types::Tabment& t);

// The texts joined with "!" between neighbours.
std::string verbinden(const std::vector<std::string>& l);
// The text cut at every "!", empty parts kept.
std::vector<std::string> zerlegen(const std::string& s);

// -------------------------------------------------------- tag removal

// Every tag taken away, format tags too; collections with elements take the
// scheme of their first element, empty ones a scheme of TEXTs as wide as
// their old one; alternates lose their alternatives.
Types::Tabment untagall_t(const Types::Tabment& t);
// Every tag taken away except the format tags, which stay with everything
// below them; empty collections stay as they are.
Types::Tabment untagallexceptformat_t(const Types::Tabment& t);
// On every path the outermost tag taken away unless it is a format tag;
// alternates and empty collections are not entered.
Types::Tabment untagtopexceptformat_t(const Types::Tabment& t);
// Only the format tags taken away; the schemes of empty collections and
// alternates lose their format-tag names through the Tabment's own dtd.
Types::Tabment clear_format_t(const Types::Tabment& t);
// s with every format-tag name replaced by its rule in d (Empty_s without
// one), normalised. Fehler "clear_format_s *" for MIXE and MIX.
Types::scheme clear_format_s(const Types::dtd& d, const Types::scheme& s);
// One layer of tag or alternate taken off every tuple component (and off a
// lone Tabment that is no tuple); collections are not entered.
Types::Tabment untag1_t(const Types::Tabment& t);
// untag1_t on every element of every collection; element schemes stay.
Types::Tabment untag_coll_t(const Types::Tabment& t);
// The scheme is Empty_s, a collection of Empty_s, or a tuple holding such a
// component at any depth of tuples.
bool contains_empty_s(const Types::scheme& s);
// The scheme of n texts: Empty_s, TEXT, or the tuple of n TEXTs.
Types::scheme texte(int64_t n);

}  // namespace Tab_oper
