"""Listings of the catalogue for the C++ tests and the tools that read it
from the build tree, one line per name, fields separated by tabs:

- typed_natives.tsv: each typed name (other names included): name,
  identifier, result kind, argument kinds separated by commas, and the name
  it is another name of;
- lua_natives.tsv: each native of the Lua natives file: registered name,
  identifier, the result kind the file reads, and the kinds of the out
  values it returns (integer cells), separated by commas;
- natives_table.lua: every native as a row of a Lua table, for the checks
  that call every native from Lua (tests/hostile_sweep.lua):
  {identifier, typed name or '', the natives file's function or '', a letter
  per argument a caller gives (i, n, b, h, s), the result the natives file
  gives, the typed result}; a result is "any" for a native with out values.
"""

from catalogue import typed_names


def typed_listing(natives):
    return "".join("%s\t0x%08x\t%s\t%s\t%s\n" % (name, native.identifier, native.result, ",".join(native.arguments),
                                                 alias_of)
                   for name, native, alias_of in typed_names(natives))


def lua_listing(natives):
    return "".join("%s\t0x%08x\t%s\t%s\n" % (native.registered, native.identifier, native.natives_file_result,
                                            ",".join("integer" for _ in native.outs))
                   for native in natives if native.in_natives_file)


LETTERS = {"integer": "i", "number": "n", "boolean": "b", "hash": "h", "string": "s"}


def lua_table(natives):
    rows = ["{0x%08x, '%s', '%s', '%s', '%s', '%s'}" % (
        native.identifier, native.name if native.typed else "",
        native.natives_file_function if native.in_natives_file else "",
        "".join(LETTERS[kind] for kind in native.takes),
        "any" if native.outs else native.natives_file_result, "any" if native.outs else native.result)
        for native in natives]
    return "return {\n\t" + ",\n\t".join(rows) + ",\n}\n"


def write(natives, generated):
    return {
        generated + "/natives_table.lua": lua_table(natives),
        generated + "/typed_natives.tsv": typed_listing(natives),
        generated + "/lua_natives.tsv": lua_listing(natives),
    }
