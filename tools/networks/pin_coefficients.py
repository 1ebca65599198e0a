#!/usr/bin/env python3
"""Pins a few analog coefficients of every amplifier and pedal network at a few knob settings.

The expected values are worked out here, apart from the C++ code and from the coefficient sources
it is generated from (*.tables, *.formulas): each pinned coefficient is written below once more,
either from the circuit's component values or as the expanded sum of the design's coefficient
sheet, and evaluated in exact rational arithmetic. The knob laws are reproduced step by step in
single precision, as the networks compute them. The output is a C++ table of cases that
tests/dsp/amps/NetworkCoefficientPinsTest.cpp checks the networks against.

    python3 tools/networks/pin_coefficients.py            # rewrite tests/dsp/amps/NetworkCoefficientPins.inc
    python3 tools/networks/pin_coefficients.py --check    # exit 1 when the committed table differs

Each case also carries the sum of the magnitudes of the coefficient's terms, the scale against
which the test measures a deviation (cancelling terms make the value itself a poor scale).
Standard library only."""

import argparse
import os
import re
import struct
import sys
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
OUTPUT = os.path.join(ROOT, "tests", "dsp", "amps", "NetworkCoefficientPins.inc")


# ---- single-precision knob laws -------------------------------------------------------------

def f32(x):
    return struct.unpack("f", struct.pack("f", float(x)))[0]


def clamp_pot(t):
    return max(min(t, f32(0.995)), f32(0.005))


def audio_taper_linear_segments(x):
    """0.2 x up to the middle, then 0.1 + 1.8 (x - 0.5)."""
    x = f32(x)
    if x <= 0.5:
        return f32(f32(x + x) * f32(0.1))
    return f32(f32(f32(x - f32(0.5)) * f32(1.8)) + f32(0.1))


def rational_taper(x):
    """x / (5.5 - 4.5 x)."""
    x = f32(x)
    return f32(x / f32(f32(5.5) - f32(f32(4.5) * x)))


def widen(t):
    return Fraction(t)


# ---- exact evaluation of a written sum --------------------------------------------------------

NUMBER = re.compile(r"(?<![A-Za-z_])(\d+\.?\d*(?:[eE][+-]?\d+)?)")


def evaluate(expression, variables):
    """Value and magnitude (sum of |term|) of an expression written with the product dot, the
    minus sign U+2212 and the square mark, over exact rationals."""
    text = expression.replace("\u00b7", "*").replace("\u2212", "-").replace("\u00b2", "**2")
    text = NUMBER.sub(lambda m: "Fraction('%s')" % m.group(1), text)
    scope = {"Fraction": Fraction}
    scope.update(variables)
    value = eval(text, {"__builtins__": {}}, scope)

    # The magnitude: every top-level term taken positive (expand one level of V·(...) as well).
    return value, magnitude_of(expression, scope)


def python_form(expression):
    text = expression.replace("\u00b7", "*").replace("\u2212", "-").replace("\u00b2", "**2")
    return NUMBER.sub(lambda m: "Fraction('%s')" % m.group(1), text)


def magnitude_of(expression, scope):
    """Sum of the magnitudes of the summands, looking inside a product with a bracketed sum."""
    magnitude = Fraction(0)
    for term in split_terms(expression):
        m = re.match(r"^\s*(-?)\s*([^()]*)\u00b7\((.*)\)\s*$", term)
        if m and len(split_terms(m.group(3))) > 1:
            factor = abs(eval(python_form(m.group(2)), {"__builtins__": {}}, scope))
            magnitude += factor * magnitude_of(m.group(3), scope)
        else:
            magnitude += abs(eval(python_form(term), {"__builtins__": {}}, scope))
    return magnitude


def split_terms(expression):
    """The top-level summands of an expression (signs kept)."""
    text = expression.replace("\u2212", "-").strip()
    terms, depth, current = [], 0, ""
    for i, ch in enumerate(text):
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
        if depth == 0 and ch in "+-" and current.strip() and not re.search(r"[eE]$", current):
            terms.append(current)
            current = "" if ch == "+" else "-"
            continue
        current += ch
    if current.strip():
        terms.append(current)
    return terms


# ---- the networks -------------------------------------------------------------------------------
#
# Each network: the C++ class, its cases (source resistance, knob values in control order), a
# function from the knobs to the circuit variables, and the pinned coefficients ("a<k>" of the
# denominator, "b<k>" of the numerator, ascending powers of s), each an expression over those
# variables or a function returning (value, magnitude).

def knobs_none(controls):
    return {}


# The first high-gain model's networks.

def lead12_pot(controls):
    t = widen(clamp_pot(audio_taper_linear_segments(controls[0])))
    return {"Ru": (1 - t) * 1000000, "Rl": (t * 1000000) * 1000000 / (t * 1000000 + 1000000)}


