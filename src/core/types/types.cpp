#include "core/types/types.hpp"

namespace Types {

namespace {

struct Inj_node : Scheme_node {
  explicit Inj_node(std::string n) : Scheme_node(scheme_kind::Inj), name(std::move(n)) {}
  std::string name;
};
struct Coll_s_node : Scheme_node {
  Coll_s_node(collsym c, scheme e) : Scheme_node(scheme_kind::Coll_s), cs(c), elem(std::move(e)) {}
  collsym cs;
  scheme elem;
};
struct List_s_node : Scheme_node {
  List_s_node(scheme_kind k, std::vector<scheme> l) : Scheme_node(k), l(std::move(l)) {}
  std::vector<scheme> l;
};

struct El_node : Tbt_node {
  explicit El_node(value x) : Tbt_node(tbt_kind::El_tab), v(std::move(x)) {}
  value v;
};
struct Tuple_node : Tbt_node {
  explicit Tuple_node(std::vector<Tabment> x) : Tbt_node(tbt_kind::Tuple_t), l(std::move(x)) {}
  std::vector<Tabment> l;
};
struct Coll_node : Tbt_node {
  Coll_node(collsym c, scheme s, tabc x)
      : Tbt_node(tbt_kind::Coll_t), cs(c), s(std::move(s)), contents(std::move(x)) {}
  collsym cs;
  scheme s;
  tabc contents;
};
struct Alt_node : Tbt_node {
  Alt_node(std::vector<scheme> l, Tabment t)
      : Tbt_node(tbt_kind::Alternate_t), l(std::move(l)), t(std::move(t)) {}
  std::vector<scheme> l;
  Tabment t;
};
struct Tag_node : Tbt_node {
  Tag_node(std::string n, Tabment t) : Tbt_node(tbt_kind::Tag0), name(std::move(n)), t(std::move(t)) {}
  std::string name;
  Tabment t;
};

template <class N>
const N& as(const Tbt_node* n, tbt_kind k) {
  if (n == nullptr || n->kind != k) throw Never("Types: Tabment accessor on wrong constructor");
  return static_cast<const N&>(*n);
}

template <class N>
const N& as_s(const Scheme_node* n, scheme_kind k) {
  if (n == nullptr || n->kind != k) throw Never("Types: scheme accessor on wrong constructor");
  return static_cast<const N&>(*n);
}

}  // namespace

// ---------------------------------------------------------------- values

const std::string& value::as_text() const {
  switch (kind()) {
    case value_kind::String_v: return std::get<5>(v_);
    case value_kind::Stringi_v: return std::get<6>(v_);
    case value_kind::Onr_v: return std::get<7>(v_);
    default: throw Never("Types: text accessor on a value without text");
  }
}

value Int_v(Strint::t n) { return value(value::rep(std::in_place_index<1>, std::move(n))); }
value Float_v(double f) { return value(value::rep(std::in_place_index<2>, f)); }
value Ratio_v(Strint::t num, Strint::t den) {
  return value(value::rep(std::in_place_index<3>, ratio{std::move(num), std::move(den)}));
}
value Bool_v(bool b) { return value(value::rep(std::in_place_index<4>, b)); }
value String_v(std::string s) { return value(value::rep(std::in_place_index<5>, std::move(s))); }
value Stringi_v(std::string s) { return value(value::rep(std::in_place_index<6>, std::move(s))); }
value Onr_v(std::string s) { return value(value::rep(std::in_place_index<7>, std::move(s))); }

// ---------------------------------------------------------------- schemes

const scheme Mixe_s{Velk::make_rc<const Scheme_node>(scheme_kind::Mixe_s)};
const scheme Mix_s{Velk::make_rc<const Scheme_node>(scheme_kind::Mix_s)};

scheme_kind scheme::kind() const { return n_ ? n_->kind : scheme_kind::Empty_s; }
const std::string& scheme::inj_name() const { return as_s<Inj_node>(n_.get(), scheme_kind::Inj).name; }
collsym scheme::coll_sym() const { return as_s<Coll_s_node>(n_.get(), scheme_kind::Coll_s).cs; }
const scheme& scheme::coll_elem() const {
  return as_s<Coll_s_node>(n_.get(), scheme_kind::Coll_s).elem;
}
const std::vector<scheme>& scheme::schemes() const {
  if (n_ && (n_->kind == scheme_kind::Tuple_s || n_->kind == scheme_kind::Alternate_s))
    return static_cast<const List_s_node&>(*n_).l;
  throw Never("Types: scheme list accessor on wrong constructor");
}

scheme Inj(std::string name) { return scheme(Velk::make_rc<const Inj_node>(std::move(name))); }
scheme Coll_s(collsym c, scheme elem) {
  return scheme(Velk::make_rc<const Coll_s_node>(c, std::move(elem)));
}
scheme Tuple_s(std::vector<scheme> l) {
  return scheme(Velk::make_rc<const List_s_node>(scheme_kind::Tuple_s, std::move(l)));
}
scheme Alternate_s(std::vector<scheme> l) {
  return scheme(Velk::make_rc<const List_s_node>(scheme_kind::Alternate_s, std::move(l)));
}

// --------------------------------------------------------------- Tabments

tbt_kind Tabment::kind() const { return n_ ? n_->kind : tbt_kind::Empty_t; }
const value& Tabment::el() const { return as<El_node>(n_.get(), tbt_kind::El_tab).v; }
const std::vector<Tabment>& Tabment::tuple() const {
  return as<Tuple_node>(n_.get(), tbt_kind::Tuple_t).l;
}
collsym Tabment::coll_sym() const { return as<Coll_node>(n_.get(), tbt_kind::Coll_t).cs; }
const scheme& Tabment::coll_scheme() const { return as<Coll_node>(n_.get(), tbt_kind::Coll_t).s; }
const tabc& Tabment::coll_contents() const {
  return as<Coll_node>(n_.get(), tbt_kind::Coll_t).contents;
}
const std::vector<scheme>& Tabment::alt_schemes() const {
  return as<Alt_node>(n_.get(), tbt_kind::Alternate_t).l;
}
const Tabment& Tabment::alt_tbt() const { return as<Alt_node>(n_.get(), tbt_kind::Alternate_t).t; }
const std::string& Tabment::tag_name() const { return as<Tag_node>(n_.get(), tbt_kind::Tag0).name; }
const Tabment& Tabment::tag_tbt() const { return as<Tag_node>(n_.get(), tbt_kind::Tag0).t; }

Tabment El_tab(value v) { return Tabment(Velk::make_rc<const El_node>(std::move(v))); }
Tabment Tuple_t(std::vector<Tabment> l) { return Tabment(Velk::make_rc<const Tuple_node>(std::move(l))); }
Tabment Coll_t(collsym c, scheme s, tabc contents) {
  return Tabment(Velk::make_rc<const Coll_node>(c, std::move(s), std::move(contents)));
}
Tabment Alternate_t(std::vector<scheme> l, Tabment t) {
  return Tabment(Velk::make_rc<const Alt_node>(std::move(l), std::move(t)));
}
Tabment Tag0(std::string name, Tabment t) {
  return Tabment(Velk::make_rc<const Tag_node>(std::move(name), std::move(t)));
}

// ------------------------------------------------------ collection contents

tabc tabc::make_one(Tabment t) {
  tabc c;
  c.v_.emplace<1>(std::move(t));
  return c;
}
tabc tabc::make_list(clist l) {
  tabc c;
  c.v_.emplace<2>(Velk::make_rc<const Clist_node>(std::move(l)));
  return c;
}
tabc tabc::make_tree(ctree t) {
  tabc c;
  c.v_.emplace<3>(std::move(t));
  return c;
}

}  // namespace Types
