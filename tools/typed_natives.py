#!/usr/bin/env python3
"""Which natives of the typed table the server as built has, in each game.

    /usr/bin/python3 tools/typed_natives.py <bin folder>

The typed natives are those of the natives catalogue (code/natives).

For gta5 and for rdr3 the server starts once in a scratch folder, with one
resource that depends on every typed native (`/native:0x<identifier>`); the
server lists the dependencies it cannot meet, which are the natives it does
not have. Prints, per game, how many of the table's natives exist and the
names of those that do not.

The end-to-end test tests/scripting/typed_natives_present_test.py asks the
same of every build.
"""

import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))
sys.path.insert(0, os.path.join(ROOT, "code", "natives", "generators"))
import catalogue  # noqa: E402
from harness import Server, free_port, make_server_folder, write_tree  # noqa: E402

GAMES = ("gta5", "rdr3")

_REFUSED = re.compile(r"native 0x([0-9A-Fa-f]+) isn't supported")


def typed_natives():
    """{Lua name: identifier} of every typed native (other names share a
    native and are left out)."""
    return {native.name: native.identifier for native in catalogue.read() if native.typed}


def missing_natives(binary, folder, game, natives):
    """The names of the natives the server of that game does not have."""
    dependencies = ",\n".join("\t'/native:0x%x'" % identifier for identifier in natives.values())
    write_tree(folder, {
        "resources/probe/kymanifest.lua": "ky_version 'cerulean'\ngame 'common'\ndependencies {\n%s\n}\n"
                                          % dependencies,
        "resources/marker/kymanifest.lua": "ky_version 'cerulean'\ngame 'common'\nserver_script 'marker.lua'\n",
        "resources/marker/marker.lua": "print('probe done')\n",
        "server.cfg": 'endpoint_add_udp "127.0.0.1:%d"\nendpoint_add_tcp "127.0.0.1:%d"\nset gamename %s\n'
                      "ensure probe\nensure marker\n" % (free_port(), free_port(), game),
    })
    server = Server(binary, ["+exec", "server.cfg"], folder, stdin=subprocess.PIPE)
    try:
        if not server.wait_for_output("probe done", 120):
            raise RuntimeError("the %s server did not start its resources:\n%s" % (game, server.output))
        output = server.output
    finally:
        server.kill()
    refused = {int(match.group(1), 16) for match in _REFUSED.finditer(output)}
    if "Resource 'probe' can't run" not in output and refused:
        raise RuntimeError("unexpected output of the %s server:\n%s" % (game, output))
    return sorted(name for name, identifier in natives.items() if identifier in refused)


def survey(bin_dir, scratch_parent=None):
    """{game: sorted names of the missing natives}, and the table."""
    natives = typed_natives()
    root = tempfile.mkdtemp(prefix="quovan-typed-natives-", dir=scratch_parent)
    binary = make_server_folder(bin_dir, root, {})
    return {game: missing_natives(binary, tempfile.mkdtemp(dir=root), game, natives) for game in GAMES}, natives


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    missing, natives = survey(sys.argv[1])
    for game in GAMES:
        print("%s: %d of the %d typed natives exist" % (game, len(natives) - len(missing[game]), len(natives)))
        for name in missing[game]:
            print("  missing %s" % name)


if __name__ == "__main__":
    main()
