#!/usr/bin/env python3
"""Checks that source valid in stock Lua 5.3 compiles to the same code in
the dialect: each script is compiled and dumped (stripped) by qlua53 and by
Debian's stock lua5.3. Stock Lua's dump is rewritten into the dialect's
numbering (format byte 0x43, every opcode from 2 up one higher, string
constants tagged 8 and 24 in place of 4 and 20) and must then equal the
dialect's dump byte for byte.

    bytecode.py <qlua53> <stock lua5.3> <script>...
"""
import os
import struct
import sys

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "common", "tests"))
import compiled_code  # noqa: E402

HEADER = 4 + 1 + 1 + 6 + 5 + 8 + 8
STRING_TAGS = {0x04: 0x08, 0x14: 0x18}


class Rewriter:
    """Copies a stock Lua 5.3 dump, renumbering it for the dialect."""

    def __init__(self, data):
        self.data, self.pos, self.out = data, 0, bytearray()

    def copy(self, n):
        self.out += self.data[self.pos:self.pos + n]
        self.pos += n

    def peek_int(self):
        return struct.unpack_from("<i", self.data, self.pos)[0]

    def count(self):
        n = self.peek_int()
        self.copy(4)
        return n

    def string(self):
        size = self.data[self.pos]
        self.copy(1)
        if size == 0xFF:
            size = struct.unpack_from("<Q", self.data, self.pos)[0]
            self.copy(8)
        if size:
            self.copy(size - 1)

    def constant(self):
        tag = self.data[self.pos]
        self.pos += 1
        self.out.append(STRING_TAGS.get(tag, tag))
        if tag == 0x01:
            self.copy(1)
        elif tag in (0x03, 0x13):
            self.copy(8)
        elif tag in STRING_TAGS:
            self.string()
        elif tag != 0x00:
            raise ValueError(f"unexpected constant tag {tag:#x}")

    def function(self):
        self.string()  # source
        self.copy(4 + 4 + 3)  # lines, parameters, vararg flag, frame size
        for _ in range(self.count()):
            word = struct.unpack_from("<I", self.data, self.pos)[0]
            self.pos += 4
            op = word & 0x3F
            if op >= 2:
                word = (word & ~0x3F) | (op + 1)
            self.out += struct.pack("<I", word)
        for _ in range(self.count()):
            self.constant()
        self.copy(2 * self.count())  # upvalue descriptions
        for _ in range(self.count()):
            self.function()
        self.copy(4 * self.count())  # line information
        for _ in range(self.count()):
            self.string()
            self.copy(8)
        for _ in range(self.count()):
            self.string()

    def chunk(self):
        self.copy(5)
        self.pos += 1
        self.out.append(0x43)  # the dialect's format byte
        self.copy(HEADER - 6 + 1)  # rest of the header, upvalue count
        self.function()
        if self.pos != len(self.data):
            raise ValueError("trailing bytes after the main function")
        return bytes(self.out)


if __name__ == "__main__":
    sys.exit(compiled_code.compare(lambda data: data, lambda data: Rewriter(data).chunk(),
                                   compiled_code.first_difference))
