#!/usr/bin/env python3
"""Writes every runtime's bindings from the natives catalogue.

    generate.py <generated folder>

into the folder: the Lua natives files (natives_server.lua,
natives_21e43a33.lua), the natives archive's stubs (natives_server/, with
stubs.txt) and NativePointerResults.inc; TypedNatives.inc and
TypedNativeNames.inc; natives_typed.js; TypedNatives.cs; the description
of the natives players' clients run, rpc_natives.json; the editors'
definitions quovan-server.d.ts, quovan-server-lua54.lua and
quovan-server-lua53.lua; and the listings typed_natives.tsv and
lua_natives.tsv. A file whose text is already what it
would be is left alone, so that what is built from it is not built again.
"""

import os
import sys

import catalogue
import dotnet
import javascript
import listings
import lua_meta
import lua_natives
import rpc_description
import typescript
import typed_table


def outputs(natives, generated):
    stubs = generated + "/natives_server"
    files = lua_natives.write(natives, generated, generated + "/NativePointerResults.inc", stubs)
    for writer in (typed_table, javascript, dotnet, rpc_description, typescript, lua_meta, listings):
        files.update(writer.write(natives, generated))
    return files, stubs


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(generated):
    try:
        natives = catalogue.read()
    except catalogue.CatalogueError as error:
        sys.stderr.write("%s\n" % error)
        return 1
    files, stubs = outputs(natives, generated)
    # The stubs folder holds exactly the stubs of this catalogue.
    os.makedirs(stubs, exist_ok=True)
    for name in os.listdir(stubs):
        if os.path.join(stubs, name) not in files:
            os.remove(os.path.join(stubs, name))
    for path, text in files.items():
        write_if_changed(path, text)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.stderr.write("usage: generate.py <generated folder>\n")
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
