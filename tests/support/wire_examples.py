"""The worked examples of docs/protocol.md, as the doc's checks read them.

A `wire` block is one message: its first line names the direction
(`client->server` or `server->client`), the message and, when there are
several examples of it, a few words that tell them apart; that line is the
example's tag. Each further line holds bytes in hex up to an optional `#`
and a comment. `??` stands for one byte that varies from run to run (a time,
a frame number) and `**`, only at the end, for any number of further bytes
(what a `bits` block spells out, or a clock written as text).

A `bits` block spells out a bit-packed part of the wire example of the same
tag (a clone body, a fragment header), most significant bit first: each line
is a field's width and value (decimal, 0x hex, or `?` for a value that
varies), or `bytes` and hex bytes for a run of 8-bit fields.

The index of every message name sits in the table under the heading
"Messages at a glance": one row per name, its first cell the name in
backticks.
"""

import re

DIRECTIONS = ("client->server", "server->client")
INDEX_HEADING = "## Messages at a glance"

_HEX = re.compile(r"^[0-9a-fA-F]{2}$")


class Example:
    def __init__(self, kind, tag, line):
        self.kind = kind
        self.tag = tag
        self.line = line
        words = tag.split()
        if len(words) < 2 or words[0] not in DIRECTIONS:
            raise ValueError("line %d: an example's first line is a direction and a message name: %r" % (line, tag))
        self.direction = words[0]
        self.message = words[1]
        # wire: one int or None (varies) per byte; open_end for a closing **.
        self.pattern = []
        self.open_end = False
        # bits: (width, value or None) per field.
        self.fields = []

    def __repr__(self):
        return "<%s example %r, line %d>" % (self.kind, self.tag, self.line)

    def data(self):
        """The bytes of an example that has no varying part (what a client sends)."""
        if self.open_end or None in self.pattern:
            raise ValueError("%r varies: it is not bytes to send" % self)
        return bytes(self.pattern)

    def mismatch(self, packet):
        """None when the packet is what the wire example shows, else what differs."""
        if len(packet) < len(self.pattern) or (not self.open_end and len(packet) != len(self.pattern)):
            more = " or more" if self.open_end else ""
            return "%d bytes, the example has %d%s" % (len(packet), len(self.pattern), more)
        for i, want in enumerate(self.pattern):
            if want is not None and packet[i] != want:
                return "byte %d is %02x, the example has %02x" % (i, packet[i], want)
        return None

    def bits_mismatch(self, data):
        """None when the bits of data are the fields of this bits example and then at most seven zero
        bits, else what differs."""
        value = int.from_bytes(data, "big")
        total = len(data) * 8
        at = 0
        for i, (width, want) in enumerate(self.fields):
            if at + width > total:
                return "field %d (%d bits) runs past the %d bits there are" % (i, width, total)
            got = (value >> (total - at - width)) & ((1 << width) - 1)
            if want is not None and got != want:
                return "field %d (%d bits at bit %d) is %d, the example has %d" % (i, width, at, got, want)
            at += width
        rest = total - at
        if rest >= 8 or (value & ((1 << rest) - 1)) != 0:
            return "%d bits follow the fields" % rest
        return None

    def bits_data(self):
        """The fields of a bits example without a varying value, packed and padded with zeros."""
        if any(value is None for _, value in self.fields):
            raise ValueError("%r varies: it is not bits to send" % self)
        value = 0
        width_sum = 0
        for width, field in self.fields:
            if field >> width:
                raise ValueError("%r: %d does not fit %d bits" % (self, field, width))
            value = value << width | field
            width_sum += width
        pad = -width_sum % 8
        return (value << pad).to_bytes((width_sum + pad) // 8, "big")


def _wire_line(example, text, line):
    for token in text.split():
        if example.open_end:
            raise ValueError("line %d: ** ends an example" % line)
        if token == "??":
            example.pattern.append(None)
        elif token == "**":
            example.open_end = True
        elif _HEX.match(token):
            example.pattern.append(int(token, 16))
        else:
            raise ValueError("line %d: %r is not a byte (comments follow a #)" % (line, token))


def _bits_line(example, text, line):
    words = text.split()
    if not words:
        return
    if words[0] == "bytes":
        for token in words[1:]:
            if not _HEX.match(token):
                raise ValueError("line %d: %r is not a byte" % (line, token))
            example.fields.append((8, int(token, 16)))
        return
    if len(words) != 2 or not words[0].isdigit() or not 1 <= int(words[0]) <= 64:
        raise ValueError("line %d: a bits line is a width and a value: %r" % (line, text))
    value = None if words[1] == "?" else int(words[1], 0)
    example.fields.append((int(words[0]), value))


def read_examples(path):
    """Every wire and bits example of the doc, in order."""
    examples = []
    current = None
    tag_next = False
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            stripped = raw.strip()
            if current is None and not tag_next:
                if stripped in ("```wire", "```bits"):
                    kind = stripped[3:]
                    tag_next = True
                continue
            if stripped == "```":
                if current is None:
                    raise ValueError("line %d: an example without a first line" % number)
                examples.append(current)
                current = None
                continue
            if tag_next:
                current = Example(kind, stripped, number)
                tag_next = False
                continue
            text = raw.split("#", 1)[0]
            (_wire_line if current.kind == "wire" else _bits_line)(current, text, number)
    if current is not None or tag_next:
        raise ValueError("the doc ends inside an example")
    return examples


def index_rows(path):
    """The rows of the message index: each a list of its cells, backticks kept."""
    rows = []
    inside = False
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.strip()
            if line.startswith("## "):
                inside = line == INDEX_HEADING
                continue
            if inside and line.startswith("| `"):
                rows.append([cell.strip() for cell in line.strip("|").split("|")])
    return rows


def documented_names(path):
    """The message names the index lists."""
    return {row[0].strip("`") for row in index_rows(path)}