def lead12_numerator(k):
    """The gain network's numerator from its factored form: Rl s (1 + 1 nF Ru s)(cubic)."""
    def coefficient(v):
        cubic = [Fraction("158.439705036"), Fraction("0.140356580536"), Fraction("7.42879695823e-6"),
                 Fraction("6.64696722302e-13")]
        linear = [Fraction(1), Fraction("1.0e-9") * v["Ru"]]
        product = [Fraction(0)] * 6
        for i, x in enumerate(linear):
            for j, y in enumerate(cubic):
                product[1 + i + j] += v["Rl"] * x * y
        return product[k], abs(v["Rl"]) * sum(abs(x) for x in linear) * sum(abs(y) for y in cubic)
    return coefficient


def lead_power_pots(controls):
    tp = widen(clamp_pot(audio_taper_linear_segments(controls[0])))
    tr = widen(clamp_pot(audio_taper_linear_segments(controls[1])))
    return {"Rp": (1 - tp) * 10000, "Rr": tr * 1000000}


def lead_tonestack_pots(controls):
    bass = widen(clamp_pot(rational_taper(controls[0])))
    mids = widen(clamp_pot(f32(controls[1])))
    treble = widen(clamp_pot(f32(controls[2])))
    volume = widen(clamp_pot(rational_taper(controls[3])))
    return {"Rw": bass * 1000000 + (1 - mids) * 25000, "Rm": mids * 25000, "Rt": treble * 250000,
            "Rv": volume * 1000000}


# The second high-gain model's networks.

def second12_pot(controls):
    t = widen(clamp_pot(rational_taper(controls[0])))
    rest = (1 - t) * 1000000
    return {"Rg": t * 1000000, "Rh": (rest * 1000000) / (rest + 1000000)}


def second_power_pots(controls):
    tp = widen(clamp_pot(rational_taper(controls[0])))
    tr = widen(clamp_pot(rational_taper(controls[1])))
    return {"Rp": (1 - tp) * 10000, "Rr": tr * 1000000}


# The top-boost model's networks.

def top_boost_input(controls):
    selector = f32(controls[0])
    k = int(2 * selector)
    if k > 1:
        k -= 1
    k = 1 if k > 0 else 0
    return {"Ri": Fraction(68000 if k == 0 else 34000), "Rg": Fraction(68000 if k == 0 else 1000000)}


def top_boost_input_coefficient(name):
    """The input network from its component values: Rs + Ri into Rg beside the first valve's input."""
    def coefficient(v):
        rp, gm, Rk, Ck = Fraction(62500), Fraction("0.0016"), Fraction(1500), Fraction("25e-6")
        RL, Cgp = Fraction("152777.77777777778"), Fraction("2.4e-12")
        P0 = Rk + RL + rp + gm * Rk * rp
        P1 = Rk * RL * Cgp + Rk * RL * Ck + Rk * Ck * rp + RL * Cgp * rp + gm * Rk * RL * Cgp * rp
        P2 = Rk * RL * rp * Cgp * Ck
        Q1 = Cgp * (Rk + RL + rp + gm * Rk * rp + gm * RL * rp)
        Q2 = Cgp * Ck * Rk * (RL + rp + gm * RL * rp)
        R, Rg = v["Rs"] + v["Ri"], v["Rg"]
        value = {"b0": Rg * P0, "b1": Rg * P1, "b2": Rg * P2, "a0": (R + Rg) * P0,
                 "a1": (R + Rg) * P1 + R * Rg * Q1, "a2": (R + Rg) * P2 + R * Rg * Q2}[name]
        return value, abs(value)
    return coefficient


def top_boost_gain(controls):
    return {"w": widen(clamp_pot(rational_taper(controls[0])))}


def top_boost_tonestack(controls):
    b = widen(clamp_pot(rational_taper(controls[0])))
    t = widen(clamp_pot(f32(controls[1])))
    return {"b": b, "t": t, "g": 1 / (1010000 - 1000000 * b)}


def top_boost_power(controls):
    return {"v": widen(clamp_pot(rational_taper(controls[0]))), "c": widen(clamp_pot(rational_taper(controls[1])))}


# The overdrive pedal's tone and level network.

def overdrive_tone_level(controls):
    p = f32(controls[0])
    x = f32(2 * p)
    if p < 0.5:
        tone = f32(f32(f32(0.5) * x) / f32(f32(6) - f32(f32(5) * x)))
    else:
        xm1 = f32(x - f32(1))
        tone = f32(f32(0.5) * f32(f32(1) + f32(f32(f32(6) * xm1) / f32(f32(f32(5) * xm1) + f32(1)))))
    return {"T": widen(tone), "l": widen(clamp_pot(f32(controls[1])))}


# The JFET distortion pedal's networks.

def distortion_gain(controls):
    return {"g": widen(clamp_pot(rational_taper(controls[0])))}


