// POSIX sockets for the server: listening and answered connections.
#include "server/net.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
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

}  // namespace Net
