// Start-up: initialise the units in their fixed order, foundation first and
// the server last, then serve.
#include "core/tab_oper/oper_init.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/util.hpp"
#include "html/htmlprint.hpp"
#include "ram/update.hpp"
#include "runvelk/runvelk.hpp"
#include "server/server.hpp"
#include "startup_wiring.hpp"
#include "wiki/wiki.hpp"

int main(int argc, char** argv) {
  // Foundation first: the debug switches and special float words, then the
  // integer bounds. Units without start-up work of their own are ready as
  // soon as the program is loaded.
  Util::init();
  Velk_int::init();
  Tab_oper::init();
  Htmlprint::init();
  // The in-memory table registry; then the readers that the parser calls
  // at parse time (inline table literals, ".ram" names, the wiki keywords)
  // and the readers and writers of the upper units in the table of formats.
  Update::init();
  Startup::wire();
  // The wiki corpus that "wiki.txt" in the start directory names; it loads
  // in the background once the server listens.
  Wiki::init_for_server();
  // The runner's hooks into the expression engine.
  Runvelk::init();
  // The embedded client files are copied into their table when the first
  // file is asked for, not here: a run request never needs them.
  return Server::main(argc, argv, Wiki::start_background_load);
}
