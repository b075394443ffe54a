// The failure kinds of the system. Every kind is its own exception type;
// none is caught by a handler for another. The program runner maps each kind
// to the prefix of its message.
#pragma once

#include <exception>
#include <string>

namespace Velk {

// Common base: carries the payload text (empty for kinds without one).
class Exn : public std::exception {
 public:
  explicit Exn(std::string text = {}) : text_(std::move(text)) {}
  const char* what() const noexcept override { return text_.c_str(); }
  const std::string& text() const noexcept { return text_; }
  // The identity text under which the kind is known when printed generically.
  virtual const char* identity() const noexcept = 0;

 private:
  std::string text_;
};

// One kind per identity text; distinct texts give distinct types.
template <const char* Ident>
class Kind : public Exn {
 public:
  using Exn::Exn;
  const char* identity() const noexcept override { return Ident; }
};
// Kinds of the Tabment model (unit Types).
inline constexpr char Never_id[] = "Types.Never";
using Never = Kind<Never_id>;
inline constexpr char Fehler_id[] = "Types.Fehler";
using Fehler = Kind<Fehler_id>;
inline constexpr char Type_mis_id[] = "Types.Type_mis";
using Type_mis = Kind<Type_mis_id>;
inline constexpr char Not_Coll_id[] = "Types.Not_Coll";
using Not_Coll = Kind<Not_Coll_id>;
inline constexpr char Div_avg_0_id[] = "Types.Div_avg_0";
using Div_avg_0 = Kind<Div_avg_0_id>;
inline constexpr char Velk_parse_error_id[] = "Types.Velk_parse_error";
using Velk_parse_error = Kind<Velk_parse_error_id>;
inline constexpr char Found_entry_exception_id[] = "Types.Found_entry_exception";
using Found_entry_exception = Kind<Found_entry_exception_id>;
inline constexpr char Cant_determine_position_id[] = "Types.Cant_determine_position";
using Cant_determine_position = Kind<Cant_determine_position_id>;

// The standard kinds with their fixed or given texts; Stack_overflow ends a
// walk over outside data that went deeper than its limit ("Stackoverflow").
inline constexpr char Failure_id[] = "Failure";
using Failure = Kind<Failure_id>;
inline constexpr char Invalid_argument_id[] = "Invalid_argument";
using Invalid_argument = Kind<Invalid_argument_id>;
inline constexpr char Not_found_id[] = "Not_found";
using Not_found = Kind<Not_found_id>;
inline constexpr char End_of_file_id[] = "End_of_file";
using End_of_file = Kind<End_of_file_id>;
inline constexpr char Assert_failure_id[] = "Assert_failure";
using Assert_failure = Kind<Assert_failure_id>;
inline constexpr char Sys_error_id[] = "Sys_error";
using Sys_error = Kind<Sys_error_id>;
inline constexpr char Division_by_zero_id[] = "Division_by_zero";
using Division_by_zero = Kind<Division_by_zero_id>;
inline constexpr char Stack_overflow_id[] = "Stack_overflow";
using Stack_overflow = Kind<Stack_overflow_id>;

}  // namespace Velk
