"""The natives catalogue (catalogue.txt) read into rows, and the rules that
name a native and give its identifier.

Every generator of this folder, and the tests and tools that need to know
the natives, read the catalogue through read(); nothing else parses it.
"""

import os
import re

CATALOGUE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "catalogue.txt")

ARGUMENT_KINDS = ("integer", "number", "boolean", "hash", "string", "integer-out", "boolean-out")
RESULT_KINDS = ("nothing", "integer", "integer64", "number", "boolean", "string", "vector3", "object")
OUT_KINDS = ("integer-out", "boolean-out")

# Where a native a player's client runs goes: to the player its first
# argument names, to the owner of the entity its first argument names, to the
# player nearest the place it makes something at, or to every player.
CLIENT_TARGETS = ("player", "entity", "nearest", "everyone")
# The parts of a text command that names a blip, in the order a script calls
# them.
TEXT_COMMAND_PARTS = ("begin", "component", "end")

_SIGNATURE = re.compile(r"^([a-z0-9]+)\(([a-z0-9, -]*)\)$")
_REGISTERED = re.compile(r"^_?[A-Z][A-Z0-9]*(_[A-Z0-9]+)*$")
_TYPED_NAME = re.compile(r"^[A-Za-z][A-Za-z0-9_]*$")


def name_hash(text, fold_case=True):
    """The one-at-a-time hash of the text, bytes taken as signed, with ASCII
    upper case folded: a native's identifier from its registered name. The
    natives archive names its stubs by the hash with the case kept."""
    value = 0
    for byte in text.encode():
        if fold_case and 65 <= byte <= 90:
            byte += 32
        if byte >= 128:
            byte -= 256
        value = (value + byte) & 0xFFFFFFFF
        value = (value + (value << 10)) & 0xFFFFFFFF
        value ^= value >> 6
    value = (value + (value << 3)) & 0xFFFFFFFF
    value ^= value >> 11
    return (value + (value << 15)) & 0xFFFFFFFF


def camel_case(registered):
    """GET_PLAYER_NAME -> GetPlayerName, _ADD_BLIP_FOR_AREA -> AddBlipForArea,
    ..._MODIFIER_2 -> ...Modifier2: the typed natives' names."""
    return "".join(word[:1].upper() + word[1:] for word in registered.lower().split("_"))


def natives_file_name(registered):
    """The name of the Lua natives file's function: the words after the
    first capitalised where they start with a letter, so ..._MODIFIER_2 keeps
    its underscore (GetPlayerWeaponDefenseModifier_2)."""
    name = registered.lower()
    name = re.sub(r"^([a-z])", lambda match: match.group(1).upper(), name)
    return re.sub(r"_([a-z])", lambda match: match.group(1).upper(), name)


def upper_snake_case(name):
    """A typed name in upper snake case, as the typed wrappers name a native
    when no identifier is given (GetPlayerWeaponDefenseModifier2 ->
    GET_PLAYER_WEAPON_DEFENSE_MODIFIER_2, IsPedAPlayer -> IS_PED_A_PLAYER)."""
    words = name[0]
    for i in range(1, len(name)):
        previous, current = name[i - 1], name[i]
        following = name[i + 1] if i + 1 < len(name) else ""
        starts = current.isdigit() != previous.isdigit() or (current.isupper() and (
            previous.islower() or previous.isdigit() or (previous.isupper() and following.islower())))
        words += ("_" if starts else "") + current
    return words.upper()


