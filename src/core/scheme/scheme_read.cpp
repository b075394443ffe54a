// The scheme-text reader. A text is first prepared (a collection of nothing
// written "()l" is bracketed, collection letters set off by a blank or ")"
// become four-character marks, blanks go), then read
// from the right: a trailing mark or parenthesised group, or the last "," or
// "|", splits it. Both separators bind equally, so "A|B,C" is the tuple of
// the alternate A|B and C. The result is normalised, which flattens the
// nested tuples and alternates the right-to-left splitting builds.
#include "core/scheme/scheme_read.hpp"

#include <array>
#include <ostream>
#include <string_view>
#include <utility>

#include "core/scheme/scheme_norm.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/util/raisers.hpp"
#include "core/util/trace.hpp"

namespace Scheme_util {

using Types::scheme;

namespace {

struct sym_form {
  std::string_view letter;
  std::string_view mark;
  Types::collsym sym;
};

constexpr std::array<sym_form, 9> sym_forms{{
    {"m", "#m##", Types::Set},
    {"b", "#b##", Types::Bag},
    {"l", "#l##", Types::List},
    {"?", "#?##", Types::S1},
    {"a", "#a##", Types::Any},
    {"s", "#s##", Types::AnySet},
    {"m-", "#m-#", Types::Set_minus},
    {"b-", "#b-#", Types::Bag_minus},
    {"l-", "#l-#", Types::List_minus},
}};

bool is_letter_form(std::string_view s) {
  for (const sym_form& f : sym_forms)
    if (f.letter == s) return true;
  return false;
}

bool is_mark(std::string_view s) {
  for (const sym_form& f : sym_forms)
    if (f.mark == s) return true;
  return false;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_tag(std::string_view s) {
  bool visible = false;
  for (const char c : s) {
    switch (c) {
      case '?': case ')': case '(': case '|': case ',': case '#': case ' ': return false;
      default: break;
    }
    if (c >= 'a' && c <= 'z') return false;
    if (!is_digit(c) && !is_space(c)) visible = true;
  }
  return visible;
}

// Length of the letter form ending s: two when s ends in "-", else one.
size_t sym_len(std::string_view s) { return !s.empty() && s.back() == '-' ? 2 : 1; }

bool is_collname(std::string_view s) {
  const size_t k = sym_len(s);
  if (s.size() < k) return false;
  return is_letter_form(s.substr(s.size() - k)) && is_tag(s.substr(0, s.size() - k));
}

int64_t opening(std::string_view s, int64_t i) {
  int depth = 1;
  while (depth > 0) {
    if (i < 0 || i >= static_cast<int64_t>(s.size()))
      Raise::index_out_of_bounds();
    if (s[i] == ')') ++depth;
    if (s[i] == '(') --depth;
    --i;
  }
  return i + 1;
}

int64_t last_pos(std::string_view s, char c) {
  const size_t p = s.rfind(c);
  return p == std::string_view::npos ? -1 : static_cast<int64_t>(p);
}

// A split still to be applied: the reading so far combined with `right`
// into a tuple (or an alternate).
struct split {
  bool alt;
  scheme right;
};

scheme combine(bool alt, std::vector<scheme> l) {
  return alt ? Types::Alternate_s(std::move(l)) : Types::Tuple_s(std::move(l));
}

// The splits peel parts off the right end, so the leftmost part is read
// last. Runs of the same separator are gathered into one node; the
// normal form of the result is the same as for binary nesting.
scheme fold_splits(scheme base, const std::vector<split>& splits) {
  if (splits.empty()) return base;
  std::vector<scheme> acc{std::move(base)};
  bool alt = splits.back().alt;
  for (auto it = splits.rbegin(); it != splits.rend(); ++it) {
    if (it->alt != alt) {
      scheme node = combine(alt, std::move(acc));
      acc = {std::move(node)};
      alt = it->alt;
    }
    acc.push_back(it->right);
  }
  return combine(alt, std::move(acc));
}

// Reads one prepared (blank-free) text. The match of every ")" is found
// once up front, so that peeling parentheses costs no rescans; a ")" whose
// "(" lies before the part being read is unmatched there, as a scan of that
// part alone would find.
class reader {
 public:
  // unreadable: where the part that stops the reading is put.
  explicit reader(std::string_view text, std::string* unreadable = nullptr)
      : text_(text), open_of_(text.size(), -1), unreadable_(unreadable) {
    std::vector<int64_t> opens;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '(') opens.push_back(static_cast<int64_t>(i));
      if (text[i] == ')' && !opens.empty()) {
        open_of_[i] = opens.back();
        opens.pop_back();
      }
    }
  }

