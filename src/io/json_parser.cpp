// The two JSON grammars as one recursive descent with a token of look-ahead:
// the look-ahead tells a member name (a quoted token followed by a colon)
// from a quoted value.
#include "io/json_parser.hpp"

#include <limits>
#include <utility>
#include <vector>

#include "core/types/types_print_guard.hpp"
#include "core/types/types_util/contents.hpp"
#include "core/types/types_util/numbers.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/util.hpp"

namespace Json_parser {

using namespace Types;
using Json_lexer::tok;
using Json_lexer::token;

namespace {

// Only a to z change; other bytes, among them those of UTF-8 characters, stay as they are, so the
// length never changes.
std::string upper_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// A quoted text of the plain dialect: the value that the literal typing
// gives it, where a decimal number stays the order number written.
Tabment typed_string_value(const std::string& s) {
  Tabment t = Types_util::suggest_El_tab(s);
  // The Onr_v is made from s and not from the number read, so that digits such as the last zero of
  // "1.50" survive.
  if (t.kind() == tbt_kind::El_tab && t.el().kind() == value_kind::Float_v) return El_tab(Onr_v(s));
  return t;
}

// The look-ahead is cur_: value, array and object start with it on their first token and return
// with it on the token after their last, which is what their callers test to go on.
class parser {
 public:
  parser(Json_lexer::lexer& lx, bool typed, int64_t limit) : lx_(lx), typed_(typed), limit_(limit) {}

  Tabment main() {
    advance();
    if (cur_.kind == tok::EOF_) return Empty_t;
    Tabment t = value(true, 1);
    // One value must be the whole input: for "1 2" the 2 is still in cur_ here and is reported.
    if (cur_.kind != tok::EOF_) error(cur_);
    return t;
  }

 private:
  void advance() { cur_ = typed_ ? lx_.read1() : lx_.read0(); }

  [[noreturn]] static void error(const token& t, std::string detail = {}) {
    throw Error{t.line, t.col, std::string(t.lexeme), std::move(detail)};
  }

  Tabment value(bool top, int64_t depth) {
    // Depth grows by one for an element or member and once more for the value behind a name: in
    // {"a":[1]} the object is at 1, the member at 2, the array at 3 and the 1 at 4.
    if (depth > limit_) error(cur_, "nesting deeper than " + std::to_string(limit_) + " levels");
    // Clamped to 2^30 so that the cast to int stays in range however large limit_ is.
    Types_print_guard::check(static_cast<int>(std::min<int64_t>(depth, 1 << 30)),
                             std::numeric_limits<int>::max(), "json2tbt: nesting too deep");
    switch (cur_.kind) {
      case tok::L_BRACK: return array(depth);
      case tok::L_BRACE: return object(depth);
      case tok::NULL_: advance(); return Empty_t;
      default: break;
    }
    // The token is moved out before advance overwrites cur_, since the colon test needs both
    // tokens.
    token t = std::move(cur_);
    advance();
    if (t.quoted && cur_.kind == tok::COLON) {
      advance();
      return Tag0(upper_ascii(std::move(t.text)), value(false, depth + 1));
    }
    return scalar(t, top);
  }

  // A single value; the token after it is already the current one.
  Tabment scalar(const token& t, bool top) {
    switch (t.kind) {
      case tok::BAR: return El_tab(Bar);
      case tok::INT: return El_tab(Int_v(Velk_int::big_int_of_string(t.text)));
      case tok::FLOAT: return El_tab(Float_v(Util::float_of_string(t.text)));
      case tok::BOOLEAN: return El_tab(Bool_v(t.text == "true"));
      case tok::RATIO: {
        auto [n, d] = Types_util::ratio_of_string(t.text);
        if (Velk_int::sign_big_int(d) == 0) error(t, "Nenner einer rationalen Zahl kann nicht 0 sein.");
        return El_tab(Ratio_v(std::move(n), std::move(d)));
      }
      case tok::TEXT: return El_tab(String_v(t.text));
      case tok::WORT: return El_tab(Stringi_v(t.text));
      case tok::SNR: return El_tab(Onr_v(t.text));
      case tok::NAME:
        // A name stands alone only inside an array or object, and only in
        // the plain dialect.
        if (top || typed_) error(cur_);
        return typed_string_value(t.text);
      case tok::STRING:
        // A quoted text can still be a member name in the typed dialect, as value looks for the
        // colon before it calls scalar.
        if (typed_) error(t);
        return typed_string_value(t.text);
      default: error(t);
    }
  }

  Tabment array(int64_t depth) {
    advance();
    // Tested before the loop because value would reject the bracket; for the same reason "[1,]"
    // fails after its comma.
    if (cur_.kind == tok::R_BRACK) {
      advance();
      return Coll_t(List, Empty_s, Empty_c);
    }
    std::vector<Tabment> elems;
    while (true) {
      elems.push_back(value(false, depth + 1));
      if (cur_.kind == tok::COMMA) {
        advance();
      } else if (cur_.kind == tok::R_BRACK) {
        advance();
        break;
      } else {
        error(cur_);
      }
    }
    tabc c = Types_util::tablist_to_tabcontainer(std::move(elems));
    // The scheme is derived from the container, so it has to be taken before the next line moves c
    // away.
    scheme s = Types_util::type_c(c);
    return Coll_t(List, std::move(s), std::move(c));
  }

  Tabment object(int64_t depth) {
    advance();
    std::vector<Tabment> members;
    if (cur_.kind == tok::R_BRACE) {
      advance();
      return Tuple_t(std::move(members));
    }
    while (true) {
      // Members go through value like array elements, so a name is not required: {1, 2} gives a
      // tuple of two untagged members.
      members.push_back(value(false, depth + 1));
      if (cur_.kind == tok::COMMA) {
        advance();
      } else if (cur_.kind == tok::R_BRACE) {
        advance();
        break;
      } else {
        error(cur_);
      }
    }
    return Tuple_t(std::move(members));
  }

  Json_lexer::lexer& lx_;
  const bool typed_;
  const int64_t limit_;
  token cur_;
};

}  // namespace

Tabment main0(Json_lexer::lexer& lx, int64_t max_depth) { return parser(lx, false, max_depth).main(); }
Tabment main(Json_lexer::lexer& lx, int64_t max_depth) { return parser(lx, true, max_depth).main(); }

}  // namespace Json_parser
