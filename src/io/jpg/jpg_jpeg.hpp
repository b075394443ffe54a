// Jpg_jpeg: the JPEG decoder. It reads baseline and extended sequential
// Huffman-coded pictures of 8-bit samples, greyscale (one component) or
// YCbCr (three components, Cb second and Cr third as in JFIF), with any
// integral sampling factors up to 4, restart intervals and several scans.
// Progressive, lossless, hierarchical and arithmetic-coded pictures, other
// sample precisions and other component counts are refused with a Fehler
// that says so.
//
// The work is split into: cutting the bytes into marker segments
// (jpg_jpeg_segments.cpp), the header segments (jpg_jpeg_tables.cpp), the
// zigzag order and the inverse transform (jpg_jpeg_idct.cpp), the blocks of
// a scan (jpg_jpeg_block.cpp), the driver with upsampling and colour
// conversion (jpg_jpeg_decode.cpp) and the debug printers
// (jpg_jpeg_debug.cpp).
//
// Bad input ends in a Fehler whose text starts with "JPEG: ": a segment cut
// short, a length below 2, a table or header shorter than it says, a code
// that its Huffman table lacks, a DC size above 11 or an AC size above 10,
// image data that ends before the last block, a frame too large for the
// stream that carries it or beyond max_pixels, a table segment that holds no
// table or defines a table number above 3 (or a Huffman class above 1), a
// frame or scan header that gives a component such a table number, and a
// scan whose component uses a table that no segment before it defines;
// these name the segment. The decoder prints nothing and keeps no state
// between calls. Large pictures are made on helper threads once their
// blocks are read (decode_plan).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "core/util/base/exn.hpp"
#include "io/jpg/bitstream.hpp"
#include "io/jpg/jpegdata.hpp"
#include "io/jpg/mbintree.hpp"

