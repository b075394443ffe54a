// The JSON entry points: the reader's failure texts, file reading, the
// writer and the output form.
#include "io/json.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "core/types/ftag.hpp"
#include "core/types/types_util/contents.hpp"
#include "core/types/types_util/dtd.hpp"
#include "core/util/util.hpp"
#include "io/json_lexer.hpp"
#include "io/json_parser.hpp"
#include "io/tab_meta.hpp"

namespace Json {

using namespace Types;

// ----------------------------------------------------------------- reading

int64_t max_depth() {
  // The environment is read on the first call only; later changes to the variable have no effect
  // in the running process.
  static const int64_t limit = [] {
    const char* v = std::getenv("VELK_JSON_MAX_DEPTH");
    if (v == nullptr) return default_max_depth;
    try {
      // Text that is no integer throws and ends in the handler, and zero or a negative number is
      // replaced here, so the limit is positive as long as the default is.
      const int64_t n = Util::int_of_string(v);
      return n > 0 ? n : default_max_depth;
    } catch (const Velk::Exn&) {
      return default_max_depth;
    }
  }();
  return limit;
}

namespace {

std::string position_text(const char* what, const std::string& source, int64_t line, int64_t col,
                          std::string_view lexeme) {
  return std::string("{json2tbt}[json]<") + what + "> (" + source + ":" + std::to_string(line) + ":" +
         std::to_string(col) + "):" + std::string(lexeme);
}

}  // namespace

Tabment json2tbt(std::string_view text, const read_options& o) {
  // Declared outside the try block so that the handler for syntax errors can still ask it for
  // line, column and the last matched text.
  Json_lexer::lexer lx(text);
  try {
    return o.typed ? Json_parser::main(lx, o.max_depth) : Json_parser::main0(lx, o.max_depth);
  } catch (const Json_lexer::Syntax_error& e) {
    throw Fehler(position_text("Syntax error", o.source, lx.line(), lx.column(), lx.last_matched()) + " " +
                 e.message);
  } catch (const Json_parser::Error& e) {
    // A parser error brings its own place and lexeme, so the lexer is not asked here.
    std::string m = position_text("Parser error", o.source, e.line, e.col, e.lexeme);
    if (!e.detail.empty()) m += " " + e.detail;
    throw Fehler(m);
  }
}

std::string readfile(const std::string& name) { return Util::read_file_inside(name); }

Tabment file_to_tbt(const std::string& name) {
  return json2tbt(readfile(name), read_options{.typed = false, .source = name});
}

// ----------------------------------------------------------------- writing

namespace {

using Types_util::fmt_opt;

// Appends s between the quotes of a JSON string: the quote, the backslash
// and the control characters escaped, everything else as it is.
void put_escaped(std::string& out, std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  for (const char ch : s) {
    // Where char is signed, bytes from 0x80 up would be negative and count as control characters
    // below. As unsigned they pass through unchanged, which keeps UTF-8 sequences whole.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += ch;
        }
    }
  }
}

// Appends JSON to out while put walks the table recursively. The format f is handed down the
// calls, so it applies to a subtree and not to its neighbours. In typed mode, marks inside the
// quotes tell texts, words and Onr_v values apart.
class writer {
 public:
  // The marks are written past put_escaped, so the text mark already carries its backslash. A
  // typed text abc becomes "\"abc\"" and a typed word becomes "'abc'".
  explicit writer(bool typed)
      : text_mark_(typed ? "\\\"" : ""), word_mark_(typed ? "'" : ""), onr_mark_(typed ? "$" : "") {}

  std::string out;

  void put(const fmt_opt& f, const Tabment& t, int depth) {
    // Every level of recursion passes through here with a larger depth, so a deeply nested table
    // is caught by the check.
    check_depth(depth, "tbt2json");
    switch (t.kind()) {
      case tbt_kind::Empty_t: out += "null"; return;
      case tbt_kind::El_tab: put_value(f, t.el()); return;
      case tbt_kind::Tuple_t:
        out += "{\n";
        join(f, t.tuple(), depth);
        out += "\n}\n";
        return;
      case tbt_kind::Coll_t: put_coll(f, t, depth); return;
      case tbt_kind::Alternate_t: throw Fehler("tbt2json nicht definiert");
      case tbt_kind::Tag0: put_tag(f, t, depth); return;
    }
  }

