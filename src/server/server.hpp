// The HTTP server: the command line, the listening socket, the intake that
// reads requests whole, the workers, the request record every handler
// takes, routing and the file answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

#include "core/util/util.hpp"
#include "core/util/util_files.hpp"
#include "server/net.hpp"

namespace Server {

// The record of one request, read whole before a worker takes it. The
// header values lose the blanks and the line end around them.
struct request {
  request(Net::conn& in, Net::conn& out) : inchan(in), outchan(out) {}
  bool is_post = false;
  std::string host;
  std::string path;
  Net::conn& inchan;
  Net::conn& outchan;
  int64_t content_length = 0;
  std::string content_type;
  std::string user_agent;
};

using handler = std::function<void(request&)>;

// A handler that cannot answer as its protocol says answers with this
// status and one-line reason instead (for example a workdir.txt that names
// a directory that cannot be entered).
class Refused : public std::runtime_error {
 public:
  Refused(const char* status, const std::string& why) : std::runtime_error(why), status_(status) {}
  const char* status() const { return status_; }

 private:
  const char* status_;
};

// What a request may take; a request beyond them is answered with a 4xx
// status and closed.
struct limits {
  size_t max_line = 8 * 1024;
  size_t max_headers = 100;
  int64_t max_body = 64LL * 1024 * 1024;
  // From the connection to the end of the head, and to the end of the body.
  // (The system hands a connection over once its first bytes are there; one
  // that sends nothing is handed over about a second after it was made, and
  // is counted from then.)
  std::chrono::milliseconds head_time{10000};
  std::chrono::milliseconds receive_time{30000};
};

// The server's settings after the command line and the environment.
struct settings {
  int port = 80;
  bool is_public = false;
  std::string dir;
  limits lim;
};

// The fixed refusal answers.
extern const char forbidden_text[];
extern const char not_found_text[];

// The entry: reads the command line and the settings, enters the -d
// directory, listens, prints the start lines and serves; `when_listening`
// starts the work that may go on beside serving (the wiki corpus's load).
// Returns the exit status for the command-line, directory, setting and
// socket failures; never returns otherwise.
int main(int argc, char** argv, const std::function<void()>& when_listening = {});

// Serves on an already opened socket: the intake on the calling thread and
// `workers` workers on threads of their own, and while all of them are busy
// up to as many spare workers more (none beside a single worker). Never
// returns.
[[noreturn]] void serve(int listen_fd, const settings& s, int workers);

// Writes the status line and runs the handler.
void cgi_handler(const handler& h, request& r);
bool startswith(const std::string& prefix, const std::string& text);

// The answer with an embedded file's content.
void file_string_handler(const std::string& content, request& r);
// The answer with a file of the request's working directory, or the
// 403/404 text.
void file_handler(request& r);

// The working directory of the request being served, for its lifetime:
// the -d directory, or the directory that its workdir.txt names (resolved
// afresh for every request), set as the working directory of the thread
// (Util::In_dir). Refused (500) with a clear reason when that directory
// cannot be entered. The process's current directory never changes.
class Workdir {
 public:
  Workdir();
  Workdir(const Workdir&) = delete;
  Workdir& operator=(const Workdir&) = delete;

 private:
  Util::Dir dir_;
  Util::In_dir in_;
};

// The directory that requests start from (the -d directory); the
// process's current directory until it is set.
void set_base_dir(Util::Dir d);

}  // namespace Server
