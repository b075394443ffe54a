// What the files of the unit Wiki share among themselves: the corpus state
// and the lock around it, and the restructuring into a set.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/types/types.hpp"
#include "core/util/velk_lock.hpp"
#include "wiki/wiki.hpp"

namespace Wiki::detail {

// The process-wide corpus state. Touched only under the interpreter lock.
struct corpus_state {
  std::vector<std::string> wiki_config_files{"wiki.txt"};
  // The configuration files that the source sequence walks; none before
  // load_wikiblob_srcs (the empty sequence).
  std::optional<std::vector<std::string>> srcs_over;
  Types::Tabment wiki_tbt;
  bool wiki_loaded = false;
  // Oldest first; served newest first.
  std::vector<std::string> missing_wikiblobs;
  std::vector<std::string> wiki_exceptions;
  Types::Tabment cells[5];
  // The content-list index, oldest first: attribute pairs and a title.
  std::vector<std::pair<std::vector<kv>, std::string>> content_list_index;
};

corpus_state& state();

// Runs f holding the interpreter lock: as it is when this thread holds it,
// otherwise taken for the call.
template <class F>
auto locked(F&& f) {
  if (Velk_lock::held_by_me()) return f();
  const Velk_lock::Guard guard;
  return f();
}

// The Tabment restructured into the one-rule dtd TABMENT ! target, with an
// empty parameter record.
Types::Tabment restructure(const Types::Tabment& t, const Types::scheme& target);

// A failure as a text: its kind and its message.
std::string describe(const std::exception& e);

}  // namespace Wiki::detail
