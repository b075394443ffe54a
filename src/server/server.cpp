// The HTTP server: command line, settings, start lines, listening socket,
// workers, routing and the two file answers. A worker takes a request only
// once it is complete in memory: a connection whose request has arrived
// whole when it is taken, or a request the intake (intake.cpp) has read.
// Workers run their requests side by side: a run keeps its state to itself
// (its environment, its working directory, its limits), and what runs share
// (the .ram registry, the wiki corpus, the timing totals, the random
// generator) guards itself.
//
// The pool of workers is fixed; while every one of them is busy (long runs),
// a request the intake hands on gets a spare worker of its own, up to a
// bound and while the runs hold less than half their memory budget, so that
// a short run answers in about its own time beside long ones. A spare
// worker takes the requests that wait and ends when none does.
#include "server/server.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "core/util/fast_ways.hpp"
#include "core/util/heap_setup.hpp"
#include "core/util/run_limits.hpp"
#include "core/util/trace.hpp"
#include "core/util/util.hpp"
#include "core/util/format_names.hpp"
#include "core/util/util_files.hpp"
#include "core/util/worker_stack.hpp"
#include "runvelk/runvelk.hpp"
#include "server/http_head.hpp"
#include "server/intake.hpp"
#include "server/velk_cgi.hpp"
#include "server/web_files.hpp"

namespace Server {

const char forbidden_text[] =
    "HTTP/1.1 403 Forbidden\r\nContent_length:45\r\n\n <html><body><h1>403 : "
    "Forbidden.</h1></body></html>\r\n\n";
const char not_found_text[] =
    "HTTP/1.1 404 Not Found\r\nContent_length:44\r\n\n <html><body><h1>404 : Not "
    "Found</h1></body></html>\r\n\n";

namespace {

// ---- command line ---------------------------------------------------------------

std::string base_name(const std::string& p) {
  const size_t i = p.find_last_of('/');
  return i == std::string::npos ? p : p.substr(i + 1);
}

void usage(std::FILE* f, const std::string& prog) {
  std::fprintf(f, "Usage: %s [-p port] [-d dir] [-s]\n", base_name(prog).c_str());
  const char* opts[][2] = {{"-s", ": public server"},
                           {"-d", ": file directory"},
                           {"-p", ": port"},
                           {"-help", " Display this list of options"},
                           {"--help", " Display this list of options"}};
  for (const auto& o : opts) std::fprintf(f, "  %s %s\n", o[0], o[1]);
}

struct cmdline {
  std::string port_text = "80";
  std::string dir;
  bool is_public = false;
};

// Reads the options; an exit status when the program must end here.
std::optional<int> parse_args(int argc, char** argv, cmdline& c) {
  const std::string prog = argc > 0 ? argv[0] : "velk";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.empty() || a[0] != '-') {
      std::fputs("wrong option\n", stdout);
      return 1;
    }
    std::optional<std::string> joined;
    if (const size_t eq = a.find('='); eq != std::string::npos) {
      joined = a.substr(eq + 1);
      a = a.substr(0, eq);
    }
    if (a == "-help" || a == "--help") {
      usage(stdout, prog);
      return 0;
    }
    if (a == "-s" && !joined) {
      c.is_public = true;
      continue;
    }
    if (a == "-d" || a == "-p") {
      std::string v;
      if (joined) {
        v = *joined;
      } else if (i + 1 < argc) {
        v = argv[++i];
      } else {
        std::fprintf(stderr, "%s: option '%s' needs an argument.\n", prog.c_str(), a.c_str());
        usage(stderr, prog);
        return 2;
      }
      (a == "-d" ? c.dir : c.port_text) = v;
      continue;
    }
    std::fprintf(stderr, "%s: unknown option '%s'.\n", prog.c_str(), argv[i]);
    usage(stderr, prog);
    return 2;
  }
  return std::nullopt;
}

// The settings of the environment: VELK_HEAD_TIMEOUT_MS (time from the
// connection to the end of the request head), VELK_RECEIVE_TIMEOUT_MS (to
// the end of the body), VELK_MAX_BODY (bytes of a request body),
// VELK_RUN_TIME_MS (time limit of a run), VELK_RUN_MEMORY_MB (memory
// budget of a run) and VELK_FAST_OFF (the fast ways turned off). The
// failure text, or nothing.
std::optional<std::string> read_settings(limits& l, Run_limits::budget& b) {
  int64_t head = l.head_time.count();
  int64_t receive = l.receive_time.count();
  std::string error;
  if (!Run_limits::number_setting("VELK_HEAD_TIMEOUT_MS", head, error) ||
      !Run_limits::number_setting("VELK_RECEIVE_TIMEOUT_MS", receive, error) ||
      !Run_limits::number_setting("VELK_MAX_BODY", l.max_body, error))
    return error;
  b.memory = Run_limits::default_memory();
  if (auto run_error = Run_limits::read_settings(b)) return run_error;
  if (auto ways_error = Fast_ways::setting_error()) return ways_error;
  l.head_time = std::chrono::milliseconds(head);
  l.receive_time = std::chrono::milliseconds(receive);
  return std::nullopt;
}

