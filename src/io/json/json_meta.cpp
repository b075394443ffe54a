// The JSON text of the json form read back by the rules of its META block.
//
// The walk follows the scheme and the Tabment side by side:
// - a value takes the type its base type name gives (a JSON string is a
//   text, a word or an order number as the rule says);
// - a tag name takes the tagged part, also where JSON holds it as an object
//   of one member (a tagged value inside a list);
// - a collection takes its symbol from the rule (a set is rebuilt as a
//   set), an optional part (S1) is its element, null or nothing;
// - a tuple takes its named components by name and the others in order.
// Where the Tabment does not fit, the walk gives up with `no_fit`.
#include "io/json/json_meta.hpp"

#include <string>
#include <vector>

#include "core/types/contents.hpp"
#include "core/value/numbers.hpp"
#include "core/value/value_convert.hpp"
#include "core/scheme/rule_index.hpp"
#include "core/value/value_text.hpp"
#include "core/util/run_limits.hpp"
#include "io/json/json_parser.hpp"

namespace Json {

using namespace Types;

namespace {

struct no_fit {};

// The value kind a base type name stands for.
bool kind_of_type(const std::string& type, value_kind& k) {
  static const struct {
    const char* name;
    value_kind kind;
  } kinds[] = {{"BAR", value_kind::Bar},       {"ZAHL", value_kind::Int_v},  {"PZAHL", value_kind::Float_v},
               {"RATIO", value_kind::Ratio_v}, {"BOOL", value_kind::Bool_v}, {"TEXT", value_kind::String_v},
               {"WORT", value_kind::Stringi_v}, {"ONR", value_kind::Onr_v}};
  for (const auto& e : kinds)
    if (type == e.name) {
      k = e.kind;
      return true;
    }
  return false;
}

// A part of values of any type: its texts typed as the plain reading
// types quoted texts.
Tabment plain(const Tabment& t, int depth) {
  check_depth(depth, "json2tbt");
  switch (t.kind()) {
    case tbt_kind::El_tab:
      return t.el().kind() == value_kind::String_v ? Json_parser::typed_string_value(t.el().as_text()) : t;
    case tbt_kind::Tag0: return Tag0(t.tag_name(), plain(t.tag_tbt(), depth + 1));
    case tbt_kind::Tuple_t: {
      std::vector<Tabment> l;
      for (const Tabment& c : t.tuple()) l.push_back(plain(c, depth + 1));
      return Tuple_t(std::move(l));
    }
    case tbt_kind::Coll_t: {
      std::vector<Tabment> l;
      Types_util::tabc_iter([&](const Tabment& x) { l.push_back(plain(x, depth + 1)); }, t.coll_contents());
      tabc c = Types_util::tablist_to_tabcontainer(std::move(l));
      scheme sc = Types_util::type_c(c);
      return Coll_t(t.coll_sym(), std::move(sc), std::move(c));
    }
    default: return t;
  }
}

// v as a value of the base type: as it is when it has that type, else read
// from its text (a quoted text of the JSON, or the text of a number).
value typed(const value& v, const std::string& type) {
  value_kind k{};
  if (!kind_of_type(type, k) || v.kind() == k) return v;
  // PZAHL is the type of a column of integers among decimals: an integer
  // stays one (a decimal is written with its point).
  if (k == value_kind::Float_v && v.kind() == value_kind::Int_v) return v;
  const bool texty = v.kind() == value_kind::String_v || v.kind() == value_kind::Stringi_v ||
                     v.kind() == value_kind::Onr_v;
  const std::string text = texty ? v.as_text() : Value_util::string_of_value(v);
  switch (k) {
    case value_kind::String_v: return String_v(text);
    case value_kind::Stringi_v: return Stringi_v(text);
    case value_kind::Onr_v:
      // A text that is no order number does not fit an ONR rule (a file
      // whose writer took "nan" for one): read without the rules, it is
      // the word written.
      if (!Json_parser::is_onr_text(text)) throw no_fit{};
      return Onr_v(text);
    default: break;
  }
  try {
    return Value_util::text2value(text, type);
  } catch (const Velk::Exn&) {
    throw no_fit{};
  }
}

class walk {
 public:
  explicit walk(const dtd& d) : rules_(d) {}

