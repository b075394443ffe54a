// The rule lines of a written Tabment's META block, and the body rows of the
// aligned text table ("tab", "tabh").
#pragma once

#include <string>

#include "core/types/types.hpp"
#include "core/util/base/exn.hpp"
#include "io/text/tab_columns.hpp"
#include "io/text/unsaveable.hpp"

namespace Tabment2table {

// The rule text of a dtd: per rule its name, " ! ", its scheme text and a
// line feed, root rule first. The empty dtd gives the empty text.
std::string dtd2str(const Types::dtd& d);

// The rules without those of values tagged by their own base type (as the
// matrix writer tags the cells of a RATIO column: "RATIO ! RATIO"). Such a
// rule names the base type, not itself: it makes no Tabment recursive, and
// the values read back as the values of their type.
Types::dtd without_type_named_values(const Types::dtd& d);

// The table file forms lay a Tabment out by its rules (one rule per name),
// and their readers build it back by them: a part that its rule does not
// describe has no place. Fehler "Die Form F kann ... nicht tragen", naming
// the part, for the tag n over x whose rule r says
// - MIX: the name tags parts of different structures;
// - a value (a base type, MIXE), where x is a structure (a tuple, a
//   collection): the name tags a value at one place and a structure at
//   another.
void check_tagged_part(const std::string& form, const std::string& n, const Types::scheme& r,
                       const Types::Tabment& x);
// The table file forms type the cells of a column by its rule or its
// element scheme (a base type): a value of another kind there (a decimal
// among the integers of a ZAHL list, a number under a TEXT rule) would
// read back converted, or not at all. (A TEXT rule takes a word as the
// text of its characters, the PZAHL rule of a name an integer as itself.) Fehler "Die Form F kann den Wert ... nicht
// tragen", naming the value, its cell and the type it would be read as.
void refuse_values_of_other_kinds(const Types::Tabment& t, const Types::dtd& rules, const std::string& form);
// The table texts and csv are read as UTF-8 (and other programs read them
// so): Fehler "Der Text der Zelle N ist kein gueltiges UTF-8 (Byte B an
// Stelle K), die Form F kann ihn nicht tragen" for the first text of t that
// is not (a reader that let its bytes through made it), N its tag or its
// type.
void refuse_texts_not_utf8(const Types::Tabment& t, const std::string& form);
// The same for one text s of the cell named cell.
void refuse_text_not_utf8(const std::string& s, const std::string& cell, const std::string& form);
// The table texts write the values of a row side by side: a tag over
// nothing (an empty XML element, "E ! ()") has no cell, and its reader
// gives the rows back without it, or none at all. Fehler "Die Form F kann
// das leere Element E nicht tragen" for the first rule of d after the root
// that says nothing (unless its tag is the whole table).
void refuse_empty_elements(const Types::dtd& d, const std::string& form);
// The table texts write an element of a collection as the values of its
// row (tab, tabh) or of its line (hsq, hsqh): an element without any value
// (nothing, an empty record: "[null, null]", "[{}, {}]") has no cell, and
// its reader passes its row over. Fehler "Die Form F kann die Kollektion C
// mit Elementen ohne Werte nicht tragen: ..." for the first collection of
// t (its tag, or its scheme where it has none) that holds such an element;
// rules: the rules of t, which tell without a walk over the rows whether
// any collection of it can hold one.
void refuse_elements_without_values(const Types::Tabment& t, const Types::dtd& rules, const std::string& form);
// The readers of the table texts refuse META rules that give a scheme too
// large to read (Tab2tbt::text::check_meta_size): Fehler "Die Form F kann
// die META-Regeln nicht tragen: ..." for such rules, before they are
// written.
void check_meta_readable(const Types::dtd& d, const std::string& form);
// Without its META block a table text names only the columns of values: a
// name over a collection of values without names of their own ("KINDER !
// WORTl") would be written as their type (WORTl) and read back without
// the name. t with every such collection holding its values under the name
// instead (a list KINDERl of values tagged KINDER), so that the header
// keeps it; t itself where it holds none (its own tag, the table's name,
// stays). Read back, the name names the values, not the collection (an
// empty collection leaves no name at all): where moved is given and a name
// was moved, it is set to the refusal of the first one, as
// refuse_names_of_structures words it, which the writer notes on its
// answer.
Types::Tabment names_on_values(const Types::Tabment& t, std::string* moved = nullptr,
                               const std::string& form = "");
// Without its META block (meta mode "normal") a table text names only its
// values: its header line (or scheme line) has no place for a name over a
// structure (a record, a collection of records, a tag over another tag or
// over nothing), and the table reads back without it ("gib (NAME, STADT)
// m" over the saved file finds no STADT). Fehler "Die Form F kann den
// Namen N (Regel N ! S) ohne META-Block nicht tragen: ..." for the first
// such rule of d after its root. Not such a name: the table's own (its
// reader names the table by its file). A name over a collection of values
// without names of their own (KINDER ! WORTl) is one: the header can show
// it only on the values (KINDERl), which read back as values named KINDER.
void refuse_names_of_structures(const Types::dtd& d, const std::string& form);
// The table texts and csv have no place for alternatives (XML's mixed
// content: a text or an element by turns, "MIXED ! (PCDATA_|B) l"): Fehler
// "Tabment enthaelt | Symbol: die Form F kann die Alternativen ... in N
// ... nicht tragen", naming the first rule of d that holds one; table: the
// name of the table whose rules d are, where its root rule names none.
void refuse_alternatives(const Types::dtd& d, const std::string& form, const std::string& table = "");
// The scheme text for a message: at most 200 bytes of it, in whole
// characters, and " ..." where it goes on.
std::string shown_scheme(const Types::scheme& s);
// check_tagged_part for every tag of t under the rules of t.
void refuse_parts_rules_do_not_describe(const Types::Tabment& t, const Types::dtd& rules,
                                        const std::string& form);

// The body of the aligned table: the rows of t (as colu_tab returned it for
// the same flag and column table) joined by line feeds, none after the last.
// The rows advance through the Tabment in one pass, so the time grows with
// the number of rows, not with rows times the size of the Tabment.
std::string tabstr(colu_table& ct, bool tabh, const Types::Tabment& t);
// tabstr appended to out.
void append_tabstr(std::string& out, colu_table& ct, bool tabh, const Types::Tabment& t);
// tabstr of a collection whose every element is one row of single values
// (a value, a value under a tag that is no number-format tag, or a tuple of
// those), written straight from the elements: the same rows, the cells at
// their column starts.
std::string rows_of_values(colu_table& ct, const Types::Tabment& t);
// rows_of_values appended to out.
void append_rows_of_values(std::string& out, colu_table& ct, const Types::Tabment& t);
// What remains of t once its first row is written.
Types::Tabment next_rows(bool tabh, const Types::Tabment& t);

// The segment layout of t (as colu_tab returned it for the same flag and
// column table): the elements of every collection that is not written into
// one cell stand on lines of their own, indented to the start of their header
// segment; the parts of a tuple are joined by "!"; a value (or the words of a
// horizontal collection) is padded with blanks to its column width and
// followed by ",". Lines are joined by line feeds, none after the last.
std::string segments(const colu_table& ct, bool tabh, const Types::Tabment& t);

}  // namespace Tabment2table
