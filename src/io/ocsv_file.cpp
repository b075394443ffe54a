// The rows of a .csv file's content, read by libcsv with ";" as the field
// separator and its other settings at their defaults: RFC 4180 quoting,
// rows ended by LF, CR LF or CR, rows without any field (blank lines)
// skipped, blanks and tabs around unquoted fields removed.
#include <csv.h>

#include <utility>

#include "core/types/exn.hpp"
#include "core/util/util.hpp"
#include "io/ocsv.hpp"

namespace Ocsv {

namespace {

struct collector {
  csv_rows rows;
  csv_row row;
};

void on_field(void* data, size_t len, void* state) {
  auto& c = *static_cast<collector*>(state);
  c.row.emplace_back(data == nullptr ? "" : static_cast<const char*>(data), len);
}

void on_row_end(int, void* state) {
  auto& c = *static_cast<collector*>(state);
  c.rows.push_back(std::move(c.row));
  c.row = csv_row();
}

struct parser {
  csv_parser p{};
  parser() {
    if (csv_init(&p, 0) != 0) throw Velk::Fehler("{csv_to_matrix}[ocsv] libcsv: init");
    csv_set_delim(&p, ';');
  }
  ~parser() { csv_free(&p); }
  parser(const parser&) = delete;
  parser& operator=(const parser&) = delete;
};

bool blank(const csv_row& r) {
  std::string joined;
  for (const std::string& c : r) joined += c;
  return Util::trim(joined).empty();
}

}  // namespace

csv_rows file_rows(const std::string& content) {
  parser ps;
  collector c;
  if (csv_parse(&ps.p, content.data(), content.size(), on_field, on_row_end, &c) != content.size())
    throw Velk::Fehler(std::string("{csv_to_matrix}[ocsv] libcsv: ") + csv_strerror(csv_error(&ps.p)));
  csv_fini(&ps.p, on_field, on_row_end, &c);
  while (!c.rows.empty() && blank(c.rows.back())) c.rows.pop_back();
  return std::move(c.rows);
}

}  // namespace Ocsv
