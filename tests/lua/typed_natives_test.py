#!/usr/bin/env python3
"""Typed natives end to end.

Runs the real QuovanServer as built, whose natives load on first use from
the natives archive the build installs beside the system scripts, and a
probe component that registers five natives under their real names. A resource whose manifest asks for typed natives
calls them through their wrappers and prints what it gets; the same script
in a resource without the key takes the stubs, where only the natives of the
natives file exist.

JavaScript and .NET call the same natives by name, through bindings the
build writes from the one natives catalogue (code/natives/catalogue.txt) the
Lua wrappers are made from: the test reads the catalogue, through the reader
the generators use, and checks that each of the three runtimes binds every
name of it, with its identifier and kinds, and that the three get the same
values from the probe's natives.
"""

import os
import re
import subprocess
import sys
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, compile_dotnet, lines_on, one_at_a_time, write_tree  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "code", "natives", "generators"))
import catalogue as natives_catalogue  # noqa: E402

BIN_DIR = sys.argv[1]
PROBE = sys.argv[2]
CATALOGUE = sys.argv[3]
DOTNET_BINDINGS = sys.argv[4]
TYPED_LISTING = sys.argv[5]

SCRIPT = """
print('timer', math.type(GetGameTimer()))
print('colours', GetVehicleColours(41))
if SetPedHairColor == nil then
	print('stub path', GetEntityCoords, GetVehicleNumberPlateText, SetPedHairColor)
	return
end
local coords = GetEntityCoords(1)
print('coords', type(coords), coords.x, coords.y, coords.z)
local vehicles = GetAllVehicles()
print('vehicles', vehicles[1], vehicles[2], vehicles[3], #vehicles)
print('plate', GetVehicleNumberPlateText(7))
print('heading', pcall(SetEntityHeading, 1, 90.0))
"""

MANIFEST = "game 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n"


def stub_name(name):
    """The one-at-a-time hash of the name's bytes, case kept."""
    return "0x%08x.lua" % one_at_a_time(name)


def read_catalogue():
    """name -> (identifier, result kind, argument kinds) of every typed name
    of the natives catalogue, other names included."""
    return {name: (native.identifier, native.result, native.arguments)
            for name, native, _ in natives_catalogue.typed_names(natives_catalogue.read(CATALOGUE))}


JS_LETTERS = {"integer": "i", "number": "n", "boolean": "b", "hash": "h", "string": "s", "integer-out": "I",
              "boolean-out": "B", "nothing": "0", "integer64": "l", "vector3": "v", "object": "o"}
DOTNET_ARGUMENTS = {"integer": "Int64", "number": "Single", "boolean": "Boolean", "hash": "UInt32",
                    "string": "String", "integer-out": "Int32&", "boolean-out": "Boolean&"}
DOTNET_RESULTS = {"nothing": "Void", "integer": "Int32", "integer64": "Int64", "number": "Single",
                  "boolean": "Boolean", "string": "String", "vector3": "Vector3", "object": "Object"}

JS_SCRIPT = """
const show = (label, value) => console.log(label, JSON.stringify(value));
show('timer', typeof GetGameTimer());
show('colours', GetVehicleColours(41));
// A text where an integer goes reaches the native as text, never as a
// made-up 1: the probe takes no id in text, so the call fails by its name.
try {
  show('loose', GetVehicleColours('41'));
} catch (error) {
  show('loose', error.message);
}
// Integers truncate toward zero, and come as BigInts too.
show('truncated', GetVehicleColours(41.9));
show('bigint', GetVehicleColours(41n));
// A missing argument is its kind's zero; a text of a MiB is passed whole.
show('nothing', GetVehicleNumberPlateText());
show('huge', GetResourceState('x'.repeat(1 << 20)));
show('coords', GetEntityCoords(1));
show('vehicles', GetAllVehicles());
show('plate', GetVehicleNumberPlateText(7));
try {
  SetEntityHeading(1, 90.0);
  show('heading', 'no error');
} catch (error) {
  show('heading', error.message);
}
show('name', GetCurrentResourceName());
const names = require('fs').readFileSync('names.txt', 'utf8').split('\\n').filter((name) => name);
show('unbound', names.filter((name) => typeof globalThis[name] !== 'function'));
"""

