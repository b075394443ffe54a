// Jpg: pictures as Tabments (see jpg.hpp). The element nodes share what
// repeats: one channel value node per value 0 to 255, one X node per
// column, one Y node per line, one RGB node per colour, and the three tag
// names. The elements are made on first use (core/types/lazy_list.hpp),
// and the pixels with them from the coefficients that reading the file
// left: a program that only counts the pixels makes neither. The pixels
// are decoded once, into columns in the order of the elements
// (io/picture_columns.hpp), which the elements are made from and which a
// statement that reads only the channels reads instead of them. Where the
// elements lie (places_of) is worked out in one place, for the maker and
// for a reader that tells the elements apart by their places alone.
#include "io/jpg/jpg.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/types/tab_tree.hpp"
#include "core/types/contents.hpp"
#include "core/types/lazy_list.hpp"
#include "core/scheme/dtd.hpp"
#include "core/types/velk_int.hpp"
#include "core/util/raisers.hpp"
#include "core/util/util.hpp"
#include "core/util/util_files.hpp"
#include "core/util/base/prefetch.hpp"
#include "core/util/fast_ways.hpp"
#include "core/util/run_limits.hpp"
#include "io/jpg/jpg_jpeg.hpp"
#include "io/text/tab_meta.hpp"

namespace Jpg {

using namespace Types;

namespace {

const std::string unspecified_source = "Unspecified Source";

std::string make_sample() {
  static const unsigned char bytes[] = {
      0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x01, 0x00, 0x48, 0x00, 0x48,
      0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
      0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
      0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
      0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xff,
      0xdb, 0x00, 0x43, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
      0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
      0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
      0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0xff, 0xc0, 0x00, 0x11,
      0x08, 0x00, 0x02, 0x00, 0x06, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xff, 0xc4, 0x00,
      0x15, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x09, 0xff, 0xc4, 0x00, 0x19, 0x10, 0x01, 0x00, 0x02, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x08, 0x38, 0x88, 0xb6, 0xff, 0xc4, 0x00, 0x15, 0x01, 0x01, 0x01,
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0x0a, 0xff, 0xc4,
      0x00, 0x1c, 0x11, 0x00, 0x01, 0x03, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x08, 0x00, 0x07, 0xb8, 0x09, 0x38, 0x39, 0x76, 0x78, 0xff, 0xda, 0x00, 0x0c, 0x03, 0x01, 0x00, 0x02,
      0x11, 0x03, 0x11, 0x00, 0x3f, 0x00, 0x86, 0xf7, 0xe7, 0x1d, 0xa9, 0x16, 0xca, 0x77, 0x30, 0xd0, 0x14, 0xf7,
      0x41, 0xdc, 0x5a, 0x8e, 0xfb, 0x31, 0x19, 0x26, 0x5d, 0xc4, 0x2a, 0xf4, 0x5c, 0x81, 0x7b, 0xdb, 0x06, 0x84,
      0xa0, 0x75, 0x17, 0xff, 0xd9};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}


Tabment float_tab(double x) { return El_tab(Float_v(x)); }

// References counted in advance. A change of a node's reference count is
// an atomic operation, which waits for every memory access before it, and a
// picture's elements hold millions of references to shared nodes (the X of
// a column, the Y of a line, the channel values of the colours). So a
// shared node is counted once for all the elements that will hold it, and
// each element takes one of those references over. References not handed
// out (after a failure midway, or counted in excess) are given back when
// the holder goes.
class precounted {
 public:
  precounted() = default;
  precounted(const Tabment& t, uint32_t uses) : node_(t.word()), left_(uses) { count_ahead(node_, uses); }
  precounted(precounted&& o) noexcept : node_(o.node_), left_(o.left_) { o.left_ = 0; }
  precounted& operator=(precounted&& o) noexcept {
    if (this != &o) {
      give_back(node_, left_);
      node_ = o.node_;
      left_ = o.left_;
      o.left_ = 0;
    }
    return *this;
  }
  ~precounted() { give_back(node_, left_); }

  Tabment take() {
    --left_;
    return adopted(node_);
  }
  // One of the references as the node's word, which the taker holds now.
  uintptr_t take_word() {
    --left_;
    return node_;
  }

