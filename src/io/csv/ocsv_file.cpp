// The reading of a .csv file's content by libcsv with the separator that
// its first line shows (";" before ",", see separator_of) and libcsv's
// other settings at their defaults: RFC 4180 quoting, rows ended by LF,
// CR LF or CR, rows without any field (blank lines) skipped but in a content
// of one column (there a row of one empty cell), blanks and tabs
// around unquoted fields removed. Every row goes to its consumer as soon as
// it is complete. A quote that is opened and never closed is a Fehler that
// names the line where it opens.
//
// A file of the working directory is read in pieces, and each of its bytes
// once: libcsv takes its content piece by piece while the bytes read are
// kept, so that a second reading of the rows (where the column types need
// one, or a request is withdrawn) goes on from what was read instead of
// reading the file again.
#include <csv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "core/util/base/exn.hpp"
#include "core/util/heap_setup.hpp"
#include "core/util/util.hpp"
#include "core/util/util_files.hpp"
#include "io/csv/ocsv.hpp"

namespace Ocsv {

namespace {

struct collector {
  collector(const row_consumer& c, bool one) : consume(c), one_column(one) {}
  const row_consumer& consume;
  // Without a separator libcsv still parts a line at the byte that stands
  // for it (NUL): the parts are one cell again.
  bool one_column;
  std::vector<std::string> fields;  // the fields of the current row
  size_t used = 0;                  // how many of them are the current row's
  std::vector<std::string_view> views;
  int last_end = 0;                 // the character that ended the last row
};

void on_field(void* data, size_t len, void* state) {
  auto& c = *static_cast<collector*>(state);
  if (c.one_column && c.used == 1) {
    c.fields[0].append(1, '\0');
    if (data != nullptr) c.fields[0].append(static_cast<const char*>(data), len);
    return;
  }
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

// libcsv reading a content handed to it in pieces. It reads in strict
// mode, which stops at a quote that RFC 4180 does not place, and goes on as
// RFC 4180 readers do: a quote inside an unquoted field is a character of
// it; text after the closing quote of a quoted field (`"a, b"c;`) belongs
// to the field up to the separator (`a, bc`), and the line end still ends
// the row. (Without strict mode libcsv would read on in the quoted field
// and take the line end and the next rows into it.)
class libcsv_rows {
 public:
  libcsv_rows(char sep, const row_consumer& consume, const std::string& name)
      : c_(consume, sep == no_separator), name_(name) {
    // Without a separator an empty line is an empty cell: libcsv reports it.
    options_ = CSV_STRICT | (sep == no_separator ? CSV_REPALL_NL : 0);
    if (csv_init(&p_, options_) != 0) throw Velk::Fehler("{csv_to_matrix}[ocsv] " + name_ + ": libcsv: init");
    // Without a separator every line is one cell: a byte that text never
    // holds separates (and the collector joins what it parts).
    csv_set_delim(&p_, sep == no_separator ? '\0' : static_cast<unsigned char>(sep));
    sep_ = sep;
    plain_ = sep != no_separator && sep != ' ' && sep != '"' && sep != '\r' && sep != '\n';
    for (const char ch : {sep, '\n', '"', '\r'}) stops_[static_cast<unsigned char>(ch)] = true;
  }
  libcsv_rows(const libcsv_rows&) = delete;
  libcsv_rows& operator=(const libcsv_rows&) = delete;
  ~libcsv_rows() { csv_free(&p_); }

  void feed(std::string_view piece) {
    if (!plain_) {
      parse(piece);
      return;
    }
    // Between rows, the lines that hold no quote and no carriage return
    // are cut here; any other line goes through libcsv, up to its line
    // feed (a quoted cell may go on over the next lines).
    while (!piece.empty()) {
      if (between_rows()) {
        piece.remove_prefix(plain_lines(piece));
        if (piece.empty()) return;
      }
      const size_t feed_at = piece.find('\n');
      const size_t n = feed_at == std::string_view::npos ? piece.size() : feed_at + 1;
      parse(piece.substr(0, n));
      piece.remove_prefix(n);
    }
  }

  // The end of the content: the last row handed on; false (and nothing
  // handed on) where a quoted field is left open.
  bool finish() {
    if (p_.pstate == field_begun && p_.quoted != 0) return false;
    csv_fini(&p_, on_field, on_row_end, &c_);
    return true;
  }

  // Whether the rows so far are complete: the next byte begins a row.
  bool between_rows() const { return p_.pstate == row_not_begun; }

 private:
  // libcsv's states (csv.h keeps them in the parser): before a row, inside
  // a field, and after a quote inside a quoted field.
  static constexpr int row_not_begun = 0, field_begun = 2, field_might_have_ended = 3;

  // Hands on the rows of the whole lines at the start of s that hold no
  // quote and no carriage return, cut as libcsv cuts them: at every
  // separator, each cell without the blanks (spaces, and tabs where the tab
  // does not separate) at its ends, a line of blanks alone no row. The
  // cells are views of s. The bytes of s taken.
  size_t plain_lines(std::string_view s) {
    const char* const p = s.data();
    const size_t size = s.size();
    const char sep = sep_;
    const bool tab_blank = sep != '\t';
    const auto blank = [tab_blank](char ch) { return ch == ' ' || (tab_blank && ch == '\t'); };
    std::vector<std::string_view>& cells = c_.views;
    const bool* const stop = stops_.data();
    size_t at = 0;
    for (;;) {
      cells.clear();
      size_t start = at;
      size_t i = at;
      for (; i < size; ++i) {
        // (The bytes of a cell are passed over by the table alone.)
        while (i < size && !stop[static_cast<unsigned char>(p[i])]) ++i;
        if (i == size) break;
        const char ch = p[i];
        if (ch == sep) {
          cells.push_back(trimmed(p, start, i, blank));
          start = i + 1;
        } else {
          break;  // a line feed, a quote or a carriage return
        }
      }
      if (i == size || p[i] != '\n') return at;
      const std::string_view last = trimmed(p, start, i, blank);
      at = i + 1;
      if (cells.empty() && last.empty()) continue;  // blanks alone
      cells.push_back(last);
      c_.last_end = '\n';
      c_.consume(cells);
    }
  }

  template <class Blank>
  static std::string_view trimmed(const char* p, size_t from, size_t to, const Blank& blank) {
    while (from < to && blank(p[from])) ++from;
    while (to > from && blank(p[to - 1])) --to;
    return std::string_view(p + from, to - from);
  }

  void parse(std::string_view piece) {
    while (!piece.empty()) {
      const size_t n = csv_parse(&p_, piece.data(), piece.size(), on_field, on_row_end, &c_);
      if (n == piece.size()) return;
      if (csv_error(&p_) != CSV_EPARSE) failed();
      piece.remove_prefix(n);
      piece.remove_prefix(misplaced_quote(piece));
    }
  }

  [[noreturn]] void failed() {
    throw Velk::Fehler("{csv_to_matrix}[ocsv] " + name_ + ": libcsv: " + csv_strerror(csv_error(&p_)));
  }

  // Where strict mode stopped at `rest`: the parser set to go on as RFC
  // 4180 readers do; the bytes of rest it has taken.
  size_t misplaced_quote(std::string_view rest) {
    if (p_.quoted != 0) {
      // After the closing quote: libcsv's field holds it, then the blanks
      // after it. The quote goes, and the field goes on unquoted.
      if (p_.pstate != field_might_have_ended || p_.entry_pos < p_.spaces + 1) failed();
      unsigned char* quote = p_.entry_buf + (p_.entry_pos - p_.spaces - 1);
      std::memmove(quote, quote + 1, p_.spaces);
      --p_.entry_pos;
      p_.spaces = 0;
      p_.quoted = 0;
      p_.pstate = field_begun;
      return 0;
    }
    // A quote inside an unquoted field: taken as a character of it.
    csv_set_opts(&p_, static_cast<unsigned char>(options_ & ~CSV_STRICT));
    const size_t n = csv_parse(&p_, rest.data(), 1, on_field, on_row_end, &c_);
    csv_set_opts(&p_, options_);
    if (n != 1) failed();
    return 1;
  }

  csv_parser p_{};
  collector c_;
  std::string name_;
  unsigned char options_ = 0;
  char sep_ = 0;
  // Whether plain lines are cut here: a separator that is not a blank
  // (without one, libcsv's rows of one cell are joined by the collector).
  bool plain_ = false;
  // The bytes that end a cell of a plain line or the plain lines (the
  // separator, a line feed, a quote, a carriage return), by their value.
  std::array<bool, 256> stops_{};
};

std::atomic<uint64_t> bytes_read_from_files{0};

// A file of the working directory, open for reading it from its start as
// often as asked. Each byte comes from the disk once: what a reading has
// read is kept, and a later reading takes it from there before it reads
// on from the disk.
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
    if (n <= 0) return;
    bytes_read_from_files.fetch_add(static_cast<uint64_t>(n), std::memory_order_relaxed);
    if (n == 3 && std::string_view(head, 3) == "\xEF\xBB\xBF") start_ = 3;
    else kept_.assign(head, static_cast<size_t>(n));
  }
  file_pieces(const file_pieces&) = delete;
  file_pieces& operator=(const file_pieces&) = delete;
  ~file_pieces() { ::close(fd_); }

