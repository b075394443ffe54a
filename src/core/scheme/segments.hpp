// Scheme segments and hierarchy levels of table text, counts of nested
// collections, flatness, removal of mixed-type tags, the common number type
// of a few schemes, and collections built from element lists and back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Scheme_util {

// ------------------------------------------------------- segments, levels

// The element components up to the first true collection (a collection
// whose symbol is not S1), in normal form. Mix_s and alternates write their
// text on standard output and fail with Fehler
// "first_ele_comps_s nicht definiert".
Types::scheme first_ele_comps_s(const Types::scheme& s);
// Everything from the first true collection on, in normal form; Mix_s and
// alternates fail with Fehler "rest_comps_s nicht definiert".
Types::scheme rest_comps_s(const Types::scheme& s);
// The number of hierarchy levels the text forms lay s out in.
int64_t anz_hl(const Types::scheme& s);
// The number of true collections anywhere in s.
int64_t true_coll_no1(const Types::scheme& s);
// The number of collections of nothing (element scheme ()) anywhere in s.
int64_t collections_of_nothing(const Types::scheme& s);
// The components: none for Empty_s, the members of a tuple, else s itself.
std::vector<Types::scheme> scheme2list(const Types::scheme& s);

// ------------------------------------------------ counts, flatness, untagging

int64_t sum_l(const std::vector<int64_t>& l);
// Nested collections other than S1 ones; Fehler "coll_anz_s" for mixed
// schemes and alternates.
int64_t coll_anz_s(const Types::scheme& s);
// No collection other than S1 ones, following tag names through d. A name
// met again while its own rule is being followed adds nothing. Fehler
// "flat_s" for Mix_s.
bool flat_s(const Types::scheme& s, const Types::dtd& d);
// t with the tags that d defines as MIX taken off, through tuples only,
// then the top tuple flattened.
Types::Tabment untag_mix1_t(const Types::Tabment& t, const Types::dtd& d);
// The same for the tags named in names.
Types::Tabment untag_mix_t(const Types::Tabment& t, const std::vector<std::string>& names);
// The common number types of the first two distinct schemes of l (each an
// Inj or a tuple of them); Fehler "ls_set" for other schemes, Fehler
// "v_type_s" when l holds fewer than two distinct schemes.
std::vector<std::optional<std::string>> v_type_s(const std::vector<Types::scheme>& l);

// ------------------------------------------------ collections from lists

// Coll_t (c, s, contents of l as the symbol asks: lists kept in order, sets
// and bags as trees in the Tabment order, sets without repeats).
Types::Tabment tbtl2tbt(Types::collsym c, const Types::scheme& s,
                        const std::vector<Types::Tabment>& l);
// A List collection of l.
Types::Tabment wrap(const Types::scheme& s, const std::vector<Types::Tabment>& l);
// The elements of a collection (trees ascending whatever the symbol);
// Fehler "tbt2list" for anything else.
std::vector<Types::Tabment> tbt2list(const Types::Tabment& t);

}  // namespace Scheme_util
