// The wiki keywords of the language as a program's parse resolves them:
// "wiki" opens a RAM object, "initwiki" builds one. The start-up hands
// these to the parser.
#pragma once

#include <string>

#include "core/types/types.hpp"

namespace Wiki {

// open_ram and init_ram of the object name, except that while the corpus
// loads in the background, a name that needs the corpus (its tables, and
// the lists of missing pages and of problems that the load fills) fails
// with Fehler "the wiki corpus is still loading (...); ask again in a
// moment".
Types::Tabment open_keyword(const std::string& name);
Types::Tabment init_keyword(const std::string& name);

}  // namespace Wiki
