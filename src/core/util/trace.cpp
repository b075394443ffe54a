// The console queue: bounded, one writer thread started at the first line.
#include "core/util/trace.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "core/util/run_limits.hpp"

namespace Trace {

namespace {

// Lines beyond this many queued bytes are dropped.
constexpr std::size_t queue_bound = 4u << 20;

struct Queue {
  std::mutex m;
  std::condition_variable more;
  std::condition_variable empty;
  std::deque<std::pair<int, std::string>> lines;
  std::size_t bytes = 0;
  std::size_t dropped = 0;
  bool writing = false;
  bool started = false;
};

Queue& queue() {
  static Queue* q = new Queue;  // never destroyed: the writer may outlive exit
  return *q;
}

void write_all(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void writer() {
  Queue& q = queue();
  std::unique_lock lk(q.m);
  for (;;) {
    q.more.wait(lk, [&] { return !q.lines.empty(); });
    auto [fd, text] = std::move(q.lines.front());
    q.lines.pop_front();
    q.writing = true;
    lk.unlock();
    write_all(fd, text);
    lk.lock();
    q.bytes -= text.size();
    q.writing = false;
    if (q.lines.empty()) q.empty.notify_all();
  }
}

// Where the calling thread's console text is kept back, if anywhere.
thread_local Held* t_held = nullptr;

void queue_raw(int fd, std::string line) {
  Queue& q = queue();
  const std::lock_guard lk(q.m);
  if (q.bytes + line.size() > queue_bound) {
    ++q.dropped;
    return;
  }
  if (q.dropped > 0) {
    std::string note = "(" + std::to_string(q.dropped) + " console lines dropped)\n";
    q.dropped = 0;
    q.bytes += note.size();
    q.lines.emplace_back(fd, std::move(note));
  }
  q.bytes += line.size();
  q.lines.emplace_back(fd, std::move(line));
  if (!q.started) {
    q.started = true;
    std::thread(writer).detach();
  }
  q.more.notify_one();
}

void push_raw(int fd, std::string line) {
  if (line.empty()) return;
  if (t_held != nullptr) return t_held->keep(fd, std::move(line));
  queue_raw(fd, std::move(line));
}

void push(int fd, std::string line) {
  line += '\n';
  push_raw(fd, std::move(line));
}

}  // namespace

void out(std::string line) { push(1, std::move(line)); }
void err(std::string line) { push(2, std::move(line)); }
void out_raw(std::string text) { push_raw(1, std::move(text)); }
void err_raw(std::string text) { push_raw(2, std::move(text)); }

Text::~Text() {
  // A destructor must not throw: the text is dropped rather than ending the
  // process when it cannot be queued (a run past its memory budget).
  try {
    const Run_limits::No_throw quiet;
    push_raw(fd_, s_.str());
  } catch (...) {
  }
}

void Held::pass_on() {
  std::vector<std::pair<int, std::string>> lines = std::move(lines_);
  lines_.clear();
  for (auto& [fd, text] : lines) push_raw(fd, std::move(text));
}

Hold::Hold(Held& into) : before_(t_held) { t_held = &into; }
Hold::~Hold() { t_held = before_; }

void flush() {
  Queue& q = queue();
  std::unique_lock lk(q.m);
  q.empty.wait_for(lk, std::chrono::seconds(10), [&] { return q.lines.empty() && !q.writing; });
}

}  // namespace Trace
