// The file request protocol of the client and the echo and frameset pages,
// and the check of a table text that the client saves.
#include "server/velk_cgi_file.hpp"

#include <string>

#include "core/util/base/exn.hpp"
#include "core/util/format_names.hpp"
#include "core/util/raisers.hpp"
#include "core/util/read_failure.hpp"
#include "core/util/trace.hpp"
#include "core/util/util_decode.hpp"
#include "io/formats.hpp"
#include "server/velk_cgi.hpp"

namespace Velk_cgi_file {

std::optional<std::string> table_text_refusal(const std::string& name, const std::string& text) {
  const Format_names::format* n = Format_names::ending_of(name, Format_names::in_requests);
  if (n == nullptr) return std::nullopt;
  switch (n->kind) {
    case Format_names::id::Tab:
    case Format_names::id::Tabh:
    case Format_names::id::Hsq:
    case Format_names::id::Hsqh:
    case Format_names::id::Xml:
    case Format_names::id::Ment:
    case Format_names::id::Csv:
    case Format_names::id::Json: break;
    default: return std::nullopt;
  }
  const Formats::format& f = Formats::of(n->kind);
  try {
    // What the reader writes to the console is no line of the save.
    Trace::Held dropped;
    const Trace::Hold hold(dropped);
    Read_failure::at(name, 0, "", [&] { return f.read_content(name, text); });
  } catch (const Velk::Exn& e) {
    return "Not saved: \"" + name + "\" would not read back: " + Read_failure::cause_of(e);
  }
  return std::nullopt;
}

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
