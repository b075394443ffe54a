// Inserting a source Tabment into an empty target: occupying a target
// position (the key of a source part), placing parts into target collections
// by their symbol, lengthening parts that do not fit, ordering the result,
// and the transformations of optional and collection levels.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/stroke/access.hpp"
#include "core/stroke/driver_par.hpp"
#include "core/stroke/row_extension.hpp"
#include "core/types/types.hpp"

namespace Stroke {

// ---- occupying a target position ----------------------------------------

// What occupy asks of a scheme node and of a name, whatever the source:
// whether the scheme is injected, whether it holds a collection left open,
// an aggregate name's start value, whether a name is a rule name and its
// rule. An insertion asks the same nodes at every row, so it keeps them
// here (each node held, so that its address names it while kept). The
// answers are those of one parameter record and one dtd.
class occupy_facts {
 public:
  struct node_facts {
    Types::scheme held;
    int8_t inj = -1;   // is_inj, unknown while -1
    int8_t open = -1;  // holds_open_coll, unknown while -1
    int open_height = 0;  // the levels below the node that holds_open_coll walked
    // Inj n: start_value(n), whether n is a rule name, and its rule.
    bool named = false;
    std::optional<Types::Tabment> start;
    bool rule = false;
    bool rule_made = false;
    Types::scheme rule_scheme;
  };
  // The facts of s under p and d, kept while the facts stay (an entry is
  // never dropped); nullptr where they are not kept: p or d is not the
  // first asked about, or the table is full.
  node_facts* of(const par& p, const Types::dtd& d, const Types::scheme& s);

 private:
  std::unordered_map<const void*, node_facts> nodes_;
  const par* p_ = nullptr;
  const Types::dtd* d_ = nullptr;
};

// The key of the source part x in the element scheme s; Fehler "occu" on Mix_s.
// walked: the caller has gone through at_comp_st_checks(p, x), which
// answered true (its walk over every row is not made again).
// facts (when given) keeps what occupy finds of the scheme's nodes for the
// next calls.
Types::Tabment occupy(const par& p, const Types::dtd& d, const Types::Tabment& x,
                      const Types::scheme& s, bool walked = false, occupy_facts* facts = nullptr);
// occupy(p, d, x, s), where x is a tuple told without making the view of
// the collections it holds (see insert_occupy.cpp).
Types::Tabment occupy_viewed(const par& p, const Types::dtd& d, const Types::Tabment& x,
                             const Types::scheme& s, occupy_facts* facts = nullptr);
// occupy over many rows of cells of one form (row_form) into one element
// scheme. For such rows the key is made of the row's own tags and the
// start values of aggregate columns, at places the form alone fixes: they
// are found at the first row of a form and filled from the next rows of
// that form. Any other row goes to occupy itself; the keys are occupy's.
class occupy_memo {
 public:
  // rows: the form of the rows, shared with the insertion's other memos.
  explicit occupy_memo(row_form& rows) : form_(rows) {}
  // What the plan tells of a key it made: whether the key has the scheme
  // asked for (has_scheme), and its injected parts (at_comp_tt).
  struct key_facts {
    bool known = false;
    bool fits = false;
    Types::Tabment view;
    // Whether the caller reads view (else it is left as it is).
    bool need_view = true;
  };
  // facts (when given) is filled where the key came from the plan and the
  // plan knows them; known stays false otherwise.
  Types::Tabment occupy(const par& p, const Types::dtd& d, const Types::Tabment& x,
                        const Types::scheme& s, key_facts* facts = nullptr, bool walked = false);
  // Where the plan tells the key of x and its view is not the key itself:
  // facts filled as occupy fills them, the key not made (planned_key makes
  // it), true. False, and nothing made, otherwise.
  bool planned_view(const Types::Tabment& x, const Types::scheme& s, key_facts& facts);
  // The key of the row that planned_view last answered true for.
  Types::Tabment planned_key(const Types::Tabment& x);
  // The number of the plan: the keys of one number come from one plan
  // (the same parts, by the same names and kinds).
  uint64_t plan_number() const { return plans_; }
  // What occupy found of the schemes' nodes, kept for the insertion.
  occupy_facts& facts() { return facts_; }

 private:
  void plan(const par& p, const Types::Tabment& x, const Types::scheme& s, const Types::Tabment& k);
  void plan_shaped(const par& p, const Types::Tabment& x, const Types::scheme& s, const Types::Tabment& k);

