// The "ment" form of a Tabment (its META block followed by its XML text),
// and two small text forms of the same unit.
#pragma once

#include <string>

#include "core/types/types.hpp"

namespace Tabment2table {

// The answer of the form "ment" under the meta mode: "normal" and "both"
// give "<META!", the META lines, "!META>", an empty line and the XML text;
// "only" the META lines and two line feeds; any other text two line feeds
// and the XML text. A Tabment that is not a tag is written under the root
// element "TABM". The dtd is accepted and not used.
std::string ment_of_tabment(const std::string& meta, const Types::Tabment& t, const Types::dtd& d);

// The text of a .ment file that `save` writes: the META block of t's dtd
// (format tags included) and the XML text, under the root element TABM
// where t is not a tag. The .ment reader types the texts of a name whose
// rule says TEXT, WORT or ONR as that kind, and the values between
// elements (named by their base type) likewise; so the META block says
// MIXE for a name that also holds values of other kinds (the rule of a
// column of texts and numbers says TEXT), and for a base type inside a
// rule where the values it stands for are of other kinds too. Such values
// are typed by their look. The form "ment" writes its rules the same way.
std::string ment_file_text(const Types::Tabment& t);

// Two line feeds and a JSON-like text of t (values quoted, nothing
// escaped). Fehler "tbt2json nicht definiert" for an alternate. The dtd is
// accepted and not used.
std::string tbt2json(const Types::Tabment& t, const Types::dtd& d);

// The text of a text value, alone or directly under one tag; Fehler
// "<geo_of_svg> x: " and the printed Tabment for anything else. The second
// argument is accepted and not used.
std::string geo_of_svg(const Types::Tabment& t, const Types::Tabment& unused);

}  // namespace Tabment2table
