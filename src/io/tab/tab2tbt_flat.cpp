// The one-pass reader of a collection of rows of single values. What it
// builds is, node for node in content, what the general reader gives before
// the collection symbols are set:
// - a line whose first column is blank adds no row (its key cell is empty);
// - every other line gives one row: a cell per column, its text trimmed and
//   typed as the text suggests (an empty text is the empty word), named by
//   its column, or bare when the column is named by a base type;
// - the list's element scheme is the one scheme of its rows (or, when the
//   rows of bare columns differ, the scheme the typing gives the list);
// - when the first column holds order numbers among integers and decimal
//   numbers, those become order numbers too.
// Failures come in the order the general reader meets them: the lines are
// all cut (and checked for UTF-8) before any cell is typed. A text that the
// writer put in double quotes leaves the whole text to the general reader.
//
// Under META rules that give the table as such a collection, each cell is
// read as its column's base type, the rows are gathered into the rules'
// collection and named by the rules' names above it, as restructuring the
// general reader's table into the rules gives them. Where this reader might
// differ (an empty cell, a failure) it leaves the text to the general reader.
// The test of a row request (Formats::row_request) drops rows in both
// readings after their cells are typed (so what is known of the columns is
// that of every row) and before they are kept; one that takes rows by their
// texts may take them before. A request withdrawn while the rows come
// leaves the text to be read without it.
#include "io/tab/tab2tbt_flat.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/tab_oper/colnum.hpp"
#include "core/tab_oper/convert.hpp"
#include "core/tab_oper/names.hpp"
#include "core/tab_oper/norm_map.hpp"
#include "core/tab_oper/sets.hpp"
#include "core/types/cmp_rows.hpp"
#include "core/types/cmp_tab.hpp"
#include "core/types/ftag.hpp"
#include "core/types/strint.hpp"
#include "core/types/tab_tree.hpp"
#include "core/value/numbers.hpp"
#include "core/scheme/scheme_names.hpp"
#include "core/types/contents.hpp"
#include "core/value/value_convert.hpp"
#include "core/scheme/columns.hpp"
#include "core/scheme/dtd.hpp"
#include "core/scheme/scheme_comp.hpp"
#include "core/scheme/scheme_norm.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/base/exn.hpp"
#include "core/util/base/text_hash.hpp"
#include "core/util/fast_ways.hpp"
#include "core/util/heap_setup.hpp"
#include "core/util/parallel.hpp"
#include "core/util/util_files.hpp"
#include "io/text/cell_cache.hpp"
#include "io/text/maketbt_coltypes.hpp"
#include "io/text/tab2tbt_text.hpp"

