// Conversions of every value of a Tabment to one base type, keeping the
// structure (tuple order, collection symbols, tag names); tallies of strokes
// and their building from natural numbers; and the type repair that follows
// the table readers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/types/types.hpp"

namespace Tab_oper {

// ------------------------------------------------------ type conversions

// Base type names in the scheme become ty; tag names stay. Fehler
// "to_new_type_t 1 " for a mixed scheme.
Types::scheme to_new_type_s(const Types::scheme& s, const std::string& ty);
// Every value converted to ty. A number format reaches a value only through
// a chain of enclosing format tags; tuples, collections and alternates start
// their parts without one. Collection elements are converted before the
// collection's scheme.
Types::Tabment to_new_type_t(const Types::Tabment& t, const std::string& ty);
Types::Tabment ratio_t(const Types::Tabment& t);
Types::Tabment text_t(const Types::Tabment& t);
Types::Tabment onr_t(const Types::Tabment& t);

// To ZAHL: floats and ratios truncated toward zero, booleans 1 and 0, texts
// read as integers (Fehler "<text> ist keine ganze Zahl" otherwise). A float
// that is not a number or lies outside the machine integer range fails the
// same way. A tally (a List of BAR) becomes its count.
Types::Tabment zahl_t(const Types::Tabment& t);
// To PZAHL: integers and ratio parts through machine integers (Failure
// "int_of_string" beyond them), texts read as floats, a tally its count.
Types::Tabment pzahl_t(const Types::Tabment& t);
// To WORT: values become the words of their texts, texts with blanks made
// "_"; words and order numbers stay. A part under a tag whose name begins
// with "_" goes to ftag_to_wort.
Types::Tabment wort_t(const Types::Tabment& t);
// The values below number-format tags become the words of their formatted
// texts, and the format tags go; everything else stays as it is.
Types::Tabment ftag_to_wort(const Types::Tabment& t);

// ------------------------------------------------------------------ bars

// n strokes, each tagged with the name unless it is ""; Fehler
// " keine natrliche Zahl" for a negative n, and the generators' Fehler for
// more than their limit (max_generated).
std::vector<Types::Tabment> hbars(const std::string& name, int64_t n);
// The tally of the integer t (a List of Inj "BAR", or of Inj name with
// tagged strokes); Fehler "falsches Argument von barsna" for anything but an
// integer value.
Types::Tabment barsna_t(const std::string& name, const Types::Tabment& t);
// Every natural number and every single stroke in t made a tally.
Types::Tabment barl_t(const Types::Tabment& t);

// --------------------------------------------------- repair after loading

// correct_types_t_def1, then float2onr_t, in one walk; except that a number
// whose cell was written as an order number ("1.10", "1.0") becomes the
// order number as written instead of the number's own text ("1.1", "1").
Types::Tabment correct_types_t(const Types::Tabment& t);
// Text and word values get the type their content suggests; every non-empty
// collection takes the common scheme of its repaired elements.
Types::Tabment correct_types_t_def1(const Types::Tabment& t);
// correct_types_t_def1 for a Tabment whose values were typed as they were
// read (each text value is already what its content suggests): the values
// stay as they are, and every non-empty collection takes the common scheme
// of its elements, as there. Unchanged parts are shared.
Types::Tabment correct_schemes_t(const Types::Tabment& t);
// A collection whose elements start with order numbers, integers and floats
// (at least one order number) gets order numbers as those first values.
Types::Tabment float2onr_t(const Types::Tabment& t);
// The texts of cells read as numbers whose texts were written as order
// numbers that the numbers' own texts do not give back ("1.10", "007"), kept
// by the cell (a tag around the value, or the value's own node) for a reader
// that types its cells as it reads them: float2onr_t makes their order
// numbers of these texts. A cell held in its handle, without a node of its
// own, is not kept (equal values would share it).
class written_cells {
 public:
  void keep(const Types::Tabment& cell, std::string_view text);
  const std::string* find(const Types::Tabment& cell) const;
  bool empty() const { return cells_.empty(); }

 private:
  // the cell itself too, so that its node outlives the entry
  std::unordered_map<const void*, std::pair<Types::Tabment, std::string>> cells_;
};
// float2onr_t, with the order numbers of the cells kept in cells made of
// their texts as written.
Types::Tabment float2onr_written_t(const Types::Tabment& t, const written_cells& cells);
// Whether the order number of a number read from text, made of the number's
// own text, differs from text written as an order number: a part with
// leading zeros, a decimal with trailing zeros, more digits than the
// number's text keeps.
bool onr_text_differs(std::string_view text);
// The base type name of the first value ("" when there is none in front).
std::string first_valtype(const Types::Tabment& t);
// The first-value types of the elements, each once (the last occurrence
// decides the order).
std::vector<std::string> first_valtypes(const std::vector<Types::Tabment>& l);
// The first value as an order number; the Tabment is written on standard
// output and Fehler "onrs1 nicht definiert" when it has none.
Types::Tabment onrs1_t(const Types::Tabment& t);
// onrs1_t for a Tabment whose first value was read from the cell text
// written: an integer or a float becomes the order number as written when
// that text is one (is_written_onr), its own text otherwise.
Types::Tabment onrs1_written_t(const Types::Tabment& t, std::string_view written);
// Whether s is written as an order number: digit groups, each non-empty,
// separated by single points ("1.10", "2.0.1", "007").
bool is_written_onr(std::string_view s);

}  // namespace Tab_oper
