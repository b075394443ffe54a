// The small network layer of the server over POSIX sockets: one listening
// TCP socket and the connections it accepts, each with a buffered input
// that reads lines and counted bytes under a deadline, and a buffered
// output that reaches the client only when it is flushed.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "core/types/exn.hpp"

namespace Net {

// The connection ended (or timed out) before what was asked for arrived.
inline constexpr char Closed_id[] = "Net.Closed";
using Closed = Velk::Kind<Closed_id>;
// A request broke one of the server's limits; the text says which.
inline constexpr char Limit_id[] = "Net.Limit";
using Limit = Velk::Kind<Limit_id>;

// Opens an IPv4 TCP socket with address reuse, bound to 0.0.0.0 (any) or
// 127.0.0.1 and the port (0 picks a free one), listening with a backlog of
// 5. Sys_error naming the failed call otherwise.
int listen_tcp(bool any, int port);
// The port a bound socket listens on.
int local_port(int fd);
// Ignores SIGPIPE for the process: a client that goes away while we write
// is a failed write, not the end of the program.
void ignore_sigpipe();

// One accepted connection. Reads wait at most until the deadline set for
// the request; writes collect in a buffer until flush.
class conn {
 public:
  explicit conn(int fd);
  ~conn();
  conn(const conn&) = delete;
  conn& operator=(const conn&) = delete;

  // From now on, reads give up (Closed) once `limit` has passed.
  void set_deadline(std::chrono::milliseconds limit);
  // One line without its line feed. Closed when the connection ends before
  // a line feed; Limit when the line is longer than max_len bytes.
  std::string read_line(size_t max_len);
  // Exactly n bytes, waiting until all have arrived; Closed otherwise.
  std::string read_exact(size_t n);
  // Reads ahead until n bytes are buffered or the connection ends; the
  // bytes stay for later reads. Lets a worker take in a body before it
  // takes the interpreter lock.
  void prefetch(size_t n);

  void write(const std::string& s) { out_ += s; }
  void write(const char* s, size_t n) { out_.append(s, n); }
  // Sends what was written so far; Sys_error when the client is gone.
  void flush();
  // Drops what was written but not flushed.
  void discard() { out_.clear(); }

 private:
  // Reads more bytes into the buffer; false at the end of input.
  bool fill();

  int fd_;
  std::string in_;
  size_t pos_ = 0;
  std::string out_;
  std::chrono::steady_clock::time_point deadline_;
  bool has_deadline_ = false;
};

}  // namespace Net
