#!/usr/bin/env python3
"""Writes the manifest fuzzer's seeds into OUTDIR: every kymanifest.lua and
__resource.lua text the manifest loader's tests write, as the fuzzer takes
them (a byte saying which of the two, then the text)."""

import os
import re
import sys

LITERAL = r'"(?:[^"\\]|\\.)*"'
FILE = re.compile(r'\{"(kymanifest\.lua|__resource\.lua)",\s*((?:' + LITERAL + r'\s*(?:\+\s*)?)+)\}')


def unquote(literals):
    text = b""
    for literal in re.findall(LITERAL, literals):
        text += literal[1:-1].encode("latin-1").decode("unicode_escape").encode("latin-1")
    return text


def main():
    test, outdir = sys.argv[1], sys.argv[2]
    os.makedirs(outdir, exist_ok=True)
    with open(test, encoding="utf-8") as f:
        source = f.read()
    seen = set()
    for name, literals in FILE.findall(source):
        seed = bytes([1 if name == "__resource.lua" else 0]) + unquote(literals)
        if seed in seen:
            continue
        seen.add(seed)
        with open(os.path.join(outdir, "test%03d" % len(seen)), "wb") as f:
            f.write(seed)
    if not seen:
        sys.exit("no manifests found in " + test)


if __name__ == "__main__":
    main()
