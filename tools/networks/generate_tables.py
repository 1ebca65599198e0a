#!/usr/bin/env python3
"""Turns the circuit coefficient tables of the amplifier networks (*.tables beside this script)
into C++: one inline function per filter class that fills the analog denominator and numerator
(ascending powers of s) as straight-line sums of factor x monomial, in table order.

The pedal networks are written as formulas instead (*.formulas: "a<k> = expression" per
coefficient); each expression is carried over token for token into C++ (the product dot and the
minus sign become * and -, a square mark x * x), so it is evaluated as written.

    python3 tools/networks/generate_tables.py                      # rewrite dsp/amps/<model>/*.h
    python3 tools/networks/generate_tables.py --output-dir DIR     # write elsewhere
    python3 tools/networks/generate_tables.py --output-dir DIR --compare-to dsp/amps
                                                                   # exit 1 on any difference

Factors are copied as written (a "x 10^e" exponent becomes "e", a U+2212 minus an ASCII one), so
the compiler rounds the same decimal to the same double. A block may also give each coefficient as a
written sum ("coefficients expressions": "- a1 = 6149.01 − 6.52·w + ..."), kept in its order, with
"(1 − w)" for the other segment of a pot. Standard library only."""

import argparse
import os
import re
import sys
import textwrap

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

OUTPUTS = [
    ("evh5150iii.tables", "EVH5150III/EVH5150IIINetworkCoefficients.h", "EVH5150III"),
    ("peavey5150.tables", "Peavey5150/Peavey5150NetworkCoefficients.h", "Peavey5150"),
    ("voxac30.tables", "VoxAC30/VoxAC30NetworkCoefficients.h", "VoxAC30"),
]

FORMULA_OUTPUTS = [
    ("maxonod808.formulas", "MaxonOD808/MaxonOD808NetworkCoefficients.h", "MaxonOD808"),
    ("mordane.formulas", "Mordane/MordaneNetworkCoefficients.h", "Mordane"),
]

NUMBER = re.compile(r"^([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)(?:\s*×\s*10\^([+-]?\d+))?$")
VARIABLE = re.compile(r"^([A-Za-z]+)(²)?$")


class TableError(Exception):
    pass


def literal(text, where):
    """The C++ double literal of a table entry, or None for an exact zero."""
    t = text.strip().replace("\u2212", "-")
    m = NUMBER.match(t)

    if not m:
        raise TableError("%s: not a number: %r" % (where, text))

    mantissa, exponent = m.group(1), m.group(2)

    if float(mantissa) == 0.0:
        return None

    if exponent is not None:
        if "e" in mantissa.lower():
            raise TableError("%s: two exponents in %r" % (where, text))
        mantissa = "%se%s" % (mantissa, exponent)

    if not any(c in mantissa for c in ".eE"):
        mantissa += ".0"

    return mantissa


def monomial(text, variables, where):
    """A row or column label as a list of variable names (with repeats for squares)."""
    t = text.strip()

    if t in ("constant", "1"):
        return []

    factors = []

    for part in re.split(r"[·\s]+", t):
        m = VARIABLE.match(part.replace("_", ""))

        if not m or m.group(1) not in variables:
            raise TableError("%s: unknown variable %r in %r" % (where, part, text))

        factors += [m.group(1)] * (2 if m.group(2) else 1)

    return factors


def cells(row):
    if not (row.startswith("|") and row.endswith("|")):
        raise TableError("not a table row: %r" % row)
    return [c.strip() for c in row[1:-1].split("|")]


def read_rows(lines, i):
    """The rows of the table starting at lines[i] (header, rule, body); returns (header, body, next i)."""
    header = cells(lines[i])
    if not re.match(r"^\|[-|\s]+\|$", lines[i + 1]):
        raise TableError("line %d: missing header rule" % (i + 2))
    body = []
    i += 2
    while i < len(lines) and lines[i].startswith("|"):
        body.append(cells(lines[i]))
        if len(body[-1]) != len(header):
            raise TableError("line %d: %d cells, header has %d" % (i + 1, len(body[-1]), len(header)))
        i += 1
    return header, body, i