def distortion_tonestack(controls):
    shape = f32(controls[5])
    return {"B": widen(clamp_pot(audio_taper_linear_segments(controls[0]))),
            "L": widen(clamp_pot(f32(controls[1]))), "H": widen(clamp_pot(f32(controls[2]))),
            "T": widen(clamp_pot(f32(controls[3]))), "V": widen(clamp_pot(f32(controls[4]))),
            "k": Fraction(1 if shape >= 0.5 else 0)}

MORDANE_TONESTACK = {
    "a0": "995000 + 1000000·B + 250000·H",
    "a1": "147928.16 + 812.46·k + 169963·B + 547.25·L + 37231.0625·H + 497.5·T + 0.02189·Rs + 1128.6·k·B + 550·B·L − 13.75·L² + 200.0625·k·H + 5437.5·B·H + 137.5·L·H − 15.625·H² + 500·B·T + 125·H·T + 0.022·B·Rs + 0.0055·H·Rs − 82.5·k·B·H − 20.625·k·H²",
    "a4": "1.069621623e-5 + 5.580725609e-6·k + 0.0003690450693·B − 3.24644694e-6·L + 5.033959219e-6·H + 1.854805294e-5·T + 2.251509648e-10·Rs + 0.0001456082988·k·B − 7.428321648e-7·k·L + 0.0001989004836·B·L − 4.972512091e-6·L² + 2.103187969e-6·k·H + 0.0001700798688·B·H − 1.917250672e-6·L·H − 1.632422344e-6·H² + 6.86187367e-6·k·T + 0.0006205615377·B·T − 5.936121606e-6·L·T + 4.603879844e-6·H·T + 1.116527092e-10·k·Rs + 7.492955371e-9·B·Rs − 1.741523627e-10·L·Rs + 1.051832581e-10·H·Rs + 3.739165292e-10·T·Rs + 6.271655762e-5·k·B·L − 1.56791394e-6·k·L² + 4.283989875e-5·k·B·H − 4.048976869e-7·k·L·H + 7.988019188e-5·B·L·H − 1.997004797e-6·L²·H − 2.154797494e-6·k·H² − 3.401839375e-5·B·H² + 2.033934375e-7·L·H² + 0.0001142789812·k·B·T − 4.145632425e-8·k·L·T + 0.0003032992655·B·L·T − 7.582481638e-6·L²·T + 1.535483194e-6·k·H·T + 0.0001528766937·B·H·T − 1.672928984e-6·L·H·T − 1.202342969e-6·H²·T + 2.468838519e-9·k·B·Rs − 5.626843362e-11·k·L·Rs + 4.29487322e-10·B·L·Rs − 1.073718305e-11·L²·Rs + 4.014691973e-11·k·H·Rs + 3.402498825e-9·B·H·Rs − 8.400209469e-11·L·H·Rs − 2.643358438e-11·H²·Rs + 1.106332923e-10·k·T·Rs + 1.183391495e-8·B·T·Rs − 2.821304365e-10·L·T·Rs + 9.4116825e-11·H·T·Rs + 8.811253275e-6·k·B·L·H − 2.202813319e-7·k·L²·H − 4.490427975e-5·k·B·H² + 2.684793375e-7·k·L·H² − 9.24515625e-6·B·L·H² + 2.311289063e-7·L²·H² + 7.26174966e-6·k·B·L·T − 1.815437415e-7·k·L²·T + 2.013170775e-5·k·B·H·T − 8.239305938e-8·k·L·H·T + 7.244988438e-5·B·L·H·T − 1.811247109e-6·L²·H·T − 1.587092719e-6·k·H²·T − 1.681521875e-5·B·H²·T + 2.0796875e-9·L·H²·T + 8.956810104e-11·k·B·L·Rs − 2.239202526e-12·k·L²·Rs + 5.43499209e-10·k·B·H·Rs − 1.328585899e-11·k·L·H·Rs + 3.62742875e-11·B·L·H·Rs − 9.068571875e-13·L²·H·Rs − 3.489233138e-11·k·H²·Rs − 3.77625875e-10·B·H²·Rs + 9.1476e-12·L·H²·Rs + 3.033066828e-10·k·B·T·Rs − 3.605679e-12·k·L·T·Rs + 4.3335545e-10·B·L·T·Rs − 1.083388625e-11·L²·T·Rs + 2.5539228e-11·k·H·T·Rs + 2.9598415e-9·B·H·T·Rs − 7.302009688e-11·L·H·T·Rs − 1.708746875e-11·H²·T·Rs − 1.220360625e-5·k·B·L·H² + 3.050901562e-7·k·L²·H² − 9.96752625e-7·k·B·L·H·T + 2.491881562e-8·k·L²·H·T − 2.219608875e-5·k·B·H²·T + 2.7451875e-9·k·L·H²·T − 9.453125e-8·B·L·H²·T + 2.36328125e-9·L²·H²·T + 3.9590595e-12·k·B·L·H·Rs − 9.89764875e-14·k·L²·H·Rs − 4.98466155e-10·k·B·H²·Rs + 1.2074832e-11·k·L·H²·Rs − 4.159375e-12·B·L·H²·Rs + 1.03984375e-13·L²·H²·Rs + 6.82803e-12·k·B·L·T·Rs − 1.7070075e-13·k·L²·T·Rs − 4.080846e-11·k·B·H·T·Rs + 1.210378125e-12·k·L·H·T·Rs + 3.2896875e-11·B·L·H·T·Rs − 8.22421875e-13·L²·H·T·Rs − 2.255545875e-11·k·H²·T·Rs − 3.78125e-12·B·H²·T·Rs − 9.453125e-14·L·H²·T·Rs − 1.2478125e-7·k·B·L·H²·T + 3.11953125e-9·k·L²·H²·T − 5.490375e-12·k·B·L·H²·Rs + 1.37259375e-13·k·L²·H²·Rs − 4.99125e-13·k·B·L·H·T·Rs + 1.2478125e-14·k·L²·H·T·Rs − 4.99125e-12·k·B·H²·T·Rs − 1.2478125e-13·k·L·H²·T·Rs",
    "a5": "4.042746125e-10 + 5.336424885e-10·k + 1.61709845e-8·B − 1.27303495e-10·L + 2.150396875e-10·H + 8.343539875e-10·T + 1.040244714e-14·Rs + 2.134569954e-8·k·B − 1.680406134e-10·k·L + 1.10788447e-8·B·L − 2.769711175e-10·L² + 2.838523875e-10·k·H + 8.6015875e-9·B·H − 1.221608438e-10·L·H − 2.150396875e-10·H² + 1.101347264e-9·k·T + 3.33741595e-8·B·T − 2.856093075e-10·L·T + 2.150396875e-10·H·T + 1.373123022e-14·k·Rs + 4.160978855e-13·B·Rs − 9.73300405e-15·L·Rs + 5.533216562e-15·H·Rs + 2.146888026e-14·T·Rs + 1.4624075e-8·k·B·L − 3.656018751e-10·k·L² + 1.13540955e-8·k·B·H − 1.612523138e-10·k·L·H + 3.71515375e-9·B·L·H − 9.287884375e-11·L²·H − 2.838523875e-10·k·H² − 8.6015875e-9·B·H² + 1.00656875e-10·L·H² + 4.405389054e-8·k·B·T − 3.770042859e-10·k·L·T + 2.19497872e-8·B·L·T − 5.4874468e-10·L²·T + 2.838523875e-10·k·H·T + 8.6015875e-9·B·H·T − 1.221608438e-10·L·H·T − 2.150396875e-10·H²·T + 5.492492089e-13·k·B·Rs − 1.284756535e-14·k·L·Rs + 2.67777235e-14·B·L·Rs − 6.694430875e-16·L²·Rs + 7.303845862e-15·k·H·Rs + 2.213286625e-13·B·H·Rs − 5.490998906e-15·L·H·Rs − 4.673057813e-15·H²·Rs + 2.833892195e-14·k·T·Rs + 8.587552105e-13·B·T·Rs − 2.067590374e-14·L·T·Rs + 5.533216562e-15·H·T·Rs + 4.90400295e-9·k·B·L·H − 1.226000737e-10·k·L²·H − 1.13540955e-8·k·B·H² + 1.32867075e-10·k·L·H² − 4.5753125e-9·B·L·H² + 1.143828125e-10·L²·H² + 2.89737191e-8·k·B·L·T − 7.243429776e-10·k·L²·T + 1.13540955e-8·k·B·H·T − 1.612523138e-10·k·L·H·T + 3.71515375e-9·B·L·H·T − 9.287884375e-11·L²·H·T − 2.838523875e-10·k·H²·T − 8.6015875e-9·B·H²·T + 1.00656875e-10·L·H²·T + 3.534659502e-14·k·B·L·Rs − 8.836648755e-16·k·L²·Rs + 2.921538345e-13·k·B·H·Rs − 7.248118556e-15·k·L·H·Rs + 1.68870625e-15·B·L·H·Rs − 4.221765625e-17·L²·H·Rs − 6.168436312e-15·k·H²·Rs − 1.869223125e-13·B·H²·Rs + 4.621065625e-15·L·H²·Rs + 1.133556878e-12·k·B·T·Rs − 2.729219293e-14·k·L·T·Rs + 3.1719061e-14·B·L·T·Rs − 7.92976525e-16·L²·T·Rs + 7.303845862e-15·k·H·T·Rs + 2.213286625e-13·B·H·T·Rs − 5.490998906e-15·L·H·T·Rs − 4.673057813e-15·H²·T·Rs − 6.0394125e-9·k·B·L·H² + 1.509853125e-10·k·L²·H² + 4.90400295e-9·k·B·L·H·T − 1.226000737e-10·k·L²·H·T − 1.13540955e-8·k·B·H²·T + 1.32867075e-10·k·L·H²·T − 4.5753125e-9·B·L·H²·T + 1.143828125e-10·L²·H²·T + 2.22909225e-15·k·B·L·H·Rs − 5.572730625e-17·k·L²·H·Rs − 2.467374525e-13·k·B·H²·Rs + 6.099806625e-15·k·L·H²·Rs − 2.0796875e-15·B·L·H²·Rs + 5.19921875e-17·L²·H²·Rs + 4.186916052e-14·k·B·L·T·Rs − 1.046729013e-15·k·L²·T·Rs + 2.921538345e-13·k·B·H·T·Rs − 7.248118556e-15·k·L·H·T·Rs + 1.68870625e-15·B·L·H·T·Rs − 4.221765625e-17·L²·H·T·Rs − 6.168436312e-15·k·H²·T·Rs − 1.869223125e-13·B·H²·T·Rs + 4.621065625e-15·L·H²·T·Rs − 6.0394125e-9·k·B·L·H²·T + 1.509853125e-10·k·L²·H²·T − 2.7451875e-15·k·B·L·H²·Rs + 6.86296875e-17·k·L²·H²·Rs + 2.22909225e-15·k·B·L·H·T·Rs − 5.572730625e-17·k·L²·H·T·Rs − 2.467374525e-13·k·B·H²·T·Rs + 6.099806625e-15·k·L·H²·T·Rs − 2.0796875e-15·B·L·H²·T·Rs + 5.19921875e-17·L²·H²·T·Rs − 2.7451875e-15·k·B·L·H²·T·Rs + 6.86296875e-17·k·L²·H²·T·Rs",
    "b2": "V·(13.46125 + 0.19965·k + 538.45·B + 13.31·L + 1.5125·H + 7.986·k·B + 1.9965·k·H)",
    "b5": "V·(2.717735625e-10·L·T + 4.30079375e-10·H·T + 3.587411025e-10·k·L·T + 1.08709425e-8·B·L·T − 2.717735625e-10·L²·T + 5.67704775e-10·k·H·T + 1.7203175e-8·B·H·T − 4.30079375e-10·L·H·T + 1.43496441e-8·k·B·L·T − 3.587411025e-10·k·L²·T + 2.2708191e-8·k·B·H·T − 5.67704775e-10·k·L·H·T)",
}

