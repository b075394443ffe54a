/*
 * Checks how the server judges a request head, working on strings alone without opening a
 * connection. A head passes through three steps: scan_head looks for its end while bytes arrive,
 * parse_head reads it into a head, and check_head holds that against the settings. Each step
 * returns nullopt to go on or the full text of a refusal, so the tables mostly compare status
 * codes. The Host and Origin tests are also tried on their own.
 */
#include "server/http_head.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "server/server.hpp"

namespace {

using Server::head;

std::string status_of(const std::optional<std::string>& answer) {
  // An empty string stands for "no refusal", which lets the tables write "" for a step that
  // passes. "HTTP/1.1 " has 9 characters, so the code is at 9 to 11; substr throws on an answer
  // shorter than 9.
  if (!answer) return "";
  return answer->substr(9, 3);  // "HTTP/1.1 NNN ..."
}

TEST(HttpHead, HostAndOriginShapes) {
  struct Case {
    const char* host;
    bool loopback;
  };
  // The whole text must match, not just its start: after the name or the closing bracket only a
  // colon and a port may follow. An empty port, a letter in it or six digits are refused; letter
  // case is ignored.
  const Case hosts[] = {
      {"localhost", true},      {"LOCALHOST:8080", true},   {"127.0.0.1:80", true},
      {"[::1]", true},          {"[::1]:8080", true},       {"[::1]evil", false},
      {"[::1]:80x", false},     {"localhost.evil", false},  {"127.0.0.1@evil", false},
      {"evil.example", false},  {"", false},                {"localhost:", false},
      {"127.0.0.1:123456", false},
  };
  for (const Case& c : hosts) EXPECT_EQ(Server::is_loopback_host(c.host), c.loopback) << c.host;

  struct Origin {
    const char* origin;
    const char* host;
    bool same;
  };
  const Origin origins[] = {
      {"http://127.0.0.1:8080", "127.0.0.1:8080", true},
      {"http://localhost", "localhost:80", true},
      {"http://LocalHost:8080", "localhost:8080", true},
      {"http://[::1]:8080", "[::1]:8080", true},
      {"http://localhost:8080", "127.0.0.1:8080", false},
      {"http://localhost:8081", "localhost:8080", false},
      {"https://localhost", "localhost", false},
      {"http://localhost:8080/", "localhost:8080", false},
      {"null", "localhost", false},
      {"", "localhost", false},
      {"http://evil.example", "evil.example", true},  // same site; the Host check refuses it
  };
  for (const Origin& o : origins) EXPECT_EQ(Server::same_origin(o.origin, o.host), o.same) << o.origin;
}

TEST(HttpHead, ScanFindsTheEndAndEnforcesLimits) {
  Server::limits lim;
  // Small limits keep the inputs short: "GET / HTTP/1.1" with its 14 characters fits in 20, and a
  // third header is one too many.
  lim.max_line = 20;
  lim.max_headers = 2;
  {
    // The same scan goes into both calls, with the bytes grown in between, as when a head arrives
    // in pieces. The first call ends inside "Host": nullopt with end still npos means that more
    // bytes are needed.
    Server::head_scan scan;
    std::string bytes = "GET / HTTP/1.1\r\nHo";
    EXPECT_EQ(Server::scan_head(bytes, scan, lim), std::nullopt);
    EXPECT_EQ(scan.end, std::string::npos);
    bytes += "st: a\r\n\r\nbody";
    EXPECT_EQ(Server::scan_head(bytes, scan, lim), std::nullopt);
    // end is the place just after the blank line, where the 4 bytes of "body" begin.
    EXPECT_EQ(scan.end, bytes.size() - 4);
  }
  const struct {
    const char* bytes;
    const char* status;
  } refused[] = {
      {"GET / HTTP/1.1\nHost: a\n\n", "400"},             // LF-only line ends
      {"GET /aaaaaaaaaaaaaaaaaaaaaaaa HTTP/1.1", "431"},    // a line past the limit, incomplete
      {"GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\n\r\n", "431"},
  };
  for (const auto& c : refused) {
    // Each row needs a fresh scan, since it carries progress from one call to the next. The
    // overlong line is refused before its line end arrives, so waiting for more bytes is no way
    // round the limit.
    Server::head_scan scan;
    EXPECT_EQ(status_of(Server::scan_head(c.bytes, scan, lim)), c.status) << c.bytes;
  }
}

TEST(HttpHead, ParseAndCheck) {
  Server::settings s;
  // A length of 1001 is then the first value over the limit.
  s.lim.max_body = 1000;
  // parse_head refuses what cannot be read, check_head what reads but is not accepted. A repeated
  // Content-Length fails in the first step, a repeated Host in the second. The length of twenty
  // nines exceeds 64 bits and gets 413 already while parsing, not 400 as 1e3 does.
  const struct {
    const char* text;
    const char* parse_status;  // "" when the head reads
    const char* check_status;  // "" when the request may go on
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: localhost\r\n\r\n", "", ""},
      {"POST /web/calc.cgi HTTP/1.0\r\ncontent-length: 5\r\nHOST: 127.0.0.1\r\n\r\n", "", ""},
      {"GET /x\r\n\r\n", "400", ""},
      {"GET  HTTP/1.1\r\n\r\n", "400", ""},
      {"GET /a b HTTP/1.1\r\n\r\n", "400", ""},
      {"GET / HTTP/2.0\r\n\r\n", "400", ""},
      {"GET / HTTP/1.1\r\nBad header\r\n\r\n", "400", ""},
      {"GET / HTTP/1.1\r\nX Y: z\r\n\r\n", "400", ""},
      {"POST /f HTTP/1.1\r\nContent-Length: 1e3\r\n\r\n", "400", ""},
      {"POST /f HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", "400", ""},
      {"POST /f HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", "413", ""},
      {"HEAD / HTTP/1.1\r\n\r\n", "", "405"},
      {"GET /web/calc.cgi HTTP/1.1\r\n\r\n", "", "405"},
      {"POST /web/file.cgi HTTP/1.1\r\n\r\n", "", "411"},
      {"POST /web/file.cgi HTTP/1.1\r\nContent-Length: 1001\r\n\r\n", "", "413"},
      {"POST /a.txt HTTP/1.1\r\nContent-Length: 1001\r\n\r\n", "", "413"},
      {"POST /f HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", "", "501"},
      {"GET / HTTP/1.1\r\nHost: a\r\nHost: a\r\n\r\n", "", "400"},
      {"GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n", "", "403"},
      {"POST /forward.cgi HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\nOrigin: http://evil\r\n\r\n", "",
       "403"},
      {"POST /forward.cgi HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\nOrigin: http://localhost\r\n"
       "Origin: http://localhost\r\n\r\n",
       "", "403"},
      {"POST /forward.cgi HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\nOrigin: http://localhost\r\n\r\n",
       "", ""},
  };
  for (const auto& c : cases) {
    head h;
    const auto parsed = Server::parse_head(c.text, h);
    EXPECT_EQ(status_of(parsed), c.parse_status) << c.text;
    // After a refused parse the head is not checked, so check_status in those rows is only a
    // filler.
    if (parsed) continue;
    EXPECT_EQ(status_of(Server::check_head(h, s)), c.check_status) << c.text;
  }
  head h;
  // The path "/" is read as the index page, header names match in any case, and blanks around a
  // value are cut while the one inside stays.
  ASSERT_EQ(Server::parse_head("GET / HTTP/1.1\r\nUser-Agent:  x y \r\ncontent-TYPE: t\r\n\r\n", h), std::nullopt);
  EXPECT_EQ(h.path, "/index.htm");
  EXPECT_EQ(h.user_agent, "x y");
  EXPECT_EQ(h.content_type, "t");
  // A 405 names the methods that the path takes: POST for the .cgi routes,
  // GET and POST for every other path.
  const struct {
    const char* text;
    const char* allow;
    const char* reason;
  } not_allowed[] = {
      {"GET /web/calc.cgi HTTP/1.1\r\n\r\n", "POST", "this path takes POST requests only\n"},
      {"DELETE /web/file.cgi HTTP/1.1\r\n\r\n", "POST", "method not allowed\n"},
      {"PUT /a.txt HTTP/1.1\r\n\r\n", "GET, POST", "method not allowed\n"},
  };
  for (const auto& c : not_allowed) {
    head nh;
    ASSERT_EQ(Server::parse_head(c.text, nh), std::nullopt) << c.text;
    const auto answer = Server::check_head(nh, s);
    ASSERT_TRUE(answer.has_value()) << c.text;
    // The whole text is compared, not just the status, because the Allow line must fit the path.
    // Content-Length includes the line feed of the reason: "method not allowed\n" makes 19.
    EXPECT_EQ(*answer, "HTTP/1.1 405 Method Not Allowed\nContent-Type: text/plain; charset=utf-8\nAllow: " +
                           std::string(c.allow) + "\nContent-Length: " + std::to_string(std::strlen(c.reason)) +
                           "\nConnection: close\n\n" + c.reason)
        << c.text;
  }
  // A refusal is one line of reason after its head.
  EXPECT_EQ(Server::refusal("400 Bad Request", "why"),
            "HTTP/1.1 400 Bad Request\nContent-Type: text/plain; charset=utf-8\nContent-Length: 4\n"
            "Connection: close\n\nwhy\n");
}

}  // namespace
