#!/usr/bin/env python3
"""Typed natives end to end.

Runs the real QuovanServer as built, whose natives load on first use from
the natives archive the build installs beside the system scripts, and a
probe component that registers five natives under their real names. A resource whose manifest asks for typed natives
calls them through their wrappers and prints what it gets; the same script
in a resource without the key takes the stubs, where only the natives of the
natives file exist.
"""

import os
import re
import subprocess
import sys
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, lines_on  # noqa: E402

BIN_DIR = sys.argv[1]
PROBE = sys.argv[2]

SCRIPT = """
print('timer', math.type(GetGameTimer()))
print('colours', GetVehicleColours(41))
if GetAllVehicles == nil then
	print('stub path', GetEntityCoords, GetVehicleNumberPlateText, SetEntityHeading)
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
    value = 0
    for byte in name.encode():
        byte = byte - 256 if byte >= 128 else byte
        value = (value + byte) & 0xFFFFFFFF
        value = (value + (value << 10)) & 0xFFFFFFFF
        value ^= value >> 6
    value = (value + (value << 3)) & 0xFFFFFFFF
    value ^= value >> 11
    value = (value + (value << 15)) & 0xFFFFFFFF
    return "0x%08x.lua" % value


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
        # the natives file (the entity natives); GET_ALL_VEHICLES and
        # SET_ENTITY_HEADING are not.
        self.assertTrue([line for line in plain if re.fullmatch(
            r"stub path\tfunction: 0x[0-9a-f]+\tfunction: 0x[0-9a-f]+\tnil", line)], plain)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