def expression_terms(text, variables, where):
    """The terms of a written sum such as "6149.01 − 6.52·w + 7.85e-12·w·(1 − w)" as
    (literal, factors): a factor is a variable (squares repeated) or "(1.0 - v)". The sum keeps
    its written order; a leading minus belongs to the factor."""
    t = text.strip().replace("\u2212", "-")
    terms, depth, start = [], 0, 0
    pieces = []
    for i, ch in enumerate(t):
        depth += {"(": 1, ")": -1}.get(ch, 0)
        if depth == 0 and i > 0 and ch in "+-" and t[i - 1] == " " and i + 1 < len(t) and t[i + 1] == " ":
            pieces.append(t[start:i].strip())
            start = i
    pieces.append(t[start:].strip())
    for piece in pieces:
        sign = ""
        if piece[0] in "+-":
            sign, piece = ("-" if piece[0] == "-" else ""), piece[1:].strip()
        parts = piece.split("·")
        value = literal(sign + parts[0], where)
        if value is None:
            continue
        factors = []
        for part in parts[1:]:
            m = re.match(r"^\(1 - ([A-Za-z]+)\)$", part)
            if m and m.group(1) in variables:
                factors.append("(1.0 - %s)" % m.group(1))
            else:
                factors += monomial(part, variables, where)
        terms.append((value, factors))
    return terms


def parse(path):
    """Filters in file order: dict(name, order, variables, doc, terms) where terms maps
    ('denominator' | 'numerator', k) to a list of (literal, monomial)."""
    with open(path, encoding="utf-8") as f:
        lines = [l.rstrip("\n") for l in f]

    filters = []
    current = None
    i = 0

    while i < len(lines):
        line = lines[i]
        where = "%s:%d" % (os.path.basename(path), i + 1)

        if line.startswith("filter "):
            m = re.match(r"^filter (\w+) order (\d+) variables ([\w ]+)$", line)
            if not m:
                raise TableError("%s: bad filter line" % where)
            current = dict(name=m.group(1), order=int(m.group(2)), variables=m.group(3).split(), doc="", terms={})
            for side in ("denominator", "numerator"):
                for k in range(current["order"] + 1):
                    current["terms"][(side, k)] = []
            filters.append(current)
            i += 1
        elif line.startswith("# ") and current is not None and not current["doc"]:
            current["doc"] = line[2:].strip()
            i += 1
        elif line.startswith("#") or not line.strip():
            i += 1
        elif line in ("denominator terms-by-power", "numerator terms-by-power"):
            side = line.split()[0]
            header, body, i = read_rows(lines, i + 1)
            powers = [int(re.match(r"^s\^(\d+)$", h).group(1)) for h in header[1:]]
            if powers != list(range(current["order"] + 1)):
                raise TableError("%s: columns must be s^0 .. s^%d" % (where, current["order"]))
            for row in body:
                term = monomial(row[0], current["variables"], where)
                for k, entry in zip(powers, row[1:]):
                    value = literal(entry, where)
                    if value is not None:
                        current["terms"][(side, k)].append((value, term))
        elif line == "coefficients powers-by-part":
            header, body, i = read_rows(lines, i + 1)
            if header != ["k", "a_k constant", "a_k per ohm of R_s", "b_k"]:
                raise TableError("%s: unexpected columns %r" % (where, header))
            if [int(r[0]) for r in body] != list(range(current["order"] + 1)):
                raise TableError("%s: rows must be k = 0 .. %d" % (where, current["order"]))
            for row in body:
                k = int(row[0])
                for side, term, entry in (("denominator", [], row[1]), ("denominator", ["Rs"], row[2]), ("numerator", [], row[3])):
                    value = literal(entry, where)
                    if value is not None:
                        current["terms"][(side, k)].append((value, term))
        elif line == "coefficients coefficients-by-term":
            header, body, i = read_rows(lines, i + 1)
            if header[0] != "coefficient":
                raise TableError("%s: first column must be 'coefficient'" % where)
            columns = [monomial(h, current["variables"], where) for h in header[1:]]
            expected = ["a_%d" % k for k in range(current["order"] + 1)] + ["b_%d" % k for k in range(current["order"] + 1)]
            if [r[0] for r in body] != expected:
                raise TableError("%s: rows must be %s" % (where, ", ".join(expected)))
            for row in body:
                side = "denominator" if row[0][0] == "a" else "numerator"
                k = int(row[0][2:])
                for term, entry in zip(columns, row[1:]):
                    value = literal(entry, where)
                    if value is not None:
                        current["terms"][(side, k)].append((value, term))
        elif line == "coefficients expressions":
            names = ["a%d" % k for k in range(current["order"] + 1)] + ["b%d" % k for k in range(current["order"] + 1)]
            i += 1
            for name in names:
                m = re.match(r"^- (\w+) = (.+)$", lines[i]) if i < len(lines) else None
                if not m or m.group(1) != name:
                    raise TableError("%s:%d: expected '- %s = ...'" % (os.path.basename(path), i + 1, name))
                side = "denominator" if name[0] == "a" else "numerator"
                current["terms"][(side, int(name[1:]))] += expression_terms(m.group(2), current["variables"], where)
                i += 1
        else:
            raise TableError("%s: unexpected line %r" % (where, line))

    return filters


