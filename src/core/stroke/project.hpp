// Picking and dropping the components of tuples, Tabments and schemes by
// their schemes, names or positions; the collection levels of a scheme;
// restructuring that takes shared collection levels over whole; and the
// reduction of a tuple to some of its components by number, together with
// the strip test (the collection levels that never hold two different
// elements).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/types/types.hpp"
#include "core/stroke/driver_par.hpp"

namespace Stroke {

// ------------------------------------------------ by names and by schemes

// The components of the tuple scheme s whose name list equals that of some
// scheme of l (an empty Tuple_s when none does); any other s itself when it
// is in l, else Empty_s.
Types::scheme proj_s(const Types::scheme& s, const std::vector<Types::scheme>& l);

// The components of the tuple t whose scheme is in l: none gives Empty_t,
// one gives that component alone, more a tuple. Any other t unchanged.
Types::Tabment project_compl_t(const Types::Tabment& t, const std::vector<Types::scheme>& l);

// The components of the tuple t whose name list matches no scheme of l; any
// other t alone, or nothing when its scheme is in l.
std::vector<Types::Tabment> forg_t(const Types::Tabment& t, const std::vector<Types::scheme>& l);

// The names of the first component of a tuple scheme that the second one
// also holds (order and repeats of the first); empty for other schemes.
std::vector<std::string> common_fields_s(const Types::scheme& s);

// The name list of each component of a tuple scheme; of s itself otherwise.
std::vector<std::vector<std::string>> names_list_list_s(const Types::scheme& s);

// The positions (ascending) of the components of s that are in l. An Inj or
// a collection counts as the one component 0. Fehler "compss" otherwise.
std::vector<int64_t> compss(const std::vector<Types::scheme>& l, const Types::scheme& s);

// The components of the tuple t at the given positions, in tuple order.
// A non-tuple is its own component 0. Fehler "proj_t" for Empty_t and for a
// non-tuple asked for anything but exactly position 0.
Types::Tabment proj_t(const std::vector<int64_t>& positions, const Types::Tabment& t);

// Whether two ascending lists of texts share an element.
bool one_string_in(const std::vector<std::string>& l1, const std::vector<std::string>& l2);

// The collection schemes of s other than S1, outer levels first, left to
// right. Fehler "allcolls_s" at a mixed scheme.
std::vector<Types::scheme> allcolls_s(const Types::scheme& s);

// The collection schemes of s1 that occur somewhere inside s2.
std::vector<Types::scheme> atomcolls_s(const Types::scheme& s1, const Types::scheme& s2);

// Restructuring in which the collection levels that source and target share
// are taken over whole. Works on a copy of the record: the caller's record
// is left as it was.
Types::Tabment strokeatom(const Types::Tabment& t, const par& p, const Types::dtd& d);

// ------------------------------------------------ by component numbers

// The components of the tuple t that carry names of a missing from b, with
// components covering the names a and b share and components linking them
// in the connection graph, in descending order of position; t itself when
// they are not connected or t is no tuple.
Types::Tabment forget_comp_by_ints_t(const Types::Tabment& t, const std::vector<std::string>& a,
                                     const std::vector<std::string>& b);

// t without the components that carry neither a name of b missing from a
// nor two names of a; the names in neither list forgotten in the others.
// Failure "hd" when t is no tuple (nor a tag around one) and is dropped.
Types::Tabment forget_comp2_t(const Types::Tabment& t, const std::vector<std::string>& a,
                              const std::vector<std::string>& b);

// The strip test: the element schemes of the collections of t none of which
// holds two different elements. Fehler "Striptest2" when a collection does
// not restructure into a set.
std::vector<Types::scheme> strip_test2_t(const Types::Tabment& t);

}  // namespace Stroke
