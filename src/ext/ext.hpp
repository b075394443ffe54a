// Ext: the extend statement and the replace statements.
//
// `ext1` is the one entry of column extension. Without paths and without
// names in the expression it joins the expression's value to the input at
// the top; with at/leftat paths it runs the engine for given positions
// (Extsimple); otherwise the engine that finds the position from the names
// the expression reads (Extnosns). Each engine runs in total mode first and,
// when that is impossible and the new element has a name, once more in
// optional mode, where the new element is an S1 collection of the name.
//
// The replace statements put the value of an expression in place of the
// values a path designates (replace0, replacefrag, replace1) or in place of
// the contents of the collections of a given scheme (replace1c). Their walks
// bind the expression afresh at every node and bracket every non-empty
// collection other than S1 whose elements they visit.
#pragma once

#include <string>
#include <vector>

#include "core/syntax/env.hpp"
#include "core/syntax/syntax.hpp"
#include "core/types/types.hpp"

namespace Ext {

// The input extended by the value of `expr` under `name` ("" for none), at
// the places the paths select (right of them, or left with `leftat`) or
// found from the names of the expression. `d` is the input's dtd as the
// runner holds it. The messages of the statement are raised as Fehler.
Types::Tabment ext1(const Syntax::env& env, const std::string& name, const Syntax::ex& expr,
                    const std::vector<Types::mpath>& at_paths, const Types::Tabment& t,
                    const Types::dtd& d, bool leftat);

// ext1 of a table the caller hands over (nothing reads it after the
// statement): where the engine finds the position itself, the rows of the
// table's top collection may be let go of as the new rows are made, so that
// the table is not held twice over.
Types::Tabment ext1_handed(const Syntax::env& env, const std::string& name, const Syntax::ex& expr,
                           const std::vector<Types::mpath>& at_paths, Types::Tabment t, const Types::dtd& d,
                           bool leftat);

// The engine for given positions in total mode (ext_boolt) and optional mode
// (ext_bools1), without normalising.
Types::Tabment ext_boolt(const Syntax::env& env, const std::string& name, const Syntax::ex& expr,
                         const Types::dtd& d, const std::vector<Types::mpath>& at_paths,
                         bool leftat, const Types::Tabment& t);
Types::Tabment ext_bools1(const Syntax::env& env, const std::string& name, const Syntax::ex& expr,
                          const Types::dtd& d, const std::vector<Types::mpath>& at_paths,
                          bool leftat, const Types::Tabment& t);

// The Tabment holds a collection other than an optional one (an S1
// collection and an alternate count by their schemes).
bool is_coll_t(const Types::dtd& d, const Types::Tabment& t);
// The scheme, its names looked up in d, holds a collection other than an
// optional one; a recursive name counts as one. Fehler "is_recursive 1" when
// the recursion test of a rule meets Mixe_s or Mix_s, "contain_colls ext"
// at Mix_s.
bool scheme_contains_collection(const Types::dtd& d, const Types::scheme& s);

// Total replacement: every element the path designates gets the value of
// the expression computed for it; Extcommon::Not_total when one comes out
// empty.
Types::Tabment replace0(const Syntax::env& env, const Types::mpath& path, const Syntax::ex& expr,
                        const Types::dtd& d, const Types::Tabment& t);
// Fragment replacement: replaced elements become S1 collections of their
// name (empty where the value is empty).
Types::Tabment replacefrag(const Syntax::env& env, const Types::mpath& path, const Syntax::ex& expr,
                           const Types::dtd& d, const Types::Tabment& t);
// replace0, or replacefrag when replace0 raises Extcommon::Not_total.
Types::Tabment replace1(const Syntax::env& env, const Types::mpath& path, const Syntax::ex& expr,
                        const Types::dtd& d, const Types::Tabment& t);
// Every collection whose scheme equals `target` gets the elements of the
// expression's value, tagged with the target's first name. Fehler
// "replace1c*" when that value is no collection.
Types::Tabment replace1c(const Syntax::env& env, const Types::scheme& target, const Syntax::ex& expr,
                         const Types::dtd& d, const Types::Tabment& t);
// The scheme with every Inj of the path's leaf made optional.
Types::scheme replacefrag_s(const Types::mpath& path, const Types::scheme& s);

}  // namespace Ext