class Native:
    """One line of the catalogue."""

    def __init__(self, registered, result, arguments, description, options, line):
        self.registered = registered
        self.result = result
        self.arguments = arguments
        self.description = description
        self.line = line
        self.typed = "lua-only" not in options
        self.in_natives_file = "typed-only" not in options
        self.aliases = [value for key, value in options.items() if key.startswith("also")]
        # Natives a player's client runs: where each call goes, the later
        # arguments that name entities, the getter that answers what it sent,
        # whether it removes the object it names and its part of a text
        # command.
        self.client = options.get("client")
        self.entity_arguments = sorted(value for key, value in options.items() if key.startswith("entity"))
        self.getter = options.get("getter")
        self.removes = "removes" in options
        self.text_command = options.get("text-command")
        # A native with out values gives only those in the natives file.
        self.natives_file_result = "nothing" if self.outs else options.get("lua", result)

    @property
    def name(self):
        """The name scripts call it by: the typed natives' name, and the
        reference's."""
        return camel_case(self.registered)

    @property
    def identifier(self):
        return name_hash(self.registered)

    @property
    def natives_file_function(self):
        return natives_file_name(self.registered)

    @property
    def creates(self):
        """A native a client runs answers nothing, or the handle of what it
        makes."""
        return self.client is not None and self.result == "integer"

    @property
    def parameter_names(self):
        """A name per argument a caller gives, for editors: its role for the
        natives players' clients run (the entity, the player, the blip), x, y
        and z for the first three numbers in a row, its kind and place
        otherwise."""
        names = []
        # The first three numbers in a row are a place.
        runs = [i for i in range(len(self.takes) - 2) if self.takes[i:i + 3] == ["number"] * 3]
        place = [runs[0], runs[0] + 1, runs[0] + 2] if runs else []
        for index, kind in enumerate(self.takes):
            role = None
            if self.client == "player" and index == 0:
                role = "player"
            elif self.client and kind == "integer" and (index in self.entity_arguments or
                                                       (index == 0 and self.client == "entity")):
                role = "entity"
            elif self.client == "everyone" and index == 0 and kind == "integer" and not self.creates:
                role = "blip"
            elif index in place:
                role = "xyz"[place.index(index)]
            name = role or "%s%d" % (kind, index + 1)
            names.append(name if name not in names else "%s%d" % (name, index + 1))
        return names

    @property
    def takes(self):
        """The arguments a caller gives: all but the out kinds."""
        return [kind for kind in self.arguments if kind not in OUT_KINDS]

    @property
    def outs(self):
        return [kind for kind in self.arguments if kind in OUT_KINDS]

    @property
    def named_by_its_typed_name(self):
        """Whether the typed wrappers find the identifier from the typed name
        alone (the registered name is that name in upper snake case)."""
        return upper_snake_case(self.name) == self.registered


class CatalogueError(ValueError):
    pass


def _options(fields, where):
    options = {}
    for field in fields:
        for word in field.split():
            key, _, value = word.partition(":")
            if word in ("lua-only", "typed-only", "removes"):
                options[word] = True
            elif key == "lua" and value in RESULT_KINDS:
                options["lua"] = value
            elif key == "also" and _TYPED_NAME.match(value):
                options["also%d" % len(options)] = value
            elif key == "client" and value in CLIENT_TARGETS:
                options["client"] = value
            elif key == "entity" and value.isdigit():
                options["entity%d" % len(options)] = int(value)
            elif key == "getter" and _REGISTERED.match(value):
                options["getter"] = value
            elif key == "text-command" and value in TEXT_COMMAND_PARTS:
                options["text-command"] = value
            else:
                raise CatalogueError("%s: unknown option %r" % (where, word))
    if "lua-only" in options and "typed-only" in options:
        raise CatalogueError("%s: a native is in the natives file, the typed natives or both" % where)
    return options


