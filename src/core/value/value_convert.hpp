// Texts to values of a named base type, and conversions of atomic values
// between base types.
#pragma once

#include <string>

#include "core/types/ftag.hpp"
#include "core/types/types.hpp"

namespace Value_util {

// The strict reading of a table cell: the text as a value of the base type
// name, or Fehler "Fehler: <text> ist ..." when it does not fit.
Types::value text2value(const std::string& text, const std::string& name);
// The lenient reading: never checks beyond what the number readers need;
// an unknown type name gives Bar.
Types::value string2value(const std::string& name, const std::string& text);

// Converters to one base type each. The text targets write numbers under
// the optional format (null: the default format).
Types::value to_text(const Ftag::format_config* fmt, const Types::value& v);
Types::value to_wort(const Ftag::format_config* fmt, const Types::value& v);
Types::value to_zahl(const Types::value& v);
Types::value to_pzahl(const Types::value& v);
Types::value to_ratio(const Types::value& v);
Types::value to_bool(const Types::value& v);
Types::value to_bar(const Types::value& v);

// An El_tab converted to the base type name (BAR and unknown names leave it).
Types::Tabment to_new_el_type(const Ftag::format_config* fmt, const Types::Tabment& t,
                              const std::string& name);
// A tagged element converted to the base type name, the tag kept.
Types::Tabment to_new_type(const Types::Tabment& t, const std::string& name);

}  // namespace Value_util