  row_form& form_;
  occupy_facts facts_;
  uint64_t generation_ = 0;  // of the form, when planned
  Types::scheme s_;
  // Each part of the key: the row's tag at that place, or (member -1) a
  // start value, the same node for every row.
  struct part {
    int member = -1;
    Types::Tabment start;
  };
  std::vector<part> parts_;
  bool tuple_ = false;
  bool planned_ = false;
  // What the planned keys share: has_scheme's answer, and which parts their
  // view keeps (each part is kept whole or dropped, by its name or its
  // node alone); viewed_ false where some part's view is neither.
  bool fits_ = false;
  bool viewed_ = false;
  std::vector<uint8_t> in_view_;
  size_t in_view_count_ = 0;
  // Plans that found no plan: after a few, rows go to occupy unasked.
  int refused_ = 0;
  uint64_t plans_ = 0;
  // The parts of a key or view while it is made (kept from row to row).
  std::vector<Types::Tabment> buf_;
  // Rows of one shape (row_form::take_shape) whose key holds nothing of
  // the row (the start values of aggregate columns, empty collections)
  // all have that key: it is kept, with what it tells, for the scheme it
  // was made under.
  struct shaped {
    bool planned = false;
    uint64_t shape = 0;
    Types::scheme s;
    Types::Tabment key;
    bool fits = false;
    Types::Tabment view;
    int refused = 0;
  } shaped_;
};

// The key of x matches (by injected parts) one of the elements of l.
bool in2(const par& p, const Types::scheme& s, const Types::Tabment& x,
         const std::vector<Types::Tabment>& l, const Types::dtd& d);
bool tabc_in2(const par& p, const Types::scheme& s, const Types::Tabment& x,
              const Types::tabc& c, const Types::dtd& d);
// As in2, comparing first tuple components.
bool in1(const par& p, const Types::scheme& s, const Types::Tabment& x,
         const std::vector<Types::Tabment>& l, const Types::dtd& d);

// ---- insertion -------------------------------------------------------------

// The target y with the whole source x inserted. ordered_later: the caller
// reads a set y only through its elements in order (it rebuilds its tree
// from them), never through the tree's shape. in_order (when given) is set
// where the result is a set that the ordering (sort_t2) leaves as it is.
Types::Tabment insert(const par& p, const Types::dtd& d, const Types::Tabment& x,
                      const Types::Tabment& y, bool ordered_later = false, bool* in_order = nullptr);
// insert of the collection x whose rows are extended by rows (opened here),
// where the rows go straight to the grouping of a fresh set; nothing where
// they do not (then insert the extended table itself).
std::optional<Types::Tabment> insert_extended(const par& p, const Types::dtd& d, const Types::Tabment& x,
                                              row_extension& rows, const Types::Tabment& y,
                                              bool ordered_later = false, bool* in_order = nullptr);

// The element that an any-set insertion makes of the pair the tree hands
// over: (Empty_t, key) is a new element, the key with the source inserted
// and a List of the source's rest; (true, e) is e with the source inserted.
// Any other shape breaks the tree's promise: Never
// "{insert}[stroke] Assertion failure.".
Types::Tabment ins_helper(const std::function<Types::Tabment(const Types::Tabment&)>& into,
                          const Types::Tabment& rest, const Types::Tabment& pair);

// ---- ordering and lengthening ----------------------------------------------

Types::Tabment sort_t2(const par& p, const Types::Tabment& t);
Types::Tabment sort_t(const par& p, const Types::Tabment& t);
// 0 equal, 1 a after b, -1 a before b.
int le_tabment2(const Types::Tabment& a, const Types::Tabment& b);
Types::Tabment lengthen(const par& p, const Types::Tabment& x);
Types::Tabment lengthen_help(const Types::Tabment& a, const Types::Tabment& e);
bool empty_s1(const Types::Tabment& t);

// ---- optional and collection levels ----------------------------------------

std::vector<Types::scheme> top_colls_s(const Types::scheme& s);
Types::collsym best_c(Types::collsym a, Types::collsym b);
Types::scheme omit_double_colls_s(const Types::scheme& s);
Types::scheme add_frag_s(const Types::scheme& s);
Types::scheme omit_frag_s(const Types::scheme& s);
Types::Tabment add_frag_t(const Types::Tabment& t);
Types::Tabment omit_frag_t(const Types::Tabment& t);
Types::Tabment strip3_t(const Types::Tabment& t);

}  // namespace Stroke
