"""Compares the number paths of the glm module with Python's math module.

    python3 number_paths.py <qlua54>

A fixed table of inputs (signed zeros, subnormals, infinities, NaN, very
large and very small values, integers beyond 2^53) goes through every
number-path function that Python's math module also has, once in the
module through qlua54 and once here (the C library's tgamma and lgamma
through ctypes, Python's own differing). Floats must agree bit for bit (any NaN
matching any NaN), integers by value. An input that Python refuses (a
domain or range error) is left out for that function: the C library
answers it with a special value that Python turns into an exception.
"""

import ctypes
import ctypes.util
import math
import struct
import subprocess
import sys

FLOATS = [
    0.0, -0.0, 5e-324, -5e-324, 2.2250738585072014e-308, -1e-310, 1e-300,
    1e-10, 0.1, 0.5, -0.5, 1.0, -1.0, 1.5, 2.0, 2.5, -2.5, 3.0, math.pi,
    -math.pi / 3, 10.0, 100.5, 709.0, 711.0, -745.5, 1e16, 4503599627370495.5,
    1e300, -1e300, 1.7976931348623157e308, math.inf, -math.inf, math.nan,
]
INTEGERS = [0, 1, -1, 7, -7, 2 ** 53 + 1, -(2 ** 53) - 3, 2 ** 63 - 1, -(2 ** 63)]
# a shorter list for the functions of two arguments, whose inputs are pairs
PAIR_VALUES = [0.0, -0.0, 5e-324, 0.5, -1.0, 2.0, 2.5, -3.0, 1e16, 1e300, math.inf, -math.inf, math.nan, 3, -7]


# Python's gamma and lgamma are approximations of its own: the C library's
# functions, through ctypes, are the reference for those two
LIBM = ctypes.CDLL(ctypes.util.find_library("m"))
for _name in ("tgamma", "lgamma"):
    getattr(LIBM, _name).restype = ctypes.c_double
    getattr(LIBM, _name).argtypes = [ctypes.c_double]


def whole(x):
    """A whole double as the module gives it: an integer when it fits."""
    return int(x) if -(2 ** 63) <= x < 2 ** 63 else float(x)


def modf(x):
    if isinstance(x, int):
        return x, 0.0
    fraction, integral = math.modf(x)
    return (whole(integral) if math.isfinite(integral) else integral), fraction


def floor_or_ceil(f):
    def reference(x):
        if isinstance(x, int):
            return x
        if not math.isfinite(x):
            return x
        return whole(f(x))
    return reference


def floats(f):
    """The module reads every number as a double: so must the reference."""
    return lambda *a: f(*(float(x) for x in a))


# (Lua name, reference, number of arguments, inputs as integers too)
ONE = [
    ("abs", lambda x: abs(x) if isinstance(x, float) else (abs(x) + 2 ** 63) % 2 ** 64 - 2 ** 63, True),
    ("ceil", floor_or_ceil(math.ceil), True),
    ("floor", floor_or_ceil(math.floor), True),
    ("trunc", floats(lambda x: math.copysign(float(math.trunc(x)), x) if math.isfinite(x) else x), True),
    ("modf", modf, True),
    ("frexp", floats(math.frexp), True),
    ("exp", floats(math.exp), True),
    ("exp2", floats(math.exp2), True),
    ("expm1", floats(math.expm1), True),
    ("log", floats(math.log), True),
    ("log2", floats(math.log2), True),
    ("log10", floats(math.log10), True),
    ("log1p", floats(math.log1p), True),
    ("sqrt", floats(math.sqrt), True),
    ("cbrt", floats(math.cbrt), True),
    ("acos", floats(math.acos), True),
    ("acosh", floats(math.acosh), True),
    ("asin", floats(math.asin), True),
    ("asinh", floats(math.asinh), True),
    ("atan", floats(math.atan), True),
    ("atanh", floats(math.atanh), True),
    ("cos", floats(math.cos), True),
    ("cosh", floats(math.cosh), True),
    ("sin", floats(math.sin), True),
    ("sinh", floats(math.sinh), True),
    ("tan", floats(math.tan), True),
    ("tanh", floats(math.tanh), True),
    ("degrees", floats(math.degrees), True),
    ("radians", floats(math.radians), True),
    ("erf", floats(math.erf), True),
    ("erfc", floats(math.erfc), True),
    ("tgamma", floats(LIBM.tgamma), True),
    ("lgamma", floats(LIBM.lgamma), True),
    ("isfinite", floats(math.isfinite), True),
    ("isinf", floats(math.isinf), True),
    ("isnan", floats(math.isnan), True),
]
TWO = [
    ("atan", floats(math.atan2)),
    ("atan2", floats(math.atan2)),
    # two integers keep the truncated remainder as an integer
    ("fmod", lambda x, y: int(math.fmod(x, y)) if isinstance(x, int) and isinstance(y, int)
        else math.fmod(float(x), float(y))),
    ("copysign", floats(math.copysign)),
    ("remainder", floats(math.remainder)),
    ("nextafter", floats(math.nextafter)),
    ("hypot", floats(math.hypot)),
    ("log", floats(math.log)),
]
# the exponent of ldexp is a 32-bit integer
EXPONENTS = [0, 1, -1, 52, -1074, 1023, 1024, -1080]