  // Hands the content from its start, in pieces of at most `piece` bytes,
  // to take until take answers false or the content ends.
  template <class Take>
  void each(size_t piece, Take take) const {
    piece = std::max<size_t>(piece, 1);
    // (A piece is handed over from a buffer of its own: a reading inside
    // take, such as the count of the lines, may read on and move the bytes
    // kept.)
    std::string buf(piece, '\0');
    for (size_t at = 0;;) {
      size_t n = 0;
      if (at < kept_.size()) {
        n = std::min(piece, kept_.size() - at);
        std::memcpy(buf.data(), kept_.data() + at, n);
      } else {
        if (at_end_) return;
        const ssize_t got = ::pread(fd_, buf.data(), piece, start_ + static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw Velk::Sys_error(name_ + ": " + std::strerror(errno));
        if (got == 0) {
          at_end_ = true;
          return;
        }
        n = static_cast<size_t>(got);
        if (kept_.capacity() - kept_.size() < n) room_for_all(kept_.size() + n);
        kept_.append(buf.data(), n);
        bytes_read_from_files.fetch_add(n, std::memory_order_relaxed);
      }
      at += n;
      if (!take(std::string_view(buf.data(), n))) return;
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
  // Room in kept_ for the whole file (at least `need` bytes), its pages
  // mapped before the content is written into them: the content kept grows
  // to the file's size once, instead of being copied at every doubling with
  // the old and the new copy held at once.
  void room_for_all(size_t need) const {
    const size_t all = std::max(need, size());
    kept_.reserve(all);
    Heap_setup::map_now(kept_.data() + kept_.size(), all - kept_.size());
  }

  std::string name_;
  int fd_ = -1;
  off_t start_ = 0;  // where the content begins
  // The content read so far, and whether that is all of it.
  mutable std::string kept_;
  mutable bool at_end_ = false;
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

uint64_t file_bytes_read() { return bytes_read_from_files.load(std::memory_order_relaxed); }

void file_parse(const std::string& content, const row_consumer& consume, const std::string& name, char separator) {
  const std::string_view body = without_bom(content);
  const char sep = separator != 0 ? separator : *separator_in(body, true);
  libcsv_rows r(sep, consume, name);
  r.feed(body);
  if (!r.finish()) quote_left_open(name, content, sep);
}

size_t line_of_row(const std::string& content, size_t row) {
  const std::string_view body = without_bom(content);
  size_t rows = 0;
  const row_consumer count = [&rows](const std::vector<std::string_view>&) { ++rows; };
  libcsv_rows r(*separator_in(body, true), count, "");
  // The content fed line by line: a row begins on the line fed when libcsv
  // is between rows before it and not after it (or has ended a row).
  size_t line = 1;
  size_t start = 1;
  for (size_t from = 0; from < body.size(); ++line) {
    size_t end = body.find_first_of("\r\n", from);
    end = end == std::string_view::npos ? body.size() : end + (body.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    if (r.between_rows()) start = line;
    r.feed(body.substr(from, end - from));
    if (rows > row) return start;
    from = end;
  }
  if (!r.finish()) return start;
  return rows > row ? start : line;
}

Types::Tabment tabment_of_file(const std::string& name, size_t piece, Formats::row_request* request) {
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
    libcsv_rows r(sep, consume, name);
    file.each(piece, [&r](std::string_view p) {
      r.feed(p);
      return true;
    });
    if (!r.finish()) quote_left_open(name, file.all(), sep);
  };
  content.lines = [&] {
    size_t n = 0;
    file.each(piece, [&n](std::string_view p) {
      // (memchr passes over the bytes between line feeds many at a time.)
      const char* const end = p.data() + p.size();
      for (const char* q = p.data(); (q = static_cast<const char*>(std::memchr(q, '\n', static_cast<size_t>(end - q)))) != nullptr; ++q) ++n;
      return true;
    });
    return n;
  };
  content.line_of_row = [&](size_t row) { return line_of_row(file.all(), row); };
  return tabment_of_content(content, name, request);
}

}  // namespace Ocsv
