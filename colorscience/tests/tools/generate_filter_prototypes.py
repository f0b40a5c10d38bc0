#!/usr/bin/env python3
"""Writes colorscience/filter_prototype_data.cpp, the prototype kernels of the resampling
filter calculator.

Method (the tables are ours, made once and kept as data):
  * smooth kernel for cutoff c (a fraction of the input's Nyquist band) and n taps: the
    windowed sinc c*sinc(c*(k - centre)) with a Hann window one tap wider than the kernel
    on each side, normalised to sum 1;
  * sharp kernel: (1 + g)*smooth(c) - g*smooth(c/2), which keeps the sum at 1, raises the
    centre and deepens the negative lobes; g is the set's sharpening gain;
  * every row is made exactly symmetric (the right half mirrors the left) and exactly
    summing to 1 in double arithmetic by setting its centre tap (or centre pair) last;
  * the automatic set keeps, per cutoff, only its tap count of centred taps within the
    51 positions and zeros outside;
  * the telling rows below replace the generated rows; their published six significant
    digits are kept and the small remainder to a sum of 1 is spread over taps within the
    rounding of those digits;
  * so that the kernels change gradually along the grid, the difference between a telling
    row and the generated row it replaces is carried over to the other rows: linearly
    between two telling rows, and fading linearly to nothing towards the far end of the
    grid beyond the last one (the difference is symmetric and sums to 0, so every row
    stays symmetric and summing to 1).

Run from the repository root:  python3 colorscience/tests/tools/generate_filter_prototypes.py
"""
import math
import sys
from fractions import Fraction

OUT = "colorscience/filter_prototype_data.cpp"


def sinc(x):
    if abs(x) <= 1e-12:
        return 1.0
    return math.sin(math.pi * x) / (math.pi * x)


def hann_sinc(c, n, widen=1.0):
    centre = (n - 1) / 2.0
    half_span = centre + 1.0 * widen
    return [c * sinc(c * (k - centre)) * (0.5 + 0.5 * math.cos(math.pi * (k - centre) / half_span))
            for k in range(n)]


def blackman_sinc(c, n):
    centre = (n - 1) / 2.0
    span = n + 1.0
    out = []
    for k in range(n):
        t = (k - centre) / span + 0.5
        w = 0.42 - 0.5 * math.cos(2 * math.pi * t) + 0.08 * math.cos(4 * math.pi * t)
        out.append(c * sinc(c * (k - centre)) * w)
    return out


def symmetric_unit(row):
    """Mirror the left half onto the right and set the centre so the row sums to exactly 1."""
    n = len(row)
    total = sum(row)
    row = [v / total for v in row]
    half = n // 2
    left = row[:half]
    if n % 2:
        centre = 1.0 - 2.0 * math.fsum(left)
        out = left + [centre] + left[::-1]
    else:
        # The centre pair shares what the outer taps leave.
        outer = left[:-1]
        pair = (1.0 - 2.0 * math.fsum(outer)) / 2.0
        out = outer + [pair, pair] + outer[::-1]
    return out


def smooth(c, n, window="hann"):
    raw = hann_sinc(c, n) if window == "hann" else blackman_sinc(c, n)
    return symmetric_unit(raw)


def sharp(c, n, gain, window="hann"):
    a = smooth(c, n, window)
    b = smooth(c / 2.0, n, window)
    return symmetric_unit([(1 + gain) * x - gain * y for x, y in zip(a, b)])


