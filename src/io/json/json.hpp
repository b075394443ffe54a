// The JSON reader and writer and the output form "json".
//
// Reading: objects become tuples, members tagged values (the member name in
// upper case, made a name that the rules of the table carry where the key
// is none: Json_parser::tag_name_of_key), arrays List collections, scalars
// single values and null the empty Tabment; a document that is an object
// of one member is that member.
// The objects of a list are matched by name: every element gets the
// members of all of them, in the order they are first met, and a member
// that some lack (or hold as null) is an optional part (S1) in every
// element; nested lists take the element scheme found over all of them.
// Keys that give the same name (that differ only in letter case, or in what
// a name cannot hold) fail with a Fehler naming both keys and where they
// meet. A META block at the start (the json form's answer in
// meta mode "both") gives the table back as its rules describe it: sets and
// bags, words and texts, tagged values inside lists, optional parts; a
// text whose JSON does not fit the rules is read as if the block were not
// there (see json_meta.hpp). In the plain
// dialect, the default, a quoted text is typed by its content (a quoted
// decimal number is the order number written, and a text that reads as a
// decimal but is no order number, such as "nan" or "inf", the word
// written); in the typed dialect string
// values carry a mark for text, word or order number, as tbt2json writes
// them with `typed`. A text that is no JSON value, or holds anything after
// its value, fails with a Fehler that names the source, the line and the
// column; nesting deeper than the depth setting fails the same way.
//
// Writing: the Tabment as JSON text with texts escaped as RFC 8259 asks;
// decimals as the shortest JSON number that reads back to the same double
// ("5.0", "-0.0", "1e-07"), a non-finite one a Fehler naming its cell; a
// tag that is no member of an object (a tagged table) is an object of one
// member; a part of a tuple without a name of its own (a value, a tuple or
// a collection without a tag) is the member "#k" of its place k, counted
// from 1, which the reader takes back as that part; an alternative (XML's
// mixed content) is the part it holds. Format tags are not written but format the numbers below them
// (a formatted number that is no JSON number is written as a text).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/types/types.hpp"
#include "io/text/unsaveable.hpp"

namespace Formats {
struct row_request;
}

namespace Json {

// The deepest nesting the reader accepts (levels of the Tabment it builds):
// the positive number in the environment variable VELK_JSON_MAX_DEPTH,
// read once, else 10,000.
inline constexpr int64_t default_max_depth = 10000;
int64_t max_depth();

struct read_options {
  bool typed = false;
  std::string source = "Unspecified Source";
  int64_t max_depth = Json::max_depth();
};

// The Tabment of a JSON text; Empty_t for a text of blanks and line ends.
Types::Tabment json2tbt(std::string_view text, const read_options& o = {});
// The text of a JSON file of the working directory, as it is.
std::string readfile(const std::string& name);
// json2tbt of readfile, the file named as the source of messages.
Types::Tabment file_to_tbt(const std::string& name);
// file_to_tbt with the rows fed to the request (see Formats::row_request)
// as they are read, where the file is an array of flat objects: each
// element an object of the same members in the same order, each a single
// value (no null), none a word in some elements and a text in others
// (which the reading makes all texts). Any other file, or a request
// withdrawn, is read from its text as file_to_tbt reads it, the request
// not used.
Types::Tabment file_rows_to_tbt(const std::string& name, Formats::row_request& request);

// The JSON text of a Tabment; with `typed` texts, words and order numbers
// carry the marks of the typed dialect.
std::string tbt2json(const Types::Tabment& t, bool typed = false);

// The output form "json": by the meta mode, the META block of the
// Tabment's rules (format tags left out) and the JSON text. The dtd the
// dispatcher computed is not used. An answer of alternatives, which its file
// would read back as records of parts that may be absent, is marked as not
// saveable in the meta modes that the client saves: noted in notes where
// there are notes, refused otherwise (Unsaveable_notes).
std::string of_input(const std::string& meta, const Types::Tabment& t, const Types::dtd& d,
                     Tabment2table::Unsaveable_notes* notes = nullptr);

}  // namespace Json
