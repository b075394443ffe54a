// Console lines of the server and of library code. A line is handed to a
// queue that one writer thread empties onto standard output or standard
// error, so no worker ever waits for the console: when nobody reads a
// piped console, the queue fills up to its bound and further lines are
// dropped (the next line that fits says how many were lost).
#pragma once

#include <string>

namespace Trace {

// One line to standard output / standard error; the line feed is added.
void out(std::string line);
void err(std::string line);
// Waits (at most about a second) until the queued lines are written; for
// a program about to end.
void flush();

}  // namespace Trace
