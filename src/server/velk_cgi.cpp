// The run request of the client, its table save, and the form run.
#include "server/velk_cgi.hpp"

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <string>

#include "core/util/base/exn.hpp"
#include "core/util/raisers.hpp"
#include "core/util/run_limits.hpp"
#include "core/util/util.hpp"
#include "core/util/format_names.hpp"
#include "core/util/util_files.hpp"
#include "core/util/util_decode.hpp"
#include "runvelk/runvelk.hpp"
#include "server/editor_text.hpp"

namespace Velk_cgi {

namespace {

void cors_lines(Net::conn& o) {
  o.write("access-control-allow-headers: Accept, Content-Type\n");
  o.write("access-control-allow-methods: GET, HEAD, POST, DELETE, OPTIONS, PUT, PATCH\n");
}

// Reads body lines and counts the bytes they took, lines plus line feeds.
struct counting_reader {
  Server::request& r;
  int64_t count = 0;
  std::string line() {
    std::string l = r.inchan.read_line(static_cast<size_t>(std::max<int64_t>(r.content_length, 0)) + 1);
    count += static_cast<int64_t>(l.size()) + 1;
    if (count > r.content_length + 1) throw Velk::End_of_file();
    return l;
  }
  // The rest of the body, exactly as announced.
  std::string rest() {
    const int64_t n = r.content_length - count;
    if (n < 0) Raise::bytes_create();
    return r.inchan.read_exact(static_cast<size_t>(n));
  }
};

int64_t width_of(const std::string& text) {
  try {
    return Util::int_of_string(text);
  } catch (const Velk::Failure&) {
    return 100;
  }
}

// The files a client may write with a table save: XML documents inside
// the working directory, never the files that steer the server.
const Format_names::format& table_save_format() { return Format_names::of(Format_names::id::Xml); }

bool may_save_table(const std::string& name) {
  return Util::isFileOK(name) && Format_names::has_ending(name, table_save_format()) && !Util::is_control_file(name);
}

void save_table(counting_reader& in, Net::conn& o) {
  const std::string name = in.line();
  o.write("Content-Type: text/plain; charset=utf-8\n\n");
  const std::string text = in.rest();
  if (Util::locked()) {
    o.write("saving files is disabled on this server");
    return;
  }
  if (!may_save_table(name)) {
    o.write("this filename is not allowed (only ." + std::string(table_save_format().name) + ")");
    return;
  }
  o.write(save_editor_table(name, text));
}

// The rules the table save's document reads back with, for the edit page's
// question before a save; nothing is written.
void saved_table_rules(counting_reader& in, Net::conn& o) {
  o.write("Content-Type: text/plain; charset=utf-8\n\n");
  o.write(saved_rules(in.rest()));
}

// Runs a program; the worker has put the request under the run limits
// (time limit, memory budget, a stop when the client has gone), and a stop
// is the run's answer. A large answer waits in its file until it is sent,
// and a stop while it is written leaves nothing of it. `program` makes the
// program text from the body; copying a very large body can already break
// the budget.
Runvelk::run_answer run_limited(const std::string& output_type, int64_t width, const std::string& meta,
                                const std::function<std::string()>& program) {
  return Runvelk::run_string_to(Answer::sink(), output_type, width, meta, program);
}

// Puts the answer of a run into the connection's answer. The copy is made
// while the run still counts: when there is no room for it, the run's answer
// is the stop's text instead (the answer is unchanged by the failed copy, and
// a stop leaves room for its own text). Once handed on, an answer that waits
// for its client no longer counts against the budget of runs.
void write_answer(Net::conn& o, Answer::sink&& answer) {
  try {
    o.write(std::move(answer));
  } catch (const Run_limits::Stopped& x) {
    o.write("* [" + std::string(x.what()) + "]\n");
  }
}

// The text as a header value: every byte but letters, digits and "-_.~"
// as %XX (decodeURIComponent gives it back).
std::string percent_encoded(const std::string& s) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string r;
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) != 0 || c == '-' || c == '_' || c == '.' || c == '~') {
      r += c;
    } else {
      r += '%';
      r += hex[u >> 4];
      r += hex[u & 15];
    }
  }
  return r;
}

// The message as HTML text: markup characters become entities.
std::string html_escape(const std::string& s) {
  std::string r;
  r.reserve(s.size());
  for (const char c : s) {
    switch (c) {
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '&': r += "&amp;"; break;
      case '"': r += "&quot;"; break;
      default: r += c;
    }
  }
  return r;
}

}  // namespace

void velk_cgi(Server::request& r) {
  const Server::Workdir wd;
  counting_reader in{r};
  const std::string output_type = in.line();
  cors_lines(r.outchan);
  if (output_type == "save") return save_table(in, r.outchan);
  if (output_type == "savetypes") return saved_table_rules(in, r.outchan);
  const int64_t width = width_of(in.line());
  const std::string meta = in.line();
  Runvelk::run_answer run =
      run_limited(output_type, width, meta, [&in] { return Util::normal_linebreak(in.rest()) + "\n"; });
  // A table text shown though it would not read back as a file: the client
  // refuses to save it, saying why.
  if (!run.not_saveable.empty()) r.outchan.write("X-Velk-Not-Saveable: " + percent_encoded(run.not_saveable) + "\n");
  r.outchan.write("Content-Type: text/plain; charset=utf-8\n\n");
  write_answer(r.outchan, std::move(run.answer));
}

std::string error_html(const std::string& message) {
  return "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head></head>"
         "<script type=\"text/javascript\" src=\"web/velk.js\"></script>"
         "<body id=\"error\" onload=\"error_line()\" style=\"color:red\">" +
         html_escape(message) + "</body></html>";
}

void velk_direct_cgi(Server::request& r) {
  const Server::Workdir wd;
  if (r.content_length < 5) Raise::bytes_create();
  r.inchan.read_exact(5);
  std::string value = r.inchan.read_exact(static_cast<size_t>(r.content_length - 5));
  if (r.content_type == "application/x-www-form-urlencoded") value = Util::urldecoding(value);
  value = Util::normal_linebreak(value);
  std::string lines[3];
  int64_t pos = 0;
  for (std::string& l : lines) {
    auto [next, line] = Util::readlineFromString(value, pos);
    if (next < 0) throw Velk::End_of_file();
    l = std::move(line);
    pos = next;
  }
  Runvelk::run_answer run = run_limited(lines[0], width_of(lines[1]), lines[2], [&value, pos] {
    return value.substr(static_cast<size_t>(std::min<int64_t>(pos, static_cast<int64_t>(value.size())))) + "\n";
  });
  Answer::sink& result = run.answer;
  cors_lines(r.outchan);
  // The editable table is an HTML page; the other pages are XHTML.
  r.outchan.write(lines[0] == Format_names::of(Format_names::id::Edit).name ? "Content-Type: text/html; charset=utf-8\n\n"
                                     : "Content-Type: application/xhtml+xml; charset=utf-8\n\n");
  // A failure, or text after the page's last ">", is shown on the red
  // error page; any other answer is the page as it is.
  if (run.failed()) {
    r.outchan.write(error_html(std::move(result).text()));
    return;
  }
  const size_t gt = result.rfind('>');
  const size_t after = gt == std::string::npos ? 0 : gt + 1;
  if (result.size() - after > 2) {
    r.outchan.write(error_html(result.read(after, result.size() - after)));
    return;
  }
  r.outchan.write(std::move(result));
}

}  // namespace Velk_cgi
