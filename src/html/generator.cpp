// The table generator and the format-driven rendering.
//
// tbt2ht is the one recursion behind every HTML table: for each node of a
// Tabment it decides between a nested table, a row and a cell, the classes
// and the heading. tbt2html_rec renders a result by its format map (tags
// and collections named in the map become images, pictures, elements or
// tables of their own); the two call each other through toHTMLbyFormat.
// Table formats may drop the heading row and rotate the finished table.
//
// Rendering n rows is linear: each row is visited once, and the dtd of a
// nested part is computed once for that part.
#include <algorithm>
#include <cstring>
#include <memory>

#include "core/types/cmp_tab.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/value_text.hpp"
#include "core/util/run_limits.hpp"
#include "html/htmlprint.hpp"

namespace Htmlprint {

using namespace Types;

namespace {

// A copy of the number format extended by the tag, so that the caller's
// format stays as it was.
fmt_opt with_ftag(const fmt_opt& fmt, const std::string& tag) {
  fmt_opt c = fmt ? std::make_shared<Ftag::format_config>(*fmt) : nullptr;
  return Types_util::add_ftag_to_format_opt(c, tag);
}

// The format-driven renderer and the table generator call each other; the
// depth of the whole recursion is counted across both, so that deep data
// meets the depth limit whichever way it is walked.
xml_tree by_format(bool applied, const std::string& cls, const html_format& f, const format_map& fm,
                   const dtd& d, const Tabment& t, const std::string& meta, int depth);

struct Generator {
  const format_map& fm;
  bool framed;
  const std::string& meta;
  std::string k;            // class text

  Generator(const format_map& m, bool f, const std::string& mode)
      : fm(m), framed(f), meta(mode), k(f ? " TBT-F TBT" : " TBT") {}

  xml_tree value_cell(const fmt_opt& fmt, const std::string& p, const value& v) const {
    // The class is built in a buffer kept for the whole table: one cell per
    // value, and no allocation for its class.
    return Element_class("td", cell_class(p, v.kind()), Text(cell_text(fmt, v)));
  }

  // The class of a value cell: its tag's name, its type, the class text.
  // The classes met last are kept by name and kind: a row's cells come
  // round again on the next row.
  struct class_text {
    std::string name;
    value_kind kind = value_kind::Bar;
    bool made = false;
    std::string cls;
  };
  static constexpr size_t classes_kept = 32;
  mutable std::unique_ptr<class_text[]> classes;

  std::string_view cell_class(const std::string& p, value_kind vk) const {
    if (!classes) classes = std::make_unique<class_text[]>(classes_kept);
    const size_t h = std::hash<std::string_view>{}(p) + static_cast<size_t>(vk);
    class_text& c = classes[h % classes_kept];
    if (c.made && c.kind == vk && c.name == p) return c.cls;
    c.name = p;
    c.kind = vk;
    c.made = true;
    c.cls.assign(p);
    c.cls += ' ';
    c.cls += type_name(vk);
    c.cls += k;
    return c.cls;
  }

  // Types_util::type_v by the kind alone.
  static std::string_view type_name(value_kind k) {
    static constexpr std::string_view names[] = {"BAR", "ZAHL", "PZAHL", "RATIO", "BOOL", "TEXT", "WORT", "ONR"};
    return names[static_cast<size_t>(k)];
  }

  // The texts of numbers met in the default format, by their words (an
  // integer held in the word, a decimal's bits): a column's numbers repeat.
  struct number_text {
    uint64_t key = 0;
    uint8_t kind = 0;  // 0: none kept; else 1 + the value_kind
    uint8_t size = 0;
    char text[30];
  };
  static constexpr size_t numbers_kept = 16384;
  // Kept from the cell numbers_from on: a small table makes none.
  static constexpr size_t numbers_from = 256;
  mutable std::unique_ptr<number_text[]> numbers;
  mutable size_t number_cells = 0;
  mutable std::string text;  // scratch for the text of a value cell

