// Random lists: a count of integers, decimal numbers or exact ratios drawn
// between a lower and an upper bound from the process-wide generator (one
// generator with a fixed seed, so every fresh process draws the same lists
// for the same calls when runs come one at a time). The draws of one list
// follow each other in the generator's sequence, whatever other runs draw
// meanwhile.
#pragma once

#include <string>

#include "core/types/types.hpp"

namespace Tab_oper {

// count numbers between low and high (tags around the three looked
// through), a List of ZAHL, PZAHL or RATIO by the type rule of the number
// sequences; a non-empty name tags every number and names the element
// scheme. Empty_t for an Empty_t operand without a name; Fehler
// "rand_list_t ::" with one. Other failures, in the order they are tested:
// Fehler "Falscher Inputwert fuer rand_list_t: nur Zahlen erlaubt",
// "list_n nicht definiert", "Der dritte Inputwert muss eine ganze Zahl
// sein", "do_rand_list: nur Zahlen erlaubt", "float_of_v nicht definiert";
// Invalid_argument "Array.make" for a negative count; the generators' Fehler
// for a count above their limit; Invalid_argument "Random.int" at the first
// integer draw when high - low + 1 is not between 1 and 2^30 - 1.
Types::Tabment rand_list_t(const std::string& name, const Types::Tabment& low,
                           const Types::Tabment& high, const Types::Tabment& count);

}  // namespace Tab_oper
