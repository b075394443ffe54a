// The text functions of the wiki corpus that turn raw page titles, page
// texts and key texts into the forms its Tabments carry. All work on texts
// as bytes (UTF-8 expected, never validated), keep no state and never fail.
// Every replacement replaces a fixed, case-sensitive byte sequence from
// left to right, without overlaps and without scanning a replacement again.
#pragma once

#include <string>

namespace Wiki_util {

// Every "&nbsp;" and every no-break space (C2 A0) written as "&#160;".
std::string replaceReferences(std::string text);

// Every blank replaced by "_"; tabs, line breaks and no-break spaces stay.
std::string makespaceunderscore(const std::string& text);

// A key text as a tag name: umlauts and "ß" as upper-case pairs, a few
// stray bytes and the bytes < > ! = " removed, ASCII upper case, trimmed,
// "-" and blanks as "_", every other non-ASCII byte removed, and "__" made
// "_" in one pass. "Höhe über NN" gives HOEHE_UEBER_NN.
std::string makename(const std::string& key);

// A page title with its 19 known garbled byte sequences replaced by the
// letters they stand for; other text stays as it is.
std::string fixpgtitle(const std::string& title);

}  // namespace Wiki_util