 private:
  void quoted(std::string_view mark_before, std::string_view s, std::string_view mark_after) {
    out += '"';
    out += mark_before;
    put_escaped(out, s);
    out += mark_after;
    out += '"';
  }

  void put_value(const fmt_opt& f, const value& v) {
    switch (v.kind()) {
      case value_kind::Bar:
      case value_kind::Ratio_v: quoted("", Types_util::get_string_by_fmt_opt(f.get(), v), ""); return;
      case value_kind::Int_v:
      // Numbers go out without quotes, exactly as the format renders them.
      case value_kind::Float_v: out += Types_util::get_string_by_fmt_opt(f.get(), v); return;
      case value_kind::Bool_v: out += v.as_bool() ? "true" : "false"; return;
      case value_kind::String_v: quoted(text_mark_, v.as_text(), text_mark_); return;
      case value_kind::Stringi_v: quoted(word_mark_, v.as_text(), word_mark_); return;
      case value_kind::Onr_v: quoted(onr_mark_, v.as_text(), ""); return;
    }
  }

  // The parts, each followed by ", " but the last.
  void join(const fmt_opt& f, const std::vector<Tabment>& l, int depth) {
    for (size_t i = 0; i < l.size(); ++i) {
      if (i > 0) out += ", ";
      put(f, l[i], depth + 1);
    }
  }

  void put_coll(const fmt_opt& f, const Tabment& t, int depth) {
    const scheme& s = t.coll_scheme();
    // For collections with an Inj scheme the brackets are written without the extra line breaks,
    // and an absent optional value becomes null.
    const bool base = s.kind() == scheme_kind::Inj;
    const std::vector<Tabment> l = Types_util::tabc_to_list(t.coll_contents());
    // An absent optional value of another scheme falls through and is written as an empty array.
    if (t.coll_sym() == S1) {
      // An optional value is its element, or null when there is none.
      if (!l.empty()) return put(f, l.front(), depth + 1);
      if (base) {
        out += "null";
        return;
      }
    }
    if (l.empty()) {
      out += "[]";
      return;
    }
    out += base ? "[" : "[\n";
    join(f, l, depth);
    out += base ? "]\n" : "\n]\n";
  }

  void put_tag(const fmt_opt& f, const Tabment& t, int depth) {
    const std::string& n = t.tag_name();
    const Tabment& inner = t.tag_tbt();
    if (Types_util::is_format_tag(n)) {
      // The format applies below the tag only: a copy is adjusted.
      fmt_opt below = f ? std::make_shared<Ftag::format_config>(*f) : nullptr;
      // A format tag leaves no trace as a name in the output; it only changes how the numbers and
      // values below it are rendered.
      return put(Types_util::add_ftag_to_format_opt(below, n), inner, depth + 1);
    }
    // Writes name and value without braces of their own. These come from the enclosing tuple, if
    // there is one.
    quoted("", n, "");
    if (inner.kind() == tbt_kind::Coll_t && inner.coll_scheme().kind() == scheme_kind::Inj) {
      out += ": [";
      join(f, Types_util::tabc_to_list(inner.coll_contents()), depth + 1);
      out += "]\n";
      return;
    }
    out += ':';
    put(f, inner, depth + 1);
  }

  // These views point at string literals, so they stay valid for the writer's lifetime.
  const std::string_view text_mark_;
  const std::string_view word_mark_;
  const std::string_view onr_mark_;
};

}  // namespace

std::string tbt2json(const Tabment& t, bool typed) {
  writer w(typed);
  w.put(nullptr, t, 0);
  // A member is not moved implicitly on return, so std::move avoids copying the whole text.
  return std::move(w.out);
}

// The rules are derived from the table itself, which is why the dtd parameter has no name. "no"
// and "normal" give JSON alone, "only" the rules alone, and any other value the rules in a META
// block followed by the JSON.
std::string of_input(const std::string& meta, const Tabment& t, const dtd&) {
  if (meta == "no" || meta == "normal") return "\n\n" + tbt2json(t);
  const std::string rules = Tabment2table::dtd2str(Types_util::dtd_t(t, true));
  if (meta == "only") return rules + "\n\n";
  return "<META!\n" + rules + "!META>\n\n" + tbt2json(t);
}

}  // namespace Json
