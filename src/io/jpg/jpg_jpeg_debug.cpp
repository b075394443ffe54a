// Jpg_jpeg: debug aids for looking into a decode by hand: printers of the
// cut segments and of the handled segments, and the small text and
// sequence operations they rest on. Nothing in the system calls them.
#include <algorithm>
#include <cstdio>
#include <ostream>
#include <memory>

#include "core/util/trace.hpp"
#include "io/jpg/jpg_jpeg.hpp"

namespace Jpg_jpeg {

namespace {

// Two-digit groups aside, the separator goes before each byte but the first, so an empty string
// gives empty text and there is no trailing blank.
std::string hexstring(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i > 0) out += ' ';
    // The cast keeps bytes from 0x80 up from turning negative where char is signed.
    out += Jpegdata::bytechar(static_cast<uint8_t>(s[i]));
  }
  return out;
}

// A sequence of the elements of s that pass keep, stopping at the first
// that does not (take) or dropping until the first that does not (skip).
seq take_while(std::function<bool()> keep, seq s) {
  return [keep, s]() -> seq_step {
    seq_step st = s();
    // The source is read before keep is asked, so the element that ends the sequence has already
    // been taken from s. At the end of s keep is not called at all.
    if (!st.elem || !keep()) return seq_step{std::nullopt, {}};
    return seq_step{st.elem, take_while(keep, st.next)};
  };
}

seq drop_while(std::function<bool()> drop, seq s) {
  return [drop, s]() -> seq_step {
    seq at = s;
    while (true) {
      seq_step st = at();
      if (!st.elem) return st;
      // The step goes out with the source's own continuation, so drop is not asked again for the
      // elements after it.
      if (!drop()) return st;
      at = st.next;
    }
  };
}

// Each step holds a share of the text, so a sequence stays valid after the function that made it
// has returned.
seq string_seq_at(std::shared_ptr<const std::string> text, std::size_t i) {
  return [text, i]() -> seq_step {
    if (i >= text->size()) return seq_step{std::nullopt, {}};
    return seq_step{(*text)[i], string_seq_at(text, i + 1)};
  };
}

}  // namespace

// Image data comes as a segment with an empty marker (process_segment tells it by that), so its
// marker bytes print as nothing.
void println_segment(const segment& s) {
  Trace::out_text() << "Marker:\n"
            << hexstring(s.marker) << " (" << get_marker_name(s.marker) << ")\nLength:\n"
            << int_of_segwidth(s.length_field) << "\nContent:\n"
            << hexstring(s.content) << "\n"
            << std::endl;
}

void println_segments(const std::vector<segment>& l) {
  for (const segment& s : l) println_segment(s);
}

void println_segment2(const processed_segment& p) {
  std::string text;
  if (std::holds_alternative<unprocessed>(p)) {
    text = "UnprocessedSegment";
  } else if (const auto* trees = std::get_if<std::vector<Mbintree::bintree>>(&p)) {
    for (const Mbintree::bintree& t : *trees)
      text += "HuffmanTree\n\t(" + Mbintree::string_of_bintree(Jpegdata::bytechar, t) + ")";
  } else if (const auto* ms = std::get_if<std::vector<Jpegdata::quant_matrix>>(&p)) {
    for (const Jpegdata::quant_matrix& m : *ms) text += "QuantizationMatrix\n" + Jpegdata::string_of_iaa(m);
  } else if (const auto* f = std::get_if<frame_header>(&p)) {
    text = "StartOfFrame\n\t(h:" + std::to_string(f->height) + ",w:" + std::to_string(f->width) + ",qtbid:";
    for (std::size_t i = 0; i < f->components.size(); ++i) {
      const Jpegdata::component& c = f->components[i];
      if (i > 0) text += "; ";
      text += "(" + std::to_string(c.component_id) + ", " + std::to_string(c.sampling) + ", " +
              std::to_string(c.quant_selector) + ")";
    }
    text += ")";
  } else if (const auto* img = std::get_if<image_data>(&p)) {
    // The lines of the picture made so far.
    const Jpegdata::jpegdata& d = *img->state;
    const Jpegdata::picture& pic = d.pixels;
    // With a sink the lines never go into pixels, and before the picture is made there are none to
    // read, so both cases print no lines.
    const int lines = d.sink || !d.made ? 0 : pic.height;
    text = "ImageData\n\t";
    char buf[32];
    for (int y = 0; y < lines; ++y) {
      if (y > 0) text += "\n\t";
      for (int x = 0; x < pic.width; ++x) {
        // Three bytes a pixel, line after line: with width 10, the pixel x = 3, y = 2 starts at
        // byte (2 * 10 + 3) * 3 = 69.
        const uint8_t* px = pic.rgb.data() + (static_cast<std::size_t>(y) * pic.width + x) * 3;
        std::snprintf(buf, sizeof buf, "%s[%3i %3i %3i]", x > 0 ? " " : "", px[0], px[1], px[2]);
        text += buf;
      }
    }
    text += ")";
  }
  Trace::out_text() << text << std::endl;
}

