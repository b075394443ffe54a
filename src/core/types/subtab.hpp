// Generic walks over a Tabment and every Tabment nested in it (its
// sub-Tabments: the Tabment itself, tuple members, collection elements, the
// chosen Tabment of an alternate and the Tabment under a tag), and the small
// accessors of values that go with them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "core/types/types.hpp"

namespace Types_util {

// What subtab_replace does with the Tabment it asked about.
enum class replace_kind : uint8_t { Descend, Keep, Replace, Replace_descend };

struct replace_instr {
  replace_kind kind = replace_kind::Descend;
  Types::Tabment with;  // Replace and Replace_descend: the Tabment put in place
};

// Leave the Tabment in place and rebuild its parts.
inline replace_instr Descend() { return {replace_kind::Descend, Types::Empty_t}; }
// Leave the Tabment as it is and do not look inside.
inline replace_instr Keep() { return {replace_kind::Keep, Types::Empty_t}; }
// Put u in its place, unchanged.
inline replace_instr Replace(Types::Tabment u) { return {replace_kind::Replace, std::move(u)}; }
// Put u in its place and rebuild u's parts.
inline replace_instr Replace_descend(Types::Tabment u) {
  return {replace_kind::Replace_descend, std::move(u)};
}

// f on every sub-Tabment in pre-order: the Tabment, then tuple members left
// to right, collection elements in tabc_iter order, the chosen Tabment of an
// alternate, the Tabment under a tag.
void subtab_iter(const std::function<void(const Types::Tabment&)>& f, const Types::Tabment& t);

// True as soon as p holds for a sub-Tabment; tree contents are searched from
// the root, so the order of asking differs from subtab_iter there.
bool subtab_exists(const std::function<bool(const Types::Tabment&)>& p, const Types::Tabment& t);

// t rebuilt by asking f about each sub-Tabment before its parts. Collections
// keep their symbol and stored element scheme; their contents are rebuilt
// for the symbol (so a set may merge elements that became equal).
Types::Tabment subtab_replace(const std::function<replace_instr(const Types::Tabment&)>& f,
                              const Types::Tabment& t);

// The value of an El_tab, looking through any number of tags; none otherwise.
std::optional<Types::value> get_value(const Types::Tabment& t);

// Two Int_v by numeric value; an Int_v against another kind is false;
// otherwise structural equality (floats by value, so NaN equals nothing).
bool eq_cmp_fast(const Types::value& a, const Types::value& b);

// The kind of a value, in the order Bar, Int_v, Float_v, Ratio_v, Bool_v,
// String_v, Stringi_v, Onr_v.
using value_type = Types::value_kind;
value_type value_to_value_type(const Types::value& v);

}  // namespace Types_util
