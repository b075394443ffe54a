// The plain text reader: .txt files and the text literal, one ROW element
// per line.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/util/util.hpp"
#include "core/util/util_files.hpp"
#include "core/util/raisers.hpp"
#include "io/tab/tab2tbt.hpp"

namespace Tab2tbt {

using namespace Types;

namespace {

// Reads a file character by character: CR LF becomes LF, a lone CR before
// another character stays, a CR at the very end is dropped, and reading
// stops after the first two adjacent ">" (which stay in the text).
std::string read_txt_file(const std::string& name) {
  std::string why;
  const int fd = Util::open_inside(name, &why);
  if (fd < 0) throw Sys_error(name + ": " + why);
  std::unique_ptr<FILE, int (*)(FILE*)> f(::fdopen(fd, "rb"), &std::fclose);
  if (!f) {
    ::close(fd);
    throw Sys_error(name + ": " + std::strerror(errno));
  }
  std::string s;
  char p = ' ';
  for (int ci = std::fgetc(f.get()); ci != EOF; ci = std::fgetc(f.get())) {
    const char c = static_cast<char>(ci);
    if (c == '\n' && p == '\r') {
      s += '\n';
    } else {
      if (p == '\r') s += '\r';
      if (c != '\r') s += c;
      if (p == '>' && c == '>') break;
    }
    p = c;
  }
  return s;
}

Tabment rows_of(const std::string& s) {
  std::vector<Tabment> rows;
  size_t pos = 0;
  while (s.size() - pos > 1) {
    const size_t nl = s.find('\n', pos);
    rows.push_back(Tag0("ROW", El_tab(String_v(s.substr(pos, nl - pos)))));
    pos = nl + 1;
  }
  if (rows.empty()) return Coll_t(List, Inj("ROW"), Empty_c);
  if (rows.size() == 1) return Coll_t(List, Inj("ROW"), One_c(rows.front()));
  const auto n = static_cast<int64_t>(rows.size());
  return Coll_t(List, Inj("ROW"), List_c(clist{n, std::move(rows)}));
}

}  // namespace

Tabment txt2tbt(const std::string& name, const std::string& text) {
  if (!Util::isFileOK(name)) Raise::file_not_allowed();
  std::string s = name.empty() ? text : read_txt_file(name);
  s += '\n';
  return rows_of(s);
}

}  // namespace Tab2tbt
