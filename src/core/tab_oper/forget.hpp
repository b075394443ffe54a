// Forgetting named components of a Tabment, inserting one element into a
// collection, and the slash and double-slash path steps.
//
// Forgetting removes the components with the given names (tag names, or base
// type names that remove every value of that type) together with their place
// in the scheme, and tidies what is left: tuples that lose components shrink,
// collections whose elements lose everything vanish, alternations with fewer
// than two alternatives dissolve. At every step of the walk the names are
// widened by the rules of the dtd whose components are all forgotten
// (Scheme_util::all_names), and the widened list is handed down.
//
// The operations return their argument itself when nothing changes. Walks
// give up with Stack_overflow beyond Types::max_depth levels.
#pragma once

#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Tab_oper {

using names_t = std::vector<std::string>;

// ------------------------------------------------------------ forgetting

// t without the named components; Empty_t when "TABMENT" is named. A mixed
// element scheme of a collection or alternative fails with Fehler "forget_s".
Types::Tabment forget_op_t(const Types::Tabment& t, const names_t& names, const Types::dtd& d);
// forget_op_t with the dtd of t.
Types::Tabment forget2_t(const Types::Tabment& t, const names_t& names);
// Keeps the named components, the tags that lead to them and their whole
// content: forgets the names Scheme_util::nur2weg gives for them.
Types::Tabment forget_minus_t(const Types::Tabment& t, const names_t& kept, const Types::dtd& d);
// forget_minus_t with the dtd of t.
Types::Tabment forget2_minus_t(const Types::Tabment& t, const names_t& kept);
// As forget_op_t, but no element is merged: true collections become lists
// (S1 and Any keep their symbol), and schemes are forgotten with
// Scheme_util::forgetmitdup_s (Fehler "forgetmitdup_s" for mixed ones).
Types::Tabment forgetmitdup_t(const Types::Tabment& t, const names_t& names, const Types::dtd& d);
// t without its collections other than optional (S1) ones; Fehler
// "forget_coll_s" for a mixed optional collection.
Types::Tabment forget_coll_t(const Types::Tabment& t);

// Some member is structurally equal to s (Types_util::equal_s).
bool mem_scheme(const Types::scheme& s, const std::vector<Types::scheme>& l);
// Some member equals t by Value_util::eq_tabment.
bool mem_tabment(const Types::Tabment& t, const std::vector<Types::Tabment>& l);

// ------------------------------------------------ one element into a collection

// The collection c (possibly under tags, which stay) with x added by its
// symbol: a set takes x only once, a bag inserts it in order before the
// elements equal to it, an optional collection keeps a first element, every
// other kind appends. Type_mis "add1 (tabment) - keine Kollektion" when c is
// no collection, "add1 (tabment) - kein Elementtyp" when the scheme of x is
// not the element scheme.
Types::Tabment add1_t(const Types::Tabment& c, const Types::Tabment& x);
// l with x right before the first element it is less than or equal to
// (Value_util::le_tabment), else at the end.
std::vector<Types::Tabment> insert_bag(const Types::Tabment& x, const std::vector<Types::Tabment>& l);
// l unchanged when x is a member by eq_tabment, else insert_bag.
std::vector<Types::Tabment> insert_set(const Types::Tabment& x, const std::vector<Types::Tabment>& l);
// The one-element list of x when l is empty, else l.
std::vector<Types::Tabment> insert_s1(const Types::Tabment& x, const std::vector<Types::Tabment>& l);

// ------------------------------------------------------------ path steps

// A name matches a tag of that name and a value of that base type name.
// The found parts come as a List collection in the order found (collections
// walked in their iteration order, tuples from first to last): of element
// scheme Inj n for one name, of element scheme Alternate_s of the names with
// every part wrapped in an Alternate_t of the same list for several names.
// No names give Empty_t; nothing found gives the empty List.

// Every matching part at any depth; a found tag is entered too, so a tag of
// a searched name inside it follows its container.
Types::Tabment double_slash_t(const Types::Tabment& t, const names_t& names);
Types::Tabment double_slash(const Types::Tabment& t, const std::string& name);
Types::Tabment double_slash2(const Types::Tabment& t, const names_t& names);
// The matching tags one tag level below the Tabment's own elements (the
// first tag on every way down is passed through, the tags below it are
// compared but not entered), and the matching values at any depth.
Types::Tabment slash_t(const Types::Tabment& t, const names_t& names);
Types::Tabment slash(const Types::Tabment& t, const std::string& name);
Types::Tabment slash2(const Types::Tabment& t, const names_t& names);
// Inj of every name, in order.
std::vector<Types::scheme> ns_to_s(const names_t& names);
// The slash step with the names of the scheme that c carries, which must be
// a List of one name or of alternatives; Fehler
// "gibtop hat lediglich X1 | X2 | .. Xn l als Inputschema" otherwise.
Types::Tabment gibtop_t(const Types::Tabment& t, const Types::Tabment& c);

}  // namespace Tab_oper
