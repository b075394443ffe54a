// POSIX sockets for the server: listening, accepted connections, buffered
// reads under a deadline and buffered writes.
#include "server/net.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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
  if (::listen(fd, 5) != 0) {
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

conn::conn(int fd) : fd_(fd) {}

conn::~conn() {
  if (fd_ >= 0) ::close(fd_);
}

void conn::set_deadline(std::chrono::milliseconds limit) {
  deadline_ = std::chrono::steady_clock::now() + limit;
  has_deadline_ = true;
}

bool conn::fill() {
  if (pos_ > 0 && pos_ == in_.size()) {
    in_.clear();
    pos_ = 0;
  }
  char buf[16384];
  for (;;) {
    int wait_ms = -1;
    if (has_deadline_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline_ - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      wait_ms = static_cast<int>(left.count());
    }
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, wait_ms);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) return false;  // the deadline passed
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    if (n == 0) return false;
    in_.append(buf, static_cast<size_t>(n));
    return true;
  }
}

std::string conn::read_line(size_t max_len) {
  size_t from = pos_;
  for (;;) {
    const size_t nl = in_.find('\n', from);
    if (nl != std::string::npos) {
      if (nl - pos_ > max_len) throw Limit("line too long");
      std::string line = in_.substr(pos_, nl - pos_);
      pos_ = nl + 1;
      return line;
    }
    if (in_.size() - pos_ > max_len) throw Limit("line too long");
    from = in_.size();
    const size_t before = pos_;
    if (!fill()) throw Closed("connection closed");
    from -= before - pos_;  // fill may have moved the unread bytes to the front
  }
}

std::string conn::read_exact(size_t n) {
  while (in_.size() - pos_ < n)
    if (!fill()) throw Closed("connection closed");
  std::string s = in_.substr(pos_, n);
  pos_ += n;
  return s;
}

void conn::prefetch(size_t n) {
  while (in_.size() - pos_ < n)
    if (!fill()) return;
}

void conn::flush() {
  size_t done = 0;
  while (done < out_.size()) {
    const ssize_t n = ::send(fd_, out_.data() + done, out_.size() - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      out_.clear();
      sys_fail("send");
    }
    done += static_cast<size_t>(n);
  }
  out_.clear();
}

}  // namespace Net
