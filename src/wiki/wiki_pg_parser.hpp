// The page parser: its grammar has one production that accepts the one
// token in which the markup lexer delivers a whole page, the page record.
#pragma once

#include <functional>
#include <string>

#include "core/util/base/exn.hpp"
#include "wiki/wikitypes.hpp"

namespace Wiki_pg_lexer {
class lexbuf;
}

namespace Wiki_pg_parser {

inline constexpr char version[] = "WIKI PG PARSER VERSION 2020-03-19 kw11";

// The tokens of the grammar: WIKIDOC carries a page record; TEXT carries a
// text and is never produced by the markup lexer.
struct token {
  enum class kind_t : uint8_t { WIKIDOC, TEXT };
  kind_t kind = kind_t::WIKIDOC;
  Wikitypes::wikidoc doc;
  std::string text;
};

// A page that the grammar rejects.
inline constexpr char Error_id[] = "Wiki_pg_parser.Error";
using Error = Velk::Kind<Error_id>;

using lexer_function = std::function<token(Wiki_pg_lexer::lexbuf&)>;

// Asks the lexer function for one token: a WIKIDOC token gives its record,
// any other raises Error. Nothing after the first token is examined; the
// lexer's failures pass through.
Wikitypes::wikidoc main(const lexer_function& lexer, Wiki_pg_lexer::lexbuf& b);

}  // namespace Wiki_pg_parser
