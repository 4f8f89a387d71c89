#!/usr/bin/env python3
"""Checks that source valid in stock Lua 5.4 compiles to the same code in
the dialect: each script is compiled and dumped (stripped) by qlua54 and by
Debian's stock lua5.4, and the two dumps are compared function by function
(instructions, constants, upvalues, nested functions). The dialect's dump
tags string constants 0x05/0x15 where stock Lua uses 0x04/0x14; the
comparison reads both formats.

    bytecode.py <qlua54> <stock lua5.4> <script>...
"""
import os
import struct
import sys

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "common", "tests"))
import compiled_code  # noqa: E402


class Reader:
    def __init__(self, data, strings):
        self.data, self.pos, self.strings = data, 0, strings

    def byte(self):
        b = self.data[self.pos]
        self.pos += 1
        return b

    def bytes(self, n):
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def size(self):
        x = 0
        while True:
            b = self.byte()
            x = (x << 7) | (b & 0x7F)
            if b & 0x80:
                return x

    def string(self):
        n = self.size()
        return None if n == 0 else self.bytes(n - 1)

    def constant(self):
        tag = self.byte()
        if tag in (0x00, 0x01, 0x11):
            return ("literal", tag)
        if tag == 0x03:
            return ("integer", struct.unpack("<q", self.bytes(8))[0])
        if tag == 0x13:
            return ("float", self.bytes(8))
        if tag in self.strings:
            return ("string", self.string())
        raise ValueError(f"unexpected constant tag {tag:#x}")

    def function(self):
        f = {"source": self.string(), "lines": (self.size(), self.size()),
             "frame": self.bytes(3)}
        f["code"] = self.bytes(4 * self.size())
        f["constants"] = [self.constant() for _ in range(self.size())]
        f["upvalues"] = [self.bytes(3) for _ in range(self.size())]
        f["functions"] = [self.function() for _ in range(self.size())]
        f["lineinfo"] = self.bytes(self.size())
        f["abslineinfo"] = [(self.size(), self.size()) for _ in range(self.size())]
        f["locals"] = [(self.string(), self.size(), self.size()) for _ in range(self.size())]
        f["upvalue names"] = [self.string() for _ in range(self.size())]
        return f

    def chunk(self):
        header = self.bytes(31)
        return header, self.byte(), self.function()


if __name__ == "__main__":
    sys.exit(compiled_code.compare(lambda data: Reader(data, {0x05, 0x15}).chunk(),
                                   lambda data: Reader(data, {0x04, 0x14}).chunk()))
