// The dtd of a Tabment (one rule for the whole Tabment and one per tag name
// met in the data), the scheme of a Tabment with format tags left out,
// untagging of the elements that only group other data, any-collections in
// schemes, and the small tests for zero and for collection-only schemes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Scheme_util {

// ------------------------------------------------------- dtd of a Tabment

// The rules of t: TABMENT first, then one rule per tag name, widened where a
// name meets different schemes. With no_ftags, format tags are transparent.
// The data is walked without recursion; only the scheme of tuples nested
// directly in tuples is bounded by the thread's stack (Stack_overflow).
Types::dtd dtd_t(const Types::Tabment& t, bool no_ftags = false);
// The unmerged rules of t, any-collections described by their members.
Types::dtd true_dtd_t(const Types::Tabment& t);
// dtd_t (t) and true_dtd_t (t) from one walk over t. The unmerged rules are
// absent when their derivation fails; true_dtd_t then raises that failure.
struct dtd_pair {
  Types::dtd merged;
  std::optional<Types::dtd> unmerged;
};
dtd_pair dtd_and_true_dtd_t(const Types::Tabment& t);

// ------------------------------------------ scheme without format tags

// The scheme of t with format-tag elements transparent; with int3, the
// variant for names of three characters followed by a format tag.
Types::scheme type_t_no_ftags(const Types::Tabment& t, bool int3 = false);
// The element scheme of collection contents, without format tags: the
// scheme of the first (list) or root (tree) element.
Types::scheme type_c_noftags(const Types::tabc& c);
Types::scheme type_t_no_ftags_int3(const std::string& prefix, const Types::Tabment& t);

// ------------------------------------------------------------ untagging

// The Tabment without the tags that only group other data; the tags of
// single values (and of RGB colours) stay.
Types::Tabment untagele_t(const Types::Tabment& t);
// As untagele_t, keeping only the tags of single values.
Types::Tabment untagele2_t(const Types::Tabment& t);
// The Tabment without grouping tags; a tag around a format tag stays, and
// the stored schemes stay as they are.
Types::Tabment untag_all_but_colu_t(const Types::Tabment& t);
// s with its tag names expanded through d, column names kept.
Types::scheme untagele_s(const Types::scheme& s, const Types::dtd& d);
Types::scheme untagele2_s(const Types::scheme& s, const Types::dtd& d);
Types::scheme untag_all_but_colu_s(const Types::scheme& s, const Types::dtd& d);

// ------------------------------------------------ any-collections in schemes

bool any_in_scheme(const Types::scheme& s);
bool any_in_dtd(const Types::dtd& d);
// The element scheme of the first any-collection, or Empty_s.
Types::scheme scheme_of_any(const Types::scheme& s);
// The scheme one collection level nearer to the first any-collection.
Types::scheme redany_s(const Types::scheme& s);
// The names of the tuple level of the data that holds, in one of its
// collections, the level where the target's any-collection stands.
std::vector<std::string> sup_anyname_s(const Types::scheme& target, const Types::scheme& data);
// The element names of every level above the first any-collection.
std::vector<std::string> sup_any_s(const Types::scheme& s);

// ------------------------------------- zero test, collection-only schemes

bool is_zero(const Types::Tabment& t);
// A collection, or a tuple of such schemes.
bool colls(const Types::scheme& s);
// The empty Tabment of a collection-only scheme; Fehler "emptys" otherwise.
Types::Tabment emptys(const Types::scheme& s);

}  // namespace Scheme_util
