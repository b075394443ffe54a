// Start-up: initialise the units in their fixed order, then serve.
#include <cstdio>

int main() {
  std::puts("Velk: the HTTP server is not built yet.");
  return 0;
}
