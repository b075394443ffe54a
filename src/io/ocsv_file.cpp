// The reading of a .csv file's content by libcsv with ";" as the field
// separator and its other settings at their defaults: RFC 4180 quoting,
// rows ended by LF, CR LF or CR, rows without any field (blank lines)
// skipped, blanks and tabs around unquoted fields removed. Every row goes to
// its consumer as soon as it is complete.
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

}  // namespace

void file_parse(const std::string& content, const row_consumer& consume) {
  csv_parser p{};
  if (csv_init(&p, 0) != 0) throw Velk::Fehler("{csv_to_matrix}[ocsv] libcsv: init");
  csv_set_delim(&p, ';');
  collector c(consume);
  try {
    if (csv_parse(&p, content.data(), content.size(), on_field, on_row_end, &c) != content.size())
      throw Velk::Fehler(std::string("{csv_to_matrix}[ocsv] libcsv: ") + csv_strerror(csv_error(&p)));
    csv_fini(&p, on_field, on_row_end, &c);
  } catch (...) {
    csv_free(&p);
    throw;
  }
  csv_free(&p);
}

}  // namespace Ocsv
