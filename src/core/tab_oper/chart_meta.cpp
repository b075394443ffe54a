// Colour names and the chart meta header.
#include "core/tab_oper/chart_meta.hpp"

#include <ostream>

#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/scheme/rule_index.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_text.hpp"
#include "core/scheme/segments.hpp"
#include "core/util/trace.hpp"
#include "core/util/run_limits.hpp"

namespace Chart_meta {
using namespace Scheme_util;

using Types::scheme;
using Types::scheme_kind;

// Maps colour names to red, green and blue shares from 0 to 1, and turns a title scheme, a data
// scheme and a dtd into a run of text records, each opened by # and a digit. write_meta joins the
// records: #0 holds two counts, #1 the title scheme, #2 one field each and #3 one level each. Two
// writers, made afresh for each call, walk the data scheme by splitting it with first_ele_comps_s
// and rest_comps_s. They share no state and count levels separately from 0, so a change to where
// one walk moves to the next level needs the same change in the other, or the level in a #2 record
// no longer fits the #3 records.
const std::vector<rgb_entry>& rgb_table() {
  // Built on the first call and kept for the rest of the run, so the returned reference stays
  // valid. Keys must be written in lower case, because wort2rgb lowers the searched name but not
  // the keys.
  static const std::vector<rgb_entry> table{
      {"aliceblue", {0.941176470588, 0.972549019608, 1}},
      {"antiquewhite", {0.980392156863, 0.921568627451, 0.843137254902}},
      {"aquamarine", {0.498039215686, 1, 0.83137254902}},
      {"azure", {0.941176470588, 1, 1}},
      {"beige", {0.960784313725, 0.960784313725, 0.862745098039}},
      {"bisque", {1, 0.894117647059, 0.76862745098}},
      {"black", {0, 0, 0}},
      {"blanchedalmond", {1, 0.921568627451, 0.803921568627}},
      {"blue", {0, 0, 1}},
      {"blueviolet", {0.541176470588, 0.16862745098, 0.886274509804}},
      {"brown", {0.647058823529, 0.164705882353, 0.164705882353}},
      {"burlywood", {0.870588235294, 0.721568627451, 0.529411764706}},
      {"cadetblue", {0.372549019608, 0.619607843137, 0.627450980392}},
      {"chartreuse", {0.498039215686, 1, 0}},
      {"chocolate", {0.823529411765, 0.411764705882, 0.117647058824}},
      {"coral", {1, 0.498039215686, 0.313725490196}},
      {"cornflowerblue", {0.392156862745, 0.58431372549, 0.929411764706}},
      {"cornsilk", {1, 0.972549019608, 0.862745098039}},
      {"cyan", {0, 1, 1}},
      {"darkgoldenrod", {0.721568627451, 0.525490196078, 0.043137254902}},
      {"darkgreen", {0, 0.392156862745, 0}},
      {"darkkhaki", {0.741176470588, 0.717647058824, 0.419607843137}},
      {"darkolivegreen", {0.333333333333, 0.419607843137, 0.18431372549}},
      {"darkorange", {1, 0.549019607843, 0}},
      {"darkorchid", {0.6, 0.196078431373, 0.8}},
      {"darkred", {0.545, 0, 0}},
      {"darksalmon", {0.913725490196, 0.588235294118, 0.478431372549}},
      {"darkseagreen", {0.560784313725, 0.737254901961, 0.560784313725}},
      {"darkslateblue", {0.282352941176, 0.239215686275, 0.545098039216}},
      {"darkslategray", {0.18431372549, 0.309803921569, 0.309803921569}},
      {"darkturquoise", {0, 0.807843137255, 0.819607843137}},
      {"darkviole", {0.580392156863, 0, 0.827450980392}},
      {"deeppink", {1, 0.078431372549, 0.576470588235}},
      {"deepskyblue", {0, 0.749019607843, 1}},
      {"dimgrey", {0.411764705882, 0.411764705882, 0.411764705882}},
      {"dodgerblue", {0.117647058824, 0.564705882353, 1}},
      {"firebrick", {0.698039215686, 0.133333333333, 0.133333333333}},
      {"floralwhite", {1, 0.980392156863, 0.941176470588}},
      {"forestgreen", {0.133333333333, 0.545098039216, 0.133333333333}},
      {"gainsboro", {0.862745098039, 0.862745098039, 0.862745098039}},
      {"ghostwhite", {0.972549019608, 0.972549019608, 1}},
      {"gold", {1, 0.843137254902, 0}},
      {"goldenrod", {0.854901960784, 0.647058823529, 0.125490196078}},
      {"green", {0, 1, 0}},
      {"greenyellow", {0.678431372549, 1, 0.18431372549}},
      {"grey", {0.745098039216, 0.745098039216, 0.745098039216}},
      {"honeydew", {0.941176470588, 1, 0.941176470588}},
      {"hotpink", {1, 0.411764705882, 0.705882352941}},
      {"indianred", {0.803921568627, 0.360784313725, 0.360784313725}},
      {"ivory", {1, 1, 0.941176470588}},
      {"lavender", {0.901960784314, 0.901960784314, 0.980392156863}},
      {"lavenderblush", {1, 0.941176470588, 0.960784313725}},
      {"lawngreen", {0.486274509804, 0.988235294118, 0}},
      {"lemonchiffon", {1, 0.980392156863, 0.803921568627}},
      {"lightblue", {0.678431372549, 0.847058823529, 0.901960784314}},
      {"lightcoral", {0.941176470588, 0.501960784314, 0.501960784314}},
      {"lightcyan", {0.878431372549, 1, 1}},
      {"lightgoldenrod", {0.933333333333, 0.866666666667, 0.509803921569}},
      {"lightgray", {0.827450980392, 0.827450980392, 0.827450980392}},
      {"lightpink", {1, 0.713725490196, 0.756862745098}},
      {"lightsalmon", {1, 0.627450980392, 0.478431372549}},
      {"lightseagreen", {0.125490196078, 0.698039215686, 0.666666666667}},
      {"lightskyblue", {0.529411764706, 0.807843137255, 0.980392156863}},
      {"lightslateblue", {0.517647058824, 0.439215686275, 1}},
      {"lightslategray", {0.466666666667, 0.533333333333, 0.6}},
      {"lightsteelblue", {0.690196078431, 0.76862745098, 0.870588235294}},
      {"lightyellow", {1, 1, 0.878431372549}},
      {"limegreen", {0.196078431373, 0.803921568627, 0.196078431373}},
      {"linen", {0.980392156863, 0.941176470588, 0.901960784314}},
      {"ltgoldenrodyello", {0.980392156863, 0.980392156863, 0.823529411765}},
      {"magenta", {1, 0, 1}},
      {"maroon", {0.690196078431, 0.188235294118, 0.376470588235}},
      {"mediumaquamarine", {0.4, 0.803921568627, 0.666666666667}},
      {"mediumblue", {0, 0, 0.803921568627}},
      {"mediumorchid", {0.729411764706, 0.333333333333, 0.827450980392}},
      {"mediumpurple", {0.576470588235, 0.439215686275, 0.858823529412}},
      {"mediumseagreen", {0.235294117647, 0.701960784314, 0.443137254902}},
      {"mediumslateblue", {0.482352941176, 0.407843137255, 0.933333333333}},
      {"mediumturquoise", {0.282352941176, 0.819607843137, 0.8}},
      {"mediumvioletred", {0.780392156863, 0.0823529411765, 0.521568627451}},
      {"medspringgreen", {0, 0.980392156863, 0.603921568627}},
      {"midnightblue", {0.0980392156863, 0.0980392156863, 0.439215686275}},
      {"mintcream", {0.960784313725, 1, 0.980392156863}},
      {"mistyrose", {1, 0.894117647059, 0.882352941176}},
      {"moccasin", {1, 0.894117647059, 0.709803921569}},
      {"navajowhite", {1, 0.870588235294, 0.678431372549}},
      {"navyblue", {0, 0, 0.501960784314}},
      {"oldlace", {0.992156862745, 0.960784313725, 0.901960784314}},
      {"olivedrab", {0.419607843137, 0.556862745098, 0.137254901961}},
      {"orange", {1, 0.647058823529, 0}},
      {"orangered", {1, 0.270588235294, 0}},
      {"orchid", {0.854901960784, 0.439215686275, 0.839215686275}},
      {"palegoldenrod", {0.933333333333, 0.909803921569, 0.666666666667}},
      {"palegreen", {0.596078431373, 0.98431372549, 0.596078431373}},
      {"paleturquoise", {0.686274509804, 0.933333333333, 0.933333333333}},
      {"palevioletred", {0.858823529412, 0.439215686275, 0.576470588235}},
      {"papayawhip", {1, 0.937254901961, 0.835294117647}},
      {"peachpuff", {1, 0.854901960784, 0.725490196078}},
      {"peru", {0.803921568627, 0.521568627451, 0.247058823529}},
      {"pink", {1, 0.752941176471, 0.796078431373}},
      {"plum", {0.866666666667, 0.627450980392, 0.866666666667}},
      {"powderblue", {0.690196078431, 0.878431372549, 0.901960784314}},
      {"purple", {0.627450980392, 0.125490196078, 0.941176470588}},
      {"red", {1, 0, 0}},
      {"rosybrown", {0.737254901961, 0.560784313725, 0.560784313725}},
      {"royalblue", {0.254901960784, 0.411764705882, 0.882352941176}},
      {"saddlebrown", {0.545098039216, 0.270588235294, 0.0745098039216}},
      {"salmon", {0.980392156863, 0.501960784314, 0.447058823529}},
      {"sandybrown", {0.956862745098, 0.643137254902, 0.376470588235}},
      {"seagreen", {0.180392156863, 0.545098039216, 0.341176470588}},
      {"seashell", {1, 0.960784313725, 0.933333333333}},
      {"sienna", {0.627450980392, 0.321568627451, 0.176470588235}},
      {"silver", {0.898039215686, 0.898039215686, 0.898039215686}},
      {"skyblue", {0.529411764706, 0.807843137255, 0.921568627451}},
      {"slateblue", {0.41568627451, 0.352941176471, 0.803921568627}},
      {"slategrey", {0.439215686275, 0.501960784314, 0.564705882353}},
      {"snow", {1, 0.980392156863, 0.980392156863}},
      {"springgreen", {0, 1, 0.498039215686}},
      {"steelblue", {0.274509803922, 0.509803921569, 0.705882352941}},
      {"tan", {0.823529411765, 0.705882352941, 0.549019607843}},
      {"thistle", {0.847058823529, 0.749019607843, 0.847058823529}},
      {"tomato", {1, 0.388235294118, 0.278431372549}},
      {"turquoise", {0.250980392157, 0.878431372549, 0.81568627451}},
      {"violet", {0.933333333333, 0.509803921569, 0.933333333333}},
      {"violetred", {0.81568627451, 0.125490196078, 0.564705882353}},
      {"wheat", {0.960784313725, 0.870588235294, 0.701960784314}},
      {"white", {1, 1, 1}},
      {"whitesmoke", {0.960784313725, 0.960784313725, 0.960784313725}},
      {"yellow", {1, 1, 0}},
      {"yellowgreen", {0.603921568627, 0.803921568627, 0.196078431373}},
  };
  return table;
}

// Finds a colour by a linear scan after lowering the name, so "DarkRed" is searched as "darkred"
// and gives {0.545, 0, 0}. The name must otherwise match a key exactly, blanks included; a name
// without an entry throws Not_found instead of giving a default colour.
rgb wort2rgb(const std::string& name, const std::vector<rgb_entry>& table) {
  std::string key = name;
  // Lowers only the letters A to Z, independently of the locale; other bytes stay as they are.
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // The first entry with the key wins, so a second entry of the same name would have no effect.
  for (const rgb_entry& e : table)
    if (e.first == key) return e.second;
  throw Velk::Not_found();
}

// One record of the header: wkoll(3, "0 2") gives "#3 0 2 ". The blank at the end separates it
// from the next record, since callers simply append records to each other. The text is not
// escaped.
std::string wkoll(int n, const std::string& text) {
  return "#" + std::to_string(n) + " " + text + " ";
}

field_record init_field() { return {}; }

hlevel_record init_hlevel() { return {}; }

namespace {

// An S1 collection does not count here: it opens no level, and its content is written as a field
// of the segment around it.
bool true_coll(const scheme& s) {
  return s.kind() == scheme_kind::Coll_s && s.coll_sym() != Types::S1;
}

// s must be a tuple with at least one component, since begin() + 1 is undefined on an empty list;
// both callers test for more than one first.
scheme tail_tuple(const scheme& s) {
  const auto& l = s.schemes();
  return Types::Tuple_s(std::vector<scheme>(l.begin() + 1, l.end()));
}

// The "#2" records of one call: the running field number and level.
class field_writer {
 public:
  explicit field_writer(const Types::dtd& d) : rules_(d) {}

