// The hand-over of computed columns from the runner to the restructuring
// (see row_extension.hpp): one slot per thread, since a run's statements
// run on one worker and the slot is emptied by the next restructuring.
#include "core/stroke/row_extension.hpp"

#include <utility>

namespace Stroke {

namespace {

struct handed {
  Types::Tabment source;  // held, so that its node is no other table's
  std::shared_ptr<row_extension> rows;
};

thread_local handed slot;

}  // namespace

void hand_over(const Types::Tabment& source, std::shared_ptr<row_extension> rows) {
  slot = handed{source, std::move(rows)};
}

std::shared_ptr<row_extension> take_over(const Types::Tabment& t) {
  if (!slot.rows) return nullptr;
  handed h = std::move(slot);
  slot = handed{};
  if (h.source.node() != t.node()) return nullptr;
  return std::move(h.rows);
}

hand_over_scope::~hand_over_scope() { slot = handed{}; }

}  // namespace Stroke
