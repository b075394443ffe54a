// The file request protocol of the client: "locked", "exist", "save",
// "open", "dir". One command per request, in the lines of the body; names
// are relative to the request's working directory (the -d directory, or
// the one that its "workdir.txt" names).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/util/base/exn.hpp"
#include "core/types/types.hpp"
#include "core/types/types_print.hpp"
#include "core/util/raisers.hpp"
#include "core/util/format_names.hpp"
#include "core/util/util.hpp"
#include "core/util/util_files.hpp"
#include "io/formats.hpp"
#include "server/velk_cgi.hpp"

namespace Velk_cgi_file {

namespace {

// Reads body lines and counts the bytes they took (each line plus its line
// feed), so that the rest of the body is known exactly.
struct counting_reader {
  Server::request& r;
  int64_t count = 0;
  std::string line() {
    std::string l = r.inchan.read_line(static_cast<size_t>(r.content_length) + 1);
    count += static_cast<int64_t>(l.size()) + 1;
    if (count > r.content_length + 1) throw Velk::End_of_file();
    return l;
  }
};

// "save", "exist" and "open" accept the same names (Util::isSaveFile, the
// endings of the table of formats that count in requests), so every file
// that can be saved can be opened again; "dir" lists the endings that count
// in listings.

using Format_names::id;

// The ending of a format as the requests compare it (no dot, letter case
// as written).
std::string ending(id kind) { return std::string(Format_names::of(kind).name); }

bool ends_with(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string sys_text(const std::string& name) { return name + ": " + std::strerror(errno); }

// Sends the file line by line with line-feed line ends; the error text
// when it cannot be opened (also when it is no regular file or lies
// outside the working directory).
void send_file(Net::conn& o, const std::string& name) {
  std::string why;
  const int fd = Util::open_inside(name, &why);
  if (fd < 0) {
    o.write(name + ": " + why);
    return;
  }
  std::FILE* f = ::fdopen(fd, "rb");
  if (f == nullptr) {
    ::close(fd);
    o.write(sys_text(name));
    return;
  }
  std::string line;
  int c;
  bool any = false;
  while ((c = std::fgetc(f)) != EOF) {
    any = true;
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      o.write(line + "\n");
      line.clear();
      any = false;
    } else {
      line += static_cast<char>(c);
    }
  }
  if (any) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    o.write(line + "\n");
  }
  std::fclose(f);
}

bool ends_with_ic(const std::string& name, const std::string& word) {
  if (name.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char a = name[name.size() - word.size() + i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != word[i]) return false;
  }
  return true;
}

// The regular files of the working directory whose names end in the word,
// in listing order. Only regular files themselves, not symbolic links: the
// listing offers nothing that open would refuse.
std::vector<std::string> getfiles(const std::string& word) {
  std::vector<std::string> r;
  const int dfd = ::openat(Util::current_dir(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = dfd < 0 ? nullptr : ::fdopendir(dfd);
  if (d == nullptr) {
    const int e = errno;
    if (dfd >= 0) ::close(dfd);
    errno = e;
    throw Velk::Sys_error(sys_text("."));
  }
  while (const dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n == "." || n == ".." || !ends_with_ic(n, word)) continue;
    struct stat st {};
    if (::fstatat(dfd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      const std::string text = sys_text(n);
      ::closedir(d);
      throw Velk::Sys_error(text);
    }
    if (S_ISREG(st.st_mode)) r.push_back(n);
  }
  ::closedir(d);
  return r;
}

void cmd_locked(Net::conn& o) {
  o.write("\n");
  o.write(Util::locked() ? "yes" : "no");
}

void cmd_exist(counting_reader& in, Net::conn& o) {
  o.write("\n");
  const std::string name = in.line();
  if (!Util::isSaveFile(name)) {
    o.write("you are not allowed to write that file");
    return;
  }
  const int fd = Util::open_inside(name);
  if (fd >= 0) ::close(fd);
  o.write(fd >= 0 ? "yes" : "no");
}

void cmd_save(counting_reader& in, Server::request& r) {
  Net::conn& o = r.outchan;
  o.write("\n");
  if (Util::locked()) {
    o.write("saving files is disabled on this server");
    return;
  }
  const std::string name = in.line();
  if (!Util::isSaveFile(name)) {
    o.write(Util::save_refusal_text());
    return;
  }
  const int64_t size = r.content_length - in.count;
  if (size < 0) Raise::bytes_create();
  const std::string data = r.inchan.read_exact(static_cast<size_t>(size));
  if (const auto err = Util::write_file_atomically(name, data)) {
    o.write(*err);
    return;
  }
  o.write("wrote the file \"" + name + "\"");
}

void cmd_open(counting_reader& in, Net::conn& o) {
  o.write("\n");
  const std::string name = in.line();
  if (Util::isSaveFile(name)) {
    const std::string flag = in.line();
    if (ends_with(name, ending(id::Velk)) || flag == "true") send_file(o, name);
    else o.write(name + "\n");
    return;
  }
  // A name outside the working directory is never read; a database name
  // gets the placeholder answer, which reads no file.
  if (ends_with(name, ending(id::Rel))) {
    const std::string flag = in.line();
    if (flag == "true") {
      o.write(Types_print::pptbt(Formats::of(id::Rel).read_file(name)));
    } else {
      o.write(name + "\n");
    }
    return;
  }
  o.write("you are not allowed to load that file");
}

void cmd_dir(counting_reader& in, Net::conn& o) {
  const std::string word = in.line();
  const Format_names::format* f = Format_names::find(word);
  if (f == nullptr || (f->uses & Format_names::in_listings) == 0)
    throw Server::Refused("400 Bad Request", word + " is not an allowed suffix");
  std::string body = "[";
  // The database tables are no files of the folder.
  if (f->kind != id::Rel) {
    const std::vector<std::string> names = getfiles(word);
    for (size_t i = 0; i < names.size(); ++i) body += (i > 0 ? ", \"" : "\"") + names[i] + "\"";
  }
  body += "];";
  o.write("Content-Length: " + std::to_string(body.size()) + "\n\n");
  o.write(body);
}

}  // namespace

void file_cgi(Server::request& r) {
  const Server::Workdir wd;
  Net::conn& o = r.outchan;
  o.write("access-control-allow-headers: Accept, Content-Type\n");
  o.write("access-control-allow-methods: GET, HEAD, POST, DELETE, OPTIONS, PUT, PATCH\n");
  o.write("Content-Type: text/plain; charset=utf-8\n");
  counting_reader in{r};
  const std::string cmd = in.line();
  if (cmd == "locked") return cmd_locked(o);
  if (cmd == "exist") return cmd_exist(in, o);
  if (cmd == "save") return cmd_save(in, r);
  if (cmd == "open") return cmd_open(in, o);
  if (cmd == "dir") return cmd_dir(in, o);
  o.write("\n...");
}

}  // namespace Velk_cgi_file
