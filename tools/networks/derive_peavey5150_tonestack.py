#!/usr/bin/env python3
"""Derives the analog transfer function of the Peavey5150 lead tone stack from its netlist and
writes it as straight-line C++ (dsp/amps/Peavey5150/Peavey5150TonestackCoefficients.h).

    python3 tools/networks/derive_peavey5150_tonestack.py                   # rewrite the header
    python3 tools/networks/derive_peavey5150_tonestack.py --output-dir DIR --compare-to dsp/amps
                                                                            # exit 1 on a difference
    python3 tools/networks/derive_peavey5150_tonestack.py --verify         # also cross-check with sympy

The network is driven by an ideal source behind Rd at node X; the output is node O. With the
source short-circuited, the nodal admittance matrix Y (ground removed) gives

    H(s) = V_O / V_source = cofactor_XO(Y) / (Rd det Y),

and by the matrix-tree theorem det Y is the sum over the spanning trees of the product of their
admittances, and cofactor_XO(Y) the sum over the spanning two-tree forests that put X and O in
one tree and ground in the other. Multiplying both by the product of all resistances turns each
tree into s^k times the product of its k capacitances times the product of the resistances it
leaves out: D(s) and N(s) are polynomials in s, multilinear in the nine circuit values (Rd, Rb,
Rm1, Rm2, Cs, Rt1, Rt2, Rv1, Rv2). Both are then scaled by K0.

Everything is exact: the fixed element values are rationals read from their decimal text, every
monomial's factor is summed as a fraction and rounded once to the nearest double when the C++ is
written. N has no s^0, s^1 or s^6 term (every forest joining X to O contains C4 and another
capacitor, and no forest holds all six): those entries are not emitted, so they stay exactly 0
in the filter. --verify checks the expansion against sympy's determinant and cofactor of Y at
random rational points (needs python3-sympy); the derivation itself needs the standard library only."""

import argparse
import itertools
import os
import random
import sys
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TARGET = "Peavey5150/Peavey5150TonestackCoefficients.h"

K0 = Fraction("263501.04600016")

# The variables in the order the C++ function takes them.
VARIABLES = ["Rd", "Rb", "Rm1", "Rm2", "Cs", "Rt1", "Rt2", "Rv1", "Rv2"]

# (name, node, node, kind, value): kind "R" or "C"; value a decimal text, or None for a variable.
# Node G is ground, with the source short-circuited into it.
NETLIST = [
    ("Rd",  "X",  "G",  "R", None),
    ("R1",  "X",  "G",  "R", "33000.01"),
    ("C1",  "X",  "X2", "C", "10e-9"),
    ("R2",  "X2", "G",  "R", "47000.01"),
    ("Cs",  "X",  "T",  "C", None),
    ("Rt2", "T",  "W",  "R", None),
    ("Rt1", "W",  "L",  "R", None),
    ("R3",  "X",  "Y",  "R", "47000.01"),
    ("C2",  "Y",  "L",  "C", "22e-9"),
    ("C3",  "Y",  "Mw", "C", "22e-9"),
    ("Rb",  "L",  "M",  "R", None),
    ("Rm2", "M",  "Mw", "R", None),
    ("Rm1", "Mw", "G",  "R", None),
    ("R4",  "M",  "G",  "R", "47000.01"),
    ("Rv2", "W",  "V",  "R", None),
    ("Rv1", "V",  "G",  "R", None),
    ("C4",  "V",  "O",  "C", "22e-9"),
    ("R5",  "O",  "G",  "R", "39012573.2323065"),
    ("C5",  "O",  "G",  "C", "2.4e-12"),
]

NODES = sorted({n for e in NETLIST for n in e[1:3]})
ORDER = 6


def components(edges):
    """Union-find over the edges; returns the representative function, or None on a cycle."""
    parent = {n: n for n in NODES}

    def find(n):
        while parent[n] != n:
            parent[n] = parent[parent[n]]
            n = parent[n]
        return n

    for e in edges:
        a, b = find(e[1]), find(e[2])
        if a == b:
            return None
        parent[a] = b

    return find


