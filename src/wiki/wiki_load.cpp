// The corpus state, the readers of "wiki.txt", index files and page files,
// the page parse, the start-up load and the RAM objects that programs read.
#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "core/types/contents.hpp"
#include "core/util/parallel.hpp"
#include "core/util/run_limits.hpp"
#include "core/util/trace.hpp"
#include "core/util/util.hpp"
#include "core/util/util_files.hpp"
#include "wiki/wiki.hpp"
#include "wiki/wiki_detail.hpp"
#include "wiki/wiki_keywords.hpp"
#include "wiki/wiki_pg_lexer.hpp"
#include "wiki/wiki_pg_parser.hpp"
#include "wiki/wiki_util.hpp"

namespace Wiki {

using detail::locked;
using detail::state;

namespace detail {

corpus_state& state() {
  static corpus_state s;
  return s;
}

std::recursive_mutex& corpus_mutex() {
  static std::recursive_mutex m;
  return m;
}

}  // namespace detail

// =============================================================== the lists

void register_exception(const std::string& text) {
  locked([&text] { state().wiki_exceptions.push_back(text); });
}
void local_println_catch(const std::string& text) { register_exception(text); }
void local_errorln(const std::string& text) { register_exception(text); }

void register_missing_wikiblob(const std::string& title) {
  locked([&title] { state().missing_wikiblobs.push_back(title); });
}

std::vector<std::string> wiki_exceptions() {
  return locked([] {
    const auto& l = state().wiki_exceptions;
    return std::vector<std::string>(l.rbegin(), l.rend());
  });
}

std::vector<std::string> missing_wikiblobs() {
  return locked([] {
    const auto& l = state().missing_wikiblobs;
    return std::vector<std::string>(l.rbegin(), l.rend());
  });
}

// ================================================================ reading

namespace {

// The whole content of a file named by the corpus's configuration: the name
// must stay inside the start directory (no absolute path, no "..", no
// symbolic link leading out) and name a regular file. Sys_error with the
// text "name: reason" otherwise.
std::string read_corpus_file(const std::string& name) {
  if (!Util::isFileOK(name))
    throw Velk::Sys_error(name +
                          ": not a name inside the start directory (absolute, or with \"..\")");
  return Util::read_file_inside(name);
}

// The lines of a text: each ends at a line feed, a carriage return before
// the line feed not being part of it; a last line without a line feed
// counts, an empty text has none.
std::vector<std::string> lines_of(const std::string& data) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < data.size()) {
    const std::size_t lf = data.find('\n', from);
    if (lf == std::string::npos) {
      lines.push_back(data.substr(from));
      break;
    }
    std::size_t end = lf;
    if (end > from && data[end - 1] == '\r') --end;
    lines.push_back(data.substr(from, end - from));
    from = lf + 1;
  }
  return lines;
}

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> r;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = line.find(';', from);
    r.push_back(line.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return r;
    from = at + 1;
  }
}

// A page file's text: its lines joined by single line feeds.
std::string page_of_file(std::string data) {
  if (data.find('\r') != std::string::npos) {
    std::string out;
    out.reserve(data.size());
    for (std::size_t i = 0; i < data.size(); ++i)
      if (!(data[i] == '\r' && i + 1 < data.size() && data[i + 1] == '\n')) out += data[i];
    data = std::move(out);
  }
  if (!data.empty() && data.back() == '\n') data.pop_back();
  return data;
}

