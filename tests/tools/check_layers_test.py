#!/usr/bin/env python3
"""The layer check on small source trees of two layers (low < high): it
passes a tree that keeps the layers and fails one where an include runs up
or a function of a header is defined in another layer, naming the fault.

    check_layers_test.py CHECK_LAYERS_PY
"""
import os
import subprocess
import sys
import tempfile

check = sys.argv[1]

LOW_HPP = """// Low things.
#pragma once
#include <string>
namespace Low {
int f(int x);
std::string g(const std::string& s = std::string("("));
template <class T>
T h(T x) { return x; }
}  // namespace Low
"""
LOW_CPP = """#include "low/low.hpp"
namespace Low {
int f(int x) { return x + 1; }
std::string g(const std::string& s) { return s + "{"; }
}  // namespace Low
"""
HIGH_HPP = """#pragma once
namespace High {
int k();
}
"""

# (the files of high/ besides high.hpp, whether the check passes, a text its
# complaint names)
CASES = [
    ({"high.cpp": '#include "low/low.hpp"\nnamespace High {\nint k() { return Low::f(1); }\n}\n'}, True, ""),
    ({"high.cpp": '#include "low/low.hpp"\nnamespace High {\nnamespace {\nint f(int x) { return x; }\n}\n'
                  'int k() { return f(1); }\n}\n'}, True, ""),
    # a helper of the same name in an unnamed namespace is no definition of Low::g
    ({"high.cpp": 'namespace Low {\nnamespace {\nint g() { return 0; }\n}\n}\n'}, True, ""),
    ({"high.cpp": 'namespace Low {\nint f(int x) {\n  return x;\n}\n}  // namespace Low\n'}, False,
     "high/high.cpp defines Low::f, declared in low"),
    ({"high.cpp": '#include "low/low.hpp"\nstd::string Low::g(const std::string& s) { return s; }\n'}, False,
     "high/high.cpp defines Low::g"),
    # an overload that a header of this layer declares
    ({"more.hpp": 'namespace Low {\nint f(double x);\n}\n',
      "high.cpp": '#include "high/more.hpp"\nnamespace Low {\nint f(double x) { return 1; }\n}\n'}, True, ""),
]


def write(root, rel, text):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


def run_check(files):
    with tempfile.TemporaryDirectory() as root:
        write(root, "CMakeLists.txt", "set(VELK_LAYERS low high main)\n")
        write(root, "low/low.hpp", LOW_HPP)
        write(root, "low/low.cpp", LOW_CPP)
        write(root, "high/high.hpp", HIGH_HPP)
        for rel, text in files.items():
            write(root, rel, text)
        p = subprocess.run([sys.executable, check, root], capture_output=True, text=True)
        return p.returncode, p.stdout + p.stderr


failures = []
for files, passes, named in CASES:
    code, out = run_check({"high/" + name: text for name, text in files.items()})
    if (code == 0) != passes or named not in out:
        failures.append("case %r: exit %d, expected %s naming %r:\n%s" % (files, code, passes, named, out))

code, out = run_check({"low/up.cpp": '#include "high/high.hpp"\n'})
if code == 0 or "low/up.cpp:1 includes high/high.hpp" not in out:
    failures.append("an include up the layers passed:\n" + out)

for f in failures:
    print(f)
sys.exit(1 if failures else 0)
