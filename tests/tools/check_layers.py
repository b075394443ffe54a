#!/usr/bin/env python3
"""The layering of the source tree: every library folder includes and links
only folders below it in the one order that src/CMakeLists.txt keeps
(VELK_LAYERS, lowest first). Prints each arrow that runs up and fails.
Every layer is one folder with its own library (velk_<last part of the
folder>); two folders that use each other are no layering, so the list
joins none.

    check_layers.py SRC_DIR
"""
import os
import re
import sys

src = os.path.abspath(sys.argv[1])


def layers_of(cmake_text):
    m = re.search(r"set\(VELK_LAYERS\s+([^)]*)\)", cmake_text)
    if not m:
        sys.exit("src/CMakeLists.txt keeps no VELK_LAYERS list")
    entries = m.group(1).split()
    joined = [e for e in entries if "+" in e]
    if joined:
        sys.exit("VELK_LAYERS joins folders into one layer (%s): each folder is a layer of its own"
                 % ", ".join(joined))
    return entries


def folder_of(rel, layers):
    """The layer folder a file or include path belongs to: the longest
    layer folder it lies in, "main" for the files beside main.cpp."""
    best = None
    for f in layers:
        if f != "main" and (rel == f or rel.startswith(f + "/")):
            if best is None or len(f) > len(best):
                best = f
    if best is None and "/" not in rel:
        return "main"
    return best


def library_of(folder):
    """The library name of a layer (velk_<last part of its folder>)."""
    return "velk_" + folder.rsplit("/", 1)[-1]


with open(os.path.join(src, "CMakeLists.txt")) as f:
    layers = layers_of(f.read())
rank = {folder: i for i, folder in enumerate(layers)}
libraries = {library_of(folder): folder for folder in layers if folder != "main"}
wrong = []

for root, dirs, files in os.walk(src):
    dirs[:] = [d for d in dirs if d not in ("web", "node_modules")]
    for name in files:
        path = os.path.join(root, name)
        rel = os.path.relpath(path, src)
        here = folder_of(rel, layers)
        if here is None:
            continue
        if name.endswith((".cpp", ".hpp")):
            with open(path, errors="replace") as f:
                for no, line in enumerate(f, 1):
                    m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                    if not m:
                        continue
                    there = folder_of(m.group(1), layers)
                    if there is not None and there != here and rank[there] > rank[here]:
                        wrong.append("%s:%d includes %s (%s is above %s)" % (rel, no, m.group(1), there, here))
        elif name == "CMakeLists.txt" and here != "main":
            with open(path) as f:
                text = f.read()
            for m in re.finditer(r"target_link_libraries\(\s*(\S+)([^)]*)\)", text):
                for lib in re.findall(r"velk_\w+", m.group(2)):
                    there = libraries.get(lib)
                    if there is not None and rank[there] > rank[here]:
                        wrong.append("%s: %s links %s (%s is above %s)" % (rel, m.group(1), lib, there, here))

for w in wrong:
    print(w)
if wrong:
    print("%d arrows run up the layers (order: %s)" % (len(wrong), " < ".join(layers)))
    sys.exit(1)
print("layers kept: " + " < ".join(layers))
