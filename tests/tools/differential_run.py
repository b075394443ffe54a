#!/usr/bin/env python3
"""The differential run: generated programs answered with the fast ways on and
with every fast way off (VELK_FAST_OFF=all) must give the same answers,
failures, failure lines and console lines.

    differential_run.py VELK_BATCH [--pairs N] [--seed S] [--keep DIR]

The programs are generated near the shapes the fast ways take and the edges
where they give up (src/README.md, "The fast ways"): small tables of mixed
kinds (NaN, -0, 0., 2/2, words, truth values, order numbers, texts, empty
cells, repeated rows, names met twice) written in every reader's format
(.tab with and without META rules, .hsq with and without them, .csv, .json,
.xml), read, selected, grouped, extended, united, joined and naturally
selected, table literals grouped by names met twice, pictures selected and
grouped, and pairs of large files read side by side; each answered in one of
several forms and meta modes. The generator is seeded: the same seed and
count give the same programs and files.

velk-batch runs the cases one after the other in one process; two such
processes run the same cases, one with VELK_FAST_OFF=all, side by side. The
cases of a differing pair are printed with their files, and the exit status
is 1; 0 when every pair agrees, 2 when a batch could not run.
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

# ------------------------------------------------------------- cell values

# The texts of the cells of each kind of column, as a table text writes
# them. Equal numbers written differently, negative zeros, NaN and the
# infinities, words that read like numbers or truth values, and big integers
# sit beside the plain ones.
KINDS = {
    'int': ['0', '1', '2', '3', '-1', '-3', '10', '12', '100', '-0', '7', '1', '2'],
    'bigint': ['99999999999999999999', '-99999999999999999999', '1', '4611686018427387904',
               '9007199254740993', '4611686018427387903', '-4611686018427387904', '0'],
    'dec': ['0.', '1.', '1.0', '1.5', '-0.', '-2.25', '0.1', '2.5', '10.', 'nan', 'inf', '-inf', '0.0', '3.75'],
    'num': ['0', '-0', '0.', '2/2', '4/2', '1', '1.', '1.0', '1/2', '0.5', '2', 'nan', '-0.', '2.'],
    'ratio': ['1/2', '2/2', '4/2', '3/4', '-1/2', '2/4', '7/3'],
    'word': ['eva', 'Eva', 'x', 'X', 'abc', 'ABC', 'b', 'nan', 'zz', 'inf'],
    'text': ['"a b"', '"x"', '"Eva"', '"10"', '"1 2"', '"eva"', '"no"'],
    'bool': ['si', 'no'],
    'onr': ['1.2.3', '1.10', '1.2', '2.1', '1.2.3'],
    'mixed': ['1', 'nan', 'eva', 'no', 'si', '0', '-0', '0.', '2/2', '4/2', 'x', '1.', '10', '"10"', '9', '1.0',
              '1.2.3', 'Eva'],
}
KIND_WEIGHTS = [('int', 6), ('bigint', 1), ('dec', 3), ('num', 3), ('ratio', 1), ('word', 3), ('text', 1),
                ('bool', 1), ('onr', 1), ('mixed', 3)]
META_TYPE = {'int': 'ZAHL', 'bigint': 'ZAHL', 'dec': 'PZAHL', 'num': 'MIXE', 'ratio': 'RATIO', 'word': 'WORT',
             'text': 'TEXT', 'bool': 'BOOL', 'onr': 'ONR', 'mixed': 'MIXE'}
ALL_TYPES = ['ZAHL', 'PZAHL', 'RATIO', 'WORT', 'TEXT', 'BOOL', 'ONR', 'MIXE']
NAMES = ['A', 'B', 'C', 'K', 'N', 'V']


def weighted(rng, pairs):
    total = sum(w for _, w in pairs)
    x = rng.uniform(0, total)
    for v, w in pairs:
        x -= w
        if x <= 0:
            return v
    return pairs[-1][0]


class Table:
    """A table of named columns (a name may come twice), each of one kind of
    cells, its collection symbol and its rows of cell texts ('' an empty
    cell)."""

    def __init__(self, names, kinds, sym, rows):
        self.names, self.kinds, self.sym, self.rows = names, kinds, sym, rows


def make_table(rng, names=None, min_rows=0, max_rows=8):
    if names is None:
        width = rng.choice([1, 2, 2, 3, 3, 3, 4])
        names = rng.sample(NAMES, width)
        if width >= 2 and rng.random() < 0.12:
            names[rng.randrange(1, width)] = names[0]  # a name met twice
    kinds = [weighted(rng, KIND_WEIGHTS) for _ in names]
    # Columns of one name share their kind, as their META rule does.
    for i, n in enumerate(names):
        kinds[i] = kinds[names.index(n)]
    sym = weighted(rng, [('m', 8), ('b', 4), ('l', 4), ('m-', 1), ('b-', 1), ('l-', 1)])
    n = rng.randint(min_rows, max_rows)
    empties = rng.random() < 0.15
    rows = []
    for _ in range(n):
        if rows and rng.random() < 0.25:
            rows.append(list(rng.choice(rows)))  # a repeated row
            continue
        row = []
        for k in kinds:
            row.append('' if empties and rng.random() < 0.15 else rng.choice(KINDS[k]))
        rows.append(row)
    return Table(names, kinds, sym, rows)


# ------------------------------------------------------------- file forms

def aligned(lines):
    """The lines' cells in columns, each column as wide as its widest cell."""
    widths = [0] * max(len(l) for l in lines)
    for l in lines:
        for i, c in enumerate(l):
            widths[i] = max(widths[i], len(c))
    out = []
    for l in lines:
        cells = [c.ljust(widths[i] + 1) if i + 1 < len(l) else c for i, c in enumerate(l)]
        out.append(''.join(cells).rstrip())
    return out


