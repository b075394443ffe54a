// Jpg: JPEG pictures as Tabments. A picture becomes a list with one element
// per pixel, (X, RGB, Y): X and Y the pixel's place as decimal numbers (0.01
// per pixel, X from the left column, Y from the lowest line up), RGB its red,
// green and blue values 0 to 255. The elements run column by column from
// the left, each column from its lowest pixel up; a closing element
// (RGB 254 254 254) lies 0.02 beyond the last column's X and at Y -0.05.
// X and Y are running sums of 0.01, so the seventh pixel of a column has Y
// 0.060000000000000005.
//
// The name "hacksample.jpg" stands for the built-in sample picture (6 x 2
// pixels), whatever the disk holds.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/types/types.hpp"
#include "io/formats.hpp"

namespace Jpg {

// The Tabment of a JPEG picture. The source name (a file name, or
// "Unspecified Source") does not change the Tabment; a failure of the
// decoder names it: "JPEG pic.jpg: ...".
Types::Tabment jpg2tbt(const std::string& source, std::string_view bytes);
Types::Tabment jpg2tbt(std::string_view bytes);
// The picture bytes of a name: the built-in sample for "hacksample.jpg",
// otherwise the file's content (Sys_error naming a missing file).
std::string readfile(const std::string& name);
// jpg2tbt of readfile, with the name as source.
Types::Tabment file_to_tbt(const std::string& name);
// Writing pictures does not exist: Fehler "tbt2jpg nicht definiert".
[[noreturn]] void tbt2jpg(const Types::Tabment& t);
// With the meta mode "only": the rule lines of t's dtd and "\n\n";
// otherwise Fehler "tbt2jpg nicht definiert".
std::string of_input(const std::string& meta, const Types::Tabment& t);
// The built-in sample picture, 329 bytes.
const std::string& hacksample();

// Where the elements of a picture of width x height pixels lie, as the
// elements hold it: the X of each column from the left, the Y of each line
// from the lowest, and the closing element's X and Y.
using pixel_places = Formats::row_request::element_places;
pixel_places places_of(int width, int height);

// file_to_tbt fed what the statement after the read asks of the pixels:
// where it counts them only (request.count_only), the places of the
// picture's elements are told (request.places), none made.
Types::Tabment file_rows(const std::string& name, Formats::row_request& request);

}  // namespace Jpg