def add_term(polynomial, tree, leave_out=()):
    """Adds the tree's term: s^k x capacitances in the tree x resistances outside it (except
    those in leave_out)."""
    in_tree = {e[0] for e in tree}
    k = 0
    factor = K0
    variables = []

    for name, _, _, kind, value in NETLIST:
        if name in leave_out or (kind == "C") != (name in in_tree):
            continue
        if kind == "C":
            k += 1
        if value is None:
            variables.append(name)
        else:
            factor *= Fraction(value)

    key = (k, tuple(sorted(variables, key=VARIABLES.index)))
    polynomial[key] = polynomial.get(key, Fraction(0)) + factor


def derive():
    """D and N as dicts (power of s, variables) -> exact factor, K0 included."""
    denominator, numerator = {}, {}
    edges = len(NODES) - 1

    for tree in itertools.combinations(NETLIST, edges):
        if components(tree) is not None:
            add_term(denominator, tree)

    for forest in itertools.combinations(NETLIST, edges - 1):
        find = components(forest)
        if find is not None and find("X") == find("O") and find("X") != find("G"):
            # Rd joins X to ground, so it is never in such a forest: dividing the resistance
            # product by Rd leaves it out.
            add_term(numerator, forest, leave_out=("Rd",))

    return denominator, numerator


def evaluate(polynomial, values, s):
    total = Fraction(0)
    for (k, variables), factor in polynomial.items():
        term = factor * s ** k
        for v in variables:
            term *= values[v]
        total += term
    return total


def check_rows(denominator, numerator):
    """The two published rows: s^0 of D and s^2 of N, at random rational points."""
    rng = random.Random(5)
    for _ in range(5):
        v = {name: Fraction(rng.randint(1000, 10 ** 6), rng.randint(1, 7)) for name in VARIABLES}
        v["Cs"] = Fraction(rng.randint(200, 700), 10 ** 12)
        d0 = sum(f * _product(v, vs) for (k, vs), f in denominator.items() if k == 0)
        expected = K0 * (v["Rd"] + Fraction("33000.01")) * ((v["Rt1"] + v["Rb"] + v["Rv2"] + v["Rv1"])
                                                             * (Fraction("47000.01") + v["Rm1"] + v["Rm2"])
                                                             + Fraction("47000.01") * (v["Rm1"] + v["Rm2"]))
        if d0 != expected:
            raise AssertionError("s^0 of D does not match the check row")

        n2 = sum(f * _product(v, vs) for (k, vs), f in numerator.items() if k == 2)
        expected = v["Rv1"] * (Fraction("7716925.79079874") * (2 * v["Rm1"] + v["Rb"] + v["Rm2"])
                               + Fraction("350769354127216") * v["Cs"] * (v["Rt1"] + v["Rm1"] + v["Rb"] + v["Rm2"])
                               + Fraction("164.18987550851") * v["Rb"] * (v["Rm1"] + v["Rm2"])
                               + Fraction("7463176159.47775") * v["Cs"] * (v["Rt1"] + v["Rb"]) * (v["Rm1"] + v["Rm2"]))
        # The published constants are rounded to 15 digits: agreement to 1e-12.
        if abs(n2 - expected) > abs(expected) * Fraction(1, 10 ** 12):
            raise AssertionError("s^2 of N does not match the check row: %r" % float(n2 / expected - 1))


def _product(values, variables):
    p = Fraction(1)
    for name in variables:
        p *= values[name]
    return p


def verify_with_sympy(denominator, numerator):
    import sympy

    rng = random.Random(11)
    index = {n: i for i, n in enumerate(n for n in NODES if n != "G")}

    for _ in range(3):
        v = {name: sympy.Rational(rng.randint(1000, 10 ** 6), rng.randint(1, 7)) for name in VARIABLES}
        v["Cs"] = sympy.Rational(rng.randint(200, 700), 10 ** 12)
        s = sympy.Rational(rng.randint(1, 10 ** 5), rng.randint(1, 9))
        y = sympy.zeros(len(index), len(index))
        resistances = sympy.Integer(1)

        for name, a, b, kind, value in NETLIST:
            x = v[name] if value is None else sympy.Rational(value)
            admittance = 1 / x if kind == "R" else s * x
            if kind == "R":
                resistances *= x
            for p, q in ((a, b), (b, a)):
                if p != "G":
                    y[index[p], index[p]] += admittance
                    if q != "G":
                        y[index[p], index[q]] -= admittance

        det = y.det(method="bareiss")
        cofactor = y.cofactor(index["X"], index["O"])
        fv = {k: Fraction(int(x.p), int(x.q)) for k, x in v.items()}
        fs = Fraction(int(s.p), int(s.q))
        k0 = sympy.Rational(K0.numerator, K0.denominator)

        if sympy.Rational(*_ratio(evaluate(denominator, fv, fs))) != k0 * resistances * det:
            raise AssertionError("D differs from K0 x resistances x det Y")
        if sympy.Rational(*_ratio(evaluate(numerator, fv, fs))) != k0 * resistances / v["Rd"] * cofactor:
            raise AssertionError("N differs from K0 x resistances / Rd x cofactor_XO Y")


