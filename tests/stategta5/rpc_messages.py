"""What the end-to-end tests of the natives players' clients run share: the
first fields of a msgRpcNative as docs/protocol.md lays them out, and the
Lua lines their watcher scripts print their answers with. Run with
/usr/bin/python3."""

import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from game_client import MSG, joaat, joaat_folded  # noqa: E402

NO_CALLER = 0xFFFFFFFF

# say(tag, ...) prints one line "tag<TAB>values"; reason(problem) is a
# failed native's text without the script's position.
LUA_SAY = r"""
local function say(tag, ...)
	local parts = {}
	for i = 1, select('#', ...) do parts[#parts + 1] = tostring((select(i, ...))) end
	print(tag, table.concat(parts, ' '))
end
local function reason(problem) return tostring(problem):match('failed: (.*)$') or tostring(problem) end
"""


def head(native, caller="watcher", creation=None):
    """The first fields of a msgRpcNative: the message, the native's hash, the caller (None: no resource) and
    a creation id."""
    text = struct.pack("<IQI", MSG["msgRpcNative"], joaat_folded(native), joaat(caller) if caller else NO_CALLER)
    return text + (struct.pack("<I", creation) if creation is not None else b"")