void println_segments2(const std::vector<processed_segment>& l) {
  Trace::out_text() << "###<println_segments2>###\n" << l.size() << std::endl;
  for (const processed_segment& p : l) println_segment2(p);
}

seq seq_of_string(std::string s) { return string_seq_at(std::make_shared<const std::string>(std::move(s)), 0); }

seq seq_take(int n, seq s) {
  // The counter is shared because std::function copies its lambda and take_while hands keep on to
  // every step: all copies must go on with one count. With n = 2 the counts 1 and 2 pass and 3
  // ends the sequence; n of 0 or less gives an empty one.
  auto counter = std::make_shared<int>(0);
  return take_while([counter, n] { return ++*counter <= n; }, std::move(s));
}

// With n = 2 the counts 1 and 2 drop an element and 3 lets the third through. A source shorter
// than n gives an empty sequence.
seq seq_skip(int n, seq s) {
  auto counter = std::make_shared<int>(0);
  return drop_while([counter, n] { return ++*counter <= n; }, std::move(s));
}

// Both parts start from the beginning of s and count separately, so the second does not depend on
// the first having been walked.
std::pair<seq, seq> seq_splitat(int n, seq s) { return {seq_take(n, s), seq_skip(n, s)}; }

bool seq_is_empty(const seq_step& step) { return !step.elem.has_value(); }

std::string replace32(std::string s) {
  for (char& c : s) {
    // Compared as a signed char, a byte over 127 would be negative and become a blank instead of a
    // dot.
    const auto b = static_cast<uint8_t>(c);
    if (b < 32) c = ' ';
    else if (b > 127) c = '.';
  }
  return s;
}

std::string pad_n(int n, std::string s) {
  // n > 0 is tested first, since a negative n cast to size_t would be a huge width. Longer strings
  // stay uncut.
  if (n > 0 && s.size() < static_cast<std::size_t>(n)) s.append(static_cast<std::size_t>(n) - s.size(), ' ');
  return s;
}

void doubleprintln(const seq& s) {
  std::string all;
  for (seq_step st = s(); st.elem; st = st.next()) all += *st.elem;
}

void formattedprintseq(const seq&, int) {}

void formattedprintlnseq(const seq&, int) { Trace::out_text() << std::endl; }

void formattedprintstr(const std::string& s, int width) {
  // The width is the loop's step: at 0 the loop would never advance.
  if (width < 1) throw Velk::Invalid_argument("formattedprintstr: the width must be at least 1");
  for (std::size_t i = 0; i < s.size(); i += static_cast<std::size_t>(width))
    doubleprintln(seq_of_string(s.substr(i, static_cast<std::size_t>(width))));
}

void formattedprintlnstr(const std::string& s, int width) {
  formattedprintstr(s, width);
  Trace::out_text() << std::endl;
}

}  // namespace Jpg_jpeg
