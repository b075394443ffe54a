// The HTTP server: command line, start lines, listening socket, workers,
// request reading, routing and the two file answers.
#include "server/server.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

#include "core/util/util.hpp"
#include "core/util/velk_lock.hpp"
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
  std::string port_text;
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

// Limits that the environment may change: VELK_RECEIVE_TIMEOUT_MS (time to
// receive a request) and VELK_MAX_BODY (bytes of a request body).
void read_limit_settings(limits& l) {
  const auto number = [](const char* name) -> std::optional<int64_t> {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    try {
      const int64_t n = Util::int_of_string(v);
      return n > 0 ? std::optional<int64_t>(n) : std::nullopt;
    } catch (const std::exception&) {
      return std::nullopt;
    }
  };
  if (const auto t = number("VELK_RECEIVE_TIMEOUT_MS")) l.receive_time = std::chrono::milliseconds(*t);
  if (const auto b = number("VELK_MAX_BODY")) l.max_body = *b;
}

std::string host_name() {
  char buf[256] = {0};
  if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return "localhost";
  return buf;
}

// ---- request reading ---------------------------------------------------------------

// The text from position `from` up to the first blank at or after it.
std::string target_from(const std::string& line, size_t from) {
  const int64_t b = Util::findsub(" ", line, static_cast<int64_t>(from));
  if (b < 0) throw Velk::Failure("request line without a blank after the target");
  return line.substr(from, static_cast<size_t>(b) - from);
}

// The value after a header prefix without its last character (the carriage
// return of a well-behaved client).
std::string value_less_last(const std::string& line, size_t prefix) {
  if (line.size() < prefix + 1) throw Velk::Invalid_argument("String.sub / Bytes.sub");
  return line.substr(prefix, line.size() - prefix - 1);
}

std::string value_trimmed(const std::string& line, size_t prefix) {
  std::string v = line.substr(prefix);
  if (!v.empty() && v.back() == '\r') v.pop_back();
  return v;
}

void bad_request(Net::conn& c, const char* status, const std::string& why) {
  c.discard();
  c.write(std::string("HTTP/1.1 ") + status + "\nContent-Type: text/plain; charset=utf-8\n" +
          "Content-Length: " + std::to_string(why.size() + 1) + "\nConnection: close\n\n" + why +
          "\n");
  c.flush();
}

// Reads the request line and header lines into r.
void read_head(request& r, const limits& lim) {
  size_t count = 0;
  for (;;) {
    const std::string line = r.inchan.read_line(lim.max_line);
    if (++count > lim.max_headers + 1) throw Net::Limit("too many header lines");
    if (startswith("GET ", line)) {
      r.is_post = false;
      r.path = target_from(line, 4);
      if (r.path == "/") r.path = "/index.htm";
    }
    if (startswith("POST ", line)) {
      r.path = target_from(line, 5);
      r.is_post = true;
    }
    if (startswith("Host: ", line)) {
      r.host = value_less_last(line, 6);
      r.raw_host = value_trimmed(line, 6);
    }
    if (startswith("Content-Length: ", line)) {
      r.has_length = true;
      r.content_length = Util::int_of_string(value_less_last(line, 16));
    }
    if (startswith("Content-Type: ", line)) r.content_type = value_less_last(line, 14);
    if (startswith("User-Agent: ", line)) r.user_agent = value_less_last(line, 12);
    if (startswith("Origin: ", line)) r.origin = value_trimmed(line, 8);
    if (line.size() == 1) return;
  }
}

