// Views of a source part through the eyes of the target (which parts the
// target takes over, which carry aggregate values, which collections are
// still to be taken apart), the aggregate name test, and the merge of a
// source part into the running aggregate values of a target part.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/stroke/driver_par.hpp"
#include "core/types/types.hpp"

namespace Stroke {

// The name stands in one of the eleven aggregate name lists.
bool agg_n(const par& p, const std::string& n);

// The injected parts, looking through alternatives and rule-name tags.
Types::Tabment at_comp_tt(const par& p, const Types::Tabment& t);
// The injected parts, descending into other collections and into tags that
// are not aggregate names.
Types::Tabment at_comp_st(const par& p, const Types::Tabment& t);
// at_comp_st with each collection whose elements the view maps (through
// tuples, tags and alternatives that are not injected) viewed as an empty
// one of its symbol and scheme, each such stand-in listed in stand_ins. No
// depth checks below those collections: see at_comp_st_checks.
Types::Tabment at_comp_st_standing_in(const par& p, const Types::Tabment& t,
                                      std::vector<Types::Tabment>& stand_ins);
// Walks t as at_comp_st does, making nothing: raises what its depth checks
// raise. False (having raised nothing) where at_comp_st would also compare
// elements, in a set or bag it rebuilds.
bool at_comp_st_checks(const par& p, const Types::Tabment& t);
// The collections (other than S1) that the target does not take whole.
Types::Tabment non_at_coll_st(const par& p, const Types::Tabment& t);
// Aggregate tags and injected parts of the outermost level.
Types::Tabment at_agg_comp_tt(const par& p, const Types::Tabment& t);
// Aggregate tags and injected parts, through one-element S1 collections,
// alternatives and other tags.
Types::Tabment at_agg_comp_st(const par& p, const Types::Tabment& t);

// The target part t1 with the source part t2 merged into its aggregate tags.
// Never "agg" when an aggregate name meets a bare value of that type.
Types::Tabment agg(const par& p, const Types::Tabment& t1, const Types::Tabment& t2);

// The form of a row of tags of single values: the names of its tags and
// the kinds of their values. Every view of this unit sees two rows of one
// form alike, so what it tells of one row holds for the next of that form.
// One form serves every memo of an insertion: each row is told once, and
// a memo's plan holds while the form's generation is the one it was made
// under.
class row_form {
 public:
  // Takes x's form; false (and the form as it was) where x is no such row.
  // Every form taken has a generation of its own.
  bool take(const Types::Tabment& x);
  // Whether x is a row of the form taken.
  bool fits(const Types::Tabment& x) const;
  // x's form taken unless x fits the form already; false where x is no such row.
  bool hold(const Types::Tabment& x) { return fits(x) || take(x); }
  bool taken() const { return taken_; }
  uint64_t generation() const { return generation_; }
  const std::vector<std::string>& names() const { return names_; }

  // The shape of a row of any other kind: its kinds, tag names and tuple
  // lengths at every place and the kinds of its values, where it holds no
  // collection and no alternative (and is a few levels deep at most). The
  // views, the merge and the occupation look at such a row through its
  // shape alone, so what they tell of one row holds for the next of that
  // shape.
  // Takes x's shape; false (and the shape as it was) where x has none.
  bool take_shape(const Types::Tabment& x);
  // Whether x is of the shape taken.
  bool fits_shape(const Types::Tabment& x) const;
  bool hold_shape(const Types::Tabment& x) { return fits_shape(x) || take_shape(x); }
  uint64_t shape_generation() const { return shape_generation_; }

 private:
  Types::Tabment shape_row_;
  mutable Types::Tabment shape_fitted_;
  bool shape_taken_ = false;
  uint64_t shape_generation_ = 0;
  std::vector<std::string> names_;
  std::vector<Types::value_kind> kinds_;
  // The names' numbers (0: the name has none).
  std::vector<uint16_t> nos_;
  // The row the form was taken from, held, so that a later row whose names
  // are the same texts is told by their addresses.
  std::vector<const std::string*> at_;
  Types::Tabment row_;
  // Every name of the form has a number.
  bool numbered_ = false;
  // The last row found to fit, held (its node is not reused meanwhile).
  mutable Types::Tabment fitted_;
  bool taken_ = false;
  uint64_t generation_ = 0;
};

// agg over many rows of one form: a group's running tuple of tags and a row
// of tags of single values. The places of the aggregate names in the row
// and their kinds are found once, at the first pair of a form, and reused
// while the pairs keep that form (the same names at the same places); a
// few forms of the running tuple are kept at once, as one row meets the
// parts of every level of its target in turn. Any other pair goes to agg
// itself. The answers are agg's.
class agg_memo {
 public:
  // rows: the form of the rows, shared with the insertion's other memos.
  explicit agg_memo(row_form& rows) : rows_(rows) {}
  Types::Tabment agg(const par& p, const Types::Tabment& t1, const Types::Tabment& t2);
  // What the insertion does with the target part t1 and the row t2 where
  // the view at_agg_comp_tt of t1 is t1 itself (agg(t1, t2)), told from a
  // plan of their form; nothing where no plan tells it so. view_kept (when
  // given) is set where the injected parts (at_comp_tt) of the result are
  // those of t1, the very nodes in the same places: the merge changed only
  // aggregate tags whose names are neither injected nor rule names.
  // own: the caller's handle t1 is its own (no borrowed reference): where
  // it alone holds t1's node, the running values are merged in place and
  // the result is t1 itself.
  std::optional<Types::Tabment> agg_viewed_whole(const par& p, const Types::Tabment& t1,
                                                 const Types::Tabment& t2, bool* view_kept = nullptr,
                                                 bool own = false);

