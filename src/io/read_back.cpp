// Whether a file text reads back as the table it was written from (see
// read_back.hpp). One walk over both tables side by side, which stops at
// the first difference and names it by the tags above it.
#include "io/read_back.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/types/contents.hpp"
#include "core/types/types_print.hpp"
#include "core/util/base/exn.hpp"
#include "core/util/depth_guard.hpp"
#include "core/util/read_failure.hpp"
#include "core/util/run_limits.hpp"
#include "core/util/trace.hpp"
#include "core/util/utf8_util.hpp"
#include "core/value/value_text.hpp"

namespace Read_back {

using namespace Types;

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Two names alike but for the letter case of a to z.
bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && upper(a[i]) != upper(b[i])) return false;
  return true;
}

Tabment untagged(const Tabment& t) { return t.kind() == tbt_kind::Tag0 ? Tabment(t.tag_tbt()) : t; }

// A text as a message shows it: between double quotes, its line ends,
// control characters and bytes that are no UTF-8 escaped, and cut after
// some 60 characters.
std::string shown_text(const std::string& s) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out = "\"";
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); ++chars) {
    if (chars == 60) {
      out += "...";
      break;
    }
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == '\n') {
      out += "\\n";
    } else if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b < 0x20 || b == 0x7F) {
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
    } else if (b >= 0x80) {
      const int n = Utf8_util::utf8_headbyte_length(b);
      if (n > 1 && static_cast<size_t>(n) <= s.size() - i &&
          Utf8_util::is_utf8_codepoint(std::string_view(s).substr(i, static_cast<size_t>(n)))) {
        out.append(s, i, static_cast<size_t>(n));
        i += static_cast<size_t>(n);
        continue;
      }
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
    } else {
      out += static_cast<char>(b);
    }
    ++i;
  }
  return out + "\"";
}

// A message as it is shown: bytes that start no UTF-8 character written
// as \\xHH (a reader's failure may quote the text it could not read).
std::string printable(const std::string& s) {
  if (Utf8_util::is_utf8_string(s)) return s;
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int n = Utf8_util::utf8_headbyte_length(b);
    if (b < 0x80 || (n > 1 && static_cast<size_t>(n) <= s.size() - i &&
                     Utf8_util::is_utf8_codepoint(std::string_view(s).substr(i, static_cast<size_t>(n))))) {
      const size_t len = b < 0x80 ? 1 : static_cast<size_t>(n);
      out.append(s, i, len);
      i += len;
      continue;
    }
    out += "\\x";
    out += hex[b >> 4];
    out += hex[b & 15];
    ++i;
  }
  return out;
}

// The names of the value kinds, in the order of value_kind.
const char* const kind_names[] = {"BAR", "ZAHL", "PZAHL", "RATIO", "BOOL", "TEXT", "WORT", "ONR"};

std::string shown_value(const value& v) {
  const std::string text = v.kind() == value_kind::Float_v ? Value_util::str_of_f_shortest(v.as_float())
                                                            : Value_util::string_of_value(v);
  return shown_text(text) + " (" + kind_names[static_cast<int>(v.kind())] + ")";
}

std::string shown(const Tabment& t) {
  if (t.kind() == tbt_kind::El_tab) return shown_value(t.el());
  std::string s = Types_print::flat_str_of_tbt(t);
  if (s.size() > 80) s = s.substr(0, 80) + "...";
  return s;
}

bool same_value(const value& a, const value& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case value_kind::Bar: return true;
    case value_kind::Int_v: return a.as_int() == b.as_int();
    case value_kind::Float_v: {
      const double x = a.as_float();
      const double y = b.as_float();
      return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y) || (std::isnan(x) && std::isnan(y));
    }
    case value_kind::Ratio_v: return a.as_ratio().num == b.as_ratio().num && a.as_ratio().den == b.as_ratio().den;
    case value_kind::Bool_v: return a.as_bool() == b.as_bool();
    case value_kind::String_v:
    case value_kind::Stringi_v:
    case value_kind::Onr_v: return a.as_text() == b.as_text();
  }
  return false;
}

// The elements of a collection in their order, gathered only where they
// are held in a tree.
class elements {
 public:
  explicit elements(const tabc& c) {
    switch (c.kind()) {
      case tabc_kind::Empty_c: return;
      case tabc_kind::One_c: first_ = &c.one(); size_ = 1; return;
      case tabc_kind::List_c:
        first_ = c.list().elems.data();
        size_ = c.list().elems.size();
        return;
      case tabc_kind::Tree_c:
        Types_util::tabc_iter([this](const Tabment& x) { made_.push_back(x); }, c);
        first_ = made_.data();
        size_ = made_.size();
        return;
    }
  }
  size_t size() const { return size_; }
  const Tabment& operator[](size_t i) const { return first_[i]; }

 private:
  std::vector<Tabment> made_;
  const Tabment* first_ = nullptr;
  size_t size_ = 0;
};

const char* const collection_words[] = {"Menge", "Multimenge", "Liste", "optionaler Teil", "Kollektion",
                                        "Kollektion", "Menge", "Multimenge", "Liste"};

class walk {
 public:
  explicit walk(bool kinds) : kinds_(kinds) {}

  std::optional<std::string> why;