LEAD_TONESTACK_A4 = (
    "3.01999697808e-06·Rw + 4.95144712543e-11·Rs·Rw + 5.48802600309e-11·Rw·Rm + 3.01999697808e-12·Rw·Rt"
    " + 2.9900959587e-12·Rw·Rv + 7.31886263742e-16·Rs·Rw·Rm + 4.95144712543e-17·Rs·Rw·Rt"
    " + 4.90242279938e-17·Rs·Rw·Rv + 3.54465741638e-17·Rw·Rm·Rt + 5.43368900437e-17·Rw·Rm·Rv"
    " + 2.9900959587e-18·Rw·Rt·Rv − 1.1467066109e-17·Rw·Rt² − 2.9900959587e-18·Rw·Rv²"
    " + 4.6640223026e-22·Rs·Rw·Rm·Rt + 7.24639850742e-22·Rs·Rw·Rm·Rv + 4.90242279938e-23·Rs·Rw·Rt·Rv"
    " − 1.83803889591e-22·Rs·Rw·Rt² − 4.90242279938e-23·Rs·Rw·Rv² + 3.5095617289e-23·Rw·Rm·Rt·Rv"
    " − 1.74613674433e-22·Rw·Rm·Rt² − 5.1346794085e-23·Rw·Rm·Rv² − 1.13535305762e-23·Rw·Rt²·Rv"
    " + 4.61784377252e-28·Rs·Rw·Rm·Rt·Rv − 2.2975480455e-27·Rs·Rw·Rm·Rt² − 6.75615622748e-28·Rs·Rw·Rm·Rv²"
    " − 1.81984045496e-28·Rs·Rw·Rt²·Rv − 1.72884822748e-28·Rw·Rm·Rt²·Rv − 2.2748e-33·Rs·Rw·Rm·Rt²·Rv")