// Progress of the start-up load on the start-up log: a line now and then
// while a stage runs, and one when it ends. Steps may come from the
// threads that share a stage's pages.
class progress {
 public:
  using clock = std::chrono::steady_clock;
  void step(const char* what, std::size_t total) {
    const std::size_t done = ++done_;
    const std::lock_guard<std::mutex> lock(m_);
    const clock::time_point now = clock::now();
    if (now - last_ < std::chrono::seconds(2)) return;
    last_ = now;
    Trace::err("wiki: " + std::string(what) + " " + std::to_string(done) + " of " +
               std::to_string(total) + " pages");
  }
  void done(const std::string& what) {
    const clock::time_point now = clock::now();
    char secs[32];
    std::snprintf(secs, sizeof secs, "%.2f", std::chrono::duration<double>(now - stage_).count());
    Trace::err("wiki: " + what + " (" + secs + " s)");
    const std::lock_guard<std::mutex> lock(m_);
    stage_ = last_ = now;
    done_ = 0;
  }

 private:
  std::mutex m_;
  std::atomic<std::size_t> done_{0};
  clock::time_point stage_ = clock::now();
  clock::time_point last_ = stage_;
};

std::atomic<progress*> current_progress{nullptr};

// How far the background load has come, for the answer to a program that
// asks for the corpus meanwhile.
std::atomic<std::size_t> pages_done{0};
std::atomic<std::size_t> pages_total{0};

void step(const char* what, std::size_t total) {
  if (progress* const log = current_progress.load(std::memory_order_acquire)) log->step(what, total);
  pages_total.store(total, std::memory_order_relaxed);
  pages_done.fetch_add(1, std::memory_order_relaxed);
}

// The load in the background: its budget, shared by every thread that
// reads, parses or builds its pages. A thread past the budget stops them
// all; `held` gathers what the helper threads still hold when they end.
struct background_load {
  Run_limits::budget budget;
  std::atomic<bool> stopped{false};
  std::atomic<int64_t> held{0};
  // The loading thread's run, whose held bytes the loaded corpus keeps.
  const Run_limits::Scope* scope = nullptr;
};
// The load that the calling thread runs (its helpers get it from
// parallel_for).
thread_local background_load* current_load = nullptr;

// Marks the load stopped when the calling thread's run has been stopped.
void note_stop(background_load& load) {
  if (Run_limits::current_stop() != Run_limits::stop_kind::none) load.stopped = true;
}

// Ends the load with the budget's failure once any of its threads was
// stopped.
void check_load() {
  if (current_load == nullptr) return;
  note_stop(*current_load);
  if (current_load->stopped) throw Run_limits::Stopped(Run_limits::stop_kind::memory);
}

// The text of a page file, or the message that reports why it cannot be
// read.
std::optional<std::string> read_page_file(const std::string& dir, const std::string& blob,
                                          std::string& message) {
  const std::string path = dir + "/" + blob;
  try {
    return Wiki_util::replaceReferences(page_of_file(read_corpus_file(path)));
  } catch (const Velk::Sys_error& e) {
    message = "{read_wikiblob}[wiki]<Sys.Error> " + e.text();
  } catch (const std::exception& e) {
    // A file too large for memory, say: reported like a file that cannot
    // be read, so the load goes on with the other pages.
    message = "{read_wikiblob}[wiki]<Failure> " + path + ": " + detail::describe(e);
  }
  return std::nullopt;
}

// The page record of a page text, the messages of a rejected page in
// `messages`.
Wikitypes::wikidoc parse_page(const std::string& text, const std::string& source,
                              std::vector<std::string>& messages);

}  // namespace

namespace detail {

void parallel_for(std::size_t n, const std::function<void(std::size_t)>& fn) {
  background_load* const load = current_load;
  // At most 8 threads, each with 32 pages or more. In a background load
  // every thread works under the load's budget, and once one is stopped
  // the others take no further pages.
  const auto width = static_cast<unsigned>(std::min<std::size_t>(8, (n + 31) / 32));
  Util::parallel_for(
      n,
      [&](std::size_t i) {
        if (load != nullptr && load->stopped) return;
        fn(i);
        if (load != nullptr) note_stop(*load);
      },
      width,
      [load](const std::function<void()>& share) {
        if (load == nullptr) return share();
        const Run_limits::Scope scope(load->budget);
        share();
        load->held += scope.held_bytes();
      });
}

}  // namespace detail

