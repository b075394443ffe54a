// The one table of table formats: for each name the reader of a file with
// that ending, the reader of a content text, the reader of an inline table
// literal, the writer of the output form of that name, whether the form
// gets the Tabment's tuples as they are and whether its writer wants the
// result's rules from the runner. Loading by file ending, the parser's
// literals and the runner's output forms all look here; a new format is one
// entry in formats.cpp.
//
// The readers and writers of units above this one (the JPEG decoder, the
// HTML writers) are attached once at start-up, before the first run; until
// then their slots fail with Never. A format reads files when it has a
// file reader, and is an output form when it has a writer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/types/types.hpp"

namespace Formats {

// Reads the named file.
using file_reader = Types::Tabment (*)(const std::string& name);
// Reads a content text handed over with its file name.
using content_reader = Types::Tabment (*)(const std::string& name, const std::string& content);
// Reads the body of an inline table literal (the text between the marks).
using literal_reader = Types::Tabment (*)(const std::string& body);
// Writes a result in an output form, for a line width and a META choice;
// the rules are empty for a form that does not need them.
using writer = std::string (*)(int64_t width, const std::string& meta, const Types::Tabment& t,
                               const Types::dtd& rules);

// The formats of the table, one each, in the table's order.
enum class id : uint8_t {
  Tab, Tabh, Tab2022, Hsq, Hsqh, Hsq0, Hsqh0, Txt, Csv, Xml, Ment, Json, Jpg, Rel, Qry,
  Diagramm, Ocaml, Html, Bild, Web, Edit
};

struct format {
  id kind = id::Tab;
  // The file ending (lower case) and the output form name.
  std::string_view name = {};
  // The opening mark of the inline literal ("<TAB!"), empty for none.
  std::string_view literal_mark = {};
  file_reader read_file = nullptr;
  content_reader read_content = nullptr;
  literal_reader read_literal = nullptr;
  writer write = nullptr;
  // The output form gets the Tabment as it is; every other form gets the
  // tuples of its RGB and TUP tags joined into words first.
  bool keeps_tuples = false;
  // The writer takes the rules of the whole result from the runner; the
  // others work out what they need themselves.
  bool needs_rules = false;
};

// Every format, in the table's order.
std::span<const format> all();

// The format of a name, or nullptr.
const format* find(std::string_view name);
// The format whose inline literal opens with the mark, or nullptr.
const format* find_literal(std::string_view mark);

// Start-up: the readers and the writer of a format that a unit above this
// one provides. A name outside the table fails with Never. Done once,
// before the first run; the table is read-only afterwards.
void attach_readers(std::string_view name, file_reader read_file, content_reader read_content);
void attach_writer(std::string_view name, writer write);

}  // namespace Formats
