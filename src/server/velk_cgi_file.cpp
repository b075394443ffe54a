// The file request protocol of the client and the echo and frameset pages.
#include <string>

#include "core/util/base/exn.hpp"
#include "core/util/raisers.hpp"
#include "core/util/util_decode.hpp"
#include "server/velk_cgi.hpp"

namespace Velk_cgi_file {

namespace {

// The CORS lines of the client's own requests. No wildcard origin: the
// client is served from this server, so it needs none, and other sites get
// none.
void cors_lines(Net::conn& o) {
  o.write("access-control-allow-headers: Accept, Content-Type\n");
  o.write("access-control-allow-methods: GET, HEAD, POST, DELETE, OPTIONS, PUT, PATCH\n");
}

// The data of a one-field form post: the field name and "=" (five bytes)
// dropped, the line end after the field (two bytes) left unread.
std::string form_field(Server::request& r) {
  const int64_t n = r.content_length - 7;
  if (n < 0) Raise::bytes_create();
  r.inchan.read_exact(5);
  std::string data = r.inchan.read_exact(static_cast<size_t>(n));
  if (r.content_type == "application/x-www-form-urlencoded") data = Util::urldecoding(data);
  return data;
}

const std::string frame_head =
    "<html>\r\n<head>\r\n<title>Velk Suite</title>\r\n</head>\r\n"
    "<frameset rows=\"30%,20%,50%\" >\r\n"
    "\t<frame src=\"source.html\" marginwidth=\"0\" marginheight=\"0\" scrolling=\"no\"/>\r\n"
    "\t<frame src=\"output.html\" marginwidth=\"0\" marginheight=\"0\" scrolling=\"no\"/>\r\n"
    "\t<noframes id=\"fwdata\">";
const std::string frame_tail = "</noframes></frameset>\r\n</html>";

}  // namespace

void forward_cgi(Server::request& r) {
  const std::string data = form_field(r);
  Net::conn& o = r.outchan;
  cors_lines(o);
  o.write("Content-length: " + std::to_string(data.size()) + "\n");
  o.write("Content-type: application/xhtml+xml; charset=UTF8\n\n");
  o.write(data);
}

void index_cgi(Server::request& r) {
  const std::string data = form_field(r);
  Net::conn& o = r.outchan;
  cors_lines(o);
  o.write("Content-length: " + std::to_string(data.size() + frame_head.size() + frame_tail.size()) +
          "\n");
  o.write("Content-type: text/html; charset=UTF8\n\n");
  o.write(frame_head);
  o.write(data);
  o.write(frame_tail);
}

}  // namespace Velk_cgi_file