def emit(filters, source, prefix):
    out = []
    out.append("// Generated by tools/networks/generate_tables.py from tools/networks/%s: do not edit." % source)
    out.append("// To change a coefficient, edit the table and run: python3 tools/networks/generate_tables.py")
    out.append("")
    out.append("#pragma once")
    out.append("")
    out.append("namespace Vantor::%sNetworks" % prefix)
    out.append("{")

    for n, f in enumerate(filters):
        if n > 0:
            out.append("")
        params = ", ".join("double %s" % v for v in f["variables"])
        out.append("    /** %s" % f["doc"])
        out.append("        Fills denominator[0 .. %d] and numerator[0 .. %d] (ascending powers of s) of %s. */" % (f["order"], f["order"], f["name"]))
        out.append("    inline void %sCoefficients (%s, double* denominator, double* numerator) noexcept" % (f["name"], params))
        out.append("    {")

        used = set()
        for side in ("denominator", "numerator"):
            for k in range(f["order"] + 1):
                for _, term in f["terms"][(side, k)]:
                    used.update(term)
        for v in f["variables"]:
            if v not in used:
                out.append("        (void) %s;" % v)

        for side in ("denominator", "numerator"):
            for k in range(f["order"] + 1):
                terms = f["terms"][(side, k)]
                if not terms:
                    out.append("        %s[%d] = 0.0;" % (side, k))
                    continue
                products = [" * ".join([value] + term) for value, term in terms]
                head = "        %s[%d] = " % (side, k)
                line = head + products[0]
                for p in products[1:]:
                    # a - b is a + (-b) exactly: negation does not round.
                    sign, p = ("-", p[1:]) if p.startswith("-") else ("+", p)
                    if len(line) + len(p) + 3 > 110:
                        out.append(line)
                        line = " " * len(head) + sign + " " + p
                    else:
                        line += " " + sign + " " + p
                out.append(line + ";")

        out.append("    }")

    out.append("}")
    return "\n".join(out) + "\n"


FORMULA_TOKEN = re.compile(r"\s*(?:(?P<number>(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)|(?P<name>[A-Za-z]+)|(?P<op>[-+\u2212\u00b7\u00d7()\u00b2]))")


def translate(expression, variables, where):
    """The C++ form of a coefficient expression, as a list of top-level terms (for line breaking).
    Checks the tokens, the variables and the grammar (sum of products of numbers, variables and
    parenthesised sums; a square mark after a variable or a closing parenthesis)."""
    tokens = []
    position = 0
    text = expression.strip()

    while position < len(text):
        m = FORMULA_TOKEN.match(text, position)
        if not m or m.end() == position:
            raise TableError("%s: cannot read %r" % (where, text[position:]))
        position = m.end()
        if m.group("number") is not None:
            tokens.append(("number", m.group("number")))
        elif m.group("name") is not None:
            if m.group("name") not in variables:
                raise TableError("%s: unknown variable %r" % (where, m.group("name")))
            tokens.append(("name", m.group("name")))
        else:
            tokens.append(("op", {"\u2212": "-", "\u00b7": "*", "\u00d7": "*"}.get(m.group("op"), m.group("op"))))

    index = 0

    def peek():
        return tokens[index] if index < len(tokens) else (None, None)

    def take():
        nonlocal index
        index += 1
        return tokens[index - 1]

    def factor():
        kind, value = take() if index < len(tokens) else (None, None)
        if kind == "number":
            c = value if any(ch in value for ch in ".eE") else value + ".0"
        elif kind == "name":
            c = value
        elif (kind, value) == ("op", "("):
            c = "(" + " ".join(sum_of_terms()) + ")"
            if take() != ("op", ")"):
                raise TableError("%s: missing ) in %r" % (where, text))
        else:
            raise TableError("%s: expected a number, a variable or ( in %r" % (where, text))
        if peek() == ("op", "\u00b2"):
            take()
            if kind == "number":
                raise TableError("%s: square of a number in %r" % (where, text))
            c = "%s * %s" % (c, c)
        return c

    def product():
        parts = [factor()]
        while peek() == ("op", "*"):
            take()
            parts.append(factor())
        return " * ".join(parts)

    def sum_of_terms():
        terms = []
        sign = ""
        if peek() in (("op", "-"), ("op", "+")):
            sign = "-" if take()[1] == "-" else ""
        terms.append(sign + product())
        while peek() in (("op", "+"), ("op", "-")):
            terms.append(take()[1] + " " + product())
        return terms

    terms = sum_of_terms()
    if index != len(tokens):
        raise TableError("%s: unexpected %r in %r" % (where, tokens[index][1], text))
    return terms


