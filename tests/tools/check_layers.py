#!/usr/bin/env python3
"""The layering of the source tree: every library folder includes and links
only folders below it in the one order that src/CMakeLists.txt keeps
(VELK_LAYERS, lowest first), and a header's functions are defined in the
layer the header lies in. Prints each arrow that runs up, and each
function defined in another layer than every header that declares it,
and fails.
Every layer is one folder with its own library (velk_<last part of the
folder>); two folders that use each other are no layering, so the list
joins none ("+" between folders is refused).
A folder inside a layer's folder that is no layer itself belongs to that
layer, with its library (core/stroke to core, io/tab to io).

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
    return [entry.split("+") for entry in m.group(1).split()]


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


def library_of(folders):
    """The library name of a layer (velk_<last part of its first folder>)."""
    return "velk_" + folders[0].rsplit("/", 1)[-1]


with open(os.path.join(src, "CMakeLists.txt")) as f:
    layer_list = layers_of(f.read())
joined = ["+".join(folders) for folders in layer_list if len(folders) > 1]
if joined:
    sys.exit("VELK_LAYERS joins folders into one layer: " + ", ".join(joined))
layers = [folder for folders in layer_list for folder in folders]
rank = {folder: i for i, folders in enumerate(layer_list) for folder in folders}
libraries = {library_of(folders): folders[0] for folders in layer_list if folders != ["main"]}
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


# ------------------------------------------------- where functions are defined

KEYWORDS = {"decltype", "alignas", "sizeof", "noexcept", "alignof", "static_assert", "requires",
            "__attribute__", "operator", "return", "if", "while", "for", "switch"}
NOT_FUNCTIONS = {"using", "typedef", "class", "struct", "enum", "union", "friend", "static_assert",
                 "template", "concept"}
TOKEN = re.compile(r'R"([^(\s]*)\((?:.|\n)*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\''
                   r"|//[^\n]*|/\*(?:.|\n)*?\*/|^[ \t]*#(?:\\\n|[^\n])*|::|->|[A-Za-z_]\w*|\S",
                   re.M)


def tokens(text):
    """The code tokens of a source file: no comments, no preprocessor lines,
    every string or character literal as one token."""
    for m in TOKEN.finditer(text):
        t = m.group(0)
        if t.startswith(("//", "/*")) or t.lstrip().startswith("#"):
            continue
        yield t


def function_name(statement):
    """The (qualified) name of the function a namespace-level statement
    declares or defines; None for anything else (types, variables, aliases)."""
    if not statement or statement[0] in NOT_FUNCTIONS and statement[0] != "template":
        return None
    angle = 0
    for i, t in enumerate(statement):
        if t == "template" and i == 0:
            continue
        if t == "<":
            angle += 1
        elif t == ">" and angle > 0:
            angle -= 1
        elif angle == 0 and t in ("=", "{"):
            return None
        elif angle == 0 and t in NOT_FUNCTIONS and t != "template":
            return None
        elif angle == 0 and t == "(":
            if i == 0 or not re.match(r"[A-Za-z_]\w*$", statement[i - 1]) or statement[i - 1] in KEYWORDS:
                return None
            name = [statement[i - 1]]
            j = i - 2
            while j >= 1 and statement[j] == "::" and re.match(r"[A-Za-z_]\w*$", statement[j - 1]):
                name.insert(0, statement[j - 1])
                j -= 2
            if j >= 0 and statement[j] in ("operator", "~"):
                return None
            return "::".join(name)
    return None


def namespace_functions(text):
    """The functions of a file at namespace level outside unnamed namespaces,
    by qualified name: (declared, defined) sets."""
    declared, defined = set(), set()
    scope = []  # per open brace: a namespace name, "" unnamed, None transparent
    statement = []
    toks = list(tokens(text))
    i = 0
    while i < len(toks):
        t = toks[i]
        i += 1
        if t == "}":
            if scope:
                scope.pop()
            statement = []
            continue
        if t == ";":
            name = function_name(statement)
            if name and "" not in scope:
                declared.add("::".join([s for s in scope if s] + [name]))
            statement = []
            continue
        if t != "{":
            statement.append(t)
            continue
        if statement and statement[0] in ("namespace", "inline") and "namespace" in statement[:2]:
            names = [x for x in statement[statement.index("namespace") + 1:] if x != "::"]
            scope.append("::".join(names))
        elif statement[:1] == ["extern"] and len(statement) == 2:
            scope.append(None)
        else:
            name = function_name(statement)
            if name and "" not in scope:
                qualified = "::".join([s for s in scope if s] + [name])
                declared.add(qualified)
                defined.add(qualified)
            depth = 1  # the body, skipped whole
            while i < len(toks) and depth:
                depth += {"{": 1, "}": -1}.get(toks[i], 0)
                i += 1
        statement = []
    return declared, defined


def layer_of(folder):
    return "+".join(layer_list[rank[folder]])


header_layers = {}  # qualified function name -> layers of the headers declaring it
sources = []
for root, dirs, files in os.walk(src):
    dirs[:] = [d for d in dirs if d not in ("web", "node_modules")]
    for name in files:
        rel = os.path.relpath(os.path.join(root, name), src)
        here = folder_of(rel, layers)
        if here is None or not name.endswith((".cpp", ".hpp")):
            continue
        with open(os.path.join(root, name), errors="replace") as f:
            declared, defined = namespace_functions(f.read())
        if name.endswith(".hpp"):
            for fn in declared:
                header_layers.setdefault(fn, set()).add(layer_of(here))
        else:
            sources.append((rel, layer_of(here), defined))

for rel, layer, defined in sorted(sources):
    for fn in sorted(defined):
        there = header_layers.get(fn)
        if there and layer not in there:
            wrong.append("%s defines %s, declared in %s" % (rel, fn, " and ".join(sorted(there))))

for w in wrong:
    print(w)
if wrong:
    print("%d faults of the layering (order: %s)" % (len(wrong), " < ".join("+".join(l) for l in layer_list)))
    sys.exit(1)
print("layers kept: " + " < ".join("+".join(l) for l in layer_list))
