#!/usr/bin/env python3
"""Writes a synthetic wiki corpus for the start-up load benchmark.

    wiki_corpus_gen.py DIR [MEGABYTES] [SOURCES]

DIR gets "wiki.txt" naming SOURCES source directories (default 4), each
with an index file "idx.csv" (a header line and one line per page) and its
page files. The pages (about 5 KB each, MEGABYTES in all, default 100) hold
what real pages hold: an introduction, headings of two and three levels,
links with and without a label or a section, templates, an infobox on every
third page, references (opening and self-closing), formulas, comments,
file links, a literature list and categories. The same arguments always
give the same corpus.
"""
import os
import random
import sys


def main():
    out = sys.argv[1]
    megabytes = float(sys.argv[2]) if len(sys.argv) > 2 else 100.0
    sources = int(sys.argv[3]) if len(sys.argv) > 3 else 4
    rnd = random.Random(38)
    syll = ["ber", "lin", "mün", "chen", "ham", "burg", "stadt", "fluss", "berg", "tal",
            "wald", "see", "dorf", "land", "kir", "che", "haus", "markt", "brü", "cke",
            "ge", "schich", "te", "zeit", "alt", "neu", "nord", "süd", "ost", "west"]
    vocab = ["".join(rnd.choice(syll) for _ in range(rnd.randint(1, 4))) for _ in range(40000)]
    common = ["der", "die", "das", "und", "ist", "ein", "eine", "im", "von", "mit", "auf",
              "zu", "den", "des", "wurde", "als", "am", "nach", "bei", "sich"]

    def word():
        if rnd.random() < 0.35:
            return rnd.choice(common)
        # A rough Zipf law: small indices far more often.
        return vocab[int(len(vocab) * rnd.random() ** 3)]

    def sentence():
        ws = [word() for _ in range(rnd.randint(6, 18))]
        ws[0] = ws[0].capitalize()
        parts = []
        for w in ws:
            r = rnd.random()
            if r < 0.06:
                parts.append("[[%s]]" % w.capitalize())
            elif r < 0.08:
                parts.append("[[%s|%s]]" % (w.capitalize(), w))
            elif r < 0.09:
                parts.append("[[%s#%s]]" % (w.capitalize(), word().capitalize()))
            elif r < 0.095:
                parts.append("{{Lang|de|%s}}" % w)
            else:
                parts.append(w)
        text = " ".join(parts)
        r = rnd.random()
        if r < 0.15:
            text += "<ref>%s, %s %d.</ref>" % (word().capitalize(), word(), rnd.randint(1800, 2020))
        elif r < 0.2:
            text += '<ref name="r%d" />' % rnd.randint(1, 50)
        elif r < 0.23:
            text += " <math>x^%d + %s</math>" % (rnd.randint(2, 9), word())
        return text + rnd.choice([".", ".", ".", ",", "!", "?"])

    def paragraph():
        return " ".join(sentence() for _ in range(rnd.randint(2, 6)))

    def page(title):
        out = []
        if rnd.random() < 0.33:
            out.append("{{Infobox %s" % word().capitalize())
            for _ in range(rnd.randint(3, 8)):
                out.append("| %s = %s %s" % (word().capitalize(), word(), rnd.randint(1, 9999)))
            out.append("}}")
        out.append("'''%s''' %s" % (title, paragraph()))
        if rnd.random() < 0.3:
            out.append("<!-- %s %s -->" % (word(), word()))
        for _ in range(rnd.randint(2, 6)):
            out.append("== %s ==" % word().capitalize())
            out.append(paragraph())
            if rnd.random() < 0.4:
                out.append("=== %s %s ===" % (word().capitalize(), word()))
                out.append(paragraph())
            if rnd.random() < 0.15:
                out.append("[[Datei:%s.jpg|mini|%s [[%s]]]]" % (word(), word().capitalize(),
                                                                word().capitalize()))
        if rnd.random() < 0.3:
            out.append("== Literatur ==")
            for _ in range(rnd.randint(1, 4)):
                out.append("* %s %s: ''%s''. %d." % (word().capitalize(), word().capitalize(),
                                                    sentence(), rnd.randint(1900, 2020)))
            out.append("== Weblinks ==")
            out.append("* [[%s]]" % word().capitalize())
        for _ in range(rnd.randint(1, 4)):
            out.append("[[Kategorie:%s %s]]" % (word().capitalize(), word()))
        return "\n".join(out) + "\n"

    os.makedirs(out, exist_ok=True)
    limit = int(megabytes * 1e6)
    written = 0
    indexes = []
    for s in range(sources):
        d = os.path.join(out, "src%d" % s)
        os.makedirs(d, exist_ok=True)
        indexes.append(open(os.path.join(d, "idx.csv"), "w", encoding="utf-8"))
        indexes[-1].write("file;title;id\n")
    n = 0
    while written < limit:
        title = "%s %s %d" % (word().capitalize(), word(), n)
        text = page(title).encode("utf-8")
        s = n % sources
        name = "p%06d.txt" % n
        with open(os.path.join(out, "src%d" % s, name), "wb") as f:
            f.write(text)
        indexes[s].write("%s;%s;%d\n" % (name, title, n))
        written += len(text)
        n += 1
    for f in indexes:
        f.close()
    with open(os.path.join(out, "wiki.txt"), "w") as f:
        for s in range(sources):
            f.write("src%d\n" % s)
    print("%d pages, %d bytes in %s" % (n, written, out))


if __name__ == "__main__":
    main()
