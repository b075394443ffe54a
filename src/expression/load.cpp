// Expression engine: loading table files by the end of their name. The
// readers stand in the table of formats (io/formats); this file picks the
// format by the name's ending and calls its reader of a named file or of a
// content text. A table that a file's name tags keeps a tag of its own
// (Read_names::named_table): a tag that is a base type name or a name
// inside the table gets a trailing "_". A reader's failure names the file.
#include <string>

#include "core/scheme/read_names.hpp"
#include "core/util/raisers.hpp"
#include "core/util/read_failure.hpp"
#include "core/util/util.hpp"
#include "core/util/util_files.hpp"
#include "expression/expression.hpp"
#include "expression/expression_load.hpp"
#include "expression/expression_unbuilt.hpp"
#include "io/formats.hpp"

namespace Expression {

using Types::Tabment;

namespace {

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The last n characters of the name; a name shorter than n fails the way a
// substring out of range does.
std::string last_chars(const std::string& name, std::size_t n) {
  if (name.size() < n) Raise::sub();
  return lower_ascii(name.substr(name.size() - n));
}

// The format that reads a file of the name: its last three characters,
// then its last four, looked up among the formats that read files.
const Formats::format& file_format(const std::string& name, const std::string& entry) {
  const auto reads_files = [](const std::string& ending) {
    const Formats::format* f = Formats::find(ending);
    return f != nullptr && f->read_file != nullptr ? f : nullptr;
  };
  if (const Formats::format* f = reads_files(last_chars(name, 3))) return *f;
  const std::string e4 = last_chars(name, 4);
  if (const Formats::format* f = reads_files(e4)) return *f;
  throw Velk::Fehler("<" + entry + ">{expression} unknown file extension: " + e4);
}

// A file name from a program must stay inside the working directory.
void check_name(const std::string& name) {
  if (Util::isFileOK(name)) return;
  std::string shown;
  for (const char c : name) shown += c == '\0' ? '?' : c;
  throw Velk::Fehler("<load_file_by_name>{expression} file name not allowed: " + shown);
}

}  // namespace

// The kind of the format that load_file_by_name would use.
reader_kind reader_of(const std::string& name, const std::string& entry) {
  return file_format(name, entry).kind;
}

// Every failure of a reader names the file: the readers' own refusals name
// the line and the cause as well; what a reader lets pass gets the file's
// name put in front.
Tabment load_file_by_name(const std::string& name) {
  check_name(name);
  const Formats::format& f = file_format(name, "load_file_by_name");
  return Read_names::named_table(Read_failure::at(name, 0, "", [&] { return f.read_file(name); }));
}

Tabment load_file_rows(const std::string& name, Formats::row_request& request) {
  check_name(name);
  const Formats::format& f = file_format(name, "load_file_by_name");
  return Read_names::named_table(Read_failure::at(
      name, 0, "", [&] { return f.read_rows != nullptr ? f.read_rows(name, request) : f.read_file(name); }));
}

Tabment load_file_by_content(const std::string& name, const std::string& content) {
  const Formats::format& f = file_format(name, "load_file_by_content");
  try {
    return Read_failure::at(name, 0, "", [&] { return f.read_content(name, content); });
  } catch (const Read_failure::refusal& e) {
    // A reader of a text given names the text; its lines are the file's.
    if (e.source() == name) throw;
    throw e.moved(name, 1);
  }
}

}  // namespace Expression
