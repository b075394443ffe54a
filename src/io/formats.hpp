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
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/types/types.hpp"
#include "core/util/format_names.hpp"
#include "io/answer.hpp"
#include "io/text/unsaveable.hpp"
#include "io/picture_columns.hpp"

namespace Formats {

// Reads the named file.
using file_reader = Types::Tabment (*)(const std::string& name);
// Reads a content text handed over with its file name.
using content_reader = Types::Tabment (*)(const std::string& name, const std::string& content);
// Reads the body of an inline table literal (the text between the marks)
// into the literal's Tabment, its tag names in upper case.
using literal_reader = Types::Tabment (*)(const std::string& body);
// Writes a result in an output form into the answer, for a line width and a
// META choice; the rules are empty for a form that does not need them. A
// table text notes in notes what would not read back as a file of its form
// (see Tabment2table::Unsaveable_notes); the other forms pass them by.
using writer = void (*)(Answer::sink& out, int64_t width, const std::string& meta, const Types::Tabment& t,
                        const Types::dtd& rules, Tabment2table::Unsaveable_notes* notes);
// The text of a file of the format that a program saves, or Fehler for
// what the form cannot carry.
using save_writer = std::string (*)(const Types::Tabment& t);
// The same text handed on in pieces as it is made, for a format whose files
// can be large; a failure may come after the first pieces.
using save_streamer = void (*)(const Types::Tabment& t, const std::function<void(std::string_view)>& put);

// The formats, as core/util/format_names names them.
using id = Format_names::id;

// ------------------------------------------------------------ rows asked for
//
// What the statement after a file's read asks of the file's rows while they
// are read, handed to the reader with the read (format::read_rows): keep
// this row? add these cells? count only? A reader takes what it can and
// says what it did; whatever it does, the table it gives is the table the
// statement would get from the whole file (every row kept, as read without
// a request) where the request is not used, and the statement's answer
// over it is the answer over the whole file where it is.

// A row's cells, typed and tagged as the reader keeps them, in the order of
// the file's columns.
using row_cells = std::vector<Types::Tabment>;

// A maker of further cells for every row kept (add these cells?): the rows
// are then made once, already extended. The new cells follow from the
// row's own (a set keeps one of equal rows, compared with them).
class row_maker {
 public:
  virtual ~row_maker() = default;
  // Before the first row is kept: the collection the rows go into, its
  // element scheme as read and the first row's cells. False: no row is
  // extended.
  virtual bool start(Types::collsym sym, const Types::scheme& elem, const row_cells& cells) = 0;
  // Appends the row's new cells to cells: false where it cannot.
  virtual bool extend(row_cells& cells) = 0;
  // The element scheme of the extended rows.
  virtual Types::scheme elem() const = 0;
};

struct row_request {
  // Keep this row? Asked for every row as it comes; a row it answers false
  // for is not kept, except the first, which is always kept, and a row a
  // reader keeps so that the table's scheme and rules stay those of the
  // whole file (a .csv file's first value of an optional column); what the
  // reader notes of the columns is that of every row. The statement's own
  // test runs over the table read. None: every row is kept.
  std::function<bool(const row_cells& cells)> keep;
  // Where given, the columns keep reads: the cells of others may come
  // empty, and be typed only for the rows kept.
  std::function<bool(const std::string& name)> reads;
  // Where given, asked first for each row after the first of a table read
  // without META rules, with the texts of its cells (trimmed, none in
  // double quotes): a row it answers true for is taken by it as it stands,
  // neither typed, tested nor kept. Only a test that knows what the typing
  // of those texts gives may take a row. A reader that types each column
  // by a type of its own (under META rules, a .csv file's columns) tells
  // them in `types` first, and offers only rows whose every text fits its
  // column's type.
  std::function<bool(const std::vector<std::string_view>& texts)> take_texts;
  // Add these cells? Where given, every row kept is extended by it; under
  // a row test (keep), every row is extended before it is tested, so that
  // the test reads the new cells too.
  row_maker* add = nullptr;
  // Count only? The statement counts the rows by their places alone: a
  // reader whose rows follow from their places (a picture's pixels) says
  // where they lie and makes none.
  bool count_only = false;
  // With count_only: the pixels' channels as columns too? A reader of a
  // picture then decodes its pixels and tells them (pixels), making no
  // element.
  bool pixels_asked = false;
  // Where given, told after the last row, before the table is made: the
  // statement may still withdraw.
  std::function<void()> rows_done;
  // Set by the statement while the rows come (or when they are done): it
  // gives up. The reader then reads the file as it would without the
  // request, from the place of the rows in the file it holds (the file is
  // not opened again).
  bool withdrawn = false;

