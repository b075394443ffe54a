// Cmp_tab: the one order on values and Tabments that sets, bags, sorting,
// duplicate removal and comparisons all use, the order of dotted order
// numbers, the element count of collection contents and the element lists of
// collection trees.
//
// The Tabment order is total in the sense that it answers every pair, but
// across value kinds it is not transitive (10 = "10", yet "10" < "9" < 10):
// never hand it to std::sort or std::set; use Tab_tree and our own merges.
//
// The entry to the collection contents is contents.hpp (it says which of
// contents, Tab_tree and Cmp_tab owns what).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/types/types.hpp"

namespace Cmp_tab {

using Types::ctree;
using Types::tab_tree;
using Types::Tabment;
using Types::tabc;
using Types::value;

// ---- the Tabment order ----------------------------------------------------

// -1, 0 or 1: the simple comparison, and the deep one when it is undecided.
int cmp_tabment(const Tabment& a, const Tabment& b);
// Decides without walking collection contents: 0 equal, 1 undecided,
// 2 less, 3 greater.
int cmp_tabment_simple(const Tabment& a, const Tabment& b);
// Walks collection contents element by element; -1, 0 or 1.
int cmp_tabment_deep(const Tabment& a, const Tabment& b);
// -1/0/1 as a simple-comparison code: negative 2, zero 0, positive 3.
int cmp_normalise_pervasive(int c);

// Applies f to the elements of a and b in step (trees ascending). Contents of
// different forms fail with Invalid_argument "tabc_iter2", and so does a walk
// in which one side runs out first (after the pairs already processed).
void tabc_iter2(const std::function<void(const Tabment&, const Tabment&)>& f, const tabc& a,
                const tabc& b);

// The element count, read without walking the elements.
int64_t tabc_len(const tabc& c);

// The tree's elements in ascending order followed by acc.
std::vector<Tabment> elements_aux(std::vector<Tabment> acc, const tab_tree& t);
std::vector<Tabment> elements(const tab_tree& t);
std::vector<Tabment> celements(const ctree& c);
// Fills ar with the tree's elements in descending order; the tree must hold
// exactly ar.size() elements.
void elements_rev_ar(std::vector<Tabment>& ar, const tab_tree& t);
// A new array of the count elements in ascending order.
std::vector<Tabment> celements_ar(const ctree& c);

// A one-line debug text of a Tabment.
std::string ppflat(const Tabment& t);

// ---- the value order ------------------------------------------------------

// -1, 0 or 1: numbers numerically and exactly, numbers against texts as texts, texts
// folded, order numbers part by part (cmp_onr_total), the other kinds by kind.
// NaN is below every value but the bar: below every number, and its text
// below every text, word and order number.
int cmp_value(const value& a, const value& b);
// A float against the fraction num/den, exactly (integers of any size, no
// rounding): -1, 0 or 1. NaN comes before every number and equals NaN; a
// zero denominator stands for the infinity or NaN its float division gives.
int cmp_float_fraction(double f, const Strint::t& num, const Strint::t& den);
// The order of dotted order numbers; a part that is no integer writes the
// text on standard output and fails with Fehler "kein ONR-Wort (1)" or (2).
int cmp_onr(const std::string& a, const std::string& b);
// cmp_onr made total, as the value order needs it for sets and bags of
// order numbers beside other words: texts that are order numbers compare
// as cmp_onr compares them and come before those that are none, which
// compare as texts byte by byte.
int cmp_onr_total(const std::string& a, const std::string& b);
// The parts of an order number between its points.
std::vector<std::string> split_str(const std::string& s);
// The plain text of a value.
std::string str_of_value(const value& v);
// The older value comparison, kept for its callers.
int cmp_v(const value& a, const value& b);

// Texts in byte order, A-Z read as a-z (the order of words).
int cmp_folded(const std::string& a, const std::string& b);

}  // namespace Cmp_tab
