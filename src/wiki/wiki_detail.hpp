// What the files of the unit Wiki share among themselves: the corpus state
// and the lock around it, and the restructuring into a set.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/types/types.hpp"
#include "wiki/wiki.hpp"

namespace Wiki::detail {

// The process-wide corpus state. Touched only under the corpus lock.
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

// The corpus lock. It is held only to read or store a part of the state
// (a table handle, a list), never while a table is built, so runs that read
// the corpus wait for no build. A thread that holds it may take it again.
std::recursive_mutex& corpus_mutex();

// Runs f holding the corpus lock.
template <class F>
auto locked(F&& f) {
  const std::lock_guard lock(corpus_mutex());
  return f();
}

// The Tabment restructured into the one-rule dtd TABMENT ! target, with an
// empty parameter record.
Types::Tabment restructure(const Types::Tabment& t, const Types::scheme& target);

// The set of the elements (each once, in the Tabment order) with the given
// element scheme: what restructuring a list of elements of that scheme into
// a set of it gives, made directly.
Types::Tabment set_of(const Types::scheme& elem, const std::vector<Types::Tabment>& elems);

// Calls fn(i) for every i below n, shared out over a few threads (as many
// as the machine has cores, at most 8). fn must not throw and may touch
// only what belongs to its i; process-wide state waits for the caller.
void parallel_for(std::size_t n, const std::function<void(std::size_t)>& fn);

// While the start-up load builds the page entries, equal small parts of
// them (link, category and file elements, section numbers and titles,
// infobox entries) are made once and shared by every page that holds them:
// Tabments never change, so a shared part is the same as a copy. Outside
// the load, or for a part the cache does not know, make() builds it anew.
class part_cache {
 public:
  Types::Tabment get(char kind, std::string_view key, const std::function<Types::Tabment()>& make);

 private:
  // A part is known by its kind and its key text; lookups need no copy of
  // the text.
  struct key_view {
    char kind;
    std::string_view text;
  };
  struct key {
    char kind;
    std::string text;
  };
  struct key_hash {
    using is_transparent = void;
    std::size_t operator()(const key_view& k) const {
      return std::hash<std::string_view>{}(k.text) * 31 + static_cast<unsigned char>(k.kind);
    }
    std::size_t operator()(const key& k) const { return (*this)(key_view{k.kind, k.text}); }
  };
  struct key_equal {
    using is_transparent = void;
    static key_view view(const key& k) { return {k.kind, k.text}; }
    static key_view view(const key_view& k) { return k; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return view(a).kind == view(b).kind && view(a).text == view(b).text;
    }
  };
  struct shard {
    std::mutex m;
    std::unordered_map<key, Types::Tabment, key_hash, key_equal> parts;
  };
  shard shards_[16];
};
// The cache of the load in progress (none otherwise); set and read only by
// the load's own threads.
extern std::atomic<part_cache*> load_cache;
Types::Tabment shared_part(char kind, std::string_view key,
                           const std::function<Types::Tabment()>& make);

// The load that the server runs in the background, on the calling thread
// and its helpers, under a budget of `memory` bytes and no time limit. When
// it returns, its outcome is in place (the WIKI table, or none and
// loading() false) and on the console; what a loaded corpus holds counts
// for the process.
void load_under_budget(int64_t memory);

// A failure as a text: its kind and its message.
std::string describe(const std::exception& e);

}  // namespace Wiki::detail
