// The one table of table formats: readers by file ending, content text and
// inline literal, writers by output form and of saved files, and the two
// facts the runner needs of a form. See formats.hpp.
#include "io/formats.hpp"

#include <array>

#include "core/scheme/dtd.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "io/xml/maketbt.hpp"
#include "core/tab_oper/colnum.hpp"
#include "core/tab_oper/tuples.hpp"
#include "core/util/base/exn.hpp"
#include "core/util/fast_ways.hpp"
#include "core/util/read_failure.hpp"
#include "core/util/trace.hpp"
#include "io/json/json.hpp"
#include "io/csv/ocsv.hpp"
#include "io/tab/tab.hpp"
#include "io/tab/tab2tbt.hpp"
#include "io/text/tab_meta.hpp"
#include "io/tab/tabment2table.hpp"
#include "io/csv/tabment2table_csv.hpp"
#include "io/hsq/tabment2table_hsq.hpp"
#include "io/xml/tabment2table_ment.hpp"
#include "io/text/tree_text.hpp"

namespace Formats {

using Types::dtd;
using Types::Tabment;

namespace {

// Every inline literal's result has its tag names brought to upper case, as
// those of the same table read from a file have.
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

// The saved hierarchical sequence: refused for what its lines cannot carry.
void hsq_refusals(const Tabment& t) {
  const dtd d = Scheme_util::dtd_t(t);
  Maketbt::refuse_type_names(t, d, "hsq");
  Tabment2table::refuse_alternatives(d, "hsq");
  if (Scheme_util::recursive_dtd(Tabment2table::without_type_named_values(d))) throw Velk::Fehler("Tabment ist rekursiv");
}
std::string hsq_save(const Tabment& t) {
  hsq_refusals(t);
  return Tabment2table::hsq_file_text(false, t);
}
void hsq_save_pieces(const Tabment& t, const std::function<void(std::string_view)>& put) {
  hsq_refusals(t);
  Tabment2table::hsq_file_write(false, t, put);
}

// The saved table file as the table reader reads it, a META block and the
// aligned table; refused for what it cannot carry.
std::string tab_save(const Tabment& t) {
  Tabment2table::check_tab_file(t);
  return Tabment2table::tab_of_tabment(false, 100, "both", t, Scheme_util::dtd_t(t)) + "\n";
}

// The slots of the units above this one until the start-up attaches them.
Tabment unattached_file(const std::string&) { throw Velk::Never("Formats: reader not attached"); }
Tabment unattached_content(const std::string&, const std::string&) {
  throw Velk::Never("Formats: reader not attached");
}
void unattached_writer(Answer::sink&, int64_t, const std::string&, const Tabment&, const dtd&,
                       Tabment2table::Unsaveable_notes*) {
  throw Velk::Never("Formats: writer not attached");
}

// The table with the names and literal marks of Format_names filled in; its
// entries stand in the order of their ids.
template <std::size_t N>
std::array<format, N> with_names(std::array<format, N> t) {
  for (std::size_t i = 0; i < N; ++i) {
    const Format_names::format& n = Format_names::of(t[i].kind);
    if (static_cast<std::size_t>(t[i].kind) != i) throw Velk::Never("Formats: the table is out of order");
    t[i].name = n.name;
    t[i].literal_mark = n.literal_mark;
  }
  return t;
}

std::array<format, Format_names::count> table = with_names<Format_names::count>({{
    // Programs of the language: no reader, no writer.
    {.kind = id::Velk},
    {.kind = id::Tab,
     .read_file = [](const std::string& n) { return Tab2tbt::tab2tbt_t(n, "", false); },
     .read_content = [](const std::string&, const std::string& c) { return Tab2tbt::tab2tbt_t("", c, false); },
     // The comma texts under RGB and TUP tags become tuples, once the tag
     // names are in upper case.
     .read_literal = [](const std::string& b) { return Tab_oper::csv2tup_t(upper(Tab2tbt::tab2tbt_t("", b, false))); },
     .write = [](Answer::sink& o, int64_t w, const std::string& m, const Tabment& t,
                 const dtd& d, Tabment2table::Unsaveable_notes* n) {
                   o.take(Tabment2table::tab_of_tabment(false, w, m, t, d, n));
                 },
     .save = tab_save,
     .keeps_tuples = true,
     .files_keep_kinds = true,
     .read_rows = [](const std::string& n, row_request& r) { return Tab2tbt::tab2tbt_t(n, "", false, &r); },
     .rules_alone = true},
    {.kind = id::Tabh,
     .read_file = [](const std::string& n) { return Tab2tbt::tab2tbt_t(n, "", true); },
     .read_content = [](const std::string&, const std::string& c) { return Tab2tbt::tab2tbt_t("", c, true); },
     .read_literal = [](const std::string& b) { return upper(Tab2tbt::tab2tbt_t("", b, true)); },
     .write = [](Answer::sink& o, int64_t w, const std::string& m, const Tabment& t,
                 const dtd& d, Tabment2table::Unsaveable_notes* n) {
                   o.take(Tabment2table::tab_of_tabment(true, w, m, t, d, n));
                 },
     .keeps_tuples = true,
     .files_keep_kinds = true,
     .read_rows = [](const std::string& n, row_request& r) { return Tab2tbt::tab2tbt_t(n, "", true, &r); },
     .rules_alone = true},
    {.kind = id::Ment,
     .read_file = [](const std::string& n) { return Maketbt::tabment_of_ment(n); },
     .read_content = [](const std::string&, const std::string& c) { return Maketbt::mentstring2tbt(c); },
     .read_literal = [](const std::string& b) { return upper(Maketbt::mentstring2tbt(b)); },
     .write = [](Answer::sink& o, int64_t, const std::string& m, const Tabment& t,
                 const dtd& d, Tabment2table::Unsaveable_notes*) { o.take(Tabment2table::ment_of_tabment(m, t, d)); },
     .save = [](const Tabment& t) { return Tabment2table::ment_file_text(t); },
     .keeps_tuples = true,
     .files_keep_kinds = true,
     .rules_alone = true},
    {.kind = id::Xml,
     .read_file = [](const std::string& n) { return Maketbt::tabment_of_xml(n); },
     .read_content = [](const std::string&, const std::string& c) { return Maketbt::xmlstring2tbt(c); },
     .read_literal = [](const std::string& b) { return upper(Maketbt::xmlstring2tbt(b)); },
     .write = [](Answer::sink& o, int64_t, const std::string& m, const Tabment& t,
                 const dtd&, Tabment2table::Unsaveable_notes*) { Maketbt::xml_of_tabment_to(o, m, t); },
     // The declarations name the document's own root element (not the
     // file's base name), so that the file is a valid document.
     .save = [](const Tabment& t) { return Maketbt::xml_file_text(t); },
     .keeps_tuples = true,
     .rules_alone = true},
    {.kind = id::Csv,
     .read_file = [](const std::string& n) { return Ocsv::tabment_of_csv(n); },
     .read_content = [](const std::string&, const std::string& c) { return Ocsv::tabment_of_csv1(c); },
     .read_literal = [](const std::string& b) { return upper(Ocsv::tabment_of_csv1(b)); },
     .write = [](Answer::sink& o, int64_t, const std::string& m, const Tabment& t,
                 const dtd& d, Tabment2table::Unsaveable_notes* n) {
                   o.take(Tabment2table::tabment2csv(m, t, d, n));
                 },
     .keeps_tuples = true,
     .read_rows = [](const std::string& n, row_request& r) {
       return Read_failure::at(n, 0, "", [&] {
         return Fast_ways::on(Fast_ways::way::csv_fed_rows) ? Ocsv::tabment_of_csv_rows(n, r) : Ocsv::tabment_of_csv(n);
       });
     },
     .rules_alone = true},
    {.kind = id::Hsq,
     .read_file = [](const std::string& n) { return Tab2tbt::hsqfile2tbt(false, n, "", false); },
     .read_content = [](const std::string& n,
                        const std::string& c) { return Tab2tbt::hsqfile2tbt(true, n, c, false); },
     .read_literal = [](const std::string& b) { return upper(Tab2tbt::hsqfile2tbt(false, "", b, false)); },
     .write = [](Answer::sink& o, int64_t w, const std::string& m, const Tabment& t,
                 const dtd& d, Tabment2table::Unsaveable_notes* n) {
                   o.take(Tabment2table::tabment2hsq(false, w, m, t, d, n));
                 },
     .save = hsq_save,
     .save_pieces = hsq_save_pieces,
     .keeps_tuples = true,
     .files_keep_kinds = true,
     .read_rows = [](const std::string& n, row_request& r) { return Tab2tbt::hsqfile2tbt(false, n, "", false, &r); },
     .rules_alone = true},
    {.kind = id::Hsqh,
     .read_file = [](const std::string& n) { return Tab2tbt::hsqfile2tbt(false, n, "", true); },
     .read_content = [](const std::string& n,
                        const std::string& c) { return Tab2tbt::hsqfile2tbt(true, n, c, true); },
     .read_literal = [](const std::string& b) { return upper(Tab2tbt::hsqfile2tbt(false, "", b, true)); },
     .write = [](Answer::sink& o, int64_t w, const std::string& m, const Tabment& t,
                 const dtd& d, Tabment2table::Unsaveable_notes* n) {
                   o.take(Tabment2table::tabment2hsq(true, w, m, t, d, n));
                 },
     .keeps_tuples = true,
     .files_keep_kinds = true,
     .read_rows = [](const std::string& n, row_request& r) { return Tab2tbt::hsqfile2tbt(false, n, "", true, &r); },
     .rules_alone = true},
    {.kind = id::Txt,
     .read_file = [](const std::string& n) { return Tab2tbt::txt2tbt(n, ""); },
     .read_content = [](const std::string&, const std::string& c) { return Tab2tbt::txt2tbt("", c); },
     .read_literal = [](const std::string& b) { return upper(Tab2tbt::txt2tbt("", b)); }},
    // The HTML forms: the writers are attached at start-up.
    {.kind = id::Html,
     .write = unattached_writer,
     .keeps_tuples = true,
     .needs_rules = true},
    {.kind = id::Json,
     .read_file = [](const std::string& n) { return Json::file_to_tbt(n); },
     // A content read as a file names the file in its failures.
     .read_content = [](const std::string& n, const std::string& c) {
       return n.empty() ? Json::json2tbt(c) : Json::json2tbt(c, {.source = n});
     },
     .read_literal = [](const std::string& b) { return upper(Json::json2tbt(b)); },
     .write = [](Answer::sink& o, int64_t, const std::string& m, const Tabment& t,
                 const dtd& d, Tabment2table::Unsaveable_notes* n) { o.take(Json::of_input(m, t, d, n)); },
     .keeps_tuples = true,
     .needs_rules = true,
     .read_rows = [](const std::string& n, row_request& r) {
       return Read_failure::at(n, 0, "", [&] {
         return Fast_ways::on(Fast_ways::way::json_fed_rows) ? Json::file_rows_to_tbt(n, r) : Json::file_to_tbt(n);
       });
     },
     .rules_alone = true},
    // Pictures: the decoder is attached at start-up.
    {.kind = id::Jpg,
     .read_file = unattached_file,
     .read_content = unattached_content},
    // Files of the web client's tables: no reader, no writer.
    {.kind = id::Tabs},
    {.kind = id::Tab2022,
     .write = [](Answer::sink& o, int64_t, const std::string& m, const Tabment& t,
                 const dtd&, Tabment2table::Unsaveable_notes*) { o.take(Tab::tab_fullstring_of_tbt(m, t)); },
     .rules_alone = true},
    // The two literals of the hierarchical sequence with its first level
    // numbered from 0; no file reader and no output form.
    {.kind = id::Hsq0,
     .read_literal = [](const std::string& b) { return upper(Tab2tbt::hsqfile2tbt(false, "0", b, false)); }},
    {.kind = id::Hsqh0,
     .read_literal = [](const std::string& b) { return upper(Tab2tbt::hsqfile2tbt(false, "0", b, true)); }},
    {.kind = id::Rel,
     .read_file = rel_placeholder,
     .read_content = [](const std::string&, const std::string&) -> Tabment {
       throw Velk::Fehler("<load_file_by_content> Doesn't support .rel-Files.");
     }},
    {.kind = id::Qry,
     .read_file = qry_placeholder,
     .read_content = [](const std::string& n, const std::string&) { return qry_placeholder(n); }},
    // The registry's tables are read by the parser's start-up wiring (ram/).
    {.kind = id::Ram},
    {.kind = id::Diagramm,
     .write = [](Answer::sink& o, int64_t, const std::string&, const Tabment& t, const dtd& d,
                 Tabment2table::Unsaveable_notes*) { o.take(Tabment2table::tabment2diagrdata(t, d)); }},
    {.kind = id::Ocaml,
     .write = [](Answer::sink& o, int64_t, const std::string& m, const Tabment& t,
                 const dtd& d, Tabment2table::Unsaveable_notes*) { o.take(Tree_text::of_input(m, t, d)); },
     .needs_rules = true,
     .rules_alone = true},
    {.kind = id::Bild,
     .write = unattached_writer,
     .keeps_tuples = true,
     .needs_rules = true},
    {.kind = id::Web, .write = unattached_writer, .needs_rules = true,
     .rules_alone = true},
    {.kind = id::Edit, .write = unattached_writer, .needs_rules = true},
    // The files of the web client that the server sends.
    {.kind = id::Js},
    {.kind = id::Css},
    {.kind = id::Png},
    {.kind = id::Gif},
}});

}  // namespace

std::span<const format> all() { return table; }

const format& of(id kind) { return table[static_cast<std::size_t>(kind)]; }

const format* find(std::string_view name) {
  const Format_names::format* n = Format_names::find(name);
  return n == nullptr ? nullptr : &Formats::of(n->kind);
}

const format* find_literal(std::string_view mark) {
  if (mark.empty()) return nullptr;
  for (const format& f : table)
    if (f.literal_mark == mark) return &f;
  return nullptr;
}

namespace {

// Rows of single values under tags that only group them hold no tuple
// under a tag: when their contents also keep their form, tup2csv_t would
// give them back as they are, after a walk over every row.
bool without_tuples_under_tags(const Tabment& t) {
  if (!Fast_ways::on(Fast_ways::way::rgb_tuples)) return false;
  const Tabment* rows = Tabment2table::value_rows_under_tags(t);
  return rows != nullptr && Tabment2table::contents_keep_form(rows->coll_sym(), rows->coll_contents());
}

}  // namespace

Tabment answer_tabment(const format* f, const Tabment& result) {
  if ((f != nullptr && f->keeps_tuples) || without_tuples_under_tags(result)) return result;
  return Tab_oper::tup2csv_t(result);
}

void write_answer(Answer::sink& out, const format& f, int64_t width, const std::string& meta, const Tabment& t,
                  std::string* not_saveable) {
  // The table texts note what would not read back as a file instead of
  // refusing the answer. The rules of the whole result, a walk over every
  // row, are derived only for the forms whose writers take them.
  Tabment2table::Unsaveable_notes notes;
  f.write(out, width, meta, t, f.needs_rules ? Scheme_util::dtd_t(t) : dtd{}, &notes);
  if (not_saveable != nullptr) *not_saveable = notes.reason();
}

void attach_readers(id kind, file_reader read_file, content_reader read_content, row_reader read_rows) {
  format& f = table[static_cast<std::size_t>(kind)];
  f.read_file = read_file;
  f.read_content = read_content;
  f.read_rows = read_rows;
}

void attach_writer(id kind, writer write) { table[static_cast<std::size_t>(kind)].write = write; }

}  // namespace Formats
