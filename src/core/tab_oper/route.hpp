// Route interpolation: the polyline through a sequence of points in the
// plane, each leg from one point to the next cut into 600 equal steps.
#pragma once

#include "core/types/types.hpp"

namespace Tab_oper {

// The sampled points of the route through the points of a collection (or a
// tag around one), in its iteration order. A point is a tuple (x, y) of
// numbers, each possibly under a tag that names the coordinate; every value
// becomes a decimal number first. The result is a List of the points of all
// legs (601 for a leg, one for a leg of length zero) followed by the last
// point itself, element scheme the tuple of the first point's tag names; the
// List of LEER for no point.
// Failures: "ERG" and the operand on standard output, then Fehler
// "route_t not defined2", for an operand that is no collection; Fehler
// "hilf1" for a point of a leg that is no pair, "route_t not defined" for a
// single point that is no pair, "hilf1 a" for an empty coordinate; the
// generators' Fehler for a route of more points than their limit.
Types::Tabment route_t(const Types::Tabment& t);

}  // namespace Tab_oper
