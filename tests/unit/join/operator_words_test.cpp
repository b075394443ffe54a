// The words of the join operators: "natsel" by a lexer rule of its own,
// in lower case only and never as the start of a longer name; "joincore"
// from the keyword table.
#include <gtest/gtest.h>

#include <string>

#include "parser/velk_lexer.hpp"

namespace {

using namespace Velk_lexer;

// The kinds of the tokens of a text up to EOF, separated by blanks.
std::string kinds(const std::string& text) {
  lexbuf b(text);
  std::string out;
  for (int i = 0; i < 20; ++i) {
    const token t = next_token(b);
    if (t.kind == tok::EOF_) break;
    out += (out.empty() ? "" : " ") + std::string(tok_name(t.kind));
  }
  return out;
}

TEST(JoinWords, NatselAndJoincore) {
  EXPECT_EQ(kinds("natsel"), "NATSEL");
  EXPECT_EQ(kinds("x natsel"), "STRING2 NATSEL");
  EXPECT_EQ(kinds("joincore"), "JOINCORE");
  // Other cases and longer words are names.
  EXPECT_EQ(kinds("NATSEL"), "NAME");
  EXPECT_EQ(kinds("Natsel"), "STRING2");
  EXPECT_EQ(kinds("natselx"), "STRING2");
  EXPECT_EQ(kinds("natsel2"), "STRING2");
}

}  // namespace
