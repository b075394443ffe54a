// The start-up wiring of the units across their layers; see
// startup_wiring.hpp.
#include "startup_wiring.hpp"

#include <string>

#include "core/util/base/exn.hpp"
#include "html/htmlprint.hpp"
#include "io/formats.hpp"
#include "io/jpg/jpg.hpp"
#include "parser/velk_parser.hpp"
#include "ram/update.hpp"
#include "wiki/wiki_keywords.hpp"

namespace Startup {

namespace {

using Types::dtd;
using Types::Tabment;

// The parser's inline table literals, each read by the literal reader of
// its format.
void wire_literals() {
  for (const Formats::format& f : Formats::all())
    if (!f.literal_mark.empty()) Velk_parser::register_literal_reader(f.kind, f.read_literal);
}

void attach_upper_formats() {
  Formats::attach_readers(
      Formats::id::Jpg, [](const std::string& name) { return Jpg::jpg2tbt(name, Jpg::readfile(name)); },
      [](const std::string&, const std::string& content) { return Jpg::jpg2tbt(content); }, Jpg::file_rows);
  // The pages of "html", "bild" and "web" go into the answer row by row.
  Formats::attach_writer(Formats::id::Html, [](Answer::sink& o, int64_t, const std::string& m, const Tabment& t,
                                               const dtd& d, Tabment2table::Unsaveable_notes*) {
    Htmlprint::html_of_tabment(o, m, t, d);
  });
  Formats::attach_writer(Formats::id::Bild, [](Answer::sink& o, int64_t, const std::string& m, const Tabment& t,
                                               const dtd& d, Tabment2table::Unsaveable_notes*) {
    Htmlprint::html_of_tabment(o, m, t, d);
  });
  Formats::attach_writer(Formats::id::Web, [](Answer::sink& o, int64_t, const std::string& m, const Tabment& t,
                                              const dtd& d, Tabment2table::Unsaveable_notes*) {
    Htmlprint::web_of_tabment(o, m, t, d);
  });
  Formats::attach_writer(Formats::id::Edit, [](Answer::sink& o, int64_t, const std::string& m, const Tabment& t,
                                               const dtd& d, Tabment2table::Unsaveable_notes*) {
    o.take(Htmlprint::edit_of_tabment(m, t, d));
  });
}

}  // namespace

void wire() {
  // libxml2 is not touched here: it is loaded, initialised and secured
  // when the first XML is read (io/xml/xml_lib.hpp).
  wire_literals();
  Velk_parser::register_reader(Velk_parser::reader_form::RAM, Update::tab2ram);
  Velk_parser::register_reader(Velk_parser::reader_form::WIKI_OPEN, Wiki::open_keyword);
  Velk_parser::register_reader(Velk_parser::reader_form::WIKI_INIT, Wiki::init_keyword);
  attach_upper_formats();
}

}  // namespace Startup
