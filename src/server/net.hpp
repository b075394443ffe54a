// The small network layer of the server over POSIX sockets: the listening
// TCP socket, and one answered connection: the request bytes that the
// intake has already read whole, and the answer collected until the worker
// hands it on for sending: its head in memory, and what goes beyond in a
// sink, where a large answer of any handler waits in its file.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "core/util/base/exn.hpp"
#include "io/answer.hpp"

namespace Net {

// Opens an IPv4 TCP socket with address reuse, bound to 0.0.0.0 (any) or
// 127.0.0.1 and the port (0 picks a free one), listening with a long
// backlog. Sys_error naming the failed call otherwise.
int listen_tcp(bool any, int port);
// The port a bound socket listens on.
int local_port(int fd);
// Ignores SIGPIPE for the process: a client that goes away while we write
// is a failed write, not the end of the program.
void ignore_sigpipe();
// Switches a descriptor to non-blocking (true) or blocking mode.
void set_nonblocking(int fd, bool on);

// One connection whose request has been read whole. Reads take the
// request's bytes from memory: reading past them fails with End_of_file at
// once, never waiting for the client. Writes collect in a buffer of at most
// head_room bytes, the status line first; what does not fit goes on into
// the tail, a sink that keeps a large answer in its file.
class conn {
 public:
  conn(int fd, std::string request, size_t body_start);
  ~conn();
  conn(const conn&) = delete;
  conn& operator=(const conn&) = delete;

  // One line of the body without its line feed. End_of_file when the body
  // ends before a line feed; Velk::Failure when the line is longer than
  // max_len bytes.
  std::string read_line(size_t max_len);
  // Exactly n bytes of the body; End_of_file when fewer are left.
  std::string read_exact(size_t n);

  // The bytes the buffer of the head takes; an answer that is larger goes
  // on into the tail.
  static constexpr size_t head_room = size_t{64} << 10;

  void write(const std::string& s) { write(s.data(), s.size()); }
  void write(const char* s, size_t n) {
    if (tail_.empty() && out_.size() + n <= head_room) {
      out_.append(s, n);
    } else {
      tail_.append(s, n);
    }
  }
  // Puts a run's answer behind what was written: a small one is copied
  // (the copy may stop the run for its memory budget, the answer
  // unchanged), a larger one becomes the tail as it is, in its file or in
  // memory.
  void write(Answer::sink&& a);
  // Drops what was written.
  void discard() {
    out_.clear();
    tail_.clear();
  }
  // What was written beyond the head, finished (an empty sink when all of
  // it fits the head); the conn lets go of it.
  Answer::sink take_tail() {
    tail_.finish();
    return std::move(tail_);
  }
  // Hands the connection and what was written over (to the intake, which
  // sends it without holding a worker); the conn is empty afterwards. What
  // client_gone has sent ahead is no longer part of it.
  std::string take_output();
  int release_fd() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // True once the client has gone: it reset the connection, or closed it
  // and nobody reads the answer any more. A client that only shut down its
  // sending side after the request (as some tools do) has not gone. The
  // two look alike until something is written: once the client's side has
  // ended, the first bytes of the answer (every answer begins with
  // answer_start) are sent ahead, and a client that closed answers them
  // with a reset, which the next call sees. Never blocks or allocates.
  bool client_gone();
  int fd() const { return fd_; }

  static constexpr char answer_start[] = "HTTP/1.1 ";

 private:
  int fd_;
  std::string in_;
  size_t pos_ = 0;
  std::string out_;
  Answer::sink tail_;
  size_t sent_ahead_ = 0;
};

// Sends head and then the answer of the sink on the connection, waiting
// for the client as long as it reads, up to the deadline; then shuts the
// sending side, drops what the client still sends for a moment (so that it
// gets to read the answer) and closes fd. False when the client went away
// or the deadline passed before all was sent; the connection is then reset,
// so that the client cannot take what it got for the whole answer.
bool send_and_close(int fd, const std::string& head, const Answer::sink& tail,
                    std::chrono::steady_clock::time_point deadline);

}  // namespace Net
