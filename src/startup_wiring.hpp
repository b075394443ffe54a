// The wiring of the units at start-up that no unit can do for itself,
// because it joins a unit to one above it: the inline table literals, the
// ".ram" names and the wiki keywords handed to the parser, the picture
// reader and the HTML writers attached to the table of formats. The
// program calls it once before it serves; the tests and benchmarks that
// parse or run programs call it too.
#pragma once

namespace Startup {

// Installs every reader with the parser and attaches the readers and
// writers of the upper units to the table of formats. Calling it again
// does the same again.
void wire();

}  // namespace Startup
