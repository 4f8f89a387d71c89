#!/usr/bin/env python3
"""Console commands registered by scripts, typed on the server's console.

A Lua 5.4, a JavaScript and a .NET resource each register a command with a
function; the test types each on the server's standard input, with
arguments, and reads what the handlers got: the source (0 for the console),
the arguments and the whole line. An unrestricted command is open to
everyone and a restricted one is not; a command goes when its resource
stops.
"""

import os
import signal
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from harness import Server, ServerTestCase, compile_dotnet, lines_on, write_tree  # noqa: E402

BIN_DIR = sys.argv[1]
SCRATCH_DIR = sys.argv[2]

LUA = r"""
RegisterCommand('luagreet', function(source, args, raw)
	print('luagreet', source, #args, table.concat(args, ','), raw)
end, false)
"""

JS = r"""
RegisterCommand('jsgreet', (source, args, raw) => {
  console.log('jsgreet', source, args.length, args.join(','), raw);
}, false);
RegisterCommand('jssecret', (source, args) => console.log('jssecret', args.join(',')), true);
"""

DOTNET = r"""
using System;
using Halvard.Core;

public class Commands : BaseScript
{
    public Commands()
    {
        RegisterCommand("netgreet", new Action<int, object[], string>((source, args, raw) =>
            Print("netgreet", source, args.Length, string.Join(",", args), raw)), true);
    }
}
"""


class ScriptCommandsTest(ServerTestCase):
    bin_dir = BIN_DIR
    scratch_prefix = "quovan-commands-"
    scratch_dir = SCRATCH_DIR

    def test_commands_of_every_runtime_run_from_the_console_and_go_with_their_resource(self):
        write_tree(self.cwd, {
            "resources/luacmd/kymanifest.lua": "game 'gta5'\nlua54 'yes'\nserver_script 'server.lua'\n",
            "resources/luacmd/server.lua": LUA,
            "resources/jscmd/kymanifest.lua": "game 'gta5'\nserver_script 'main.js'\n",
            "resources/jscmd/main.js": JS,
            "resources/netcmd/kymanifest.lua": "game 'gta5'\nserver_script 'Commands.net.dll'\n",
            "server.cfg": "ensure luacmd\nensure jscmd\nensure netcmd\n",
        })
        compile_dotnet(BIN_DIR, os.path.join(self.cwd, "resources", "netcmd"), "Commands.net.dll", DOTNET)

        server = Server(self.binary, ["+exec", "server.cfg"], self.cwd, stdin=subprocess.PIPE)
        self.servers.append(server)
        self.assertTrue(server.wait_for_output("Started resource netcmd"), server.output)

        server.send("luagreet one two")
        server.send("jsgreet one two")
        server.send("netgreet one two")
        server.send("jssecret hidden")
        self.assertTrue(server.wait_for_output("script:jscmd] jssecret hidden"), server.output)
        self.assertTrue(server.wait_for_output("script:netcmd] netgreet"), server.output)
        self.assertIn("luagreet\t0\t2\tone,two\tluagreet one two", lines_on(server.output, "script:luacmd"))
        self.assertIn("jsgreet 0 2 one,two jsgreet one two", lines_on(server.output, "script:jscmd"))
        self.assertIn("netgreet\t0\t2\tone,two\tnetgreet one two", lines_on(server.output, "script:netcmd"))

        # Restricted commands are not open to everyone; the others are.
        for command, allowed in (("luagreet", "true"), ("jsgreet", "true"), ("jssecret", "false"),
                                 ("netgreet", "false")):
            server.send("test_ace builtin.everyone command." + command)
            self.assertTrue(server.wait_for_output(
                "builtin.everyone -> command.%s = %s" % (command, allowed)), server.output)

        # A command goes with its resource, and comes back with it.
        server.send("stop jscmd")
        server.send("jsgreet again")
        self.assertTrue(server.wait_for_output("No such command jsgreet."), server.output)
        server.send("start jscmd")
        server.send("jsgreet back")
        self.assertTrue(server.wait_for_output("script:jscmd] jsgreet 0 1 back jsgreet back"), server.output)

        server.signal(signal.SIGINT)
        server.finish()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
