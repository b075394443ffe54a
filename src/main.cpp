// Start-up: initialise the units in their fixed order, foundation first and
// the server last, then serve.
#include "core/types/velk_int.hpp"
#include "core/util/util.hpp"
#include "ram/update.hpp"
#include "server/server.hpp"
#include "server/web_files.hpp"

int main(int argc, char** argv) {
  // Foundation first: the debug switches and special float words, then the
  // integer bounds. Units without start-up work of their own are ready as
  // soon as the program is loaded.
  Util::init();
  Velk_int::init();
  // The in-memory table registry, which the parser resolves `.ram` names against.
  Update::init();
  // The embedded client files, before any worker reads them.
  Web_files::files();
  return Server::main(argc, argv);
}