bool is_cgi_route(const std::string& p) {
  return p == "/web/index.cgi" || p == "/forward.cgi" || p == "/web/file.cgi" ||
         p == "/web/calc.cgi" || p == "/calc_direct.cgi";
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

void header_200(request& r, const char* type_line, size_t len) {
  Net::conn& o = r.outchan;
  o.write("HTTP/1.1 200 OK\n");
  o.write("Server: Velk Webclient\n");
  o.write("Accept-Ranges: none\n");
  o.write("Connection: close\n");
  o.write(type_line);
  o.write("Content-Length: " + std::to_string(len) + "\n\n");
}

const char* embedded_type(const std::string& name) {
  if (Util::check_suffix_ic(name, ".gif")) return "Content-type: image/gif\n";
  if (Util::check_suffix_ic(name, ".js")) return "Content-type: text/plain\n";
  if (Util::check_suffix_ic(name, ".css")) return "Content-type: text/css\n";
  if (Util::check_suffix_ic(name, ".png")) return "Content-type: image/png\n";
  return "Content-type: text/html; charset=UTF-8\n";
}

const char* disk_type(const std::string& name) {
  if (Util::check_suffix_ic(name, ".gif")) return "Content-type: image/gif\n";
  if (Util::check_suffix_ic(name, ".jpg") || Util::check_suffix_ic(name, ".jpeg"))
    return "Content-type: image/jpg\n";
  if (Util::check_suffix_ic(name, ".png")) return "Content-type: image/png\n";
  if (Util::check_suffix_ic(name, ".xml")) return "Content-type: application/xml\n";
  if (Util::check_suffix_ic(name, ".js")) return "Content-type: text/plain\n";
  if (Util::check_suffix_ic(name, ".css")) return "Content-type: text/css\n";
  return "Content-type: text/html; charset=UTF-8\n";
}

// The whole regular file, or nothing when it cannot be read.
std::optional<std::string> read_regular_file(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string data(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  while (got < data.size()) {
    const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  data.resize(got);
  return data;
}

// The host part of an Origin or Host value: without scheme, port and
// brackets, in lower case.
std::string host_part(std::string v) {
  if (const size_t s = v.find("://"); s != std::string::npos) v = v.substr(s + 3);
  if (const size_t sl = v.find('/'); sl != std::string::npos) v = v.substr(0, sl);
  std::string h = v;
  if (!h.empty() && h[0] == '[') {
    const size_t e = h.find(']');
    h = e == std::string::npos ? h : h.substr(1, e - 1);
  } else if (const size_t c = h.rfind(':'); c != std::string::npos) {
    h = h.substr(0, c);
  }
  for (char& ch : h)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return h;
}

// The host and port of an Origin or Host value (scheme and path removed,
// lower case); the port is the scheme's default when none is written.
std::string host_and_port(std::string v) {
  std::string port = "80";
  if (const size_t s = v.find("://"); s != std::string::npos) {
    if (v.compare(0, s, "https") == 0) port = "443";
    v = v.substr(s + 3);
  }
  if (const size_t sl = v.find('/'); sl != std::string::npos) v = v.substr(0, sl);
  const size_t close = v.rfind(']');
  const size_t colon = v.rfind(':');
  if (colon != std::string::npos && (close == std::string::npos || colon > close)) {
    port = v.substr(colon + 1);
    v = v.substr(0, colon);
  }
  return host_part(v) + ":" + port;
}

}  // namespace

bool startswith(const std::string& prefix, const std::string& text) {
  return text.compare(0, prefix.size(), prefix) == 0 && text.size() >= prefix.size();
}

bool is_loopback_host(const std::string& host) {
  const std::string h = host_part(host);
  return h == "localhost" || h == "127.0.0.1" || h == "::1";
}

bool same_origin(const std::string& origin, const std::string& host) {
  std::string o = host_and_port(origin);
  std::string h = host_and_port(host);
  return !o.empty() && o == h;
}

void cgi_handler(const handler& h, request& r) {
  r.outchan.write("HTTP/1.1 200 OK\n");
  h(r);
}

void file_string_handler(const std::string& content, request& r) {
  header_200(r, embedded_type(r.path), content.size());
  r.outchan.write(content);
}

void file_handler(request& r) {
  const std::string name = r.path.substr(1);
  if (!Util::isNotRiskFile(name) || !Util::isFileOK(name)) {
    r.outchan.write(forbidden_text);
    return;
  }
  const std::string file =
      r.path.size() >= 4 && r.path.compare(0, 4, "/web") == 0 ? "." + r.path.substr(4) : "." + r.path;
  const std::optional<std::string> data = read_regular_file(file);
  if (!data) {
    r.outchan.write(not_found_text);
    return;
  }
  header_200(r, disk_type(name), data->size());
  r.outchan.write(*data);
}

void serve_connection(Net::conn& c, const settings& s) {
  request r(c, c);
  try {
    c.set_deadline(s.lim.receive_time);
    read_head(r, s.lim);
    if (r.path.empty()) throw Velk::Failure("no request line");
    const bool cgi = is_cgi_route(r.path);
    if (cgi && r.is_post && (!r.has_length || r.content_length < 0))
      return bad_request(c, "411 Length Required", "a POST needs a Content-Length");
    if (r.content_length > s.lim.max_body)
      return bad_request(c, "413 Payload Too Large", "request body too large");
    if (!s.is_public && !r.raw_host.empty() && !is_loopback_host(r.raw_host)) {
      c.write(forbidden_text);
      c.flush();
      return;
    }
    if (cgi && !r.origin.empty() && !same_origin(r.origin, r.raw_host)) {
      c.write(forbidden_text);
      c.flush();
      return;
    }
    // The body arrives before the lock is taken, so a slow client keeps no
    // other worker waiting.
    if (r.content_length > 0) c.prefetch(static_cast<size_t>(r.content_length));
    {
      Velk_lock::Guard g;
      route(r);
    }
    c.flush();
  } catch (const Net::Limit& e) {
    try {
      bad_request(c, "431 Request Header Fields Too Large", e.what());
    } catch (...) {
    }
  } catch (const Net::Closed&) {
  } catch (const Velk::End_of_file&) {
  } catch (const std::exception& e) {
    std::fprintf(stderr, "request %s failed: %s\n", r.path.c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "request %s failed\n", r.path.c_str());
  }
}

namespace {

void worker(int listen_fd, const settings& s) {
  for (;;) {
    const int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE) {
        if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      continue;
    }
    try {
      Net::conn c(fd);
      serve_connection(c, s);
    } catch (...) {
      // serve_connection ends every failure of its request; nothing may
      // end the worker.
    }
  }
}

}  // namespace

// Every worker runs on a thread of its own with a large stack (program runs
// recurse deeply over their data); the calling thread only waits.
void serve(int listen_fd, const settings& s, int workers) {
  int started = 0;
  for (int i = 0; i < workers; ++i) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256UL * 1024 * 1024);
    pthread_t t;
    struct arg_t {
      int fd;
      const settings* s;
    };
    auto* arg = new arg_t{listen_fd, &s};
    const int rc = pthread_create(
        &t, &attr,
        [](void* p) -> void* {
          auto* a = static_cast<arg_t*>(p);
          const int fd = a->fd;
          const settings* st = a->s;
          delete a;
          worker(fd, *st);
          return nullptr;
        },
        arg);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
      delete arg;
      continue;
    }
    pthread_detach(t);
    ++started;
  }
  if (started == 0) worker(listen_fd, s);
  for (;;) ::pause();
}

