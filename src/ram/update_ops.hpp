// The operators of the named in-memory tables beside the registry
// (update.hpp): create describes the structure a table has as a RAM table;
// insert, update and delete change a registered table; save writes a
// Tabment to a file of the working directory. Plus the scheme and Tabment
// helpers the keyed operators share.
//
// The name operand of insert, update, delete and save is a tagged empty
// Tabment, Tag0 (name, Empty_t), whose tag is the name as written in the
// program (kunden.ram, Kunden.ment). The current Tabment is the other
// operand.
//
// Insert, update and delete read and store the table of the registered
// record under its change lock (ramstruct_r::change_table), so concurrent
// runs never lose each other's changes; a failure leaves the
// table as it was. A name under which no table is registered is refused
// with a Fehler instead of changing a record nobody holds. They write their
// short trace lines ("gnam:", "nam:", "rscheme:", ...) on standard output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/types/types.hpp"
#include "ram/update.hpp"

namespace Update {

// --------------------------------------------------------------- create

// The structure of a tagged table as a RAM table: the tuple (RAM_NAME,
// SCHEME, KEY l, (FIELD, EL_TYPE) l). Registers nothing. Fehler "Tabelle hat
// keinen Namen" for an untagged table.
Types::Tabment create_t(const Types::Tabment& table);
// Every keyed collection made a set (a list of single names and an S1
// collection keep their symbols). Fehler "to_Set nicht definiert" at the
// empty scheme, MIXE and MIX.
Types::scheme to_Set(const Types::scheme& s);
// The element count of a collection; Fehler "cnt_int" for anything else.
int64_t cnt_int(const Types::Tabment& t);
// The index slot of the record of the name (always empty).
ram_index index2ram(const std::string& name);
// How many of the names of t's elementary components are key names of the
// record.
int64_t keyanz(const Types::Tabment& t, const ramstruct& r);
// The number of elementary components of the element of the collection
// headed by the name (the last one met), or -1 after writing the line
// "-1:" and the scheme text. Fehler " | nicht erlaubt " at an alternative.
int64_t elanz_s(const std::string& name, const Types::scheme& s);
// Tagged values converted to the base types that the dtd gives their tags;
// Fehler "to_new_ttd" where the dtd gives no single name.
Types::Tabment to_new_ttd(const Types::Tabment& t, const Types::dtd& d);

// ------------------------------------------------------------- insert

// The answer of every successful insert: NACHRICHT "Die Daten wurden in die
// RAM-Struktur eingefügt".
Types::Tabment insert_message();
// Adds the rows of data to the registered table of the name (the union of
// the stored content and data) and answers with insert_message(). A name
// that is no ".ram" name (also one shorter than four bytes) fails with
// "<name> ist keine ram-Struktur", a name under which no table is
// registered with "<name> ist keine geladene ram-Struktur". Adding n rows
// to a stored set or bag of m rows takes O(n log m).
Types::Tabment insert_t(const Types::Tabment& data, const Types::Tabment& name_operand);

// ----------------------------------------------------- update and delete

// Merges the new rows into the stored rows of the same key; answers with
// the new rows restructured into the table's columns. Each row costs
// O(log n) in a stored set of n rows.
Types::Tabment update_t(const Types::Tabment& rows, const Types::Tabment& name_operand);
// Removes the stored rows of the keys of the key rows (or, in a stored
// list, the rows at the positions given); answers with the key rows reduced
// to their key columns.
Types::Tabment delete_t(const Types::Tabment& keyrows, const Types::Tabment& name_operand);

// Whether every keyed collection of the scheme has a key name among the
// names of its element's elementary components.
bool each_level_has_key(const Types::scheme& s, const std::vector<std::string>& keys);
// True when every Tabment of l is an empty collection (false at the first
// one with elements); Fehler "empty_list nicht definiert" at one that is no
// collection.
bool empty_list(const std::vector<Types::Tabment>& l);
// The machine integer of an integer value, tagged or not; an integer beyond
// the machine range gives the nearest machine integer, which lies beyond
// the end of every list as well. Fehler "in der Liste dürfen nur
// Positionsnummern vorkommen" for anything else.
int64_t tab2int(const Types::Tabment& t);
// The list without its p-th element (counted from 1; from the end for a
// negative p). Position 0 and positions beyond either end leave the list.
std::vector<Types::Tabment> select1(const std::vector<Types::Tabment>& l, int64_t p);
// select1 with each position in turn, on what the previous one left.
std::vector<Types::Tabment> selectl(std::vector<Types::Tabment> l, const std::vector<int64_t>& ps);

// ---------------------------------------------------------------- save

// Writes data (without its outermost tag) to the file named by the name
// operand, lower-cased, in the format of its extension: "ment" (META block
// and XML), "xml" (DOCTYPE block and XML), "hsq" (scheme and sequence
// lines) or "tab" (META block and the aligned table, as table files are
// read). Answers Empty_t. The name must stay inside the working directory
// and must not be one of the files that steer the server; nothing is
// written while "save_lock.txt" exists; the file is replaced atomically,
// so a failed save leaves an older file as it was.
Types::Tabment save_t(const Types::Tabment& data, const Types::Tabment& name_operand);
// The file text that save_t writes for the extension ext (as written);
// Fehler "Dateinamensendung noch nicht implementiert" for others.
std::string save_text(const Types::Tabment& data, const std::string& ext, const std::string& base);

}  // namespace Update
