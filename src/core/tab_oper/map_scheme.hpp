// The walks over a scheme that the statements' scheme rewrites and scheme
// tests share, so that none of them spells out the descent through Coll_s,
// Tuple_s and Alternate_s again.
//
// map_scheme rebuilds copy on first change: a node whose members all come
// back as they were is returned as the very same node, so an untouched part
// of a scheme stays shared. any_in_scheme asks a question of the nodes and
// stops at the first yes. Both count the levels they descend and end with
// "Stackoverflow" under the walk's name, as every walk over outside data
// does. The visits decide everything else (failures at mixed schemes, what
// a name stands for); the walks never look at a node themselves.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "core/types/types.hpp"

namespace Tab_oper {

// s with f's image in place of each direct member (the element of a Coll_s,
// the members of a Tuple_s or an Alternate_s), asked in order; s itself when
// every image is its member. Other kinds have no members: s.
template <class F>
Types::scheme map_members(const Types::scheme& s, F&& f) {
  using Types::scheme_kind;
  switch (s.kind()) {
    case scheme_kind::Coll_s: {
      Types::scheme e = f(s.coll_elem());
      return e.node() == s.coll_elem().node() ? s : Types::Coll_s(s.coll_sym(), std::move(e));
    }
    case scheme_kind::Tuple_s:
    case scheme_kind::Alternate_s: {
      const std::vector<Types::scheme>& ms = s.schemes();
      std::vector<Types::scheme> l;  // filled from the first changed member on
      for (std::size_t i = 0; i < ms.size(); ++i) {
        Types::scheme y = f(ms[i]);
        if (l.empty() && y.node() == ms[i].node()) continue;
        if (l.empty()) {
          l.reserve(ms.size());
          l.insert(l.end(), ms.begin(), ms.begin() + static_cast<std::ptrdiff_t>(i));
        }
        l.push_back(std::move(y));
      }
      if (l.empty()) return s;
      return s.kind() == scheme_kind::Tuple_s ? Types::Tuple_s(std::move(l))
                                              : Types::Alternate_s(std::move(l));
    }
    default:
      return s;
  }
}

// The walk of map_scheme, handed to every visit: members (x) is x with the
// visit's answer in place of each of its members.
template <class Visit>
class scheme_map_walk {
 public:
  scheme_map_walk(const char* name, Visit& visit) : name_(name), visit_(visit) {}

  Types::scheme at(const Types::scheme& x) {
    Types::check_depth(depth_, name_);
    return visit_(x, *this);
  }
  Types::scheme members(const Types::scheme& x) {
    ++depth_;
    Types::scheme r = map_members(x, [this](const Types::scheme& m) { return at(m); });
    --depth_;
    return r;
  }

 private:
  const char* name_;
  Visit& visit_;
  int depth_ = 0;
};

// s rewritten from the top: visit (x, walk) answers for each node x it is
// asked about, the root first. It may keep x, replace it, or rebuild it from
// its visited members (walk.members (x)) and go on from there; members it
// does not hand to walk.members are not visited.
template <class Visit>
Types::scheme map_scheme(const Types::scheme& s, const char* name, Visit&& visit) {
  scheme_map_walk<Visit> w(name, visit);
  return w.at(s);
}

// The walk of any_in_scheme: any_member (x) asks the test about x's direct
// members in order, up to the first that passes; inside (s) about a scheme
// that the node stands for.
template <class Test>
class scheme_any_walk {
 public:
  scheme_any_walk(const char* name, Test& test) : name_(name), test_(test) {}

  bool at(const Types::scheme& x) {
    Types::check_depth(depth_, name_);
    return test_(x, *this);
  }
  bool any_member(const Types::scheme& x) {
    switch (x.kind()) {
      case Types::scheme_kind::Coll_s: return inside(x.coll_elem());
      case Types::scheme_kind::Tuple_s:
      case Types::scheme_kind::Alternate_s:
        for (const Types::scheme& m : x.schemes())
          if (inside(m)) return true;
        return false;
      default: return false;
    }
  }
  // The test's answer for s one level below the node being asked about: a
  // member, or the scheme that a name stands for.
  bool inside(const Types::scheme& s) {
    ++depth_;
    const bool found = at(s);
    --depth_;
    return found;
  }

 private:
  const char* name_;
  Test& test_;
  int depth_ = 0;
};

// Whether s passes: test (x, walk) answers for each node x it is asked
// about, the root first, and may ask about x's members with
// walk.any_member (x).
template <class Test>
bool any_in_scheme(const Types::scheme& s, const char* name, Test&& test) {
  scheme_any_walk<Test> w(name, test);
  return w.at(s);
}

}  // namespace Tab_oper