  Tabment of(const Tabment& t, const scheme& s, int depth) {
    check_depth(depth, "json2tbt");
    if ((++steps_ & 0xFFF) == 0) Run_limits::safe_point();
    switch (s.kind()) {
      case scheme_kind::Empty_s:
        if (t.kind() != tbt_kind::Empty_t) throw no_fit{};
        return t;
      case scheme_kind::Mixe_s:
      case scheme_kind::Mix_s:
        return plain(t, depth + 1);
      case scheme_kind::Alternate_s:
        throw no_fit{};
      case scheme_kind::Inj:
        return named(t, s.inj_name(), depth);
      case scheme_kind::Coll_s:
        return collection(t, s, depth);
      case scheme_kind::Tuple_s:
        return tuple(t, s.schemes(), depth);
    }
    throw no_fit{};
  }

 private:
  // The name of a component that JSON writes as a member of that name.
  std::string member_name(const scheme& c) const {
    const scheme* n = &c;
    if (c.kind() == scheme_kind::Coll_s && c.coll_sym() == S1) n = &c.coll_elem();
    if (n->kind() != scheme_kind::Inj || is_base(n->inj_name())) return {};
    return n->inj_name();
  }

  static bool is_base(const std::string& n) { return Value_util::is_value_name(n) || n == "MIXE" || n == "MIX"; }

  Tabment named(const Tabment& t, const std::string& n, int depth) {
    if (n == "MIXE" || n == "MIX") return plain(t, depth + 1);
    if (Value_util::is_value_name(n)) {
      if (t.kind() != tbt_kind::El_tab) throw no_fit{};
      return El_tab(typed(t.el(), n));
    }
    const scheme* r = rules_.find(n);
    if (r == nullptr) return plain(t, depth + 1);
    // The tagged part: the tag itself, or an object of one member.
    const Tabment* inner = nullptr;
    if (t.kind() == tbt_kind::Tag0 && t.tag_name() == n) {
      inner = &t.tag_tbt();
    } else if (t.kind() == tbt_kind::Tuple_t && t.tuple().size() == 1 &&
               t.tuple().front().kind() == tbt_kind::Tag0 && t.tuple().front().tag_name() == n) {
      inner = &t.tuple().front().tag_tbt();
    } else if (t.kind() == tbt_kind::Tuple_t) {
      return beside_nothing(t, n, *r, depth);
    } else {
      throw no_fit{};
    }
    return Tag0(n, of(*inner, *r, depth + 1));
  }

  // A tuple of the tag n and members that are nothing (an element declared
  // EMPTY beside an attribute: the rule's scheme text leaves its "()" out,
  // so the rule names the tag alone): the tag read by its rule r, the
  // nothing kept in its place.
  Tabment beside_nothing(const Tabment& t, const std::string& n, const scheme& r, int depth) {
    std::vector<Tabment> l;
    size_t tags = 0;
    for (const Tabment& c : t.tuple()) {
      if (c.kind() == tbt_kind::Empty_t) {
        l.push_back(c);
      } else if (c.kind() == tbt_kind::Tag0 && c.tag_name() == n && tags++ == 0) {
        l.push_back(Tag0(n, of(c.tag_tbt(), r, depth + 1)));
      } else {
        throw no_fit{};
      }
    }
    if (tags != 1) throw no_fit{};
    return Tuple_t(std::move(l));
  }

  Tabment collection(const Tabment& t, const scheme& s, int depth) {
    const scheme& e = s.coll_elem();
    if (s.coll_sym() == S1) {
      // An optional part is written as its element, or as null (as a
      // member: the member of its name with the value null).
      const bool none = t.kind() == tbt_kind::Empty_t ||
                        (t.kind() == tbt_kind::Tag0 && t.tag_tbt().kind() == tbt_kind::Empty_t &&
                         e.kind() == scheme_kind::Inj && e.inj_name() == t.tag_name());
      if (none) return Coll_t(S1, e, Empty_c);
      return Coll_t(S1, e, One_c(of(t, e, depth + 1)));
    }
    if (t.kind() != tbt_kind::Coll_t) throw no_fit{};
    Types_util::cont c = Types_util::cont_new(s.coll_sym());
    Types_util::tabc_iter([&](const Tabment& x) { c = Types_util::cont_add_one(std::move(c), of(x, e, depth + 1)); },
                          t.coll_contents());
    return Coll_t(s.coll_sym(), e, Types_util::cont_to_tabcont(std::move(c)));
  }

