// Throughput of the Lua msgpack and json modules against plain msgpack-c
// and RapidJSON driven from C++, on two workloads: a mixed 100-element
// table and a document of about 100 KB. Each Lua figure calls the module
// function from C on a prepared value; each C++ figure does the same work
// on the same data (packing and writing from a RapidJSON DOM, unpacking
// into a msgpack-c zone, parsing into a DOM).
//
//   lua_serialisation_bench [SECONDS_PER_FIGURE]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <msgpack.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "lauxlib.h"
#include "lualib.h"

#include "LuaJson.h"
#include "LuaMsgpack.h"

namespace
{
using Clock = std::chrono::steady_clock;

// Lua source of the two workloads; each chunk returns the value.
constexpr const char* kMixedTable = R"(
  local t = {}
  for i = 1, 100 do
    local k = i % 5
    if k == 0 then t[i] = i * 1000
    elseif k == 1 then t[i] = i / 7
    elseif k == 2 then t[i] = 'item-' .. i
    elseif k == 3 then t[i] = (i % 2 == 0)
    else t[i] = {id = i, name = 'n' .. i, score = i * 0.5, tags = {'a', 'b'}} end
  end
  return t)";

constexpr const char* kDocument = R"(
  local records = {}
  for i = 1, 850 do
    records[i] = {id = i, name = 'player_' .. i, score = i * 1.25, active = i % 3 == 0,
                  position = {x = i * 0.5, y = -i, z = 12.5}, tags = {'red', 'blue', 'green'}}
  end
  return {version = 3, server = 'quovan', records = records})";

struct Figure
{
	double perSecond;
	double megabytesPerSecond;
};

// Returns the rate of `work`, where `bytes` is the encoded size handled by one call. 320 calls of
// 1,000 bytes in 0.5 s give 640 calls per second and 0.64 MB/s, a megabyte being 1e6 bytes.
Figure Time(double seconds, size_t bytes, const std::function<void()>& work)
{
	work(); // warm up
	uint64_t count = 0;
	auto start = Clock::now();
	auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
	Clock::time_point now;
	do
	{
		// Reading the clock once per 16 calls keeps its cost small beside short work. The loop may
		// overrun the deadline by part of a group, and even a zero duration runs one full group.
		for (int i = 0; i < 16; ++i)
		{
			work();
		}
		count += 16;
		now = Clock::now();
	} while (now < end);
	// Divides by the time really spent up to the last clock reading, not the requested seconds, so
	// the overrun doesn't inflate the rate.
	double elapsed = std::chrono::duration<double>(now - start).count();
	return {count / elapsed, count * static_cast<double>(bytes) / elapsed / 1e6};
}

// Walks the DOM recursively and writes each value as it is met. Containers write their element
// count first, so exactly that many values must follow.
void PackValue(msgpack_packer* packer, const rapidjson::Value& value)
{
	switch (value.GetType())
	{
		case rapidjson::kNullType: msgpack_pack_nil(packer); break;
		case rapidjson::kFalseType: msgpack_pack_false(packer); break;
		case rapidjson::kTrueType: msgpack_pack_true(packer); break;
		case rapidjson::kNumberType:
			// Whole numbers that fit in 64 signed bits keep an integer encoding; the rest, such as
			// 12.5, go out as doubles.
			if (value.IsInt64())
			{
				msgpack_pack_int64(packer, value.GetInt64());
			}
			else
			{
				msgpack_pack_double(packer, value.GetDouble());
			}
			break;
		case rapidjson::kStringType: msgpack_pack_str_with_body(packer, value.GetString(), value.GetStringLength()); break;
		case rapidjson::kArrayType:
			msgpack_pack_array(packer, value.Size());
			for (const auto& element : value.GetArray())
			{
				PackValue(packer, element);
			}
			break;
		case rapidjson::kObjectType:
			// The header counts pairs, not values: a position with x, y and z announces 3 and is
			// followed by six values, each key directly before its value.
			msgpack_pack_map(packer, value.MemberCount());
			for (const auto& member : value.GetObject())
			{
				PackValue(packer, member.name);
				PackValue(packer, member.value);
			}
			break;
	}
}

// Calls module.function(value) from C and keeps the result in `out`.
struct LuaCall
{
	lua_State* L;
	// Both are absolute stack indices, so they stay valid while Run pushes above them.
	int function;
	int argument;

	// Pushes copies because lua_pcall consumes the function and its argument; the originals stay
	// for the next run. The stack ends at the height it started from, so Time can repeat this
	// without limit. Returns the length of a string result, or 0 for another type such as an
	// unpacked table.
	size_t Run(std::string* out = nullptr) const
	{
		lua_pushvalue(L, function);
		lua_pushvalue(L, argument);
		// An error ends the process, so a failing call is never timed as if it had worked.
		if (lua_pcall(L, 1, 1, 0) != LUA_OK)
		{
			std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
			std::exit(1);
		}
		size_t length = lua_type(L, -1) == LUA_TSTRING ? lua_rawlen(L, -1) : 0;
		if (out)
		{
			// Copies by length, since packed data may contain zero bytes, and before the pop,
			// after which Lua may collect the string.
			out->assign(lua_tostring(L, -1), length);
		}
		lua_pop(L, 1);
		return length;
	}
};