DOTNET_SCRIPT = r"""
using System;
using System.IO;
using System.Linq;
using System.Reflection;
using Halvard.Core;

public class Typed : BaseScript
{
    public Typed()
    {
        Print("timer", API.GetGameTimer() > 0);
        int primary, secondary;
        API.GetVehicleColours(41, out primary, out secondary);
        Print("colours", primary, secondary);
        Vector3 coords = API.GetEntityCoords(1);
        Print("coords", coords.X, coords.Y, coords.Z);
        var vehicles = (object[])API.GetAllVehicles();
        Print("vehicles", vehicles[0], vehicles[1], vehicles[2], vehicles.Length);
        Print("plate", API.GetVehicleNumberPlateText(7));
        try
        {
            API.SetEntityHeading(1, 90.0f);
            Print("heading", "no error");
        }
        catch (InvalidOperationException error)
        {
            Print("heading", error.Message.Contains("no such entity"));
        }
        Print("name", API.GetCurrentResourceName());
        var methods = typeof(API).GetMethods(BindingFlags.Public | BindingFlags.Static | BindingFlags.DeclaredOnly)
            .Select(m => m.Name + "(" + string.Join(",", m.GetParameters().Select(p => p.ParameterType.Name)) + ")" +
                m.ReturnType.Name);
        File.WriteAllLines("dotnet_api.txt", methods.OrderBy(line => line, StringComparer.Ordinal).ToArray());
        Print("reflected");
    }
}
"""


def natives_file_functions():
    """The functions of the installed natives file: name -> (parameters, body)."""
    with open(os.path.join(BIN_DIR, "ostra", "scripting", "lua", "natives_server.lua")) as f:
        found = re.findall(r"^function (\w+)\(([^)]*)\) (return .*) end$", f.read(), re.M)
    return {name: (parameters, body) for name, parameters, body in found}


