// Update: writing a Tabment to a file of the working directory ("save").
//
// The name comes from the program, so it passes the same checks as every
// name a request or a program writes: it stays inside the working
// directory, it is none of the files that steer the server, nothing is
// written while "save_lock.txt" exists, and the file is replaced atomically
// (a failed save leaves the older file as it was). The file is written in
// the form of its ending by the save writer of the table of formats
// (io/formats); every form is written so that it reads back equal, or the
// save fails before anything is written, with a refusal that names the file.
#include <string>

#include "core/tab_oper/names.hpp"
#include "core/util/util.hpp"
#include "core/util/util_files.hpp"
#include "io/formats.hpp"
#include "ram/update_ops.hpp"

namespace Update {

using namespace Types;

namespace {

const char* const wrong_name = "<Update.save_t> Falscher Dateiname";

// The format a program saves under the ending (as written), from the table
// of formats; Fehler for an ending it has no save writer for.
const Formats::format& save_format(const std::string& ext) {
  const Formats::format* f = Formats::find(ext);
  if (f == nullptr || f->save == nullptr) throw Fehler("Dateinamensendung noch nicht implementiert");
  return *f;
}

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

std::string save_text(const Tabment& data, const std::string& ext, const std::string&) {
  return save_format(ext).save(data);
}

Tabment save_t(const Tabment& data, const Tabment& name_operand) {
  const std::string name = Tab_oper::name_of_tbt(name_operand);
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos) throw Fehler("Dateiname muss einen Punkt enthalten");
  const std::string ext = name.substr(dot + 1);
  const Formats::format& format = save_format(ext);
  const std::string file = lower_ascii(name);
  if (!Util::isFileOK(file) || Util::is_control_file(file)) throw Fehler(wrong_name);
  if (Util::locked()) throw Fehler("saving files is disabled on this server");
  const Tabment& saved = data.kind() == tbt_kind::Tag0 ? data.tag_tbt() : data;
  // A large file is written while it is made, in pieces; a refusal then
  // leaves the older file as it was all the same.
  bool failed = false;
  try {
    if (format.save_pieces != nullptr) {
      failed = Util::write_file_atomically(file, [&](const Util::piece_writer& put) { format.save_pieces(saved, put); })
                   .has_value();
    } else {
      failed = Util::write_file_atomically(file, format.save(saved)).has_value();
    }
  } catch (const Velk::Fehler& e) {
    // Every refusal of the form names the file first; its own text names
    // the form and the part or cell it cannot carry.
    throw Fehler("Die Datei " + file + " wird nicht geschrieben: " + e.text());
  }
  if (failed) throw Fehler(wrong_name);
  return Empty_t;
}

}  // namespace Update