namespace Tab2tbt::flat {

using namespace Types;

namespace {

// A column named by a base type (or MIXE) holds bare values: taking the
// column numbers off drops such a name.
bool is_base_name(const std::string& n) {
  for (const std::string& b : mixe_base_types())
    if (b == n) return true;
  return false;
}

struct column {
  std::string name;
  shared_name tag{std::string()};  // the name the column's tags share
  bool bare = false;  // named by a base type: the cell is the value alone
  std::string type;   // the base type of the META rules; empty: as suggested
  text::base_kind kind = text::base_kind::other;  // that type's kind
  size_t start = 0;   // first character
  unsigned kinds = 0;  // the kinds of its values met so far, a bit each
  cell_cache cache;
};

// The columns of the scheme, in order.
std::vector<scheme> leaves(const scheme& e) {
  if (e.kind() == scheme_kind::Inj) return {e};
  return e.schemes();
}

// The place of a row in the order of Tabments, as far as its first cells
// tell it cheaply, in two words. A cell gives its key by its type: a word
// by its first eight bytes, a text by its first eight bytes folded as the
// text order folds them, an integer by its value, a truth value by itself.
// The words belong to the first two cells, or both to the first where that
// is a text or word column whose texts are mostly longer than eight bytes
// (its first sixteen bytes then). Keys whose words differ are in the order
// of their words; where the words are equal, the cells they cover are equal
// when the words are exact, and need the full comparison otherwise.
struct order_key {
  uint64_t k[2] = {0, 0};
  uint32_t row = 0;
  // Per word: equal words say the cells up to there are equal (for the
  // first of a text's two words: go on to the second); bit 2: the words
  // cover every cell of the row.
  uint8_t exact = 0;
};

// The column types as the keys tell them apart.
enum class key_type : uint8_t { word, text, integer, truth, bar, other };

key_type key_type_of(const std::string& t) {
  if (t == "WORT") return key_type::word;
  if (t == "TEXT") return key_type::text;
  if (t == "ZAHL") return key_type::integer;
  if (t == "BOOL") return key_type::truth;
  if (t == "BAR") return key_type::bar;
  return key_type::other;
}

// The column types whose values a sort may order: each is ordered totally
// by the Tabment order among values of its own type: those the keys tell
// apart, and the decimals (which the values themselves order, as no key
// tells them apart).
bool sortable_type(const std::string& t) { return key_type_of(t) != key_type::other || t == "PZAHL"; }

// The key of bytes [from, from + 8) of a text (folded for a text, as they
// are for a word), zeros past its end; false where a zero byte is among
// them (it would pad too). The eight bytes are read as one word.
bool text_word(std::string_view txt, size_t from, bool fold, uint64_t& key) {
  constexpr uint64_t ones = 0x0101010101010101ULL;
  constexpr uint64_t highs = 0x8080808080808080ULL;
  const size_t n = from < txt.size() ? std::min<size_t>(8, txt.size() - from) : 0;
  // The first byte highest, as the text order reads them.
  uint64_t w = 0;
  if (n == 8) {
    std::memcpy(&w, txt.data() + from, 8);
    if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
  } else {
    for (size_t i = 0; i < n; ++i) w |= uint64_t{static_cast<unsigned char>(txt[from + i])} << (56 - 8 * i);
  }
  const uint64_t taken = n == 0 ? 0 : n == 8 ? ~uint64_t{0} : ~(~uint64_t{0} >> (8 * n));
  // A zero byte among the text's own bytes: the bytes past its end made
  // non-zero first.
  const uint64_t t = w | ~taken;
  const bool clean = ((t - ones) & ~t & highs) == 0;
  if (fold) {
    // A-Z to a-z: the bytes of 0x41 .. 0x5a get 0x20 added.
    const uint64_t low = w & ~highs;
    const uint64_t from_a = low + ones * (0x80 - 'A');
    const uint64_t past_z = low + ones * (0x80 - 'Z' - 1);
    const uint64_t upper = from_a & ~past_z & ~w & highs;
    w |= upper >> 2;
  }
  key = w;
  return clean;
}

// The key of a cell of the value v (txt: its text, for a text value);
// false when it is not exact.
bool cell_key(key_type type, std::string_view txt, const value& v, uint64_t& key) {
  switch (type) {
    case key_type::word:
    case key_type::text:
      return text_word(txt, 0, type == key_type::text, key) && txt.size() <= 8;
    case key_type::integer: {
      // A machine integer held in the value itself is its key; any other goes
      // the long way.
      int64_t n = 0;
      if (!Strint::inline_value(v.as_int(), n) || n < Velk_int::min_int || n > Velk_int::max_int) {
        try {
          n = Velk_int::int_of_big_int(v.as_int());
        } catch (const std::exception&) {
          key = Strint::sign(v.as_int()) ? UINT64_MAX : 0;
          return false;
        }
        // Equal to the machine integer, yet not the same value (-0 beside 0):
        // the key orders it, the whole value tells it apart.
        key = static_cast<uint64_t>(n) ^ (uint64_t{1} << 63);
        return false;
      }
      key = static_cast<uint64_t>(n) ^ (uint64_t{1} << 63);
      return true;
    }
    case key_type::truth:
      key = v.as_bool() ? 1 : 0;
      return true;
    case key_type::bar:
      key = 0;
      return true;
    case key_type::other:
      break;
  }
  key = 0;
  return false;
}

// The line ends of a text and whether all of it is ASCII, in one pass of
// eight bytes at a time (what a file's pieces tell of the rest of it too).
using text_survey = file_pieces::survey;

text_survey survey_of(std::string_view body) {
  constexpr uint64_t low7 = 0x7f7f7f7f7f7f7f7fULL;
  constexpr uint64_t nl = 0x0a0a0a0a0a0a0a0aULL;
  text_survey out;
  uint64_t high = 0;
  size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: the line ends counted in byte lanes (each
  // lane takes at most 255 before the lanes are summed), every byte or-ed
  // for the top bits.
  {
    const __m128i nl16 = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    __m128i top = zero;
    const char* p = body.data();
    while (i + 16 <= body.size()) {
      __m128i counts = zero;
      for (int k = 0; k < 255 && i + 16 <= body.size(); ++k, i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        top = _mm_or_si128(top, v);
        counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(v, nl16));
      }
      const __m128i sums = _mm_sad_epu8(counts, zero);
      out.lines += static_cast<size_t>(_mm_cvtsi128_si64(sums)) +
                   static_cast<size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
    if (_mm_movemask_epi8(top) != 0) high = 0x80;
  }
#endif
  for (; i + 8 <= body.size(); i += 8) {
    uint64_t w;
    std::memcpy(&w, body.data() + i, 8);
    high |= w;
    // A byte of x is zero exactly where w holds a line end: the top bit of
    // each byte of z is set for those bytes alone.
    const uint64_t x = w ^ nl;
    const uint64_t z = ~(((x & low7) + low7) | x | low7);
    // (The bytes of z >> 7 are 0 or 1: their sum is the top byte of the
    // product, without a call for the count of bits.)
    out.lines += static_cast<size_t>(((z >> 7) * 0x0101010101010101ULL) >> 56);
  }
  for (; i < body.size(); ++i) {
    high |= static_cast<unsigned char>(body[i]);
    out.lines += body[i] == '\n';
  }
  out.ascii = (high & ~low7) == 0;
  return out;
}

// The lines of a text met before, found by their texts: a line of the
// text of one met before gives the same row, so a set's reading drops it
// and a bag's takes that row again instead of making it anew. Each line
// met is kept with the number of its row and whether its first cell's
// text was noted for order numbers.
class line_repeats {
 public:
  struct met {
    std::string_view text;
    uint32_t row;
    bool written;
  };

  explicit line_repeats(size_t lines) {
    size_t size = 64;
    while (size < 2 * lines && size < (size_t{1} << 31)) size *= 2;
    // Every slot is written at once: its pages mapped in one call first.
    slots_.reserve(size);
    Heap_setup::map_now(slots_.data(), size * sizeof(uint64_t));
    slots_.assign(size, 0);
    // (Room for every line: the lines met are never copied as they grow.)
    lines_.reserve(lines);
  }

  // The line met before of this text, or nothing; then add () may keep
  // this one (the text's slot is remembered until then).
  const met* find(std::string_view line) {
    if (2 * (lines_.size() + 1) > slots_.size()) grow();
    hash_ = hash(line);
    const size_t mask = slots_.size() - 1;
    for (size_t j = hash_ & mask;; j = (j + 1) & mask) {
      const uint64_t e = slots_[j];
      if (e == 0) {
        slot_ = j;
        return nullptr;
      }
      if ((e >> 32) == (hash_ >> 32)) {
        const met& m = lines_[static_cast<uint32_t>(e) - 1];
        if (m.text == line) return &m;
      }
    }
  }
  // Asks early for the slot where find () of the line begins.
  void ask_early(std::string_view line) const {
    __builtin_prefetch(&slots_[hash(line) & (slots_.size() - 1)]);
  }
  // Keeps the line just asked for by find (), of the row numbered row.
  void add(std::string_view line, size_t row, bool written) {
    lines_.push_back(met{line, static_cast<uint32_t>(row), written});
    slots_[slot_] = (hash_ & ~uint64_t{0xffffffff}) | lines_.size();
  }

 private:
  static uint64_t hash(std::string_view t) { return Velk::text_hash(t); }
  void grow() {
    slots_.assign(slots_.size() * 2, 0);
    const size_t mask = slots_.size() - 1;
    for (size_t k = 0; k < lines_.size(); ++k) {
      const uint64_t h = hash(lines_[k].text);
      size_t j = h & mask;
      while (slots_[j] != 0) j = (j + 1) & mask;
      slots_[j] = (h & ~uint64_t{0xffffffff}) | (k + 1);
    }
  }

  std::vector<uint64_t> slots_;  // the hash's top half and the line's number plus one (0: free)
  std::vector<met> lines_;
  uint64_t hash_ = 0;
  size_t slot_ = 0;
};

class reader {
 public:
  // types: each column's base type, or none (as the texts suggest).
  // request: the rows kept (all when none or it tests none).
  reader(const scheme& e, const std::string& z, const std::vector<std::string>& types = {},
         Formats::row_request* request = nullptr, const text::place* at = nullptr)
      : share_cells_(e.kind() == scheme_kind::Tuple_s), typed_(!types.empty()),
        test_(request != nullptr && request->keep ? request : nullptr), at_(at),
        line_no_(at != nullptr ? at->line - 1 : 0) {
    std::vector<std::string> headers;
    for (const scheme& l : leaves(e)) headers.push_back(l.inj_name());
    const std::vector<size_t> starts = text::column_starts(z, headers);
    cols_.resize(headers.size());
    for (size_t k = 0; k < headers.size(); ++k) {
      cols_[k].name = headers[k];
      cols_[k].tag = shared_name(headers[k]);
      cols_[k].bare = is_base_name(headers[k]);
      cols_[k].start = starts[k];
      if (typed_) cols_[k].type = types.at(k);
      const std::string& t = cols_[k].type;
      cols_[k].kind = text::base_kind_of(t);
      starts_.push_back(starts[k]);
    }
    // Rows of two named cells are rows of tags (one node a row) where both
    // names are numbered; the cells are then their elements. (Wider rows
    // keep tag nodes, which rows of repeated values share.) A row test
    // reads the cells as tags, so a read with one keeps them.
    tag_row_ = share_cells_ && cols_.size() == 2 && test_ == nullptr;
    for (const column& c : cols_) {
      if (!tag_row_) break;
      const uint16_t no = c.bare ? 0 : c.tag.number();
      tag_row_ = no != 0;
      names_.push_back(no);
    }
    // Under META rules, the columns a row test reads are typed first.
    if (typed_ && test_ != nullptr && test_->reads) {
      for (const column& c : cols_) tested_.push_back(test_->reads(c.name) ? 1 : 0);
      if (std::all_of(tested_.begin(), tested_.end(), [](char t) { return t != 0; })) tested_.clear();
    }
    // Under them, a test that takes rows by their texts is told how each
    // column's texts are typed (named columns by their types alone).
    if (typed_ && test_ != nullptr && test_->take_texts) {
      offers_texts_ = true;
      test_->types.clear();
      for (const column& c : cols_) test_->types.push_back(c.bare ? std::string() : c.type);
    }
  }

  // Reads the lines of the body (the first is the rest of the scheme line's
  // line, which adds no row; the last character, the line end added to the
  // text, adds none either). rest: the body goes on in the file beyond the
  // head, of which body is the end; nothing is read when the file holds
  // what the whole read would change or cannot be read (gave_up).
  void read(std::string_view body, file_pieces* rest = nullptr) {
    text_survey survey = survey_of(body);
    if (rest != nullptr) {
      // The rest of the file is read once, piece by piece: its lines are
      // guessed from those of the head (for the room kept for the rows and
      // the cells), and each piece is told ASCII or not as it comes.
      const size_t head = std::max<size_t>(body.size(), 1);
      survey.lines = survey.lines + 1 + (survey.lines + 1) * (rest->size() - std::min(rest->size(), head)) / head;
      rest->note_rows_begun();
    }
    const size_t lines = survey.lines;
    all_ascii_ = survey.ascii;
    rows_.reserve(lines);
    if (take_repeats_ && rest == nullptr && lines < UINT32_MAX) repeats_.emplace(lines);
    for (column& c : cols_) c.cache = cell_cache(lines);
    looking_ = share_cells_;
    if (rest == nullptr) {
      lines_of(body.substr(0, body.size() - 1));
    } else {
      read_pieces(body, *rest);
    }
    if (failed_) std::rethrow_exception(failed_);
    if (test_ != nullptr && !gave_up_ && test_->rows_done) {
      test_->rows_done();
      if (test_->withdrawn) gave_up_ = true;
    }
  }

  std::vector<Tabment>& rows() { return rows_; }

  // What the rows are known to be (coll_facts): names upper case when no
  // column name has a lower-case letter; rows of single values when every
  // column held values of one kind and its name is no number-format tag.
  uint8_t facts() const {
    uint8_t f = 0;
    if (std::none_of(cols_.begin(), cols_.end(), [](const column& c) { return Tab_oper::name_has_lower(c.name); }))
      f |= coll_facts::names_upper;
    const bool one_kind = std::all_of(cols_.begin(), cols_.end(), [](const column& c) {
      return c.kinds != 0 && (c.kinds & (c.kinds - 1)) == 0 && (c.bare || !Types_util::is_format_tag(c.name));
    });
    if (one_kind && !first_column_onr()) f |= coll_facts::value_rows;
    return f;
  }

  // Whether a line was left to the general reader.
  bool gave_up() const { return gave_up_; }

  // The rows go into a set (bag false) or a bag by their order alone: a
  // line of the text of one before it adds no row to a set, and to a bag
  // the row of that line once more. For a text read whole, without a row
  // test or maker.
  void take_repeats(bool bag) {
    if (test_ != nullptr || maker_ != nullptr || typed_) return;
    repeats_bag_ = bag;
    take_repeats_ = true;
  }
  // The lines a set's reading dropped as repeats.
  size_t repeats_dropped() const { return repeats_dropped_; }
  // Whether the rows are in one total order: each column held integers,
  // decimals, texts or words alone, and the first no order numbers.
  bool one_order() const {
    const unsigned orderly = bit(value_kind::Int_v) | bit(value_kind::Float_v) | bit(value_kind::String_v) |
                             bit(value_kind::Stringi_v);
    return !first_column_onr() && std::all_of(cols_.begin(), cols_.end(), [&](const column& c) {
             return c.kinds != 0 && (c.kinds & (c.kinds - 1)) == 0 && (c.kinds & orderly) != 0;
           });
  }

  // Every row kept is extended by m (see Formats::row_maker) before it is
  // made: the rows go into a collection of the symbol with that element
  // scheme. Rows of tuples only, made as tuples. Under a row test every
  // row is extended before it is tested (the columns the test reads typed
  // first; the maker's columns are among them), so that the test reads the
  // new cells too. A row the test takes by its texts is taken unextended:
  // such a test works out what the maker adds itself.
  void make_with(Formats::row_maker& m, collsym sym, const scheme& elem) {
    if (!share_cells_) return;
    maker_ = &m;
    maker_sym_ = sym;
    maker_elem_ = elem;
    tag_row_ = false;
    make_first_ = test_ != nullptr;
  }

  // The rows kept were extended by the maker.
  bool made() const { return maker_ != nullptr && made_; }

  // Whether every column is named by a name of its own: no base type, no
  // number format.
  bool named_columns() const {
    return std::none_of(cols_.begin(), cols_.end(), [](const column& c) {
      return c.bare || c.name == "MIXE" || Types_util::is_format_tag(c.name);
    });
  }

  // Whether every bare column held values of one kind only.
  bool uniform() const { return uniform_; }

  // The first column's values are order numbers among integers and
  // decimal numbers.
  const std::vector<std::pair<size_t, std::string_view>>& written_first() const { return written_first_; }

  bool first_column_onr() const {
    const bool onr = (first_kinds_ & bit(value_kind::Onr_v)) != 0;
    const unsigned numbers = bit(value_kind::Int_v) | bit(value_kind::Float_v) | bit(value_kind::Onr_v);
    return onr && (first_kinds_ & ~numbers) == 0;
  }

 private:
  static unsigned bit(value_kind k) { return 1u << static_cast<unsigned>(k); }

  static constexpr size_t lines_ahead = 8;

  // Every line of the text (split at its line ends, the last one without).
  // The kept cells of the lines a little ahead are asked for early: with
  // many distinct keys the kept cells lie anywhere in the cache's table.
  // Once no column keeps cells, nothing is looked ahead at.
  void lines_of(std::string_view text) {
    const auto keeping = [this] {
      return std::any_of(cols_.begin(), cols_.end(), [](const column& c) { return c.cache.active(); });
    };
    size_t ahead = 0;
    for (size_t i = 0; looking_ && i < lines_ahead && ahead < text.size(); ++i) ahead = next_line(text, ahead);
    // The lines met before are asked for further ahead: the slots of the
    // table of lines lie anywhere.
    size_t repeat_ahead = 0;
    for (size_t i = 0; repeats_ && i < 2 * lines_ahead && repeat_ahead < text.size(); ++i)
      repeat_ahead = next_line(text, repeat_ahead);
    size_t pos = 0;
    while (!gave_up_) {
      if (repeats_ && repeat_ahead < text.size()) {
        const size_t next = next_line(text, repeat_ahead);
        const size_t end = next > repeat_ahead && text[next - 1] == '\n' ? next - 1 : next;
        repeats_->ask_early(text.substr(repeat_ahead, end - repeat_ahead));
        repeat_ahead = next;
      }
      if (looking_ && !keeping()) looking_ = false;
      if (looking_ && ahead < text.size()) {
        const size_t next = next_line(text, ahead);
        look_ahead(text.substr(ahead, next - ahead));
        ahead = next;
      }
      size_t nl = text.find('\n', pos);
      if (nl == std::string_view::npos) nl = text.size();
      line(text.substr(pos, nl - pos));
      if (nl >= text.size()) break;
      pos = nl + 1;
    }
  }

  // The lines of the head's part of the body, then those of the file's
  // further pieces, each line whole: a line a piece leaves unfinished
  // is finished by the next. The two buffers take turns, each used again
  // (memory touched for the first time at every piece costs more than the
  // piece's lines).
  void read_pieces(std::string_view body, file_pieces& rest) {
    streamed_ = true;
    std::string buf, more;
    std::string_view text = body;
    while (!gave_up_) {
      const size_t end = text.rfind('\n');
      const size_t whole = end == std::string_view::npos ? 0 : end + 1;
      if (whole > 0) lines_of(text.substr(0, whole - 1));
      more.assign(text.substr(whole));
      const bool went_on = rest.next(more);
      // As the whole read takes them out of every line (looked for first:
      // most files have none).
      if (more.find('\r') != std::string::npos) std::erase(more, '\r');
      all_ascii_ = survey_of(more).ascii;
      if (!went_on) {
        if (rest.failed()) gave_up_ = true;
        else if (!more.empty()) lines_of(more);
        return;
      }
      buf.swap(more);
      text = buf;
    }
  }

  // The text a column's cache keeps for a cell: while pieces are read
  // (their buffer used again), a copy of its own in the reader's store.
  std::string_view kept_text(std::string_view txt) { return streamed_ ? store_.keep(txt) : txt; }

  // Where the line after the one at pos begins (the end of the body after
  // the last line).
  static size_t next_line(std::string_view body, size_t pos) {
    const size_t nl = body.find('\n', pos);
    return nl == std::string_view::npos ? body.size() : nl + 1;
  }

  // Asks for the kept cells of a line ahead, in the columns that keep
  // cells and that a row test reads first (the others are typed for the
  // rows it keeps alone). Its columns are cut as in a line of one-byte
  // characters; for any other line the guess is only wasted.
  void look_ahead(std::string_view l) const {
    for (size_t k = 0; k < cols_.size(); ++k) {
      if (!cols_[k].cache.active() || (!tested_.empty() && tested_[k] == 0)) continue;
      const size_t a = std::min(starts_[k], l.size());
      const size_t b = k + 1 < cols_.size() ? std::max(a, std::min(starts_[k + 1], l.size())) : l.size();
      cols_[k].cache.prefetch(text::trim_cell(l.substr(a, b - a)));
    }
  }

  // Cuts the line into the trimmed texts of its cells (cells_), each
  // column from its start to the next one's, counted in characters (one
  // byte each where ascii says so, else by the offsets of the line's
  // characters in offs_); a column that begins past the line's end is
  // empty.
  void cut(std::string_view l, bool ascii) {
    const size_t n = cols_.size();
    cells_.resize(n);
    if (ascii) {
      // A character a byte: the columns' starts are their bytes.
      const char* const base = l.data();
      const size_t len = l.size();
      size_t a = std::min(starts_[0], len);
      for (size_t k = 0; k < n; ++k) {
        const size_t b = k + 1 < n ? std::max(a, std::min(starts_[k + 1], len)) : len;
        cells_[k] = text::trim_cell(std::string_view(base + a, b - a));
        a = b;
      }
      return;
    }
    const size_t chars = ascii ? l.size() : offs_.size() - 1;
    const auto byte_at = [&](size_t c) { return c >= chars ? l.size() : ascii ? c : offs_[c]; };
    size_t a = byte_at(starts_[0]);
    for (size_t k = 0; k < n; ++k) {
      const size_t b = k + 1 < n ? std::max(a, byte_at(starts_[k + 1])) : l.size();
      cells_[k] = text::trim_cell(l.substr(a, b - a));
      a = b;
    }
  }

  void line(std::string_view l) {
    bool ascii = all_ascii_;
    if (!ascii) {
      ascii = true;
      for (const char c : l)
        if (static_cast<unsigned char>(c) >= 0x80) {
          ascii = false;
          break;
        }
    }
    ++line_no_;
    if (!ascii) {
      // Refused at its line as the general reader refuses it, which cuts
      // every line before it types a cell.
      if (at_ != nullptr) {
        const text::place here{at_->source, line_no_};
        text::check_utf8(l, &here);
      } else {
        text::check_utf8(l);
      }
      offs_ = text::char_offsets(l);
    }
    if (failed_) return;
    cut(l, ascii);
    const auto cell_text = [this](size_t k) { return cells_[k]; };
    if (cell_text(0).empty()) return;
    if (typed_) {
      typed_line(cell_text);
      return;
    }
    if (repeats_ && repeated(l, cell_text(0))) return;
    const size_t rows_before = rows_.size();
    const size_t written_before = written_first_.size();
    if (test_ != nullptr && test_->take_texts && !rows_.empty() && taken_as_texts(cell_text)) return;
    try {
      std::vector<Tabment>& row = row_;
      row.clear();
      for (size_t k = 0; k < cols_.size(); ++k) {
        const std::string_view txt = cell_text(k);
        if (quoted(txt)) {
          gave_up_ = true;
          return;
        }
        row.push_back(cell(k, txt));
      }
      if (dropped(row)) {
        // The first cell's text noted for this row goes with it.
        if (!written_first_.empty() && written_first_.back().first == rows_.size()) written_first_.pop_back();
        return;
      }
      rows_.push_back(row_of(row));
      if (repeats_ && rows_.size() > rows_before) repeats_->add(l, rows_before, written_first_.size() > written_before);
    } catch (...) {
      // The general reader cuts every line before it types a cell: a later
      // line that is not UTF-8 is the failure it reports.
      failed_ = std::current_exception();
    }
  }

  // Whether the line repeats one met before (first: its first cell's
  // text); a bag takes that line's row again, with its first cell noted as
  // that row's was (while the column may hold order numbers).
  bool repeated(std::string_view l, std::string_view first) {
    const line_repeats::met* m = repeats_->find(l);
    if (m == nullptr) return false;
    if (!repeats_bag_) {
      ++repeats_dropped_;
      return true;
    }
    const unsigned numbers = bit(value_kind::Int_v) | bit(value_kind::Float_v) | bit(value_kind::Onr_v);
    if (m->written && (first_kinds_ & ~numbers) == 0) written_first_.emplace_back(rows_.size(), first);
    Tabment again = rows_[m->row];
    rows_.push_back(std::move(again));
    return true;
  }

  // Whether the row test takes the row from its texts (a text in double
  // quotes leaves it to the typing, which gives it to the general reader).
  template <class Text>
  bool taken_as_texts(const Text& cell_text) {
    // While the first column holds numbers only, it may yet be made order
    // numbers (first_column_onr): a first cell not written as a plain number
    // is typed, so that an order number is noted.
    const unsigned numbers = bit(value_kind::Int_v) | bit(value_kind::Float_v) | bit(value_kind::Onr_v);
    using Value_util::plain_shape;
    if ((first_kinds_ & ~numbers) == 0 && Value_util::plain_shape_of(cell_text(0)) == plain_shape::other)
      return false;
    texts_.clear();
    for (size_t k = 0; k < cols_.size(); ++k) {
      texts_.push_back(cell_text(k));
      if (quoted(texts_.back())) return false;
    }
    const bool taken = test_->take_texts(texts_);
    if (test_->withdrawn) gave_up_ = true;
    if (taken) looking_ = false;  // rows taken so look at no kept cell
    return taken;
  }

  // Whether the row test takes the row from its texts, each of which fits
  // its column's type: a row the typing would leave to the general reader
  // (an empty or quoted cell, a text that does not fit) is left to it here.
  // fitted: set where every text was seen to fit its column's type.
  template <class Text>
  bool taken_as_typed_texts(const Text& cell_text, bool& fitted) {
    const size_t n = cols_.size();
    texts_.resize(n);
    for (size_t k = 0; k < n; ++k) {
      const std::string_view txt = cell_text(k);
      if (txt.empty() || quoted(txt)) return false;
      if (!fits(k, txt)) return true;  // given up
      texts_[k] = txt;
    }
    fitted = true;
    const bool taken = test_->take_texts(texts_);
    if (test_->withdrawn) gave_up_ = true;
    // Rows taken so look at no kept cell.
    if (taken) looking_ = false;
    return taken || gave_up_;
  }

  // A row of cells of their columns' base types. The general reader keeps an
  // empty cell as an empty tag, and reports a cell of the wrong type only
  // after typing the cells of every unnamed column: such lines are left to it.
  template <class Text>
  void typed_line(const Text& cell_text) {
    // (Texts offered to the test and not taken are known to fit.)
    bool fitted = false;
    if (offers_texts_ && !rows_.empty() && taken_as_typed_texts(cell_text, fitted)) return;
    std::vector<Tabment>& row = row_;
    row.clear();
    for (size_t k = 0; k < cols_.size(); ++k) {
      const std::string_view txt = cell_text(k);
      if (txt.empty() || quoted(txt)) {
        gave_up_ = true;
        return;
      }
      row.emplace_back();
      // A column the row test does not read waits for its verdict.
      if (!tested_.empty() && !tested_[k]) continue;
      if (!typed_cell(k, txt, row.back())) return;
    }
    // The first row extended is typed whole: the maker plans its pass over
    // it. Later rows are extended with the cells the test does not read
    // still empty.
    const bool whole = !tested_.empty() && make_first_ && maker_ != nullptr && rows_.empty();
    if (whole)
      for (size_t k = 0; k < cols_.size(); ++k)
        if (!tested_[k] && !typed_cell(k, cell_text(k), row[k])) return;
    if (make_first_ && maker_ != nullptr) make(row);
    if (tested_.empty() || whole) {
      if (dropped(row)) return;
    } else if (dropped(row)) {
      // The cells of a dropped row are only checked against their types.
      for (size_t k = 0; k < cols_.size() && !fitted; ++k)
        if (!tested_[k] && !fits(k, cell_text(k))) return;
      return;
    } else {
      for (size_t k = 0; k < cols_.size(); ++k)
        if (!tested_[k] && !typed_cell(k, cell_text(k), row[k])) return;
    }
    if (maker_ != nullptr && !make_first_) make(row);
    rows_.push_back(row_of(row));
  }

  // The row's cells extended by the maker. Where it declines, the rows
  // extended so far are made again of their own cells, and no further row
  // is extended.
  void make(std::vector<Tabment>& row) {
    const size_t width = row.size();
    if (!made_) made_ = maker_->start(maker_sym_, maker_elem_, row);
    if (made_ && maker_->extend(row)) return;
    row.resize(width);
    maker_ = nullptr;
    without_new_cells(rows_, width);
  }

  // The cell of the text in column k typed as its column's base type,
  // into out: false (the line given up) where it does not fit.
  bool typed_cell(size_t k, std::string_view txt, Tabment& out) {
    column& c = cols_[k];
    value_kind kept = value_kind::Bar;
    if (share_cells_ && c.cache.find(txt, out, kept)) {
      c.kinds |= bit(kept);
      return true;
    }
    return new_typed_cell(k, txt, out);
  }
  // typed_cell of a text the column's cache does not keep.
  [[gnu::noinline]] bool new_typed_cell(size_t k, std::string_view txt, Tabment& out) {
    column& c = cols_[k];
    value v;
    try {
      v = Tab2tbt::text::typed_value(txt, c.kind, c.type, !c.bare);
    } catch (const Velk::Exn&) {
      gave_up_ = true;
      return false;
    }
    const value_kind kind = v.kind();
    c.kinds |= bit(kind);
    Tabment t = c.bare || tag_row_ ? El_tab(std::move(v)) : Tag0_el(c.tag, std::move(v));
    // (A text longer than a cache keeps is not kept.)
    if (share_cells_ && c.cache.active() && txt.size() <= 0xffff) c.cache.keep(kept_text(txt), t, kind);
    out = std::move(t);
    return true;
  }

  // Whether the text of column k reads as its column's base type, as
  // typed_cell reads it, without making the value: canonical integers,
  // decimals of digits around one point, words that begin with a visible
  // ASCII character and texts are seen at a glance (one pass over the
  // bytes of a number, none over a word's or a text's), any other text is
  // typed. False (the line given up) where it does not fit.
  [[gnu::always_inline]] bool fits(size_t k, std::string_view txt) {
    column& c = cols_[k];
    switch (c.kind) {
      case text::base_kind::text:
        c.kinds |= bit(value_kind::String_v);
        return true;
      case text::base_kind::wort:
        if (visible_byte(txt.front())) {
          c.kinds |= bit(value_kind::Stringi_v);
          return true;
        }
        break;
      case text::base_kind::zahl:
        if (plain_integer(txt)) {
          c.kinds |= bit(value_kind::Int_v);
          return true;
        }
        break;
      case text::base_kind::pzahl:
        if (!c.bare) {
          // Digits, with a minus sign or none, and at most one point between
          // digits: an integer written as the writers write it is an integer
          // (but "-0"), any other such text a decimal.
          switch (plain_number(txt)) {
            case number_shape::integer:
              c.kinds |= bit(value_kind::Int_v);
              return true;
            case number_shape::decimal:
              c.kinds |= bit(value_kind::Float_v);
              return true;
            case number_shape::other:
              break;
          }
        }
        break;
      case text::base_kind::other:
        break;
    }
    return fits_typed(c, txt);
  }
  // fits of a text not seen at a glance: typed.
  [[gnu::noinline]] bool fits_typed(column& c, std::string_view txt) {
    try {
      c.kinds |= bit(Tab2tbt::text::typed_value(txt, c.kind, c.type, !c.bare).kind());
    } catch (const Velk::Exn&) {
      gave_up_ = true;
      return false;
    }
    return true;
  }

  // A byte a word may begin with at a glance: visible ASCII.
  static bool visible_byte(char x) { return x > ' ' && x < 0x7f; }
  static bool digit(char x) { return static_cast<unsigned char>(x - '0') < 10; }

  // An integer written canonically: digits without a leading zero (but
  // "0"), a minus sign before them or none.
  static bool plain_integer(std::string_view txt) {
    const char* p = txt.data();
    const char* const end = p + txt.size();
    if (p != end && *p == '-') ++p;
    if (p == end || (*p == '0' && end - p > 1)) return false;
    for (; p != end; ++p)
      if (!digit(*p)) return false;
    return true;
  }

  // The shape of a number's text as the column of decimals reads it at a
  // glance: digits, a minus sign before them or none, and at most one
  // point between digits; an integer where there is no point and the
  // digits have no leading zero (but "0"), and the text is not "-0".
  enum class number_shape : uint8_t { other, integer, decimal };
  static number_shape plain_number(std::string_view txt) {
    const char* p = txt.data();
    const char* const end = p + txt.size();
    const bool minus = p != end && *p == '-';
    if (minus) ++p;
    const char* const whole = p;
    while (p != end && digit(*p)) ++p;
    if (p == whole) return number_shape::other;
    if (p == end) {
      const size_t n = static_cast<size_t>(end - whole);
      const bool canonical = n == 1 ? !(minus && *whole == '0') : *whole != '0';
      return canonical ? number_shape::integer : number_shape::decimal;
    }
    if (*p != '.') return number_shape::other;
    const char* const frac = ++p;
    while (p != end && digit(*p)) ++p;
    return p == end && p != frac ? number_shape::decimal : number_shape::other;
  }

  // Whether the row test drops the row of the cells (cleared then). A
  // test withdrawn leaves the text to be read without it.
  bool dropped(std::vector<Tabment>& cells) {
    if (test_ == nullptr) return false;
    const bool keep = test_->keep(cells);
    if (test_->withdrawn) gave_up_ = true;
    if (keep || rows_.empty()) return false;
    cells.clear();
    return true;
  }

  // The row of the cells of a line: the one cell, or their tuple (a row of
  // tags of the cells' elements). The buffer keeps its room for the next
  // line.
  Tabment row_of(std::vector<Tabment>& cells) const {
    if (tag_row_) return Tag_row_moved(names_.data(), cells);
    if (cells.size() != 1) return Tuple_t_moved(cells);
    Tabment t = std::move(cells.front());
    cells.clear();
    return t;
  }

  // A text in double quotes, which the general reader unquotes.
  static bool quoted(std::string_view txt) {
    if (txt.empty() || txt.front() != '"') return false;
    std::string inner;
    return text::quoted_cell(txt, inner);
  }

  Tabment cell(size_t k, std::string_view txt) {
    column& c = cols_[k];
    if (share_cells_)
      if (auto kept = c.cache.find(txt)) {
        note(k, kept->kind);
        if (k == 0) note_written(kept->kind, txt);
        return std::move(kept->cell);
      }
    value v = Value_util::suggested_value(txt);
    const value_kind kind = v.kind();
    note(k, kind);
    if (k == 0) note_written(kind, txt);
    Tabment t = c.bare || tag_row_ ? El_tab(std::move(v)) : Tag0_el(c.tag, std::move(v));
    if (share_cells_ && c.cache.active() && txt.size() <= 0xffff) c.cache.keep(kept_text(txt), t, kind);
    return t;
  }

  // Keeps the text of a first cell read as a number whose order number, were
  // the column to hold order numbers, would not be the text as written. Only
  // while the column may still hold order numbers among numbers.
  void note_written(value_kind kind, std::string_view txt) {
    const unsigned numbers = bit(value_kind::Int_v) | bit(value_kind::Float_v) | bit(value_kind::Onr_v);
    if ((first_kinds_ & ~numbers) != 0) {
      if (!written_first_.empty()) std::vector<std::pair<size_t, std::string_view>>().swap(written_first_);
      return;
    }
    if ((kind == value_kind::Int_v || kind == value_kind::Float_v) && Tab_oper::onr_text_differs(txt))
      written_first_.emplace_back(rows_.size(), txt);
  }

  void note(size_t k, value_kind kind) {
    const unsigned b = bit(kind);
    cols_[k].kinds |= b;
    if (k == 0) first_kinds_ |= b;
    if (!cols_[k].bare) return;
    if (kinds_.size() < cols_.size()) kinds_.resize(cols_.size(), 0);
    if (kinds_[k] != 0 && kinds_[k] != b) uniform_ = false;
    kinds_[k] = b;
  }

  std::vector<column> cols_;
  std::vector<size_t> starts_;  // each column's first character
  std::vector<std::string_view> cells_;  // the texts of the line being read
  // Rows are tuples: a cell node may stand in several rows. A one-column
  // row is the cell itself, and elements of a collection keep their own
  // nodes.
  bool share_cells_;
  // Rows are rows of tags (Tag_row_moved) under the columns' numbered
  // names: the cells made and kept are the elements.
  bool tag_row_ = false;
  std::vector<uint16_t> names_;
  bool typed_;                    // by META rules
  Formats::row_request* test_;  // the rows kept (all when none)
  // The maker of further cells of every row (none: the rows as read), the
  // collection its rows go into, and whether it has begun.
  Formats::row_maker* maker_ = nullptr;
  collsym maker_sym_ = List;
  scheme maker_elem_;
  bool made_ = false;
  bool make_first_ = false;  // rows are extended before they are tested
  // Per column, whether the row test reads it; empty: it reads every one.
  std::vector<char> tested_;
  bool offers_texts_ = false;  // rows under META rules are offered by their texts
  bool all_ascii_ = false;  // the whole body is ASCII: no line need be looked at for it
  bool gave_up_ = false;  // a line left to the general reader
  bool looking_ = false;  // the kept cells of lines ahead are asked for
  bool streamed_ = false;  // the lines come in pieces of a file
  // The texts of cells kept while pieces are read.
  text_store store_;  // the kept texts' copies
  // The lines met, while a set's or bag's rows are taken by their order
  // alone (take_repeats), and the repeats a set's reading dropped.
  bool take_repeats_ = false;
  bool repeats_bag_ = false;
  std::optional<line_repeats> repeats_;
  size_t repeats_dropped_ = 0;
  std::vector<Tabment> rows_;
  std::vector<Tabment> row_;  // the cells of the line being read
  std::vector<std::string_view> texts_;  // their texts, for the row test
  std::vector<size_t> offs_;
  std::vector<unsigned> kinds_;
  unsigned first_kinds_ = 0;
  // The rows (by index) whose first cell keeps its text when the first
  // column is made order numbers, and those texts (views into the body).
  std::vector<std::pair<size_t, std::string_view>> written_first_;
  bool uniform_ = true;
  std::exception_ptr failed_;
  // The place of the scheme line, whose line end begins the body, and the
  // number of the line read last: a line that is not UTF-8 is refused at
  // its place.
  const text::place* at_ = nullptr;
  int64_t line_no_ = 0;
};

}  // namespace

bool takes(const scheme& s, bool tabh) {
  if (s.kind() != scheme_kind::Coll_s || s.coll_sym() == S1) return false;
  const scheme& e = s.coll_elem();
  // A one-name list of the .tabh form holds several words per cell.
  if (e.kind() == scheme_kind::Inj) return !tabh;
  if (e.kind() != scheme_kind::Tuple_s || e.schemes().size() < 2) return false;
  for (const scheme& m : e.schemes())
    if (m.kind() != scheme_kind::Inj) return false;
  return true;
}

std::optional<Tabment> read(const scheme& s, const std::string& z, std::string_view body, bool* symbol_given,
                            Formats::row_request* request, file_pieces* rest, const text::place* at) {
  const bool tested = request != nullptr && request->keep;
  // (In pieces only under a row test: the texts of the first cells, which
  // order numbers are made of, are not kept beyond their piece.)
  if (rest != nullptr && !tested) return std::nullopt;
  const collsym sym = s.coll_sym();
  std::optional<reader> read_by_order;
  reader r(s.coll_elem(), z, {}, request, at);
  // A set or bag this reading gives by its symbol takes the repeated lines
  // of its text by their order alone; a set that dropped some is read again
  // without that where its rows might not be in one order.
  const bool by_order = symbol_given != nullptr && (sym == Set || sym == Bag) && r.named_columns() && !tested &&
                        rest == nullptr && Fast_ways::on(Fast_ways::way::repeated_lines);
  if (by_order) {
    read_by_order.emplace(s.coll_elem(), z, std::vector<std::string>{}, nullptr, at);
    read_by_order->take_repeats(sym == Bag);
    Value_util::timed_typing([&] { read_by_order->read(body); });
    if (read_by_order->repeats_dropped() > 0 && !read_by_order->one_order()) read_by_order.reset();
  }
  if (!read_by_order) {
    if (tested) request->symbol = sym;
    Value_util::timed_typing([&] { r.read(body, rest); });
  }
  reader& rd = read_by_order ? *read_by_order : r;
  std::vector<Tabment>& rows = rd.rows();
  if (rd.gave_up() || rows.empty()) return std::nullopt;
  // Rows of bare columns of several kinds take the scheme of every row; a
  // first column made order numbers holds values other than those tested:
  // the request gives up.
  if (tested && (!rd.uniform() || rd.first_column_onr())) {
    request->withdrawn = true;
    return std::nullopt;
  }
  if (tested) request->used = true;
  scheme e;
  if (rd.uniform()) {
    e = Tab_tree::type_t(rows.front());
  } else {
    std::vector<scheme> sl;
    sl.reserve(rows.size());
    for (const Tabment& x : rows) sl.push_back(Tab_tree::type_t(x));
    e = Tab_oper::scheme_of_schemelist_sl(sl);
  }
  if (rd.first_column_onr()) {
    // Each first value becomes an order number, as written in its cell.
    const auto& written = rd.written_first();
    size_t j = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (j < written.size() && written[j].first == i) {
        rows[i] = Tab_oper::onrs1_written_t(rows[i], written[j++].second);
      } else {
        rows[i] = Tab_oper::onrs1_t(rows[i]);
      }
    }
  }
  // The names are the columns' and the base types'.
  const uint8_t facts = rd.facts();
  // A set that dropped repeated lines had two rows at least, never in the
  // set's order.
  const bool dropped = rd.repeats_dropped() > 0;
  if (dropped && rows.size() == 1) rows.push_back(rows.front());
  if (rows.size() == 1) return Coll_t_known(List, e, One_c(rows.front()), facts);
  const auto n = static_cast<int64_t>(rows.size());
  // A set or bag of named columns: giving the list the scheme's symbol
  // renames every cell by the name it has and takes off no tag, so the rows
  // stay as they are under the symbol when the lines are in its order, and
  // are ordered by it otherwise (a set's duplicates merged).
  if (symbol_given != nullptr && (sym == Set || sym == Bag) && rd.named_columns()) {
    *symbol_given = true;
    if (!dropped && Maketbt::in_collection_order(sym, rows))
      return Coll_t_known(sym, s.coll_elem(), List_c(clist{n, std::move(rows)}), facts);
    return Coll_t_known(sym, s.coll_elem(), Tab_oper::inserted_contents(sym, std::move(rows)), facts);
  }
  return Coll_t_known(List, e, List_c(clist{n, std::move(rows)}), facts);
}

bool meta_rules_readable(const dtd& target) {
  // Rules that the restructuring of the general reader refuses or reads in
  // its own way, also where the table's own rules do not reach them (a
  // cycle of rules, ".." names, any-collections): the general reader
  // answers, so that both fail alike.
  return !Scheme_util::recursive_dtd(target) && !Scheme_util::containsdotdot_dtd(target) &&
         !Scheme_util::any_in_dtd(target);
}

std::optional<std::vector<std::string>> meta_column_types(const std::vector<scheme>& want,
                                                          const std::vector<scheme>& have,
                                                          const std::vector<std::string>& taken, const dtd& d,
                                                          const dtd& target) {
  if (want.size() != have.size()) return std::nullopt;
  std::vector<std::string> types;
  for (size_t k = 0; k < want.size(); ++k) {
    if (want[k].kind() != scheme_kind::Inj || have[k].kind() != scheme_kind::Inj) return std::nullopt;
    const std::string& n = want[k].inj_name();
    if (n != have[k].inj_name()) return std::nullopt;
    for (size_t j = 0; j < k; ++j)
      if (want[j].inj_name() == n) return std::nullopt;
    if (std::find(taken.begin(), taken.end(), n) != taken.end()) return std::nullopt;
    if (n == "MIXE") return std::nullopt;
    if (is_base_name(n)) {
      types.push_back(n);
      continue;
    }
    const scheme r = Scheme_util::type_n(n, d);
    if (r.kind() != scheme_kind::Inj || n == "TABMENT" ||
        Scheme_util::type_n(n, target).kind() != scheme_kind::Empty_s)
      return std::nullopt;
    const std::string& b = r.inj_name();
    if (b == "MIXE" || !is_base_name(b)) return std::nullopt;
    types.push_back(b);
  }
  return types;
}

std::optional<meta_plan> meta_plan_of(const scheme& s, bool tabh, const dtd& d, const dtd& target) {
  if (!takes(s, tabh) || !meta_rules_readable(target)) return std::nullopt;
  meta_plan p;
  p.line = s;
  scheme root = Scheme_util::type_n("TABMENT", target);
  while (root.kind() == scheme_kind::Inj && p.tags.size() <= target.size()) {
    p.tags.push_back(root.inj_name());
    root = Scheme_util::type_n(root.inj_name(), target);
  }
  if (root.kind() != scheme_kind::Coll_s) return std::nullopt;
  p.sym = root.coll_sym();
  if (p.sym != List && p.sym != Set && p.sym != Bag) return std::nullopt;
  p.elem = root.coll_elem();
  // The rows may be named: "ROW l", "ROW ! A,B".
  scheme row = p.elem;
  if (row.kind() == scheme_kind::Inj) {
    const scheme r = Scheme_util::type_n(row.inj_name(), target);
    if (r.kind() == scheme_kind::Tuple_s) {
      p.row_tag = row.inj_name();
      row = r;
    } else if (r.kind() != scheme_kind::Empty_s) {
      return std::nullopt;
    }
  }
  if (row.kind() == scheme_kind::Tuple_s && row.schemes().size() < 2) return std::nullopt;
  if (row.kind() != scheme_kind::Inj && row.kind() != scheme_kind::Tuple_s) return std::nullopt;
  // The columns of the scheme line are the rules' names, in their order,
  // each once, each a base type or a name whose rule is one.
  std::vector<std::string> taken = p.tags;
  if (!p.row_tag.empty()) taken.push_back(p.row_tag);
  std::optional<std::vector<std::string>> types =
      meta_column_types(leaves(row), leaves(s.coll_elem()), taken, d, target);
  if (!types) return std::nullopt;
  p.types = std::move(*types);
  return p;
}

namespace {

// The balanced tree of the rows of a sorted range of row numbers, the rows
// moved into it.
tab_tree balanced(std::vector<Tabment>& rows, const std::vector<uint32_t>& order, size_t a, size_t b) {
  if (a >= b) return tab_tree();
  const size_t m = a + (b - a) / 2;
  tab_tree l = balanced(rows, order, a, m);
  tab_tree r = balanced(rows, order, m + 1, b);
  const int h = std::max(Tab_tree::height(l), Tab_tree::height(r)) + 1;
  return Velk::make_rc<const tree_detail::Node>(std::move(l), std::move(rows[order[m]]), std::move(r), h);
}

// A tree of at least this many rows is made by several threads: its
// subtrees `split_depth` levels down are made apart, then joined.
constexpr size_t parallel_rows = size_t{1} << 16;
constexpr int split_depth = 6;

// The ranges of the subtrees `depth` levels below the range [a, b), in order.
void split_ranges(size_t a, size_t b, int depth, std::vector<std::pair<size_t, size_t>>& out) {
  if (depth == 0 || a >= b) {
    out.push_back({a, b});
    return;
  }
  const size_t m = a + (b - a) / 2;
  split_ranges(a, m, depth - 1, out);
  split_ranges(m + 1, b, depth - 1, out);
}

// The tree of [a, b) around the subtrees made apart, taken in order.
tab_tree joined(std::vector<Tabment>& rows, const std::vector<uint32_t>& order, size_t a, size_t b,
                int depth, std::vector<tab_tree>& made, size_t& next) {
  if (depth == 0 || a >= b) return std::move(made[next++]);
  const size_t m = a + (b - a) / 2;
  tab_tree l = joined(rows, order, a, m, depth - 1, made, next);
  tab_tree r = joined(rows, order, m + 1, b, depth - 1, made, next);
  const int h = std::max(Tab_tree::height(l), Tab_tree::height(r)) + 1;
  return Velk::make_rc<const tree_detail::Node>(std::move(l), std::move(rows[order[m]]), std::move(r), h);
}

// The balanced tree of all the sorted rows, the same shape however made.
tab_tree balanced_tree(std::vector<Tabment>& rows, const std::vector<uint32_t>& order) {
  if (order.size() < parallel_rows) return balanced(rows, order, 0, order.size());
  std::vector<std::pair<size_t, size_t>> ranges;
  split_ranges(0, order.size(), split_depth, ranges);
  std::vector<tab_tree> made(ranges.size());
  Util::parallel_for(ranges.size(),
                     [&](size_t k) { made[k] = balanced(rows, order, ranges[k].first, ranges[k].second); });
  size_t next = 0;
  return joined(rows, order, 0, order.size(), split_depth, made, next);
}

// The set or bag of the rows: as inserting them in line order gives it. The
// column types order the rows totally, so they are sorted (equal rows in
// line order), a set keeps the first of equal rows, and the tree is built
// from the sorted rows at once. ascending: the tree is that of inserting
// the sorted rows one after the other instead.
// order: the rows' order where the typed keys gave it (then keys is empty).
// text_span: the keys' two words are those of the first cell's text.
tabc sorted_contents(collsym sym, std::vector<Tabment>& rows, std::vector<order_key>& keys, bool ascending,
                     const std::optional<std::vector<uint32_t>>& order, bool text_span) {
  const auto tree_of = [&rows, sym, ascending](const std::vector<uint32_t>& order) -> tabc {
    if (order.size() == 1) return One_c(rows[order.front()]);
    const auto count = static_cast<int64_t>(order.size());
    if (ascending)
      return Tree_c(ctree{count, sym, Tab_tree::ascending_tree_at(order.size(), [&rows, &order](size_t i) {
                            return std::move(rows[order[i]]);
                          })});
    return Tree_c(ctree{count, sym, balanced_tree(rows, order)});
  };
  if (order) return tree_of(*order);
  // Where the keys do not decide, the rows are compared cell by cell from
  // the first cell the equal words leave open.
  const size_t open_at[2] = {0, text_span ? size_t{0} : size_t{1}};
  const size_t covered = text_span ? 1 : 2;
  const auto cmp = [&rows, &open_at, covered](const order_key& x, const order_key& y) {
    const unsigned both = x.exact & y.exact;
    for (int i = 0; i < 2; ++i) {
      if (x.k[i] != y.k[i]) return x.k[i] < y.k[i] ? -1 : 1;
      if ((both & (1u << i)) == 0) return Tab_oper::detail::cmp_rows_of_cells(rows[x.row], rows[y.row], open_at[i]);
    }
    if ((both & 4) == 0) return Tab_oper::detail::cmp_rows_of_cells(rows[x.row], rows[y.row], covered);
    return 0;
  };
  // Equal rows in line order; sorting in place needs no second array.
  std::sort(keys.begin(), keys.end(), [&cmp](const order_key& x, const order_key& y) {
    const int c = cmp(x, y);
    return c != 0 ? c < 0 : x.row < y.row;
  });
  if (sym == Set) {
    size_t n = 0;
    for (size_t i = 0; i < keys.size(); ++i)
      if (n == 0 || cmp(keys[n - 1], keys[i]) != 0) keys[n++] = keys[i];
    keys.resize(n);
  }
  // The keys are let go before the tree grows.
  std::vector<uint32_t> sorted(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) sorted[i] = keys[i].row;
  std::vector<order_key>().swap(keys);
  return tree_of(sorted);
}

}  // namespace

namespace {

// The text of a row's cell k (a value or a value under a tag), or nothing
// where the cell holds no text.
std::optional<std::string_view> cell_text_of(const Tabment& r, size_t k) {
  const bool tuple = r.kind() == tbt_kind::Tuple_t;
  if (tuple ? k >= r.tuple().size() : k > 0) return std::nullopt;
  const Tabment& c = tuple ? r.tuple()[k] : r;
  const value& v = c.kind() == tbt_kind::Tag0 ? c.tag_tbt().el() : c.el();
  if (v.kind() != value_kind::String_v && v.kind() != value_kind::Stringi_v) return std::nullopt;
  return std::string_view(v.as_text());
}

// Whether the keys' two words go to the first cell: a text or word column
// whose texts, in a sample of the rows, are mostly longer than one word.
bool first_text_spans(const meta_plan& p, const std::vector<Tabment>& rows) {
  if (p.types.empty() || rows.empty()) return false;
  const key_type t = key_type_of(p.types.front());
  if (t != key_type::text && t != key_type::word) return false;
  constexpr size_t samples = 256;
  const size_t step = std::max<size_t>(1, rows.size() / samples);
  size_t seen = 0;
  size_t long_ones = 0;
  for (size_t i = 0; i < rows.size(); i += step) {
    ++seen;
    const std::optional<std::string_view> txt = cell_text_of(rows[i], 0);
    if (txt && txt->size() > 8) ++long_ones;
  }
  return 2 * long_ones > seen;
}

// The order keys of every row of single values typed by the plan, as the
// cells' values give them (a text's key is its text, a number's its value).
// text_span: both words are the first cell's (first_text_spans).
std::vector<order_key> keys_of_rows(const meta_plan& p, const std::vector<Tabment>& rows, bool text_span) {
  std::vector<order_key> keys(rows.size());
  std::vector<key_type> types;
  for (size_t k = 0; k < 2; ++k) types.push_back(k < p.types.size() ? key_type_of(p.types[k]) : key_type::other);
  const bool fold = types[0] == key_type::text;
  const auto key_of = [&](size_t i) {
    const Tabment& r = rows[i];
    const bool tuple = r.kind() == tbt_kind::Tuple_t;
    const size_t m = tuple ? r.tuple().size() : 1;
    order_key& key = keys[i];
    key.row = static_cast<uint32_t>(i);
    const auto value_at = [&](size_t k) -> const value& {
      const Tabment& c = tuple ? r.tuple()[k] : r;
      return c.kind() == tbt_kind::Tag0 ? c.tag_tbt().el() : c.el();
    };
    if (text_span) {
      // The first sixteen bytes of the first cell's text.
      if (m == 1) key.exact = 4;
      const value& v = value_at(0);
      if (v.kind() != value_kind::String_v && v.kind() != value_kind::Stringi_v) return;  // keys 0, not exact
      const std::string_view txt(v.as_text());
      if (text_word(txt, 0, fold, key.k[0])) key.exact |= 1;
      if (text_word(txt, 8, fold, key.k[1]) && txt.size() <= 16) key.exact |= 2;
      return;
    }
    if (m == 1) key.exact = 2 | 4;
    if (m == 2) key.exact = 4;
    for (size_t k = 0; k < m && k < 2; ++k) {
      const value& v = value_at(k);
      const bool texty = v.kind() == value_kind::String_v || v.kind() == value_kind::Stringi_v;
      if (cell_key(types[k], texty ? std::string_view(v.as_text()) : std::string_view(), v, key.k[k]))
        key.exact |= static_cast<uint8_t>(1 << k);
    }
  };
  // Many rows are keyed in blocks by several threads (the walk waits on
  // memory: the rows' nodes lie anywhere).
  constexpr size_t block = size_t{1} << 15;
  const size_t blocks = (rows.size() + block - 1) / block;
  const auto key_block = [&](size_t b) {
    for (size_t i = b * block; i < std::min(rows.size(), (b + 1) * block); ++i) key_of(i);
  };
  if (rows.size() >= parallel_rows)
    Util::parallel_for(blocks, key_block);
  else
    for (size_t b = 0; b < blocks; ++b) key_block(b);
  return keys;
}

// The rows, typed and named by the plan, with their order keys when sorted
// and what is known of them, gathered and named by the rules. made: the
// element scheme of rows a maker extended (a sorted set or bag of them is
// the tree of their ascending insertion).
Tabment shape(const meta_plan& p, bool sort, std::vector<Tabment>& rows, std::vector<order_key>& keys,
              uint8_t facts, const std::optional<scheme>& made = std::nullopt) {
  const scheme& elem = made ? *made : p.elem;
  if (Tab_oper::name_has_lower(p.row_tag)) facts &= ~coll_facts::names_upper;
  if (!p.row_tag.empty()) facts &= ~coll_facts::value_rows;
  const auto coll = [&facts](collsym c, scheme s, tabc contents) {
    return Coll_t_known(c, std::move(s), std::move(contents), facts);
  };
  // Rows the typed keys order (most rows of single values) are ordered
  // without the reader's own keys and the comparisons of whole rows.
  std::optional<std::vector<uint32_t>> order;
  bool text_span = false;
  if (sort && rows.size() > 1) {
    if (p.row_tag.empty() && Fast_ways::on(Fast_ways::way::typed_row_keys))
      order = Cmp_rows::ordered_rows(rows, p.sym == Set);
    if (!order) {
      text_span = first_text_spans(p, rows);
      keys = keys_of_rows(p, rows, text_span);
    }
    // The typed keys' order is the Tabment order: the tree's rows ascend.
    if (order && (p.sym == Set || p.sym == Bag)) facts |= coll_facts::ascending;
  }
  if (!p.row_tag.empty())
    for (Tabment& x : rows) x = Tag0(p.row_tag, std::move(x));
  if (sort && rows.size() > 1) {
    Tabment t = coll(p.sym, elem, sorted_contents(p.sym, rows, keys, made.has_value(), order, text_span));
    std::vector<order_key>().swap(keys);
    std::vector<Tabment>().swap(rows);
    for (auto it = p.tags.rbegin(); it != p.tags.rend(); ++it) t = Tag0(*it, t);
    return t;
  }
  const auto n = static_cast<int64_t>(rows.size());
  const tabc lines = rows.size() == 1 ? One_c(rows.front()) : List_c(clist{n, std::move(rows)});
  Tabment t = p.sym == List ? coll(List, elem, lines)
                            : coll(p.sym, elem,
                                     Types_util::tabc_map_cont([](const Tabment& x) { return x; }, p.sym, lines));
  for (auto it = p.tags.rbegin(); it != p.tags.rend(); ++it) t = Tag0(*it, t);
  return t;
}

}  // namespace

std::optional<Tabment> read_meta(const meta_plan& p, const std::string& z, std::string_view body,
                                 std::string* text, file_pieces* rest, Formats::row_request* request,
                                 const Tab2tbt::text::place* at) {
  // (A row takes two bytes at least: its number fits the key.)
  const bool sort = p.sym != List && std::all_of(p.types.begin(), p.types.end(), sortable_type) &&
                    body.size() < UINT32_MAX;
  std::vector<Tabment> rows;
  std::vector<order_key> keys;
  // The rules' names for the rows are the columns' and the rows' own; rows
  // under a tag of their own are no rows of single values.
  uint8_t facts = 0;
  std::optional<scheme> made;
  {
    const bool tested = request != nullptr && request->keep;
    // (The symbol told first: which columns a test reads may follow from it.)
    if (tested) request->symbol = p.sym;
    reader r(p.line.coll_elem(), z, p.types, request, at);
    // A maker extends rows of a list, or of a set or bag that is sorted.
    Formats::row_maker* maker = request != nullptr ? request->add : nullptr;
    if (maker != nullptr && p.row_tag.empty() && (p.sym == List || sort)) r.make_with(*maker, p.sym, p.elem);
    Value_util::timed_typing([&] { r.read(body, rest); });
    if (r.gave_up() || r.rows().empty()) return std::nullopt;
    if (tested) request->used = true;
    if (r.made()) made = maker->elem();
    rows = std::move(r.rows());
    facts = r.facts();
  }
  // The text goes before the keys come: both at once would be the peak of
  // the reading.
  if (text != nullptr) std::string().swap(*text);
  Tabment t = shape(p, sort, rows, keys, facts, made);
  if (made) request->used = true;
  return t;
}

namespace {

// Reads from fd at offset `at` into [p, p + n) until it is full or the file
// ends: the bytes read, or -1 when reading fails.
ssize_t read_at(int fd, char* p, size_t n, size_t at) {
  size_t done = 0;
  while (done < n) {
    const ssize_t r = ::pread(fd, p + done, n - done, static_cast<off_t>(at + done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

std::optional<file_pieces> file_pieces::open(const std::string& name) {
  const int fd = Util::open_inside(name);
  if (fd < 0) return std::nullopt;
  file_pieces f(fd, name);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(4 * piece)) return f;
  std::string head(piece, '\0');
  if (read_at(fd, head.data(), piece, 0) != static_cast<ssize_t>(piece)) return f;
  f.size_ = static_cast<size_t>(st.st_size);
  f.keeping_ = f.size_ <= keep_at_most;
  if (f.keeping_) {
    // Room for the whole text and the line end the readers add.
    f.kept_room_ = f.size_ + 1;
    f.kept_.reset(new char[f.kept_room_]);
    std::memcpy(f.kept_.get(), head.data(), head.size());
    f.kept_size_ = head.size();
  }
  f.head_ = std::move(head);
  f.offset_ = piece;
  return f;
}

std::string file_pieces::whole() {
  if (keeping_ && !head_.empty()) {
    // What was read is kept: only the rest of the file is read.
    std::string out;
    out.reserve(std::max(kept_room_, kept_size_ + 1));
    out.assign(kept_.get(), kept_size_);
    kept_.reset();
    kept_size_ = kept_room_ = 0;
    for (;;) {
      const size_t had = out.size();
      out.resize(had + piece);
      const ssize_t n = read_at(fd_, out.data() + had, piece, offset_);
      if (n < 0) throw Velk::Sys_error(name_ + ": " + std::strerror(errno));
      out.resize(had + static_cast<size_t>(n));
      offset_ += static_cast<size_t>(n);
      if (n == 0) break;
    }
    head_.clear();
    keeping_ = false;
    return out;
  }
  std::string out;
  struct stat st {};
  const size_t size = ::fstat(fd_, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  // Room for the line end the readers add, its pages mapped before the
  // text is written into them.
  out.reserve(size + 1);
  Heap_setup::map_now(out.data(), size + 1);
  out.resize(size + 1);
  size_t got = 0;
  for (;;) {
    if (got == out.size()) out.resize(out.size() * 2);
    const ssize_t n = read_at(fd_, out.data() + got, out.size() - got, got);
    if (n < 0) throw Velk::Sys_error(name_ + ": " + std::strerror(errno));
    got += static_cast<size_t>(n);
    if (n == 0 || got < out.size()) break;
  }
  out.resize(got);
  return out;
}

file_pieces::file_pieces(file_pieces&& o) noexcept
    : fd_(o.fd_), name_(std::move(o.name_)), head_(std::move(o.head_)), kept_(std::move(o.kept_)),
      kept_size_(o.kept_size_), kept_room_(o.kept_room_), size_(o.size_), offset_(o.offset_), keeping_(o.keeping_), rows_begun_(o.rows_begun_), failed_(o.failed_) {
  o.fd_ = -1;
}

file_pieces::~file_pieces() {
  if (fd_ >= 0) ::close(fd_);
}

bool file_pieces::next(std::string& buf) {
  if (!keeping_) {
    const size_t had = buf.size();
    buf.resize(had + piece);
    const ssize_t n = read_at(fd_, buf.data() + had, piece, offset_);
    if (n < 0) {
      failed_ = true;
      buf.resize(had);
      return false;
    }
    buf.resize(had + static_cast<size_t>(n));
    offset_ += static_cast<size_t>(n);
    return n > 0;
  }
  const size_t had = kept_size_;
  if (had == kept_room_) {
    // The file grew since it was opened: more room, the bytes kept.
    const size_t room = std::max(2 * kept_room_, had + piece);
    std::unique_ptr<char[]> more(new char[room]);
    std::memcpy(more.get(), kept_.get(), had);
    kept_ = std::move(more);
    kept_room_ = room;
  }
  const ssize_t n = read_at(fd_, kept_.get() + had, std::min(piece, kept_room_ - had), offset_);
  if (n < 0) {
    failed_ = true;
    return false;
  }
  kept_size_ += static_cast<size_t>(n);
  offset_ += static_cast<size_t>(n);
  buf.append(kept_.get() + had, static_cast<size_t>(n));
  return n > 0;
}

Tabment shape_meta_rows(const meta_plan& p, std::vector<Tabment> rows, const std::optional<scheme>& made,
                        uint8_t facts) {
  const bool sort = p.sym != List && std::all_of(p.types.begin(), p.types.end(), sortable_type) &&
                    rows.size() < UINT32_MAX;
  std::vector<order_key> keys;
  return shape(p, sort, rows, keys, facts, made);
}

void without_new_cells(std::vector<Tabment>& rows, size_t width, bool one_bare) {
  for (Tabment& r : rows) {
    if (r.kind() != tbt_kind::Tuple_t) continue;
    const tuple_members& m = r.tuple();
    if (one_bare && width == 1) r = m.front();
    else r = Tuple_t(std::vector<Tabment>(m.begin(), m.begin() + static_cast<std::ptrdiff_t>(width)));
  }
}

}  // namespace Tab2tbt::flat
