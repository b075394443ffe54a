// Update: writing a Tabment to a file of the working directory ("save").
//
// The name comes from the program, so it passes the same checks as every
// name a request or a program writes: it stays inside the working
// directory, it is none of the files that steer the server, nothing is
// written while "save_lock.txt" exists, and the file is replaced atomically
// (a failed save leaves the older file as it was). Every form is written so
// that it reads back equal, or the save fails before anything is written.
#include <string>

#include "io/maketbt/maketbt.hpp"
#include "core/tab_oper/names.hpp"
#include "core/types/tab_tree.hpp"
#include "core/scheme/dtd.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/util/util.hpp"
#include "core/util/util_files.hpp"
#include "io/tab_meta.hpp"
#include "io/tabment2table.hpp"
#include "io/tabment2table_ment.hpp"
#include "io/tabment2table_hsq.hpp"
#include "ram/update_ops.hpp"

namespace Update {

using namespace Types;

namespace {

const char* const wrong_name = "<Update.save_t> Falscher Dateiname";

bool is_save_extension(const std::string& ext) {
  return ext == "ment" || ext == "xml" || ext == "hsq" || ext == "tab";
}

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

std::string save_text(const Tabment& data, const std::string& ext, const std::string&) {
  if (!is_save_extension(ext)) throw Fehler("Dateinamensendung noch nicht implementiert");
  if (ext == "ment") return Tabment2table::ment_file_text(data);
  // The declarations name the document's own root element (not the file's
  // base name), so that the file is a valid document.
  if (ext == "xml") return Maketbt::xml_file_text(data);
  const dtd d = Scheme_util::dtd_t(data);
  if (ext == "hsq") {
    Maketbt::refuse_type_names(data, d, "hsq");
    if (Scheme_util::contains_alternate_dtd(d)) throw Fehler("Tabment enthaelt | Symbol");
    if (Scheme_util::recursive_dtd(Tabment2table::without_type_named_values(d))) throw Fehler("Tabment ist rekursiv");
    return Tabment2table::hsq_file_text(false, data);
  }
  // "tab": the table file as the table reader reads it, a META block and the
  // aligned table; refused for what it cannot carry.
  Tabment2table::check_tab_file(data);
  return Tabment2table::tab_of_tabment(false, 100, "both", data, d) + "\n";
}

Tabment save_t(const Tabment& data, const Tabment& name_operand) {
  const std::string name = Tab_oper::name_of_tbt(name_operand);
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos) throw Fehler("Dateiname muss einen Punkt enthalten");
  const std::string base = name.substr(0, dot);
  const std::string ext = name.substr(dot + 1);
  if (!is_save_extension(ext)) throw Fehler("Dateinamensendung noch nicht implementiert");
  const std::string file = lower_ascii(name);
  if (!Util::isFileOK(file) || Util::is_control_file(file)) throw Fehler(wrong_name);
  if (Util::locked()) throw Fehler("saving files is disabled on this server");
  const Tabment& saved = data.kind() == tbt_kind::Tag0 ? data.tag_tbt() : data;
  std::string text;
  try {
    text = save_text(saved, ext, base);
  } catch (const Velk::Fehler& e) {
    // A form's refusal names the part it cannot carry and the cell; the
    // file too. (The texts of the recursive and alternative schemes stay.)
    if (e.text().rfind("Die Form ", 0) == 0)
      throw Fehler("Die Datei " + file + " wird nicht geschrieben: " + e.text());
    throw;
  }
  if (Util::write_file_atomically(file, text)) throw Fehler(wrong_name);
  return Empty_t;
}

}  // namespace Update