  Tabment tuple(const Tabment& t, const std::vector<scheme>& l, int depth) {
    if (t.kind() != tbt_kind::Tuple_t) throw no_fit{};
    const auto& m = t.tuple();
    std::vector<bool> used(m.size(), false);
    std::vector<Tabment> out;
    out.reserve(l.size());
    std::vector<size_t> from;  // the member of each part, npos for an absent one
    from.reserve(l.size());
    size_t i = 0;  // the next member in order
    const auto skip_used = [&] {
      while (i < m.size() && used[i]) ++i;
    };
    for (const scheme& c : l) {
      skip_used();
      const std::string name = member_name(c);
      const bool optional = c.kind() == scheme_kind::Coll_s && c.coll_sym() == S1;
      if (!name.empty()) {
        size_t j = i;
        if (j >= m.size() || m[j].kind() != tbt_kind::Tag0 || m[j].tag_name() != name) {
          j = m.size();
          for (size_t k = 0; k < m.size(); ++k)
            if (!used[k] && m[k].kind() == tbt_kind::Tag0 && m[k].tag_name() == name) {
              j = k;
              break;
            }
        }
        if (j == m.size()) {
          if (!optional) throw no_fit{};
          out.push_back(Coll_t(S1, c.coll_elem(), Empty_c));
          from.push_back(npos);
          continue;
        }
        used[j] = true;
        out.push_back(of(m[j], c, depth + 1));
        from.push_back(j);
        continue;
      }
      // An optional part without a name is null when it is empty (files
      // written before left it out).
      if (optional && (i >= m.size() || m[i].kind() == tbt_kind::Tag0)) {
        out.push_back(Coll_t(S1, c.coll_elem(), Empty_c));
        from.push_back(npos);
        continue;
      }
      if (i >= m.size()) throw no_fit{};
      used[i] = true;
      out.push_back(of(m[i], c, depth + 1));
      from.push_back(i);
    }
    return with_nothing_left(std::move(out), from, m, used);
  }

  static constexpr size_t npos = static_cast<size_t>(-1);

  // The parts with the members no rule took: a member that is nothing (an
  // element declared EMPTY beside attributes, written as null) has no
  // component in the rules, whose scheme text leaves "()" out of a tuple;
  // it keeps its place after the part of the member before it. Any other
  // member left does not fit.
  static Tabment with_nothing_left(std::vector<Tabment> out, const std::vector<size_t>& from,
                                   const tuple_members& m, const std::vector<bool>& used) {
    bool all = true;
    for (size_t k = 0; k < m.size(); ++k) {
      if (used[k]) continue;
      if (m[k].kind() != tbt_kind::Empty_t) throw no_fit{};
      all = false;
    }
    if (all) return Tuple_t(std::move(out));
    std::vector<Tabment> l;
    l.reserve(m.size() + out.size());
    size_t next = 0;  // the next member left to place
    const auto place_left_before = [&](size_t limit) {
      for (; next < limit && next < m.size(); ++next)
        if (!used[next]) l.push_back(m[next]);
    };
    for (size_t k = 0; k < out.size(); ++k) {
      if (from[k] != npos) place_left_before(from[k]);
      l.push_back(std::move(out[k]));
    }
    place_left_before(m.size());
    return Tuple_t(std::move(l));
  }

  Scheme_util::Rule_index rules_;
  uint32_t steps_ = 0;
};

}  // namespace

std::optional<Tabment> by_rules(const Tabment& t, const dtd& d) {
  if (d.empty()) return std::nullopt;
  try {
    walk w(d);
    return w.of(t, d.front().second, 0);
  } catch (const no_fit&) {
    return std::nullopt;
  }
}

}  // namespace Json
