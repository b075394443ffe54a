// Request heads: finding the end of a head in the bytes received so far,
// reading its request line and header lines, and the checks a request must
// pass before a worker takes it. Pure functions over text, shared by the
// intake and the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Server {

struct limits;
struct settings;

// A head as read: method, target and the header values the server uses.
// Header names are matched without regard to case; values lose the blanks
// around them.
struct head {
  std::string method;
  std::string path;  // the target as sent; a GET of "/" becomes "/index.htm"
  bool is_post = false;
  std::string host;
  int host_count = 0;
  int64_t content_length = 0;
  bool has_length = false;
  bool has_transfer_encoding = false;
  std::string content_type;
  std::string user_agent;
  std::string origin;
  int origin_count = 0;
};

// How far the head has been looked through: the start of the line not yet
// complete and the number of lines seen.
struct head_scan {
  size_t line_start = 0;
  size_t lines = 0;
  size_t end = std::string::npos;  // just past the empty line, once seen
};

// Looks through the newly received bytes. Sets `end` when the head is
// complete; the answer of a refusal when a line breaks a limit (too long,
// too many lines) or does not end in CR LF.
std::optional<std::string> scan_head(const std::string& bytes, head_scan& scan, const limits& lim);

// Reads a complete head (up to and including its empty line). The answer
// of a refusal for a malformed one.
std::optional<std::string> parse_head(const std::string& text, head& h);

// The checks of a read head that need no body: method, Host, Origin,
// length. The answer of a refusal, or nothing when the request may go on.
std::optional<std::string> check_head(const head& h, const settings& s);

// A complete refusal answer: status line, a one-line reason as the body;
// with `allow` (a 405) the Allow header names the methods the path takes.
std::string refusal(const char* status, const std::string& why, const char* allow = nullptr);

bool is_cgi_route(const std::string& path);
// True for a Host value naming this machine's loopback interface
// ("localhost", "127.0.0.1", "[::1]", each with an optional port); a value
// of any other shape is not.
bool is_loopback_host(const std::string& host);
// True when an Origin value ("http://host:port") names the same site as
// the Host value.
bool same_origin(const std::string& origin, const std::string& host);

}  // namespace Server
