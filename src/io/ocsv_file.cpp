// The reading of a .csv file's content by libcsv with the separator that
// its first line shows (";" before ",", see separator_of) and libcsv's
// other settings at their defaults: RFC 4180 quoting, rows ended by LF,
// CR LF or CR, rows without any field (blank lines) skipped, blanks and tabs
// around unquoted fields removed. Every row goes to its consumer as soon as
// it is complete. A quote that is opened and never closed is a Fehler that
// names the line where it opens.
#include <csv.h>

#include <utility>

#include "core/util/base/exn.hpp"
#include "io/ocsv.hpp"

namespace Ocsv {

namespace {

using row_consumer = std::function<void(const std::vector<std::string_view>&)>;

struct collector {
  explicit collector(const row_consumer& c) : consume(c) {}
  const row_consumer& consume;
  std::vector<std::string> fields;  // the fields of the current row
  size_t used = 0;                  // how many of them are the current row's
  std::vector<std::string_view> views;
};

void on_field(void* data, size_t len, void* state) {
  auto& c = *static_cast<collector*>(state);
  if (c.used == c.fields.size()) c.fields.emplace_back();
  c.fields[c.used++].assign(data == nullptr ? "" : static_cast<const char*>(data), len);
}

void on_row_end(int, void* state) {
  auto& c = *static_cast<collector*>(state);
  c.views.assign(c.fields.begin(), c.fields.begin() + static_cast<std::ptrdiff_t>(c.used));
  c.used = 0;
  c.consume(c.views);
}

// The line (from 1) where the quoted field opens that the content leaves
// open: a quote opens a field only at its start (after blanks and tabs),
// and a doubled quote inside stands for one.
size_t line_of_open_quote(const std::string& s, char sep) {
  size_t line = 1;
  size_t opened = 1;
  bool quoted = false;
  bool field_start = true;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < s.size() && s[i + 1] == '"') {
          ++i;
        } else {
          quoted = false;
        }
      } else if (c == '\n') {
        ++line;
      }
      continue;
    }
    if (c == '\n') {
      ++line;
      field_start = true;
    } else if (c == sep || c == '\r') {
      field_start = true;
    } else if (c == '"' && field_start) {
      quoted = true;
      opened = line;
    } else if (c != ' ' && c != '\t') {
      field_start = false;
    }
  }
  return opened;
}

}  // namespace

void file_parse(const std::string& content, const row_consumer& consume, const std::string& name, char separator) {
  const char sep = separator != 0 ? separator : separator_of(content);
  csv_parser p{};
  if (csv_init(&p, 0) != 0) throw Velk::Fehler("{csv_to_matrix}[ocsv] libcsv: init");
  // Without a separator every line is one cell: a byte that text never
  // holds separates.
  csv_set_delim(&p, sep == no_separator ? '\0' : static_cast<unsigned char>(sep));
  collector c(consume);
  try {
    if (csv_parse(&p, content.data(), content.size(), on_field, on_row_end, &c) != content.size())
      throw Velk::Fehler(std::string("{csv_to_matrix}[ocsv] libcsv: ") + csv_strerror(csv_error(&p)));
    // libcsv's state at the end: a quoted field it is still reading (its
    // states are 0 before a row, 1 before a field, 2 inside one, 3 after a
    // quote inside one).
    if (p.pstate == 2 && p.quoted != 0)
      throw Velk::Fehler("{csv_to_matrix}[ocsv] " + name + ": das Anfuehrungszeichen in Zeile " +
                         std::to_string(line_of_open_quote(content, sep == no_separator ? '\0' : sep)) +
                         " wird nicht geschlossen.");
    csv_fini(&p, on_field, on_row_end, &c);
  } catch (...) {
    csv_free(&p);
    throw;
  }
  csv_free(&p);
}

}  // namespace Ocsv
