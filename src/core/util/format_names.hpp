// The plain facts of every format, in one table: its name (the file ending
// and the output form name), its inline literal mark, the content type the
// server sends its files with, and where its ending counts: as a file name
// in a program, in the client's file requests, in their folder listings.
//
// This is the lower half of the one table of formats. It holds no reader
// and no writer, so that every folder may ask it: the lexer and the parser
// (endings, literal marks), the file names of util_files (the endings the
// file request accepts) and the server (content types, listed endings).
// io/formats.hpp adds the readers and writers of each format under the same
// `id`; a new format is one entry here and one there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Format_names {

// Every format, in the order of the table.
enum class id : uint8_t {
  Velk, Tab, Tabh, Ment, Xml, Csv, Hsq, Hsqh, Txt, Html, Json, Jpg, Tabs,
  Tab2022, Hsq0, Hsqh0, Rel, Qry, Ram, Diagramm, Ocaml, Bild, Web, Edit, Js, Css, Png, Gif
};
// The number of formats.
inline constexpr std::size_t count = static_cast<std::size_t>(id::Gif) + 1;

// Where the ending of a format counts (a bit set).
enum use : uint8_t {
  // A word of a program that ends in "." and the ending is a file name (for
  // Ram: the name of a table of the registry).
  in_programs = 1,
  // The client's file request saves, tests and opens files of the ending.
  in_requests = 2,
  // The client's file request lists the folder's files of the ending.
  in_listings = 4,
};

struct format {
  id kind = id::Tab;
  // The file ending without its dot, in lower case, and the output form name.
  std::string_view name = {};
  // The opening mark of the inline literal ("<TAB!"), empty for none. Its
  // closing mark is the same text turned around ("!TAB>").
  std::string_view literal_mark = {};
  // The literal's body opens with a META block, closed by "!META>", before
  // its data.
  bool literal_meta_first = false;
  // The content type of a file of the ending that the server sends, empty
  // for the server's default.
  std::string_view content_type = {};
  // A second ending of the same content type ("jpeg").
  std::string_view other_ending = {};
  uint8_t uses = 0;
};

// Every format, in the table's order; the formats of the file request come
// first, in the order its refusal names their endings.
std::span<const format> all();
const format& of(id kind);

// The format of a name, or nullptr (names are exact).
const format* find(std::string_view name);
// The format whose inline literal mark opens the text, or nullptr.
const format* literal_at(std::string_view text);
// The closing mark of a literal mark: "!TAB>" for "<TAB!".
std::string closing_mark(std::string_view mark);

// Whether the name ends in "." and the format's ending (ASCII letters
// compared without case).
bool has_ending(std::string_view name, const format& f);
// The format with the use whose ending ends the name; a byte stands before
// the dot. nullptr for none.
const format* ending_of(std::string_view name, use u);

// The content type of a file the server sends: by the name's ending, the
// default for an ending the table does not name.
std::string_view content_type(std::string_view name);
inline constexpr std::string_view default_content_type = "text/html; charset=UTF-8";

}  // namespace Format_names