def _check_client(result, arguments, options, where):
    """The options of a native a player's client runs fit its signature."""
    client = options.get("client")
    entities = [value for key, value in options.items() if key.startswith("entity")]
    if client is None:
        if entities or any(key in options for key in ("getter", "removes", "text-command")):
            raise CatalogueError("%s: entity:, getter:, removes and text-command: are for natives a client "
                                 "runs (client:)" % where)
        return
    if result not in ("nothing", "integer") or any(kind in OUT_KINDS for kind in arguments):
        raise CatalogueError("%s: a native a client runs answers nothing or the handle of what it makes, and "
                             "writes nothing back" % where)
    first = arguments[0] if arguments else None
    wanted = {"player": "string", "entity": "integer"}.get(client)
    if wanted and first != wanted:
        raise CatalogueError("%s: client:%s takes the %s it goes to first" % (where, client, wanted))
    if client == "nearest" and result != "integer":
        raise CatalogueError("%s: client:nearest is for natives that make something" % where)
    if client == "everyone" and result == "nothing" and "text-command" not in options and first != "integer":
        raise CatalogueError("%s: a native on an object takes the object first" % where)
    if ("removes" in options or "text-command" in options) and (client != "everyone" or result != "nothing"):
        raise CatalogueError("%s: removes and text-command: are for natives on every client's objects" % where)
    for index in entities:
        if index >= len(arguments) or arguments[index] != "integer":
            raise CatalogueError("%s: entity:%d names no integer argument" % (where, index))
    getter = options.get("getter")
    if getter and (result != "nothing" or len(arguments) < 2 or arguments[1] == "string"):
        raise CatalogueError("%s: a getter answers the value a setter sent after what it is for" % where)


def _parse(text, path):
    natives = []
    for number, line in enumerate(text.splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        where = "%s:%d" % (os.path.basename(path), number)
        fields = line.split("\t")
        if len(fields) < 3:
            raise CatalogueError("%s: a line is a name, a signature, options and what the native does, "
                                 "separated by tabs" % where)
        registered, signature, description = fields[0], fields[1], fields[-1]
        if not _REGISTERED.match(registered):
            raise CatalogueError("%s: %r is no registered name (upper snake case)" % (where, registered))
        match = _SIGNATURE.match(signature)
        if not match or match.group(1) not in RESULT_KINDS:
            raise CatalogueError("%s: %r is no signature (result(argument, ...))" % (where, signature))
        arguments = [kind.strip() for kind in match.group(2).split(",") if kind.strip()]
        for kind in arguments:
            if kind not in ARGUMENT_KINDS:
                raise CatalogueError("%s: %r is no argument kind" % (where, kind))
        first_out = next((i for i, kind in enumerate(arguments) if kind in OUT_KINDS), len(arguments))
        if any(kind not in OUT_KINDS for kind in arguments[first_out:]):
            raise CatalogueError("%s: out arguments come after all others" % where)
        options = _options(fields[2:-1], where)
        _check_client(match.group(1), arguments, options, where)
        if "lua" in options and any(kind in OUT_KINDS for kind in arguments):
            raise CatalogueError("%s: the natives file gives a native with out values only those" % where)
        if not description.strip():
            raise CatalogueError("%s: say what %s does" % (where, registered))
        natives.append(Native(registered, match.group(1), arguments, description, options, number))
    return natives


def _check(natives, path):
    where = os.path.basename(path)
    seen = {}
    for native in natives:
        names = [native.registered, native.name] + native.aliases
        for key in names + ["0x%08x" % native.identifier]:
            if key in seen and seen[key] is not native:
                raise CatalogueError("%s:%d: %s is already line %d" % (where, native.line, key, seen[key].line))
            seen[key] = native
        if native.aliases and not native.typed:
            raise CatalogueError("%s:%d: only typed natives have other names" % (where, native.line))
    by_name = {native.registered: native for native in natives}
    for native in natives:
        if native.getter and native.getter not in by_name:
            raise CatalogueError("%s:%d: the getter %s is no native of the catalogue" % (where, native.line,
                                                                                      native.getter))
        if native.getter and by_name[native.getter].result == "vector3" and native.arguments[1:4] != ["number"] * 3:
            raise CatalogueError("%s:%d: the getter %s answers the three numbers after what the call is for"
                                 % (where, native.line, native.getter))


def read(path=CATALOGUE):
    """The natives, in the catalogue's order."""
    with open(path, encoding="utf-8") as f:
        natives = _parse(f.read(), path)
    _check(natives, path)
    return natives


def typed_names(natives):
    """Every name the typed bindings have, as (name, native, the name it is
    another name of or ""): the typed natives under their own names, then
    their other names."""
    typed = [native for native in natives if native.typed]
    return ([(native.name, native, "") for native in typed] +
            [(alias, native, native.name) for native in typed for alias in native.aliases])