class TypedNativesTest(ServerTestCase):
    bin_dir = BIN_DIR
    probes = {"typednativeprobe": PROBE}
    scratch_prefix = "quovan-typed-"

    def test_the_installed_archive_holds_a_stub_per_function_of_the_natives_file(self):
        functions = natives_file_functions()
        self.assertGreater(len(functions), 100)
        archive_path = os.path.join(BIN_DIR, "ostra", "scripting", "lua", "natives_server.zip")
        with zipfile.ZipFile(archive_path) as archive:
            names = archive.namelist()
            self.assertEqual(sorted(names), sorted(stub_name(name) for name in functions))
            for name, (parameters, body) in functions.items():
                stub = archive.read(stub_name(name)).decode()
                self.assertIn("\nreturn function(%s) %s end\n" % (parameters, body), stub)

    def test_typed_wrappers_return_what_the_natives_wrote_and_other_resources_keep_the_stubs(self):
        for name, extra in (("typed", "use_experimental_kyv2_oal 'yes'\n"), ("plain", "")):
            folder = os.path.join(self.cwd, "resources", name)
            os.makedirs(folder)
            with open(os.path.join(folder, "kymanifest.lua"), "w") as f:
                f.write(MANIFEST + extra)
            with open(os.path.join(folder, "server.lua"), "w") as f:
                f.write(SCRIPT)
        with open(os.path.join(self.cwd, "server.cfg"), "w") as f:
            f.write("ensure typed\nensure plain\n")
        server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(server)
        self.assertTrue(server.wait_for_output("heading\t"), server.output)
        self.assertTrue(server.wait_for_output("stub path"), server.output)
        output = server.output

        probe = lines_on(output, "typedprobe")
        self.assertIn("probe colours 42 -41", probe)
        self.assertIn("probe coords 1.5 -2.0 0.25", probe)
        self.assertIn("probe vehicles 1 two true", probe)
        self.assertIn("probe plate PLATE7", probe)

        typed = lines_on(output, "script:typed")
        self.assertIn("timer\tinteger", typed)
        self.assertIn("colours\t42\t-41", typed)
        self.assertIn("coords\tvector3\t1.5\t-2.0\t0.25", typed)
        self.assertIn("vehicles\t1\ttwo\ttrue\t3", typed)
        self.assertIn("plate\tPLATE7", typed)
        self.assertIn("heading\tfalse\tNative invocation failed.", typed)
        self.assertIn("InvokeNative: execution failed: no such entity", output)

        plain = lines_on(output, "script:plain")
        self.assertIn("timer\tinteger", plain)
        # The stub of a native with pointer values returns what it wrote.
        self.assertIn("colours\t42\t-41", plain)
        # GET_ENTITY_COORDS and GET_VEHICLE_NUMBER_PLATE_TEXT are natives of
        # the natives file (the entity natives); SetPedHairColor, the typed
        # natives' second name of SetPedHairTint, is no function of it.
        self.assertTrue([line for line in plain if re.fullmatch(
            r"stub path\tfunction: 0x[0-9a-f]+\tfunction: 0x[0-9a-f]+\tnil", line)], plain)

    def test_javascript_and_dotnet_bind_every_native_of_the_catalogue_and_agree_with_lua(self):
        catalogue = read_catalogue()
        # Every name the build listed, so that "unbound 0" below covers them all.
        with open(TYPED_LISTING) as f:
            listed = [line.split("\t")[0] for line in f.read().splitlines()]
        self.assertTrue(listed)
        self.assertEqual(sorted(catalogue), sorted(listed))
        with open(os.path.join(self.cwd, "names.txt"), "w") as f:
            f.write("\n".join(sorted(catalogue)) + "\n")
        lua_check = ("local unbound = {}\nfor name in io.open('names.txt'):read('a'):gmatch('[%w_]+') do\n"
                     "\tif type(_G[name]) ~= 'function' then unbound[#unbound + 1] = name end\nend\n"
                     "print('unbound', #unbound, table.concat(unbound, ','))\n")
        write_tree(self.cwd, {
            "resources/typed/kymanifest.lua": MANIFEST + "use_experimental_kyv2_oal 'yes'\n",
            "resources/typed/server.lua": SCRIPT.replace("\nif SetPedHairColor == nil then", "\n" + lua_check +
                                                          "if SetPedHairColor == nil then"),
            "resources/typedjs/kymanifest.lua": "game 'gta5'\nserver_script 'main.js'\n",
            "resources/typedjs/main.js": JS_SCRIPT,
            "resources/typednet/kymanifest.lua": "game 'gta5'\nserver_script 'Typed.net.dll'\n",
            "server.cfg": "ensure typed\nensure typedjs\nensure typednet\n",
        })
        compile_dotnet(BIN_DIR, os.path.join(self.cwd, "resources", "typednet"), "Typed.net.dll", DOTNET_SCRIPT,
                       ["System.Core.dll"])

        server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(server)
        self.assertTrue(server.wait_for_output("script:typednet] reflected"), server.output)
        self.assertTrue(server.wait_for_output("script:typedjs] unbound"), server.output)
        self.assertTrue(server.wait_for_output("script:typed] heading"), server.output)
        output = server.output

        # The same values in the three runtimes.
        typed = lines_on(output, "script:typed")
        self.assertIn("unbound\t0\t", typed)
        self.assertIn("colours\t42\t-41", typed)
        self.assertIn("coords\tvector3\t1.5\t-2.0\t0.25", typed)
        self.assertIn("vehicles\t1\ttwo\ttrue\t3", typed)
        self.assertIn("plate\tPLATE7", typed)
        self.assertIn("heading\tfalse\tNative invocation failed.", typed)

        js = lines_on(output, "script:typedjs")
        self.assertIn('timer "number"', js)
        self.assertIn("colours [42,-41]", js)
        self.assertIn('loose "Execution of native 0000000040d82d88 in script host failed: GET_VEHICLE_COLOURS: '
                      'argument at index 0 must be an integer, not text"', js)
        self.assertIn("truncated [42,-41]", js)
        self.assertIn("bigint [42,-41]", js)
        self.assertIn('nothing "PLATE0"', js)
        self.assertIn('huge "missing"', js)
        self.assertIn("coords [1.5,-2,0.25]", js)
        self.assertIn('vehicles [1,"two",true]', js)
        self.assertIn('plate "PLATE7"', js)
        self.assertTrue([line for line in js if line.startswith('heading "') and "no such entity" in line], js)
        self.assertIn('name "typedjs"', js)
        self.assertIn("unbound []", js)

        dotnet = lines_on(output, "script:typednet")
        self.assertIn("timer\tTrue", dotnet)
        self.assertIn("colours\t42\t-41", dotnet)
        self.assertIn("coords\t1.5\t-2\t0.25", dotnet)
        self.assertIn("vehicles\t1\ttwo\tTrue\t3", dotnet)
        self.assertIn("plate\tPLATE7", dotnet)
        self.assertIn("heading\tTrue", dotnet)
        self.assertIn("name\ttypednet", dotnet)

        # Every name of the catalogue, with its identifier and kinds.
        with open(os.path.join(BIN_DIR, "ostra", "scripting", "node", "natives_typed.js")) as f:
            js_lines = re.findall(r"^native\('(\w+)', (0x[0-9a-f]+), '(.)', '(\w*)'\);$", f.read(), re.M)
        self.assertEqual({name: (int(identifier, 16), result, kinds) for name, identifier, result, kinds in js_lines},
                         {name: (identifier, JS_LETTERS[result], "".join(JS_LETTERS[kind] for kind in kinds))
                          for name, (identifier, result, kinds) in catalogue.items()})

        with open(os.path.join(self.cwd, "dotnet_api.txt")) as f:
            reflected = set(f.read().split())
        self.assertEqual(reflected, {"%s(%s)%s" % (name, ",".join(DOTNET_ARGUMENTS[kind] for kind in kinds),
                                                   DOTNET_RESULTS[result])
                                     for name, (_, result, kinds) in catalogue.items()})
        with open(DOTNET_BINDINGS) as f:
            methods = re.findall(r"public static \S+ (\w+)\([^)]*\)\n\t\t\{\n(?:[^\n]*\n)*?[^\n]*Natives\.Invoke"
                                 r"(?:<\w+>)?\((0x[0-9a-f]+)UL", f.read())
        self.assertEqual({name: int(identifier, 16) for name, identifier in methods},
                         {name: identifier for name, (identifier, _, _) in catalogue.items()})

        self.assertNotIn("NON-EXISTENT NATIVE", output)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
