// Console lines of the server and of library code. A line is handed to a
// queue that one writer thread empties onto standard output or standard
// error, so no worker ever waits for the console: when nobody reads a
// piped console, the queue fills up to its bound and further lines are
// dropped (the next line that fits says how many were lost).
//
// Library code writes to the console only through this unit, so that the
// server decides where its lines go.
#pragma once

#include <ostream>
#include <sstream>
#include <string>

namespace Trace {

// One line to standard output / standard error; the line feed is added.
void out(std::string line);
void err(std::string line);
// Text for standard output / standard error, queued exactly as given (no
// line feed added).
void out_raw(std::string text);
void err_raw(std::string text);

// Console text built with << in one expression and queued exactly as
// written when the expression ends, as a stream would have written it:
//   Trace::out_text() << "name: " << n << '\n';
class Text {
 public:
  explicit Text(int fd) : fd_(fd) {}
  ~Text();
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;

  template <class T>
  Text& operator<<(const T& x) {
    s_ << x;
    return *this;
  }
  // std::endl, std::flush and the other stream manipulators.
  Text& operator<<(std::ostream& (*manip)(std::ostream&)) {
    manip(s_);
    return *this;
  }

 private:
  int fd_;
  std::ostringstream s_;
};
inline Text out_text() { return Text(1); }
inline Text err_text() { return Text(2); }

// Waits (at most ten seconds, for a console nobody reads) until the queued
// lines are written; for a program about to end, whose last lines must come
// before what it writes itself even on a busy machine.
void flush();

}  // namespace Trace
