"""The description of the natives players' clients run (rpc_natives.json):
one entry per native of the catalogue with a client: option, which the
server reads at start to forward those natives as msgRpcNative.

An entry gives the native's name, its hash (the name hash, as "0x" and 16 hex
digits: the u64 msgRpcNative carries), how a call is addressed ("ctx" with
the player first, "entity", "object"), "creates" for a native that answers
the handle of what it makes, the argument types the message writes, the
getter that answers what it sent, and a text command's part. The entries
come in the order of their names without a leading underscore, one a line,
so that a deployment's edited copy reads and compares line by line.
"""

import json

# Argument types by catalogue kind; integer arguments are told apart by
# what they name (types_of).
_TYPES = {"number": "float", "boolean": "BOOL", "hash": "Hash", "string": "charPtr", "integer": "int"}

_KINDS = {"player": "ctx", "entity": "entity", "nearest": "entity", "everyone": "object"}


def types_of(native):
    """The argument types msgRpcNative writes for the native, in slot order."""
    types = []
    for index, kind in enumerate(native.arguments):
        first = index == 0
        if kind == "integer" and (index in native.entity_arguments or (first and native.client == "entity")):
            types.append("Entity")
        elif kind == "integer" and first and native.client == "everyone" and not native.creates:
            types.append("ObjDel" if native.removes else "ObjRef")
        elif kind == "string" and first and native.client == "player":
            types.append("Player")
        else:
            types.append(_TYPES[kind])
    return types


def entry(native, by_name):
    types = types_of(native)
    described = {"name": native.registered, "hash": "0x%016x" % native.identifier, "type": _KINDS[native.client]}
    if native.client == "player":
        described["ctx"] = {"type": "Player", "idx": 0}
    if native.creates:
        described["creates"] = True
    described["args"] = [{"type": kind} for kind in types]
    if native.getter:
        # The getter answers the value sent after what the call is for: a
        # vector when it reads one, else one value of the setter's type.
        vector = by_name[native.getter].result == "vector3"
        described["getter"] = {"name": native.getter, "returnType": "Vector3" if vector else types[1],
                               "returnArgStart": 1}
    if native.text_command:
        described["textCommand"] = native.text_command
    return described


def description(natives):
    by_name = {native.registered: native for native in natives}
    forwarded = sorted((native for native in natives if native.client),
                       key=lambda native: native.registered.lstrip("_"))
    return "[\n" + ",\n".join("  " + json.dumps(entry(native, by_name)) for native in forwarded) + "\n]\n"


def write(natives, generated):
    return {generated + "/rpc_natives.json": description(natives)}
