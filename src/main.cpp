// Start-up: initialise the units in their fixed order, then serve.
#include <cstdio>

#include "core/types/velk_int.hpp"
#include "core/util/util.hpp"
#include "ram/update.hpp"

int main() {
  // Foundation first: the debug switches and special float words, then the
  // integer bounds. Units without start-up work of their own are ready as
  // soon as the program is loaded.
  Util::init();
  Velk_int::init();
  // The in-memory table registry, which the parser resolves `.ram` names against.
  Update::init();
  std::puts("Velk: the HTTP server is not built yet.");
  return 0;
}