def meta_rules(rng, t):
    """The META block of t and the type its rules give each column."""
    rules = ['<META!', 'TABMENT ! ' + ','.join(t.names) + ' ' + t.sym]
    types = {}
    for i, n in enumerate(t.names):
        if n in types:
            continue
        ty = META_TYPE[t.kinds[i]] if rng.random() < 0.9 else rng.choice(ALL_TYPES)
        types[n] = ty
        rules.append(n + ' ! ' + ty)
    rules.append('!META>')
    return rules, [types[n] for n in t.names]


def typed_rows(t, types):
    """The rows as a file under those rules holds them."""
    return [list(r) for r in t.rows]


def tab_text(rng, t, meta):
    head = [n + ',' for n in t.names]
    head[-1] = t.names[-1] + ' ' + t.sym
    rules, rows = [], [list(r) for r in t.rows]
    if meta:
        rules, types = meta_rules(rng, t)
        rows = typed_rows(t, types)
    lines = aligned([head] + rows)
    body = [lines[0], ''] + lines[1:]
    return '\n'.join(rules + body) + '\n'


def hsq_cell(c):
    return c if c else '""'


def hsq_text(rng, t, meta):
    rows = t.rows
    if meta:
        head, types = meta_rules(rng, t)
        rows = typed_rows(t, types)
    else:
        head = [','.join(t.names) + ' ' + t.sym if len(t.names) > 1 else t.names[0] + t.sym]
    return '\n'.join(head + [' '.join(hsq_cell(c) for c in r) for r in rows]) + '\n'


def csv_cell(c):
    if c.startswith('"'):
        c = c[1:-1]
    if any(ch in c for ch in ';"\n') or c != c.strip():
        return '"' + c.replace('"', '""') + '"'
    return c


def csv_text(t):
    return '\n'.join([';'.join(t.names)] + [';'.join(csv_cell(c) for c in r) for r in t.rows]) + '\n'


