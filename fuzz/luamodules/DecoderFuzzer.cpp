// The json and msgpack modules' decoders, driven from C++ through a Lua
// state of the 5.4 dialect, the way scripts call them. QUOVAN_FUZZ_DECODER
// picks the module (json or msgpack). Besides memory safety:
//   - json.decode either gives a value and a position inside the text, or
//     nil, a position and its message; msgpack.unpack either gives values
//     or raises a text;
//   - walking the bytes with msgpack.next gives the same values in order,
//     ending at the end of the bytes;
//   - whatever decodes and encodes again decodes to an equal value (NaN
//     equal to NaN; tables compared key by key).

#include "lauxlib.h"
#include "lualib.h"

#include "LuaJson.h"
#include "LuaMsgpack.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#ifndef QUOVAN_FUZZ_DECODER
#error "QUOVAN_FUZZ_DECODER names the module: \"json\" or \"msgpack\""
#endif

namespace
{
constexpr const char* kChecks = R"lua(
local module = ...

-- Values a decode gave and the decode of their encoding agree. msgpack.pack
-- writes a table nested `cut` levels deep as nil, by design.
local cut = module == "msgpack" and 16 or math.huge

local function same(a, b, depth)
  if a == b or (a ~= a and b ~= b) then
    return true
  end
  if type(a) == "table" and b == nil and depth >= cut then
    return true
  end
  if type(a) ~= type(b) then
    return false
  end
  if type(a) ~= "table" then
    return tostring(a) == tostring(b)
  end
  if depth > 2000 then
    return true
  end
  for k, v in pairs(a) do
    -- A table used as a key is a new table in the copy: nothing to match.
    if type(k) == "table" then
      return true
    end
    -- msgpack.pack reads an integer field n as an array's length, by
    -- design, and writes the array without it.
    local asLength = module == "msgpack" and k == "n" and math.type(v) == "integer" and v >= 1 and b[k] == nil
    if not asLength and not same(v, b[k], depth + 1) then
      return false
    end
  end
  for k in pairs(b) do
    if type(k) ~= "table" and a[k] == nil then
      return false
    end
  end
  return true
end

local checks = {}

function checks.json(text)
  -- null as json.null, so that arrays keep their places.
  local value, position, message = json.decode(text, 1, json.null)
  if message ~= nil then
    assert(value == nil and type(message) == "string", "a failed decode gives nil and a text")
    return
  end
  assert(math.type(position) == "integer" and position >= 1 and position <= #text + 1, "the position lies in the text")
  -- Every decimal a double can need, so that the encoding loses nothing
  -- (the default of 14 rounds by design).
  local ok, encoded = pcall(json.encode, value, { decimal_count = 324 })
  if not ok or type(encoded) ~= "string" then
    return
  end
  -- The default preset reads numbers fast, not always to the nearest
  -- double, by design; the encoder's text is read back at full precision.
  json.setoption("decoder_preset", "extended")
  local again, _, failure = json.decode(encoded, 1, json.null)
  json.setoption("decoder_preset", "default")
  assert(failure == nil, "the encoder's own text decodes")
  assert(same(value, again, 0), "an encoded value decodes to an equal value")
end

function checks.msgpack(bytes)
  local decoded = table.pack(pcall(msgpack.unpack, bytes))
  if not decoded[1] then
    assert(type(decoded[2]) == "string", "a failed unpack raises a text")
    return
  end
  local count = decoded.n - 1

  -- next answers the position after the value, 0 after the last one.
  local position, walked = 1, 0
  while position > 0 and walked < count do
    local nextPosition, value = msgpack.next(bytes, position)
    assert(nextPosition == 0 or nextPosition > position, "next moves forward over what unpack read")
    walked = walked + 1
    assert(same(decoded[walked + 1], value, 0), "next gives the values unpack gives")
    position = nextPosition
  end
  assert(walked == count and (count == 0 or position == 0), "next walks every value unpack gives, to the end")

  local ok, packed = pcall(msgpack.pack, table.unpack(decoded, 2, decoded.n))
  if not ok then
    return
  end
  local again = table.pack(msgpack.unpack(packed))
  assert(again.n == count, "a packed value unpacks to as many values")
  for i = 1, count do
    assert(same(decoded[i + 1], again[i], 0), "a packed value unpacks to an equal value")
  end
end

return checks[module]
)lua";

lua_State* g_state = nullptr;
int g_check = LUA_NOREF;

int Open(lua_State* L, const char* name, lua_CFunction open)
{
	luaL_requiref(L, name, open, 1);
	lua_pop(L, 1);
	return 0;
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	g_state = luaL_newstate();
	luaL_openlibs(g_state);
	Open(g_state, "json", luaopen_json);
	Open(g_state, "msgpack", luaopen_msgpack);
	if (luaL_loadstring(g_state, kChecks) != LUA_OK)
	{
		std::fprintf(stderr, "%s\n", lua_tostring(g_state, -1));
		std::abort();
	}
	lua_pushstring(g_state, QUOVAN_FUZZ_DECODER);
	if (lua_pcall(g_state, 1, 1, 0) != LUA_OK || !lua_isfunction(g_state, -1))
	{
		std::fprintf(stderr, "the checks do not load\n");
		std::abort();
	}
	g_check = luaL_ref(g_state, LUA_REGISTRYINDEX);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	lua_rawgeti(g_state, LUA_REGISTRYINDEX, g_check);
	lua_pushlstring(g_state, reinterpret_cast<const char*>(data), size);
	if (lua_pcall(g_state, 1, 0, 0) != LUA_OK)
	{
		std::fprintf(stderr, "check failed: %s\n", lua_tostring(g_state, -1));
		std::abort();
	}
	lua_settop(g_state, 0);
	// Everything an input made is garbage once its check is done: a full
	// collection after each input leaves the state as it was, so libFuzzer's
	// count of allocations against frees stays even and its leak check on.
	lua_gc(g_state, LUA_GCCOLLECT);
	return 0;
}