def telling(values):
    """A published row (six significant digits) made symmetric and summing to 1 within the
    rounding of its digits."""
    n = len(values)
    vals = list(values)
    half = (n + 1) // 2
    residual = 1.0 - math.fsum(vals)
    # Weight of a tap in the sum: 2 for a mirrored pair, 1 for an odd centre.
    order = sorted(range(half), key=lambda k: -abs(vals[k]))
    for k in order:
        if abs(residual) < 1e-15:
            break
        weight = 1 if (n % 2 and k == n // 2) else 2
        unit = 10.0 ** (math.floor(math.log10(abs(vals[k]))) - 5)
        room = 0.45 * unit
        delta = max(-room, min(room, residual / weight))
        vals[k] += delta
        if weight == 2:
            vals[n - 1 - k] += delta
        residual = 1.0 - math.fsum(vals)
    if abs(residual) > 1e-11:
        sys.exit("telling row cannot be balanced: %r" % (values,))
    return vals


def anchor(rows, index, row):
    """Replace rows[index] by a telling row; returns the anchor (index, difference)."""
    diff = [t - g for t, g in zip(row, rows[index])]
    rows[index] = row
    return (index, diff)


def carry(rows, anchors, fixed=()):
    """Spread the anchors' differences over the other rows (see the module text)."""
    anchors = sorted(anchors)
    m = len(rows)
    taken = {i for i, _ in anchors} | set(fixed)
    for i in range(m):
        if i in taken:
            continue
        below = [a for a in anchors if a[0] < i]
        above = [a for a in anchors if a[0] > i]
        corr = [0.0] * len(rows[i])
        if below and above:
            (ia, da), (ib, db) = below[-1], above[0]
            w = (i - ia) / float(ib - ia)
            corr = [(1 - w) * x + w * y for x, y in zip(da, db)]
        elif below:
            ia, da = below[-1]
            w = 1.0 - (i - ia) / float(m - ia)
            corr = [w * x for x in da]
        elif above:
            ib, db = above[0]
            w = 1.0 - (ib - i) / float(ib + 1)
            corr = [w * x for x in db]
        rows[i] = symmetric_unit([g + c if g != 0.0 else 0.0 for g, c in zip(rows[i], corr)])


def mirror(left_with_centre, n):
    if n % 2:
        return left_with_centre + left_with_centre[-2::-1]
    return left_with_centre + left_with_centre[::-1]


def grid(start, stop, step, extra=()):
    out = []
    v = Fraction(start)
    while v <= Fraction(stop) + Fraction(1, 10 ** 9):
        out.append(float(v))
        v += Fraction(step)
    out.extend(extra)
    return sorted(out)


TWO_THIRDS = 2.0 / 3.0

TYRN4_GRID = grid("0.25", "0.65", "0.05") + [TWO_THIRDS, 0.7, 0.75, 0.8]
SIX_GRID = grid("0.4", "0.8", "0.05")
AUTO_GRID = grid("0.05", "0.65", "0.05") + [0.66667, 0.7, 0.75, 0.8]
AUTO_TAPS = [51, 47, 45, 41, 35, 31, 23, 19, 15, 13, 11, 9, 9, 9, 9, 9, 9]
NINE_GRID = grid("0.3", "0.65", "0.05") + [TWO_THIRDS, 0.7, 0.75, 0.8]
ELEVEN_GRID = grid("0.25", "0.8", "0.05")
THIRTEEN_GRID = grid("0.15", "0.8", "0.05")
FIFTEEN_GRID = [0.2927, 0.3125] + grid("0.35", "0.8", "0.05")


def plain_set(grid_values, n, gain, window="hann"):
    sm = [smooth(c, n, window) for c in grid_values]
    sh = [sharp(c, n, gain, window) for c in grid_values]
    return sm, sh


def build():
    sets = []

    sm, sh = plain_set(TYRN4_GRID, 11, 0.6)
    row0 = telling(mirror([-0.00216224, 0.052488, 0.0963063, 0.12833, 0.147841, 0.154394], 11))
    sm_anchors = [anchor(sm, 0, row0),
                  anchor(sm, 12, telling(mirror([0.0128255, -0.0349795, 0.068064, -0.0957153, 0.0785619, 0.942487], 11)))]
    sh_anchors = [anchor(sh, 0, list(row0)),
                  anchor(sh, 12, telling(mirror([0.0025492, -0.0222095, 0.148241, -0.506712, 0.192466, 1.37133], 11)))]
    carry(sm, sm_anchors)
    carry(sh, sh_anchors)
    sets.append(("Tyrn4Eleven", TYRN4_GRID, 11, sm, sh, None, False))

    sm, sh = plain_set(TYRN4_GRID, 9, 0.6)
    sets.append(("Tyrn4Nine", TYRN4_GRID, 9, sm, sh, None, False))

    sm6, sh6 = plain_set(SIX_GRID, 6, 3.0)
    carry(sm6, [anchor(sm6, 0, telling(mirror([0.0347998, 0.188904, 0.276296], 6)))])
    carry(sh6, [anchor(sh6, 0, telling(mirror([-0.920294, 0.301128, 1.11917], 6))),
                anchor(sh6, 8, telling(mirror([0.277175, -2.23547, 2.4583], 6)))])
    sets.append(("SixTap", SIX_GRID, 6, sm6, sh6, None, True))

    # Without sharpening: the first four smooth and the first two sharp rows agree with the
    # six-tap set; the rest use a Blackman window and a milder gain.
    smn, shn = plain_set(SIX_GRID, 6, 1.5, window="blackman")
    smn_anchors = []
    for i in range(4):
        smn_anchors.append(anchor(smn, i, list(sm6[i])))
    carry(smn, smn_anchors[-1:], fixed=range(4))
    shn_anchors = [anchor(shn, 1, list(sh6[1])),
                   anchor(shn, 8, telling(mirror([0.134149, -1.14387, 1.50972], 6)))]
    shn[0] = list(sh6[0])
    carry(shn, shn_anchors, fixed=[0])
    sets.append(("SixTapNoSharpening", SIX_GRID, 6, smn, shn, None, True))

    sm, sh = [], []
    for c, taps in zip(AUTO_GRID, AUTO_TAPS):
        pad = (51 - taps) // 2
        s1 = smooth(c, taps)
        s2 = sharp(c, taps, 0.6)
        sm.append([0.0] * pad + s1 + [0.0] * pad)
        sh.append([0.0] * pad + s2 + [0.0] * pad)
    pad = (51 - 9) // 2
    carry(sm, [anchor(sm, 16, [0.0] * pad + telling(mirror([-0.0157956, 0.0591684, -0.12704, 0.192359, 0.782618], 9)) + [0.0] * pad)])
    carry(sh, [anchor(sh, 16, [0.0] * pad + telling(mirror([-0.013216, 0.066728, -0.30872, 0.20896, 1.0925], 9)) + [0.0] * pad)])
    sets.append(("Automatic", AUTO_GRID, 51, sm, sh, [float(t) for t in AUTO_TAPS], True))

    sm, sh = plain_set(NINE_GRID, 9, 0.6)
    sets.append(("NineTap", NINE_GRID, 9, sm, sh, None, True))
    sm, sh = plain_set(ELEVEN_GRID, 11, 0.6)
    sets.append(("ElevenTap", ELEVEN_GRID, 11, sm, sh, None, False))
    sm, sh = plain_set(THIRTEEN_GRID, 13, 0.6)
    sets.append(("ThirteenTap", THIRTEEN_GRID, 13, sm, sh, None, False))
    sm, sh = plain_set(FIFTEEN_GRID, 15, 0.6)
    sets.append(("FifteenTap", FIFTEEN_GRID, 15, sm, sh, None, False))
    return sets


def fmt(values, per_line):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(repr(float(v)) for v in values[i:i + per_line]) + ",")
    return "\n".join(lines)