// The port text of -p: apostrophes are ignored ("1'024"); it must be a
// number from 1 to 65535 (an empty text is refused: it names no port).
std::optional<int> port_of(const std::string& text) {
  std::string t;
  for (const char ch : text)
    if (ch != '\'') t += ch;
  if (t.empty() || t.size() > 5) return std::nullopt;
  for (const char ch : t)
    if (ch < '0' || ch > '9') return std::nullopt;
  const int port = std::stoi(t);
  if (port < 1 || port > 65535) return std::nullopt;
  return port;
}

std::string host_name() {
  char buf[256] = {0};
  if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return "localhost";
  return buf;
}

// Room for many open connections: the soft limit on descriptors is raised
// to the hard one.
void raise_descriptor_limit() {
  rlimit rl{};
  if (::getrlimit(RLIMIT_NOFILE, &rl) != 0) return;
  if (rl.rlim_cur == rl.rlim_max) return;
  rl.rlim_cur = rl.rlim_max == RLIM_INFINITY ? 65536 : std::min<rlim_t>(rl.rlim_max, 65536);
  ::setrlimit(RLIMIT_NOFILE, &rl);
}

// Saves that were killed half-way leave their temporary files; at the start
// they are removed from the working directory and the one workdir.txt names
// (the first save into any other directory cleans that one).
void remove_stale_saves() {
  Util::remove_stale_saves(".");
  try {
    const Util::Dir wd = Util::workdir_of(AT_FDCWD);
    const Util::In_dir in(wd.fd());
    Util::remove_stale_saves(".");
  } catch (const std::exception&) {
    // A workdir.txt that names no directory is reported to each request.
  }
}

void route(request& r) {
  const std::string& p = r.path;
  if (p == "/web/index.cgi") return cgi_handler(Velk_cgi_file::index_cgi, r);
  if (p == "/forward.cgi") return cgi_handler(Velk_cgi_file::forward_cgi, r);
  if (p == "/web/file.cgi") return cgi_handler(Velk_cgi_file::file_cgi, r);
  if (p == "/web/calc.cgi") return cgi_handler(Velk_cgi::velk_cgi, r);
  if (p == "/calc_direct.cgi") return cgi_handler(Velk_cgi::velk_direct_cgi, r);
  const auto& files = Web_files::files();
  if (const auto it = files.find(p.substr(1)); it != files.end())
    return file_string_handler(it->second, r);
  file_handler(r);
}

// ---- file answers ---------------------------------------------------------------------

void header_200(request& r, const std::string& type_line, size_t len) {
  Net::conn& o = r.outchan;
  o.write("HTTP/1.1 200 OK\n");
  o.write("Server: Velk Webclient\n");
  o.write("Accept-Ranges: none\n");
  o.write("Connection: close\n");
  o.write(type_line);
  o.write("Content-Length: " + std::to_string(len) + "\n\n");
}

// The content type line of a file the server sends, by its ending.
std::string content_type_line(const std::string& name) {
  return "Content-type: " + std::string(Format_names::content_type(name)) + "\n";
}

}  // namespace

bool startswith(const std::string& prefix, const std::string& text) {
  return text.compare(0, prefix.size(), prefix) == 0 && text.size() >= prefix.size();
}

void cgi_handler(const handler& h, request& r) {
  r.outchan.write("HTTP/1.1 200 OK\n");
  h(r);
}

void file_string_handler(const std::string& content, request& r) {
  header_200(r, content_type_line(r.path), content.size());
  r.outchan.write(content);
}