namespace {

std::vector<page_text> read_pages(
    const std::vector<std::pair<std::vector<index_entry>, std::string>>& infos) {
  struct slot {
    const index_entry* entry;
    const std::string* dir;
    std::optional<std::string> text;
    std::string message;
  };
  std::vector<slot> slots;
  for (const auto& [entries, dir] : infos)
    for (const index_entry& e : entries) slots.push_back(slot{&e, &dir, std::nullopt, {}});
  detail::parallel_for(slots.size(), [&slots](std::size_t i) {
    slot& x = slots[i];
    x.text = read_page_file(*x.dir, x.entry->blob, x.message);
    step("read", slots.size());
  });
  // The reports in the order of the sources and their index lines.
  std::vector<page_text> pages;
  pages.reserve(slots.size());
  std::size_t k = 0;
  for (const auto& [entries, dir] : infos) {
    const std::size_t first = pages.size();
    for (std::size_t i = 0; i < entries.size(); ++i, ++k) {
      slot& x = slots[k];
      if (x.text) {
        pages.push_back(page_text{x.entry->title, std::move(*x.text)});
      } else {
        register_exception(x.message);
        register_missing_wikiblob(x.entry->title);
      }
    }
    // Within one source the pages come in the reverse order of the index.
    std::reverse(pages.begin() + static_cast<std::ptrdiff_t>(first), pages.end());
  }
  return pages;
}

}  // namespace

std::vector<source> read_wikiblob_srcs(const std::string& config_file) {
  std::string data;
  try {
    data = read_corpus_file(config_file);
  } catch (const Velk::Sys_error& e) {
    register_exception("{read_wikiblob_srcs}[wiki]<Sys.Error>" + e.text());
    return {};
  }
  std::vector<source> srcs;
  for (const std::string& line : lines_of(data)) {
    std::vector<std::string> fs = fields_of(line);
    if (fs.size() == 1) {
      srcs.push_back(source{std::move(fs[0]), "idx.csv"});
    } else if (fs.size() == 2) {
      srcs.push_back(source{std::move(fs[0]), std::move(fs[1])});
    } else {
      register_exception(
          "{read_wikiblob_srcs}[wiki]<Warning> Incorrectly formatted line in wikiconfig-file '" +
          config_file + "':\"" + line + "\".");
    }
  }
  return srcs;
}

std::vector<source> read_all_wikiblob_srcs(const std::vector<std::string>& config_files) {
  std::vector<source> all;
  for (const std::string& name : config_files) {
    std::vector<source> some = read_wikiblob_srcs(name);
    all.insert(all.end(), std::make_move_iterator(some.begin()),
               std::make_move_iterator(some.end()));
  }
  return all;
}

std::vector<source> wikiblob_srcs() {
  const std::optional<std::vector<std::string>> files = locked([] { return state().srcs_over; });
  return files ? read_all_wikiblob_srcs(*files) : std::vector<source>{};
}

std::vector<index_entry> read_wikiblob_infos(const std::string& path) {
  std::string data;
  try {
    data = read_corpus_file(path);
  } catch (const Velk::Sys_error& e) {
    register_exception("{read_wikiblob_infos}[wiki]<Sys.Error> " + e.text());
    return {};
  }
  std::vector<index_entry> entries;
  for (const std::string& line : lines_of(data)) {
    std::vector<std::string> fs = fields_of(line);
    if (fs.size() < 3) {
      register_exception(
          "{read_wikiblob_infos}[wiki]<Warning> Incorrectly formatted line in "
          "wikiblob-index-file '" +
          path + "':\"" + line + "\".");
      continue;
    }
    std::string title = fs[1];
    for (std::size_t i = 2; i + 1 < fs.size(); ++i) title += ";" + fs[i];
    entries.push_back(index_entry{std::move(fs[0]), Wiki_util::fixpgtitle(title)});
  }
  // The first well-formed line is the header line.
  if (!entries.empty()) entries.erase(entries.begin());
  return entries;
}

