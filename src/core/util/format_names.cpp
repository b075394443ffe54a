// The plain facts of every format; see format_names.hpp.
#include "core/util/format_names.hpp"

#include <array>

#include "core/util/base/exn.hpp"

namespace Format_names {

namespace {

// Holds one compile-time table of formats and answers lookups on it by id, by exact name, by the
// mark that opens a text and by file ending. The lookups by text walk the table from the top and
// return the first entry that fits, while the one by id indexes it directly and so relies on the
// order checked at compile time. Returned pointers, references and views point into constant
// static data, so they stay valid while the program runs and need no lock.
constexpr uint8_t program_file = in_programs | in_requests | in_listings;

constexpr std::array<format, count> table{{
    // The formats of the client's file requests, in the order its refusal
    // names them.
    {.kind = id::Velk, .name = "velk", .uses = in_requests | in_listings},
    {.kind = id::Tab, .name = "tab", .literal_mark = "<TAB!", .uses = program_file},
    {.kind = id::Tabh, .name = "tabh", .literal_mark = "<TABH!", .uses = program_file},
    {.kind = id::Ment, .name = "ment", .literal_mark = "<MENT!", .literal_meta_first = true, .uses = program_file},
    {.kind = id::Xml, .name = "xml", .literal_mark = "<XML!", .content_type = "application/xml", .uses = program_file},
    {.kind = id::Csv, .name = "csv", .literal_mark = "<CSV!", .uses = program_file},
    {.kind = id::Hsq, .name = "hsq", .literal_mark = "<HSQ!", .uses = program_file},
    {.kind = id::Hsqh, .name = "hsqh", .literal_mark = "<HSQH!", .uses = program_file},
    {.kind = id::Txt, .name = "txt", .literal_mark = "<TXT!", .uses = program_file},
    {.kind = id::Html, .name = "html", .uses = in_requests},
    {.kind = id::Json, .name = "json", .literal_mark = "<JSON!", .uses = program_file},
    {.kind = id::Jpg, .name = "jpg", .content_type = "image/jpg", .other_ending = "jpeg", .uses = program_file},
    {.kind = id::Tabs, .name = "tabs", .uses = in_requests},
    // The other output forms and literals.
    {.kind = id::Tab2022, .name = "tab2022"},
    // The hierarchical sequence with its first level numbered from 0.
    {.kind = id::Hsq0, .name = "hsq0", .literal_mark = "<!", .uses = in_programs},
    {.kind = id::Hsqh0, .name = "hsqh0", .literal_mark = "<1!", .uses = in_programs},
    // The database endings (placeholders).
    {.kind = id::Rel, .name = "rel", .uses = in_programs | in_listings},
    {.kind = id::Qry, .name = "qry", .uses = in_programs | in_listings},
    // The tables of the registry (ram/), named like files.
    {.kind = id::Ram, .name = "ram", .uses = in_programs},
    {.kind = id::Diagramm, .name = "diagramm"},
    {.kind = id::Ocaml, .name = "ocaml"},
    {.kind = id::Bild, .name = "bild"},
    {.kind = id::Web, .name = "web"},
    {.kind = id::Edit, .name = "edit"},
    // The files of the web client.
    {.kind = id::Js, .name = "js", .content_type = "text/plain"},
    {.kind = id::Css, .name = "css", .content_type = "text/css"},
    {.kind = id::Png, .name = "png", .content_type = "image/png"},
    {.kind = id::Gif, .name = "gif", .content_type = "image/gif"},
}};

// Every entry stands at the place of its id.
constexpr bool in_id_order() {
  // A forgotten entry is caught too: the array has a fixed size, so the places left over at its
  // end get the default kind Tab, which does not match their index.
  for (std::size_t i = 0; i < table.size(); ++i)
    if (static_cast<std::size_t>(table[i].kind) != i) return false;
  return true;
}
static_assert(in_id_order(), "Format_names: the table is in the order of its ids");

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the name ends in "." and the ending, ASCII letters without case.
bool ends_in(std::string_view name, std::string_view ending) {
  // The empty ending must fail here because content_type passes other_ending unchecked, and it is
  // empty for formats without a second one. The size test also keeps the subtraction below from
  // wrapping around.
  if (ending.empty() || name.size() < ending.size() + 1) return false;
  // For "A.TAB" and "tab" this is 5 - 3 - 1 = 1, the place of the dot.
  const std::size_t dot = name.size() - ending.size() - 1;
  if (name[dot] != '.') return false;
  // Only the name's letters are lowered, so an ending in the table must be in lower case to match
  // at all.
  for (std::size_t i = 0; i < ending.size(); ++i)
    if (lower_ascii(name[dot + 1 + i]) != ending[i]) return false;
  return true;
}

}  // namespace

std::span<const format> all() { return table; }

// There is no range check: kind must be one of the named ids.
const format& of(id kind) { return table[static_cast<std::size_t>(kind)]; }

const format* find(std::string_view name) {
  for (const format& f : table)
    if (f.name == name) return &f;
  return nullptr;
}

const format* literal_at(std::string_view text) {
  // The order of entries does not matter here, since each mark ends in its only "!": "<TABH!" does
  // not start with "<TAB!". A text shorter than the mark is no problem, as substr cuts at its end.
  for (const format& f : table)
    if (!f.literal_mark.empty() && text.substr(0, f.literal_mark.size()) == f.literal_mark) return &f;
  return nullptr;
}

std::string closing_mark(std::string_view mark) {
  // Below two bytes the length mark.size() - 2 would wrap around. Exactly two are fine: "<!" gives
  // "!>".
  if (mark.size() < 2) throw Velk::Never("Format_names.closing_mark: no mark");
  return "!" + std::string(mark.substr(1, mark.size() - 2)) + ">";
}

bool has_ending(std::string_view name, const format& f) { return ends_in(name, f.name); }

const format* ending_of(std::string_view name, use u) {
  // The size test asks for a byte before the dot, so ".tab" (4 bytes, not more than 3 + 1) finds
  // nothing while "x.tab" does. other_ending is not looked at: "x.jpeg" has no format here, though
  // content_type knows it.
  for (const format& f : table)
    if ((f.uses & u) != 0 && name.size() > f.name.size() + 1 && ends_in(name, f.name)) return &f;
  return nullptr;
}

std::string_view content_type(std::string_view name) {
  for (const format& f : table)
    if (!f.content_type.empty() && (ends_in(name, f.name) || ends_in(name, f.other_ending))) return f.content_type;
  return default_content_type;
}

}  // namespace Format_names