def main():
    sets = build()
    out = []
    out.append("// Prototype kernels of the resampling filter calculator.")
    out.append("// Generated by colorscience/tests/tools/generate_filter_prototypes.py (which describes")
    out.append("// the method); regenerate with it rather than editing the numbers.")
    out.append('#include "colorscience/filter_prototypes.h"')
    out.append("")
    out.append("namespace CameraImageCore {")
    out.append("namespace {")
    out.append("")
    for name, g, n, sm, sh, taps, single in sets:
        m = len(g)
        assert len(sm) == m and len(sh) == m
        for row in sm + sh:
            assert len(row) == n
        out.append("constexpr double k%sGrid[%d] = {\n%s\n};" % (name, m, fmt(g, 6)))
        out.append("constexpr double k%sSmooth[%d] = {\n%s\n};" % (name, m * n, "\n".join(fmt(r, 4) for r in sm)))
        out.append("constexpr double k%sSharp[%d] = {\n%s\n};" % (name, m * n, "\n".join(fmt(r, 4) for r in sh)))
        if taps:
            out.append("constexpr double k%sTapCounts[%d] = {\n%s\n};" % (name, m, fmt(taps, 9)))
        out.append("")
    out.append("}  // namespace")
    out.append("")
    for name, g, n, sm, sh, taps, single in sets:
        out.append("const PrototypeTable prototypes%s = {%d, %d, k%sGrid, k%sSmooth, k%sSharp, %s, %s};" % (
            name, len(g), n, name, name, name, ("k%sTapCounts" % name) if taps else "nullptr",
            "true" if single else "false"))
    out.append("")
    out.append("}  // namespace CameraImageCore")
    with open(OUT, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
