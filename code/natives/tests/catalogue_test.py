#!/usr/bin/env python3
"""The natives catalogue's reader and what the generators write from it: a
line that cannot be read is refused with its line number and the reason,
and a small catalogue gives each runtime's lines as that runtime reads them.
"""

import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "generators"))
import catalogue  # noqa: E402
import dotnet  # noqa: E402
import javascript  # noqa: E402
import listings  # noqa: E402
import lua_natives  # noqa: E402
import rpc_description  # noqa: E402
import typed_table  # noqa: E402

# The description of the natives players' clients run as it shipped when it
# was written by hand, before the build wrote it from the catalogue.
SHIPPED_BY_HAND = os.path.join(os.path.dirname(os.path.abspath(__file__)), "shipped_rpc_natives.json")

SMALL = "\n".join([
    "# A heading",
    "GET_GAME_TIMER\tinteger64()\tmilliseconds since the server started",
    "TRIGGER_EVENT_INTERNAL\tnothing(string, string, integer)\tlua:boolean\tsends an event",
    "GET_VEHICLE_LIGHTS_STATE\tboolean(integer, boolean-out, boolean-out)\twhether the lights are on",
    "_ADD_BLIP_FOR_AREA\tinteger(number, number, number, number, number)\talso:N_0xce5d0e5e315db238\ta blip",
    "GET_PLAYER_WEAPON_DEFENSE_MODIFIER_2\tnumber(string)\tthe modifier",
    "IS_WELL_KNOWN_RESOURCE\tboolean(string)\tlua-only\twhether the name is a base resource's",
    "GET_PLAYER_NAME\tstring(string)\tthe player's name",
    "DOES_PLAYER_OWN_SKU_EXT\tboolean(string, integer)\ttyped-only\tnot here",
    "",
])


def read(text):
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write(text)
    try:
        return catalogue.read(f.name)
    finally:
        os.unlink(f.name)


