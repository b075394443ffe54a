// POSIX sockets for the server: listening and answered connections.
#include "server/net.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace Net {

namespace {

[[noreturn]] void sys_fail(const char* call) {
  throw Velk::Sys_error(std::string(call) + ": " + std::strerror(errno));
}

}  // namespace

int listen_tcp(bool any, int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) sys_fail("socket");
  const int one = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
    ::close(fd);
    sys_fail("setsockopt");
  }
  // A connection is taken only once its first bytes have arrived (or, from
  // a client that sends nothing, after a second): whoever takes it then
  // mostly finds its request whole, and need not wait for it again.
  const int defer_seconds = 1;
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_DEFER_ACCEPT, &defer_seconds, sizeof defer_seconds);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(any ? INADDR_ANY : INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    const int e = errno;
    ::close(fd);
    errno = e;
    sys_fail("bind");
  }
  // The intake takes connections as fast as they come; the backlog only
  // covers bursts.
  if (::listen(fd, SOMAXCONN) != 0) {
    const int e = errno;
    ::close(fd);
    errno = e;
    sys_fail("listen");
  }
  return fd;
}

int local_port(int fd) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) sys_fail("getsockname");
  return ntohs(a.sin_port);
}

void ignore_sigpipe() { std::signal(SIGPIPE, SIG_IGN); }

void set_nonblocking(int fd, bool on) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return;
  ::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

conn::conn(int fd, std::string request, size_t body_start) : fd_(fd), in_(std::move(request)), pos_(body_start) {}

conn::~conn() {
  if (fd_ >= 0) ::close(fd_);
}

std::string conn::read_line(size_t max_len) {
  const size_t nl = in_.find('\n', pos_);
  if (nl == std::string::npos) {
    if (in_.size() - pos_ > max_len) throw Velk::Failure("line too long");
    pos_ = in_.size();
    throw Velk::End_of_file();
  }
  if (nl - pos_ > max_len) throw Velk::Failure("line too long");
  std::string line = in_.substr(pos_, nl - pos_);
  pos_ = nl + 1;
  return line;
}

std::string conn::read_exact(size_t n) {
  if (in_.size() - pos_ < n) {
    pos_ = in_.size();
    throw Velk::End_of_file();
  }
  std::string s = in_.substr(pos_, n);
  pos_ += n;
  return s;
}

std::string conn::take_output() {
  // Every answer begins with answer_start (the status line); what was sent
  // ahead of it is dropped here.
  if (sent_ahead_ > 0) out_.erase(0, std::min(sent_ahead_, out_.size()));
  sent_ahead_ = 0;
  return std::move(out_);
}

void conn::write(Answer::sink&& a) {
  if (!tail_.empty()) {
    // Behind a tail: copied in pieces, so that an answer in its file is
    // never read whole into memory.
    constexpr size_t piece = size_t{1} << 20;
    for (size_t at = 0; at < a.size(); at += piece) tail_.append(a.read(at, piece));
  } else if (!a.in_file() && out_.size() + a.size() <= head_room) {
    out_ += a.memory_text();
  } else {
    tail_ = std::move(a);
  }
}

bool conn::client_gone() {
  pollfd p{fd_, POLLRDHUP, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  if ((p.revents & (POLLHUP | POLLERR)) != 0) return true;
  if ((p.revents & POLLRDHUP) == 0 || sent_ahead_ > 0) return false;
  // The client's side has ended: a half-close, or a close. Only writing
  // tells them apart.
  const size_t n = sizeof answer_start - 1;
  const ssize_t sent = ::send(fd_, answer_start, n, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (sent < 0) return errno == EPIPE || errno == ECONNRESET;
  sent_ahead_ = static_cast<size_t>(sent);
  return false;
}

namespace {

using Clock = std::chrono::steady_clock;

// Waits until fd can take more bytes; false once the deadline has passed
// or the connection failed.
bool wait_writable(int fd, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLOUT, 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left, 1000)));
    if (n < 0 && errno != EINTR) return false;
    if (n > 0) return (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0;
  }
}

bool send_text(int fd, const std::string& s, Clock::time_point deadline) {
  size_t at = 0;
  while (at < s.size()) {
    const ssize_t n = ::send(fd, s.data() + at, s.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      at += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_writable(fd, deadline)) return false;
    } else {
      return false;
    }
  }
  return true;
}

bool send_file(int fd, int file, size_t size, Clock::time_point deadline) {
  off_t at = 0;
  while (static_cast<size_t>(at) < size) {
    const ssize_t n = ::sendfile(fd, file, &at, size - static_cast<size_t>(at));
    if (n > 0) continue;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_writable(fd, deadline)) return false;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

bool send_and_close(int fd, const std::string& head, const Answer::sink& tail, Clock::time_point deadline) {
  set_nonblocking(fd, true);
  const bool sent = send_text(fd, head, deadline) &&
                    (tail.in_file() ? send_file(fd, tail.file(), tail.size(), deadline)
                                    : send_text(fd, tail.memory_text(), deadline));
  if (sent) {
    ::shutdown(fd, SHUT_WR);
    const Clock::time_point linger_end = std::min(deadline, Clock::now() + std::chrono::seconds(1));
    char buf[4096];
    size_t dropped = 0;
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(linger_end - Clock::now()).count();
      if (left <= 0) break;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
      const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0 && !(n < 0 && errno == EINTR)) break;
      if (n > 0 && (dropped += static_cast<size_t>(n)) > (size_t{1} << 20)) break;
    }
  } else {
    // An answer cut short must not look whole to the client: the
    // connection is reset, not closed.
    const linger abort{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }
  ::close(fd);
  return sent;
}

}  // namespace Net
