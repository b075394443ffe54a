// Expression engine: loading table files by the end of their name. The
// readers belong to the import units; this file only picks one and calls
// it the way that reader expects for a named file or for a content text.
#include <string>

#include "core/maketbt/maketbt.hpp"
#include "core/util/raisers.hpp"
#include "core/util/trace.hpp"
#include "core/util/util.hpp"
#include "expression/expression.hpp"
#include "expression/expression_load.hpp"
#include "expression/expression_unbuilt.hpp"
#include "io/json.hpp"
#include "io/ocsv.hpp"
#include "io/jpg/jpg.hpp"
#include "io/tab2tbt.hpp"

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

// The placeholders of the database endings: a warning and nothing read.
// The console line goes through the trace queue: it never blocks a run.
Tabment rel_placeholder() {
  Trace::err("[WARNING] Tabment conversion from .rel-file not supported in vDB version. "
             "Returning Empty_t instead.");
  return Types::Empty_t;
}
Tabment qry_placeholder() {
  Trace::err("[WARNING] Tabment conversion from .qry-file not supported in vDB version. "
             "Returning Empty_t instead.");
  return Types::Empty_t;
}

// A file name from a program must stay inside the working directory.
void check_name(const std::string& name) {
  if (Util::isFileOK(name)) return;
  std::string shown;
  for (const char c : name) shown += c == '\0' ? '?' : c;
  throw Velk::Fehler("<load_file_by_name>{expression} file name not allowed: " + shown);
}

}  // namespace

reader_kind reader_of(const std::string& name, const std::string& entry) {
  const std::string e3 = last_chars(name, 3);
  if (e3 == "tab") return reader_kind::Tab;
  if (e3 == "hsq") return reader_kind::Hsq;
  if (e3 == "txt") return reader_kind::Txt;
  if (e3 == "csv") return reader_kind::Csv;
  if (e3 == "xml") return reader_kind::Xml;
  if (e3 == "jpg") return reader_kind::Jpg;
  if (e3 == "rel") return reader_kind::Rel;
  if (e3 == "qry") return reader_kind::Qry;
  const std::string e4 = last_chars(name, 4);
  if (e4 == "tabh") return reader_kind::Tabh;
  if (e4 == "hsqh") return reader_kind::Hsqh;
  if (e4 == "json") return reader_kind::Json;
  if (e4 == "ment") return reader_kind::Ment;
  throw Velk::Fehler("<" + entry + ">{expression} unknown file extension: " + e4);
}

Tabment load_file_by_name(const std::string& name) {
  check_name(name);
  switch (reader_of(name, "load_file_by_name")) {
    case reader_kind::Tab: return Tab2tbt::tab2tbt_t(name, "", false);
    case reader_kind::Tabh: return Tab2tbt::tab2tbt_t(name, "", true);
    case reader_kind::Hsq: return Tab2tbt::hsqfile2tbt(false, name, "", false);
    case reader_kind::Hsqh: return Tab2tbt::hsqfile2tbt(false, name, "", true);
    case reader_kind::Txt: return Tab2tbt::txt2tbt(name, "");
    case reader_kind::Csv: return Ocsv::tabment_of_csv(name);
    case reader_kind::Xml: return Maketbt::tabment_of_xml(name);
    case reader_kind::Ment: return Maketbt::tabment_of_ment(name);
    case reader_kind::Json: return Json::file_to_tbt(name);
    case reader_kind::Jpg: return Jpg::jpg2tbt(name, Jpg::readfile(name));
    case reader_kind::Rel: return rel_placeholder();
    case reader_kind::Qry: return qry_placeholder();
  }
  throw Velk::Never("Expression: file reader outside its table");
}

Tabment load_file_by_content(const std::string& name, const std::string& content) {
  switch (reader_of(name, "load_file_by_content")) {
    case reader_kind::Tab: return Tab2tbt::tab2tbt_t("", content, false);
    case reader_kind::Tabh: return Tab2tbt::tab2tbt_t("", content, true);
    case reader_kind::Hsq: return Tab2tbt::hsqfile2tbt(true, name, content, false);
    case reader_kind::Hsqh: return Tab2tbt::hsqfile2tbt(true, name, content, true);
    case reader_kind::Txt: return Tab2tbt::txt2tbt("", content);
    case reader_kind::Csv: return Ocsv::tabment_of_csv1(content);
    case reader_kind::Xml: return Maketbt::xmlstring2tbt(content);
    case reader_kind::Ment: return Maketbt::mentstring2tbt(content);
    case reader_kind::Json: return Json::json2tbt(content);
    case reader_kind::Jpg: return Jpg::jpg2tbt(content);
    case reader_kind::Rel:
      throw Velk::Fehler("<load_file_by_content> Doesn't support .rel-Files.");
    case reader_kind::Qry: return qry_placeholder();
  }
  throw Velk::Never("Expression: file reader outside its table");
}

}  // namespace Expression