  // Types_util::get_string_by_fmt_opt(fmt, v).
  std::string_view cell_text(const fmt_opt& fmt, const value& v) const {
    const value_kind vk = v.kind();
    if (fmt == nullptr && (vk == value_kind::String_v || vk == value_kind::Stringi_v || vk == value_kind::Onr_v))
      return v.as_text();
    uint64_t key = 0;
    if (fmt == nullptr && vk == value_kind::Float_v) {
      const double x = v.as_float();
      std::memcpy(&key, &x, sizeof key);
    } else if (fmt == nullptr && vk == value_kind::Int_v && (v.word() & 1) != 0) {
      key = v.word();
    } else {
      text = Types_util::get_string_by_fmt_opt(fmt.get(), v);
      return text;
    }
    if (!numbers) {
      if (++number_cells < numbers_from) {
        text = Types_util::get_string_by_fmt_opt(nullptr, v);
        return text;
      }
      numbers = std::make_unique<number_text[]>(numbers_kept);
    }
    const auto kind = static_cast<uint8_t>(1 + static_cast<unsigned>(vk));
    number_text& n = numbers[(key * 0x9E3779B97F4A7C15ULL) >> 50];
    if (n.kind == kind && n.key == key) return {n.text, n.size};
    text = Types_util::get_string_by_fmt_opt(nullptr, v);
    if (text.size() <= sizeof n.text) {
      n.key = key;
      n.kind = kind;
      n.size = static_cast<uint8_t>(text.size());
      std::memcpy(n.text, text.data(), text.size());
    }
    return text;
  }

  xml_tree empty_cell(const std::string& p) const {
    return Element_class("td", p.empty() || p == " " ? k : p + k, Empty);
  }

  xml_tree coll(const dtd& d, bool as_table, const std::string& p, const Tabment& t,
                int depth) const {
    const collsym c = t.coll_sym();
    const tabc& contents = t.coll_contents();
    if (c == S1) {
      const dtd d2 = Scheme_util::dtd_t(t, true);
      const bool empty = contents.kind() == tabc_kind::Empty_c;
      const xml_tree r =
          empty ? run(nullptr, d2, false, p, Empty_t, depth + 1)
                : run(nullptr, d2, as_table, p, Types_util::tabc_first(contents), depth + 1);
      const char* suffix = empty ? " TBT4" : " TBT5";
      if (r.kind() == xml_kind::Element && r.attrs().size() == 1 && r.attrs()[0].first == "class")
        return Element_class(r.name(), std::string(r.attrs()[0].second) + suffix, r.content());
      return r;
    }
    const bool any = c == Any || c == AnySet;
    const scheme h = getBetter(d, any ? Coll_s(c, t.coll_scheme()) : t.coll_scheme());
    const dtd d2 = Scheme_util::dtd_t(t, true);
    const tabc list = Types_util::tabc_to_CList(contents);
    if (fm.empty() && Cmp_tab::tabc_len(list) >= made_rows_from)
      return makeTableOfTR_made(any ? Any : c, k, p, false, getHeadingOfScheme(d2, h, meta),
                                rows_made(d2, any, list, depth));
    std::vector<xml_tree> rows;
    if (list.kind() == tabc_kind::List_c) rows.reserve(static_cast<size_t>(list.list().count));
    Types_util::tabc_iter(
        [&](const Tabment& e) {
          if ((rows.size() & 0xFFF) == 0xFFF) Run_limits::safe_point();
          rows.push_back(run(nullptr, d2, any, "", e, depth + 1));
        },
        list);
    return makeTableOfTR(any ? Any : c, k, p, false, getHeadingOfScheme(d2, h, meta),
                         std::move(rows));
  }

  // The rows of a large collection are made as the page is written (see
  // Children_made): the source holds what it needs, the table, its rules,
  // the meta mode, so that it outlives this generator.
  static constexpr int64_t made_rows_from = 1024;

