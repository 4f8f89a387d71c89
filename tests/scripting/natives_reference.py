#!/usr/bin/env python3
"""The natives reference of docs/scripting.md, checked and written.

The reference lists every native the server as built has, in gta5 or rdr3
mode: its name, arguments and result, what it does and the runtimes that
call it by name. It comes from the natives catalogue (code/natives) and the
registry of a running server (a probe component says which of the
catalogue's natives are registered).

    natives_reference.py <bin dir> <probe library> <source dir> [--write]

Without --write it is a test that fails when the reference in
docs/scripting.md is not what it would write; with --write it writes it.
"""

import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, lines_on, make_server_folder  # noqa: E402

BIN_DIR, PROBE, SOURCE_DIR = sys.argv[1:4]
WRITE = "--write" in sys.argv[4:]
sys.path.insert(0, os.path.join(SOURCE_DIR, "code", "natives", "generators"))
import catalogue  # noqa: E402

DOCS = os.path.join(SOURCE_DIR, "docs", "scripting.md")
REGENERATE = "cmake --build build --target natives_reference"

BEGIN = "<!-- The natives reference: written by `%s` from the natives catalogue " \
        "(code/natives/catalogue.txt) and the registry; edit the catalogue, not this table. -->" % REGENERATE
END = "<!-- The end of the natives reference. -->"

GAMES = (("gta5", ()), ("rdr3", ("+set", "gamename", "rdr3")))


def registered(candidates):
    """game -> the identifiers the server as built has, of the candidates."""
    root = tempfile.mkdtemp(prefix="quovan-reference-", dir=os.path.dirname(os.path.abspath(PROBE)))
    try:
        binary = make_server_folder(BIN_DIR, root, {"nativeregistryprobe": PROBE})
        names = os.path.join(root, "names.txt")
        with open(names, "w") as f:
            f.write("".join("%08x %08x\n" % (identifier, identifier) for identifier in sorted(candidates)))
        with open(os.path.join(root, "server.cfg"), "w") as f:
            f.write("\n")
        found = {}
        for game, arguments in GAMES:
            server = Server(binary, list(arguments) + ["+exec", "server.cfg"], root,
                            env=dict(os.environ, QUOVAN_NATIVE_NAMES=names))
            try:
                if not server.wait_for_output("probed %d" % len(candidates)):
                    raise RuntimeError("the probe did not report in %s mode:\n%s" % (game, server.output))
                found[game] = {int(line.split()[1], 16) for line in lines_on(server.output, "nativeprobe")
                               if line.startswith("has ")}
            finally:
                server.kill()
        return found
    finally:
        shutil.rmtree(root, ignore_errors=True)


def signature(native):
    return "(%s) → %s" % (", ".join(native.arguments), native.result)


def names_of(native):
    """(name, what it does, the runtimes that call it by that name): the
    typed names, then the Lua natives file's function where its name is
    another."""
    rows = []
    for name, _, alias_of in catalogue.typed_names([native]):
        runtimes = (["Lua"] if native.in_natives_file and name == native.natives_file_function else [])
        rows.append((name, "another name of `%s`" % alias_of if alias_of else native.description,
                     ", ".join(runtimes + ["typed Lua", "JavaScript", ".NET"])))
    if native.in_natives_file and native.natives_file_function not in [row[0] for row in rows]:
        rows.append((native.natives_file_function, native.description, "Lua"))
    return rows


def reference():
    natives = catalogue.read()
    found = registered({native.identifier for native in natives})
    rows = []
    for native in natives:
        games = [game for game, _ in GAMES if native.identifier in found[game]]
        if not games:
            continue
        for name, text, runtimes in names_of(native):
            if len(games) == 1:
                text = (text + " " if text else "") + "(%s only)" % games[0]
            rows.append((name, signature(native), text, runtimes))
    rows.sort(key=lambda row: row[0].encode())
    lines = [BEGIN, "", "| native | arguments → result | does | by name in |", "|---|---|---|---|"]
    lines += ["| `%s` | %s | %s | %s |" % row for row in rows]
    return "\n".join(lines + ["", END])


def docs_with(text, generated):
    """The documentation with its reference replaced by the generated one."""
    start, end = text.find(BEGIN), text.find(END)
    if start < 0 or end < start:
        raise ValueError("docs/scripting.md has no natives reference between its markers")
    return text[:start] + generated + text[end + len(END):]


class NativesReferenceTest(unittest.TestCase):
    def test_the_reference_in_the_documentation_is_up_to_date(self):
        with open(DOCS) as f:
            text = f.read()
        self.assertEqual(text, docs_with(text, reference()),
                         "docs/scripting.md's natives reference is out of date: build, then run `%s` "
                         "(a native's text is its line of code/natives/catalogue.txt)" % REGENERATE)


if __name__ == "__main__":
    if WRITE:
        with open(DOCS) as f:
            text = f.read()
        # Made whole before the file is opened for writing, so that a failure
        # leaves the documentation as it was.
        written = docs_with(text, reference())
        with open(DOCS, "w") as f:
            f.write(written)
    else:
        unittest.main(argv=sys.argv[:1])
