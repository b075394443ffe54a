// The text writers of a result Tabment: the aligned text table of the forms
// "tab" and "tabh", the chart data of the form "diagramm", and the segment
// texts that the chart data and the hierarchical sequence writer share.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/types/types.hpp"
#include "io/text/tab_columns.hpp"
#include "io/text/tab_meta.hpp"

namespace Tabment2table {

// ------------------------------------------------------ tab and tabh

// The aligned text table of t under the meta mode ("no", "only", "normal",
// "both"); any other meta word gives "FEHLER tab_of_tabment". The width and
// the dtd are accepted and not used. With notes, what would not read back
// as a file is noted there instead of refused (see Unsaveable_notes).
std::string tab_of_tabment(bool tabh, int64_t width, const std::string& meta,
                           const Types::Tabment& t, const Types::dtd& d, Unsaveable_notes* notes = nullptr);
// A table saved as a .tab file must read back as itself: Fehler naming the
// form and the cell (its tag, or its type) for a text the table text cannot
// carry (an empty one, one with a line end, one that begins or ends with
// white space: the reader trims cells and reads an empty one as no value),
// and for a collection directly inside a collection.
void check_tab_file(const Types::Tabment& t);
// The header line of a numbered column scheme, read against ct.
std::string open_tag2(const colu_table& ct, const Types::scheme& root);
// Whether some collection in s has the element scheme Empty_s.
bool contains_empty_coll_s(const Types::scheme& s);
// Two empty texts, whatever the arguments.
std::pair<std::string, std::string> tab_of_tabment1(bool tabh, int64_t width, const std::string& meta,
                                                    const Types::Tabment& t, const Types::dtd& d);
// Every text that is an element of a collection of single named values
// becomes a word. Fehler "add_anfuehrungszeichen" for an alternative,
// "hilf1" for such an element that is no value.
Types::Tabment add_anfuehrungszeichen_t(const Types::Tabment& t);
// When d holds an Any collection: every Any collection becomes one of
// ANYTEXT elements, each the text of a former element; otherwise t.
Types::Tabment any2string(const Types::Tabment& t, const Types::dtd& d);
// Every Any and AnySet collection gets the element scheme ANYTEXT.
Types::scheme any2_s(const Types::scheme& s);
// Every MIXE scheme becomes the name MIXE; Fehler "replace_mixe_s" for an
// alternative.
Types::scheme replace_mixe_s(const Types::scheme& s);
// replace_mixe_s on every element scheme; Fehler "replace_mixe_t" for an
// alternative.
Types::Tabment replace_mixe_t(const Types::Tabment& t);

// ------------------------------------------------------ segment text

// The values of t separated by blanks.
std::string segment(const Types::Tabment& t, const fmt_opt& fmt = nullptr);
// The same for a record line of the hierarchical sequence text: every value
// as record_value_text writes it.
std::string record_segment(const Types::Tabment& t, bool exact_decimals);
// Every elementary group of t as "#level values ", depth first.
std::string segmentsstr2(const Types::Tabment& t);
// The names of every elementary group of s on a line of its own, indented
// by its level.
std::string scheme2segstrs(const Types::scheme& s);
// The true collections of s, plus one when s is no collection.
int64_t levelsno(const Types::scheme& s);
// Whether s holds a value outside every true collection. Fehler
// "existstoplevel nicht definiert" for MIXE, MIX and alternatives.
bool existstoplevel(const Types::scheme& s);
// Only the true collections of t remain.
Types::Tabment colls_t(const Types::Tabment& t);
// colls_t with the empty components of a tuple dropped.
Types::Tabment colls2_t(const Types::Tabment& t);
std::vector<Types::Tabment> eli_empty_ts(const std::vector<Types::Tabment>& l);
// Every run of blanks shrunk to one blank.
std::string omitDoubleBlank(const std::string& s);
// s without its first n characters; only its first n characters.
std::string ohnefirsts(const std::string& s, int64_t n);
std::string onlyfirsts(const std::string& s, int64_t n);

// ------------------------------------------------------ chart data

// The chart data of t: one blank, the heading, "$ " and the segment text.
// The dtd is accepted and not used.
std::string tabment2diagrdata(const Types::Tabment& t, const Types::dtd& d);
Types::Tabment omit_formattags_t(const Types::Tabment& t);
Types::Tabment unique_cols_t(const Types::Tabment& t);
Types::scheme unique_cols_s(const Types::scheme& s);
Types::scheme put_rgb_s(const Types::scheme& s, const Types::dtd& d);
bool is_text(const Types::scheme& s, const Types::dtd& d);
Types::Tabment omitend3_t(const Types::Tabment& t);
Types::scheme omitend3_s(const Types::scheme& s);
Types::Tabment reorder_t(const Types::Tabment& t, const Types::dtd& d);
Types::Tabment rgb2ele_t(const Types::Tabment& t);
Types::scheme rgb2ele_s(const Types::scheme& s);
// The name of a name scheme, the empty text for any other scheme.
std::string ohne_inj(const Types::scheme& s);

}  // namespace Tabment2table
