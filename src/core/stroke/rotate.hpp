// Rotation of point sets: the points of a picture Tabment turned about the
// origin by an angle in degrees (counter-clockwise for positive angles when
// x grows to the right and y upwards). Colour tags ("RGB...") at the top of
// a picture stay; points nested as one coordinate paired with a collection
// of the other come out as flat collections of rotated pairs. Every rotated
// coordinate is a PZAHL value exactly as computed, also for integer input.
#pragma once

#include "core/types/types.hpp"

namespace Stroke {

// The rotate operator: the picture turned by the angle that f1 reads from
// the second operand (read first, so a bad angle fails before the picture
// is looked at).
Types::Tabment rotate_t(const Types::Tabment& picture, const Types::Tabment& angle);

// The angle in degrees: a ZAHL or PZAHL value, through any tags around it;
// Fehler "f1" for anything else. Integers of any size are converted to the
// nearest float.
double f1(const Types::Tabment& t);

// A picture turned by a degrees: two-column Tabments are points or point
// sets (rotate2); tuples are split at colour tags or into a leading point
// and the rest; collections, tags are rebuilt around their rotated parts.
// Fehler "rotate", "another RGB".
Types::Tabment rotate(double a, const Types::Tabment& t);

// Points and point sets turned by a degrees. Fehler "rotate2".
Types::Tabment rotate2(double a, const Types::Tabment& t);

// The new y (y·cos + x·sin) of the point (x, y), inside the tags of y.
// Fehler "rotateY" unless both are numbers inside tags and one-component
// tuples.
Types::Tabment rotateY(double a, const Types::Tabment& x, const Types::Tabment& y);

// The new x (x·cos − y·sin) of the point (x, y), inside the tags of x.
// Fehler "rotateX" unless both are numbers inside tags.
Types::Tabment rotateX(double a, const Types::Tabment& x, const Types::Tabment& y);

// The element scheme of a rotated collection: a collection of pairs of a
// value and a collection becomes one List of flat pairs.
Types::scheme flat2(const Types::scheme& s);

}  // namespace Stroke
