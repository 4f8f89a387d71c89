#!/usr/bin/env python3
"""The natives catalogue is the one list of natives: no other file of the
tree lists natives with their kinds or with what they do, the way the
catalogue does (and the lists it replaced did: a Lua table of names and
result kinds, a list of typed signatures, a file of descriptions).

    single_list_test.py <source dir>

A row of such a list is a line that starts with a native's name (as
registered, as scripts call it, or as the Lua natives file names it;
quoted, in braces or as a macro's first argument) and then gives a kind
word, or a tab and a text. Three rows make a list. A table that registers
natives (their handlers, the engine's readers, the forwarding description)
or a test that calls them gives no kinds in those words and is no list; the
reference that docs/scripting.md holds between its markers is written from
the catalogue, and the catalogue's own tests hold small catalogues.
"""

import os
import re
import sys
import unittest

SOURCE_DIR = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                             os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", ".."))
sys.path.insert(0, os.path.join(SOURCE_DIR, "code", "natives", "generators"))
import catalogue  # noqa: E402

CATALOGUE = os.path.realpath(catalogue.CATALOGUE)
HERE = os.path.dirname(os.path.realpath(__file__))
DOCS = os.path.join(SOURCE_DIR, "docs", "scripting.md")
REFERENCE = re.compile(r"<!-- The natives reference: .*?<!-- The end of the natives reference. -->", re.S)

# The catalogue's kind words, and those of the lists it replaced.
KIND_WORDS = ("nothing", "integer", "integer64", "number", "boolean", "hash", "string", "vector3", "object",
              "integer-out", "boolean-out", "integer_out", "boolean_out", "void", "bool", "long", "float", "vector")
TEXT_SUFFIXES = (".cpp", ".h", ".inc", ".c", ".lua", ".py", ".js", ".cs", ".json", ".txt", ".md", ".tsv", ".cmake",
                 ".sh", ".cfg")
SKIPPED_FOLDERS = {".git", "node_modules", "__pycache__"}
ROWS_OF_A_LIST = 3


def native_names(natives):
    names = set()
    for native in natives:
        names.update([native.registered, native.name, native.natives_file_function] + native.aliases)
    return names


# The name first on the line, quoted, braced, backticked or a macro's first
# argument; then, past separators, a kind word or a signature written with
# an arrow, or else a tab and a text.
_KIND = r"(?:%s)(?![\w-])" % "|".join(re.escape(kind) for kind in sorted(KIND_WORDS, key=len, reverse=True))
_FOLLOWS = r"[`'\"]?(?:[\s,|:=`'\"]*(?:%s|\([^)\n]*\)\s*(?:→|->)\s*%s)|\t\S)" % (_KIND, _KIND)
_LEADS = (re.compile(r"[\s{(\[|`'\"]*([A-Za-z_][A-Za-z0-9_]*)\b" + _FOLLOWS),
          re.compile(r"[\s{(\[|`'\"]*[A-Za-z_][A-Za-z0-9_]*\([\s`'\"]*([A-Za-z_][A-Za-z0-9_]*)\b" + _FOLLOWS))


def list_rows(text, names):
    rows = []
    for line in text.splitlines():
        if any(match and match.group(1) in names for match in (lead.match(line) for lead in _LEADS)):
            rows.append(line)
    return rows


def source_files(root):
    for folder, folders, files in os.walk(root):
        folders[:] = [name for name in folders
                      if name not in SKIPPED_FOLDERS and not (folder == root and name.startswith("build"))]
        for name in files:
            if name.endswith(TEXT_SUFFIXES) or name == "CMakeLists.txt":
                yield os.path.join(folder, name)


def second_lists(root, names):
    found = {}
    for path in source_files(root):
        # The catalogue, and its own tests with their small catalogues and
        # examples of lists.
        if os.path.realpath(path) == CATALOGUE or os.path.dirname(os.path.realpath(path)) == HERE:
            continue
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except (UnicodeDecodeError, OSError):
            continue
        if os.path.realpath(path) == os.path.realpath(DOCS):
            text = REFERENCE.sub("", text)
        rows = list_rows(text, names)
        if len(rows) >= ROWS_OF_A_LIST:
            found[os.path.relpath(path, root)] = rows[:3]
    return found


class SingleListTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.names = native_names(catalogue.read())

    def test_no_file_but_the_catalogue_lists_natives(self):
        found = second_lists(SOURCE_DIR, self.names)
        self.assertEqual(found, {}, "natives are listed outside code/natives/catalogue.txt: give each native its "
                                    "line there and let the build write what a runtime needs from it")

    def test_the_forms_of_a_list_are_each_found(self):
        lists = {
            "a Lua table of names and result kinds": '\t{ "GET_GAME_TIMER", "long" },\n\t{ "CANCEL_EVENT", "void" },\n'
                                                     '\t{ "GET_VEHICLE_COLOURS", "void", 1, "ii" },\n',
            "macro lines of typed signatures": "TYPED_NATIVE(GetGameTimer, integer64())\n"
                                               "TYPED_NATIVE(CancelEvent, nothing())\n"
                                               "TYPED_NATIVE(GetEntityCoords, vector3(integer))\n",
            "names and what they do": "CancelEvent\tmarks the event as cancelled\n"
                                      "GetGameTimer\tmilliseconds since the server started\n"
                                      "GetPlayerWeaponDefenseModifier_2\tthe player's modifier\n",
            "a table of a document": "| `GetGameTimer` | () → integer64 |\n| `CancelEvent` | () → nothing |\n"
                                     "| `GetPlayerName` | (string) → string |\n",
        }
        for form, text in lists.items():
            with self.subTest(form):
                self.assertEqual(len(list_rows(text, self.names)), 3, text)

    def test_lines_that_register_or_call_natives_are_no_rows(self):
        lines = (
            '\tScriptEngine::RegisterNativeHandler("GET_GAME_TIMER", [](ScriptContext& context) {\n'
            '\tRow("GET_ENTITY_COORDS", Result::Vector, &PositionOf, ScratchFloat(0)),\n'
            '  {"name": "SET_ENTITY_COORDS", "hash": "0x00000000df70b41b", "type": "entity"},\n'
            "local timer = GetGameTimer()\n"
            '\t{ "GET_ENTITY_COORDS", {}, std::vector<float>{ 1.0f, 2.0f, 3.0f } },\n'
            "print('timer', math.type(GetGameTimer()))\n"
        )
        self.assertEqual(list_rows(lines, self.names), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