class ReaderTest(unittest.TestCase):
    def test_a_line_that_cannot_be_read_is_refused_with_its_number_and_why(self):
        good = "GET_GAME_TIMER\tinteger64()\tmilliseconds\n"
        cases = {
            "GET_GAME_TIMER\tinteger64()\n": "a line is a name, a signature, options and what the native does",
            "GetGameTimer\tinteger64()\tmilliseconds\n": "no registered name",
            "GET_GAME_TIMER\tinteger64\tmilliseconds\n": "no signature",
            "GET_GAME_TIMER\tlong()\tmilliseconds\n": "no signature",
            "GET_GAME_TIMER\tnothing(float)\tmilliseconds\n": "'float' is no argument kind",
            "GET_GAME_TIMER\tnothing(integer-out, integer)\tmilliseconds\n": "out arguments come after all others",
            "GET_GAME_TIMER\tinteger64()\tfast\tmilliseconds\n": "unknown option 'fast'",
            "GET_GAME_TIMER\tinteger64()\tlua-only typed-only\tmilliseconds\n": "the natives file, the typed natives",
            "GET_GAME_TIMER\tnothing(integer, integer-out)\tlua:boolean\tcolours\n": "only those",
            "GET_GAME_TIMER\tinteger64()\t \n": "say what GET_GAME_TIMER does",
            "SET_IT\tnothing(integer)\tclient:somewhere\tx\n": "unknown option 'client:somewhere'",
            "SET_IT\tnothing(integer)\tentity:one\tx\n": "unknown option 'entity:one'",
            "SET_IT\tnothing(integer)\tentity:0\tx\n": "are for natives a client runs",
            "SET_IT\tnumber(integer)\tclient:entity\tx\n": "answers nothing or the handle",
            "SET_IT\tnothing(integer, integer-out)\tclient:entity\tx\n": "writes nothing back",
            "SET_IT\tnothing(integer)\tclient:player\tx\n": "client:player takes the string",
            "SET_IT\tnothing(string)\tclient:entity\tx\n": "client:entity takes the integer",
            "SET_IT\tnothing(number)\tclient:nearest\tx\n": "client:nearest is for natives that make",
            "SET_IT\tnothing(number)\tclient:everyone\tx\n": "takes the object first",
            "SET_IT\tnothing(integer)\tclient:entity removes\tx\n": "on every client's objects",
            "SET_IT\tinteger(number)\tclient:everyone text-command:end\tx\n": "on every client's objects",
            "SET_IT\tnothing(integer, number)\tclient:entity entity:1\tx\n": "entity:1 names no integer",
            "SET_IT\tnothing(integer, integer)\tclient:entity entity:2\tx\n": "entity:2 names no integer",
            "SET_IT\tnothing(integer)\tclient:entity getter:GET_IT\tx\n": "after what it is for",
            "SET_IT\tnothing(integer, string)\tclient:entity getter:GET_IT\tx\n": "after what it is for",
            "SET_IT\tnothing(integer, integer)\tclient:entity getter:GET_IT\tx\n": "GET_IT is no native",
            "SET_IT\tnothing(integer, integer)\tclient:entity getter:GET_IT\tx\nGET_IT\tvector3(integer)\tx\n":
                "answers the three numbers",
            good + "GET_GAME_TIMER\tinteger64()\tagain\n": "GET_GAME_TIMER is already line 2",
            good + "_GET_GAME_TIMER\tinteger64()\tsame typed name\n": "GetGameTimer is already line 2",
            good + "SET_TIMER\tnothing()\talso:GetGameTimer\tanother\n": "GetGameTimer is already line 2",
            "SET_TIMER\tnothing()\tlua-only also:Timer\tanother\n": "only typed natives have other names",
        }
        for text, reason in cases.items():
            with self.subTest(text):
                with self.assertRaises(catalogue.CatalogueError) as raised:
                    read("# notes\n" + text)
                self.assertIn(reason, str(raised.exception))
                self.assertRegex(str(raised.exception), r"^\S+\.txt:\d+: ")

    def test_names_identifiers_and_views_follow_the_registered_name(self):
        natives = {native.registered: native for native in read(SMALL)}
        modifier = natives["GET_PLAYER_WEAPON_DEFENSE_MODIFIER_2"]
        self.assertEqual((modifier.name, modifier.natives_file_function),
                         ("GetPlayerWeaponDefenseModifier2", "GetPlayerWeaponDefenseModifier_2"))
        self.assertEqual(natives["GET_GAME_TIMER"].identifier, 0xa4ea0691)
        blip = natives["_ADD_BLIP_FOR_AREA"]
        self.assertEqual((blip.name, blip.identifier, blip.named_by_its_typed_name),
                         ("AddBlipForArea", 0x6228f159, False))
        self.assertEqual(natives["TRIGGER_EVENT_INTERNAL"].natives_file_result, "boolean")
        lights = natives["GET_VEHICLE_LIGHTS_STATE"]
        self.assertEqual((lights.natives_file_result, lights.takes, lights.outs),
                         ("nothing", ["integer"], ["boolean-out", "boolean-out"]))
        self.assertEqual((natives["IS_WELL_KNOWN_RESOURCE"].typed, natives["DOES_PLAYER_OWN_SKU_EXT"].in_natives_file),
                         (False, False))

    def test_a_native_a_client_runs_knows_where_it_goes_and_what_it_makes(self):
        natives = {native.registered: native for native in read(FORWARDED)}
        vehicle = natives["CREATE_VEHICLE"]
        self.assertEqual((vehicle.client, vehicle.creates, natives["SET_BLIP_SPRITE"].creates), ("nearest", True, False))
        self.assertEqual(natives["TASK_DRIVE_BY"].entity_arguments, [1, 2])
        self.assertEqual((natives["SET_BLIP_SPRITE"].getter, natives["REMOVE_BLIP"].removes,
                          natives["BEGIN_TEXT_COMMAND_SET_BLIP_NAME"].text_command),
                         ("GET_BLIP_SPRITE", True, "begin"))
        self.assertFalse(natives["GET_BLIP_SPRITE"].creates, "a native no client runs makes nothing")

    def test_the_shipped_catalogue_reads_one_native_from_each_line_in_order(self):
        natives = catalogue.read()
        with open(catalogue.CATALOGUE, encoding="utf-8") as f:
            lines = [line for line in f.read().splitlines() if line.strip() and not line.startswith("#")]
        self.assertTrue(lines)
        self.assertEqual([native.registered for native in natives], [line.split("\t")[0] for line in lines])