def _ratio(f):
    return f.numerator, f.denominator


def emit(denominator, numerator):
    out = []
    out.append("// Generated by tools/networks/derive_peavey5150_tonestack.py from the tone stack netlist in it:")
    out.append("// do not edit. To change the network, edit the netlist and run:")
    out.append("// python3 tools/networks/derive_peavey5150_tonestack.py")
    out.append("")
    out.append("#pragma once")
    out.append("")
    out.append("namespace Vantor::Peavey5150Networks")
    out.append("{")
    out.append("    /** The lead tone stack: denominator[0 .. 6] and numerator[2 .. 5] (ascending powers of s) from")
    out.append("        the source resistance plus its 470 kohm series resistor (Rd), the bass resistance (Rb),")
    out.append("        the mids pot segments (Rm1 lower, Rm2 upper), the mid-shift capacitance (Cs, farads), the")
    out.append("        treble pot segments (Rt1 lower, Rt2 upper) and the volume pot segments (Rv1 lower with")
    out.append("        2.2 Mohm in parallel, Rv2 upper). Scaled by %s. numerator[0], [1] and [6] are" % str(float(K0)))
    out.append("        structurally zero and not written. %d + %d terms. */" % (len(denominator), len(numerator)))
    indent = " " * len("    inline void Peavey5150TonestackLeadCoefficients (")
    out.append("    inline void Peavey5150TonestackLeadCoefficients (%s," % ", ".join("double %s" % v for v in VARIABLES[:5]))
    out.append("%s%s," % (indent, ", ".join("double %s" % v for v in VARIABLES[5:])))
    out.append("%sdouble* denominator, double* numerator) noexcept" % indent)
    out.append("    {")

    for side, polynomial, powers in (("denominator", denominator, range(0, ORDER + 1)), ("numerator", numerator, range(2, ORDER))):
        for k in powers:
            terms = sorted(((vs, f) for (p, vs), f in polynomial.items() if p == k),
                           key=lambda t: (len(t[0]), [VARIABLES.index(x) for x in t[0]]))
            if not terms:
                raise AssertionError("no %s terms at s^%d" % (side, k))
            products = [" * ".join([repr(float(f))] + list(vs)) for vs, f in terms]
            head = "        %s[%d] = " % (side, k)
            line = head + products[0]
            for p in products[1:]:
                if len(line) + len(p) + 3 > 110:
                    out.append(line)
                    line = " " * len(head) + "+ " + p
                else:
                    line += " + " + p
            out.append(line + ";")

    out.append("    }")
    out.append("}")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--output-dir", default=os.path.join(ROOT, "dsp", "amps"))
    parser.add_argument("--compare-to", help="exit 1 when the generated file differs from the one here")
    parser.add_argument("--verify", action="store_true", help="cross-check with sympy (python3-sympy)")
    args = parser.parse_args()

    denominator, numerator = derive()

    for (k, _), _ in numerator.items():
        if k in (0, 1, ORDER):
            raise AssertionError("the numerator has an s^%d term" % k)

    check_rows(denominator, numerator)

    if args.verify:
        verify_with_sympy(denominator, numerator)

    text = emit(denominator, numerator)
    os.makedirs(args.output_dir, exist_ok=True)
    path = os.path.join(args.output_dir, TARGET)
    os.makedirs(os.path.dirname(path), exist_ok=True)

    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)

    if args.compare_to:
        try:
            with open(os.path.join(args.compare_to, TARGET), encoding="utf-8") as f:
                if f.read() != text:
                    raise OSError()
        except OSError:
            print("%s differs from what the netlist derives (written to %s)" % (os.path.join(args.compare_to, TARGET), path),
                  file=sys.stderr)
            return 1

    return 0


if __name__ == "__main__":
    sys.exit(main())
