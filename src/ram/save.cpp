// Update: writing a Tabment to a file of the working directory ("save").
//
// The name comes from the program, so it passes the same checks as every
// name a request or a program writes: it stays inside the working
// directory, it is none of the files that steer the server, nothing is
// written while "save_lock.txt" exists, and the file is replaced atomically
// (a failed save leaves the older file as it was). The file is written in
// the form of its ending by the save writer of the table of formats
// (io/formats). Every form is written so that it reads back equal, or the
// save fails before anything is written: the writers refuse what their
// form cannot carry, and the text written is then read back by the reader
// of its form and compared with the table (Read_back), so that a text no
// writer refused but its reader takes otherwise is refused as well. Every
// refusal names the file and its cause.
#include <string>

#include "core/tab_oper/names.hpp"
#include "core/util/run_limits.hpp"
#include "core/util/util.hpp"
#include "core/util/util_files.hpp"
#include "io/formats.hpp"
#include "io/read_back.hpp"
#include "ram/update_ops.hpp"

namespace Update {

using namespace Types;

namespace {

const char* const wrong_name = "<Update.save_t> Falscher Dateiname";

// The refusal of a save, naming the file first.
[[noreturn]] void refuse(const std::string& file, const std::string& why) {
  std::string shown = file;
  for (char& c : shown)
    if (c == '\0') c = '?';
  throw Fehler("Die Datei " + shown + " wird nicht geschrieben: " + why);
}

// The endings that a program saves under, for the refusal of another one.
std::string save_endings() {
  std::string s;
  for (const Formats::format& f : Formats::all())
    if (f.save != nullptr) s += (s.empty() ? "." : ", .") + std::string(f.name);
  return s;
}

// The format a program saves under the ending (as written); a refusal
// naming the file for an ending it has no save writer for.
const Formats::format& save_format(const std::string& file, const std::string& ext) {
  const Formats::format* f = Formats::find(ext);
  if (f == nullptr || f->save == nullptr)
    refuse(file, "Dateinamensendung noch nicht implementiert: die Endung \"" + ext + "\" ist keine, unter der save "
                 "schreibt (" + save_endings() + ", in kleinen Buchstaben)");
  return *f;
}

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A reading takes some times the size of its text (the text, the cells,
// the table): the text is read back where the run has room for that.
constexpr int64_t read_back_bytes_per_byte = 16;

bool room_to_read_back(size_t text_bytes) {
  const std::optional<int64_t> room = Run_limits::room_left();
  return !room || *room / read_back_bytes_per_byte >= static_cast<int64_t>(text_bytes);
}

// The text written read back by its reader and compared with the table:
// a Fehler saying what differs, unless it reads back equal.
void check_read_back(const Formats::format& f, const std::string& file, const std::string& text, const Tabment& t) {
  if (!room_to_read_back(text.size())) return;
  if (const std::optional<std::string> why = Read_back::refusal(f, file, text, t)) throw Fehler(*why);
}

}  // namespace

std::string save_text(const Tabment& data, const std::string& ext, const std::string& base) {
  const std::string file = base + "." + ext;
  const Formats::format& f = save_format(file, ext);
  std::string text = f.save(data);
  check_read_back(f, file, text, data);
  return text;
}

Tabment save_t(const Tabment& data, const Tabment& name_operand) {
  const std::string name = Tab_oper::name_of_tbt(name_operand);
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos) throw Fehler("Dateiname muss einen Punkt enthalten");
  const std::string ext = name.substr(dot + 1);
  const std::string file = lower_ascii(name);
  const Formats::format& format = save_format(file, ext);
  if (!Util::isFileOK(file))
    refuse(file, std::string(wrong_name) + ": der Name nennt keine Datei im Arbeitsverzeichnis (er beginnt mit \"/\", "
                                           "\"./\" oder einem Laufwerk, oder er enthaelt \"..\", \"\\\" oder NUL)");
  if (Util::is_control_file(file))
    refuse(file, std::string(wrong_name) + ": die Datei steuert den Server und wird nie von einem Programm geschrieben");
  if (Util::locked()) throw Fehler("saving files is disabled on this server");
  const Tabment& saved = data.kind() == tbt_kind::Tag0 ? data.tag_tbt() : data;
  std::optional<std::string> failed;
  try {
    if (format.save_pieces != nullptr) {
      // A large file is written while it is made, in pieces; the text is
      // kept for its reading back as long as the run has room for that. A
      // refusal then leaves the older file as it was all the same.
      failed = Util::write_file_atomically(file, [&](const Util::piece_writer& put) {
        std::string whole;
        bool keep = true;
        format.save_pieces(saved, [&](std::string_view piece) {
          put(piece);
          if (!keep) return;
          whole.append(piece);
          if (!room_to_read_back(whole.size())) {
            keep = false;
            std::string().swap(whole);
          }
        });
        if (keep) check_read_back(format, file, whole, saved);
      });
    } else {
      const std::string text = format.save(saved);
      check_read_back(format, file, text, saved);
      failed = Util::write_file_atomically(file, text);
    }
  } catch (const Velk::Fehler& e) {
    // Every refusal of the form names the file first; its own text names
    // the form and the part or cell it cannot carry.
    refuse(file, e.text());
  }
  // The file cannot be written: the system's reason ("x.tab: Is a directory").
  if (failed) refuse(file, std::string(wrong_name) + " (" + *failed + ")");
  return Empty_t;
}

}  // namespace Update