# One native of each way a call goes and of each argument type.
FORWARDED = "\n".join([
    "SET_PLAYER_MODEL\tnothing(string, hash)\tclient:player\tchanges the model",
    "TASK_DRIVE_BY\tnothing(integer, integer, integer, number, boolean)\tclient:entity entity:1 entity:2\ta task",
    "SET_ENTITY_COORDS\tnothing(integer, number, number, number)\tclient:entity getter:GET_ENTITY_COORDS\tmoves",
    "GET_ENTITY_COORDS\tvector3(integer)\twhere it is",
    "SET_VEHICLE_NUMBER_PLATE_TEXT\tnothing(integer, string)\tclient:entity\tthe plate",
    "CREATE_VEHICLE\tinteger(hash, number, number, number)\tclient:nearest\tmakes a vehicle",
    "CREATE_PED_INSIDE_VEHICLE\tinteger(integer, integer)\tclient:entity\tmakes a ped in it",
    "_ADD_BLIP_FOR_AREA\tinteger(number, number, number, number, number)\tclient:everyone\ta blip",
    "ADD_BLIP_FOR_ENTITY\tinteger(integer)\tclient:everyone entity:0\ta blip on it",
    "SET_BLIP_SPRITE\tnothing(integer, integer)\tclient:everyone getter:GET_BLIP_SPRITE\tthe icon",
    "GET_BLIP_SPRITE\tinteger(integer)\tthe icon set",
    "REMOVE_BLIP\tnothing(integer)\tclient:everyone removes\tremoves it",
    "BEGIN_TEXT_COMMAND_SET_BLIP_NAME\tnothing(string)\tclient:everyone text-command:begin\tstarts a name",
    "END_TEXT_COMMAND_SET_BLIP_NAME\tnothing(integer)\tclient:everyone text-command:end\tends it",
    "",
])