  scheme read() { return get_schem(text_, 0); }

 private:
  // The position in s of the "(" matching the ")" that ends s.
  int64_t opening_of_last(std::string_view s) const {
    const int64_t lo = s.data() - text_.data();
    const int64_t o = open_of_[static_cast<size_t>(lo) + s.size() - 1];
    if (o < lo || s.size() < 2) {
      if (unreadable_ != nullptr) *unreadable_ = std::string(s);
      Raise::index_out_of_bounds();
    }
    return o - lo;
  }

  // Splits and enclosing parentheses are taken in a loop; only the parts
  // inside a group, after a separator or under a mark are read by a nested
  // call, so the depth of the calls is that of the nesting.
  scheme get_schem(std::string_view s, int depth) {
    Types::check_depth(depth, "get_scheme");
    std::vector<split> splits;
    for (;;) {
      if (s.empty()) return fold_splits(Types::Empty_s, splits);
      if (is_tag(s)) return fold_splits(Types::Inj(std::string(s)), splits);
      if (is_collname(s)) {
        const size_t k = sym_len(s);
        const Types::collsym c = collsym_def1(std::string(s.substr(s.size() - k)));
        return fold_splits(Types::Coll_s(c, Types::Inj(std::string(s.substr(0, s.size() - k)))),
                           splits);
      }
      if (s.size() >= 4 && is_mark(s.substr(s.size() - 4))) {
        const Types::collsym c = collsym3(std::string(s.substr(s.size() - 4)));
        return fold_splits(Types::Coll_s(c, get_schem(s.substr(0, s.size() - 4), depth + 1)),
                           splits);
      }
      if (s.back() == ')') {
        const size_t p = static_cast<size_t>(opening_of_last(s));
        if (p == 0) {
          s = s.substr(1, s.size() - 2);
          continue;
        }
        scheme inner = get_schem(s.substr(p + 1, s.size() - p - 2), depth + 1);
        splits.push_back({s[p - 1] == '|', std::move(inner)});
        s = s.substr(0, p - 1);
        continue;
      }
      // The rightmost "," or "|" splits; parentheses are not looked at.
      const size_t at = s.find_last_of(",|");
      if (at == std::string_view::npos) {
        Trace::out_text() << s << '\n' << std::flush;
        if (unreadable_ != nullptr) *unreadable_ = std::string(s);
        throw Velk::Fehler("getschem");
      }
      scheme after = get_schem(s.substr(at + 1), depth + 1);
      splits.push_back({s[at] == '|', std::move(after)});
      s = s.substr(0, at);
    }
  }

  std::string_view text_;
  std::vector<int64_t> open_of_;  // for each ")", the position of its "(" or -1
  std::string* unreadable_;
};

// A part of a prepared text as it was written: marks back to their letters.
std::string as_written(std::string part) {
  for (const sym_form& f : sym_forms)
    for (size_t p = part.find(f.mark); p != std::string::npos; p = part.find(f.mark, p))
      part.replace(p, f.mark.size(), " " + std::string(f.letter));
  return part;
}

// "()" with a collection letter glued to it is a collection of nothing on
// its own: the writer puts it so at the head of a tuple, after another
// collection and outside tuples, e.g. "C,(() l),()l l" for a list of rows
// of C and two lists of nothing. A mark after ")" takes everything before
// it within its parentheses, so such a "()l" is bracketed first: "(()l)".
// With a blank between them ("() l") the letter keeps that wider reach.
std::string bracket_glued_empty(const std::string& s) {
  const auto letter = [](char c) {
    return c == 'm' || c == 'b' || c == 'l' || c == 'a' || c == 's';
  };
  const auto boundary = [&](size_t i) {
    return i >= s.size() || s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == ',' ||
           s[i] == '|' || s[i] == ')';
  };
  if (s.find("()") == std::string::npos) return s;
  std::string out;
  out.reserve(s.size() + 8);
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '(' && i + 2 < s.size() && s[i + 1] == ')') {
      const char c = s[i + 2];
      size_t k = 0;
      if (letter(c) && i + 3 < s.size() && s[i + 3] == '-' && boundary(i + 4))
        k = 2;
      else if ((letter(c) || c == '?') && boundary(i + 3))
        k = 1;
      if (k > 0) {
        out += '(';
        out.append(s, i, 2 + k);
        out += ')';
        i += 2 + k;
        continue;
      }
    }
    out += s[i];
    ++i;
  }
  return out;
}

}  // namespace