def cases():
    for name, ref, integers in ONE:
        for x in FLOATS + (INTEGERS if integers else []):
            yield name, ref, (x,)
    for name, ref in TWO:
        for x in PAIR_VALUES:
            for y in PAIR_VALUES:
                yield name, ref, (x, y)
    for x in FLOATS:
        for n in EXPONENTS:
            yield "ldexp", floats_ldexp, (x, n)


def floats_ldexp(x, n):
    return math.ldexp(float(x), n)


def lua_literal(x):
    if isinstance(x, int):
        return "%d" % x if x != -(2 ** 63) else "math.mininteger"
    return "(string.unpack('<d', '%s'))" % "".join("\\x%02x" % b for b in struct.pack("<d", x))


LUA_PRELUDE = """
local glm = require 'glm'
local function show(v)
  if math.type(v) == 'integer' then return 'i' .. v end
  if math.type(v) == 'float' then return 'f' .. string.format('%016x', string.unpack('<i8', string.pack('<d', v))) end
  return 't' .. tostring(v)
end
local function call(name, ...)
  local r = table.pack(pcall(glm[name], ...))
  if not r[1] then io.write('E ', tostring(r[2]), '\\n') return end
  local parts = {}
  for i = 2, r.n do parts[#parts + 1] = show(r[i]) end
  io.write(table.concat(parts, ' '), '\\n')
end
"""


def show(v):
    if isinstance(v, bool):
        return "t" + str(v).lower()
    if isinstance(v, int):
        return "i%d" % v
    return "f%016x" % (struct.unpack("<q", struct.pack("<d", v))[0] & 0xFFFFFFFFFFFFFFFF)


def matches(got, want):
    if got == want:
        return True
    # any NaN matches any NaN
    def isnan(token):
        if not token.startswith("f"):
            return False
        bits = int(token[1:], 16)
        return (bits >> 52) & 0x7FF == 0x7FF and bits & ((1 << 52) - 1) != 0
    g, w = got.split(" "), want.split(" ")
    return len(g) == len(w) and all(a == b or (isnan(a) and isnan(b)) for a, b in zip(g, w))


def main():
    qlua = sys.argv[1]
    chosen = []
    lines = [LUA_PRELUDE]
    for name, ref, args in cases():
        try:
            result = ref(*args)
        except (ValueError, OverflowError, ZeroDivisionError):
            continue
        results = result if isinstance(result, tuple) else (result,)
        chosen.append((name, args, " ".join(show(r) for r in results)))
        lines.append("call(%r, %s)" % (name, ", ".join(lua_literal(a) for a in args)))
    run = subprocess.run([qlua, "-"], input="\n".join(lines), capture_output=True, text=True, timeout=60)
    if run.returncode != 0:
        print("qlua54 failed:", run.stderr)
        return 1
    outputs = run.stdout.splitlines()
    if len(outputs) != len(chosen):
        print("expected %d result lines, got %d" % (len(chosen), len(outputs)))
        return 1
    failures = 0
    for (name, args, want), got in zip(chosen, outputs):
        if not matches(got, want):
            failures += 1
            print("FAIL glm.%s%r: module %s, Python %s" % (name, args, got, want))
    print("%d passed, %d failed" % (len(chosen) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
