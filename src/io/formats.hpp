// The one table of formats: for each format of core/util/format_names
// (its name, endings, literal mark and content type) the reader of a file
// with that ending, the reader of a content text, the reader of an inline
// table literal, the writer of the output form of that name, the writer of
// a saved file, whether the form gets the Tabment's tuples as they are and
// whether its writer wants the result's rules from the runner. Loading by
// file ending, the parser's literals (through the start-up wiring), the
// runner's output forms and ram's save all look here; a new format is one
// entry in core/util/format_names.cpp and one in formats.cpp, under the
// same id.
//
// The readers and writers of units above this one (the JPEG decoder, the
// HTML writers) are attached once at start-up, before the first run; until
// then their slots fail with Never. A format reads files when it has a
// file reader, is an output form when it has a writer, and is saved by a
// program when it has a save writer.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/types/types.hpp"
#include "core/util/format_names.hpp"
#include "io/answer.hpp"

namespace Formats {

// Reads the named file.
using file_reader = Types::Tabment (*)(const std::string& name);
// Reads a content text handed over with its file name.
using content_reader = Types::Tabment (*)(const std::string& name, const std::string& content);
// Reads the body of an inline table literal (the text between the marks)
// into the literal's Tabment, its tag names in upper case.
using literal_reader = Types::Tabment (*)(const std::string& body);
// Writes a result in an output form into the answer, for a line width and a
// META choice; the rules are empty for a form that does not need them.
using writer = void (*)(Answer::sink& out, int64_t width, const std::string& meta, const Types::Tabment& t,
                        const Types::dtd& rules);
// The text of a file of the format that a program saves, or Fehler for
// what the form cannot carry.
using save_writer = std::string (*)(const Types::Tabment& t);
// The same text handed on in pieces as it is made, for a format whose files
// can be large; a failure may come after the first pieces.
using save_streamer = void (*)(const Types::Tabment& t, const std::function<void(std::string_view)>& put);

// The formats, as core/util/format_names names them.
using id = Format_names::id;

struct format {
  id kind = id::Tab;
  // The file ending (lower case) and the output form name, and the opening
  // mark of the inline literal ("<TAB!", empty for none): those of
  // Format_names.
  std::string_view name = {};
  std::string_view literal_mark = {};
  file_reader read_file = nullptr;
  content_reader read_content = nullptr;
  literal_reader read_literal = nullptr;
  writer write = nullptr;
  save_writer save = nullptr;
  // Where the format has one, what `save` writes in pieces.
  save_streamer save_pieces = nullptr;
  // The output form gets the Tabment as it is; every other form gets the
  // tuples of its RGB and TUP tags joined into words first.
  bool keeps_tuples = false;
  // The writer takes the rules of the whole result from the runner; the
  // others work out what they need themselves.
  bool needs_rules = false;
};

// Every format, in the table's order (that of Format_names).
std::span<const format> all();
const format& of(id kind);

// The format of a name, or nullptr.
const format* find(std::string_view name);
// The format whose inline literal opens with the mark, or nullptr.
const format* find_literal(std::string_view mark);

// Start-up: the readers and the writer of a format that a unit above this
// one provides. Done once, before the first run; the table is read-only
// afterwards.
void attach_readers(id kind, file_reader read_file, content_reader read_content);
void attach_writer(id kind, writer write);

}  // namespace Formats