  static void count_ahead(uintptr_t n, uint32_t uses) {
    if (uses > 0) Tabment::add_counts(n, uses);
  }
  static Tabment adopted(uintptr_t n) { return Tabment::adopt(n); }
  // The last one frees the node when no other holds it.
  static void give_back(uintptr_t n, uint32_t left) {
    if (left > 0) Tabment::drop_counts(n, left);
  }

 private:
  uintptr_t node_ = 0;
  uint32_t left_ = 0;
};

// The tuple of three members, moved in (a list in braces would copy them,
// changing each count twice).
Tabment tuple3(Tabment a, Tabment b, Tabment c) {
  std::vector<Tabment> l;
  l.reserve(3);
  l.push_back(std::move(a));
  l.push_back(std::move(b));
  l.push_back(std::move(c));
  return Tuple_t(std::move(l));
}

using Picture_columns::columns;

// The pixels of the picture as columns: line by line from the lowest, each
// pixel's channels written to its place in the order of the elements.
std::shared_ptr<const columns> columns_of(const Jpegdata::picture& pic) {
  auto c = std::make_shared<columns>();
  const std::size_t w = static_cast<std::size_t>(pic.width), h = static_cast<std::size_t>(pic.height);
  c->width = w;
  c->height = h;
  for (std::vector<uint8_t>& ch : c->channel) ch.assign(w * h + 1, 254);
  uint8_t* const r = c->channel[0].data();
  uint8_t* const g = c->channel[1].data();
  uint8_t* const b = c->channel[2].data();
  for (std::size_t j = 0; j < h; ++j) {
    if ((j & 63) == 0) Run_limits::safe_point();
    const uint8_t* px = pic.rgb.data() + (h - 1 - j) * w * 3;
    for (std::size_t col = 0, i = j; col < w; ++col, i += h, px += 3) {
      r[i] = px[0];
      g[i] = px[1];
      b[i] = px[2];
    }
  }
  return c;
}

// The picture as read: its pixels decoded when asked for. Kept pixels
// (a statement reads their channels) are decoded once whatever the thread,
// and the coefficients let go then; the maker of the elements takes them,
// or decodes its own, which a failure while it makes the elements gives
// back with the rest.
class pixel_source {
 public:
  explicit pixel_source(Jpg_jpeg::coded c) : coded_(std::move(c)) {}
  std::shared_ptr<const columns> pixels(bool keep) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (columns_) return columns_;
    std::shared_ptr<const columns> c = columns_of(Jpg_jpeg::make_picture(*coded_));
    if (keep) {
      columns_ = c;
      coded_.reset();
    }
    return c;
  }

 private:
  std::mutex lock_;
  std::optional<Jpg_jpeg::coded> coded_;
  std::shared_ptr<const columns> columns_;
};

// The bits set in x, without a library call where the build targets
// processors that may lack the instruction.
inline uint32_t ones(uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0fu;
  return static_cast<uint32_t>((x * 0x0101010101010101u) >> 56);
}

// The colours of a picture: the index of each pixel's colour among them
// (its rank). A photo has about one colour for every two pixels. The rank
// is found in a bit set of all 2^24 colours, each word beside the count of
// the bits before it (4 MB, one fetch per rank), or by a binary search in
// the sorted colours of a small picture.
class colour_ranks {
 public:
  explicit colour_ranks(const columns& pic) {
    const std::size_t n = pic.count() - 1;
    if (n < small_picture) {
      sorted_.reserve(n);
      for (std::size_t i = 0; i < n; ++i) sorted_.push_back(pic.colour(i));
      std::sort(sorted_.begin(), sorted_.end());
      sorted_.erase(std::unique(sorted_.begin(), sorted_.end()), sorted_.end());
      count_ = sorted_.size();
      return;
    }
    words_.assign(words, word{});
    for (std::size_t i = 0; i < n; ++i) {
      const uint32_t c = pic.colour(i);
      words_[c >> 6].bits |= uint64_t{1} << (c & 63);
    }
    uint32_t count = 0;
    for (word& w : words_) {
      w.before = count;
      if (w.bits != 0) count += ones(w.bits);
    }
    count_ = count;
  }
  std::size_t count() const { return count_; }
  // The rank of the colour c (as columns::colour gives it).
  uint32_t rank(uint32_t c) const {
    if (words_.empty())
      return static_cast<uint32_t>(std::lower_bound(sorted_.begin(), sorted_.end(), c) - sorted_.begin());
    const word& w = words_[c >> 6];
    return w.before + ones(w.bits & ((uint64_t{1} << (c & 63)) - 1));
  }
  // Starts fetching what rank(c) will read.
  void prefetch(uint32_t c) const {
    if (!words_.empty()) Velk::prefetch(&words_[c >> 6]);
  }

