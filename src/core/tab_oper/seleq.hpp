// Selection inside the collections of a Tabment: by the equality of a named
// component with a value (seleq and its forms, the worker of the join and
// the extension), and by the words the elements contain (sel, sel_minus).
//
// A condition is a name and a value; an element meets it when one of the
// tags of that name over a value inside it holds a structurally equal value
// (the integer 2 and the decimal 2.0 differ). None of these functions
// changes its arguments; a selection that changes nothing gives back its
// argument itself.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Tab_oper {

// The indexes of the collections one operator call selects from again and
// again (the second operand of a join is selected once for every element of
// the first). A collection asked twice under the same name is indexed by the
// values of that name, and later selections look their elements up instead
// of testing every element; what they give is exactly what the element test
// gives, contents form and order included. Belongs to one call; it keeps the
// collections it indexes alive.
class sel_index {
 public:
  // Collections of fewer than min_count elements are always filtered
  // element by element.
  explicit sel_index(int64_t min_count = 16);
  ~sel_index();
  sel_index(const sel_index&) = delete;
  sel_index& operator=(const sel_index&) = delete;

  // The contents of the collection coll that keep the elements meeting the
  // condition (name, v), built as the element filter builds them; nothing
  // when the index does not serve this collection (yet).
  std::optional<Types::tabc> filter(const Types::Tabment& coll, const std::string& name,
                                    const Types::value& v);
  // The elements of the collection coll that meet the condition (name, v),
  // in the order of the contents the element filter builds of them, into
  // out; the index is built at the first ask (the caller selects from coll
  // many times). False, out untouched, for contents other than a list or a
  // set's tree, and for fewer than min_count elements.
  bool kept_list(const Types::Tabment& coll, const std::string& name, const Types::value& v,
                 std::vector<Types::Tabment>& out);
  // How many indexes were built (for tests and benchmarks).
  int64_t built() const;

 private:
  struct impl;
  std::unique_ptr<impl> p_;
};

// The values of the tags named name over values inside t, put in front of
// found one after the other (the last met first). Tuples, collection
// elements (iteration order), alternates and tags are entered.
std::vector<Types::value> value_helper_n(std::vector<Types::value> found, const std::string& name,
                                         const Types::Tabment& t);

// Whether v is among the values value_helper_n finds under the name in t
// (the test by which a selection keeps an element).
bool holds_value_n(const Types::Tabment& t, const std::string& name, const Types::value& v);

// One condition on t: the collections whose elements hold the name keep the
// elements meeting it; collections holding the name deeper are filtered and
// their kept elements selected in turn (those that become Empty_t go). A
// tuple with a component that becomes Empty_t becomes Empty_t. Fehler
// "hsel0 nicht definiert" for a value or alternate holding the name, Fehler
// " nur in Kollektionen kann man selektieren" for a tag of the name over a
// value outside any collection, Fehler "ele_comps_s" for mixed or alternate
// element schemes.
Types::Tabment hsel0(const Types::Tabment& t, const std::string& name, const Types::value& v,
                     sel_index* index = nullptr);
// The selection of data by the selection Tabment sel: a tag over a value,
// an S1 collection of one such tag, or a tuple of selections (applied from
// the first to the last); an empty S1 collection or tuple selects nothing.
// Tags around data are kept. Another sel that shares no name with data (its
// tagged values and S1 collections outside collections) leaves data as it
// is; one that does is written on standard output with data, then Fehler
// "seleq nicht definiert".
Types::Tabment seleq(const Types::Tabment& data, const Types::Tabment& sel,
                     sel_index* index = nullptr);
// The operator seleq: arg is the tuple of the scheme carrier (an empty S1
// collection, or the empty tuple) and one value per name of that scheme.
// Fehler "seleq_t" when arg is no tuple with a component; Invalid_argument
// when names and values differ in number.
Types::Tabment seleq_t(const Types::Tabment& data, const Types::Tabment& arg);
// seleq, then the names that sel reaches (through its own rules) removed
// from the result, which is normalised.
Types::Tabment selprojeq(const Types::Tabment& data, const Types::Tabment& sel,
                         sel_index* index = nullptr);

// The operators sel and sel_minus: w is a word (a value) or a collection of
// entries, applied one after the other. In every collection of t sel keeps
// the elements that contain the entry's words (lower-cased), sel_minus
// removes them; where elements hold nested collections the element's own
// components decide first and the nested collections are filtered in turn.
// Fehler "sel_t Keine Liste von Worten" ("sel_minus_t ...") for any other w.
Types::Tabment sel_t(const Types::Tabment& t, const Types::Tabment& w);
Types::Tabment sel_minus_t(const Types::Tabment& t, const Types::Tabment& w);

}  // namespace Tab_oper
