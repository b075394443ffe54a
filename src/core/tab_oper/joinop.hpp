// The join operator ("join", "join2"): two Tabments combined on the names
// they have in common. For two collections of tuples it is the natural
// inner join (each element of the first with every element of the second
// that holds the same values under the common names, as one tuple); where
// the common names lie deeper, the join descends into the nested
// collections; where the second operand brings no new name it selects the
// elements of the first that have a partner.
//
// The second operand is selected once for every element of the first; one
// call indexes it by the common names (sel_index), so the cost grows with
// the sizes of the operands and their result, not with their product. The
// result is exactly that of the element-by-element selection. Collections
// of rows of values are joined row by row, their joined rows gathered and
// ordered once. The operands are never changed.
#pragma once

#include "core/tab_oper/oper_init.hpp"
#include "core/tab_oper/seleq.hpp"
#include "core/types/types.hpp"

namespace Tab_oper {

// The operator join. Both operands lose their inner tags first (ctx holds
// the scheme replacements of that walk). Fehler "join nur für Kollektionen
// definiert." when either has no collection component, "hilf von join_t
// nicht definiert" where the walk meets a tuple it cannot join; operands
// without a common name give the pair of both, unnormalised.
Types::Tabment join_t(oper_ctx& ctx, const Types::Tabment& a, const Types::Tabment& b);
// The operator join2: the components of a tuple joined from left to right;
// anything else is returned as it is. Failure "hd" for the empty tuple.
Types::Tabment joinjoin_t(oper_ctx& ctx, const Types::Tabment& t);

namespace join_t_ {
// What one call keeps across its walk: the index of the selections of the
// second operand, and whether the walk of a collection of rows of values
// takes them row by row (the joined rows gathered and flattened in one
// pass, with the results of the rules taken element by element; tests turn
// it off to compare the two).
struct state {
  sel_index index;
  bool by_rows = true;
  int depth = 0;  // of the walk, against outside data nested too deeply
};
// The join walk of a and b.
Types::Tabment hilf(const Types::Tabment& a, const Types::Tabment& b, state& st);
// The elements of the collection a that have a partner in b.
Types::Tabment hsel1(const Types::Tabment& a, const Types::Tabment& b, state& st);
// e is a collection, or the selection of b by e holds a value.
bool hsel_bool(const Types::Tabment& e, const Types::Tabment& b, state& st);
// The flattening that ends the walk of a collection against a collection:
// the union of the elements of t from the last to the first. Where the
// elements are collections of one scheme holding tuples of values (the
// joined rows), the union is formed in one pass with the same result.
Types::Tabment flatten_joined(const Types::Tabment& t);
}  // namespace join_t_

}  // namespace Tab_oper
