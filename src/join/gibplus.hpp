// Gibplus: the natural join of the collections of a tuple and the natural
// selection built on it, with the scheme analyses and join planning they
// rest on.
//
// The join core of a tuple of collections joins, pair by pair, the sets of
// the value combinations that two collections share (their key
// projections) with a sort-merge join, and combines the pair results; the
// operator "joincore" returns it, and "natsel" keeps in every collection
// (and in the collections nested in its elements) only the elements whose
// values of the join names occur together in it. Around them the unit
// offers the scheme analyses (component pairs, narrow parts, keys, paths),
// a tree-based join of sets, and the planning operations of joins
// (insertion with aggregation, join steps, connected hulls, narrowing over
// joins, merging on a key), which no operator reaches.
//
// Every operation is a function of its arguments: nothing is kept between
// calls and nothing given is changed. Sorts and merges run in loops or
// with recursion of logarithmic depth; walks over nested schemes and
// Tabments count their levels (Types::check_depth). The few trace lines
// (failures of the narrow split, of natural selection and of the merges)
// go through Trace::out.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/stroke/driver_par.hpp"
#include "core/types/types.hpp"

namespace Gibplus {

using Types::dtd;
using Types::scheme;
using Types::Tabment;
using names = std::vector<std::string>;

// A component pair of a tuple scheme: positions i < j (from 0) and the
// names the two components share.
struct trip {
  int64_t i = 0;
  int64_t j = 0;
  names ns;
};

// A join step: the join names and the schemes of the two components to join
// next; both empty when nothing is left to join.
struct step {
  names ns;
  std::vector<scheme> comps;
};

// ------------------------------------------------ component pairs, narrow parts

// The pairs of components of the normal form of s that share names (each
// name once, at its last place in the first component's names), by first
// and then second position; none when the normal form is no tuple.
std::vector<trip> trips0i(const scheme& s);
// The pairs of trips0i, the leading element name of a component that is not
// narrow put in front of the names. Fehler "tripsi 2" (s no tuple),
// "tripsi nicht definiert" (both components wide), Failure "hd" (a wide
// component without named element components).
std::vector<trip> tripsi(const scheme& s);
// The narrow parts of s, each following one chain of nested collections
// with the element components of the levels above it. An alternate that is
// not narrow writes its scheme and fails with Fehler "narrows_l nicht
// definiert".
std::vector<scheme> narrows_l(const scheme& s);

// ------------------------------------------------ keys and aggregates

// The number of distinct names of s that are in the list.
int64_t aggsanz(const scheme& s, const names& aggs);
// The key part of s for the key names k: the Inj components named in k and
// the S1 collections of such an Inj, normalised; Empty_s when there is none.
// Fehler "key_s" on mixed schemes and alternates.
scheme key_s(const scheme& s, const names& k);
// The aggregated atomic components and all nested collections of s, flat,
// in component order. Fehler "key_s" on mixed schemes and alternates.
std::vector<scheme> rest_key_l(const scheme& s, const names& aggs);
// s split into narrow schemes with at most one aggregated name each, every
// part repeating the non-aggregated atomic components of the levels above
// it. Fehler "narrows_agg_tup_s" for an alternate that must be split.
std::vector<scheme> narrows_aggs3_s(const scheme& s, const names& aggs);
// A collection of tuples without its first component when all names of
// that component are in the list; otherwise s.
scheme forgetfirstcomp_s(const scheme& s, const names& ns);
// The narrow parts of s; from the second on, each without the names of the
// optional atoms of the parts before it; the later parts in reverse order,
// the first part last.
std::vector<scheme> narrows_s(const scheme& s);

// ------------------------------------------------ narrowing Tabments

// t restructured into each narrow part of its scheme.
std::vector<Tabment> narrows_stroke1_t(const Tabment& t);
// A tuple's wide components replaced by their narrow restructurings (a
// single part alone, else a tuple). Fehler "narrows_stroke_t".
Tabment narrows_stroke_t(const Tabment& t);
// The source cut into parts (components holding shared names below their
// first level restructured into narrow parts): all parts, and the first.
// Fehler "zerlegen_quelle_t".
std::pair<Tabment, Tabment> zerlegen_quelle_t(const Tabment& t);
// t taken apart into narrow Tabments. Fehler "narrows_t nicht definiert für
// scheme" with the scheme in double quotes.
std::vector<Tabment> narrows_t(const Tabment& t);
// One-element lists flattened; lists of two or three transposed into
// tuples. Fehler "concat2 nicht definiert"; Failure "hd" for a short list.
std::vector<Tabment> concat2(const std::vector<std::vector<Tabment>>& l);

// ------------------------------------------------ paths through schemes

// s cut down to its atomic components and, level by level, the first
// nested collection that holds one of the names. Fehler "path nicht
// definiert" when the names do not lie on one chain; "path0" (after a
// "Test: " line) for an alternate on the way.
scheme path(const names& ns, const scheme& s);
// The same following the first nested collection that holds none of the
// names. Fehler "pathrest nicht definiert", "pathrest0".
scheme pathrest(const names& ns, const scheme& s);

// ------------------------------------------------ tree-based join of sets

// The joined elements of every x of the tree that matches y, as a set tree.
Types::tab_tree nat_join_tree1(const Types::tab_tree& t, const Tabment& y);
// Every element of t1 tested against every element of t2, as a set tree.
Types::tab_tree nat_join_tree(const Types::tab_tree& t1, const Types::tab_tree& t2);
// The natural join of two sets. Fehler "nat_join1 nicht definiert".
Tabment natjoin1(const Tabment& t1, const Tabment& t2);
// A set joined with a set, or into the first component of a tuple. Fehler
// "natjoin2  nicht defiiert" after writing the operands' scheme.
Tabment natjoin2(const Tabment& a, const Tabment& b);

// ------------------------------------------------ sort-merge natural join

// The components of their even and odd positions.
template <class T>
std::pair<std::vector<T>, std::vector<T>> halve(const std::vector<T>& l) {
  std::pair<std::vector<T>, std::vector<T>> r;
  r.first.reserve((l.size() + 1) / 2);
  r.second.reserve(l.size() / 2);
  for (std::size_t i = 0; i < l.size(); ++i) (i % 2 == 0 ? r.first : r.second).push_back(l[i]);
  return r;
}
// The key comparison of two elements: -1, 0, 1, or 2 when a key value is
// missing on one side; the last key name decides first. Fehler "cmp_cf"
// for no key name; Found_entry_exception for values that do not compare.
int cmp_cf(const names& k, const Tabment& x, const Tabment& y);
// Two key-sorted lists merged: on a tie the first list's head comes first,
// on "greater" or an undecided comparison the second's.
std::vector<Tabment> merge_cf(const names& k, const std::vector<Tabment>& a,
                              const std::vector<Tabment>& b);
// The elements sorted by their keys (halved by even and odd positions, so
// three equal elements e1, e2, e3 come out as e1, e3, e2).
std::vector<Tabment> merge_sort_cf(const names& k, const std::vector<Tabment>& l);
// The joined elements of two key-sorted lists: every left element followed
// by the non-key components of each right element of its key.
std::vector<Tabment> merge_join_l(const names& k, const names& rest, const std::vector<Tabment>& la,
                                  const std::vector<Tabment>& lb);
// The natural join of two collections on the names they share, as a List.
// Fehler "merge_join1_t" for an operand that is no collection.
Tabment merge_join1_t(const Tabment& a, const Tabment& b);
// The join core of a tuple of collections; Empty_t when no two share a
// name. Fehler "merge_natjoin_t".
Tabment merge_natjoin_t(const Tabment& t);
// The join operator ("join") of two sets of rows (tuples of tagged values),
// each also under a tag (a table file's name), that share columns of
// integers held inline, b bringing columns of its own: the set of a's rows, each followed by b's own columns of each row
// of b with the same integers, exactly as the operator's walk gives it.
// None when the operands are of any other form, or when fewer than two
// rows of a have partners: the walk decides those.
std::optional<Tabment> join_rows_t(const Tabment& a, const Tabment& b);
// Whole elements sorted by the value comparison.
std::vector<Tabment> merge(const std::vector<Tabment>& a, const std::vector<Tabment>& b);
std::vector<Tabment> merge_sort(const std::vector<Tabment>& l);
// A List collection (also under tags) sorted by merge_sort. Fehler
// "merge_sort_t nicht definiert ".
Tabment merge_sort_t(const Tabment& t);
// The tags above the collections removed, then normalised. Fehler
// "untagtop_t" for an alternate.
Tabment untagtop_t(const Tabment& t);
// The names of the tagged collections and tuples of the top levels.
names topcollnames_t(const Tabment& t);
// True exactly when the collection has no element (the emptiness test, in
// spite of its name). Fehler "is_not_empty_coll_t not defined ".
bool is_not_empty_coll_t(const Tabment& t);

// ------------------------------------------------ natural selection

// The selection of u by its join core j.
Tabment natsel(const Tabment& u, const Tabment& j);
// The operator natsel. Fehler "Jede Komponente muss eine Kollektion sein ".
Tabment natsel_t(const Tabment& t);
// The operator joincore.
Tabment joincore_t(const Tabment& t);

// ------------------------------------------------ insertion with aggregation

// y with x inserted: x travels down y to the collections whose element
// scheme it fits, joins the element of its key there (or becomes a new
// one), and meets aggregation points by the aggregate lists of p. A set
// whose element scheme is made of the given names only fills the elements
// it has. Fehler "insertplus Fehler 3" for an any-set.
Tabment insertplus(const Stroke::par& p, const dtd& d, const Tabment& x, const Tabment& y,
                   const names& ns);

// ------------------------------------------------ join steps

// The first pair of components of s that share names, with their schemes.
// Fehler "joinstep_s" when s is no tuple. The second argument is not read.
step joinstep_s(const scheme& s, const scheme& unused);
// The first pair of tripsi: the names and the two positions.
std::pair<names, std::vector<int64_t>> join_step_schemes(const scheme& s);
// a with the two components of the step joined into one, grouped by the
// join names and kept only for the key values of b.
Tabment joinstep(const Tabment& a, const Tabment& b, const step& d);
// t restructured with the collection levels below the top that never hold
// two different elements made S1 levels. Fehler "{strip_stroke}[gibplus]
// strip_stroke" (and ".inner", "hilf strip_stroke").
Tabment strip_stroke_t(const Tabment& t);
// The tuples and collections of t tagged with the rules of d whose schemes
// they have.
Tabment tagtop_t(const Tabment& t, const dtd& d);

// ------------------------------------------------ components and single keys

// Some component of s carries all the names. Fehler "one_comp_s nicht
// definiert" for a mixed scheme or an alternate.
bool one_comp_s(const scheme& s, const names& ns);
// The first component of t that carries all the names (a collection that
// does not gives Empty_t). Fehler "first_comp_t nicht definiert".
Tabment first_comp_t(const Tabment& t, const names& ns);
// The component c of s may be left out: its names are all in ns and
// another component carries every name it shares with r.
bool omit_comp(const scheme& c, const scheme& s, const scheme& r, const names& ns);
// t without every component that may be left out.
Tabment omit_comps_t(const Tabment& t, const scheme& r, const names& ns);
// The single-key components of the scheme of t.
std::vector<scheme> single_keys(const Tabment& t, const names& ns, const scheme& r);

// ------------------------------------------------ connected hull

// The positions of the components of s linked to c through shared names.
std::vector<int64_t> connectedhull1(const scheme& c, const scheme& s);
// The same for several components.
std::vector<int64_t> connectedhull(const std::vector<scheme>& l, const scheme& s);
// All members hang together through shared names.
bool connected_s(const std::vector<scheme>& l);
// The components of s that carry a name of ns which s2 does not supply; s
// alone when it is no tuple.
std::vector<scheme> extract_join_rels_s(const scheme& s, const names& ns, const scheme& s2);

// ------------------------------------------------ narrowing over joins

// The joined data of the source tuple that carries the names of the target
// scheme, the key Tabment supplying the key values.
Tabment istrokenarrow(const Tabment& r, const scheme& target, const Tabment& k);
// One result per target scheme. Failure "nth" for no target.
std::vector<Tabment> istroke3(const Tabment& r, const Stroke::par& p, const Tabment& unused,
                              const Tabment& k, const std::vector<scheme>& targets);
// Named atoms expanded into the collection schemes d gives them.
scheme ersetze(const scheme& s, const dtd& d, const names& ns);
// The leading named atoms of a tuple scheme separated. Fehler "separate_s".
std::vector<scheme> separate_s(const scheme& s, const names& ns);
// The name lists of the narrow parts. Fehler "hps nicht definiert".
std::vector<names> hps(const scheme& s);
// The projections of s on each name list are narrow.
bool are_narrow(const scheme& s, const std::vector<names>& l);

// ------------------------------------------------ merging on a key

scheme last_comp_s(const scheme& s);
Tabment last_comp_t(const Tabment& t);
scheme first_comps_s(const scheme& s);
Tabment first_comps_t(const Tabment& t);
// The scheme merge of the Tabment merge. Fehler "merge2_s" after the lines
// "s1: ..." and "s2: ...".
scheme merge2_s(const scheme& s1, const scheme& s2, const names& k);
// t1 and t2 merged on the key k. Fehler "merge2_t" after the two scheme
// lines; Invalid_argument "tabc_map2_cont" for contents that do not pair.
Tabment merge2_t(const Tabment& t1, const Tabment& t2, const names& k);
// The list merged from the left, leaving at most one member.
std::vector<Tabment> merge_l(const std::vector<Tabment>& l, const names& k);
Tabment merge_t(const std::vector<Tabment>& l, const names& k);
// Within every tuple the element components before the collection
// components, each collection component passed through f. Fehler
// "to_hsq_s nicht definiert".
scheme to_hsq_s(const scheme& s, const std::function<scheme(const scheme&)>& f);

}  // namespace Gibplus