int main(int argc, char** argv) {
  cmdline c;
  if (const auto st = parse_args(argc, argv, c)) return *st;
  if (!c.dir.empty() && ::chdir(c.dir.c_str()) != 0)
    std::printf("Unix_error: chdir %s\n", c.dir.c_str());
  static settings s;
  read_limit_settings(s.lim);
  s.is_public = c.is_public;
  s.dir = c.dir;
  try {
    s.port = c.port_text.empty() ? 80 : static_cast<int>(Util::int_of_string(c.port_text));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Fatal error: exception Failure(\"%s\")\n", e.what());
    return 2;
  }
  std::printf("Server running on port %d (public:%s)\n", s.port, c.is_public ? "true" : "false");
  std::fflush(stdout);
  std::printf("http://%s:%d/web/index.html\n", c.is_public ? host_name().c_str() : "localhost",
              s.port);
  std::fflush(stdout);
  if (c.is_public) {
    std::printf("Warning: the server is reachable from the network and asks no one for a login.\n");
    std::fflush(stdout);
  }
  Net::ignore_sigpipe();
  int fd = -1;
  try {
    fd = Net::listen_tcp(c.is_public, s.port);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Fatal error: exception Unix.Unix_error(%s)\n", e.what());
    return 2;
  }
  serve(fd, s, Util::debug ? 1 : 8);
}

}  // namespace Server
