// The intake's event loop (epoll): accept, read heads and bodies without
// blocking, enforce the head and receive time limits, hand complete
// requests on, and send the workers' answers. An answered refusal closes
// the connection gracefully: the sending side is shut, and what the client
// still sends is read and dropped for a moment, so that the client gets to
// read the answer. Answers waiting here are no longer the runs': they are
// set aside from the count of all runs (Run_limits::Aside), so clients that
// are slow to read never make other runs fail; a large one is given back to
// the system as soon as it is sent or dropped. (An answer in memory is at
// most a few MB: a larger one waits in its file, see server.cpp.)
#include "server/intake.hpp"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/util/run_limits.hpp"

namespace Server {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds linger_time{1000};
// An answer of this size or more is given back to the system when dropped.
constexpr size_t large_answer = size_t{1} << 20;
constexpr size_t linger_bytes = 1 << 20;

// Body bytes that requests may hold at once, between the intake and the
// end of their answers.
std::atomic<int64_t> g_reserved{0};

struct pending {
  int fd = -1;
  std::string buf;
  head_scan scan;
  head h;
  bool head_done = false;
  size_t need = 0;
  int64_t reserved = 0;
  Clock::time_point accepted;
  Clock::time_point deadline;
  bool closing = false;  // answered; dropping input until the client closes
  size_t dropped = 0;
  bool writing = false;  // sending a worker's answer
  std::string out;
  Run_limits::Aside aside;  // out, left out of the count of the runs
  size_t out_pos = 0;
};

// An answer a worker hands back, waiting for the loop to send it.
struct handed_back {
  int fd;
  std::string text;
  Run_limits::Aside aside;
};

// Answers the workers hand back, waiting for the loop to send them.
struct outbox {
  std::mutex m;
  std::vector<handed_back> answers;
  int wake = -1;  // eventfd that wakes the loop
};

outbox& answers_to_send() {
  static outbox o;
  return o;
}

size_t connection_bound() {
  rlimit rl{};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY) return 4096;
  return rl.rlim_cur > 200 ? static_cast<size_t>(rl.rlim_cur) - 100 : 100;
}

class Loop {
 public:
  Loop(int listen_fd, const settings& s, const std::function<void(job&&)>& hand_off)
      : listen_fd_(listen_fd), s_(s), hand_off_(hand_off), max_conns_(connection_bound()),
        body_bound_(std::max<int64_t>(4 * s.lim.max_body, int64_t{256} << 20)) {
    ep_ = ::epoll_create1(EPOLL_CLOEXEC);
    Net::set_nonblocking(listen_fd_, true);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = listen_fd_;
    ::epoll_ctl(ep_, EPOLL_CTL_ADD, listen_fd_, &ev);
    outbox& o = answers_to_send();
    o.wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    wake_fd_ = o.wake;
    ev.data.fd = wake_fd_;
    ::epoll_ctl(ep_, EPOLL_CTL_ADD, wake_fd_, &ev);
  }

  [[noreturn]] void run() {
    std::vector<epoll_event> events(512);
    for (;;) {
      const int n = ::epoll_wait(ep_, events.data(), static_cast<int>(events.size()), timeout_ms());
      for (int i = 0; i < n; ++i) {
        const int fd = events[static_cast<size_t>(i)].data.fd;
        if (fd == listen_fd_) {
          accept_all();
        } else if (fd == wake_fd_) {
          take_answers();
        } else if (const auto it = conns_.find(fd); it != conns_.end()) {
          if (it->second.writing) {
            writable(it->second);
          } else {
            readable(it->second);
          }
        }
      }
      expire();
    }
  }

 private:
  Clock::time_point due(const pending& p) const {
    if (p.closing || p.writing) return p.deadline;
    return p.head_done ? p.deadline : p.accepted + s_.lim.head_time;
  }

  int timeout_ms() const {
    if (conns_.empty()) return -1;
    Clock::time_point first = Clock::time_point::max();
    for (const auto& [fd, p] : conns_) first = std::min(first, due(p));
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(first - Clock::now()).count();
    return static_cast<int>(std::clamp<int64_t>(left, 0, 1000));
  }

