// Start-up of the table file readers: installs the inline literal readers of
// the table text, hierarchical-sequence, plain text, JSON and CSV forms with
// the parser.
// Kept apart from tab2tbt.hpp because the reader library does not link the
// parser; main (which links both) includes this header.
#pragma once

#include "core/tab_oper/colnum.hpp"
#include "core/tab_oper/tuples.hpp"
#include "io/json.hpp"
#include "io/ocsv.hpp"
#include "io/tab2tbt.hpp"
#include "parser/velk_parser.hpp"

namespace Tab2tbt {

inline void init() {
  using Velk_parser::reader_form;
  using Velk_parser::register_reader;
  // Every literal's result has its tag names brought to upper case.
  const auto finish = [](const Types::Tabment& t) { return Tab_oper::rebuild_uppercase_tags(t); };
  register_reader(reader_form::TAB, [finish](const std::string& body) {
    return Tab_oper::csv2tup_t(finish(tab2tbt_t("", body, false)));
  });
  register_reader(reader_form::TABH,
                  [finish](const std::string& body) { return finish(tab2tbt_t("", body, true)); });
  register_reader(reader_form::HSQ, [finish](const std::string& body) {
    return finish(hsqfile2tbt(false, "", body, false));
  });
  register_reader(reader_form::HSQH, [finish](const std::string& body) {
    return finish(hsqfile2tbt(false, "", body, true));
  });
  register_reader(reader_form::HSQ0, [finish](const std::string& body) {
    return finish(hsqfile2tbt(false, "0", body, false));
  });
  register_reader(reader_form::HSQH0, [finish](const std::string& body) {
    return finish(hsqfile2tbt(false, "0", body, true));
  });
  register_reader(reader_form::TXT,
                  [finish](const std::string& body) { return finish(txt2tbt("", body)); });
  register_reader(reader_form::JSON, [finish](const std::string& body) { return finish(Json::json2tbt(body)); });
  register_reader(reader_form::CSV,
                  [finish](const std::string& body) { return finish(Ocsv::tabment_of_csv1(body)); });
}

}  // namespace Tab2tbt