NETWORKS = [
    # class, cases [(Rs, controls)], variables, pinned coefficients
    ("EVH5150IIIInputFilterLead", [(5000, []), (0, [])], knobs_none, {
        "a0": "5.42394162e+17 + 518046000000·Rs",
        "a1": "6.43103622346e+14 + 685148736.147·Rs",
        "a4": "0.68989126691 + 1.46785375938e-05·Rs",
        "b0": "5.18046e+17",
        "b3": "3352.536"}),
    ("EVH5150IIIInterstage23Lead", [(48672.566, [])], knobs_none, {
        "a2": "84197.9673264 + 0.07035613392·Rs",
        "a3": "0.05739978024 + 1.22127192e-07·Rs",
        "b2": "51008.457192"}),
    ("EVH5150IIIInterstage34Lead", [(38461.538, [])], knobs_none, {
        "a3": "1.285538364e-05 + 4.69944163022e-10·Rs",
        "a4": "1.285538364e-14·Rs",
        "b3": "3.5937e-08"}),
    ("EVH5150IIIInterstage45Lead", [(48672.566, [])], knobs_none, {
        "a1": "12224.7688178 + 0.0106237603604·Rs",
        "a2": "0.164223775784 + 1.6377687373e-07·Rs",
        "b2": "0.000446902054054"}),
    ("EVH5150IIIInterstage12Lead", [(48672.566, [0.0]), (48672.566, [0.5]), (30000.0, [0.8]), (48672.566, [1.0])],
     lead12_pot, {
        "a0": "337105.755396·(1000000 + Ru + Rl)",
        "a4": "5.19694523558e-10·Rs + 1.6254275524e-09·Ru + 5.19694523558e-10·Rl + 4.13418777707e-14·Rs·Ru"
              " + 9.2435731857e-15·Rs·Rl + 2.14065461824e-14·Ru·Rl + 2.17162752446e-19·Rs·Ru·Rl",
        "a5": "5.19694523558e-19·Rs·Ru + 5.19694523558e-19·Ru·Rl + 9.2435731857e-24·Rs·Ru·Rl",
        "b1": lead12_numerator(1), "b3": lead12_numerator(3), "b5": lead12_numerator(5)}),
    ("EVH5150IIILinearizedPowerAmp", [(38461.538, [0.5, 0.5]), (38461.538, [0.0, 1.0]), (20000.0, [0.9, 0.25])],
     lead_power_pots, {
        "a0": "−2.50926724142905e+29 − 8.33908467822955e+22·Rs − 4.28098634560525e+24·Rr − 1.89693566652795e+18·Rs·Rr",
        "a4": "−4643327.71502121 − 51.0732476211406·Rs − 1284.20860127203·Rp − 1879237.51817494·Rr"
              " − 0.0135635973019206·Rs·Rp − 17.7160150792287·Rs·Rr − 496.949112762182·Rp·Rr"
              " − 0.00457960221112745·Rs·Rp·Rr",
        "a5": "−0.0315746284621442·Rr − 3.47298083823756e-07·Rs·Rr − 8.73261848864982e-06·Rp·Rr"
              " − 9.22324616530601e-11·Rs·Rp·Rr",
        "b3": "−21139808857541 − 6961688339.58686·Rp + 103877910792.315·Rr − 15989682.5969634·Rp·Rr",
        "b5": "−3.47298083823756e-07·Rp·Rr"}),
    ("EVH5150IIITonestackLead", [(100.0, [0.5, 0.5, 0.5, 0.5]), (100.0, [0.0, 1.0, 0.25, 1.0]), (2500.0, [1.0, 0.0, 0.75, 0.3])],
     lead_tonestack_pots, {
        "a0": "1.01000002e+12 + 1010000.02·Rw + 1010000.02·Rm + 1010000.02·Rt + 1000000·Rv + Rw·Rv + Rm·Rv + Rt·Rv − Rv²",
        "a4": LEAD_TONESTACK_A4,
        "b1": "0.0074151002247·Rw·Rv + 0.0146751004447·Rm·Rv + 0.0001551000047·Rt·Rv",
        "b4": "7.35745658421e-18·Rw·Rm·Rv + 1.16431151983e-18·Rw·Rt·Rv"}),

    ("Peavey5150InputFilter", [(5000, []), (0, [])], knobs_none, {
        "a1": "344188.7446 + 0.3364970573·Rs",
        "a4": "2.357822483e-9 + 1.071737492e-13·Rs",
        "b3": "2.46147541e-5"}),
    ("Peavey5150Interstage23Lead", [(48672.566, [])], knobs_none, {
        "a3": "3.463996186e-7 + 7.370204651e-13·Rs",
        "b2": "0.3078288809"}),
    ("Peavey5150Interstage34Lead", [(48672.566, [])], knobs_none, {
        "a4": "1.299822124e-14·Rs",
        "b3": "3.63363e-8"}),
    ("Peavey5150Interstage45Lead", [(48672.566, [])], knobs_none, {
        "a2": "0.1104756329 + 1.101776982e-7·Rs",
        "b2": "0.0002979347027"}),
    ("Peavey5150Interstage56Lead", [(38461.538, [])], knobs_none, {
        "a1": "1.539204057e11 + 21158.5·Rs",
        "a3": "6097.575264 + 0.006081039888·Rs",
        "b3": "16.535376"}),
    ("Peavey5150FXLoop", [(1200.0, [])], knobs_none, {
        "a5": "5.212417054e-12 + 8.638285132e-15·Rs",
        "b4": "−0.003472816451",
        "b5": "5.212417054e-12"}),
    ("Peavey5150Interstage12Lead", [(38461.538, [0.0]), (38461.538, [0.5]), (25000.0, [0.7]), (38461.538, [1.0])],
     second12_pot, {
        "a0": "3.399505732e11 + 339950.5732·Rg + 339950.5732·Rh",
        "a4": "4.451345276e-7·Rs + 4.451345276e-7·Rg + 6.677017915e-7·Rh + 1.390992108e-12·Rs·Rg"
              " + 7.589886039e-12·Rs·Rh + 8.786105145e-12·Rg·Rh + 9.535102629e-18·Rs·Rg·Rh",
        "a5": "4.451345276e-16·Rs·Rh + 4.451345276e-16·Rg·Rh + 1.390992108e-21·Rs·Rg·Rh",
        "b4": "5.814649605e-10·Rg + 6.465839549e-12·Rg·Rh",
        "b5": "5.814649605e-19·Rg·Rh"}),
    ("Peavey5150LinearizedPowerAmpLead", [(38461.538, [0.5, 0.5]), (38461.538, [1.0, 0.0]), (20000.0, [0.2, 0.85])],
     second_power_pots, {
        "a3": "−3.538430457e15 − 3.846887424e10·Rs − 8.561005162e11·Rp − 6.736200029e12·Rr − 9264137.817·Rs·Rp"
              " − 43305634.16·Rs·Rr − 1761070262·Rp·Rr − 10449.17749·Rs·Rp·Rr",
        "a4": "−8293.050242·Rp − 24061327.11·Rr − 0.09015983518·Rs·Rp − 261.5883448·Rs·Rr − 5821.696138·Rp·Rr"
              " − 0.06299844879·Rs·Rp·Rr",
        "a5": "−5.639274165e-5·Rp·Rr − 6.130868792e-10·Rs·Rp·Rr",
        "b3": "−884676711.4·Rp − 2.355504064e12·Rr − 601427822.6·Rp·Rr",
        "b4": "−6.015801638·Rp·Rr"}),

    ("VoxAC30InputFilterTopBoost", [(5000.0, [0.3]), (5000.0, [0.7])], top_boost_input, {
        name: top_boost_input_coefficient(name) for name in ("a0", "a1", "a2", "b0", "b1", "b2")}),
    ("VoxAC30Interstage12TopBoost", [(38461.538, [0.0]), (38461.538, [0.5]), (50000.0, [0.9])], top_boost_gain, {
        "a1": "6149.01005941 − 6.52379405941·w + 1.47114653465e-4·Rs",
        "a3": "1.64294554455e-7 + 2.18945348813e-4·w − 2.18978764654e-4·w² + 1.71059911735e-10·Rs"
              " + 4.23693624511e-11·w·Rs − 3.4564176e-13·w²·Rs",
        "a4": "7.85272277228e-12·w·(1 − w) + 1.57054455446e-17·Rs + 1.27536070545e-14·w·Rs − 1.27693125e-14·w²·Rs",
        "b3": "8.55299558673e-5·w − 8.53990771545e-5·w²",
        "b4": "7.85272277228e-12·w·(1 − w)"}),
    ("VoxAC30TonestackTopBoost", [(1200.0, [0.5, 0.5]), (1200.0, [0.0, 1.0]), (800.0, [1.0, 0.2])], top_boost_tonestack, {
        "a0": "1000000 + 1e10·g + 1000000·b + 1000000·t − 1e10·g·b",
        "a3": "0.00242·b + 290.4·g·b − 290.4·g·b² + 0.00242·b·t − 0.00242·b·t² + 2.662e-8·b·Rs + 217.8·g·b·t"
              " − 242·g·b·t² + 2.662e-4·g·b·Rs − 217.8·g·b²·t + 242·g·b²·t² − 2.662e-4·g·b²·Rs + 2.662e-8·b·t·Rs"
              " − 2.42e-8·b·t²·Rs",
        "b2": "24200·g + 1.32·b + 0.22·t + 4826800·g·b − 4851000·g·b²",
        "b3": "266.2·g·b − 266.2·g·b² + 0.00242·b·t"}),
    ("VoxAC30LinearizedPowerAmp", [(0.0, [0.5, 0.5]), (0.0, [1.0, 0.0]), (2200.0, [0.3, 0.9])], top_boost_power, {
        "a0": "−8.89878105952e17 − 8.89878105952e11·Rs",
        "a5": "−14388.7809609 − 3343375.44011·v·(1 − v) + 11982.7226973·c + 3294137.34243·v·(1 − v)·c"
              " − 0.0143887809609·Rs − 3.34337544011·v·Rs + 0.0119827226973·c·Rs + 3.29413734243·v·c·Rs",
        "a6": "−6.35004826924e-4 − 0.532924808065·v·(1 − v) + 6.35004826924e-4·c + 0.530038422489·v·(1 − v)·c"
              " − 6.35004826924e-10·Rs − 5.32924808065e-7·v·Rs + 6.35004826924e-10·c·Rs + 5.30038422489e-7·v·c·Rs",
        "b1": "−7.95943260793e17·v",
        "b5": "−215358.750709·v + 214156.02864·v·c"}),

    ("MaxonOD808ToneLevelOutputBuffer", [(0.0, [0.5, 0.5]), (0.0, [0.2, 1.0]), (1000.0, [0.85, 0.1])], overdrive_tone_level, {
        "a1": "54886128 + 2.2e7·l + 924000·T − 968000·T² + Rs·(5069.648 + 2000·l + 44·T − 88·T²)",
        "a4": "47.9004960177 + 47.8901644038·l − 47.40587632·l² + 452.097037462·T − 473.443347062·T²"
              " + 451.15779984·l·T − 472.50410944·l·T² − 445.77016·l²·T + 466.90512·l²·T² + Rs·(0.0432043079057"
              " + 0.0431939762918·l − 0.04275618512·l² + 0.0251708454624·T − 0.0465171550624·T² + 0.02423160784·l·T"
              " − 0.04557791744·l·T² − 0.02307096·l²·T + 0.04420592·l²·T²)",
        "a5": "0.00103316138464 + 0.00103316138464·l − 0.001022932064·l² + 0.09392376224·T·(1 − T)"
              " + 0.09392376224·l·T·(1 − T) − 0.092993824·l²·T·(1 − T) + Rs·(1.03316138464e-6 + 1.03316138464e-6·l"
              " − 1.022932064e-6·l² + 9.392376224e-5·T·(1 − T) + 9.392376224e-5·l·T·(1 − T) − 9.2993824e-5·l²·T·(1 − T))",
        "b3": "94000·l",
        "b4": "4.5496·l + 434.28·l·T − 413.6·l·T²"}),

    ("MordaneInputFilter", [(5000.0, []), (0.0, [])], knobs_none, {
        # 1 Mohm to ground after 68 kohm with 150 pF across it.
        "a0": "1000000 + Rs",
        "a1": "150e-12·1000000·68000 + 150e-12·(1000000 + 68000)·Rs",
        "b0": "1000000"}),
    ("MordaneInterstage12", [(30000.0, [0.0]), (30000.0, [0.5]), (12000.0, [0.95])], distortion_gain, {
        "a1": "323.4 + 513·g − 590·g² + 0.00122·Rs",
        "a2": "0.142208·g·(1 − g) + 1.034e-7·Rs + 5.13e-7·g·Rs − 5.9e-7·g²·Rs",
        "a3": "1.2408e-11·g·(1 − g)·Rs",
        "b1": "220·g",
        "b2": "0.1034·g·(1 − g)"}),
    ("MordaneInterstage23", [(30000.0, [])], knobs_none, {
        "a1": "2.2e-4 + 3.2e-4 + 1e-9·Rs",
        "a2": "2.2e-8 + 1e-18·220000·Rs",
        "b1": "2.2e-4"}),
    ("MordaneInterstage34", [(30000.0, []), (0.0, [])], knobs_none, {
        "a1": "0.01518 + 7.05e-5 + (2.2e-8 + 4.7e-9)·Rs",
        "a2": "3.4122e-7 + (1.034e-16·220000 + 1.034e-16·470000 + 3.3e-18·470000 + 7.05e-19·470000)·Rs",
        "a3": "1.551e-26·220000·470000·Rs",
        "b1": "0.01034"}),
    ("MordaneTonestack", [(30000.0, [0.5, 0.5, 0.5, 0.5, 0.5, 0.5]), (30000.0, [1.0, 0.0, 1.0, 0.25, 1.0, 0.2]),
                          (15000.0, [0.75, 0.9, 0.1, 1.0, 0.6, 0.9])], distortion_tonestack, MORDANE_TONESTACK),
]