void file_handler(request& r) {
  const Workdir wd;
  const std::string name = r.path.substr(1);
  // "/web" stands for the working directory; the name that is opened is
  // checked, not only the name that was asked for.
  const std::string file =
      r.path.size() >= 4 && r.path.compare(0, 4, "/web") == 0 ? "." + r.path.substr(4) : "." + r.path;
  const std::string opened = file.compare(0, 2, "./") == 0 ? file.substr(2) : file;
  if (!Util::isNotRiskFile(name) || !Util::isNotRiskFile(opened)) {
    r.outchan.write(forbidden_text);
    return;
  }
  std::string data;
  try {
    data = Util::read_file_inside(opened);
  } catch (const Velk::Sys_error& e) {
    const bool outside = e.text().find("outside the working directory") != std::string::npos;
    r.outchan.write(outside ? forbidden_text : not_found_text);
    return;
  }
  header_200(r, content_type_line(name), data.size());
  r.outchan.write(data);
}

namespace {

Util::Dir& base_dir() {
  static Util::Dir d;
  return d;
}

Util::Dir resolve_workdir() {
  const int base = base_dir().fd();
  try {
    return Util::workdir_of(base >= 0 ? base : AT_FDCWD);
  } catch (const Velk::End_of_file&) {
    throw Refused("500 Internal Server Error", "workdir.txt is empty: its first line must name the working directory");
  } catch (const Velk::Sys_error& e) {
    throw Refused("500 Internal Server Error",
                  "workdir.txt names a directory that cannot be entered: " + e.text());
  }
}

}  // namespace

void set_base_dir(Util::Dir d) { base_dir() = std::move(d); }

Workdir::Workdir() : dir_(resolve_workdir()), in_(dir_.fd()) {}

