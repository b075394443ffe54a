// The one table of table formats: readers by file ending, content text and
// inline literal, writers by output form, and the two facts the runner
// needs of a form. See formats.hpp.
#include "io/formats.hpp"

#include <array>

#include "io/maketbt/maketbt.hpp"
#include "core/tab_oper/colnum.hpp"
#include "core/tab_oper/tuples.hpp"
#include "core/util/base/exn.hpp"
#include "core/util/trace.hpp"
#include "io/json.hpp"
#include "io/ocsv.hpp"
#include "io/tab.hpp"
#include "io/tab2tbt.hpp"
#include "io/tabment2table.hpp"
#include "io/tabment2table_csv.hpp"
#include "io/tabment2table_hsq.hpp"
#include "io/tabment2table_ment.hpp"
#include "io/tree_text.hpp"

namespace Formats {

using Types::dtd;
using Types::Tabment;

namespace {

// Every inline literal's result has its tag names brought to upper case.
Tabment upper(const Tabment& t) { return Tab_oper::rebuild_uppercase_tags(t); }

// The placeholders of the database endings: a warning and nothing read.
// The console line goes through the trace queue: it never blocks a run.
Tabment rel_placeholder(const std::string&) {
  Trace::err("[WARNING] Tabment conversion from .rel-file not supported in vDB version. "
             "Returning Empty_t instead.");
  return Types::Empty_t;
}
Tabment qry_placeholder(const std::string&) {
  Trace::err("[WARNING] Tabment conversion from .qry-file not supported in vDB version. "
             "Returning Empty_t instead.");
  return Types::Empty_t;
}

// The slots of the units above this one until the start-up attaches them.
Tabment unattached_file(const std::string&) { throw Velk::Never("Formats: reader not attached"); }
Tabment unattached_content(const std::string&, const std::string&) {
  throw Velk::Never("Formats: reader not attached");
}
std::string unattached_writer(int64_t, const std::string&, const Tabment&, const dtd&) {
  throw Velk::Never("Formats: writer not attached");
}

std::array<format, 21> table{{
    {.kind = id::Tab,
     .name = "tab",
     .literal_mark = "<TAB!",
     .read_file = [](const std::string& n) { return Tab2tbt::tab2tbt_t(n, "", false); },
     .read_content = [](const std::string&, const std::string& c) { return Tab2tbt::tab2tbt_t("", c, false); },
     .read_literal = [](const std::string& b) { return Tab_oper::csv2tup_t(upper(Tab2tbt::tab2tbt_t("", b, false))); },
     .write = [](int64_t w, const std::string& m, const Tabment& t,
                 const dtd& d) { return Tabment2table::tab_of_tabment(false, w, m, t, d); },
     .keeps_tuples = true},
    {.kind = id::Tabh,
     .name = "tabh",
     .literal_mark = "<TABH!",
     .read_file = [](const std::string& n) { return Tab2tbt::tab2tbt_t(n, "", true); },
     .read_content = [](const std::string&, const std::string& c) { return Tab2tbt::tab2tbt_t("", c, true); },
     .read_literal = [](const std::string& b) { return upper(Tab2tbt::tab2tbt_t("", b, true)); },
     .write = [](int64_t w, const std::string& m, const Tabment& t,
                 const dtd& d) { return Tabment2table::tab_of_tabment(true, w, m, t, d); },
     .keeps_tuples = true},
    {.kind = id::Tab2022,
     .name = "tab2022",
     .write = [](int64_t, const std::string& m, const Tabment& t,
                 const dtd&) { return Tab::tab_fullstring_of_tbt(m, t); }},
    {.kind = id::Hsq,
     .name = "hsq",
     .literal_mark = "<HSQ!",
     .read_file = [](const std::string& n) { return Tab2tbt::hsqfile2tbt(false, n, "", false); },
     .read_content = [](const std::string& n,
                        const std::string& c) { return Tab2tbt::hsqfile2tbt(true, n, c, false); },
     .read_literal = [](const std::string& b) { return upper(Tab2tbt::hsqfile2tbt(false, "", b, false)); },
     .write = [](int64_t w, const std::string& m, const Tabment& t,
                 const dtd& d) { return Tabment2table::tabment2hsq(false, w, m, t, d); },
     .keeps_tuples = true},
    {.kind = id::Hsqh,
     .name = "hsqh",
     .literal_mark = "<HSQH!",
     .read_file = [](const std::string& n) { return Tab2tbt::hsqfile2tbt(false, n, "", true); },
     .read_content = [](const std::string& n,
                        const std::string& c) { return Tab2tbt::hsqfile2tbt(true, n, c, true); },
     .read_literal = [](const std::string& b) { return upper(Tab2tbt::hsqfile2tbt(false, "", b, true)); },
     .write = [](int64_t w, const std::string& m, const Tabment& t,
                 const dtd& d) { return Tabment2table::tabment2hsq(true, w, m, t, d); },
     .keeps_tuples = true},
    // The two literals of the hierarchical sequence with its first level
    // numbered from 0; no file ending and no output form.
    {.kind = id::Hsq0,
     .name = "hsq0",
     .literal_mark = "<!",
     .read_literal = [](const std::string& b) { return upper(Tab2tbt::hsqfile2tbt(false, "0", b, false)); }},
    {.kind = id::Hsqh0,
     .name = "hsqh0",
     .literal_mark = "<1!",
     .read_literal = [](const std::string& b) { return upper(Tab2tbt::hsqfile2tbt(false, "0", b, true)); }},
    {.kind = id::Txt,
     .name = "txt",
     .literal_mark = "<TXT!",
     .read_file = [](const std::string& n) { return Tab2tbt::txt2tbt(n, ""); },
     .read_content = [](const std::string&, const std::string& c) { return Tab2tbt::txt2tbt("", c); },
     .read_literal = [](const std::string& b) { return upper(Tab2tbt::txt2tbt("", b)); }},
    {.kind = id::Csv,
     .name = "csv",
     .literal_mark = "<CSV!",
     .read_file = [](const std::string& n) { return Ocsv::tabment_of_csv(n); },
     .read_content = [](const std::string&, const std::string& c) { return Ocsv::tabment_of_csv1(c); },
     .read_literal = [](const std::string& b) { return upper(Ocsv::tabment_of_csv1(b)); },
     .write = [](int64_t, const std::string& m, const Tabment& t,
                 const dtd& d) { return Tabment2table::tabment2csv(m, t, d); }},
    {.kind = id::Xml,
     .name = "xml",
     .literal_mark = "<XML!",
     .read_file = [](const std::string& n) { return Maketbt::tabment_of_xml(n); },
     .read_content = [](const std::string&, const std::string& c) { return Maketbt::xmlstring2tbt(c); },
     .read_literal = [](const std::string& b) { return Maketbt::xmlstring2tbt(b); },
     .write = [](int64_t, const std::string& m, const Tabment& t,
                 const dtd&) { return Maketbt::xml_of_tabment(m, t); }},
    {.kind = id::Ment,
     .name = "ment",
     .literal_mark = "<MENT!",
     .read_file = [](const std::string& n) { return Maketbt::tabment_of_ment(n); },
     .read_content = [](const std::string&, const std::string& c) { return Maketbt::mentstring2tbt(c); },
     .read_literal = [](const std::string& b) { return Maketbt::mentstring2tbt(b); },
     .write = [](int64_t, const std::string& m, const Tabment& t,
                 const dtd& d) { return Tabment2table::ment_of_tabment(m, t, d); }},
    {.kind = id::Json,
     .name = "json",
     .literal_mark = "<JSON!",
     .read_file = [](const std::string& n) { return Json::file_to_tbt(n); },
     .read_content = [](const std::string&, const std::string& c) { return Json::json2tbt(c); },
     .read_literal = [](const std::string& b) { return upper(Json::json2tbt(b)); },
     .write = [](int64_t, const std::string& m, const Tabment& t,
                 const dtd& d) { return Json::of_input(m, t, d); },
     .needs_rules = true},
    // Pictures: the decoder is attached at start-up.
    {.kind = id::Jpg,
     .name = "jpg",
     .read_file = unattached_file,
     .read_content = unattached_content},
    {.kind = id::Rel,
     .name = "rel",
     .read_file = rel_placeholder,
     .read_content = [](const std::string&, const std::string&) -> Tabment {
       throw Velk::Fehler("<load_file_by_content> Doesn't support .rel-Files.");
     }},
    {.kind = id::Qry,
     .name = "qry",
     .read_file = qry_placeholder,
     .read_content = [](const std::string& n, const std::string&) { return qry_placeholder(n); }},
    {.kind = id::Diagramm,
     .name = "diagramm",
     .write = [](int64_t, const std::string&, const Tabment& t,
                 const dtd& d) { return Tabment2table::tabment2diagrdata(t, d); }},
    {.kind = id::Ocaml,
     .name = "ocaml",
     .write = [](int64_t, const std::string& m, const Tabment& t,
                 const dtd& d) { return Tree_text::of_input(m, t, d); },
     .needs_rules = true},
    // The HTML forms: the writers are attached at start-up.
    {.kind = id::Html,
     .name = "html",
     .write = unattached_writer,
     .keeps_tuples = true,
     .needs_rules = true},
    {.kind = id::Bild,
     .name = "bild",
     .write = unattached_writer,
     .keeps_tuples = true,
     .needs_rules = true},
    {.kind = id::Web, .name = "web", .write = unattached_writer, .needs_rules = true},
    {.kind = id::Edit, .name = "edit", .write = unattached_writer, .needs_rules = true},
}};

format& entry(std::string_view name) {
  for (format& f : table)
    if (f.name == name) return f;
  throw Velk::Never("Formats: no format " + std::string(name));
}

}  // namespace

std::span<const format> all() { return table; }

const format* find(std::string_view name) {
  for (const format& f : table)
    if (f.name == name) return &f;
  return nullptr;
}

const format* find_literal(std::string_view mark) {
  if (mark.empty()) return nullptr;
  for (const format& f : table)
    if (f.literal_mark == mark) return &f;
  return nullptr;
}

void attach_readers(std::string_view name, file_reader read_file, content_reader read_content) {
  format& f = entry(name);
  f.read_file = read_file;
  f.read_content = read_content;
}

void attach_writer(std::string_view name, writer write) { entry(name).write = write; }

}  // namespace Formats
