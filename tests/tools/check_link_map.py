#!/usr/bin/env python3
"""The units the program never reaches, held true against the link: the list
in src/README.md ("Units the program never reaches"), the sources of the
library velk_parked in src/CMakeLists.txt and the link map of velk (written
by its link, velk.map in the build folder) must agree.

- The map's list and velk_parked's sources are the same files.
- No library that velk links holds a parked unit, and velk links no
  velk_parked.
- Every object of the project's libraries that velk links is pulled by the
  link: a unit the program does not reach is parked and listed, not left in
  a library of the program.

    check_link_map.py SRC_DIR VELK_MAP AR
"""
import os
import re
import subprocess
import sys

src, map_path, ar = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), sys.argv[3]
build = os.path.dirname(map_path)
wrong = []


def listed_units():
    """The files that the map lists as never reached (paths below src/)."""
    with open(os.path.join(src, "README.md")) as f:
        text = f.read()
    m = re.search(r"^## Units the program never reaches\n(.*?)(?=^## |\Z)", text, re.M | re.S)
    if not m:
        sys.exit("src/README.md has no section 'Units the program never reaches'")
    return set(re.findall(r"`([\w/]+\.cpp)`", m.group(1)))


def parked_sources():
    """The sources of velk_parked in src/CMakeLists.txt."""
    with open(os.path.join(src, "CMakeLists.txt")) as f:
        text = f.read()
    m = re.search(r"add_library\(velk_parked\s+STATIC([^)]*)\)", text)
    if not m:
        sys.exit("src/CMakeLists.txt defines no library velk_parked")
    return set(m.group(1).split())


def linked_archives(map_text):
    """The project's archives that the link loaded (LOAD lines of the map),
    as paths relative to the build folder."""
    found = []
    for m in re.finditer(r"^LOAD (\S+\.a)$", map_text, re.M):
        path = m.group(1)
        full = os.path.normpath(os.path.join(build, path))
        if full.startswith(build + os.sep) and path not in found:
            found.append(path)
    return found


def members(archive):
    out = subprocess.run([ar, "t", os.path.join(build, archive)], check=True,
                         capture_output=True, text=True).stdout
    return set(out.split())


listed = listed_units()
parked = parked_sources()
for f in sorted(listed - parked):
    wrong.append("%s: listed in src/README.md but not a source of velk_parked" % f)
for f in sorted(parked - listed):
    wrong.append("%s: a source of velk_parked but not listed in src/README.md" % f)
for f in sorted(listed | parked):
    if not os.path.isfile(os.path.join(src, f)):
        wrong.append("%s: no such file in src/" % f)
parked_objects = {os.path.basename(f) + ".o": f for f in parked}

with open(map_path, errors="replace") as f:
    map_text = f.read()
archives = linked_archives(map_text)
if not archives:
    sys.exit("%s names no archive that the link loaded (not a GNU ld map?)" % map_path)
member_of = re.compile(r"([^\s()]+\.a)\(([^\s()]+\.o)\)")
pulled = {m for line in map_text.splitlines() if ".a(" in line for m in member_of.findall(line)}

for archive in archives:
    if os.path.basename(archive) == "libvelk_parked.a":
        wrong.append("velk links velk_parked (%s)" % archive)
        continue
    for obj in sorted(members(archive)):
        if obj in parked_objects:
            wrong.append("%s: parked, but %s holds it" % (parked_objects[obj], archive))
        elif (archive, obj) not in pulled:
            wrong.append("%s in %s: velk pulls no object of it; park it in velk_parked and list it "
                         "in src/README.md, or wire it in" % (obj[:-2], archive))

for w in wrong:
    print(w)
if wrong:
    print("%d disagreements between src/README.md, velk_parked and the link of velk" % len(wrong))
    sys.exit(1)
print("link map kept: %d archives, %d parked units, every linked unit pulled"
      % (len(archives), len(parked)))
