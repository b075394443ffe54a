// Table file readers: the table text form (.tab/.tabh and its inline
// literals), hierarchical-sequence text (.hsq/.hsqh and its literals) and
// plain text (.txt and its literal). Every reading owns what it builds;
// nothing survives a call.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/types/types.hpp"
#include "io/formats.hpp"

namespace Tab2tbt {

namespace text {
struct place;
}

// ------------------------------------------------------------ table text

// Reads a table text. With a non-empty file name the file is read (after the
// file-name check) and the result is named after the file without its
// extension (".tab", or ".tabh" when tabh is set); with the empty name the
// text argument is read and the result is not named. The file is opened
// once. request: where given, what the statement after the read asks of
// the rows (Formats::row_request), for the one-pass reading; withdrawn, the
// file is read as without it, from the file already open.
Types::Tabment tab2tbt_t(const std::string& fname, const std::string& text, bool tabh,
                         Formats::row_request* request = nullptr);

// Splits a table text into (META content, scheme line, body), untrimmed.
std::tuple<std::string, std::string, std::string> meta_schema_prim(const std::string& x);

// Converts every named text cell to the type that the rules give its name.
Types::Tabment fix_el_type(const Types::Tabment& t, const Types::dtd& d);

// A type function: name -> base type name or "MIXE".
using type_fun = std::function<std::string(const std::string&)>;
// Converts every named text cell by the type function.
Types::Tabment correct_type0_t(const type_fun& f, const Types::Tabment& t);

// The empty skeleton Tabment of a scheme.
Types::Tabment empty_tup(const Types::scheme& s);

// Types every column (names still carrying column numbers) by the common
// type of its values, or by the rules.
Types::Tabment text2final_type_tab(const Types::Tabment& t);
Types::Tabment text2final_type_tab_meta(const Types::Tabment& t, const Types::dtd& d);

// The (tag, content) pairs of the tag blocks "<TAG!\n...\n!TAG>" of a text.
std::string read_tag(const std::string& x);
std::vector<std::pair<std::string, std::string>> tag_string_pairs(const std::string& x);

// Reads the body of a table text against the reading scheme into the
// Tabment in column form (names prefixed by their column numbers). at: the
// place of the scheme line, for refusals that name the line read.
Types::Tabment tab2tbt0(const std::string& meta, const std::string& schemeline,
                        const std::string& body, const Types::scheme& r, bool tabh,
                        const text::place* at = nullptr);

// ------------------------------------------------ hierarchical rows (levels)
//
// The column scheme is cut into numbered levels (one per collection element
// and per alternative), each with a key column: a row with a value in the
// key column starts a new element at that level, an empty key continues the
// newest one. Lists under construction hold their elements newest first.

// Every collection except an optional (S1) one turned into a List.
Types::scheme to_l(const Types::scheme& s);
// Number of levels of a scheme.
int coll_cnt(const Types::scheme& s);
// The scheme of level n; Fehler "Fehler in scheme_hl" past the last level.
Types::scheme scheme_hl(int n, const Types::scheme& s);
// The key column of a level scheme; 0 for none.
int first_feld(const Types::scheme& s);
// Whether a collection directly holds collections only.
bool is_coll_coll(const Types::scheme& s);
// Whether the rows of the scheme line s have a collection that holds
// collections only ("ZAHLl m", "(Al,Bl) l"), which the reader refuses
// ("Das Tabment enthaelt eine Kollektion von einer Kollektion ...").
bool line_holds_coll_coll(const Types::scheme& s);
// The part of a row that belongs to a level.
Types::Tabment occupy_hl(const Types::scheme& s, const std::vector<Types::Tabment>& row);
// The level value x merged into the table under construction.
Types::Tabment add_hl(const Types::Tabment& x, const Types::Tabment& acc);
// The content of an alternate chosen for x; Empty_t (and a line on standard
// error) when no alternative fits.
Types::Tabment sub_to_alternate(const std::vector<Types::scheme>& l, const Types::Tabment& x);

// Conversions of the same family that no reader calls.
Types::Tabment taggi(const Types::Tabment& t, const Types::dtd& d);
bool is_b(const std::string& s);
Types::value string_to_v(const std::string& s, const std::string& typ);
Types::Tabment eli_blank_t(const Types::Tabment& t);

// --------------------------------------------- hierarchical-sequence text

// Header structure of a hierarchical-sequence text.
struct HsqStruct {
  Types::dtd dtd;
  Types::scheme file_scheme;
  std::map<std::string, std::string> type_map;
  std::vector<Types::scheme> segment_schemes;
  int segment_count = 0;
};

// The guarded reader: a failure it knows becomes a Fehler whose message
// begins with "<hsqfile2tbt" and says what failed (a reading that failed is
// never a table). The name "0" marks the short inline literal forms.
// request: where given, what the statement after the read asks of the rows
// (Formats::row_request), for the one-pass reading of rows of single values.
Types::Tabment hsqfile2tbt(bool content, const std::string& name, const std::string& text,
                           bool horizontal, Formats::row_request* request = nullptr);
inline Types::Tabment hsqfile2tbt(const std::string& name, const std::string& text,
                                  bool horizontal) {
  return hsqfile2tbt(false, name, text, horizontal);
}
// The unguarded driver.
Types::Tabment hsqfile2tbt_def1(bool content, const std::string& name, const std::string& text,
                                bool horizontal);

// The file scheme of META rules d from the scheme s (the root rule's): every
// name whose rule is a structure (a collection or a tuple, of values too) is
// spelled out, so that the scheme shows every level that the data lines
// hold; a name of a value rule (a base type, MIXE), of a rule of mixed
// structures (MIX), without a rule, or met again inside its own
// expansion stays a name. In normal form.
Types::scheme hsq_file_scheme(const Types::scheme& s, const Types::dtd& d);

// (header text, body text, header structure) of a text; keep_unmarked
// leaves out the level markers of nested levels. A text moved in becomes
// the body text without a copy. at: the place of the text's first line,
// which the refusals of its header name.
std::tuple<std::string, std::string, HsqStruct> createHsqStruct1(std::string text, bool keep_unmarked,
                                                                 const text::place* at = nullptr);
// The segment schemes of a scheme, one per level, from level 0.
std::vector<Types::scheme> extsegs_s(const Types::scheme& s);
std::vector<Types::scheme> segarray_s(const Types::scheme& s);
// The segment schemes with the marker of every deeper level put in front
// of its components in the segment schemes of the levels above it. A level
// is known by its place in the scheme, so that the same inner scheme at two
// places gets the marker of each.
std::vector<Types::scheme> extsegs_marked_s(const Types::scheme& s);
// The number of levels of a part of a record (segment schemes, a group
// level of simple components after a nested collection included): the
// members after it stand that many levels deeper. Alternates fail.
int64_t hsq_levels(const Types::scheme& s);
// The positions of the segment schemes of the file's top collections.
std::vector<int> top_nos(const Types::scheme& s);
std::vector<int> add_n(int d, const std::vector<int>& l);

// One converted data line: level, segment scheme of the level, and the named
// components in line order.
struct seg_line {
  int level = 0;
  Types::scheme seg;
  std::vector<Types::Tabment> comps;
};
// The line split: level and component texts. A quoted text ("a b", with
// a double quote inside written twice) is one component without its quotes,
// the empty one ("") included; quoted, when given, says which were quoted.
std::pair<int, std::vector<std::string>> seg2compsl(const HsqStruct& hs, const std::string& line,
                                                     bool horizontal, std::vector<bool>* quoted = nullptr);
// The line conversion (split, then every text named after its component).
// at: the line's place, which a refusal of the line names.
seg_line seg2simpletbtl(const HsqStruct& hs, const std::string& line, bool horizontal,
                        const text::place* at = nullptr);
// The segment schemes without level markers (no caller).
std::vector<Types::scheme> segs_s(const Types::scheme& s);

// One data line added to the accumulated Tabment: a new element at its
// level, inside the newest element of every enclosing collection.
Types::Tabment addseg(const HsqStruct& hs, const std::string& line, const Types::Tabment& t,
                      bool horizontal);
Types::Tabment addseg0(const std::vector<Types::Tabment>& r, const Types::Tabment& t);
// The level number of an element scheme.
int hlstr2int(const Types::scheme& s);

// The level markers taken out again (Tabment and scheme), the lists put
// back into file order, and the typing of the values by column contents or
// by declared rules.
Types::Tabment reducehls_t(const Types::Tabment& t);
Types::scheme reducehls_s(const Types::scheme& s);
Types::Tabment rev_l_t(const Types::Tabment& t, bool horizontal);
Types::Tabment text2final_type_hsq(const Types::Tabment& t);
Types::Tabment text2final_type_meta_hsq(const Types::Tabment& t, const Types::dtd& d);

// ------------------------------------------------------------ plain text

// Reads plain text into a list of ROW elements, one per line. A file is read
// up to and including its first two adjacent ">" characters.
Types::Tabment txt2tbt(const std::string& name, const std::string& text);

// The inline literal readers are entries of the table of formats
// (io/formats.hpp); the start-up wiring (startup_wiring.cpp) gives them to
// the parser.

}  // namespace Tab2tbt