 private:
  static constexpr std::size_t small_picture = 1 << 16;
  static constexpr std::size_t words = (std::size_t{1} << 24) / 64;

  struct word {
    uint64_t bits = 0;    // the colours 64 c to 64 c + 63 of the picture
    uint32_t before = 0;  // colours of the picture below 64 c
  };
  std::size_t count_ = 0;
  std::vector<uint32_t> sorted_;  // a small picture's colours
  std::vector<word> words_;       // a large picture's colours
};

// The RGB node of each colour, made when the colour is first met and
// counted then for every pixel of that colour, each pixel's element taking
// one of those references over. A colour's slot holds the number of its
// pixels (shifted, with the lowest bit set) until its node is made, and
// then the node: one slot to fetch per pixel. After a failure midway the
// pixels not yet handed a reference are walked, and each gives back the
// reference counted for it.
class colour_nodes {
 public:
  colour_nodes(const columns& pic, const colour_ranks& ranks, const std::vector<uint32_t>& uses,
               const std::array<Tabment, 256>& channels, const shared_name& rgb)
      : rgb_(rgb), pic_(pic), ranks_(ranks), slot_(uses.size()) {
    for (std::size_t i = 0; i < uses.size(); ++i) slot_[i] = uintptr_t{uses[i]} << 1 | 1;
    // Three uses for each colour.
    for (std::size_t i = 0; i < 256; ++i) channel_[i] = precounted(channels[i], static_cast<uint32_t>(3 * uses.size()));
  }
  colour_nodes(const colour_nodes&) = delete;
  colour_nodes& operator=(const colour_nodes&) = delete;
  ~colour_nodes() {
    if (handed_ == complete) return;
    const std::size_t n = pic_.count() - 1;
    for (std::size_t k = handed_; k < n; ++k) {
      const uintptr_t s = slot_[ranks_.rank(pic_.colour(k))];
      if ((s & 1) == 0) precounted::give_back(s, 1);
    }
  }

  // Starts fetching what take(i, ...) will read.
  void prefetch(uint32_t i) const { Velk::prefetch(&slot_[i]); }
  // The RGB node of colour i (the colour as columns::colour gives it), one of its
  // references, as the node's word (the caller holds the reference).
  uintptr_t take(uint32_t i, uint32_t colour) {
    const uintptr_t s = slot_[i];
    if ((s & 1) == 0) {
      ++handed_;
      return s;
    }
    const uintptr_t rgb[3] = {channel_[colour >> 16].take_word(), channel_[(colour >> 8) & 255].take_word(),
                              channel_[colour & 255].take_word()};
    Tabment t = Tag0(rgb_, Tuple_t_adopted(3, rgb));
    precounted::count_ahead(t.word(), static_cast<uint32_t>(s >> 1) - 1);
    slot_[i] = t.word();
    ++handed_;
    return t.release();
  }
  // Every pixel has its reference.
  void done() { handed_ = complete; }

 private:
  static constexpr std::size_t complete = ~std::size_t{0};

