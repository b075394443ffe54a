// Paths: renumbering the order numbers of a Tabment (reonr_t).
//
// Every set whose elements are keyed by an order-number name (a name that
// tags order numbers in the Tabment) gets new numbers, derived one after
// the other from the number assigned last in this call, the elements of a
// set from its greatest to its smallest. Each derivation writes two trace
// lines. The renumbered set is built anew in the Tabment order; elements
// that would become equal fail the call instead of merging, so no element
// is ever lost.
#include <string>
#include <utility>
#include <vector>

#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/scheme/dtd.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/util/raisers.hpp"
#include "core/util/trace.hpp"
#include "core/util/util.hpp"
#include "paths/paths.hpp"

namespace Paths {

using namespace Types;

namespace {

// The decimal text one greater than the digits d; Failure "int_of_string"
// when d is no non-empty run of digits.
std::string successor_digits(std::string d) {
  if (d.empty()) Raise::int_of_string();
  for (const char c : d)
    if (c < '0' || c > '9') Raise::int_of_string();
  for (std::size_t i = d.size(); i-- > 0;) {
    if (d[i] != '9') {
      ++d[i];
      return d;
    }
    d[i] = '0';
  }
  return "1" + d;
}

class Renumbering {
 public:
  explicit Renumbering(const Tabment& t) : dtd_(Scheme_util::dtd_t(t)) {}

  Tabment hilf(const Tabment& t, int depth) {
    check_depth(depth, "reonr");
    switch (t.kind()) {
      case tbt_kind::Empty_t:
      case tbt_kind::El_tab:
        return t;
      case tbt_kind::Tuple_t: {
        std::vector<Tabment> out;
        out.reserve(t.tuple().size());
        for (const Tabment& c : t.tuple()) out.push_back(hilf(c, depth + 1));
        return Tuple_t(std::move(out));
      }
      case tbt_kind::Alternate_t:
        return Alternate_t(t.alt_schemes(), hilf(t.alt_tbt(), depth + 1));
      case tbt_kind::Tag0:
        return Tag0(t.tag_name(), hilf(t.tag_tbt(), depth + 1));
      case tbt_kind::Coll_t:
        break;
    }
    const scheme& s = t.coll_scheme();
    const scheme* key = &s;
    if (s.kind() == scheme_kind::Tuple_s && !s.schemes().empty()) key = &s.schemes().front();
    if (key->kind() != scheme_kind::Inj) throw Fehler("re_onr hilf");
    if (t.coll_sym() == Set && is_onr_name(key->inj_name())) return renumbered_set(t);
    const auto f = [this, depth](const Tabment& x) { return hilf(x, depth + 1); };
    return Coll_t(t.coll_sym(), s, Types_util::tabc_map_cont(f, t.coll_sym(), t.coll_contents()));
  }

 private:
  bool is_onr_name(const std::string& n) const {
    const scheme r = Scheme_util::type_n(n, dtd_);
    return r.kind() == scheme_kind::Inj && r.inj_name() == "ONR";
  }

  // The set's elements renumbered from the last to the first and put into
  // a new set.
  Tabment renumbered_set(const Tabment& t) {
    std::vector<Tabment> l = Types_util::tabc_to_list(t.coll_contents());
    std::vector<std::string> texts(l.size());
    for (std::size_t i = l.size(); i-- > 0;) l[i] = with_new_number(l[i], texts[i]);
    Tab_tree::t tree = Tab_tree::empty;
    int64_t count = 0;
    for (std::size_t i = 0; i < l.size(); ++i) {
      auto [next, added] = Tab_tree::cadd_add(l[i], tree);
      if (!added) throw Fehler("reonr: Elemente fallen zusammen bei " + texts[i]);
      tree = std::move(next);
      ++count;
    }
    return Coll_t(Set, t.coll_scheme(),
                  Types_util::ctree_to_tabcont(ctree{count, Set, std::move(tree)}));
  }

  // The element with its order number (itself, or its first component)
  // replaced by the next new number.
  Tabment with_new_number(const Tabment& e, std::string& text) {
    const auto is_onr = [](const Tabment& x) {
      return x.kind() == tbt_kind::Tag0 && x.tag_tbt().kind() == tbt_kind::El_tab &&
             x.tag_tbt().el().kind() == value_kind::Onr_v;
    };
    const auto renumber = [this, &text](const Tabment& x) {
      text = newonr(x.tag_tbt().el().as_text());
      return Tag0(x.tag_name(), El_tab(Onr_v(text)));
    };
    if (is_onr(e)) return renumber(e);
    if (e.kind() == tbt_kind::Tuple_t && !e.tuple().empty() && is_onr(e.tuple().front())) {
      std::vector<Tabment> cs = e.tuple().vec();
      cs.front() = renumber(cs.front());
      return Tuple_t(std::move(cs));
    }
    throw Fehler("reonr_tl");
  }

  // The new number for an old one, from the number assigned last: the
  // first gets 1; an old number equal to the last gets the last's first
  // child (".1" appended), and so does one longer than the last; one of the
  // same length that differs gets the last's next sibling (its final part
  // plus one); a shorter one gets the common leading characters followed
  // by the character of the last at that point plus one.
  std::string newonr(const std::string& old) {
    Trace::out("lastonr:" + last_);
    std::string r;
    const std::size_t L = last_.size();
    const std::size_t S = old.size();
    if (last_ == "0") {
      r = "1";
    } else if (L > S) {
      std::size_t k = 0;
      for (std::size_t i = 0; i < S; ++i)
        if (old[i] == last_[i]) ++k;
      r = old.substr(0, k) + std::to_string(Util::int_of_string(std::string(1, last_[k])) + 1);
    } else if (L == S && old == last_) {
      r = old + ".1";
    } else if (L == S) {
      const std::size_t dot = last_.rfind('.');
      const std::size_t from = dot == std::string::npos ? 0 : dot + 1;
      r = last_.substr(0, from) + successor_digits(last_.substr(from));
    } else {
      r = last_ + ".1";
    }
    Trace::out("resnew:" + r);
    last_ = r;
    return r;
  }

  dtd dtd_;
  std::string last_ = "0";
};

}  // namespace

Tabment reonr_t(const Tabment& t) {
  Renumbering r(t);
  return r.hilf(t, 0);
}

}  // namespace Paths