def json_value(c, kind):
    if c == '':
        return 'null'
    if c.startswith('"'):
        return c
    if kind in ('int', 'bigint') and c.lstrip('-').isdigit():
        return c
    if kind == 'dec' and c not in ('nan', 'inf', '-inf'):
        return c + '0' if c.endswith('.') else c
    if kind == 'bool':
        return 'true' if c == 'si' else 'false'
    return '"' + c + '"'


def json_text(t):
    objs = []
    for r in t.rows:
        objs.append('{' + ', '.join('"%s": %s' % (n, json_value(c, k)) for n, c, k in zip(t.names, r, t.kinds)) + '}')
    return '[\n' + ',\n'.join(objs) + '\n]\n'


def xml_text(t):
    names = []
    for n in t.names:
        if n not in names:
            names.append(n)
    dtd = ['<!ELEMENT H (%s)*>' % ','.join(t.names)] + ['<!ELEMENT %s (#PCDATA)>' % n for n in names]
    body = []
    for r in t.rows:
        for n, c in zip(t.names, r):
            body.append('  <%s>%s</%s>' % (n, c.strip('"'), n))
    return ('<?xml version="1.0" encoding="UTF-8" ?>\n<!DOCTYPE H [' + '\n'.join(dtd) + '\n]>\n<H>\n' +
            '\n'.join(body) + '\n</H>\n')


# The files of a data set: each table in every form the readers take.
FORMS_OF_FILES = ['tab', 'mtab', 'hsq', 'mhsq', 'csv', 'json', 'xml']


def file_name(table, form):
    ending = {'tab': '.tab', 'mtab': '.tab', 'hsq': '.hsq', 'mhsq': '.hsq', 'csv': '.csv', 'json': '.json',
              'xml': '.xml'}[form]
    return table + ('m' if form.startswith('m') else '') + ending


def write_table(rng, folder, name, t):
    texts = {
        'tab': tab_text(rng, t, False), 'mtab': tab_text(rng, t, True), 'hsq': hsq_text(rng, t, False),
        'mhsq': hsq_text(rng, t, True), 'csv': csv_text(t), 'json': json_text(t), 'xml': xml_text(t),
    }
    for form, text in texts.items():
        data = text.encode('utf-8')
        if form == 'tab' and rng.random() < 0.03 and t.rows:
            data = data.rstrip(b'\n') + b'\xff\xfe\n'  # a line that is no UTF-8
        with open(os.path.join(folder, file_name(name, form)), 'wb') as f:
            f.write(data)