  const shared_name& rgb_;
  const columns& pic_;
  const colour_ranks& ranks_;
  std::array<precounted, 256> channel_;
  std::vector<uintptr_t> slot_;  // by the colour's rank
  std::size_t handed_ = 0;       // pixels given a reference, in the order of the elements
};

// The elements of a picture, made on first use from the decoded pixels:
// what they share (the names, the channel values) and the closing element
// are made at once, the rest when a reader first asks for the elements.
class pixel_list final : public Lazy_list {
 public:
  pixel_list(std::shared_ptr<pixel_source> source, int width, int height)
      : source_(std::move(source)), places_(places_of(width, height)) {
    for (int i = 0; i < 256; ++i) channel_[static_cast<std::size_t>(i)] = El_tab(Int_v(Velk_int::big_int_of_int(i)));
    closing_ = Tuple_t({Tag0(x_, float_tab(places_.closing_x)),
                        Tag0(rgb_, tuple3(channel_[254], channel_[254], channel_[254])),
                        Tag0(y_, float_tab(places_.closing_y))});
  }
  const Tabment& closing() const { return closing_; }
  std::vector<Tabment> make() override;
  // The closing element: every element has its form.
  std::optional<Tabment> form_sample() const override { return closing_; }

 private:
  // The picture as read: its pixels are decoded for the elements.
  std::shared_ptr<pixel_source> source_;
  const pixel_places places_;
  const shared_name x_{"X"}, rgb_{"RGB"}, y_{"Y"};
  std::array<Tabment, 256> channel_;
  Tabment closing_;
};

std::vector<Tabment> pixel_list::make() {
  const std::shared_ptr<const columns> decoded = source_->pixels(false);
  const columns& pic = *decoded;
  const std::size_t w = pic.width, h = pic.height;
  const std::size_t n = w * h;
  const colour_ranks ranks(pic);
  std::vector<uint32_t> uses(ranks.count(), 0);
  {
    // A pixel's rank is read a little ahead, its word of the colour set a
    // little earlier still, so that neither fetch waits.
    constexpr std::size_t ahead = 8;
    uint32_t rank_of[ahead] = {};
    for (std::size_t i = 0; i < n + ahead; ++i) {
      if (i >= ahead) ++uses[rank_of[i % ahead]];  // pixel i - ahead
      if (i < n) {
        const uint32_t r = ranks.rank(pic.colour(i));
        Velk::prefetch(&uses[r]);
        rank_of[i % ahead] = r;
      }
      if (i + ahead < n) ranks.prefetch(pic.colour(i + ahead));
    }
  }
  std::vector<Tabment> elements;
  elements.reserve(n + 1);
  // Declared after the elements, so that a failure gives back the
  // references not handed out while the elements still hold theirs.
  colour_nodes parts(pic, ranks, uses, channel_, rgb_);
  uses = std::vector<uint32_t>();
  // Y of the j-th pixel of a column, counted from the lowest line, counted
  // ahead for every column.
  std::vector<precounted> ys;
  ys.reserve(h);
  for (std::size_t j = 0; j < h; ++j) ys.emplace_back(Tag0(y_, float_tab(places_.y[j])), static_cast<uint32_t>(w));
  // A band of columns at a time: first the colours and their ranks, in the
  // order of the elements; then the elements, which fetch the node slot of
  // a colour well ahead.
  constexpr std::size_t band = 64, ahead = 16;
  std::vector<uint32_t> band_colour(std::min(band, w) * h), band_rank(std::min(band, w) * h);
  for (std::size_t col0 = 0; col0 < w; col0 += band) {
    const std::size_t cols = std::min(band, w - col0);
    const std::size_t m = cols * h, base = col0 * h;
    for (std::size_t i = 0; i < m; ++i) {
      if (i + 8 < m) ranks.prefetch(pic.colour(base + i + 8));
      const uint32_t c = pic.colour(base + i);
      band_colour[i] = c;
      band_rank[i] = ranks.rank(c);
    }
    for (std::size_t i = 0; i < ahead && i < m; ++i) parts.prefetch(band_rank[i]);
    for (std::size_t i = 0, col = col0; i < m; ++col) {
      precounted xt(Tag0(x_, float_tab(places_.x[col])), static_cast<uint32_t>(h));
      for (std::size_t j = 0; j < h; ++j, ++i) {
        if (i + ahead < m) parts.prefetch(band_rank[i + ahead]);
        // The colour first: making its node may fail, the other two not.
        // Each element allocates its node and no more.
        const uintptr_t rgb = parts.take(band_rank[i], band_colour[i]);
        const uintptr_t members[3] = {xt.take_word(), rgb, ys[j].take_word()};
        elements.push_back(Tuple_t_adopted(3, members));
      }
    }
  }
  parts.done();
  elements.push_back(closing_);
  return elements;
}

Jpg_jpeg::coded read_named(const std::string& source, std::string_view bytes) {
  try {
    return Jpg_jpeg::read_coded(bytes);
  } catch (const Fehler& e) {
    const std::string& t = e.text();
    if (source == unspecified_source || t.rfind("JPEG: ", 0) != 0) throw;
    throw Fehler("JPEG " + source + ": " + t.substr(6));
  }
}

// The picture of the bytes, its size and its pixels' source.
Tabment picture_of(const std::string& source, std::string_view bytes, int& width, int& height,
                   std::shared_ptr<pixel_source>* pixels = nullptr) {
  // The stream is read and checked now; its pixels are made when the
  // elements are, so a program that only counts them never makes them.
  Jpg_jpeg::coded pic = read_named(source, bytes);
  if (pic.width <= 0 || pic.height <= 0) Raise::hd();
  const std::size_t n = static_cast<std::size_t>(pic.width) * static_cast<std::size_t>(pic.height);
  width = pic.width;
  height = pic.height;
  auto from = std::make_shared<pixel_source>(std::move(pic));
  if (pixels != nullptr) *pixels = from;
  auto list = std::make_unique<pixel_list>(std::move(from), width, height);
  const scheme s = Tab_tree::type_t(list->closing());
  // The tag names are upper case: upper-casing the table need not look.
  // Every element is (X: decimal, RGB: three integers, Y: decimal).
  const auto count = static_cast<int64_t>(n + 1);
  tabc elements = Fast_ways::on(Fast_ways::way::picture_on_demand) ? lazy_list(count, std::move(list))
                                                                     : List_c(clist{count, list->make()});
  return Coll_t_known(List, s, std::move(elements), coll_facts::names_upper | coll_facts::one_form);
}

}  // namespace

