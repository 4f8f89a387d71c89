#!/usr/bin/env python3
"""The natives reference of docs/scripting.md, checked and written.

The reference lists every native the server as built has, in gta5 or rdr3
mode: its name, arguments and result, what it does and the runtimes that
call it by name. It comes from the typed natives (the listing the build
writes from TypedNatives.inc), the natives file of the Lua runtimes
(server_natives.lua), the registry of a running server (a probe component
says which of those natives are registered) and the descriptions in
docs/native-descriptions.txt.

    natives_reference.py <bin dir> <probe library> <typed listing> <source dir> [--write]

Without --write it is a test that fails when the reference in
docs/scripting.md is not what it would write; with --write it writes it.
"""

import fnmatch
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, lines_on, make_server_folder, one_at_a_time  # noqa: E402

BIN_DIR, PROBE, LISTING, SOURCE_DIR = sys.argv[1:5]
WRITE = "--write" in sys.argv[5:]
DOCS = os.path.join(SOURCE_DIR, "docs", "scripting.md")
DESCRIPTIONS = os.path.join(SOURCE_DIR, "docs", "native-descriptions.txt")
NATIVES_FILE = os.path.join(SOURCE_DIR, "code", "components", "luahost54", "natives", "server_natives.lua")
REGENERATE = "cmake --build build --target natives_reference"

BEGIN = "<!-- The natives reference: written by `%s` from the typed natives, the natives file, " \
        "the registry and docs/native-descriptions.txt; edit those, not this table. -->" % REGENERATE
END = "<!-- The end of the natives reference. -->"

NATIVES_FILE_KINDS = {"void": "nothing", "bool": "boolean", "integer": "integer", "long": "integer64",
                      "float": "number", "string": "string", "vector": "vector3", "object": "object"}
GAMES = (("gta5", ()), ("rdr3", ("+set", "gamename", "rdr3")))


def camel_case(registered):
    """GET_GAME_TIMER -> GetGameTimer, as the natives file names its functions."""
    return "".join(word[:1].upper() + word[1:] for word in registered.lower().split("_"))


def typed_natives():
    """identifier -> list of (name, result, arguments, alias of)."""
    natives = {}
    with open(LISTING) as f:
        for line in f.read().splitlines():
            name, identifier, result, arguments, alias_of = line.split("\t")
            natives.setdefault(int(identifier, 16), []).append(
                (name, result, [kind for kind in arguments.split(",") if kind], alias_of))
    return natives


def natives_file():
    """identifier -> (Lua name, result kind)."""
    with open(NATIVES_FILE) as f:
        entries = re.findall(r'^\s*\{ "([A-Z0-9_]+)", "(\w+)"', f.read(), re.M)
    return {one_at_a_time(name.lower()): (camel_case(name), NATIVES_FILE_KINDS[result]) for name, result in entries}


def descriptions():
    """name or pattern -> (signature or None, description), in the file's order."""
    found = []
    with open(DESCRIPTIONS) as f:
        for line in f.read().splitlines():
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) == 2:
                found.append((fields[0], None, fields[1]))
            elif len(fields) == 3:
                found.append((fields[0], fields[1], fields[2]))
            else:
                raise ValueError("docs/native-descriptions.txt: a line is a name, an optional signature and a "
                                 "description, separated by tabs: %r" % line)
    return found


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


def signature(result, arguments):
    return "(%s) → %s" % (", ".join(arguments), result)


def words(name):
    """WantedCentrePosition -> wanted centre position."""
    return " ".join(re.findall(r"[A-Z]+(?![a-z])|[A-Z]?[a-z]+|[0-9]+", name)).lower()


def describe(name, entries):
    """The signature a line gives (or None) and what the native does: the
    first line naming it, else the first pattern that matches it."""
    for pattern, given_signature, text in entries:
        if pattern == name:
            return given_signature, text
    for pattern, given_signature, text in entries:
        if "*" in pattern and fnmatch.fnmatchcase(name, pattern):
            prefix = pattern[:pattern.index("*")]
            return given_signature, text.replace("{words}", words(name[len(prefix):]))
    return None, ""


def reference():
    typed = typed_natives()
    plain = natives_file()
    entries = descriptions()
    found = registered(set(typed) | set(plain))
    rows = []
    for identifier in sorted(set(typed) | set(plain)):
        games = [game for game, _ in GAMES if identifier in found[game]]
        if not games:
            continue
        names = typed.get(identifier) or [(plain[identifier][0], None, None, "")]
        for name, result, arguments, alias_of in names:
            given_signature, text = describe(name, entries)
            if result is not None:
                shown = signature(result, arguments)
            else:
                shown = given_signature or "(…) → %s" % plain[identifier][1]
            if alias_of:
                text = "another name of `%s`" % alias_of
            runtimes = []
            # The Lua runtimes' globals are named after the registered name; another name is the typed table's.
            if identifier in plain and plain[identifier][0] == name:
                runtimes.append("Lua")
            if result is not None:
                runtimes += ["typed Lua", "JavaScript", ".NET"]
            if len(games) == 1:
                text = (text + " " if text else "") + "(%s only)" % games[0]
            rows.append((name, shown, text, ", ".join(runtimes)))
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
                         "(describe new natives in docs/native-descriptions.txt)" % REGENERATE)


if __name__ == "__main__":
    if WRITE:
        with open(DOCS) as f:
            text = f.read()
        with open(DOCS, "w") as f:
            f.write(docs_with(text, reference()))
    else:
        unittest.main(argv=sys.argv[:1])
