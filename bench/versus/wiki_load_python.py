#!/usr/bin/env python3
"""What a user might write instead of the wiki corpus load: python3 with its
standard library reads "wiki.txt", the index files and the page files of a
corpus directory, cuts every page into its sections at the headings, takes
its links, categories and files with regular expressions and keeps the pages
as a list of dicts sorted by title.

    wiki_load_python.py DIR

Prints the time and the peak memory of the process.
"""
import os
import re
import resource
import sys
import time

HEADING = re.compile(r"(={2,})([^=]+?)(={2,})")
LINK = re.compile(r"\[\[([^\[\]|]*)(?:\|[^\[\]]*)?\]\]")
CATEGORY = re.compile(r"\[\[Kategorie:([^\]|]*)")
FILE = re.compile(r"\[\[(?:Datei|Image):")
REF = re.compile(r"<ref[^>/]*(?:/>|>.*?</ref>)", re.S)
MATH = re.compile(r"<math[^>]*>.*?</math>", re.S)


def main():
    os.chdir(sys.argv[1])
    t0 = time.time()
    pages = []
    with open("wiki.txt", encoding="utf-8") as f:
        sources = [line.rstrip("\n").split(";") for line in f if line.strip()]
    for src in sources:
        d, idx = src[0], (src[1] if len(src) > 1 else "idx.csv")
        with open(os.path.join(d, idx), encoding="utf-8") as f:
            entries = [line.rstrip("\n").split(";") for line in f][1:]
        for e in entries:
            with open(os.path.join(d, e[0]), encoding="utf-8") as f:
                text = f.read()
            text = MATH.sub("[[Math]]", REF.sub("[[Ref]]", text))
            parts = HEADING.split(text)
            sections = [("0", "Einleitung", parts[0].strip())]
            for i in range(1, len(parts) - 3, 4):
                sections.append((str(len(sections)), parts[i + 1].strip(), parts[i + 3].strip()))
            pages.append({"title": ";".join(e[1:-1]).replace(" ", "_"),
                          "sections": sections,
                          "links": sorted(set(LINK.findall(text))),
                          "categories": sorted(set(CATEGORY.findall(text))),
                          "files": len(FILE.findall(text))})
    pages.sort(key=lambda p: p["title"])
    secs = time.time() - t0
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024
    print("python3: %d pages in %.2f s, peak memory %.0f MB" % (len(pages), secs, peak))


if __name__ == "__main__":
    main()