namespace {

// The jobs the intake has read whole, waiting for a worker. The intake
// never waits here: the lock is held only to add or take one job, and
// `ready` (an eventfd that counts the jobs) wakes one idle worker; its
// write never blocks, where a condition variable's signal can wait for
// earlier waiters to leave, and every request would pay for it on the one
// intake thread. `waiting` counts the jobs in the queue: it is raised
// before `ready` is, so a worker that finds it at 0 after a request (the
// common case: most requests never pass the intake) asks `ready` nothing,
// and one woken by `ready` finds it raised.
struct work_queue {
  work_queue() : ready(::eventfd(0, EFD_SEMAPHORE | EFD_NONBLOCK | EFD_CLOEXEC)) {}
  std::mutex m;
  std::deque<job> jobs;
  std::atomic<size_t> waiting{0};
  // Workers of the pool that wait for work (or are about to), and the
  // spare workers that are running.
  std::atomic<int> idle{0};
  std::atomic<int> spares{0};
  // As many spare workers as the pool has workers, so that at most twice
  // the pool's runs go at once; none beside a pool of one (the debug mode
  // serves one request after another).
  int most_spares = 0;
  int ready;
  void push(job&& j) {
    {
      const std::lock_guard lk(m);
      jobs.push_back(std::move(j));
      waiting.fetch_add(1);
    }
    const uint64_t one = 1;
    (void)!::write(ready, &one, sizeof one);
  }
  // The oldest job, when one waits.
  std::optional<job> try_pop() {
    if (waiting.load() == 0) return std::nullopt;
    uint64_t one = 0;
    if (::read(ready, &one, sizeof one) != sizeof one) return std::nullopt;
    const std::lock_guard lk(m);
    job j = std::move(jobs.front());
    jobs.pop_front();
    waiting.fetch_sub(1);
    return j;
  }
};

// A run whose peak passed this gives the memory it freed back to the
// system after its answer: every worker's arena of the heap would keep it
// otherwise, and eight of them add up.
constexpr int64_t large_run = int64_t{4} << 20;

// How long a client may take to read its answer.
std::chrono::milliseconds g_send_time{30000};

// An answer in its file is sent on a thread of its own, so that a client
// that reads it slowly holds no worker, and the answer goes with the
// thread. Its head in memory is set aside from the count of the runs while
// it waits. Where no thread can be had, the worker sends it.
void send_large(int fd, std::string head, Answer::sink tail) {
  struct parts {
    int fd;
    std::string head;
    Answer::sink tail;
    Run_limits::Aside aside;
  };
  auto p = std::make_shared<parts>(parts{fd, std::move(head), std::move(tail), {}});
  p->aside = Run_limits::Aside(p->head);
  const auto deadline = std::chrono::steady_clock::now() + g_send_time;
  const auto send = [p, deadline] { Net::send_and_close(p->fd, p->head, p->tail, deadline); };
  try {
    std::thread(send).detach();
  } catch (const std::system_error&) {
    send();
  }
}

void answer_instead(Net::conn& c, const std::string& text) {
  c.discard();
  c.write(text);
}

// One request, with the whole request in memory: every handler runs under
// the run limits (a run gets its stop when the client has gone). Every
// failure ends only this request, with a clear answer. The answer is sent
// by the intake.
void work(job& j) {
  Net::conn c(j.fd, std::move(j.bytes), j.body_start);
  request r(c, c);
  r.is_post = j.h.is_post;
  r.host = j.h.host;
  r.path = j.h.path;
  r.content_length = j.h.content_length;
  r.content_type = j.h.content_type;
  r.user_agent = j.h.user_agent;
  try {
    const Run_limits::Scope limits([&c] { return c.client_gone(); });
    route(r);
  } catch (const Refused& e) {
    answer_instead(c, refusal(e.status(), e.what()));
  } catch (const Velk::End_of_file&) {
    answer_instead(c, refusal("400 Bad Request", "the request body ended before the request was complete"));
  } catch (const std::exception& e) {
    Trace::err("request " + r.path + " failed: " + e.what());
    answer_instead(c, refusal("500 Internal Server Error", std::string("the request failed: ") + e.what()));
  } catch (...) {
    Trace::err("request " + r.path + " failed");
    answer_instead(c, refusal("500 Internal Server Error", "the request failed"));
  }
  // An answer in a file is sent from it; one in memory goes to the intake
  // whole, its small head put in front of its text rather than the text
  // copied behind the head.
  Answer::sink tail = c.take_tail();
  std::string head = c.take_output();
  const int fd = c.release_fd();
  if (tail.in_file()) {
    send_large(fd, std::move(head), std::move(tail));
  } else {
    std::string whole = std::move(tail).text();
    whole.insert(0, head);
    send_answer(fd, std::move(whole));
  }
  release_job(j);
  // The run's tables are freed once its answer is on its way.
  Runvelk::release_leftovers();
  if (Run_limits::last_run_peak() > large_run) Run_limits::give_back_thread_memory();
}

// Where an idle worker waits: for a job of the intake or a new connection,
// whichever comes first. Both are waited for exclusively, so that one event
// wakes one idle worker, not all of them.
int worker_wait_set(const work_queue& q, int listen_fd) {
  const int ep = ::epoll_create1(EPOLL_CLOEXEC);
  if (ep < 0) return -1;
  for (const int fd : {q.ready, listen_fd}) {
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLEXCLUSIVE;
    ev.data.fd = fd;
    if (::epoll_ctl(ep, EPOLL_CTL_ADD, fd, &ev) != 0) {
      ::close(ep);
      return -1;
    }
  }
  return ep;
}

void start_spares(work_queue& q);

struct worker_setup {
  work_queue* q;
  int listen_fd;
  const settings* s;
  int wait_set;
};

// A worker takes the requests the intake has read first, then a connection
// of its own: a request that has arrived whole when its connection is taken
// is worked at once, with no hand-over between threads; the intake reads
// every other.
void worker(const worker_setup& w) {
  // What the last wait reported ready; both, when nothing is known.
  bool jobs = true;
  bool conns = true;
  for (;;) {
    std::optional<job> j;
    if (jobs) j = w.q->try_pop();
    if (!j && conns) j = take_connection(w.listen_fd, *w.s);
    if (!j) {
      epoll_event ev[2];
      w.q->idle.fetch_add(1);
      const int n = ::epoll_wait(w.wait_set, ev, 2, -1);
      w.q->idle.fetch_sub(1);
      jobs = conns = n <= 0;
      for (int i = 0; i < n; ++i) (ev[i].data.fd == w.q->ready ? jobs : conns) = true;
      continue;
    }
    jobs = conns = true;
    // A worker that was counted as waiting when a request was handed on
    // may have taken a new connection instead: the request that waits gets
    // a spare worker now, not when the pool has room again.
    start_spares(*w.q);
    try {
      work(*j);
    } catch (...) {
      // work ends every failure of its request; nothing may end the worker.
    }
  }
}

// A thread with a worker's stack; false when none can be started.
bool start_thread(void* (*body)(void*), void* arg) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, Util::worker_stack_bytes);
  pthread_t t;
  const int rc = pthread_create(&t, &attr, body, arg);
  pthread_attr_destroy(&attr);
  if (rc != 0) return false;
  pthread_detach(t);
  return true;
}

// A spare worker: works the requests that wait, then ends.
void spare(work_queue& q) {
  for (;;) {
    std::optional<job> j = q.try_pop();
    if (!j) break;
    try {
      work(*j);
    } catch (...) {
      // As in the pool: nothing may end the process.
    }
  }
  q.spares.fetch_sub(1);
  // A request handed on between the last look and the count going down
  // found no room for a spare: it is not left waiting for the pool.
  start_spares(q);
}