  // What the reader tells. symbol: the collection the rows go into, told
  // before the first row is tested (a test that counts rows must know
  // whether equal rows are one). used: the table was read under the
  // request (else it holds every row, as read without it). places: where
  // the elements of the list read lie (count only): the X of each column
  // from the left and the Y of each line from the lowest; the elements run
  // column by column, each from its lowest line up, and a closing element
  // at its own place comes last.
  std::optional<Types::collsym> symbol;
  // types: where take_texts is offered rows of a table whose columns are
  // typed by types of their own, per column the base type its texts are
  // typed as, or none (a column typed otherwise), told before the first row
  // is tested. A text of a plain form is then the value of that type: an
  // integer written plainly (digits, no leading zero, a minus sign before
  // any but 0) under ZAHL, digits around one point under PZAHL (the
  // nearest double), the text itself under WORT and TEXT. Empty: the
  // texts are typed as they suggest.
  std::vector<std::string> types;
  bool used = false;
  struct element_places {
    std::vector<double> x, y;
    double closing_x = 0.0, closing_y = 0.0;
  };
  std::optional<element_places> places;
  // pixels: the channels of the elements (pixels_asked).
  std::shared_ptr<const Picture_columns::columns> pixels;
};

// Reads the named file, feeding the rows to the request as it goes.
using row_reader = Types::Tabment (*)(const std::string& name, row_request& request);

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
  // Its files keep the kinds of collections (sets, bags, optional parts);
  // the others read every collection back as a list.
  bool files_keep_kinds = false;
  // The writer takes the rules of the whole result from the runner; the
  // others work out what they need themselves.
  bool needs_rules = false;
  // Where the format reads rows one by one: read_file with a request.
  row_reader read_rows = nullptr;
  // In meta "only" the writer writes the rules of the result alone (html,
  // bild, edit and diagramm write the elements in that mode too).
  bool rules_alone = false;
};

// Every format, in the table's order (that of Format_names).
std::span<const format> all();
const format& of(id kind);

// The format of a name, or nullptr.
const format* find(std::string_view name);
// The format whose inline literal opens with the mark, or nullptr.
const format* find_literal(std::string_view mark);

// The result as the output form f (nullptr: a name that is no form) gets
// it: the form keeps its tuples, or the tuples of RGB and TUP tags are
// joined into words first (where rows of single values under tags that
// only group them hold none, they stay as they are: the fast way
// rgb_tuples).
Types::Tabment answer_tabment(const format* f, const Types::Tabment& result);

// Writes t in the output form f into the answer, with the rules of the
// whole result for a form that takes them; not_saveable (when given) gets
// why the answer would not read back as a file of the form (empty: it
// would).
void write_answer(Answer::sink& out, const format& f, int64_t width, const std::string& meta, const Types::Tabment& t,
                  std::string* not_saveable);

// Start-up: the readers and the writer of a format that a unit above this
// one provides. Done once, before the first run; the table is read-only
// afterwards.
void attach_readers(id kind, file_reader read_file, content_reader read_content, row_reader read_rows = nullptr);
void attach_writer(id kind, writer write);

}  // namespace Formats
