#!/usr/bin/env python3
"""Writes a tree of N nodes as an XML file with its DTD, for bench/versus/recext_vs_python.sh.

Node i (from 10) hangs below a node drawn among the WINDOW nodes before it;
nodes 0 to 9 are the top nodes. Each node is an element K holding its name
N ("n" and its number) and its children.

    recext_tree.py N FILE [WINDOW]      (WINDOW 2000 by default)

Prints the depth of the tree (K levels) on standard output.
"""
import random
import sys


def main():
    n = int(sys.argv[1])
    out = sys.argv[2]
    window = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
    rnd = random.Random(7)
    kids = [[] for _ in range(n)]
    depth = [1] * n
    for i in range(10, n):
        p = rnd.randrange(max(0, i - window), i)
        kids[p].append(i)
        depth[i] = depth[p] + 1
    parts = ['<?xml version="1.0" encoding="UTF-8" ?>\n',
             '<!DOCTYPE BAUM [<!ELEMENT BAUM (K*)>\n<!ELEMENT K (N, K*)>\n',
             '<!ELEMENT N (#PCDATA)>\n]>\n<BAUM>']
    # Pre-order without recursion: an open node is closed after its children.
    stack = [(i, False) for i in reversed(range(min(10, n)))]
    while stack:
        i, closing = stack.pop()
        if closing:
            parts.append('</K>')
            continue
        parts.append('<K><N>n%d</N>' % i)
        stack.append((i, True))
        stack.extend((k, False) for k in reversed(kids[i]))
    parts.append('</BAUM>\n')
    with open(out, 'w', encoding='utf-8') as f:
        f.write(''.join(parts))
    print(max(depth) if n else 0)


if __name__ == '__main__':
    main()
