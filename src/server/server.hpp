// The HTTP server: the command line, the listening socket, the workers, the
// request record every handler takes, routing and the file answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "server/net.hpp"

namespace Server {

// The record of one request. The first fields are those every handler
// reads; `origin` and `raw_host` (header values with the line end removed
// properly) serve the server's own checks.
struct request {
  request(Net::conn& in, Net::conn& out) : inchan(in), outchan(out) {}
  bool is_post = false;
  std::string host;  // the Host value without its last character
  std::string path;
  Net::conn& inchan;
  Net::conn& outchan;
  int64_t content_length = 0;
  std::string content_type;
  std::string user_agent;
  std::string origin;    // the Origin value, empty when absent
  std::string raw_host;  // the Host value without its line end
  bool has_length = false;
};

using handler = std::function<void(request&)>;

// What a request may take; a request beyond them is answered with a 4xx
// status and closed.
struct limits {
  size_t max_line = 8 * 1024;
  size_t max_headers = 100;
  int64_t max_body = 64LL * 1024 * 1024;
  std::chrono::milliseconds receive_time{30000};
};

// The server's settings after the command line.
struct settings {
  int port = 80;
  bool is_public = false;
  std::string dir;
  limits lim;
};

// The fixed refusal answers.
extern const char forbidden_text[];
extern const char not_found_text[];

// The entry: reads the command line, changes into the -d directory, prints
// the start lines, listens and runs the workers. Returns the exit status
// for the command-line and socket failures; never returns otherwise.
int main(int argc, char** argv);

// Starts serving on an already opened socket: `workers` workers, the last
// on the calling thread. Never returns.
[[noreturn]] void serve(int listen_fd, const settings& s, int workers);

// One pass of a worker over an accepted connection: reads the request,
// checks it, routes it and answers. Every failure ends only this request.
void serve_connection(Net::conn& c, const settings& s);

// Writes the status line, runs the handler and flushes.
void cgi_handler(const handler& h, request& r);
bool startswith(const std::string& prefix, const std::string& text);

// The answer with an embedded file's content.
void file_string_handler(const std::string& content, request& r);
// The answer with a file of the current directory, or the 403/404 text.
void file_handler(request& r);

// True for a Host value naming this machine's loopback interface
// ("localhost", "127.0.0.1", "[::1]", each with an optional port).
bool is_loopback_host(const std::string& host);
// True when an Origin value names the same site as the Host value.
bool same_origin(const std::string& origin, const std::string& host);

}  // namespace Server
