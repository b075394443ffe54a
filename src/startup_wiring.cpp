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

// The parser's inline table literals, each read by the format whose
// literal opens with the same mark.
void wire_literals() {
  using Velk_parser::reader_form;
  for (const reader_form f : {reader_form::TAB, reader_form::TABH, reader_form::HSQ, reader_form::HSQH,
                              reader_form::HSQ0, reader_form::HSQH0, reader_form::XML, reader_form::MENT,
                              reader_form::JSON, reader_form::CSV, reader_form::TXT}) {
    const std::string mark = Velk_parser::reader_form_name(f);
    const Formats::format* format = Formats::find_literal(mark);
    if (format == nullptr || format->read_literal == nullptr)
      throw Velk::Never("Startup: no reader of the literal " + mark);
    Velk_parser::register_reader(f, format->read_literal);
  }
}

void attach_upper_formats() {
  Formats::attach_readers(
      "jpg", [](const std::string& name) { return Jpg::jpg2tbt(name, Jpg::readfile(name)); },
      [](const std::string&, const std::string& content) { return Jpg::jpg2tbt(content); });
  Formats::attach_writer("html", [](int64_t, const std::string& m, const Tabment& t, const dtd& d) {
    return Htmlprint::html_of_tabment(m, t, d);
  });
  Formats::attach_writer("bild", [](int64_t, const std::string& m, const Tabment& t, const dtd& d) {
    return Htmlprint::html_of_tabment(m, t, d);
  });
  Formats::attach_writer("web", [](int64_t, const std::string& m, const Tabment& t, const dtd& d) {
    return Htmlprint::web_of_tabment(m, t, d);
  });
  Formats::attach_writer("edit", [](int64_t, const std::string& m, const Tabment& t, const dtd& d) {
    return Htmlprint::edit_of_tabment(m, t, d);
  });
}

}  // namespace

void wire() {
  // libxml2 is not touched here: it is loaded, initialised and secured
  // when the first XML is read (io/maketbt/xml_lib.hpp).
  wire_literals();
  Velk_parser::register_reader(Velk_parser::reader_form::RAM, Update::tab2ram);
  Velk_parser::register_reader(Velk_parser::reader_form::WIKI_OPEN, Wiki::open_keyword);
  Velk_parser::register_reader(Velk_parser::reader_form::WIKI_INIT, Wiki::init_keyword);
  attach_upper_formats();
}

}  // namespace Startup
