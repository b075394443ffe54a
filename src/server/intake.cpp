// The intake's event loop (epoll): accept (when no worker waits), take the
// connections the workers could not read whole, read heads and bodies
// without blocking, enforce the head and receive time limits, hand complete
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
#include <optional>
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

// A request as far as it has arrived: its bytes, how far its head has been
// looked through and, once the head is complete, the head and the bytes
// the whole request takes.
struct reading {
  std::string buf;
  head_scan scan;
  head h;
  bool head_done = false;
  size_t need = 0;
  int64_t reserved = 0;  // body bytes counted against the bound
};

enum class read_state { partial, whole, refused };

int64_t body_bound(const settings& s) { return std::max<int64_t>(4 * s.lim.max_body, int64_t{256} << 20); }

// Looks at what has arrived of a request: a part of it; the whole request
// (buf is cut to it, its body bytes are counted against the bound); or a
// request that is refused, with the refusal in `answer`.
read_state advance(reading& r, const settings& s, std::string& answer) {
  const auto refuse = [&answer](std::string a) {
    answer = std::move(a);
    return read_state::refused;
  };
  if (!r.head_done) {
    if (auto a = scan_head(r.buf, r.scan, s.lim)) return refuse(*a);
    if (r.scan.end == std::string::npos) return read_state::partial;
    if (auto a = parse_head(r.buf.substr(0, r.scan.end), r.h)) return refuse(*a);
    if (auto a = check_head(r.h, s)) return refuse(*a);
    const int64_t want = r.h.content_length;
    if (g_reserved.fetch_add(want) + want > body_bound(s)) {
      g_reserved.fetch_sub(want);
      return refuse(refusal("503 Service Unavailable", "too many request bodies at once; try again"));
    }
    r.reserved = want;
    r.head_done = true;
    r.need = r.scan.end + static_cast<size_t>(want);
  }
  if (r.buf.size() < r.need) return read_state::partial;
  if (r.buf.size() > r.need) {
    // One stray line end after a body is an old client's habit; more is
    // a body longer than announced.
    if (r.buf.size() - r.need != 2 || r.buf.compare(r.need, 2, "\r\n") != 0)
      return refuse(refusal("400 Bad Request", "the body is longer than its Content-Length"));
    r.buf.resize(r.need);
  }
  return read_state::whole;
}

// The job of a whole request; the job takes the bytes and the counted body.
job job_of(int fd, reading& r) {
  job j;
  j.fd = fd;
  j.bytes = std::move(r.buf);
  j.body_start = r.scan.end;
  j.h = std::move(r.h);
  j.reserved = r.reserved;
  r.reserved = 0;
  return j;
}

struct pending : reading {
  int fd = -1;
  Clock::time_point accepted;
  Clock::time_point deadline;
  bool closing = false;  // answered; dropping input until the client closes
  size_t dropped = 0;
  bool writing = false;  // sending a worker's answer
  std::string out;
  Run_limits::Aside aside;  // out, left out of the count of the runs
  size_t out_pos = 0;
};

// A connection a worker took but could not read whole at once, with what
// it read of it.
struct taken_over {
  int fd;
  std::string bytes;
  Clock::time_point accepted;
};

// An answer a worker hands back, waiting for the loop to send it.
struct handed_back {
  int fd;
  std::string text;
  Run_limits::Aside aside;
};