std::vector<std::pair<std::vector<index_entry>, std::string>> read_all_wikiblob_infos(
    const std::vector<source>& sources) {
  std::vector<std::pair<std::vector<index_entry>, std::string>> r;
  r.reserve(sources.size());
  for (const source& s : sources) r.emplace_back(read_wikiblob_infos(s.dir + "/" + s.index), s.dir);
  return r;
}

std::string read_wikiblob(const std::string& dir, const std::string& blob) {
  std::string message;
  std::optional<std::string> text = read_page_file(dir, blob, message);
  if (text) return std::move(*text);
  register_exception(message);
  throw MissingWikiblob();
}

std::vector<page_text> read_all_wikiblobs(
    const std::vector<std::pair<std::vector<index_entry>, std::string>>& infos) {
  return read_pages(infos);
}

// ============================================================ page parse

Wikitypes::wikidoc empty_page() {
  Wikitypes::wikidoc d;
  d.sections.push_back(Wikitypes::tup_of_section(Wikitypes::newSection()));
  return d;
}

namespace {

std::string position_text(const Wiki_pg_lexer::lexbuf& b) {
  const Wiki_pg_lexer::position& p = b.curr_p;
  return " (" + p.fname + ":" + std::to_string(p.lnum) + ":" + std::to_string(p.cnum - p.bol) +
         "):" + std::string(b.lexeme());
}

}  // namespace

namespace {

Wikitypes::wikidoc parse_page(const std::string& text, const std::string& source,
                              std::vector<std::string>& messages) {
  Wiki_pg_lexer::lexbuf b(text, source);
  try {
    return Wiki_pg_parser::main(Wiki_pg_lexer::start, b);
  } catch (const Wiki_pg_lexer::SyntaxError& e) {
    messages.push_back("{parse_wiki_pg}[wiki]<Syntax error>" + position_text(b));
    messages.push_back(e.text());
  } catch (const Wiki_pg_parser::Error&) {
    messages.push_back("{parse_wiki_pg}[wiki]<Parser error>" + position_text(b));
  }
  return empty_page();
}

}  // namespace

Wikitypes::wikidoc parse_wiki_pg(const std::string& text, const std::string& source) {
  std::vector<std::string> messages;
  Wikitypes::wikidoc d = parse_page(text, source, messages);
  for (const std::string& m : messages) register_exception(m);
  return d;
}

std::vector<parsed_page> parse_all_wikiblobs(std::vector<page_text>&& pages) {
  struct slot {
    std::optional<Wikitypes::wikidoc> doc;
    std::vector<std::string> messages;
  };
  std::vector<slot> slots(pages.size());
  detail::parallel_for(pages.size(), [&](std::size_t i) {
    page_text& p = pages[i];
    // Any other failure of a page (memory, say) is reported; the page is
    // left out and the load goes on.
    try {
      slots[i].doc = parse_page(p.text, p.title, slots[i].messages);
    } catch (const std::exception& e) {
      slots[i].messages.push_back("{parse_wiki_pg}[wiki]<Failure> " + p.title + ": " +
                                  detail::describe(e));
    }
    std::string().swap(p.text);
    step("parsed", pages.size());
  });
  std::vector<parsed_page> parsed;
  parsed.reserve(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    for (const std::string& m : slots[i].messages) register_exception(m);
    if (slots[i].doc)
      parsed.push_back(parsed_page{std::move(pages[i].title), std::move(*slots[i].doc)});
  }
  return parsed;
}

// ============================================================ the loads

