// Registration of the inline XML and MENT table literals with the parser.
// Kept in a header of its own (and inline) so that only the program, which
// links the parser, pulls the parser in; the readers themselves do not
// depend on it.
#pragma once

#include "core/maketbt/maketbt.hpp"
#include "parser/velk_parser.hpp"

namespace Maketbt {

// Called once at start-up, before any program is parsed.
inline void init() {
  Xml::secure_libxml();
  Velk_parser::register_reader(Velk_parser::reader_form::XML,
                               [](const std::string& s) { return xmlstring2tbt(s); });
  Velk_parser::register_reader(Velk_parser::reader_form::MENT,
                               [](const std::string& s) { return mentstring2tbt(s); });
}

}  // namespace Maketbt
