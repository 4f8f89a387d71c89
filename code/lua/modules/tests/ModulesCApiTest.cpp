// What only native code reaches: the whole-string decode entry, light
// userdata input, the state's allocator under both modules, and alias
// entries in the extension registry.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "lauxlib.h"
#include "lualib.h"

#include "LuaJson.h"
#include "LuaMsgpack.h"

namespace
{
// An allocator that counts live bytes and refuses blocks above a limit.
struct CountingHeap
{
	size_t live = 0;
	size_t largestRequest = 0;
	size_t refuseAbove = static_cast<size_t>(-1);

	// Follows the lua_Alloc contract: size 0 frees, null reports failure, and a failed request
	// leaves the old block untouched.
	static void* Allocate(void* ud, void* block, size_t oldSize, size_t newSize)
	{
		auto* heap = static_cast<CountingHeap*>(ud);
		// For a new block Lua passes a type tag in oldSize, not a size, so it must not enter the
		// count.
		size_t previous = block ? oldSize : 0;
		if (newSize == 0)
		{
			heap->live -= previous;
			std::free(block);
			return nullptr;
		}
		if (newSize > heap->refuseAbove)
		{
			return nullptr;
		}
		void* grown = std::realloc(block, newSize);
		if (grown != nullptr)
		{
			// When a block shrinks the difference wraps, but unsigned addition wraps back: going
			// from 100 to 40 bytes lowers `live` by 60.
			heap->live += newSize - previous;
			heap->largestRequest = std::max(heap->largestRequest, newSize);
		}
		return grown;
	}
};

// Gives each test a fresh state on its own counting heap, with both modules open as globals and an
// empty stack.
class ModuleState : public ::testing::Test
{
protected:
	void SetUp() override
	{
		L = lua_newstate(CountingHeap::Allocate, &heap);
		luaL_openlibs(L);
		luaL_requiref(L, "msgpack", luaopen_msgpack, 1);
		luaL_requiref(L, "json", luaopen_json, 1);
		lua_pop(L, 2);
	}
	void TearDown() override
	{
		lua_close(L);
		// Closing the state must return every byte, so each test also checks for leaks in what it
		// ran.
		EXPECT_EQ(heap.live, 0u);
	}

	// Runs `code` with the top `arguments` values of the stack as its `...`,
	// leaving its results; returns "" or the error message.
	std::string Run(const char* code, int arguments = 0)
	{
		if (luaL_loadstring(L, code) != LUA_OK)
		{
			return lua_tostring(L, -1);
		}
		// Moves the chunk below its arguments, as lua_pcall expects: with two arguments, a b chunk
		// becomes chunk a b.
		lua_insert(L, -(arguments + 1));
		if (lua_pcall(L, arguments, LUA_MULTRET, 0) != LUA_OK)
		{
			// Copied before the pop, after which Lua may collect the string.
			std::string message = lua_tostring(L, -1);
			lua_pop(L, 1);
			return message;
		}
		return "";
	}

	CountingHeap heap;
	lua_State* L = nullptr;
};

// The six bytes hold three values: 01 is 1, a1 78 is "x", and 92 02 03 is an array of two. Each
// becomes a separate result.
TEST_F(ModuleState, UnpackAllDecodesEveryValueOfTheString)
{
	lua_pushcfunction(L, lua_msgpack_unpack_all);
	lua_pushlstring(L, "\x01\xa1x\x92\x02\x03", 6);
	ASSERT_EQ(lua_pcall(L, 1, LUA_MULTRET, 0), LUA_OK) << lua_tostring(L, -1);
	ASSERT_EQ(lua_gettop(L), 3);
	EXPECT_EQ(lua_tointeger(L, 1), 1);
	EXPECT_STREQ(lua_tostring(L, 2), "x");
	EXPECT_EQ(lua_rawlen(L, 3), 2u);
}

// The header 92 announces two elements but only one follows.
TEST_F(ModuleState, UnpackAllRaisesOnTruncatedInput)
{
	lua_pushcfunction(L, lua_msgpack_unpack_all);
	lua_pushlstring(L, "\x92\x01", 2);
	ASSERT_NE(lua_pcall(L, 1, LUA_MULTRET, 0), LUA_OK);
	EXPECT_STREQ(lua_tostring(L, -1), "msgpack format data is incomplete");
}

// The bytes behind the pointer are valid JSON, so the refusal can only come from the argument's
// type.
TEST_F(ModuleState, JsonDecodeRefusesLightUserdata)
{
	static const char text[] = "[1, 2, 3]";
	lua_pushlightuserdata(L, const_cast<char*>(text));
	lua_pushinteger(L, sizeof text - 1);
	EXPECT_NE(Run("return json.decode(...)", 2).find("bad argument #1 to 'decode' (string expected, got light userdata)"), std::string::npos);
}

// The sentinel is the C function lua_msgpack_null itself, which is why a plain function pointer
// comparison identifies it.
TEST_F(ModuleState, NullSentinelIsTheSameValueInBothModules)
{
	ASSERT_EQ(Run("return msgpack.null, json.null"), "");
	EXPECT_TRUE(lua_msgpack_isnull(L, -1));
	EXPECT_TRUE(lua_msgpack_isnull(L, -2));
	EXPECT_EQ(lua_tocfunction(L, -1), lua_msgpack_null);
}

TEST_F(ModuleState, WorkingMemoryComesFromTheStateAllocator)
{
	ASSERT_EQ(Run("big = ('x'):rep(1 << 20)"), "");
	// Reset after the big string is built, so that only requests made by the next call count.
	heap.largestRequest = 0;
	ASSERT_EQ(Run("local text = json.encode({big}) assert(#text == (1 << 20) + 4)"), "");
	EXPECT_GE(heap.largestRequest, size_t{1} << 20) << "the JSON text buffer grows in the state's heap";
	heap.largestRequest = 0;
	// The 5 extra bytes are the header of a string this long: one type byte and a 32-bit length.
	// In the JSON text above, the 4 extra are two brackets and two quotes.
	ASSERT_EQ(Run("local bytes = msgpack.pack(big) assert(#bytes == (1 << 20) + 5)"), "");
	EXPECT_GE(heap.largestRequest, size_t{1} << 20) << "the packer buffer grows in the state's heap";
	heap.largestRequest = 0;
	ASSERT_EQ(Run("assert(json.decode(json.encode({big}))[1] == big)"), "");
	EXPECT_GE(heap.largestRequest, size_t{1} << 20) << "the reader's string scratch space is in the state's heap";
}

TEST_F(ModuleState, NativeBuffersAreReleasedOnEveryWayOut)
{
	// The calls fail at different points: an unsupported value, an error raised in a metamethod, a
	// refused NaN and truncated input. json.decode needs no pcall here because it returns its
	// error.
	const char* failingCalls = R"(for i = 1, 500 do
		pcall(json.encode, {print})
		pcall(json.encode, setmetatable({}, {__tojson = function() error('x') end}))
		pcall(json.encode, {1, 0/0}, {nan = false})
		json.decode('[1,2')
		json.decode('{"a":[1,{"b":')
		pcall(msgpack.pack, {1, print})
		pcall(msgpack.unpack, '\x92\x01')
	end)";
	// The first rounds let the state's own tables grow to their size; after
	// that, a leak of even two bytes per call would show 7000 bytes a round.
	size_t settled = 0;
	for (int round = 0; round < 6; ++round)
	{
		ASSERT_EQ(Run(failingCalls), "");
		// A full collection runs __gc on packers abandoned by errors, so what remains in `live` is
		// really held.
		lua_gc(L, LUA_GCCOLLECT);
		if (round == 2)
		{
			settled = heap.live;
		}
		else if (round > 2)
		{
			// Rounds 3 to 5 are compared with round 2; the allowance of 4096 bytes stays below the
			// 7000 that such a leak would add.
			EXPECT_LE(heap.live, settled + 4096) << "round " << round;
		}
	}
}