// Answers the workers hand back, waiting for the loop to send them, and
// connections whose requests the loop is to read on.
struct outbox {
  std::mutex m;
  std::vector<handed_back> answers;
  std::vector<taken_over> connections;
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
      : listen_fd_(listen_fd), s_(s), hand_off_(hand_off), max_conns_(connection_bound()) {
    ep_ = ::epoll_create1(EPOLL_CLOEXEC);
    Net::set_nonblocking(listen_fd_, true);
    // Woken for a new connection only when no idle worker waits for it
    // (the workers wait on the socket too, and were there first).
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLEXCLUSIVE;
    ev.data.fd = listen_fd_;
    ::epoll_ctl(ep_, EPOLL_CTL_ADD, listen_fd_, &ev);
    prepare_intake();
    wake_fd_ = answers_to_send().wake;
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
          take_handed_back();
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
      add_conn(fd, Clock::now(), {});
    }
  }

  // Starts reading a connection's request (with what arrived of it so far);
  // the address of its record, or null when it was refused at once.
  pending* add_conn(int fd, Clock::time_point accepted, std::string bytes) {
    if (conns_.size() >= max_conns_) {
      const std::string a = refusal("503 Service Unavailable", "too many connections; try again");
      (void)!::send(fd, a.data(), a.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      ::close(fd);
      return nullptr;
    }
    pending& p = conns_[fd];
    p = pending{};
    p.fd = fd;
    p.accepted = accepted;
    p.buf = std::move(bytes);
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.fd = fd;
    ::epoll_ctl(ep_, EPOLL_CTL_ADD, fd, &ev);
    return &p;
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
    const bool had_head = p.head_done;
    std::string refused;
    const read_state st = advance(p, s_, refused);
    if (st == read_state::refused) return answer(p, refused);
    if (p.head_done && !had_head) p.deadline = p.accepted + s_.lim.receive_time;
    if (st == read_state::partial) return;
    ::epoll_ctl(ep_, EPOLL_CTL_DEL, p.fd, nullptr);
    job j = job_of(p.fd, p);
    conns_.erase(j.fd);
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

  // Takes the answers the workers finished and starts sending them, and
  // reads on the connections they passed on.
  void take_handed_back() {
    uint64_t count = 0;
    (void)!::read(wake_fd_, &count, sizeof count);
    std::vector<handed_back> batch;
    std::vector<taken_over> conns;
    {
      outbox& o = answers_to_send();
      const std::lock_guard lk(o.m);
      batch.swap(o.answers);
      conns.swap(o.connections);
    }
    for (taken_over& c : conns)
      if (pending* p = add_conn(c.fd, c.accepted, std::move(c.bytes))) progress(*p);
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
  int ep_ = -1;
  int wake_fd_ = -1;
  std::unordered_map<int, pending> conns_;
};

}  // namespace

void prepare_intake() {
  outbox& o = answers_to_send();
  const std::lock_guard lk(o.m);
  if (o.wake < 0) o.wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

void run_intake(int listen_fd, const settings& s, const std::function<void(job&&)>& hand_off) {
  Loop loop(listen_fd, s, hand_off);
  loop.run();
}

std::optional<job> take_connection(int listen_fd, const settings& s) {
  const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    // Out of descriptors: the connection waits until runs have ended, and
    // the worker does not ask again at once. Otherwise none waits, or
    // another took it.
    if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return std::nullopt;
  }
  const Clock::time_point accepted = Clock::now();
  reading r;
  std::string refused;
  read_state st = read_state::partial;
  char buf[65536];
  // Read until the request is whole (most come in one piece), or nothing
  // more has arrived.
  for (int round = 0; round < 16 && st == read_state::partial; ++round) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) {
      r.buf.append(buf, static_cast<size_t>(n));
      st = advance(r, s, refused);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;  // nothing more yet, or the end: the loop tells them apart
  }
  if (st == read_state::whole) return job_of(fd, r);
  // The loop reads on (or answers the refusal) from the start, as if it
  // had accepted the connection itself.
  if (r.reserved > 0) g_reserved.fetch_sub(r.reserved);
  outbox& o = answers_to_send();
  {
    const std::lock_guard lk(o.m);
    if (o.wake < 0) {
      ::close(fd);  // no loop runs
      return std::nullopt;
    }
    o.connections.push_back(taken_over{fd, std::move(r.buf), accepted});
  }
  const uint64_t one = 1;
  (void)!::write(o.wake, &one, sizeof one);
  return std::nullopt;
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