def cases():
    for name, settings, variables_of, pins in NETWORKS:
        for Rs, controls in settings:
            variables = dict(variables_of(controls))
            variables["Rs"] = Fraction(Rs)
            for coefficient in sorted(pins, key=lambda c: (c[0] != "a", int(c[1:]))):
                pin = pins[coefficient]
                value, magnitude = pin(variables) if callable(pin) else evaluate(pin, variables)
                yield name, Rs, controls, coefficient, value, magnitude


def render():
    lines = ["// Generated by tools/networks/pin_coefficients.py; do not edit.",
             "// { network, source resistance, knobs, coefficient ('a' denominator, 'b' numerator), power of s,",
             "//   expected value, sum of the magnitudes of its terms }"]
    for name, Rs, controls, coefficient, value, magnitude in cases():
        knobs = ", ".join("%sf" % repr(float(f32(c))) for c in controls)
        lines.append("{ \"%s\", %r, { %s }, '%s', %s, %r, %r }," % (
            name, float(Rs), knobs, coefficient[0], coefficient[1:], float(value), float(magnitude)))
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare with the committed table instead of writing it")
    args = parser.parse_args()
    text = render()

    if args.check:
        with open(OUTPUT, encoding="utf-8") as f:
            if f.read() != text:
                print("pin_coefficients.py: %s is out of date" % OUTPUT, file=sys.stderr)
                return 1
        return 0

    with open(OUTPUT, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
