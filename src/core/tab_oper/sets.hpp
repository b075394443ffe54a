// The set algebra of collections: the value equality of elements and the
// atomic values of Tabments; membership and inclusion of element lists;
// operands made collections; difference, union, flattening, cartesian
// product and intersection; appending to any-collections and the kind
// conversions of lists, sets and bags.
//
// Two equalities are at work. The value equality eq_v_t ignores tags and
// collection symbols and compares values through the value order both ways;
// membership, inclusion, difference and list intersection count with it.
// The Tabment order (through the set and bag trees) decides wherever a
// result is a set, and in the natural intersection.
//
// The operators take the collection symbol of their result as an argument;
// the operator wrappers choose it. None of these functions changes its
// operands; walks over nested data give up with Stack_overflow beyond
// Types::max_depth levels. Chains of unions (flattening, the deepest level)
// run in a loop, and over plain rows in O(n log n).
#pragma once

#include <vector>

#include "core/types/tab_tree.hpp"
#include "core/types/types.hpp"

namespace Tab_oper {

// ------------------------------------------------- equality and atoms

// Equal under the value equality: tags are looked through, Empty_t equals
// only Empty_t, values are equal when each is less or equal to the other,
// tuples and collections (symbols and schemes aside) position by position.
// Fehler "eq_v_t nicht definiert" for a value against a tuple or collection
// and for alternates; the value order's Type_mis passes through.
bool eq_v_t(const Types::Tabment& a, const Types::Tabment& b);
// The Tabment without tags and one-component tuples, every collection a List
// of Empty_s. An alternate writes its scheme on standard error and fails
// with Fehler "unzulaessiges Argument fuer atomic_value".
Types::Tabment atomic_value(const Types::Tabment& t);
// The set tree of the atomic values of the elements of a collection (through
// tags); Empty_t gives the empty tree. Fehler "unzulaessiges Argument fuer
// atomic_valuestree" for a value, tuple or alternate.
Types::tab_tree get_atomic_value_tree(const Types::Tabment& t);

// ------------------------------------------- membership and inclusion
//
// Element lists are scanned from the front, and each scan stops as soon as
// its answer is known.

using tabments = std::vector<Types::Tabment>;

// Some element of l equals x.
bool mem_set_t(const Types::Tabment& x, const tabments& l);
// l without its first element equal to x.
tabments omit_one_ts(const Types::Tabment& x, const tabments& l);
// The elements after the first one equal to x; none when there is none.
tabments omit_until_t(const Types::Tabment& x, const tabments& l);
// Every element of l1 is a member of l2.
bool inclu_set_t(const tabments& l1, const tabments& l2);
// Every element of l1 is matched by an element of l2 of its own.
bool inclu_bag_t(const tabments& l1, const tabments& l2);
// l1 is a subsequence of l2.
bool inclu_list_t(const tabments& l1, const tabments& l2);
// Some value of l1 is structurally equal to some value of l2.
bool oneinclu_l(const std::vector<Types::value>& l1, const std::vector<Types::value>& l2);
// Some x of l1 and y of l2 have equal_t (x, y) = true.
bool oneinclu_l_t(const tabments& l1, const tabments& l2);

// -------------------------------------------- difference and any-lists

// The operand as a collection of symbol c: Empty_t stays; a List stays a
// List; another collection (not S1), also under a tag, takes the symbol c;
// anything else becomes the one-element collection of its scheme.
Types::Tabment ele2coll_t(const Types::Tabment& t, Types::collsym c);
// The elements of la not cancelled by an equal element of lb, each element
// of lb cancelling one.
tabments except_l(const tabments& la, const tabments& lb);
// The difference of a and b as a collection of symbol c with a's element
// scheme; Empty_t when either side is Empty_t.
Types::Tabment except_t_def1(Types::collsym c, const Types::Tabment& a, const Types::Tabment& b);
// b appended to the any-collection a (symbol Any, scheme MIX). Fehler
// "unionany_t *" for any other a and for tree contents.
Types::Tabment unionany_t(const Types::Tabment& a, const Types::Tabment& b);
// A collection held as one element or a counted list as a List, a Set or a
// Bag. Fehler "any2list " for anything else.
Types::Tabment any2list_t(const Types::Tabment& t);
Types::Tabment any2set_t(const Types::Tabment& t);
Types::Tabment any2bag_t(const Types::Tabment& t);

// ---------------------------------------------------------------- union

// The tag names of the scheme s laid over t, a Tabment of the same shape.
// Fehler "newname * * " (after writing both schemes on standard output)
// where they do not fit; Invalid_argument "List.map2" for tuples of
// different lengths.
Types::Tabment newname(const Types::scheme& s, const Types::Tabment& t);
// The union as a collection of symbol c: the elements of a, then those of b
// untagged and named after a's element scheme. Fehler "Beide Kollektionen
// haben unterschiedliche Komponentenanzahlen" and "union_t nicht definiert"
// after writing the two operands on standard output.
Types::Tabment union_t_def1(Types::collsym c, const Types::Tabment& a, const Types::Tabment& b);
// The collection of symbol c and element scheme s of the elements l: the
// contents that inserting them one by one gives, built from two merged
// runs when l[0 .. m-1] and l[m ..] each ascend and the Tabment order
// among all of l is one consistent order.
Types::Tabment coll_of_two_runs(Types::collsym c, const Types::scheme& s, const tabments& l, std::size_t m);
// The contents that inserting the elements of l one after the other into an
// empty collection of the set or bag symbol c gives (tabc_map_cont of the
// identity over their list), the tree built in place.
Types::tabc inserted_contents(Types::collsym c, const tabments& l);
// The same, the rows of l moved into the tree's nodes (l is left with
// empty handles).
Types::tabc inserted_contents(Types::collsym c, tabments&& l);
// The places of the elements of a tree, ascending, appended to out (the
// walk asks for the nodes below the one it is at before it goes on, as the
// nodes of a large tree lie anywhere in memory).
void tree_elements(const Types::tab_tree& t, std::vector<const Types::Tabment*>& out);
// coll_of_two_runs when the caller knows the order: keys[i] < keys[k]
// exactly when l[i] is below l[k] in the Tabment order (keys[i] == keys[k]
// when they are equal). The collection carries the facts (coll_facts).
Types::Tabment coll_of_keyed_runs(Types::collsym c, const Types::scheme& s, const tabments& l, std::size_t m,
                                  const std::vector<int64_t>& keys, uint8_t facts);
// union_t_def1 (c, heads[0], union_t_def1 (c, heads[1], ... (c, heads[n-1],
// last))): the results of the unions taken one by one from the right, made
// in a loop, and over plain rows without building the partial unions.
Types::Tabment union_fold_t(Types::collsym c, const tabments& heads, const Types::Tabment& last);

// -------------------------------------- flattening, product, intersection

// One level of nesting removed by uniting the elements with the symbol of
// the collection. Fehler "flatten_t **" for anything but a collection.
Types::Tabment flatten_t(const Types::Tabment& t);
// The pairs of the elements of la (outer) and lb (inner).
std::vector<std::pair<Types::Tabment, Types::Tabment>> cart_l(const tabments& la,
                                                              const tabments& lb);
// The cartesian product as a collection of symbol c; Empty_t when either side
// is Empty_t.
Types::Tabment cart_t_def1(Types::collsym c, const Types::Tabment& a, const Types::Tabment& b);
// The elements of la matched by an equal element of lb, each element of lb
// matching one.
tabments intersect0_l(const tabments& la, const tabments& lb);
// The intersection as a collection of symbol c with a's element scheme;
// Empty_t when either side is Empty_t.
Types::Tabment intersect_t_def1(Types::collsym c, const Types::Tabment& a, const Types::Tabment& b);
// The natural intersection: the elements of a whose atomic values are among
// those of b's elements; Empty_t when either side is Empty_t.
Types::Tabment intersect0_t(const Types::Tabment& a, const Types::Tabment& b);
// Its worker; Fehler "unzulaessiges Argument fuer intersect_t" when a,
// below its tags, is no collection or an S1 collection.
Types::Tabment intersect_t_helper(const Types::Tabment& a, const Types::Tabment& b);

}  // namespace Tab_oper
