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
#include <utility>
#include <vector>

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

// The console text of a piece of work done ahead of its turn (on another
// thread, beside the work before it), kept back while a Hold on its thread
// lives, so that it comes out in the order of the work, or not at all where
// the work before it fails and this one was never due.
class Held {
 public:
  // Queues the text kept, in the order it was written.
  void pass_on();
  // Keeps one piece of console text (what a Hold does with it).
  void keep(int fd, std::string text) { lines_.emplace_back(fd, std::move(text)); }

 private:
  std::vector<std::pair<int, std::string>> lines_;
};

// While it lives, the calling thread's console text goes into `into`
// instead of the queue.
class Hold {
 public:
  explicit Hold(Held& into);
  ~Hold();
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  Held* before_;
};

// Waits (at most ten seconds, for a console nobody reads) until the queued
// lines are written; for a program about to end, whose last lines must come
// before what it writes itself even on a busy machine.
void flush();

}  // namespace Trace