// Leaves just the function on the stack and returns its index: the module table is pushed, the
// field above it, then the table is removed from beneath. The module must already be a global, as
// main arranges.
int PushModuleFunction(lua_State* L, const char* module, const char* name)
{
	lua_getglobal(L, module);
	lua_getfield(L, -1, name);
	lua_remove(L, -2);
	return lua_gettop(L);
}

void Report(const char* workload, const char* operation, size_t bytes, Figure lua, Figure plain)
{
	// The last column is Lua speed over C++ speed, so 0.50 means the Lua module manages half the
	// operations per second.
	std::printf("%-9s %-16s %9zu %12.0f %10.1f %12.0f %10.1f %7.2f\n", workload, operation, bytes, lua.perSecond,
	            lua.megabytesPerSecond, plain.perSecond, plain.megabytesPerSecond, lua.perSecond / plain.perSecond);
}

void RunWorkload(lua_State* L, const char* name, const char* source, double seconds)
{
	// Drops the previous workload's values, so the chunk's result lands at index 1, the four
	// functions at 2 to 5 and the two encoded strings at 6 and 7.
	lua_settop(L, 0);
	if (luaL_dostring(L, source) != LUA_OK)
	{
		std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
		std::exit(1);
	}
	int value = lua_gettop(L);
	int pack = PushModuleFunction(L, "msgpack", "pack");
	int unpack = PushModuleFunction(L, "msgpack", "unpack");
	int encode = PushModuleFunction(L, "json", "encode");
	int decode = PushModuleFunction(L, "json", "decode");

	std::string packed, text;
	// One untimed run of each encoder supplies the input for the decoding figures and the byte
	// counts behind every MB/s value.
	LuaCall{L, pack, value}.Run(&packed);
	LuaCall{L, encode, value}.Run(&text);
	lua_pushlstring(L, packed.data(), packed.size());
	int packedIndex = lua_gettop(L);
	lua_pushlstring(L, text.data(), text.size());
	int textIndex = lua_gettop(L);

	rapidjson::Document document;
	// The DOM comes from the Lua module's own JSON, so the C++ side packs and writes the same
	// data.
	document.Parse(text.c_str(), text.size());

	Figure luaPack = Time(seconds, packed.size(), [&] { LuaCall{L, pack, value}.Run(); });
	Figure plainPack = Time(seconds, packed.size(), [&] {
		// The buffer is created and freed inside the timed work, so its growth is part of the
		// figure.
		msgpack_sbuffer buffer;
		msgpack_sbuffer_init(&buffer);
		msgpack_packer packer;
		msgpack_packer_init(&packer, &buffer, msgpack_sbuffer_write);
		PackValue(&packer, document);
		msgpack_sbuffer_destroy(&buffer);
	});
	Report(name, "msgpack pack", packed.size(), luaPack, plainPack);

	Figure luaUnpack = Time(seconds, packed.size(), [&] { LuaCall{L, unpack, packedIndex}.Run(); });
	Figure plainUnpack = Time(seconds, packed.size(), [&] {
		msgpack_zone zone;
		msgpack_zone_init(&zone, 2048);
		msgpack_object object;
		// msgpack_unpack advances the offset past what it read, so it has to restart at 0 in each
		// run.
		size_t offset = 0;
		msgpack_unpack(packed.data(), packed.size(), &offset, &zone, &object);
		// Nested arrays and maps of `object` live in the zone, so `object` must not be used after
		// this.
		msgpack_zone_destroy(&zone);
	});
	Report(name, "msgpack unpack", packed.size(), luaUnpack, plainUnpack);

	Figure luaEncode = Time(seconds, text.size(), [&] { LuaCall{L, encode, value}.Run(); });
	Figure plainEncode = Time(seconds, text.size(), [&] {
		rapidjson::StringBuffer buffer;
		rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
		document.Accept(writer);
	});
	Report(name, "json encode", text.size(), luaEncode, plainEncode);

	Figure luaDecode = Time(seconds, text.size(), [&] { LuaCall{L, decode, textIndex}.Run(); });
	Figure plainDecode = Time(seconds, text.size(), [&] {
		rapidjson::Document parsed;
		parsed.Parse(text.c_str(), text.size());
	});
	Report(name, "json decode", text.size(), luaDecode, plainDecode);
}
}

int main(int argc, char** argv)
{
	double seconds = argc > 1 ? std::atof(argv[1]) : 0.5;
	lua_State* L = luaL_newstate();
	luaL_openlibs(L);
	// The final 1 also stores the module as a global, which PushModuleFunction reads. Each call
	// leaves the module on the stack, hence the pop of two below.
	luaL_requiref(L, "msgpack", luaopen_msgpack, 1);
	luaL_requiref(L, "json", luaopen_json, 1);
	lua_pop(L, 2);

	std::printf("%-9s %-16s %9s %12s %10s %12s %10s %7s\n", "workload", "operation", "bytes", "Lua ops/s", "Lua MB/s",
	            "C++ ops/s", "C++ MB/s", "ratio");
	RunWorkload(L, "mixed100", kMixedTable, seconds);
	RunWorkload(L, "doc100k", kDocument, seconds);
	lua_close(L);
	return 0;
}
