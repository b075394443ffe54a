// Numbers read out of values: the first integer with German digit grouping,
// the n-th run of digits, every signed integer or decimal of a text as a
// list, and the first decimal number with an optional power of ten.
//
// Every extractor walks the whole Tabment and changes only atoms; a value
// without a number becomes Empty_t in its place (a tag around it goes too).
// No extractor fails on its data operand.
#pragma once

#include <cstdint>
#include <functional>

#include "core/types/types.hpp"

namespace Tab_oper {

using value_fun = std::function<Types::Tabment(const Types::value&)>;
using scheme_rule = std::function<Types::scheme(const Types::scheme&)>;

// The structure walk of the extractors: f on every atom, s on the element
// scheme of every collection (default: kept).
std::function<Types::Tabment(const Types::Tabment&)> for_each_value_t(value_fun f);
std::function<Types::Tabment(const Types::Tabment&)> for_each_value_t(scheme_rule s, value_fun f);

// The first integer of every text and PZAHL, "." read as digit grouping.
Types::Tabment zahl1de_t(const Types::Tabment& t);
// The extractor of the n-th run of digits.
std::function<Types::Tabment(const Types::Tabment&)> zahln_t(int64_t n);
Types::Tabment zahl1_t(const Types::Tabment& t);
Types::Tabment zahl2_t(const Types::Tabment& t);
Types::Tabment zahl3_t(const Types::Tabment& t);
// zahln_t of the position p (a ZAHL, once tagged at most); t itself for an
// Empty_t p; Fehler "nthzahl_t nicht definiert zweiter Inputwert muss Zahl
// sein" otherwise.
Types::Tabment nthzahl_t(const Types::Tabment& t, const Types::Tabment& p);
// The tuple (zahl1_t t, zahl2_t t, zahl3_t t).
Types::Tabment zahltrip_t(const Types::Tabment& t);
// Every readable value replaced by the List of its signed integers.
Types::Tabment zahlenl_t(const Types::Tabment& t);
// Every readable value replaced by the List of its signed decimal numbers.
Types::Tabment pzahlenl_t(const Types::Tabment& t);
// The first decimal number (decimal point, or decimal comma) with an
// optional power of ten ("* 10^x", "· 10<sup>x</sup>").
Types::Tabment expzahl_t(const Types::Tabment& t);
Types::Tabment pzahl1de_t(const Types::Tabment& t);
// The extractor that the parameter words of p name ("zahlen", "zahl",
// "pzahl", "expzahl"), applied to t; Failure for unusable parameters.
Types::Tabment auslesen_t(const Types::Tabment& t, const Types::Tabment& p);

}  // namespace Tab_oper