// A spare worker for a request that the intake handed on while no worker of
// the pool waits: within the bound, and while the runs leave half their
// memory budget (otherwise the request waits for the first worker that is
// free).
bool start_spare(work_queue& q) {
  if (Run_limits::runs_bytes() > Run_limits::configured().memory / 2) return false;
  int n = q.spares.load();
  do {
    if (n >= q.most_spares) return false;
  } while (!q.spares.compare_exchange_weak(n, n + 1));
  const auto body = [](void* p) -> void* {
    spare(*static_cast<work_queue*>(p));
    return nullptr;
  };
  if (start_thread(body, &q)) return true;
  q.spares.fetch_sub(1);
  return false;
}

// A spare worker for each request that waits beyond the workers of the
// pool that wait (a spare that finds no request left ends at once).
void start_spares(work_queue& q) {
  for (long k = static_cast<long>(q.waiting.load()) - q.idle.load(); k > 0 && start_spare(q); --k) {
  }
}

}  // namespace

// Every worker runs on a thread of its own with a large stack (program runs
// recurse deeply over their data); the calling thread runs the intake.
void serve(int listen_fd, const settings& s, int workers) {
  static work_queue q;
  q.most_spares = workers > 1 ? workers : 0;
  g_send_time = s.lim.receive_time;
  Net::set_nonblocking(listen_fd, true);
  prepare_intake();
  int started = 0;
  for (int i = 0; i < workers; ++i) {
    // The workers wait on the listening socket before the intake does, so
    // that a new connection wakes an idle worker before the intake.
    const int wait_set = worker_wait_set(q, listen_fd);
    if (wait_set < 0) continue;
    auto* w = new worker_setup{&q, listen_fd, &s, wait_set};
    const auto body = [](void* p) -> void* {
      worker(*static_cast<const worker_setup*>(p));
      return nullptr;
    };
    if (!start_thread(body, w)) {
      ::close(wait_set);
      delete w;
      continue;
    }
    ++started;
  }
  if (started == 0) {
    std::fprintf(stderr, "Fatal error: no worker thread could be started\n");
    std::exit(2);
  }
  run_intake(listen_fd, s, [](job&& j) {
    q.push(std::move(j));
    start_spares(q);
  });
}

int main(int argc, char** argv, const std::function<void()>& when_listening) {
  cmdline c;
  if (const auto st = parse_args(argc, argv, c)) return *st;
  static settings s;
  Run_limits::budget b;
  if (const auto err = read_settings(s.lim, b)) {
    std::fprintf(stderr, "Fatal error: %s\n", err->c_str());
    return 2;
  }
  s.is_public = c.is_public;
  s.dir = c.dir;
  const std::optional<int> port = port_of(c.port_text);
  if (!port) {
    std::fprintf(stderr, "Fatal error: exception Failure(\"the port must be a number from 1 to 65535, not %s\")\n",
                 c.port_text.empty() ? "empty" : c.port_text.c_str());
    return 2;
  }
  s.port = *port;
  // A directory that cannot be entered is no reason to serve another one.
  if (!c.dir.empty() && ::chdir(c.dir.c_str()) != 0) {
    std::fprintf(stderr, "Fatal error: the directory \"%s\" cannot be entered: %s\n", c.dir.c_str(),
                 std::strerror(errno));
    return 2;
  }
  try {
    set_base_dir(Util::open_dir(".", AT_FDCWD));
  } catch (const Velk::Sys_error& e) {
    std::fprintf(stderr, "Fatal error: the directory \"%s\" cannot be entered: %s\n", c.dir.c_str(), e.text().c_str());
    return 2;
  }
  // Before the start lines, which tell that the directory is ready.
  remove_stale_saves();
  Net::ignore_sigpipe();
  int fd = -1;
  try {
    fd = Net::listen_tcp(c.is_public, s.port);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Fatal error: exception Unix.Unix_error(%s)\n", e.what());
    return 2;
  }
  // The start lines say the server runs only once it listens.
  Trace::out_text() << "Server running on port " << s.port << " (public:" << (c.is_public ? "true" : "false")
                    << ")\n"
                    << "http://" << (c.is_public ? host_name() : std::string("localhost")) << ":" << s.port
                    << "/web/index.html\n";
  if (c.is_public) Trace::out_text() << "Warning: the server is reachable from the network and asks no one for a login.\n";
  Trace::out_text() << Heap_setup::settings_line() << "\n";
  Trace::flush();
  raise_descriptor_limit();
  Run_limits::configure(b);
  if (when_listening) when_listening();
  serve(fd, s, Util::debug ? 1 : 8);
}

}  // namespace Server