  node_source rows_made(dtd d2, bool any, tabc list, int depth) const {
    struct state {
      dtd d;
      tabc list;
      std::string meta;
      bool framed, any;
      int depth;
    };
    auto st = std::make_shared<const state>(state{std::move(d2), std::move(list), meta, framed, any, depth});
    return [st](const node_sink& sink) {
      static const format_map no_formats;
      const Generator g(no_formats, st->framed, st->meta);
      uint64_t steps = 0;
      Types_util::tabc_iter(
          [&](const Tabment& e) {
            if ((++steps & 0xFFF) == 0) Run_limits::safe_point();
            sink(g.run(nullptr, st->d, st->any, "", e, st->depth + 1));
          },
          st->list);
    };
  }

  xml_tree tag(const fmt_opt& fmt, const dtd& d, bool as_table, const std::string& p,
               const Tabment& t, int depth) const {
    const std::string& n = t.tag_name();
    const Tabment& x = t.tag_tbt();
    if (Types_util::is_format_tag(n)) return run(with_ftag(fmt, n), d, as_table, p, x, depth + 1);
    const auto it = fm.find(n);
    if (it != fm.end() && !std::holds_alternative<Fstring>(it->second)) {
      try {
        return by_format(false, n, it->second, fm, d, x, meta, depth + 1);
      } catch (const Not_found&) {
        // rendered plainly below
      }
    }
    return run(nullptr, d, as_table, n, x, depth + 1);
  }

  xml_tree run(const fmt_opt& fmt, const dtd& d, bool as_table, const std::string& p,
               const Tabment& t, int depth) const {
    check_depth(depth, "tbt2ht");
    switch (t.kind()) {
      case tbt_kind::Coll_t:
        return coll(d, as_table, p, t, depth);
      case tbt_kind::Tag0:
        return tag(fmt, d, as_table, p, t, depth);
      default:
        break;
    }
    if (as_table) {
      switch (t.kind()) {
        case tbt_kind::Empty_t: {
          const xml_tree r = run(nullptr, d, false, p, t, depth + 1);
          return makeTableOfTD(k, p, {p}, {{makeTD(k, r)}});
        }
        case tbt_kind::Tuple_t: {
          const dtd d2 = Scheme_util::dtd_t(t, true);
          xml_tree r = run(nullptr, d2, false, "", t, depth + 1);
          return makeTableOfTR(List, k, p, true, getHeadingOfScheme(d2, getSchemeOfTbt(t), meta),
                               {std::move(r)});
        }
        case tbt_kind::Alternate_t: {
          xml_tree r = run(nullptr, d, false, "", t, depth + 1);
          return makeTableOfTR(List, k, p, false,
                               getHeadingOfScheme(d, Alternate_s(t.alt_schemes()), meta),
                               {std::move(r)});
        }
        case tbt_kind::El_tab: {
          const xml_tree r = run(fmt, d, false, p, t, depth + 1);
          return makeTableOfTD(k, p, {}, {{makeTD(Types_util::type_v(t.el()) + k, r)}});
        }
        default:
          break;
      }
    }
    switch (t.kind()) {
      case tbt_kind::Empty_t:
        return empty_cell(p);
      case tbt_kind::Tuple_t: {
        std::vector<xml_tree> cells;
        cells.reserve(t.tuple().size());
        for (const Tabment& x : t.tuple()) {
          if ((cells.size() & 0xFFF) == 0xFFF) Run_limits::safe_point();
          cells.push_back(makeTD(k, run(nullptr, d, isTuple(d, x), "", x, depth + 1)));
        }
        return Element_class("tr", p + k, Children(std::move(cells)));
      }
      case tbt_kind::Alternate_t:
        return run(nullptr, d, true, "", t.alt_tbt(), depth + 1);
      case tbt_kind::El_tab:
        return value_cell(fmt, p, t.el());
      default:
        break;
    }
    return Empty;
  }
};

std::string data_text(const Tabment& t, int depth) {
  check_depth(depth, "getDataOfTbt");
  switch (t.kind()) {
    case tbt_kind::Empty_t:
      return "";
    case tbt_kind::El_tab:
      return Value_util::string_of_value(t.el());
    case tbt_kind::Tuple_t: {
      std::string out;
      for (const Tabment& c : t.tuple()) out += data_text(c, depth + 1);
      return out;
    }
    case tbt_kind::Coll_t: {
      std::string out;
      Types_util::tabc_fold_left(
          [&](int acc, const Tabment& e) {
            out += data_text(e, depth + 1);
            return acc;
          },
          0, t.coll_contents());
      return out;
    }
    case tbt_kind::Alternate_t:
      return data_text(t.alt_tbt(), depth + 1);
    case tbt_kind::Tag0:
      return data_text(t.tag_tbt(), depth + 1);
  }
  return "";
}

struct Rendering {
  const format_map& fm;
  const dtd& d;
  const std::string& meta;

