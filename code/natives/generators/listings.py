"""Listings of the catalogue for the C++ tests and the tools that read it
from the build tree, one line per name, fields separated by tabs:

- typed_natives.tsv: each typed name (other names included): name,
  identifier, result kind, argument kinds separated by commas, and the name
  it is another name of;
- lua_natives.tsv: each native of the Lua natives file: registered name,
  identifier, the result kind the file reads, and the kinds of the out
  values it returns (integer cells), separated by commas.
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


def write(natives, generated):
    return {
        generated + "/typed_natives.tsv": typed_listing(natives),
        generated + "/lua_natives.tsv": lua_listing(natives),
    }
