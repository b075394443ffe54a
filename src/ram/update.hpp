// The named in-memory tables: programs keep tables under names that end in
// ".ram". The unit holds them in one process-wide registry of records, newest
// first; the parser resolves such a name while it reads a program, "load"
// registers a table, and insert, update and delete replace a registered
// record's table in place.
//
// Locking: the registry and the table cells of its records are process-wide
// state that the runs of all workers share. Each registry operation is
// atomic: the list of records has its own lock, held only for a lookup or
// for putting a new list in place; each record's table has one too, and a
// change of a table (insert, update, delete) reads, computes and stores
// under its record's change lock, so two changes of one table never lose
// one another, while readers of the table get the stored one at once and
// never wait for a change in progress.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Update {

// The index slot of a record: created empty, and nothing ever fills it.
using ram_index = std::map<std::string, Types::Tabment>;

// The record of one named in-memory table. The key, the key names, the dtd
// and the index slot are fixed when the record is made; the table is a cell
// that insert, update and delete replace in place, so every holder of the
// record sees the change. The Tabments themselves never change.
class ramstruct_r {
 public:
  ramstruct_r(std::string name, Types::Tabment table, std::vector<std::string> keys,
              Types::dtd dtd);
  ramstruct_r(const ramstruct_r&) = delete;
  ramstruct_r& operator=(const ramstruct_r&) = delete;

  // The registry key; the empty text for a fallback record.
  const std::string name;
  // The key names of the table's own rule (keys1_s), outermost last.
  const std::vector<std::string> keys;
  // The dtd of the stored tagged table; empty for a fallback record.
  const Types::dtd dtd;
  const ram_index index;

  // The stored table: a Tag0 named by the key around the content.
  Types::Tabment table() const;
  // Replaces the stored table.
  void set_table(Types::Tabment t);
  // Replaces the stored table by f of it. Changes of this record's table
  // are made one at a time, so that no other change falls between the read
  // and the store; readers meanwhile see the table as it was. A failure of
  // f leaves the table as it was.
  void change_table(const std::function<Types::Tabment(const Types::Tabment&)>& f);

 private:
  // change_ orders the changes; cell_ guards table_ for the moment of a
  // read or a store.
  std::mutex change_;
  mutable std::mutex cell_;
  Types::Tabment table_;
};
using ramstruct = std::shared_ptr<ramstruct_r>;

// Creates the empty registry; calling it again empties it. The parser is
// given tab2ram for ".ram" names by the start-up wiring (startup_wiring.cpp).
void init();

// The key of a ".ram" name: the name without its last four bytes (not
// checked to be ".ram"), ASCII letters upper-cased, every other byte kept,
// so müller.ram gives MüLLER. A name shorter than four bytes fails with
// Invalid_argument "String.sub / Bytes.sub".
std::string ram_key(const std::string& name);

// The registered record of the name's key, or a new fallback record
// (error_ram) that is not registered.
ramstruct tab2ramstruct(const std::string& name);
// The table of the record that tab2ramstruct gives for the name.
Types::Tabment tab2ram(const std::string& name);
// The fallback record for an unregistered name: empty key, the table Tag0
// of the name's key around Empty_t, no keys, no dtd, empty index.
ramstruct error_ram(const std::string& name);

// "load": registers data under the first name of target's scheme (for a
// target read from a ".ram" name, its key), the data's own tag replaced by
// that name, dropping any older record of the name, and answers
// Tag0 "NACHRICHT" around the text "<NAME>.RAM  geladen". A target without
// any name fails with Failure "hd" and leaves the registry as it was.
Types::Tabment load_t(const Types::Tabment& data, const Types::Tabment& target);

// The key names of a scheme: at every keyed collection (a symbol other than
// List and S1) the names of its element's first component go in front of
// those gathered so far; collections inside are walked, rules of names are
// not followed. A set of (NR, ..., {BNR, ...}) gives BNR, NR.
std::vector<std::string> keys1_s(const Types::scheme& s);

// The registered records, newest first, as they stand now.
std::vector<ramstruct> ram_registry();

}  // namespace Update