  void accept_all() {
    for (;;) {
      const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        // Out of descriptors: let the workers finish some before taking more.
        if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return;
      }
      if (conns_.size() >= max_conns_) {
        const std::string a = refusal("503 Service Unavailable", "too many connections; try again");
        (void)!::send(fd, a.data(), a.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::close(fd);
        continue;
      }
      pending& p = conns_[fd];
      p.fd = fd;
      p.accepted = Clock::now();
      epoll_event ev{};
      ev.events = EPOLLIN | EPOLLRDHUP;
      ev.data.fd = fd;
      ::epoll_ctl(ep_, EPOLL_CTL_ADD, fd, &ev);
    }
  }

  void readable(pending& p) {
    char buf[65536];
    bool ended = false;
    for (int round = 0; round < 16; ++round) {
      const ssize_t n = ::recv(p.fd, buf, sizeof buf, 0);
      if (n > 0) {
        if (p.closing) {
          p.dropped += static_cast<size_t>(n);
          if (p.dropped > linger_bytes) return close_conn(p);
        } else {
          p.buf.append(buf, static_cast<size_t>(n));
        }
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      ended = true;  // the client closed its side, or the connection failed
      break;
    }
    if (p.closing) {
      if (ended) close_conn(p);
      return;
    }
    const int fd = p.fd;
    progress(p);
    // A client that ends its side after the whole request (a half-close)
    // still gets its answer. One that ends it before has sent all it will:
    // a part of a request is answered (a client that only half-closed reads
    // it), nothing at all is simply closed.
    if (!ended) return;
    const auto it = conns_.find(fd);
    if (it == conns_.end() || it->second.closing) return;
    if (it->second.buf.empty()) return close_conn(it->second);
    answer(it->second, refusal("400 Bad Request", "the connection ended before the request was complete"));
  }

  void progress(pending& p) {
    if (!p.head_done) {
      if (auto a = scan_head(p.buf, p.scan, s_.lim)) return answer(p, *a);
      if (p.scan.end == std::string::npos) return;
      if (auto a = parse_head(p.buf.substr(0, p.scan.end), p.h)) return answer(p, *a);
      if (auto a = check_head(p.h, s_)) return answer(p, *a);
      const int64_t want = p.h.content_length;
      if (g_reserved.fetch_add(want) + want > body_bound_) {
        g_reserved.fetch_sub(want);
        return answer(p, refusal("503 Service Unavailable", "too many request bodies at once; try again"));
      }
      p.reserved = want;
      p.head_done = true;
      p.need = p.scan.end + static_cast<size_t>(want);
      p.deadline = p.accepted + s_.lim.receive_time;
    }
    if (p.buf.size() < p.need) return;
    if (p.buf.size() > p.need) {
      // One stray line end after a body is an old client's habit; more is
      // a body longer than announced.
      if (p.buf.size() - p.need != 2 || p.buf.compare(p.need, 2, "\r\n") != 0)
        return answer(p, refusal("400 Bad Request", "the body is longer than its Content-Length"));
      p.buf.resize(p.need);
    }
    ::epoll_ctl(ep_, EPOLL_CTL_DEL, p.fd, nullptr);
    job j;
    j.fd = p.fd;
    j.bytes = std::move(p.buf);
    j.body_start = p.scan.end;
    j.h = std::move(p.h);
    j.reserved = p.reserved;
    conns_.erase(p.fd);
    hand_off_(std::move(j));
  }

  void answer(pending& p, const std::string& text) {
    (void)!::send(p.fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    release(p);
    p.buf.clear();
    p.buf.shrink_to_fit();
    linger(p);
  }

  // The answer is out: the sending side is shut, and what the client still
  // sends is dropped until it closes or the linger time has passed.
  void linger(pending& p) {
    ::shutdown(p.fd, SHUT_WR);
    p.writing = false;
    drop_answer(p);
    p.closing = true;
    p.deadline = Clock::now() + linger_time;
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.fd = p.fd;
    ::epoll_ctl(ep_, EPOLL_CTL_MOD, p.fd, &ev);
  }

  // Takes the answers the workers finished and starts sending them.
  void take_answers() {
    uint64_t count = 0;
    (void)!::read(wake_fd_, &count, sizeof count);
    std::vector<handed_back> batch;
    {
      outbox& o = answers_to_send();
      const std::lock_guard lk(o.m);
      batch.swap(o.answers);
    }
    for (handed_back& a : batch) {
      const int fd = a.fd;
      Net::set_nonblocking(fd, true);
      pending& p = conns_[fd];
      p = pending{};
      p.fd = fd;
      p.writing = true;
      p.out = std::move(a.text);
      p.aside = std::move(a.aside);
      p.deadline = Clock::now() + s_.lim.receive_time;
      epoll_event ev{};
      ev.events = EPOLLOUT;
      ev.data.fd = fd;
      ::epoll_ctl(ep_, EPOLL_CTL_ADD, fd, &ev);
      writable(p);
    }
  }

  void writable(pending& p) {
    while (p.out_pos < p.out.size()) {
      const ssize_t n = ::send(p.fd, p.out.data() + p.out_pos, p.out.size() - p.out_pos, MSG_NOSIGNAL);
      if (n > 0) {
        p.out_pos += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      return close_conn(p);  // the client is gone
    }
    linger(p);
  }

  void release(pending& p) {
    if (p.reserved > 0) g_reserved.fetch_sub(p.reserved);
    p.reserved = 0;
  }

  // An answer is given up once it is sent or its client has gone; the
  // memory of a large one goes back to the system at once, not with the
  // next large run.
  static void drop_answer(pending& p) {
    const bool large = p.out.capacity() >= large_answer;
    std::string().swap(p.out);
    p.aside.end();
    p.out_pos = 0;
    if (large) Run_limits::give_back_memory_soon();
  }

  void close_conn(pending& p) {
    const int fd = p.fd;
    drop_answer(p);
    release(p);
    ::epoll_ctl(ep_, EPOLL_CTL_DEL, fd, nullptr);
    ::close(fd);
    conns_.erase(fd);
  }

  void expire() {
    const Clock::time_point now = Clock::now();
    std::vector<int> late;
    for (const auto& [fd, p] : conns_)
      if (now >= due(p)) late.push_back(fd);
    for (const int fd : late) {
      pending& p = conns_.at(fd);
      if (p.closing || p.writing) {
        close_conn(p);
      } else {
        answer(p, refusal("408 Request Timeout", p.head_done ? "the request body did not arrive in time"
                                                             : "the request head did not arrive in time"));
      }
    }
  }

  int listen_fd_;
  const settings& s_;
  const std::function<void(job&&)>& hand_off_;
  size_t max_conns_;
  int64_t body_bound_;
  int ep_ = -1;
  int wake_fd_ = -1;
  std::unordered_map<int, pending> conns_;
};

}  // namespace

void run_intake(int listen_fd, const settings& s, const std::function<void(job&&)>& hand_off) {
  Loop loop(listen_fd, s, hand_off);
  loop.run();
}

void release_job(const job& j) {
  if (j.reserved > 0) g_reserved.fetch_sub(j.reserved);
}

void send_answer(int fd, std::string answer) {
  // Most answers fit into the socket's buffer: they go out at once, and
  // only the rest of a larger one waits for the loop.
  size_t sent = 0;
  while (sent < answer.size()) {
    const ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      ::close(fd);  // the client is gone
      return;
    }
  }
  if (sent == answer.size()) {
    ::close(fd);
    return;
  }
  answer.erase(0, sent);
  Run_limits::Aside aside(answer);
  outbox& o = answers_to_send();
  {
    const std::lock_guard lk(o.m);
    if (o.wake < 0) {
      // No loop runs (a test of the handlers alone): send it here.
      (void)!::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(fd);
      return;
    }
    o.answers.push_back(handed_back{fd, std::move(answer), std::move(aside)});
  }
  const uint64_t one = 1;
  (void)!::write(o.wake, &one, sizeof one);
}

}  // namespace Server