  // Moves the text out, so it is called once, after the walk has ended.
  std::string take() { return std::move(out_); }

  // Walks the levels of s.
  void write_f(const scheme& s, int depth) {
    // Bounds the recursion, so that a very deeply nested scheme ends in a check rather than in an
    // exhausted stack.
    Types::check_depth(depth, "write_fields");
    // A tuple of a single collection is handled before the general split, going straight to the
    // element of the collection. Such a tuple can come from tail_tuple, when a two-component tuple
    // loses its first. An S1 collection in this place goes to write_f0 instead, as a plain field.
    if (s.kind() == scheme_kind::Tuple_s && s.schemes().size() == 1 &&
        s.schemes().front().kind() == scheme_kind::Coll_s) {
      const scheme& c = s.schemes().front();
      if (c.coll_sym() == Types::S1) return write_f0(s, depth + 1);
      return write_f(c.coll_elem(), depth + 1);
    }
    const scheme rest = rest_comps_s(s);
    // With no rest left, s is one flat segment, and its fields all take the current level.
    if (rest.kind() == scheme_kind::Empty_s) return write_f0(s, depth + 1);
    // Entering a collection does not raise the level by itself: a collection directly inside
    // another adds none, and only the steps between the parts of a tuple do.
    if (true_coll(s)) return write_f(s.coll_elem(), depth + 1);
    // A tuple holding a true collection.
    const scheme first = first_ele_comps_s(s);
    // The tuple opens with a collection, so there are no plain fields to write first. Its first
    // component is walked whole, then the level goes up once for the tail. For two collections, of
    // A and of B, A gets level 0 and B level 1.
    if (first.kind() == scheme_kind::Empty_s) {
      write_f(s.schemes().front(), depth + 1);
      ++field_.level;
      if (s.schemes().size() > 1) write_f(tail_tuple(s), depth + 1);
      return;
    }
    // The plain fields come before the level is raised, so they keep the outer one: if the split
    // of a tuple gives A as first part and a collection of B as rest, A is written at level 0 and
    // B at level 1.
    write_f0(first, depth + 1);
    ++field_.level;
    if (rest.kind() != scheme_kind::Empty_s) write_f(rest, depth + 1);
  }