 private:
  // A part of the running tuple: its tag name (empty for a part that is no
  // tag) and, for an aggregate tag, its kind (merge_none: an aggregate name
  // that merges nothing) and the row's parts that merge into it, in order.
  struct part {
    std::string name;
    // The name's number (0: none), and the name shared by the merged tags.
    uint16_t no = 0;
    std::optional<Types::shared_name> shared;
    bool tag = false;
    bool aggregate = false;
    int kind = 0;
    std::vector<uint32_t> from;
  };
  // The plan of one form of pair.
  struct form_plan {
    std::vector<part> parts;
    uint64_t rows = 0;    // the generation of the rows' form
    bool single = false;  // t1 is one tag, not a tuple of parts
    bool merges = false;  // some part takes cells of the row
    // at_agg_comp_tt keeps t1 as it is: one tag, or two or more, each
    // an aggregate or injected name.
    bool whole = false;
    // at_comp_tt sees nothing of the parts the merge changes.
    bool view_kept = false;
    // Where t1 is a tuple whose every part is a tag (else empty): the
    // numbers of the parts' names, in their order, as far as known (0: not
    // yet), learnt from the rows of tags that fit; all known, a row of tags
    // of these numbers fits the parts.
    mutable std::vector<uint16_t> nos;
    mutable bool nos_known = false;
  };
  bool fits(const form_plan& f, const Types::Tabment& t1, const Types::Tabment& t2) const;
  const form_plan* plan(const par& p, const Types::Tabment& t1, const Types::Tabment& t2);
  const form_plan* find(const par& p, const Types::Tabment& t1, const Types::Tabment& t2);
  Types::Tabment merge(const part& pt, const Types::Tabment& x, const Types::Tabment& row) const;
  Types::Tabment apply(const form_plan& f, const Types::Tabment& t1, const Types::Tabment& t2) const;
  // apply of a plan that keeps t1 whole (every part a tag of an aggregate
  // or injected name); see agg_viewed_whole for own.
  Types::Tabment apply_whole(const form_plan& f, const Types::Tabment& t1, const Types::Tabment& t2,
                             bool own) const;
  Types::Tabment step(const par& p, const Types::Tabment& t1, const Types::Tabment& t2, int depth);
  // agg of an aggregate tag and a row of any form without collections
  // (cells under tags, tuples of values under a tag, alternatives): what
  // agg_d's walk merges depends on the row's shape alone (its kinds, tag
  // names, tuple lengths and the kinds of its values), so the places of
  // the row's tags that merge into the running value are found at the
  // first row of a shape and read straight from the next rows of that
  // shape. Nothing where no such plan takes the pair.
  std::optional<Types::Tabment> by_shape(const par& p, const Types::Tabment& t1, const Types::Tabment& t2);
  struct shape_plan {
    bool planned = false;
    // The shape of the rows (its generation), and the running tag's name.
    uint64_t shape = 0;
    std::string name;
    // The merge's kind (an index of its order; -1: the name merges nothing).
    int kind = -1;
    // The way from the row to each tag that merges, in agg_d's order: a
    // tuple's part by its place, tag_in a tag's content, alt_in an
    // alternative's, merge_here the tag reached.
    std::vector<int32_t> steps;
    size_t merges = 0;
  };
  static constexpr int32_t tag_in = -1;
  static constexpr int32_t alt_in = -2;
  static constexpr int32_t merge_here = -3;
  shape_plan shape_;
  int shape_refused_ = 0;

  row_form& rows_;
  // The forms planned, the last one asked for first.
  std::vector<form_plan> plans_;
  size_t last_ = 0;
  // Plans that found no plan: after a few, rows go to agg_d unasked.
  int refused_ = 0;
  // The parts of a merged tuple, while apply makes it.
  mutable std::vector<Types::Tabment> parts_;
  // The elements and the names' numbers of a row of tags, while apply_whole
  // makes one.
  mutable std::vector<uint16_t> row_nos_;
};

// The first Tag0 of that name (depth first, one element per collection,
// alternatives not searched), or Empty_t.
Types::Tabment extract_comp_n(const Types::Tabment& t, const std::string& name);
// The scheme counterpart of at_agg_comp_st; Fehler "at_agg_comp_st_s" on
// mixed schemes.
Types::scheme at_agg_comp_st_s(const par& p, const Types::Tabment& t, const Types::scheme& s);

// The tuple rebuilding of the views: Empty_t parts dropped, tuple parts
// spliced in, one part alone, none Empty_t.
Types::Tabment rebuild_tuple(const std::vector<Types::Tabment>& l);

}  // namespace Stroke