class RpcDescriptionTest(unittest.TestCase):
    def test_every_entry_written_by_hand_is_written_as_it_was(self):
        with open(SHIPPED_BY_HAND, encoding="utf-8") as f:
            by_hand = f.read().splitlines()
        written = rpc_description.description(catalogue.read()).splitlines()
        entries = {json.loads(line.rstrip(","))["name"]: line.rstrip(",") for line in written[1:-1]}
        for line in by_hand[1:-1]:
            line = line.rstrip(",")
            name = json.loads(line)["name"]
            with self.subTest(name):
                self.assertEqual(entries.get(name), line)
        self.assertEqual(len(by_hand) - 2, 78)

    def test_each_way_a_call_goes_and_each_argument_type_is_written(self):
        entries = json.loads(rpc_description.description(read(FORWARDED)))

        def entry(name):
            found = [e for e in entries if e["name"] == name]
            self.assertEqual(len(found), 1, name)
            return found[0]

        def types(name):
            return [argument["type"] for argument in entry(name)["args"]]

        self.assertEqual([e["name"] for e in entries][:3], ["_ADD_BLIP_FOR_AREA", "ADD_BLIP_FOR_ENTITY",
                                                            "BEGIN_TEXT_COMMAND_SET_BLIP_NAME"],
                         "by name, a leading underscore left aside")
        self.assertNotIn("GET_BLIP_SPRITE", [e["name"] for e in entries])
        self.assertEqual(entry("SET_PLAYER_MODEL"), {
            "name": "SET_PLAYER_MODEL", "hash": "0x%016x" % catalogue.name_hash("SET_PLAYER_MODEL"), "type": "ctx",
            "ctx": {"type": "Player", "idx": 0}, "args": [{"type": "Player"}, {"type": "Hash"}]})
        self.assertEqual(types("TASK_DRIVE_BY"), ["Entity", "Entity", "Entity", "float", "BOOL"])
        self.assertEqual(entry("SET_ENTITY_COORDS")["getter"],
                         {"name": "GET_ENTITY_COORDS", "returnType": "Vector3", "returnArgStart": 1})
        self.assertEqual(entry("SET_BLIP_SPRITE")["getter"],
                         {"name": "GET_BLIP_SPRITE", "returnType": "int", "returnArgStart": 1})
        self.assertEqual(types("SET_VEHICLE_NUMBER_PLATE_TEXT"), ["Entity", "charPtr"])
        self.assertEqual((entry("CREATE_VEHICLE")["type"], entry("CREATE_VEHICLE")["creates"], types("CREATE_VEHICLE")),
                         ("entity", True, ["Hash", "float", "float", "float"]))
        self.assertEqual(types("CREATE_PED_INSIDE_VEHICLE"), ["Entity", "int"])
        self.assertEqual((entry("_ADD_BLIP_FOR_AREA")["type"], types("_ADD_BLIP_FOR_AREA")),
                         ("object", ["float"] * 5))
        self.assertEqual(types("ADD_BLIP_FOR_ENTITY"), ["Entity"])
        self.assertEqual(types("SET_BLIP_SPRITE"), ["ObjRef", "int"])
        self.assertEqual(types("REMOVE_BLIP"), ["ObjDel"])
        self.assertEqual((types("BEGIN_TEXT_COMMAND_SET_BLIP_NAME"), entry("BEGIN_TEXT_COMMAND_SET_BLIP_NAME")["textCommand"]),
                         (["charPtr"], "begin"))
        self.assertEqual((types("END_TEXT_COMMAND_SET_BLIP_NAME"), entry("END_TEXT_COMMAND_SET_BLIP_NAME")["textCommand"]),
                         (["ObjRef"], "end"))
        self.assertNotIn("creates", entry("SET_BLIP_SPRITE"))


class GeneratorsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.natives = read(SMALL)

    def test_the_natives_file_calls_each_native_by_hash_with_its_result_choice(self):
        files = lua_natives.write(self.natives, "lua", "results.inc", "stubs")
        functions = [line for line in files["lua/natives_server.lua"].splitlines() if line.startswith("function")]
        self.assertEqual(functions, [
            "function GetGameTimer(...) return _in(0xa4ea0691, _rl, ...) end",
            "function TriggerEventInternal(...) return _in(0x91310870, ...) ~= false end",
            "function GetVehicleLightsState(a1) return _in(0x%08x, a1, _pi, _pi) end"
            % catalogue.name_hash("GET_VEHICLE_LIGHTS_STATE"),
            "function AddBlipForArea(...) return _in(0x6228f159, _ri, ...) end",
            "function GetPlayerWeaponDefenseModifier_2(...) return _in(0x986b65ff, _rf, ...) end",
            "function IsWellKnownResource(...) return _in(0x%08x, ...) ~= false end"
            % catalogue.name_hash("IS_WELL_KNOWN_RESOURCE"),
            "function GetPlayerName(...) return _in(0x%08x, _rs, ...) end" % catalogue.name_hash("GET_PLAYER_NAME"),
        ])
        self.assertIn("local _pi = Ostra.PointerValueInt()\n", files["lua/natives_server.lua"])
        self.assertNotIn("_ro", files["lua/natives_server.lua"])
        self.assertEqual(files["lua/natives_server.lua"].split("\n", 2)[2],
                         files["lua/natives_21e43a33.lua"].split("\n", 2)[2])
        stub = "stubs/0x%08x.lua" % catalogue.name_hash("GetGameTimer", fold_case=False)
        self.assertEqual(files[stub], "-- GET_GAME_TIMER\nreturn function(...) return _in(0xa4ea0691, _rl, ...) end\n")
        self.assertEqual(len(files["stubs/stubs.txt"].split()), 7)
        self.assertEqual(files["results.inc"].splitlines()[1:], ['{"GET_PLAYER_NAME", PointerResult::Text},'])

    def test_the_typed_lines_name_every_typed_native_and_give_the_identifiers_its_name_does_not(self):
        files = typed_table.write(self.natives, "g")
        self.assertEqual(files["g/TypedNatives.inc"].splitlines()[1:], [
            "TYPED_NATIVE(GetGameTimer, integer64())",
            "TYPED_NATIVE(TriggerEventInternal, nothing(string, string, integer))",
            "TYPED_NATIVE(GetVehicleLightsState, boolean(integer, boolean_out, boolean_out))",
            "TYPED_NATIVE(AddBlipForArea, integer(number, number, number, number, number))",
            "TYPED_NATIVE(GetPlayerWeaponDefenseModifier2, number(string))",
            "TYPED_NATIVE(GetPlayerName, string(string))",
            "TYPED_NATIVE(DoesPlayerOwnSkuExt, boolean(string, integer))",
            "TYPED_NATIVE_IDENTIFIER(AddBlipForArea, 0x6228f159)",
            "TYPED_NATIVE_ALIAS(N_0xce5d0e5e315db238, AddBlipForArea)",
        ])
        self.assertIn('{"GetPlayerName", 0x%08x},' % catalogue.name_hash("GET_PLAYER_NAME"),
                      files["g/TypedNativeNames.inc"])

    def test_javascript_dotnet_and_the_listing_bind_every_typed_name(self):
        script = javascript.write(self.natives, "g")["g/natives_typed.js"]
        self.assertIn("native('GetVehicleLightsState', 0x%08x, 'b', 'iBB');\n"
                      % catalogue.name_hash("GET_VEHICLE_LIGHTS_STATE"), script)
        self.assertIn("native('N_0xce5d0e5e315db238', 0x6228f159, 'i', 'nnnnn');\n", script)
        self.assertNotIn("IsWellKnownResource", script)
        api = dotnet.write(self.natives, "g")["g/TypedNatives.cs"]
        self.assertIn("\t\tpublic static bool GetVehicleLightsState(long arg1, out bool out1, out bool out2)\n"
                      "\t\t{\n\t\t\tbyte cell1 = 0;\n\t\t\tbyte cell2 = 0;\n"
                      "\t\t\tvar result = Natives.Invoke<bool>(0x%08xUL, arg1, (IntPtr)(&cell1), (IntPtr)(&cell2));\n"
                      "\t\t\tout1 = cell1 != 0;\n\t\t\tout2 = cell2 != 0;\n\t\t\treturn result;\n\t\t}\n"
                      % catalogue.name_hash("GET_VEHICLE_LIGHTS_STATE"), api)
        self.assertIn("\t\tpublic static int AddBlipForArea(float arg1, float arg2, float arg3, float arg4, "
                      "float arg5)", api)
        files = listings.write(self.natives, "g")
        self.assertEqual(files["g/typed_natives.tsv"].splitlines()[-1],
                         "N_0xce5d0e5e315db238\t0x6228f159\tinteger\tnumber,number,number,number,number\t"
                         "AddBlipForArea")
        self.assertIn("GET_VEHICLE_LIGHTS_STATE\t0x%08x\tnothing\tinteger,integer\n"
                      % catalogue.name_hash("GET_VEHICLE_LIGHTS_STATE"), files["g/lua_natives.tsv"])


if __name__ == "__main__":
    unittest.main()
