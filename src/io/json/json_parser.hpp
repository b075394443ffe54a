// The grammars of the JSON reader over the token rules of json_lexer.hpp:
// main0 for the plain dialect, main for the typed one. Objects become
// tuples, members tagged values (the name in upper case), arrays List
// collections, scalars single values and null the empty Tabment. A member
// whose key is "#k", k its place in the object counted from 1, is the part
// without a name that the json writer writes so; an object may also hold
// such parts bare, as earlier versions of the writer wrote them.
//
// The parse reads exactly one value and then requires the end of the text;
// a name at the top level must be followed by a colon. Nesting deeper than
// the given limit, or deeper than the thread's stack allows, ends the parse.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/types/types.hpp"
#include "io/json/json_lexer.hpp"

namespace Json_parser {

// A token the grammar does not allow here (or a nesting too deep): where
// the token ends, its text and, for the nesting, what was exceeded.
struct Error {
  int64_t line = 1;
  int64_t col = 0;
  std::string lexeme;
  std::string detail;
};

// Two keys of one object that give the same tag name (so one of them would
// be lost), and where they meet; `name`: that name where the keys differ
// in more than letter case, else empty.
struct Key_clash {
  std::string first;
  std::string second;
  std::string path;
  std::string name;
};

// The tag name of a member's key: the key with its letters a to z in upper
// case. What the rules of a table cannot carry in a name (scheme texts,
// META lines, csv headers) becomes "_": white space and other control
// characters, and ( ) | , # ? ! ; and the double quote; a key that is empty
// or begins with a digit gets "_" in front, as the csv import names its
// columns. So "4217" gives _4217 and "alpha 3" ALPHA_3, and the table reads
// back with its rules; a key that is a name of the rules keeps it.
std::string tag_name_of_key(std::string_view key);

// The Tabment of the one value of the text (Empty_t for a text without
// any); Json_lexer::Syntax_error or Error when the text is no such value.
// A key whose tag name is a base type name gets "_" (Read_names), as many
// as it takes to meet no tag name of the document.
Types::Tabment main0(Json_lexer::lexer& lx, int64_t max_depth);
Types::Tabment main(Json_lexer::lexer& lx, int64_t max_depth);
// The plain dialect with every quoted text a text as written (String_v),
// for a reading that types the values by rules.
Types::Tabment main_verbatim(Json_lexer::lexer& lx, int64_t max_depth);

// What becomes of an element of the array that is the whole text, handed
// over as it is read (main0_elements): kept in the array, left out, or the
// reading stops; or kept as read, and the elements after it read as main0
// reads them, not handed over (where the taker changed and left out none
// before, the array is then the one main0 reads).
enum class element_verdict : uint8_t { keep, drop, stop, plain };
using element_taker = std::function<element_verdict(Types::Tabment& element)>;

// main0 of a text that is one array, each element handed to `take` as soon
// as it is read (take may change it): the array of the elements kept;
// `plain` tells whether take said `plain` to one of them. Nothing where the
// text is no array or an empty one, where take stops the reading, or where
// main0 would read the text again (a key that is a base type name meets a
// name of the document); a text that is no JSON fails as in main0.
std::optional<Types::Tabment> main0_elements(Json_lexer::lexer& lx, int64_t max_depth, const element_taker& take,
                                             bool& plain);

// A quoted text of the plain dialect as a value: the value that the
// literal typing (Value_util::suggest_El_tab) gives it, where a decimal
// number stays the order number written when it is one (is_onr_text) and
// the word written otherwise ("nan", "inf", ".5").
Types::Tabment typed_string_value(const std::string& s);
// Whether a text reads as an order number: every part between its points
// an integer, as the table readers take a value of type ONR.
bool is_onr_text(const std::string& s);

}  // namespace Json_parser
