-- qlua54 opens msgpack and json as resource scripts have them: as globals
-- that are also what `require` answers.
--
--   qlua54 globals.lua
assert(type(msgpack) == "table", "no msgpack global")
assert(type(json) == "table", "no json global")
assert(require("msgpack") == msgpack and require("json") == json, "require answers other tables")

local packed = msgpack.pack({ 1, "two", { three = 3 } })
local unpacked = msgpack.unpack(packed)
assert(unpacked[1] == 1 and unpacked[2] == "two" and unpacked[3].three == 3, "msgpack round trip")

local decoded = json.decode(json.encode({ name = "x", list = { 1, 2 } }))
assert(decoded.name == "x" and decoded.list[2] == 2, "json round trip")
assert(json.null == msgpack.null, "the modules share their null")
