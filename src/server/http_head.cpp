// Request heads: scanning, reading and checking them.
#include "server/http_head.hpp"

#include <optional>

#include "server/server.hpp"

namespace Server {

namespace {

char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Changes ASCII letters only and ignores the locale, so bytes above 127 pass through unchanged and
// header names and hosts can then be compared with ==.
std::string lower(std::string s) {
  for (char& c : s) c = lower_ascii(c);
  return s;
}

std::string trim(const std::string& s) {
  size_t a = 0;
  size_t b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

// An empty string is refused, which rejects both a Content-Length without a value and a host
// ending in a bare colon. Signs and blanks fail too.
bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Slash, @ and % are left out, so an Origin carrying a path or user part makes split_host fail.
bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_' || c == '~';
}

// Tests characters only; whether they form a well-built IPv6 address is not checked.
bool v6_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

struct host_port {
  std::string host;  // lower case, without brackets
  std::string port;  // empty when none is written
};

// A Host value or the part of an Origin after its scheme: a name or an
// IPv4 address, or an IPv6 address in brackets, each with an optional
// port; nothing else before, between or after.
std::optional<host_port> split_host(const std::string& v) {
  host_port r;
  size_t i = 0;
  if (!v.empty() && v[0] == '[') {
    const size_t close = v.find(']');
    // "[]" puts the closing bracket at index 1, so close < 2 refuses an empty address.
    if (close == std::string::npos || close < 2) return std::nullopt;
    r.host = v.substr(1, close - 1);
    for (const char c : r.host)
      if (!v6_char(c)) return std::nullopt;
    // Moves past the bracket, so the port check below sees the end of the value or insists on a
    // colon.
    i = close + 1;
  } else {
    while (i < v.size() && v[i] != ':') {
      if (!name_char(v[i])) return std::nullopt;
      ++i;
    }
    // Refuses an empty value and one that starts with the colon, such as ":80".
    if (i == 0) return std::nullopt;
    r.host = v.substr(0, i);
  }
  if (i < v.size()) {
    if (v[i] != ':') return std::nullopt;
    // For "localhost:8080" the loop stops at i = 9, which leaves "8080" as the port.
    r.port = v.substr(i + 1);
    if (!all_digits(r.port) || r.port.size() > 5) return std::nullopt;
  }
  r.host = lower(r.host);
  return r;
}

}  // namespace

// The Content-Length counts one byte more than `why` for the line feed written after it: a reason
// of 10 bytes announces 11.
std::string refusal(const char* status, const std::string& why, const char* allow) {
  const std::string extra = allow != nullptr ? std::string("Allow: ") + allow + "\n" : std::string();
  return std::string("HTTP/1.1 ") + status + "\nContent-Type: text/plain; charset=utf-8\n" + extra +
         "Content-Length: " + std::to_string(why.size() + 1) + "\nConnection: close\n\n" + why + "\n";
}

// Can be called again as bytes arrive: `scan` remembers the start of the unfinished line, so
// completed lines are not searched again. Bytes already scanned must stay in place between calls,
// because the positions are offsets into `bytes`.
std::optional<std::string> scan_head(const std::string& bytes, head_scan& scan, const limits& lim) {
  while (scan.end == std::string::npos) {
    const size_t nl = bytes.find('\n', scan.line_start);
    if (nl == std::string::npos) {
      // An unfinished line is measured as well, so a client that never sends a line feed is
      // refused once it passes the limit instead of filling the buffer.
      if (bytes.size() - scan.line_start > lim.max_line)
        return refusal("431 Request Header Fields Too Large", "header line too long");
      return std::nullopt;
    }
    const size_t len = nl - scan.line_start;
    if (len > lim.max_line) return refusal("431 Request Header Fields Too Large", "header line too long");
    // The len == 0 test must come first: with a line feed as the very first byte, nl - 1 would
    // wrap around.
    if (len == 0 || bytes[nl - 1] != '\r')
      return refusal("400 Bad Request", "the lines of a request head must end in CR LF");
    if (++scan.lines > lim.max_headers + 1)
      return refusal("431 Request Header Fields Too Large", "too many header lines");
    scan.line_start = nl + 1;
    // A length of 1 is the CR alone, the empty line. For "GET / HTTP/1.1\r\n\r\n" the first line
    // feed is at 15 and the second at 17, so end becomes 18.
    if (len == 1) scan.end = nl + 1;
  }
  return std::nullopt;
}

// Expects a fresh `h`, since the counts and has_length build up from what it holds. After a
// refusal `h` may be partly filled.
std::optional<std::string> parse_head(const std::string& text, head& h) {
  size_t pos = 0;
  const auto next_line = [&]() -> std::optional<std::string> {
    const size_t e = text.find("\r\n", pos);
    // e == pos is the empty line that closes the head; it ends the header loop below just as
    // running out of text does.
    if (e == std::string::npos || e == pos) return std::nullopt;
    std::string l = text.substr(pos, e - pos);
    pos = e + 2;
    return l;
  };
  const std::optional<std::string> request_line = next_line();
  if (!request_line) return refusal("400 Bad Request", "no request line");
  const std::string& rl = *request_line;
  const size_t sp1 = rl.find(' ');
  // Searching from both ends leaves everything between in the path, where an extra blank is then
  // caught. "GET /a HTTP/1.1" gives sp1 = 3, sp2 = 6 and the path "/a".
  const size_t sp2 = rl.rfind(' ');
  if (sp1 == std::string::npos || sp1 == 0) return refusal("400 Bad Request", "malformed request line");
  if (sp2 == sp1) return refusal("400 Bad Request", "request line without HTTP version");
  const std::string version = rl.substr(sp2 + 1);
  h.method = rl.substr(0, sp1);
  h.path = rl.substr(sp1 + 1, sp2 - sp1 - 1);
  if (h.path.empty() || h.path.find(' ') != std::string::npos)
    return refusal("400 Bad Request", "malformed request line");
  if (version != "HTTP/1.1" && version != "HTTP/1.0")
    return refusal("400 Bad Request", "unsupported HTTP version");
  h.is_post = h.method == "POST";
  if (h.method == "GET" && h.path == "/") h.path = "/index.htm";
  while (const std::optional<std::string> line = next_line()) {
    const size_t colon = line->find(':');
    if (colon == std::string::npos || colon == 0) return refusal("400 Bad Request", "malformed header line");
    const std::string name = lower(line->substr(0, colon));
    // Refuses "Host : x" as well as a folded continuation line, which starts with a blank.
    for (const char c : name)
      if (c == ' ' || c == '\t') return refusal("400 Bad Request", "malformed header line");
    const std::string value = trim(line->substr(colon + 1));
    if (name == "host") {
      // The last value wins, but the count lets check_head refuse a repeated Host.
      ++h.host_count;
      h.host = value;
    } else if (name == "content-length") {
      if (!all_digits(value)) return refusal("400 Bad Request", "bad Content-Length");
      // Eighteen digits always fit into int64_t, so stoll below cannot overflow and throw. Leading
      // zeros count towards the 18.
      if (value.size() > 18) return refusal("413 Payload Too Large", "request body too large");
      const int64_t n = std::stoll(value);
      // Repeated lengths are accepted when their numbers agree, so "5" and "05" do not conflict.
      if (h.has_length && n != h.content_length) return refusal("400 Bad Request", "conflicting Content-Length");
      h.has_length = true;
      h.content_length = n;
    } else if (name == "transfer-encoding") {
      h.has_transfer_encoding = true;
    } else if (name == "content-type") {
      h.content_type = value;
    } else if (name == "user-agent") {
      h.user_agent = value;
    } else if (name == "origin") {
      ++h.origin_count;
      h.origin = value;
    }
  }
  return std::nullopt;
}

// The first failing check decides the answer, so the order matters: an unknown method gets its 405
// even when the Host is wrong too.
std::optional<std::string> check_head(const head& h, const settings& s) {
  // The .cgi routes take POST only, every other path GET and POST.
  const bool cgi = is_cgi_route(h.path);
  const char* const allowed = cgi ? "POST" : "GET, POST";
  if (h.method != "GET" && h.method != "POST") return refusal("405 Method Not Allowed", "method not allowed", allowed);
  if (h.host_count > 1) return refusal("400 Bad Request", "more than one Host header");
  if (!s.is_public && h.host_count == 1 && !is_loopback_host(h.host)) return std::string(forbidden_text);
  // The intake finds the end of a body from Content-Length alone, so a body framed in another way
  // could not be delimited.
  if (h.has_transfer_encoding)
    return refusal("501 Not Implemented", "Transfer-Encoding is not supported: send a Content-Length");
  if (cgi && !h.is_post) return refusal("405 Method Not Allowed", "this path takes POST requests only", allowed);
  // An explicit length of 0 passes; only a missing header is refused. On other paths a missing
  // length counts as 0, meaning no body.
  if (cgi && !h.has_length) return refusal("411 Length Required", "a POST needs a Content-Length");
  // A request from a page of another site (or one whose Origin cannot be
  // read as a single site) never reaches the handlers.
  if (cgi && h.origin_count > 0 && (h.origin_count > 1 || !same_origin(h.origin, h.host)))
    return std::string(forbidden_text);
  // Judges the announced length, so an oversized body is refused before the intake reserves room
  // for it.
  if (h.content_length > s.lim.max_body) return refusal("413 Payload Too Large", "request body too large");
  return std::nullopt;
}

bool is_cgi_route(const std::string& p) {
  return p == "/web/index.cgi" || p == "/forward.cgi" || p == "/web/file.cgi" || p == "/web/calc.cgi" ||
         p == "/calc_direct.cgi";
}

// Compares text and resolves no name: another spelling of the same address, such as
// "0:0:0:0:0:0:0:1", does not match.
bool is_loopback_host(const std::string& host) {
  const std::optional<host_port> hp = split_host(host);
  return hp && (hp->host == "localhost" || hp->host == "127.0.0.1" || hp->host == "::1");
}

// An Origin without one of the two schemes, such as "null", never matches. Neither does a pair in
// which split_host cannot read one side.
bool same_origin(const std::string& origin, const std::string& host) {
  std::string rest;
  std::string port;
  if (origin.compare(0, 7, "http://") == 0) {
    rest = origin.substr(7);
    port = "80";
  } else if (origin.compare(0, 8, "https://") == 0) {
    rest = origin.substr(8);
    port = "443";
  } else {
    return false;
  }
  const std::optional<host_port> o = split_host(rest);
  const std::optional<host_port> h = split_host(host);
  if (!o || !h) return false;
  return o->host == h->host && (o->port.empty() ? port : o->port) == (h->port.empty() ? "80" : h->port);
}

}  // namespace Server