 private:
  // Both counters only grow during a walk. The level does not fall back when a nested collection
  // ends, so later parts of the scheme get a new level, not that of an earlier sibling.
  struct counters {
    int number = 1;
    int level = 0;
  };

  // The fields of a segment without true collections, left to right.
  void write_f0(const scheme& s, int depth) {
    Types::check_depth(depth, "write_fields");
    switch (s.kind()) {
      case scheme_kind::Empty_s: return;
      case scheme_kind::Mixe_s: return field("MIXE");
      case scheme_kind::Inj: return field(s.inj_name());
      case scheme_kind::Coll_s:
        // An optional with nothing inside yields no field and uses up no field number.
        if (s.coll_sym() == Types::S1 && s.coll_elem().kind() == scheme_kind::Empty_s) return;
        // An optional name is written like the bare name; the record does not show that it may be
        // absent.
        if (s.coll_sym() == Types::S1 && s.coll_elem().kind() == scheme_kind::Inj)
          return field(s.coll_elem().inj_name());
        break;
      case scheme_kind::Tuple_s:
        for (const scheme& x : s.schemes()) {
          // Gives the run limits a chance to act at every 4096th tuple component. The count is a
          // member, so it runs on through nested tuples and later segments, and many short tuples
          // reach the point as well as one long one.
          if ((++steps_ & 0xFFF) == 0) Run_limits::safe_point();
          write_f0(x, depth + 1);
        }
        return;
      default: break;
    }
    // The offending scheme is written and flushed before the throw, because the failure itself
    // carries only the name of the place.
    Trace::out_text() << string_of_scheme(s) << '\n' << std::flush;
    throw Velk::Fehler("write_f0");
  }