class DataSet:
    """A folder of tables: a, b and c share names, so that they unite and
    join; each is written in every form."""

    def __init__(self, rng, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        big = rng.random() < 0.3
        self.tables = {}
        a = make_table(rng, min_rows=0, max_rows=40 if big else 8)
        self.tables['a'] = a
        # b: the names of a, or some of them with others, of the same kinds
        # or of others.
        names = list(a.names)
        if rng.random() < 0.5:
            names = names[:max(1, len(names) - 1)] + [rng.choice(NAMES)]
        b = make_table(rng, names=names, min_rows=0, max_rows=40 if big else 8)
        if rng.random() < 0.6:
            b.kinds = [a.kinds[a.names.index(n)] if n in a.names else k for n, k in zip(b.names, b.kinds)]
            b.rows = [[rng.choice(KINDS[k]) if c else c for c, k in zip(r, b.kinds)] for r in b.rows]
        if rng.random() < 0.5:
            b.sym = a.sym
        self.tables['b'] = b
        self.tables['c'] = make_table(rng, names=list(a.names), min_rows=1, max_rows=6)
        for name, t in self.tables.items():
            write_table(rng, folder, name, t)

    def file(self, rng, table='a', forms=None):
        return file_name(table, rng.choice(forms or FORMS_OF_FILES))


# ------------------------------------------------------------- programs

def column(rng, t, known=0.92):
    return rng.choice(t.names) if rng.random() < known else rng.choice(['Z', 'X', 'RGB'])


def program_value(c):
    """A cell text as the program writes the value: numbers as they are,
    words and truth values as texts."""
    if c.startswith('"') or c in ('nan', 'inf', '-inf') or not c or not (c[0].isdigit() or c[0] in '-.'):
        return '"%s"' % c.strip('"')
    if c.count('.') > 1:
        return '"%s"' % c
    return c


def constant(rng, t, name):
    kind = t.kinds[t.names.index(name)] if name in t.names else 'int'
    return program_value(rng.choice(KINDS[kind] + KINDS['num'][:6] + ['1', '"x"', 'eva', '1.5', '1/2']))


def comparison(rng, t):
    a = column(rng, t)
    op = rng.choice(['=', '=', '!=', '<', '<=', '>', '>='])
    r = rng.random()
    if r < 0.08:
        return '%s %s %s' % (a, op, column(rng, t))  # two columns: no constant
    if r < 0.12:
        return '%s + 1 %s %s' % (a, op, constant(rng, t, a))
    return '%s %s %s' % (a, op, constant(rng, t, a))


def condition(rng, t):
    c = comparison(rng, t)
    for _ in range(rng.choice([0, 0, 0, 1, 1, 2])):
        c = '(%s) %s (%s)' % (c, rng.choice(['&', 'or']), comparison(rng, t))
    return c


AGGS = ['++', '++1', '++:', 'max', 'min', '++', '++1', '**', 'median']


def gib(rng, t):
    """A gib of keys of the table with aggregates, lists or computed columns."""
    names = list(dict.fromkeys(t.names))
    sym = rng.choice(['m', 'm', 'm', 'b', 'l'])
    r = rng.random()
    if r < 0.15:
        return 'gib %s %s' % (column(rng, t), sym)  # atoms
    keys = rng.sample(names, rng.randint(1, min(2, len(names))))
    if rng.random() < 0.1:
        keys.append(keys[0])  # a key named twice
    if r < 0.35:
        if len(keys) < 2:
            keys.append(column(rng, t))
        return 'gib (%s) %s' % (', '.join(keys), sym)
    if r < 0.45:
        rest = [n for n in names if n not in keys] or [keys[0]]
        return 'gib %s, %s l %s' % (keys[0], rng.choice(rest), sym)
    if r < 0.5 and len(names) >= 3:
        rest = [n for n in names if n != keys[0]]
        return 'gib %s, (%s m) %s' % (keys[0], ', '.join(rest[:2]), sym)
    parts, defs = [], []
    for i in range(rng.choice([1, 1, 2])):
        new = ['S', 'D', 'M'][i]
        src = column(rng, t)
        if rng.random() < 0.2:
            src = '%s %s %s' % (src, rng.choice(['+', '*', '-']), rng.choice([column(rng, t), '1', '0.5']))
        parts.append(new)
        defs.append('%s := %s ! %s' % (new, src, rng.choice(AGGS)))
    if rng.random() < 0.15:
        k = keys[0]
        parts.append(k)
        defs.append('%s := %s ! %s' % (k, k, rng.choice(['++', '++1', 'max'])))
    return 'gib (%s) %s %s' % (', '.join(keys + parts), sym, ' '.join(defs))


def extension(rng, t):
    a, c = column(rng, t), column(rng, t)
    new = rng.choice(['X', 'X', 'X', 'A', 'W'])
    e = rng.choice(['%s + %s', '%s * %s', '%s - %s', '(%s - 3) * %s + 2', '%s * 0.5 - %s', '%s + 1.5', '%s = %s'])
    e = e % (a, c) if e.count('%s') == 2 else e % a
    return '%s := %s' % (new, e)


def after(rng, t, program):
    """Maybe a statement after the first."""
    r = rng.random()
    if r < 0.12:
        return program + '\n++1'
    if r < 0.2:
        return program + '\nsel %s' % condition(rng, t)
    return program


def literal(rng):
    """A table literal of a list of tuples named by =:, with a name met
    twice now and then, grouped."""
    width = rng.choice([2, 2, 3])
    kinds = [weighted(rng, KIND_WEIGHTS[:6]) for _ in range(width)]
    rows = []
    for _ in range(rng.randint(1, 5)):
        rows.append(', '.join(program_value(rng.choice(KINDS[k])) for k in kinds))
    names = rng.sample(['A', 'B', 'C'], width)
    if rng.random() < 0.5:
        names[1] = names[0]
    sym = rng.choice(['l', 'm', 'b'])
    target = list(names) if rng.random() < 0.6 else rng.sample(names, rng.randint(1, width))
    if len(target) == 1:
        g = 'gib %s %s' % (target[0], rng.choice(['m', 'b', 'l']))
    else:
        g = 'gib (%s) %s' % (', '.join(target), rng.choice(['m', 'b', 'l']))
    return '[%s]\n=: (%s) %s\n%s' % (' '.join(rows), ', '.join(names), sym, g)


def program_for(rng, ds):
    a, b, c = ds.tables['a'], ds.tables['b'], ds.tables['c']
    f = ds.file(rng, 'a')
    r = rng.random()
    if r < 0.1:
        return f
    if r < 0.24:
        return after(rng, a, '%s\nsel %s' % (f, condition(rng, a)))
    if r < 0.42:
        return after(rng, a, '%s\n%s' % (f, gib(rng, a)))
    if r < 0.5:
        return '%s\nsel %s\n%s' % (f, condition(rng, a), gib(rng, a))
    if r < 0.6:
        p = '%s\n%s' % (f, extension(rng, a))
        s = rng.random()
        if s < 0.3:
            return p + '\n' + gib(rng, a)
        if s < 0.5:
            return p + '\nsel %s' % condition(rng, a)
        return after(rng, a, p)
    if r < 0.72:
        op = rng.choice(['+coll', '+coll', '+coll', '-coll', ':coll'])
        p = '%s %s %s' % (f, op, ds.file(rng, 'b'))
        if rng.random() < 0.3:
            p += ' +coll %s' % ds.file(rng, 'c')
        return after(rng, a, p) if rng.random() < 0.3 else p
    if r < 0.82:
        op = rng.choice(['natsel', 'natsel', 'joincore'])
        if rng.random() < 0.3:
            return '%s join %s' % (f, ds.file(rng, 'b'))
        three = ', ' + ds.file(rng, 'c') if rng.random() < 0.2 else ''
        return '(%s, %s%s) %s' % (f, ds.file(rng, 'b'), three, op)
    if r < 0.86:
        return '%s\nsel= %s ! %s' % (f, column(rng, a), constant(rng, a, a.names[0]))
    if r < 0.95:
        return literal(rng)
    # A table written inline as a literal.
    return '%s +coll <TAB!\n%s!TAB>' % (f, tab_text(rng, c, False))


# Pictures and large files: a few folders of their own.

def write_picture(folder, w, h, seed):
    ppm = bytearray(b'P6\n%d %d\n255\n' % (w, h))
    noise = seed
    for y in range(h):
        for x in range(w):
            noise = (noise * 1103515245 + 12345) % (1 << 32)
            ppm += bytes([x * 7 % 256, y * 11 % 256, (noise >> 24) if (x + y) % 3 else 64])
    with open(os.path.join(folder, 'in.ppm'), 'wb') as f:
        f.write(ppm)
    with open(os.path.join(folder, 'pic.jpg'), 'wb') as out:
        subprocess.run(['cjpeg', '-quality', '85', os.path.join(folder, 'in.ppm')], stdout=out, check=True)


def picture_program(rng):
    r = rng.random()
    if r < 0.4:
        cond = rng.choice(['(Y > 0.05) & (X <= 0.1)', 'X < 0.02', 'RGB nth 1 > 100', 'RGB nth 2 <= 50',
                           '(RGB nth 1 < 50) & (RGB nth 3 > 128)', 'RGB nth 3 = 64', 'Y + 1 > 1.1', 'RGB = 254'])
        p = 'pic.jpg\nsel %s' % cond
        return p + rng.choice(['', '\n++1', '\nsel X > 0.01'])
    if r < 0.8:
        g = rng.choice(['gib S S := RGB nth 1 ! ++', 'gib (RGB, N) m N := X ! ++1', 'gib T T := RGB nth 2 ! ++:',
                        'gib (RGB, N) l N := X ! ++1', 'gib (RGB, N) m N := RGB ! ++1'])
        return 'pic.jpg\n%s%s' % (g, rng.choice(['', '\n++1', '\nsel N > 1']))
    return rng.choice(['pic.jpg', 'pic.jpg\n++1', 'pic.jpg\nX := X + Y'])


def write_large(folder, rng):
    """Two files of more than 256 KiB, read side by side by an operator."""
    for name, ending in (('big1', '.csv'), ('big2', '.csv'), ('big3', '.tab')):
        rows = ['K;A;B'] if ending == '.csv' else ['K ,A ,B m', '']
        n = 0
        size = sum(len(x) + 1 for x in rows)
        while size < 300 * 1024:
            row = [str(rng.randrange(1000)), rng.choice(['x', 'y', 'nan', '2/2', '1.5']), str(n)]
            line = ';'.join(row) if ending == '.csv' else ' '.join(row)
            rows.append(line)
            size += len(line) + 1
            n += 1
        with open(os.path.join(folder, name + ending), 'w') as f:
            f.write('\n'.join(rows) + '\n')


def large_program(rng):
    op = rng.choice(['+coll', '-coll', ':coll'])
    files = rng.sample(['big1.csv', 'big2.csv', 'big3.tab'], 2)
    p = '(%s %s %s)' % (files[0], op, files[1])
    return p + rng.choice(['\n++1', '\ngib A m', '\nsel K = 1\n++1'])


ANSWER_FORMS = [('tab', 6), ('csv', 3), ('json', 2), ('hsq', 2), ('tabh', 1), ('tab2022', 1), ('hsqh', 1),
                ('xml', 1), ('ment', 1), ('ocaml', 2), ('html', 1)]
META_MODES = [('no', 4), ('normal', 2), ('both', 1), ('only', 1)]


def generate(root, pairs, seed):
    rng = random.Random(seed)
    sets = []
    for i in range(max(8, pairs // 40)):
        sets.append(DataSet(rng, os.path.join(root, 'd%d' % i)))
    pictures = None
    if shutil.which('cjpeg'):
        pictures = os.path.join(root, 'pic')
        os.makedirs(pictures)
        write_picture(pictures, 24, 16, seed)
    large = os.path.join(root, 'large')
    os.makedirs(large)
    write_large(large, rng)
    cases = []
    for i in range(pairs):
        r = rng.random()
        if pictures and r < 0.03:
            folder, program = pictures, picture_program(rng)
        elif r < 0.035:
            folder, program = large, large_program(rng)
        else:
            ds = rng.choice(sets)
            folder, program = ds.folder, program_for(rng, ds)
        form = weighted(rng, ANSWER_FORMS)
        meta = weighted(rng, META_MODES)
        width = 100 if rng.random() < 0.9 else 30
        cases.append((str(i), form, width, meta, folder, program))
    return cases


# ------------------------------------------------------------- the runs

def write_cases(path, cases):
    with open(path, 'wb') as f:
        for cid, form, width, meta, folder, program in cases:
            data = program.encode('utf-8')
            f.write(b'#case %s %s %d %s %s %d\n' % (cid.encode(), form.encode(), width, meta.encode(),
                                                    folder.encode(), len(data)))
            f.write(data + b'\n')


def read_answers(path):
    answers = {}
    with open(path, 'rb') as f:
        data = f.read()
    pos = 0
    while pos < len(data):
        end = data.index(b'\n', pos)
        head = data[pos:end].decode().split(' ')
        n = int(head[4])
        answers[head[1]] = (head[2], head[3], data[end + 1:end + 1 + n])
        pos = end + 1 + n + 1
    return answers


def read_console(path):
    console, current = {}, None
    with open(path, 'rb') as f:
        for line in f:
            if line.startswith(b'#console '):
                current = line[len(b'#console '):].strip().decode()
                console[current] = b''
            elif current is not None:
                console[current] += line
    return console


def show_files(folder, program):
    out = []
    for name in sorted(os.listdir(folder)):
        if name in program.replace('\n', ' ').replace(',', ' ').replace('(', ' ').replace(')', ' ').split(' '):
            path = os.path.join(folder, name)
            if os.path.getsize(path) < 4000:
                with open(path, 'rb') as f:
                    out.append('--- %s\n%s' % (name, f.read().decode('utf-8', 'replace')))
    return '\n'.join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    ap.add_argument('velk_batch')
    ap.add_argument('--pairs', type=int, default=20000)
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--keep', help='generate into this folder and keep it')
    ap.add_argument('--show', type=int, default=10, help='differences printed in full')
    args = ap.parse_args()

    root = args.keep or tempfile.mkdtemp(prefix='velk-differential-')
    os.makedirs(root, exist_ok=True)
    started = time.time()
    try:
        cases = generate(root, args.pairs, args.seed)
        write_cases(os.path.join(root, 'cases'), cases)
        env_on = dict(os.environ)
        env_on.pop('VELK_FAST_OFF', None)
        env_off = dict(env_on, VELK_FAST_OFF='all')
        for env in (env_on, env_off):
            env.setdefault('VELK_RUN_TIME_MS', '20000')
        runs = []
        for way, env in (('on', env_on), ('off', env_off)):
            with open(os.path.join(root, 'cases'), 'rb') as cin:
                runs.append(subprocess.Popen([args.velk_batch], stdin=cin,
                                             stdout=open(os.path.join(root, 'answers-' + way), 'wb'),
                                             stderr=open(os.path.join(root, 'console-' + way), 'wb'), env=env))
        for way, p in zip(('on', 'off'), runs):
            if p.wait() != 0:
                print('velk-batch (ways %s) ended with status %d; its console: %s' %
                      (way, p.returncode, os.path.join(root, 'console-' + way)))
                args.keep = root
                return 2
        on, off = read_answers(os.path.join(root, 'answers-on')), read_answers(os.path.join(root, 'answers-off'))
        con_on, con_off = read_console(os.path.join(root, 'console-on')), read_console(os.path.join(root, 'console-off'))
        differ = []
        for cid, form, width, meta, folder, program in cases:
            if cid not in on or cid not in off:
                differ.append((cid, 'no answer'))
            elif on[cid] != off[cid]:
                differ.append((cid, 'answer'))
            elif con_on.get(cid, b'') != con_off.get(cid, b''):
                differ.append((cid, 'console'))
        by_id = {c[0]: c for c in cases}
        for cid, what in differ[:args.show]:
            _, form, width, meta, folder, program = by_id[cid]
            print('=== case %s differs (%s): form %s, width %d, meta %s, folder %s' % (cid, what, form, width, meta,
                                                                                   folder))
            print(program)
            print(show_files(folder, program))
            for way, ans, con in (('on', on, con_on), ('off', off, con_off)):
                a = ans.get(cid, ('-', '-', b''))
                print('--- ways %s: %s, line %s\n%s' % (way, a[0], a[1], a[2].decode('utf-8', 'replace')))
                if con.get(cid):
                    print('    console: %r' % con[cid])
        kinds = {}
        for c in on.values():
            kinds[c[0]] = kinds.get(c[0], 0) + 1
        print('%d pairs in %.1f s (%s), %d differ' % (len(cases), time.time() - started,
                                                     ', '.join('%s %d' % kv for kv in sorted(kinds.items())),
                                                     len(differ)))
        if differ:
            args.keep = root
            print('the cases and answers are kept in', root)
        return 1 if differ else 0
    finally:
        if not args.keep:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