const std::string& hacksample() {
  static const std::string sample = make_sample();
  return sample;
}

Tabment jpg2tbt(std::string_view bytes) { return jpg2tbt(unspecified_source, bytes); }

Tabment jpg2tbt(const std::string& source, std::string_view bytes) {
  int width = 0, height = 0;
  return picture_of(source, bytes, width, height);
}

Tabment file_rows(const std::string& name, Formats::row_request& request) {
  int width = 0, height = 0;
  std::shared_ptr<pixel_source> pixels;
  Tabment t = picture_of(name, readfile(name), width, height, &pixels);
  if (request.count_only) {
    request.places = places_of(width, height);
    if (request.pixels_asked) request.pixels = pixels->pixels(true);
    request.used = true;
  }
  return t;
}

pixel_places places_of(int width, int height) {
  // Running sums of 0.01; the closing element 0.01 beyond the last column's
  // X, and 0.02 more, and at Y -0.05.
  pixel_places p;
  p.x.reserve(static_cast<std::size_t>(std::max(width, 0)));
  p.y.reserve(static_cast<std::size_t>(std::max(height, 0)));
  double x = 0.0;
  for (int col = 0; col < width; ++col) {
    if (col > 0) x += 0.01;
    p.x.push_back(x);
  }
  double y = 0.0;
  for (int j = 0; j < height; ++j) {
    p.y.push_back(y);
    y += 0.01;
  }
  x += 0.01;
  x += 0.02;
  p.closing_x = x;
  p.closing_y = -0.05;
  return p;
}

std::string readfile(const std::string& name) {
  if (name == "hacksample.jpg") return hacksample();
  return Util::read_file_inside(name);
}

Tabment file_to_tbt(const std::string& name) { return jpg2tbt(name, readfile(name)); }

void tbt2jpg(const Tabment&) { throw Fehler("tbt2jpg nicht definiert"); }

std::string of_input(const std::string& meta, const Tabment& t) {
  if (meta != "only") tbt2jpg(t);
  return Tabment2table::dtd2str(Scheme_util::dtd_t(t, true)) + "\n\n";
}

}  // namespace Jpg