  xml_tree run(bool applied, const html_format& f, const Tabment& t, int depth) const {
    check_depth(depth, "tbt2html_rec");
    switch (t.kind()) {
      case tbt_kind::Empty_t:
        return Empty;
      case tbt_kind::El_tab:
        return Text(Value_util::string_of_value(t.el()));
      case tbt_kind::Tuple_t: {
        std::vector<xml_tree> l;
        l.reserve(t.tuple().size());
        for (const Tabment& x : t.tuple()) l.push_back(run(false, f, x, depth + 1));
        return Children(std::move(l));
      }
      case tbt_kind::Coll_t: {
        if (!applied && t.coll_scheme().kind() == scheme_kind::Inj) {
          const std::string key = "_" + t.coll_scheme().inj_name() + "_";
          if (const auto it = fm.find(key); it != fm.end()) {
            try {
              return by_format(true, key, it->second, fm, d, t, meta, depth + 1);
            } catch (const Not_found&) {
              // rendered as if the map did not name it
            }
          }
          return run(true, f, t, depth + 1);
        }
        std::vector<xml_tree> l;
        Types_util::tabc_iter([&](const Tabment& e) { l.push_back(run(false, f, e, depth + 1)); },
                              Types_util::tabc_to_CList(t.coll_contents()));
        return Children(std::move(l));
      }
      case tbt_kind::Alternate_t:
        return run(applied, f, t.alt_tbt(), depth + 1);
      case tbt_kind::Tag0:
        break;
    }
    const std::string& n = t.tag_name();
    if (n == "VIDEO") {
      const auto it = fm.find(n);
      return run(applied, it != fm.end() ? it->second : f, t.tag_tbt(), depth + 1);
    }
    if (Types_util::is_format_tag(n)) return run(applied, f, t.tag_tbt(), depth + 1);
    const auto it = fm.find(n);
    return by_format(applied, n, it != fm.end() ? it->second : f, fm, d, t.tag_tbt(), meta,
                     depth + 1);
  }
};

xml_tree rotate(int64_t n, const xml_tree& t, int depth);

xml_tree rotate_body(const std::string& stem, int64_t m, const xml_tree& content, int depth) {
  if (content.kind() != xml_kind::Children) return rotate(m, content, depth + 1);
  std::vector<std::vector<xml_tree>> rows;
  for (const xml_tree& child : content.children()) {
    std::vector<xml_tree> cells = getRow(child);
    // A row without cells (the heading row of a table written without
    // heading cells) has nothing to give to the columns; it is left out
    // instead of cutting every new row to nothing.
    if (!cells.empty()) rows.push_back(std::move(cells));
  }
  size_t width = rows.empty() ? 0 : rows[0].size();
  for (const auto& r : rows) width = std::min(width, r.size());
  std::vector<xml_tree> out;
  out.reserve(width);
  for (size_t c = 0; c < width; ++c) {
    std::vector<xml_tree> cells;
    cells.reserve(rows.size());
    for (const auto& r : rows) cells.push_back(rotate(m, r[c], depth + 1));
    out.push_back(Element_class("tr", "TBT", Children(numCol(stem, 1, cells))));
  }
  return Children(std::move(out));
}

xml_tree rotate(int64_t n, const xml_tree& t, int depth) {
  check_depth(depth, "rotHTMLtable");
  if (n <= 0) return t;
  switch (t.kind()) {
    case xml_kind::Empty:
    case xml_kind::Text:
      return t;
    case xml_kind::Children: {
      std::vector<xml_tree> l;
      l.reserve(t.children().size());
      for (const xml_tree& c : t.children()) l.push_back(rotate(n, c, depth + 1));
      return Children(std::move(l));
    }
    case xml_kind::Element:
      break;
  }
  if (t.name() == "table")
    return with_content(t, rotate_body(getClass(t.attrs()) + "-", n - 1, t.content(), depth + 1));
  return with_content(t, rotate(n, t.content(), depth + 1));
}

xml_tree table_format(const Ftable& f, const format_map& fm, const std::string& cls, const dtd& d,
                      const Tabment& t, const std::string& meta, int depth) {
  const Generator g(fm, f.frame, meta);
  xml_tree r = g.run(nullptr, d, true, cls, t, depth + 1);
  if (!f.head && r.is_element("table") && r.content().kind() == xml_kind::Children &&
      !r.content().children().empty()) {
    const auto& kids = r.content().children();
    r = with_content(r, Children(std::vector<xml_tree>(kids.begin() + 1, kids.end())));
  }
  return rotate(f.rotation, r, depth + 1);
}

xml_tree by_format(bool applied, const std::string& cls, const html_format& f, const format_map& fm,
                   const dtd& d, const Tabment& t, const std::string& meta, int depth) {
  check_depth(depth, "toHTMLbyFormat");
  if (std::holds_alternative<Fsvg>(f)) return tbt2svg(t);
  if (std::holds_alternative<Fimg>(f)) {
    std::string src = getDataOfTbt(t);
    if (is_script_src(src)) throw Fehler("Bildquelle mit Skript nicht zugelassen: \"" + src + "\"");
    return Element("img", {{"src", std::move(src)}, {"class", cls}}, Empty);
  }
  if (const auto* table = std::get_if<Ftable>(&f))
    return table_format(*table, fm, cls, d, t, meta, depth + 1);
  const std::string& e = std::get<Fstring>(f).name;
  const Rendering inner{fm, d, meta};
  xml_tree r = inner.run(applied, f, t, depth + 1);
  if (e.empty()) return r;
  // The name came from a program's directive table and was checked when it
  // was read; a format made in code is checked here all the same.
  if (!is_safe_element_name(e)) throw Fehler("Elementname nicht zugelassen: \"" + e + "\"");
  return Element_class(e, cls, std::move(r));
}

}  // namespace

// ------------------------------------------------------------ generator

xml_tree tbt2ht(const fmt_opt& fmt, const format_map& fm, bool framed, const dtd& d, bool as_table,
                const std::string& prefix, const Tabment& t, const std::string& meta) {
  const Generator g(fm, framed, meta);
  return g.run(fmt, d, as_table, prefix, t, 0);
}

// ------------------------------------------------------------ formats

xml_tree tbt2html_rec(bool applied, const html_format& inherited, const format_map& fm,
                      const dtd& d, const Tabment& t, const std::string& meta) {
  const Rendering r{fm, d, meta};
  return r.run(applied, inherited, t, 0);
}

xml_tree toHTMLbyFormat(bool applied, const std::string& cls, const html_format& f,
                        const format_map& fm, const dtd& d, const Tabment& t,
                        const std::string& meta) {
  return by_format(applied, cls, f, fm, d, t, meta, 0);
}

std::string getDataOfTbt(const Tabment& t) { return data_text(t, 0); }

xml_tree tbt2html_table_format(const Ftable& f, const format_map& fm, const std::string& cls,
                               const dtd& d, const Tabment& t, const std::string& meta) {
  return table_format(f, fm, cls, d, t, meta, 0);
}

xml_tree rotHTMLtable(int64_t n, const xml_tree& t) { return rotate(n, t, 0); }

xml_tree rotBody(const std::string& stem, int64_t m, const xml_tree& content) {
  return rotate_body(stem, m, content, 0);
}

std::vector<xml_tree> getRow(const xml_tree& child) {
  if (!child.is_element("tr")) return {};
  const xml_tree& c = child.content();
  if (c.kind() == xml_kind::Children) return c.children();
  return {c};
}

}  // namespace Htmlprint
