// The constructor-notation output form.
#include "io/text/tree_text.hpp"

#include "core/types/types_print.hpp"
#include "core/scheme/dtd.hpp"
#include "io/text/tab_meta.hpp"

namespace Tree_text {

std::string get_prim(const Types::Tabment& t) { return Types_print::pptbt(t); }

std::string get_meta(const Types::Tabment& t) { return Tabment2table::dtd2str(Scheme_util::dtd_t(t, true)); }

std::string of_input(const std::string& meta, const Types::Tabment& t, const Types::dtd&) {
  // Returning here keeps get_meta from deriving the rules of t for a text that shows none.
  if (meta == "no" || meta == "normal") return "\n\n" + get_prim(t);
  if (meta == "only") return get_meta(t) + "\n\n";
  // dtd2str ends each rule with a line feed, so the closing mark starts its own line; "both" then
  // leaves one empty line before the data, any other mode two.
  const std::string frame_end = meta == "both" ? "!META>" : "!META>\n";
  return "<META!\n" + get_meta(t) + frame_end + "\n\n" + get_prim(t);
}

}  // namespace Tree_text
