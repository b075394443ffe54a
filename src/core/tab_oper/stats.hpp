// Statistics over the numbers of a Tabment: the number collectors, sums and
// products of number lists, averages and the average accumulator of the
// restructuring engine, median, variance and spread, and the linear
// regression.
//
// The collectors walk a Tabment depth first (tuple components in order,
// collection elements in list order and tree contents ascending, through
// alternates and tags) and hand back the numbers in the reverse of that
// order. Statistics compute in floating point; integers and ratio parts
// become floats through the 63-bit machine integers (Failure
// "int_of_string" beyond them). A statistic with nothing to work on gives
// Empty_t. Walks give up with Stack_overflow beyond Types::max_depth levels.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/types/strint.hpp"
#include "core/types/types.hpp"

namespace Tab_oper {

// ------------------------------------------------------- number collectors

// Strokes as 1 and integers; floats and ratios are passed over.
std::vector<Strint::t> zahls_t(const Types::Tabment& t);
// Every number as a RATIO element (a stroke as 1/1, floats converted).
std::vector<Types::Tabment> ratios_t(const Types::Tabment& t);
// Every number as a float (a stroke as 1.0, a ratio as its quotient).
std::vector<double> numbers_t1(const Types::Tabment& t);
// Whether some value at any depth is a ratio (a float).
bool contains_ratio(const Types::Tabment& t);
bool contains_float(const Types::Tabment& t);

// ------------------------------------------------------ folds over lists

double sumfloat(const std::vector<double>& l);
double prodfloat(const std::vector<double>& l);
Strint::t sumzahl(const std::vector<Strint::t>& l);
Strint::t prodzahl(const std::vector<Strint::t>& l);
// The first value minus the sum of the rest; 0 for the empty list.
double minusminusfloat(const std::vector<double>& l);
Strint::t minusminuszahl(const std::vector<Strint::t>& l);
// The first value divided by the product of the rest; Invalid_argument
// "divdiv0" for the empty list.
double divdiv0(const std::vector<double>& l);

// ---------------------------------------------------------------- averages

// The mean of the numbers as a PZAHL; booleans and texts are left out.
Types::Tabment avg_t(const Types::Tabment& t);
// sum3_t divided by cnt3_t; Empty_t when nothing is counted.
Types::Tabment avg3_t(const Types::Tabment& t, const std::string& name);
// The pair (sum_t, cnt2_t) of t.
Types::Tabment avgagg_t(const Types::Tabment& t);
// The average accumulator (sum, count) with t added; Fehler "avgagg_t1"
// unless acc is a pair of two values.
Types::Tabment avgagg2_t(const Types::Tabment& acc, const Types::Tabment& t);

// The integers (floats) in order of appearance as a List collection of
// ZAHL (PZAHL).
Types::Tabment zahlen_t(const Types::Tabment& t);
Types::Tabment pzahlen_t(const Types::Tabment& t);
// Every number as a float, in order of appearance, as a List of PZAHL.
Types::Tabment pzahlcoll_t(const Types::Tabment& t);
// Every number as a float in the order of numbers_t1 (reversed), as a tuple.
Types::Tabment numbers2_t(const Types::Tabment& t);

// ------------------------------------------ median, variance and spread

Types::Tabment median_t(const Types::Tabment& t);
// The sample variance; Empty_t for fewer than two numbers.
Types::Tabment varianz_t(const Types::Tabment& t);
// The mean absolute deviation around the mean.
Types::Tabment streuung_t(const Types::Tabment& t);
// The numbers of the values of the base type name, and every number inside
// the tags of that name, as floats (reversed as numbers_t1).
std::vector<double> numbers_t3(const Types::Tabment& t, const std::string& name);
Types::Tabment median3_t(const Types::Tabment& t, const std::string& name);
// As varianz_t and streuung_t over numbers_t3: too few numbers give Empty_t.
Types::Tabment varianz3_t(const Types::Tabment& t, const std::string& name);
Types::Tabment streuung3_t(const Types::Tabment& t, const std::string& name);

// ------------------------------------------------------ linear regression
//
// Both forms give the pair (intercept, slope) of the least-squares line, or
// the pair (Empty_t, Empty_t) for fewer than two pairs or when every x is
// the same.

// Pairs from every tuple whose first two components are numbers.
Types::Tabment linreg_t(const Types::Tabment& t);
// Pairs from a flat tuple of floats y1, x1, y2, x2, ...
Types::Tabment linreg2_t(const Types::Tabment& t);
// The (x, y) pairs of linreg_t; Fehler "pairs nicht definiert" for a value,
// a short tuple or a tuple whose first two components are not integers or
// floats (tags around them removed).
std::vector<std::pair<double, double>> pairs(const Types::Tabment& t);
// The components of a tuple, a number as itself, other values nothing; a
// collection, alternate or tag is written on standard output, then Fehler
// "ohntup nicht definiert".
std::vector<Types::Tabment> ohntup(const Types::Tabment& t);
// The floats two at a time, the second of each two as x; Fehler
// "floatpairs1 nicht definiert" for an odd count or a value that is no float.
std::vector<std::pair<double, double>> floatpairs1(const std::vector<Types::Tabment>& l);
std::vector<std::pair<double, double>> floatpairs(const Types::Tabment& t);

}  // namespace Tab_oper