  bool same(const Tabment& a0, const Tabment& b0) {
    const Depth_guard::Level level(depth_, "read back: nesting too deep");
    if ((++steps_ & 0xFFFF) == 0) Run_limits::safe_point();
    // Tuples in the usual shape of the readers' tables on both sides.
    std::vector<const Tabment*> ma, mb;
    const Tabment& a = settled(a0, ma);
    const Tabment& b = settled(b0, mb);
    // A whole table of nothing (the empty result of a statement) reads back
    // as a collection without elements.
    if (depth_ == 1 && empty_table(a) && empty_table(b)) return true;
    if (a.kind() != b.kind()) return differs(a, b);
    switch (a.kind()) {
      case tbt_kind::Empty_t: return true;
      case tbt_kind::El_tab: return same_value(a.el(), b.el()) || differs(a, b);
      case tbt_kind::Tag0: {
        if (!same_name(a.tag_name(), b.tag_name())) return differs(a, b);
        path_.push_back(&a.tag_name());
        const bool s = same(a.tag_tbt(), b.tag_tbt());
        path_.pop_back();
        return s;
      }
      case tbt_kind::Tuple_t: {
        if (ma.size() != mb.size()) return differs(a, b);
        for (size_t i = 0; i < ma.size(); ++i)
          if (!same(*ma[i], *mb[i])) return false;
        return true;
      }
      case tbt_kind::Alternate_t: return same(a.alt_tbt(), b.alt_tbt());
      case tbt_kind::Coll_t: {
        if (kinds_ && a.coll_sym() != b.coll_sym()) {
          why = "die " + std::string(collection_words[static_cast<int>(a.coll_sym())]) + " " + place() +
                " liest sich als " + collection_words[static_cast<int>(b.coll_sym())];
          return false;
        }
        const elements x(a.coll_contents());
        const elements y(b.coll_contents());
        for (size_t i = 0; i < x.size() && i < y.size(); ++i)
          if (!same(x[i], y[i])) return false;
        if (x.size() == y.size()) return true;
        why = "die Kollektion " + place() + " liest sich mit " + std::to_string(y.size()) + " Elementen statt mit " +
              std::to_string(x.size());
        return false;
      }
    }
    return true;
  }

 private:
  // A tuple as the normal form of the system has it: its members with the
  // tuples among them (untagged) spliced in and the empty ones left out; a
  // tuple of one member is that member, one of none is nothing. members:
  // the members of a tuple that stays one.
  static bool empty_table(const Tabment& t) {
    return t.kind() == tbt_kind::Empty_t ||
           (t.kind() == tbt_kind::Coll_t && t.coll_contents().kind() == tabc_kind::Empty_c);
  }

  static const Tabment& settled(const Tabment& t, std::vector<const Tabment*>& members) {
    static const Tabment nothing = Empty_t;
    if (t.kind() != tbt_kind::Tuple_t) return t;
    splice(t, members);
    if (members.size() == 1) {
      const Tabment& one = *members.front();
      members.clear();
      return one;
    }
    return members.empty() ? nothing : t;
  }
  static void splice(const Tabment& t, std::vector<const Tabment*>& out) {
    // (Without recursion: the tuples may nest deeply.)
    std::vector<std::pair<const Tabment*, size_t>> open{{&t, 0}};
    while (!open.empty()) {
      auto& [tup, next] = open.back();
      if (next == tup->tuple().size()) {
        open.pop_back();
        continue;
      }
      const Tabment& m = tup->tuple()[next++];
      if (m.kind() == tbt_kind::Tuple_t) open.emplace_back(&m, 0);
      else if (m.kind() != tbt_kind::Empty_t) out.push_back(&m);
    }
  }

  std::string place() const {
    std::string p;
    for (const std::string* n : path_) p += (p.empty() ? "" : "/") + *n;
    return p.empty() ? "der ganzen Tabelle" : p;
  }

  bool differs(const Tabment& a, const Tabment& b) {
    why = std::string(a.kind() == tbt_kind::El_tab && b.kind() == tbt_kind::El_tab ? "die Zelle " : "der Teil ") +
          place() + " liest sich als " + shown(b) + " statt als " + shown(a);
    return false;
  }

  bool kinds_;
  int depth_ = 0;
  uint32_t steps_ = 0;
  std::vector<const std::string*> path_;
};

}  // namespace

std::optional<std::string> difference(const Tabment& written, const Tabment& read, bool kinds) {
  walk w(kinds);
  if (w.same(untagged(written), untagged(read))) return std::nullopt;
  return w.why;
}

std::optional<std::string> refusal(const Formats::format& f, const std::string& name, const std::string& text,
                                   const Tabment& t) {
  const std::string form(f.name);
  Tabment back;
  try {
    // What the reader writes to the console is no line of the save.
    Trace::Held dropped;
    const Trace::Hold hold(dropped);
    back = Read_failure::at(name, 0, "", [&] { return f.read_content(name, text); });
  } catch (const Read_failure::refusal& e) {
    // A reader of a text given names the text; its lines are the file's.
    return "die Form " + form + " liest die Datei nicht zurueck: " +
           printable(e.source() == name ? e.text() : e.moved(name, 1).text());
  } catch (const Velk::Exn& e) {
    return "die Form " + form + " liest die Datei nicht zurueck: " + printable(Read_failure::cause_of(e));
  }
  if (std::optional<std::string> d = difference(t, back, f.files_keep_kinds))
    return "die Form " + form + " gibt nicht zurueck, was sie schreibt: " + *d;
  return std::nullopt;
}

}  // namespace Read_back