  // Appends the record of one name: number, name, type and level, so the third field X with the
  // rule ZAHL at level 1 gives "#2 3 X ZAHL 1 ".
  void field(const std::string& n) {
    // A name without a rule counts as its own type and so appears twice in the record. A rule that
    // is a single name is followed one step only, and a rule with structure, such as a tuple or
    // collection, fails, because a field has just one type word.
    const scheme rule = rules_.type_n(n);
    std::string type;
    switch (rule.kind()) {
      case scheme_kind::Empty_s: type = n; break;
      case scheme_kind::Inj: type = rule.inj_name(); break;
      case scheme_kind::Mixe_s: type = "MIXE"; break;
      default: throw Velk::Fehler("write_fields 1");
    }
    out_ += wkoll(2, std::to_string(field_.number) + " " + n + " " + type + " " +
                         std::to_string(field_.level));
    ++field_.number;
  }

  Rule_finder rules_;
  int64_t steps_ = 0;
  counters field_;
  std::string out_;
};

// The "#3" records of one call.
class level_writer {
 public:
  std::string take() { return std::move(out_); }

  // Starts with the plain columns at the head of s, if there are any, then walks the rest. A
  // scheme with neither part still passes through walk and gets one record, so the result is not
  // empty.
  void start(const scheme& s) {
    const scheme first = first_ele_comps_s(s);
    if (first.kind() == scheme_kind::Empty_s) return walk(s, 0);
    emit(comp_no(first));
    const scheme rest = rest_comps_s(s);
    if (rest.kind() != scheme_kind::Empty_s) walk(rest, 0);
  }