namespace Jpg_jpeg {

// The largest picture (width x height) the decoder makes.
inline constexpr int64_t max_pixels = int64_t{50'000'000};

// Raises Fehler "JPEG: " followed by the text.
[[noreturn]] void bad_jpeg(const std::string& what);

// ------------------------------------------------------------ segments

// One piece of the stream: a marker segment (the two marker bytes, the two
// length bytes as stored, the bytes after them) or entropy-coded data (empty
// marker and length, the bytes with the stuffing removed). Start and end of
// image and the restart markers have two blanks as their length field and
// no content.
struct segment {
  std::string marker;
  std::string length_field;
  std::string content;
};

// The segments of the stream in file order, up to the end-of-image marker
// (anything after it is not read). Every marker with a length field is cut
// by its length: a length below 2 or a segment longer than the data left is
// a Fehler. Fill bytes 0xFF before a marker are skipped. Entropy-coded data
// runs to the next 0xFF that is followed neither by 0x00 nor by 0xFF; each
// FF 00 in it stands for one 0xFF.
std::vector<segment> segmentize(std::string_view data);
// The name of a marker ("Start of Frame", ..., "Image Data", "<?>").
std::string get_marker_name(std::string_view m);
// The first min(n, size) bytes and the rest; Invalid_argument for n < 0.
std::pair<std::string, std::string> str_splitat(long n, std::string_view s);
// The unsigned big-endian value of the bytes; 0 for none.
int64_t int_of_segwidth(std::string_view s);

// ------------------------------------------------------- header segments

// The frame header: height, width and the components in frame order.
struct frame_header {
  int height = 0;
  int width = 0;
  std::vector<Jpegdata::component> components;
};

// Reads a frame header (FF C0 or FF C1) into the state: width, height,
// components, sampling, the sample planes and a black picture of the frame's
// size. Refuses a precision other than 8, a component count other than 1 or
// 3, sampling factors outside 1 to 4 or not dividing the largest ones, a
// quantisation table number above 3, a zero width or height, and a frame that the stream is too short to carry or
// that is larger than max_pixels.
frame_header processSOF(Jpegdata::jpegdata& d, const std::string& content);
// Reads every quantisation table of the segment (8-bit or 16-bit values)
// and puts each under its table number; returns them in segment order. A
// segment without a table and a table number above 3 are refused.
std::vector<Jpegdata::quant_matrix> processQuantizationContent(Jpegdata::jpegdata& d,
                                                               const std::string& content);
// Reads every Huffman table of the segment and puts each under its table id
// (class in the high four bits, number in the low four); returns the trees
// in segment order. A segment without a table, a class above 1 and a
// table number above 3 are refused.
std::vector<Mbintree::bintree> processHuffmanContent(Jpegdata::jpegdata& d, const std::string& content);
// The code tree of 16 code counts (count i: codes of length i + 1) and the
// symbols of each length in stored order.
Mbintree::bintree createHuffmanBinTree(const std::array<int, 16>& counts,
                                       const std::vector<std::vector<int>>& symbols);
// Inserts the symbol at depth len: the leftmost free place at that depth to
// the right of everything placed before. (placed, new tree); a symbol
// without a free place is not placed.
std::pair<bool, Mbintree::bintree> bitsFromLength(const Mbintree::bintree& t, int symbol, int len);
// The table of a tree: its look-up by the next eight bits.
Jpegdata::huffman_table make_huffman_table(Mbintree::bintree tree);
// Reads the restart interval (FF DD).
void processRestartInterval(Jpegdata::jpegdata& d, const std::string& content);
// Reads a scan header (FF DA) and starts the scan: its components with their
// tables (numbers above 3 are refused), the MCU grid, predictions 0.
void processScanHeader(Jpegdata::jpegdata& d, const std::string& content);

// ------------------------------------------------ zigzag and inverse DCT

using matrix8 = std::array<std::array<double, 8>, 8>;

// Z[r][c]: the zigzag position of the coefficient of row r, column c.
const std::array<std::array<int, 8>, 8>& zigzag();
// T[k][n] = c(k) cos((2n + 1) k pi / 16), c(0) = 1/sqrt 2, else 1.
const matrix8& cosine_table();
// 1/sqrt 2 for k = 0, 1.0 otherwise.
double normcoeff(int k);

// The 64 coefficients of a block in zigzag order, all 0 at first.
struct coeff_store {
  std::array<int64_t, 64> c{};
};
coeff_store newidct();
// F[r][c] = the store's value at position Z[r][c].
matrix8 rearrange_using_zigzag(const coeff_store& s);
// The sample block S[a][b] (a horizontal, b vertical) of the coefficients
// F[u][v] (u vertical, v horizontal frequency): the direct double sum
// 1/4 sum_u sum_v (F[u][v] T[u][b]) T[v][a], in exactly this order of
// operations, so its results are the same to the last bit on every machine.
matrix8 perform_idct(const matrix8& f);

// ------------------------------------------------------------- blocks

// The table of the newest pair with the id; Fehler "getfromdata failed:" id
// "." when there is none.
template <class T>
const T& getfromdata(int key, const std::vector<std::pair<int, T>>& l) {
  for (auto it = l.rbegin(); it != l.rend(); ++it)
    if (it->first == key) return it->second;
  throw Velk::Fehler("getfromdata failed:" + std::to_string(key) + ".");
}

// The symbol that the next bits lead to in the tree, one bit per node;
// Fehler at a place that no code reaches.
int getbitncodefromhufft(const Mbintree::bintree& t, Bitstream::bitstream& bits);
// The same through the table's eight-bit look-up.
int decode_symbol(const Jpegdata::huffman_table& t, Bitstream::bitstream& bits);
// The signed value that the s bits v code.
int64_t decodenumber(int s, int64_t v);
// b to the power e; 0 for b = 0 or e < 0, 1 for e = 0.
int64_t pow(int64_t b, int64_t e);
// One block: the DC table dc_id and the AC table ac_id, the quantisation
// table q and the previous DC prediction d0; (sample block S[a][b], new
// prediction). Reads the bits of exactly one block.
std::pair<matrix8, int64_t> buildMatrix(const Jpegdata::jpegdata& d, Bitstream::bitstream& bits, int dc_id,
                                        int ac_id, const Jpegdata::quant_matrix& q, int64_t d0);

// --------------------------------------------------- driver and colour

// How the picture is made once its blocks are read: pictures of at least
// `parallel_from` pixels on helper threads beside the calling one, in bands
// of `band_rows` MCU rows (0: as many as suit the picture and the threads).
// The pixels are the same whatever the plan.
struct decode_plan {
  int64_t parallel_from = Jpegdata::parallel_pixels;
  int band_rows = 0;
};

// The picture of a JPEG stream.
Jpegdata::picture decode(std::string_view data, const decode_plan& plan = {});
// A stream read and checked to its last block, its picture not yet made:
// the blocks' coefficients (a few bytes per pixel of a photo, where the
// picture takes three), without the stream's bytes. A failure of the stream
// comes from read_coded; make_picture then only makes the pixels.
struct coded {
  int width = 0, height = 0;
  std::unique_ptr<Jpegdata::jpegdata> d;
};
coded read_coded(std::string_view data, const decode_plan& plan = {});
// The picture of a coded stream (as decode gives it). The coefficients
// stay: a picture stopped midway (the run's limits) can be made again, and
// nothing of it is left behind.
Jpegdata::picture make_picture(const coded& c);
// Receives lines of the picture as they are made: the picture's width and
// height, the first and the end line, and their pixels (three bytes each,
// line by line).
using line_sink = std::function<void(int width, int height, int y0, int y1, const uint8_t* rgb)>;
// Decodes the stream and hands the picture over band by band, in order,
// without keeping it whole.
void decode_lines(std::string_view data, const line_sink& sink, const decode_plan& plan = {});

// What handling a segment gave.
struct unprocessed {};
struct image_data {
  const Jpegdata::jpegdata* state;  // the state whose planes it filled
};
using processed_segment = std::variant<unprocessed, std::vector<Mbintree::bintree>,
                                       std::vector<Jpegdata::quant_matrix>, frame_header, image_data>;
// Handles one segment by its marker.
processed_segment process_segment(Jpegdata::jpegdata& d, const segment& s);
// Handles the segments in order.
std::vector<processed_segment> process_segments(Jpegdata::jpegdata& d, const std::vector<segment>& l);
// Reads the blocks of the MCUs of the running scan that the entropy-coded
// bytes hold (a restart interval's worth when there is one, else the rest
// of the scan); bytes outside a scan are passed over. The scan that
// completes the last component makes the picture.
void processImgData(Jpegdata::jpegdata& d, std::string_view content);
// Makes the picture from the planes once every scan is read, unless it is
// made; Fehler when there was no frame or a component lacks blocks.
void finish_picture(Jpegdata::jpegdata& d);

// The pixel (red, green, blue) of the luminance l and the chroma cr and cb
// (all centred on 0, each first limited to -128 to 127 as 8-bit samples
// are): r = 1.402 cr + l, b = 1.772 cb + l, g = (l - 0.114 b - 0.299 r) /
// 0.587, each + 128 and clamped.
std::array<int, 3> rgb_of_lcrcb(double l, double cr, double cb);
// 255 above 255.0, 0 below 0.0, else the nearest integer (halves up).
int clamp(double x);

// ------------------------------------------------------- debug printers

void println_segment(const segment& s);
void println_segments(const std::vector<segment>& l);
void println_segment2(const processed_segment& p);
void println_segments2(const std::vector<processed_segment>& l);

// A lazy character sequence: each call of a step gives the next element, or
// none at the end.
struct seq_step;
using seq = std::function<seq_step()>;
struct seq_step {
  std::optional<char> elem;  // none: the end
  seq next;
};
seq seq_of_string(std::string s);
// The first n elements, counted by one counter made at the call and never
// reset: only the first traversal yields them.
seq seq_take(int n, seq s);
// The elements after the first n, with the same kind of single counter.
seq seq_skip(int n, seq s);
std::pair<seq, seq> seq_splitat(int n, seq s);
bool seq_is_empty(const seq_step& step);
// Bytes below 32 become blanks and bytes above 127 ".".
std::string replace32(std::string s);
// The text padded with blanks to n characters.
std::string pad_n(int n, std::string s);
// Reads the whole sequence and prints nothing.
void doubleprintln(const seq& s);
void formattedprintseq(const seq& s, int width = 8);
// Prints an empty line.
void formattedprintlnseq(const seq& s, int width = 8);
// Cuts the text into pieces of width characters for doubleprintln (so
// nothing is printed); Invalid_argument for a width below 1.
void formattedprintstr(const std::string& s, int width = 8);
// formattedprintstr, then an empty line.
void formattedprintlnstr(const std::string& s, int width = 8);
template <class T>
T transpose(T x) {
  return x;
}

}  // namespace Jpg_jpeg
