#!/usr/bin/env python3
"""Writes sine_table.inc: sin(k / 128) and cos(k / 128) for k = 0..201 (the
points a sine's reduced argument, 0 to pi / 2, lies nearest), each as a
double-double: the double nearest the value, then the double nearest what
that leaves. Worked in 60 significant digits.

Usage: make_sine_table.py > src/hill/sine_table.inc
"""
from decimal import Decimal, getcontext

getcontext().prec = 60
POINTS = 202  # round(pi / 2 * 128) = 201 is the last


def sin_cos(x):
    """Taylor series of both, to well past 60 digits for |x| <= 1.6."""
    term, s, c, n = Decimal(1), Decimal(0), Decimal(0), 0
    while True:
        if n % 2 == 0:
            c += term if n % 4 == 0 else -term
        else:
            s += term if n % 4 == 1 else -term
        n += 1
        term = term * x / n
        if term < Decimal(10) ** -70:
            return s, c


def split(value):
    hi = float(value)  # float(Decimal) rounds to the nearest double
    return hi, float(value - Decimal(hi))


def main():
    rows = [tuple(split(v) for v in sin_cos(Decimal(k) / 128)) for k in range(POINTS)]
    print("// Made by make_sine_table.py: sin(k / 128) and cos(k / 128), k = 0..201,")
    print("// each as the nearest double and the nearest double to what it leaves.")
    print("struct SinCos {")
    print("  double sinHi, sinLo, cosHi, cosLo;")
    print("};")
    print(f"alignas(64) constexpr SinCos kSinCos[{POINTS}] = {{")
    for (sin_hi, sin_lo), (cos_hi, cos_lo) in rows:
        print(f"    {{{sin_hi!r}, {sin_lo!r}, {cos_hi!r}, {cos_lo!r}}},")
    print("};")

main()
