// Paths: graph paths and dotted order numbers over tables of nodes.
//
// Edge table: a set of tuples (node, ..., successors); a node that is itself
// a tuple is looked up by its first component. Child table: a set of rows
// (node, ..., children set). Order number: Tag0 (name, El_tab (Onr_v text))
// with the text of decimal parts joined by ".".
//
// Every operation builds new Tabments and keeps nothing between calls. The
// walks over nodes keep their work on the heap, so the depth of a graph
// costs no stack, and a walk never enters a node whose row it already
// follows on the current path: cycles end (see each operation).
// Failures are Fehler with the texts given, unless another kind is named.
#pragma once

#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Paths {

// The number of cells of the level table of onrrec.
inline constexpr int level_cells = 40;

// ---- lookups ------------------------------------------------------------

// The element of the set contents ct whose first component is the node k
// (Tab_oper::equal_t gives true), Empty_t when there is none. Of several
// such elements the one that a set tree built from them in pre-order holds
// at its root. Fehler "sel66" for an element that is no tuple with a
// component, "tbt2bool nicht definiert" for a comparison without a truth
// value. Contents of every form are searched (empty, one element, a
// counted list, a tree).
Types::Tabment sel66(const Types::tabc& ct, const Types::Tabment& k);
// The successors held in a found tuple, in list order: Empty_t gives none;
// a tuple's last component must be a List collection not held as a tree
// (Fehler "list66"); other Tabments fail with " list66 nicht definiert".
std::vector<Types::Tabment> list66(const Types::Tabment& t);
// The truth value of a comparison result; Fehler "tbt2bool nicht definiert"
// for anything but El_tab (Bool_v b).
bool tbt2bool_def1(const Types::Tabment& t);
// One path per node n: n put in front of path (paths are held with their
// last node first).
std::vector<std::vector<Types::Tabment>> add_all(const std::vector<Types::Tabment>& path,
                                                 const std::vector<Types::Tabment>& nodes);

// The last component of the row of key k in the edge table, found by the
// key lookup of the table's rows (row_of): Empty_t when there is no row;
// Fehler ":sel77:" for an answer that is no collection, holds two or more
// rows, or a row that is no tuple; Failure "hd" for a row without
// components.
Types::Tabment sel77(const Types::Tabment& edges, const Types::Tabment& k);
// The elements of a collection in tabc_to_list order; Empty_t gives none;
// anything else fails with ":list77:".
std::vector<Types::Tabment> list77(const Types::Tabment& t);

// The rows of a table for one key, as a selection by a one-element key
// list answers: the table (with tags around the collection kept) must be a
// collection or a tuple beginning with one (Fehler " the table has to
// start with a collection"). The answer is a collection of the table's
// symbol and element scheme holding the row whose leading components equal
// the key (all tags removed, Tabment order), or no row; normalised. Sets,
// bags and any-sets are searched by the key, lists by position (Fehler "Bei
// Listen sind nur Zahlwerte zugelassen." for a key that is no integer);
// the word "*" selects the whole table; an S1 collection of one element
// fails with "nur m oder l zugelassen".
Types::Tabment row_of(const Types::Tabment& table, const Types::Tabment& key);

// ---- paths --------------------------------------------------------------

// The operator "wege": every path from the start through the edge table,
// depth first in successor order, as a List of Lists of nodes, the path
// visited last first. A start list (List of single values) gives one tuple
// (Tag0 (N, start), paths) per start. A path that comes back to a node
// whose tuple it already followed (the start's included) ends there.
// Fehler "impossible paths_t", "path_t 44", "path_t 44b", "path_t 33",
// "path_t 33b" for operands of no accepted form, and those of the lookups.
Types::Tabment paths_t(const Types::Tabment& edges, const Types::Tabment& start);

// The operator "wegecyc": as paths_t, but the operand is the tuple (start,
// stop) (normalised; Fehler "Input muss insgesamt 3 Objekte beinhalten"
// otherwise) and no path is extended beyond the stop object. Rows are
// found by row_of; successors may be any collection.
Types::Tabment paths_cyc_t(const Types::Tabment& edges, const Types::Tabment& operand);
// The worker of paths_cyc_t; failure texts "impossible paths_cyc_t",
// "path_cyc_t 44", "path_cyc_t 44b", "path_cyc_t 33", "path_cyc_t 33b".
Types::Tabment paths_cyc_t_def1(const Types::Tabment& edges, const Types::Tabment& start,
                                const Types::Tabment& stop);

// ---- trees --------------------------------------------------------------

// The operator "tree": the start node's tuple with every child entry
// (Tag0 (child name, El_tab key)) replaced by the child's tuple, expanded
// in the same way. A child whose tuple is already being expanded on the
// current path fails with "tree: Zyklus bei Knoten " and the key.
Types::Tabment tree_t(const Types::Tabment& source, const Types::Tabment& start);
// The source table as a set: tags removed, a set returned as it is, other
// Tabments restructured into a set of their element scheme.
Types::Tabment fitqt(const Types::Tabment& source);
// The tuple of the set (or tagged set) whose first component is the key,
// Empty_t for none (sel66); Fehler "finde nicht definiert" for a table that
// is no set.
Types::Tabment finde(const Types::Tabment& key, const Types::Tabment& table);

// ---- order numbers ------------------------------------------------------

// The operator "onrs": args is the tuple (Tag0 (name, Empty_t), roots);
// one root entry (the root row's leading part, its numbered descendants)
// per root, in a List, tagged like the table. Order-number texts longer
// than 30 characters fail with "<name> zu lang: <text>".
Types::Tabment onrs_t(const Types::Tabment& table, const Types::Tabment& args);
// The set of numbered entries of every node below one root; the table is
// without its outer tag.
Types::Tabment onrs0_t(const Types::Tabment& table, const std::string& name,
                       const Types::Tabment& root);

// The numbering with a repeat check: args is (Tag0 (name, Empty_t), start,
// end) (Fehler "onr2m_cyc_t" otherwise). The walk does not go below an
// entry whose node's row is already on its path (the start's included).
Types::Tabment onrs_cyc_t(const Types::Tabment& table, const Types::Tabment& args);
Types::Tabment onrs_cyc_t_def1(const Types::Tabment& table, const std::string& name,
                               const Types::Tabment& start, const Types::Tabment& end);

// The accumulation along order numbers: every order-number set among the
// components of the data's tuples gets per element a new component, the
// own value combined by "+" or "*" with the running value of the level
// above. params: (new name, any, operation, old name), each a word.
Types::Tabment onrrec_t(const Types::Tabment& data, const Types::Tabment& params);
// One order-number set extended; the third argument is not examined.
Types::Tabment onrrec(const Types::Tabment& set, const Types::Tabment& new_name,
                      const Types::Tabment& third, const Types::Tabment& operation,
                      const Types::Tabment& old_name);

// The operator "reonr": new order numbers for the elements of every set
// keyed by an order-number name, derived one after the other; two trace
// lines per element ("lastonr:" and "resnew:"). Two elements that would
// become equal fail with "reonr: Elemente fallen zusammen bei " and the
// number, instead of merging.
Types::Tabment reonr_t(const Types::Tabment& t);

}  // namespace Paths
