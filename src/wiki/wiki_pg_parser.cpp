// The page parser's one production: main -> WIKIDOC.
#include "wiki/wiki_pg_parser.hpp"

#include <utility>

namespace Wiki_pg_parser {

Wikitypes::wikidoc main(const lexer_function& lexer, Wiki_pg_lexer::lexbuf& b) {
  token t = lexer(b);
  if (t.kind != token::kind_t::WIKIDOC) throw Error();
  return std::move(t.doc);
}

}  // namespace Wiki_pg_parser