TEST_F(ModuleState, RefusedAllocationsFailTheCallNotTheProcess)
{
	// Built before the limit is set, since these strings of about 1 MiB exceed the 256 KiB allowed
	// afterwards.
	ASSERT_EQ(Run("big = ('x'):rep(1 << 20) doc = '[\"' .. big .. '\"]'"), "");
	heap.refuseAbove = 256 * 1024;
	// Level 0 keeps error() from adding a position, so Run returns the module's message unchanged.
	EXPECT_EQ(Run("local ok, e = pcall(json.encode, {big}) assert(not ok) error(e, 0)"), "std::bad_alloc");
	EXPECT_EQ(Run("local ok, e = pcall(msgpack.pack, big) assert(not ok) error(e, 0)"), "unable to allocate buffer");
	EXPECT_EQ(Run("local v, offset, e = json.decode(doc) assert(v == nil and offset == -1) error(e, 0)"), "std::bad_alloc");
	// With the limit lifted the same state must encode again, which shows that the refusals left
	// it usable.
	heap.refuseAbove = static_cast<size_t>(-1);
	EXPECT_EQ(Run("assert(#json.encode({big}) > (1 << 20))"), "");
}

TEST_F(ModuleState, EncoderFollowsAliasesInTheExtensionRegistry)
{
	ASSERT_EQ(Run("msgpack.extend({__ext = 31, __pack = function(v, id) return 'id' .. id end, __unpack = print})"), "");
	// The table stays on the stack at `registry`, and pack() cuts the stack back to that index
	// after each call.
	lua_getfield(L, LUA_REGISTRYINDEX, "lua_msgpack_meta");
	int registry = lua_gettop(L);
	// Stores an integer where an extension's entry would be, which makes identifier `from` an
	// alias of `to`.
	auto alias = [&](int from, lua_Integer to) {
		lua_pushinteger(L, to);
		lua_rawseti(L, registry, from);
	};
	auto pack = [&](int identifier) {
		lua_pushinteger(L, identifier);
		std::string error = Run("local id = ... local ok, r = pcall(msgpack.pack, setmetatable({}, {__ext = id})) return ok and r or ('error: ' .. r)", 1);
		// Uses the raw length because packed bytes may contain zeros.
		std::string result = error.empty() ? std::string(lua_tostring(L, -1), lua_rawlen(L, -1)) : error;
		lua_settop(L, registry);
		return result;
	};

	alias(30, 31);
	// d6 opens an extension with 4 bytes of data, 1f is type 31, and "id31" is what __pack
	// returned for that identifier.
	EXPECT_EQ(pack(30), std::string("\xd6\x1f" "id31", 6)) << "the header and __pack get the identifier the alias names";
	// An alias to itself never arrives at an encoder.
	alias(40, 40);
	EXPECT_NE(pack(40).find("msgpack extension type: invalid encoder"), std::string::npos);
	// 500 does not fit the signed byte that holds an extension type.
	alias(41, 500);
	EXPECT_NE(pack(41).find("msgpack extension type: invalid identifier"), std::string::npos);
	alias(50, 51);
	alias(51, 52);
	alias(52, 53);
	alias(53, 54);
	// From 50 the chain now needs five steps to reach 31, one more than is followed; pointing 53
	// straight at 31 below cuts it to four.
	alias(54, 31);
	EXPECT_NE(pack(50).find("invalid identifier associations"), std::string::npos);
	alias(53, 31);
	EXPECT_EQ(pack(50), std::string("\xd6\x1f" "id31", 6)) << "four aliases are followed";
}
}
