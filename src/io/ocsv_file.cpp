// The .csv file's content read by libcsv with ";" as the field separator and
// its other settings at their defaults: RFC 4180 quoting, rows ended by LF,
// CR LF or CR, rows without any field (blank lines) skipped, blanks and tabs
// around unquoted fields removed. Each row goes to its consumer as soon as
// it is complete, so no second copy of the file's rows is made.
#include <csv.h>

#include <functional>
#include <utility>

#include "core/types/exn.hpp"
#include "io/ocsv.hpp"

namespace Ocsv {

namespace {

using row_consumer = std::function<void(const std::vector<std::string_view>&)>;

struct collector {
  explicit collector(row_consumer c) : consume(std::move(c)) {}
  row_consumer consume;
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

// Runs libcsv over the content, handing every row to the consumer.
void parse(const std::string& content, row_consumer consume) {
  csv_parser p{};
  if (csv_init(&p, 0) != 0) throw Velk::Fehler("{csv_to_matrix}[ocsv] libcsv: init");
  csv_set_delim(&p, ';');
  collector c(std::move(consume));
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

bool blank(const std::vector<std::string_view>& r) {
  for (const std::string_view c : r)
    if (c.find_first_not_of(" \t\n") != std::string_view::npos) return false;
  return true;
}

}  // namespace

csv_matrix file_matrix(const std::string& content, const std::string& name) {
  matrix_builder b(content.size());
  parse(content, [&b](const std::vector<std::string_view>& r) { b.row(r); });
  if (!b.any_nonblank()) throw Velk::Fehler("{csv_to_matrix}[ocsv] " + name + " enthaelt keine Zeile.");
  return b.finish();
}

csv_rows file_rows(const std::string& content) {
  csv_rows rows;
  parse(content, [&rows](const std::vector<std::string_view>& r) { rows.emplace_back(r.begin(), r.end()); });
  while (!rows.empty() && blank(std::vector<std::string_view>(rows.back().begin(), rows.back().end())))
    rows.pop_back();
  return rows;
}

}  // namespace Ocsv