def parse_formulas(path):
    """Filters in file order: dict(name, order, variables, doc, lines) where lines maps
    ('denominator' | 'numerator', k) to the C++ terms of that coefficient."""
    with open(path, encoding="utf-8") as f:
        lines = [l.rstrip("\n") for l in f]

    filters = []
    current = None

    for i, line in enumerate(lines):
        where = "%s:%d" % (os.path.basename(path), i + 1)

        if line.startswith("filter "):
            m = re.match(r"^filter (\w+) order (\d+) variables ([\w ]+)$", line)
            if not m:
                raise TableError("%s: bad filter line" % where)
            current = dict(name=m.group(1), order=int(m.group(2)), variables=m.group(3).split(), doc="", lines={})
            filters.append(current)
        elif line.startswith("# ") and current is not None and not current["doc"]:
            current["doc"] = line[2:].strip()
        elif line.startswith("#") or not line.strip():
            continue
        else:
            m = re.match(r"^([ab])(\d+) = (.+)$", line)
            if not m or current is None:
                raise TableError("%s: unexpected line %r" % (where, line))
            side = "denominator" if m.group(1) == "a" else "numerator"
            k = int(m.group(2))
            if k > current["order"]:
                raise TableError("%s: %s%d beyond order %d" % (where, m.group(1), k, current["order"]))
            if (side, k) in current["lines"]:
                raise TableError("%s: %s%d given twice" % (where, m.group(1), k))
            current["lines"][(side, k)] = translate(m.group(3), current["variables"], where)

    return filters


def emit_formulas(filters, source, prefix):
    out = []
    out.append("// Generated by tools/networks/generate_tables.py from tools/networks/%s: do not edit." % source)
    out.append("// To change a coefficient, edit the formulas and run: python3 tools/networks/generate_tables.py")
    out.append("")
    out.append("#pragma once")
    out.append("")
    out.append("namespace Vantor::%sNetworks" % prefix)
    out.append("{")

    for n, f in enumerate(filters):
        if n > 0:
            out.append("")
        params = ", ".join("double %s" % v for v in f["variables"])
        doc = textwrap.wrap(f["doc"], 96)
        out.append("    /** %s" % doc[0])
        out += ["        %s" % l for l in doc[1:]]
        out.append("        Fills denominator[0 .. %d] and numerator[0 .. %d] (ascending powers of s) of %s. */" % (f["order"], f["order"], f["name"]))
        out.append("    inline void %sCoefficients (%s," % (f["name"], params))
        out.append("        double* denominator, double* numerator) noexcept")
        out.append("    {")

        used = set()
        for terms in f["lines"].values():
            used.update(re.findall(r"[A-Za-z]+", " ".join(terms)))
        for v in f["variables"]:
            if v not in used:
                out.append("        (void) %s;" % v)

        for side in ("denominator", "numerator"):
            for k in range(f["order"] + 1):
                expression = " ".join(f["lines"].get((side, k), ["0.0"]))
                # Break only before a binary + or - (the translation writes those with spaces).
                pieces = re.split(r" (?=[-+] )", expression)
                head = "        %s[%d] = " % (side, k)
                line = head + pieces[0]
                for piece in pieces[1:]:
                    if len(line) + len(piece) + 1 > 110:
                        out.append(line)
                        line = " " * len(head) + piece
                    else:
                        line += " " + piece
                out.append(line + ";")

        out.append("    }")

    out.append("}")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--output-dir", default=os.path.join(ROOT, "dsp", "amps"))
    parser.add_argument("--compare-to", help="exit 1 when a generated file differs from the one here")
    args = parser.parse_args()

    os.makedirs(args.output_dir, exist_ok=True)
    status = 0

    jobs = [(source, target, prefix, lambda p, s, x: emit(parse(p), s, x)) for source, target, prefix in OUTPUTS]
    jobs += [(source, target, prefix, lambda p, s, x: emit_formulas(parse_formulas(p), s, x)) for source, target, prefix in FORMULA_OUTPUTS]

    for source, target, prefix, generate in jobs:
        try:
            text = generate(os.path.join(HERE, source), source, prefix)
        except TableError as e:
            print("error: %s" % e, file=sys.stderr)
            return 2

        path = os.path.join(args.output_dir, target)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)

        if args.compare_to:
            committed = os.path.join(args.compare_to, target)
            try:
                with open(committed, encoding="utf-8") as f:
                    same = f.read() == text
            except OSError:
                same = False
            if not same:
                print("%s differs from what %s generates (written to %s)" % (committed, source, path), file=sys.stderr)
                status = 1

    return status


if __name__ == "__main__":
    sys.exit(main())
