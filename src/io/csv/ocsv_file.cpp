// The reading of a .csv file's content by libcsv with the separator that
// its first line shows (";" before ",", see separator_of) and libcsv's
// other settings at their defaults: RFC 4180 quoting, rows ended by LF,
// CR LF or CR, rows without any field (blank lines) skipped but in a content
// of one column (there a row of one empty cell), blanks and tabs
// around unquoted fields removed. Every row goes to its consumer as soon as
// it is complete. A quote that is opened and never closed is a Fehler that
// names the line where it opens.
//
// A file of the working directory is read in pieces: libcsv takes its
// content piece by piece, so that a large file's text is never held beside
// the table built from it (its rows are read again from the file where the
// column types need a second reading).
#include <csv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "core/util/base/exn.hpp"
#include "core/util/util.hpp"
#include "core/util/util_files.hpp"
#include "io/csv/ocsv.hpp"

namespace Ocsv {

namespace {

struct collector {
  explicit collector(const row_consumer& c) : consume(c) {}
  const row_consumer& consume;
  std::vector<std::string> fields;  // the fields of the current row
  size_t used = 0;                  // how many of them are the current row's
  std::vector<std::string_view> views;
  int last_end = 0;                 // the character that ended the last row
};

void on_field(void* data, size_t len, void* state) {
  auto& c = *static_cast<collector*>(state);
  if (c.used == c.fields.size()) c.fields.emplace_back();
  c.fields[c.used++].assign(data == nullptr ? "" : static_cast<const char*>(data), len);
}

// A row end without a field is reported only for a content of one column
// (CSV_REPALL_NL): an empty line there is a row of one empty cell, but for
// the line feed of a CR LF.
void on_row_end(int end, void* state) {
  auto& c = *static_cast<collector*>(state);
  const int before = c.last_end;
  c.last_end = end;
  if (c.used == 0) {
    if (end == '\n' && before == '\r') return;
    on_field(nullptr, 0, state);
  }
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

namespace {

[[noreturn]] void quote_left_open(const std::string& name, const std::string& content, char sep) {
  throw Velk::Fehler("{csv_to_matrix}[ocsv] " + name + ": das Anfuehrungszeichen in Zeile " +
                     std::to_string(line_of_open_quote(content, sep == no_separator ? '\0' : sep)) +
                     " wird nicht geschlossen.");
}

// libcsv reading a content handed to it in pieces.
class libcsv_rows {
 public:
  libcsv_rows(char sep, const row_consumer& consume) : c_(consume) {
    // Without a separator an empty line is an empty cell: libcsv reports it.
    if (csv_init(&p_, sep == no_separator ? CSV_REPALL_NL : 0) != 0)
      throw Velk::Fehler("{csv_to_matrix}[ocsv] libcsv: init");
    // Without a separator every line is one cell: a byte that text never
    // holds separates.
    csv_set_delim(&p_, sep == no_separator ? '\0' : static_cast<unsigned char>(sep));
  }
  libcsv_rows(const libcsv_rows&) = delete;
  libcsv_rows& operator=(const libcsv_rows&) = delete;
  ~libcsv_rows() { csv_free(&p_); }

  void feed(std::string_view piece) {
    if (csv_parse(&p_, piece.data(), piece.size(), on_field, on_row_end, &c_) != piece.size())
      throw Velk::Fehler(std::string("{csv_to_matrix}[ocsv] libcsv: ") + csv_strerror(csv_error(&p_)));
  }

  // The end of the content: the last row handed on; false (and nothing
  // handed on) where a quoted field is left open.
  bool finish() {
    // libcsv's state at the end: a quoted field it is still reading (its
    // states are 0 before a row, 1 before a field, 2 inside one, 3 after a
    // quote inside one).
    if (p_.pstate == 2 && p_.quoted != 0) return false;
    csv_fini(&p_, on_field, on_row_end, &c_);
    return true;
  }

 private:
  csv_parser p_{};
  collector c_;
};

// A file of the working directory, open for reading it from its start as
// often as asked.
class file_pieces {
 public:
  // A UTF-8 byte order mark at the start is no part of the content.
  explicit file_pieces(const std::string& name) : name_(name) {
    std::string why;
    fd_ = Util::open_inside(name, &why);
    if (fd_ < 0) throw Velk::Sys_error(name + ": " + why);
    char head[3] = {};
    ssize_t n = 0;
    do n = ::pread(fd_, head, sizeof head, 0);
    while (n < 0 && errno == EINTR);
    if (n == 3 && std::string_view(head, 3) == "\xEF\xBB\xBF") start_ = 3;
  }
  file_pieces(const file_pieces&) = delete;
  file_pieces& operator=(const file_pieces&) = delete;
  ~file_pieces() { ::close(fd_); }

  // Hands the content from its start, in pieces of at most `piece` bytes,
  // to take until take answers false or the content ends.
  template <class Take>
  void each(size_t piece, Take take) const {
    std::string buf(std::max<size_t>(piece, 1), '\0');
    for (off_t at = start_;;) {
      const ssize_t n = ::pread(fd_, buf.data(), buf.size(), at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw Velk::Sys_error(name_ + ": " + std::strerror(errno));
      if (n == 0) return;
      at += n;
      if (!take(std::string_view(buf.data(), static_cast<size_t>(n)))) return;
    }
  }

  std::string all() const {
    std::string s;
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && st.st_size > 0) s.reserve(static_cast<size_t>(st.st_size));
    each(size_t{1} << 16, [&s](std::string_view p) {
      s.append(p);
      return true;
    });
    return s;
  }

  size_t size() const {
    struct stat st {};
    return ::fstat(fd_, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  }

 private:
  std::string name_;
  int fd_ = -1;
  off_t start_ = 0;  // where the content begins
};

// Whether the first bytes of a content hold its first line that is not
// blank, as far as the separator and the header of a saved answer are told
// by it.
bool head_tells(std::string_view head) {
  if (!separator_in(head, false)) return false;
  const size_t start = head.find_first_not_of(" \t\r\n");
  return start != std::string_view::npos && head.find_first_of("\r\n", start) != std::string_view::npos;
}

}  // namespace

void file_parse(const std::string& content, const row_consumer& consume, const std::string& name, char separator) {
  const std::string_view body = without_bom(content);
  const char sep = separator != 0 ? separator : *separator_in(body, true);
  libcsv_rows r(sep, consume);
  r.feed(body);
  if (!r.finish()) quote_left_open(name, content, sep);
}

Types::Tabment tabment_of_file(const std::string& name, size_t piece) {
  const file_pieces file(name);
  // The first line tells the separator and whether the file is a saved
  // answer; such a file is read whole, by its scheme.
  std::string head;
  bool told = false;
  size_t next_look = 0;  // looked at again once it has doubled: a long first line is read once
  file.each(piece, [&](std::string_view p) {
    head.append(p);
    if (head.size() < next_look) return true;
    next_look = 2 * head.size();
    told = head_tells(head);
    return !told;
  });
  const bool whole = !told;  // the head is the whole content
  if (written_content_head(head)) {
    const std::string content = whole ? std::move(head) : file.all();
    if (std::optional<Types::Tabment> w = tabment_of_written_content(content, name)) return *w;
    return tabment_of_file_content(content, name);
  }
  const char sep = *separator_in(head, whole);
  std::string().swap(head);
  csv_content content;
  content.bytes = file.size();
  content.rows = [&](const row_consumer& consume) {
    libcsv_rows r(sep, consume);
    file.each(piece, [&r](std::string_view p) {
      r.feed(p);
      return true;
    });
    if (!r.finish()) quote_left_open(name, file.all(), sep);
  };
  content.lines = [&] {
    size_t n = 0;
    file.each(piece, [&n](std::string_view p) {
      n += static_cast<size_t>(std::count(p.begin(), p.end(), '\n'));
      return true;
    });
    return n;
  };
  return tabment_of_content(content, name);
}

}  // namespace Ocsv
