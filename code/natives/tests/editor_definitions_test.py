#!/usr/bin/env python3
"""The editors' definitions the server ships (ostra/definitions): the
TypeScript compiler, strict, takes a gamemode written against the
JavaScript declarations and refuses the calls they do not allow; the Lua
meta files are Lua that stock Lua 5.4 and 5.3 compile; and each file
declares every native its runtime calls by name exactly once.

    editor_definitions_test.py <definitions folder> <typescript node_modules>
"""

import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "generators"))
import catalogue  # noqa: E402

DEFINITIONS, MODULES = sys.argv[1:3]
DECLARATIONS = os.path.join(DEFINITIONS, "javascript", "quovan-server.d.ts")
LUA_META = {"lua54": (os.path.join(DEFINITIONS, "lua54", "quovan-server-lua54.lua"), "luac5.4"),
            "lua53": (os.path.join(DEFINITIONS, "lua53", "quovan-server-lua53.lua"), "luac5.3")}
SAMPLE = os.path.join(HERE, "editor_sample")

# Each file of the sample that must not compile, and the compiler's error.
REFUSED = {
    "wrong_argument.ts": "TS2345",
    "missing_arguments.ts": "TS2554",
    "wrong_result.ts": "TS2322",
    "unknown_native.ts": "TS2304",
}


def compile_typescript(*scripts):
    """The compiler's exit code and output for the scripts with the
    declarations, strict, against the standard library alone."""
    with tempfile.TemporaryDirectory() as folder:
        config = os.path.join(folder, "tsconfig.json")
        with open(config, "w") as f:
            f.write('{"compilerOptions": {"strict": true, "noEmit": true, "target": "es2022", "lib": ["es2022"], '
                    '"types": []}, "files": [%s]}' % ", ".join('"%s"' % path for path in (DECLARATIONS,) + scripts))
        done = subprocess.run(["node", os.path.join(MODULES, "typescript", "bin", "tsc"), "-p", config],
                              capture_output=True, text=True, timeout=120)
        return done.returncode, done.stdout + done.stderr


def read(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


class EditorDefinitionsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.natives = catalogue.read()

    def test_a_gamemode_written_against_the_declarations_compiles_strict(self):
        code, output = compile_typescript(os.path.join(SAMPLE, "server.ts"))
        self.assertEqual((code, output), (0, ""))

    def test_calls_the_declarations_do_not_allow_are_refused(self):
        for script, error in REFUSED.items():
            with self.subTest(script):
                code, output = compile_typescript(os.path.join(SAMPLE, script))
                self.assertNotEqual(code, 0, output)
                self.assertRegex(output, r"%s\(1,\d+\): error %s" % (re.escape(script), error))

    def test_the_javascript_declarations_declare_every_typed_native_once(self):
        text = read(DECLARATIONS)
        for name, _, alias_of in catalogue.typed_names(self.natives):
            with self.subTest(name):
                form = r"declare const %s: typeof %s;" % (name, alias_of) if alias_of else \
                    r"declare function %s\(" % name
                self.assertEqual(len(re.findall(r"^%s" % form, text, re.M)), 1)
                self.assertEqual(len(re.findall(r"^declare (?:function|const) %s\b" % name, text, re.M)), 1)

    def test_each_lua_meta_file_compiles_and_declares_every_native_of_its_runtime_once(self):
        for runtime, (path, compiler) in LUA_META.items():
            text = read(path)
            with self.subTest(runtime):
                self.assertTrue(text.startswith("---@meta\n"))
                done = subprocess.run([compiler, "-p", path], capture_output=True, text=True, timeout=60)
                self.assertEqual((done.returncode, done.stderr), (0, ""))
            for native in self.natives:
                name = native.natives_file_function if native.in_natives_file else native.name
                with self.subTest(runtime=runtime, native=name):
                    self.assertEqual(len(re.findall(r"^function %s\(" % re.escape(name), text, re.M)), 1)
            for name, _, alias_of in catalogue.typed_names(self.natives):
                if alias_of:
                    with self.subTest(runtime=runtime, alias=name):
                        self.assertEqual(len(re.findall(r"^%s = " % name, text, re.M)), 1)

    def test_the_legacy_runtimes_vector_functions_are_declared_for_it_alone(self):
        self.assertIn("\nfunction dot(a, b) end\n", read(LUA_META["lua53"][0]))
        self.assertNotIn("function dot(", read(LUA_META["lua54"][0]))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