scheme get_scheme(const std::string& s) {
  const std::string prepared = elim_blank(addkreuz(bracket_glued_empty(s)));
  return normal_s(reader(prepared).read());
}

std::string scheme_text_fault(const std::string& s) {
  std::string part;
  try {
    reader(elim_blank(addkreuz(bracket_glued_empty(s))), &part).read();
    return {};
  } catch (const Velk::Stack_overflow&) {
    return "es ist zu tief geschachtelt";
  } catch (const Velk::Invalid_argument&) {
    return "in \"" + as_written(part) + "\" hat eine Klammer \")\" kein \"(\"";
  } catch (const Velk::Fehler&) {
  }
  const std::string shown = as_written(part);
  if (part.find('(') != std::string::npos) return "in \"" + shown + "\" wird eine Klammer \"(\" nicht geschlossen";
  std::string bare = part;
  for (const sym_form& f : sym_forms)
    for (size_t p = bare.find(f.mark); p != std::string::npos; p = bare.find(f.mark, p)) bare.erase(p, f.mark.size());
  if (bare.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos)
    return "\"" + shown + "\" ist kein Name (Namen haben keine Kleinbuchstaben)";
  if (part.find('#') != std::string::npos) return "\"" + shown + "\" ist kein Kollektionssymbol";
  return "\"" + shown + "\" ist weder ein Name noch eine Kollektion";
}

// The text gets two blanks appended so that the look-ahead of two never
// leaves it; the scan stops one short of the given text's end, and the
// character reached then is emitted as it is (a blank when the last rewrite
// consumed the text's end).
std::string addkreuz(const std::string& s) {
  const std::string t = s + "  ";
  const int64_t stop = static_cast<int64_t>(t.size()) - 3;
  const auto letter = [](char c) {
    return c == 'm' || c == 'b' || c == 'l' || c == 'a' || c == 's';
  };
  std::string out;
  out.reserve(t.size() + 8);
  int64_t p = 0;
  while (p < stop) {
    const char c = t[p];
    const bool opener = c == ' ' || c == ')';
    if (opener && letter(t[p + 1]) && t[p + 2] == '-') {
      if (c == ')') out += ')';
      out += '#';
      out += t[p + 1];
      out += "-#";
      p += 3;
    } else if (opener && (letter(t[p + 1]) || t[p + 1] == '?')) {
      if (c == ')') out += ')';
      out += '#';
      out += t[p + 1];
      out += "##";
      p += 2;
    } else {
      out += c;
      p += 1;
    }
  }
  out += t[p];
  return out;
}

std::string elim_blank(const std::string& s) {
  std::string r;
  r.reserve(s.size());
  for (const char c : s)
    if (c != ' ' && c != '\t' && c != '\n') r += c;
  return r;
}

bool istag(const std::string& s) { return is_tag(s); }

bool iscollname(const std::string& s) { return is_collname(s); }

std::string namestr(const std::string& s) {
  const size_t k = sym_len(s);
  return s.size() < k ? std::string() : s.substr(0, s.size() - k);
}

Types::collsym collsym_(const std::string& s) {
  const size_t k = sym_len(s);
  return collsym_def1(s.size() < k ? s : s.substr(s.size() - k));
}

Types::collsym collsym_def1(const std::string& s) {
  for (const sym_form& f : sym_forms)
    if (f.letter == s) return f.sym;
  throw Velk::Fehler("kein Kollektionsymbol");
}

bool iscollsym(const std::string& s) { return is_letter_form(s); }

bool iscollsym3(const std::string& s) { return is_mark(s); }

bool iscollsym_any(Types::collsym c) { return c == Types::Any || c == Types::AnySet; }

int64_t index_opening(const std::string& s, int64_t i) { return opening(s, i); }

int64_t index_closing(const std::string& s, int64_t i) {
  int depth = 1;
  while (depth > 0) {
    if (i < 0 || i >= static_cast<int64_t>(s.size()))
      Raise::index_out_of_bounds();
    if (s[i] == '(') ++depth;
    if (s[i] == ')') --depth;
    ++i;
  }
  return i - 1;
}

int64_t string_indexr(const std::string& s, char c) { return last_pos(s, c); }

int64_t string_index(const std::string& s, char c) {
  const size_t p = s.find(c);
  return p == std::string::npos ? 9999999 : static_cast<int64_t>(p);
}

}  // namespace Scheme_util