 private:
  void walk(const scheme& s, int depth) {
    Types::check_depth(depth, "write_hlevels");
    const scheme rest = rest_comps_s(s);
    // Nothing but plain columns is left: they form one last level.
    if (rest.kind() == scheme_kind::Empty_s) return emit(comp_no(first_ele_comps_s(s)));
    // The level of a collection is made of the plain columns of its element. An element that opens
    // with a collection emits nothing here, so directly nested collections share one record, just
    // as write_f raises no level between them.
    if (true_coll(s)) {
      const scheme& e = s.coll_elem();
      const scheme first = first_ele_comps_s(e);
      if (first.kind() != scheme_kind::Empty_s) emit(comp_no(first));
      const scheme erest = rest_comps_s(e);
      if (erest.kind() != scheme_kind::Empty_s) walk(erest, depth + 1);
      return;
    }
    const scheme first = first_ele_comps_s(s);
    // A tuple that opens with a collection has no columns of its own to report; its first
    // component and then its tail emit the records, in the order in which write_f visits them.
    if (first.kind() == scheme_kind::Empty_s) {
      walk(s.schemes().front(), depth + 1);
      if (s.schemes().size() > 1) walk(tail_tuple(s), depth + 1);
      return;
    }
    emit(comp_no(first));
    walk(rest, depth + 1);
  }

  // The level number is taken before it is raised, so the first record is number 0, the level at
  // which field_writer starts too. Two columns there give "#3 0 2 ".
  void emit(int columns) {
    hlevel_record r = init_hlevel();
    r.number = std::to_string(level_++);
    r.columns = std::to_string(columns);
    out_ += wkoll(3, r.number + " " + r.columns);
  }

  int level_ = 0;
  std::string out_;
};

}  // namespace

// Counts the names of s and its levels as anz_hl finds them. These numbers are worked out apart
// from the two writers, not read off the records they made.
std::string write_m(const scheme& s) {
  return wkoll(0, std::to_string(names_s(s).size()) + " " + std::to_string(anz_hl(s)));
}

std::string write_scheme(const scheme& s) { return wkoll(1, string_of_scheme(s)); }

// A new writer for each call restarts the field numbers at 1 and the levels at 0.
std::string write_fields(const scheme& s, const Types::dtd& d) {
  field_writer w(d);
  w.write_f(s, 0);
  return w.take();
}

std::string write_hlevels(const scheme& s) {
  level_writer w;
  w.start(s);
  return w.take();
}

// The title supplies only the #1 record; counts, fields and levels all come from data. The parts
// are computed in the reverse of their output order, which decides the failure a caller sees when
// several parts would fail: that of the levels comes before that of the fields. No partial header
// is returned.
std::string write_meta(const scheme& title, const scheme& data, const Types::dtd& d) {
  const std::string levels = write_hlevels(data);
  const std::string fields = write_fields(data, d);
  const std::string head = write_scheme(title);
  const std::string counts = write_m(data);
  return counts + head + fields + levels;
}

}  // namespace Chart_meta
