// Named raisers of the stock failure texts that many units share: the
// standard kinds with the fixed texts of list, text and number functions
// ("hd", "index out of bounds", "String.sub / Bytes.sub", ...), and the
// refusal of a file name. A unit that fails in one of these ways calls the
// raiser, so that every place raises the same kind with the same text.
//
// Invariants: each raiser throws exactly the kind and text its name says
// and never returns; no text here may change, callers and peers match them.
#pragma once

#include "core/util/base/exn.hpp"

namespace Raise {

// Failure: the head or the tail of an empty list, a list element that is
// not there.
[[noreturn]] inline void hd() { throw Velk::Failure("hd"); }
[[noreturn]] inline void tl() { throw Velk::Failure("tl"); }
[[noreturn]] inline void nth() { throw Velk::Failure("nth"); }

// Failure: a text that is no integer / no float.
[[noreturn]] inline void int_of_string() { throw Velk::Failure("int_of_string"); }
[[noreturn]] inline void float_of_string() { throw Velk::Failure("float_of_string"); }

// Invalid_argument: an index outside an array or text, a piece of text
// outside its text.
[[noreturn]] inline void index_out_of_bounds() { throw Velk::Invalid_argument("index out of bounds"); }
[[noreturn]] inline void sub() { throw Velk::Invalid_argument("String.sub / Bytes.sub"); }

// Invalid_argument: lists of unequal length walked in step, a negative list
// position, sizes and bounds out of range.
[[noreturn]] inline void list_map2() { throw Velk::Invalid_argument("List.map2"); }
[[noreturn]] inline void list_nth() { throw Velk::Invalid_argument("List.nth"); }
[[noreturn]] inline void bytes_create() { throw Velk::Invalid_argument("Bytes.create"); }
[[noreturn]] inline void string_make() { throw Velk::Invalid_argument("String.make"); }
[[noreturn]] inline void array_make() { throw Velk::Invalid_argument("Array.make"); }
[[noreturn]] inline void random_int() { throw Velk::Invalid_argument("Random.int"); }

// Not_found: a lookup that found nothing.
[[noreturn]] inline void not_found() { throw Velk::Not_found("Not_found"); }

// Fehler: a file name that the file-name check refuses.
[[noreturn]] inline void file_not_allowed() { throw Velk::Fehler("file not allowed"); }

}  // namespace Raise
