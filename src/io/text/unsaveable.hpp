// What a writer of a table text does with a text that would not read back
// as a file of its form: refuse it, or write it and note why.
#pragma once

#include <string>

#include "core/util/base/exn.hpp"

namespace Tabment2table {

// The answers of the table texts in the meta modes "normal" and "both" are
// what the client saves as a table file, but they are first of all what the
// user sees: where their text would not read back as a file (a cell with a
// line end, a collection of collections, ...), the answer is written all the
// same, and the refusal that save would give goes with it as its mark. The
// run hands its answer's writer an Unsaveable_notes (Formats::write_answer),
// and the writer hands it on to whatever checks what it writes: such
// refusals are noted in it, the first one kept, and the writer goes on.
// Without one (save, a writer asked directly) they fail. A failure of a
// layout that has no text at all is never noted.
class Unsaveable_notes {
 public:
  // The first refusal noted, or empty.
  const std::string& reason() const { return reason_; }
  void note(const std::string& why) {
    if (reason_.empty()) reason_ = why;
  }

 private:
  std::string reason_;
};

// Fehler why, or why noted in notes where there are notes.
inline void refuse_read_back(Unsaveable_notes* notes, const std::string& why) {
  if (notes == nullptr) throw Velk::Fehler(why);
  notes->note(why);
}
// Runs check, a refusal of a text that would not read back: a Fehler it
// throws is noted instead in notes, where there are notes.
template <class F>
void unless_noted(Unsaveable_notes* notes, F&& check) {
  try {
    check();
  } catch (const Velk::Fehler& x) {
    refuse_read_back(notes, x.text());
  }
}

}  // namespace Tabment2table