namespace {

// The processor time this thread has used, in seconds.
double thread_time() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The pairs of a page record that the WIKI table uses (links, categories,
// files); the others are dropped as soon as the page is parsed, so the
// records of the whole corpus take less memory.
void keep_meta_pairs(std::vector<kv>& pairs) {
  std::erase_if(pairs, [](const kv& p) {
    return p.first != "Wikilink" && p.first != "Kategorie" && p.first != "Datei";
  });
  pairs.shrink_to_fit();
}

// Reads and parses every page: the page files in the order of the sources
// and their index lines, each page parsed as soon as it is read (on a few
// threads), so that a page's text is given up at once. The reports come as
// the stages would give them one after the other: every message of the
// page files (with the missing titles) first, then every message of the
// parse, each in page order; the processor time of the reading and of the
// parsing is added under "read blobs" and "parse blobs".
std::vector<parsed_page> read_and_parse(
    const std::vector<std::pair<std::vector<index_entry>, std::string>>& infos,
    std::size_t& bytes) {
  struct slot {
    const index_entry* entry;
    const std::string* dir;
    bool read = false;
    std::string read_message;
    std::optional<Wikitypes::wikidoc> doc;
    std::vector<std::string> messages;
    std::size_t bytes = 0;
    double read_secs = 0;
    double parse_secs = 0;
  };
  std::vector<slot> slots;
  for (const auto& [entries, dir] : infos)
    for (const index_entry& e : entries)
      slots.push_back(slot{&e, &dir, false, {}, std::nullopt, {}, 0, 0, 0});
  detail::parallel_for(slots.size(), [&slots](std::size_t i) {
    slot& x = slots[i];
    const double t0 = thread_time();
    std::optional<std::string> text = read_page_file(*x.dir, x.entry->blob, x.read_message);
    const double t1 = thread_time();
    x.read_secs = t1 - t0;
    if (!text) return;
    x.read = true;
    x.bytes = text->size();
    try {
      x.doc = parse_page(*text, x.entry->title, x.messages);
      keep_meta_pairs(x.doc->kvs);
    } catch (const Run_limits::Stopped&) {
      return;  // the whole load ends
    } catch (const std::exception& e) {
      x.messages.push_back("{parse_wiki_pg}[wiki]<Failure> " + x.entry->title + ": " +
                           detail::describe(e));
    }
    x.parse_secs = thread_time() - t1;
    step("read and parsed", slots.size());
  });
  check_load();
  double read_secs = 0;
  double parse_secs = 0;
  // The reports of all pages under one hold of the lock: a load beside
  // running programs never waits for it page by page.
  detail::locked([&] {
    for (const slot& x : slots) {
      read_secs += x.read_secs;
      parse_secs += x.parse_secs;
      bytes += x.bytes;
      if (!x.read) {
        register_exception(x.read_message);
        register_missing_wikiblob(x.entry->title);
      }
    }
  });
  Util::add_tft("read blobs", read_secs);
  // The pages of a source come in the reverse order of its index lines.
  std::vector<parsed_page> parsed;
  parsed.reserve(slots.size());
  detail::locked([&] {
    std::size_t k = 0;
    for (const auto& [entries, dir] : infos) {
      for (std::size_t i = entries.size(); i-- > 0;) {
        slot& x = slots[k + i];
        if (!x.read) continue;
        for (const std::string& m : x.messages) register_exception(m);
        if (x.doc) parsed.push_back(parsed_page{x.entry->title, std::move(*x.doc)});
      }
      k += entries.size();
    }
  });
  Util::add_tft("parse blobs", parse_secs);
  return parsed;
}

// True from init_for_server until the outcome of the background load is in
// place (the tables, or their absence when the load failed).
std::atomic<bool> g_loading{false};

// The outcome of a load as programs see it: the WIKI table, or none. Set
// before the console says how the load ended, so that a program asked
// after that line never hears that the corpus is still loading.
void settle(bool loaded, const Tabment& set) {
  locked([&] {
    state().wiki_tbt = set;
    state().wiki_loaded = loaded;
    g_loading = false;
  });
}

// Reads, parses and builds the WIKI set; what the steps held on the way
// is freed when it returns.
Tabment build_wiki_set(progress& log) {
  auto infos = force_seq([] { return read_all_wikiblob_infos(wikiblob_srcs()); }, "read info");
  std::size_t listed = 0;
  for (const auto& [entries, dir] : infos) listed += entries.size();
  log.done(std::to_string(listed) + " pages listed in " + std::to_string(infos.size()) +
           " sources");
  std::size_t bytes = 0;
  std::vector<parsed_page> parsed = read_and_parse(infos, bytes);
  log.done(std::to_string(parsed.size()) + " pages read and parsed, " + std::to_string(bytes) +
           " bytes");
  std::vector<page_info> infos_of_pages;
  infos_of_pages.reserve(parsed.size());
  for (parsed_page& p : parsed) infos_of_pages.push_back(process_page_info(std::move(p)));
  parsed.clear();
  Tabment list = wiki_tbt_of_parsed_info(std::move(infos_of_pages));
  check_load();
  const Tabment set = wikiset_tbt_of_wikilist_tbt(list);
  list = Types::Empty_t;
  check_load();
  return set;
}

// The load up to its outcome: the tables in place and what they hold kept
// for the process, outside the budget of the runs that may start as soon
// as the tables are there.
void load_wiki_def1(progress& log) {
  settle(true, build_wiki_set(log));
  if (const background_load* const load = current_load)
    Run_limits::keep_for_process(load->scope->held_bytes() + load->held);
}

}  // namespace

// The outcome and its timing first, then the line that reports it, then
// the clean-up.
void load_wiki() {
  progress log;
  current_progress = &log;
  struct reset {
    ~reset() { current_progress = nullptr; }
  } reset_progress;
  Util::timed_function([&log] { load_wiki_def1(log); }, "loadwiki");
  log.done("WIKI table built");
  // The page texts and records are gone: their memory goes back to the
  // system.
  Run_limits::give_back_memory();
}

void try_load_wiki() {
  if (wikiblob_srcs().empty()) return;
  // A load that fails as a whole is reported; the process goes on without
  // the WIKI table.
  try {
    load_wiki();
  } catch (const std::exception& e) {
    const bool too_large = dynamic_cast<const Run_limits::Stopped*>(&e) != nullptr;
    const int64_t budget =
        current_load != nullptr ? current_load->budget.memory : Run_limits::configured().memory;
    const std::string why =
        too_large ? "the corpus does not fit into the memory budget of " +
                        std::to_string(budget >> 20) +
                        " MB (VELK_RUN_MEMORY_MB): it is not loaded"
                  : "the load failed: " + detail::describe(e);
    register_exception("{load_wiki}[wiki]<Failure> " + why);
    settle(false, Types::Empty_t);
    Trace::err("wiki: " + why);
    Run_limits::give_back_memory();
  }
}

namespace {

// The directory that "wiki.txt" and the corpus are read from: the
// directory the process was started in, kept open for the background load
// (the server reads nothing relative to its own current directory).
Util::Dir& corpus_dir() {
  static Util::Dir d;
  return d;
}

// The background load: with the corpus directory as the thread's working
// directory, under the run memory budget.
void load_in_background() {
  const Util::In_dir in(corpus_dir().fd() >= 0 ? corpus_dir().fd() : AT_FDCWD);
  detail::load_under_budget(Run_limits::configured().memory);
  // A list of no sources loads nothing and settles nothing.
  g_loading = false;
}

void init_state();

}  // namespace

namespace detail {

void load_under_budget(int64_t memory) {
  background_load load;
  load.budget.memory = memory;
  load.budget.time = std::chrono::hours(24 * 365);
  try {
    const Run_limits::Scope scope(load.budget);
    load.scope = &scope;
    current_load = &load;
    struct reset {
      ~reset() { current_load = nullptr; }
    } reset_load;
    try_load_wiki();
  } catch (const std::exception& e) {
    // The tables stay as they are: none, or those of a load that was
    // already settled.
    g_loading = false;
    Trace::err("wiki: the load failed: " + detail::describe(e));
  }
}

}  // namespace detail

void init_for_server() {
  init_state();
  try {
    corpus_dir() = Util::open_dir(".", AT_FDCWD);
  } catch (const Velk::Sys_error& e) {
    Trace::err("wiki: the start directory cannot be read: " + e.text());
  }
  g_loading = true;
}

void start_background_load() {
  Trace::err("wiki: loading the corpus in the background; everything else is served meanwhile");
  try {
    std::thread(load_in_background).detach();
  } catch (const std::system_error& e) {
    g_loading = false;
    Trace::err(std::string("wiki: the load cannot start: ") + e.what());
  }
}

bool loading() { return g_loading; }

bool wiki_loaded() {
  return locked([] { return state().wiki_loaded; });
}

Tabment wiki_tbt() {
  return locked([] { return state().wiki_tbt; });
}

Tabment cell_table(cell c) {
  return locked([c] { return state().cells[static_cast<int>(c)]; });
}

void skipifnowiki(const std::optional<std::string>& what, const std::function<void()>& fn) {
  if (wiki_loaded()) {
    fn();
    return;
  }
  std::string m = "The RAM-Object wiki.ram has not been initialized.";
  if (what) m += "\nSkipped " + *what + ".";
  register_exception(m);
}

const std::vector<std::string>& idx_attributes() {
  static const std::vector<std::string> l{"ATITEL", "INFOBOX", "KATEGORIE", "BTITEL",
                                          "BLINK",  "WTITEL",  "WATITEL"};
  return l;
}

const std::vector<std::string>& cnt_attributes() {
  static const std::vector<std::string> l{"INHALT"};
  return l;
}

void load_idx() { Util::timed_function(load_idx_def1, "loadidx"); }
void load_idx1() {
  Util::timed_function([] { load_idxN(true, true, cell::idx1, idx_attributes()); }, "loadidx1");
}
void load_idx2() {
  Util::timed_function([] { load_idxN(false, true, cell::idx2, idx_attributes()); }, "loadidx2");
}
void load_cnt1() {
  Util::timed_function([] { load_idxN(true, false, cell::cnt1, cnt_attributes()); }, "loadcnt1");
}
void load_cnt2() {
  Util::timed_function([] { load_idxN(false, false, cell::cnt2, cnt_attributes()); }, "loadcnt2");
}

void try_load_idx() { skipifnowiki("loading index.ram", load_idx); }
void try_load_idx1() { skipifnowiki("loading index1.ram", load_idx1); }
void try_load_idx2() { skipifnowiki("loading index2.ram", load_idx2); }
void try_load_cnt1() { skipifnowiki("loading content1.ram", load_cnt1); }
void try_load_cnt2() { skipifnowiki("loading content2.ram", load_cnt2); }

// ========================================================= RAM objects

namespace {

Tabment list_of(const scheme& elem, std::vector<Tabment> l) {
  return Types::Coll_t(Types::List, elem, Types_util::tablist_to_tabcontainer(std::move(l)));
}

}  // namespace

Tabment miss_tbt() {
  std::vector<Tabment> l{Types::Tag0("WIKIBLOB", wort_tab("TEST"))};
  for (const std::string& m : missing_wikiblobs())
    l.push_back(Types::Tag0("WIKIBLOB", wort_tab(m)));
  return Types::Tag0("FEHLENDE_WIKIBLOBS", list_of(Types::Inj("WIKIBLOB"), std::move(l)));
}

Tabment fail_tbt() {
  std::vector<Tabment> l{Types::Tag0("EXCEPTION", text_tab("TEST"))};
  for (const std::string& m : wiki_exceptions()) l.push_back(Types::Tag0("EXCEPTION", text_tab(m)));
  return list_of(Types::Inj("EXCEPTION"), std::move(l));
}

Tabment tft_to_tbt(const Timed_func::totals& totals) {
  std::vector<Tabment> l;
  l.reserve(totals.size());
  for (const auto& [label, secs] : totals)
    l.push_back(Types::Tuple_t({Types::Tag0("LABEL", wort_tab(label)),
                                Types::Tag0("TIME", Types::El_tab(Types::Float_v(secs)))}));
  return Types::Tag0(
      "TIME_FUNCTION_TOTALS",
      list_of(Types::Tuple_s({Types::Inj("LABEL"), Types::Inj("TIME")}), std::move(l)));
}

Tabment open_ram(const std::string& name) {
  if (name == "wiki.ram") return wiki_tbt();
  if (name == "index.ram") return cell_table(cell::idx);
  if (name == "index1.ram") return cell_table(cell::idx1);
  if (name == "index2.ram") return cell_table(cell::idx2);
  if (name == "content1.ram") return cell_table(cell::cnt1);
  if (name == "content2.ram") return cell_table(cell::cnt2);
  if (name == "missing.ram") return miss_tbt();
  if (name == "error.ram") return fail_tbt();
  if (name == "time.ram") return tft_to_tbt(Util::timed_function_totals());
  return text_tab("The requested RAM object is not available.");
}

Tabment init_ram(const std::string& name) {
  static const std::pair<const char*, void (*)()> loads[] = {{"index.ram", try_load_idx},
                                                             {"index1.ram", try_load_idx1},
                                                             {"index2.ram", try_load_idx2},
                                                             {"content1.ram", try_load_cnt1},
                                                             {"content2.ram", try_load_cnt2}};
  for (const auto& [n, load] : loads) {
    if (name == n) {
      load();
      return text_tab("Tabment initialized.");
    }
  }
  const std::string warning = "Warning: Unknown identifier. No RAM-Obj initialized.";
  register_exception(warning);
  return text_tab(warning);
}

// ============================================================== start-up

namespace {

// The answer to a program that asks for the corpus while it loads.
[[noreturn]] void still_loading() {
  const std::size_t total = pages_total.load();
  std::string how_far;
  if (total > 0)
    how_far = " (" + std::to_string(std::min(pages_done.load(), total)) + " of " + std::to_string(total) +
              " pages read)";
  throw Velk::Fehler("the wiki corpus is still loading" + how_far + "; ask again in a moment");
}

// The objects whose content the load makes: the tables, and the lists of
// missing pages and of problems, which the load fills page by page (before
// its outcome they hold only what it has met so far).
bool needs_corpus(const std::string& name) {
  return name == "wiki.ram" || name == "index.ram" || name == "index1.ram" || name == "index2.ram" ||
         name == "content1.ram" || name == "content2.ram" || name == "missing.ram" || name == "error.ram";
}

void init_state() {
  locked([] {
    detail::corpus_state& s = state();
    s = detail::corpus_state{};
    s.cells[static_cast<int>(cell::idx)] = default_idx_tbt();
    s.cells[static_cast<int>(cell::idx1)] = default_idx2_tbt();
    s.cells[static_cast<int>(cell::idx2)] = default_idx2_tbt();
    s.cells[static_cast<int>(cell::cnt1)] = default_cnt2_tbt();
    s.cells[static_cast<int>(cell::cnt2)] = default_cnt2_tbt();
  });
  load_wikiblob_srcs();
}

}  // namespace

// Once the outcome is in place the corpus answers, even while the loading
// thread still gives back its memory.
static bool corpus_pending() { return g_loading; }

Tabment open_keyword(const std::string& name) {
  if (corpus_pending() && needs_corpus(name)) still_loading();
  return open_ram(name);
}

Tabment init_keyword(const std::string& name) {
  if (corpus_pending() && needs_corpus(name)) still_loading();
  return init_ram(name);
}

void init() {
  init_state();
  try_load_wiki();
}

}  // namespace Wiki
