/*
 * Creates, fills and closes the userdata behind packing and unpacking. Pack and PackArgs encode
 * their arguments into a temporary packer, copy the bytes into a Lua string and close the packer
 * at once, while a user packer lives on and grows through its metamethods and methods. Output
 * passes through WriteToBuffer, which raises errors on the state stored in the buffer, so entry
 * points that write to a user packer store the running state there first. If an error skips the
 * close, __gc releases the memory later.
 */
#include "PackerObject.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "lauxlib.h"

#include "ModuleDialect.h"
#include "MsgpackEncoder.h"
#include "MsgpackOptions.h"

namespace luamsgpack
{
namespace
{
constexpr uint64_t kInitialCapacity = 32;
constexpr size_t kZoneChunkSize = 256;

// The write callback given to msgpack-c. Failure raises a Lua error and does not return, so the 0
// for success is the only result.
int WriteToBuffer(void* data, const char* bytes, size_t length)
{
	auto* buffer = static_cast<OutputBuffer*>(data);
	// `size` never exceeds `capacity`, so this subtraction cannot wrap, whereas size + length
	// could.
	if (buffer->capacity - buffer->size < length)
	{
		if (length > std::numeric_limits<uint64_t>::max() - buffer->size)
		{
			luaL_error(buffer->L, "buffer too large");
		}
		// Doubling keeps the number of reallocations low, and the sum covers a large write: with
		// 30 of 32 bytes used, 10 more give 64 and 100 more give 130.
		uint64_t wanted = std::max(buffer->capacity * 2, buffer->size + length);
		void* grown = buffer->alloc(buffer->allocData, buffer->data, buffer->capacity, wanted);
		if (grown == nullptr)
		{
			luaL_error(buffer->L, "unable to allocate buffer");
		}
		// The fields change only after the allocator succeeds; on failure the old block is still
		// valid and still owned by the buffer.
		buffer->data = static_cast<char*>(grown);
		buffer->capacity = wanted;
	}
	std::memcpy(buffer->data + buffer->size, bytes, length);
	buffer->size += length;
	return 0;
}

// Encodes arguments first..top at level 0 into the packer.
void EncodeArguments(lua_State* L, Packer* packer, int first, int last)
{
	for (int i = first; i <= last; ++i)
	{
		EncodeValue(L, packer, i, 0);
	}
}

int PackValues(lua_State* L, bool asArray)
{
	int count = lua_gettop(L);
	// With no arguments pack_args still has something to write, the empty array 0x90, while pack
	// has no value at all.
	if (count == 0 && !asArray)
	{
		return luaL_argerror(L, 0, "MessagePack pack needs input");
	}
	if (!lua_checkstack(L, count))
	{
		return luaL_argerror(L, 0, "too many arguments for MessagePack pack");
	}
	// The packer lands above the arguments, which therefore keep their indices 1 to count.
	Packer* packer = NewPacker(L, kModeTemporary);
	int packerIndex = lua_gettop(L);
	if (asArray)
	{
		msgpack_pack_array(&packer->writer, static_cast<size_t>(count));
	}
	EncodeArguments(L, packer, 1, count);
	// Lua copies the bytes here, so the buffer can be freed next; the string stays on top as the
	// result.
	lua_pushlstring(L, packer->buffer.data, packer->buffer.size);
	ClosePacker(L, packerIndex);
	return 1;
}

int PackerLength(lua_State* L)
{
	Packer* packer = CheckPacker(L);
	lua_pushinteger(L, packer->IsLiveUser() ? static_cast<lua_Integer>(packer->buffer.size) : 0);
	return 1;
}

int PackerToString(lua_State* L)
{
	Packer* packer = CheckPacker(L);
	if (!packer->IsLiveUser())
	{
		return 0;
	}
	lua_pushlstring(L, packer->buffer.data, packer->buffer.size);
	return 1;
}

// Serves __call, __add and __shl. The packer must be argument 1, so with the operators it has to
// be the left operand.
int PackerAppend(lua_State* L)
{
	Packer* packer = CheckPacker(L);
	if (packer->IsLiveUser())
	{
		packer->buffer.L = L;
		EncodeArguments(L, packer, 2, lua_gettop(L));
	}
	return 0;
}

// Appends text as raw bytes with no msgpack header, so it can add data that is already encoded.
// Other types are skipped.
int PackerConcat(lua_State* L)
{
	Packer* packer = CheckPacker(L);
	if (!packer->IsLiveUser())
	{
		return 0;
	}
	packer->buffer.L = L;
	int top = lua_gettop(L);
	for (int i = 2; i <= top; ++i)
	{
		int type = lua_type(L, i);
		if (luamodules::IsTextType(type))
		{
			size_t length = 0;
			const char* bytes = lua_tolstring(L, i, &length);
			AppendBytes(packer, bytes, length);
		}
	}
	return 0;
}

int PackerClose(lua_State* L)
{
	CheckPacker(L);
	ClosePacker(L, 1);
	return 0;
}
}

Packer* NewPacker(lua_State* L, uint64_t mode)
{
	uint64_t options = ReadOptions(L);
	auto* packer = static_cast<Packer*>(luamodules::NewUserdata(L, sizeof(Packer)));
	// Zeroed flags mean "not live". If an allocation below raises an error, __gc finds such an
	// object and ClosePacker leaves it alone.
	std::memset(packer, 0, sizeof(Packer));
	luaL_setmetatable(L, kPackerMetatable);
	if (mode == kModeUnpacker)
	{
		if (!msgpack_zone_init(&packer->zone, kZoneChunkSize))
		{
			luaL_error(L, "Could not allocate msgpack_zone_init");
		}
	}
	else
	{
		OutputBuffer& buffer = packer->buffer;
		buffer.alloc = lua_getallocf(L, &buffer.allocData);
		buffer.L = L;
		buffer.data = static_cast<char*>(buffer.alloc(buffer.allocData, nullptr, 0, kInitialCapacity));
		if (buffer.data == nullptr)
		{
			luaL_error(L, "unable to allocate buffer");
		}
		buffer.capacity = kInitialCapacity;
		msgpack_packer_init(&packer->writer, &packer->buffer, WriteToBuffer);
	}
	// Set last, once the zone or buffer exists. Option word 0x2490 in user mode gives 0x2499; the
	// mask stops stray option bits from posing as a mode.
	packer->flags = kLive | mode | (options & ~static_cast<uint64_t>(kStateBits));
	return packer;
}

// A second close does nothing, as the flags are already 0. `index` must be absolute, because a nil
// is pushed before it is used again.
void ClosePacker(lua_State* L, int index)
{
	auto* packer = static_cast<Packer*>(lua_touserdata(L, index));
	if (packer == nullptr || (packer->flags & kLive) == 0)
	{
		return;
	}
	if (packer->flags & kModeUnpacker)
	{
		msgpack_zone_destroy(&packer->zone);
	}
	else
	{
		OutputBuffer& buffer = packer->buffer;
		// A new size of 0 frees the block, and the old size passed must be the exact capacity it
		// was allocated with.
		buffer.alloc(buffer.allocData, buffer.data, buffer.capacity, 0);
		buffer.data = nullptr;
		buffer.capacity = buffer.size = 0;
	}
	packer->flags = 0;
	lua_pushnil(L);
	lua_setmetatable(L, index);
}

void AppendBytes(Packer* packer, const char* bytes, size_t length)
{
	WriteToBuffer(&packer->buffer, bytes, length);
}

Packer* CheckPacker(lua_State* L)
{
	return static_cast<Packer*>(luaL_checkudata(L, 1, kPackerMetatable));
}

Packer* CheckLiveUserPacker(lua_State* L)
{
	Packer* packer = CheckPacker(L);
	if (!packer->IsLiveUser())
	{
		luaL_error(L, "invalid packer UD");
	}
	packer->buffer.L = L;
	return packer;
}

void RegisterPackerMetatable(lua_State* L)
{
	// False when the metatable is already registered; its contents are then left as they are and
	// only the pop remains to be done.
	if (luaL_newmetatable(L, kPackerMetatable))
	{
		static const luaL_Reg metamethods[] = {
			{"__len", PackerLength},
			{"__tostring", PackerToString},
			{"__call", PackerAppend},
			{"__add", PackerAppend},
			{"__shl", PackerAppend},
			{"__concat", PackerConcat},
			{"__close", PackerClose},
			{"__gc", PackerClose},
			{nullptr, nullptr},
		};
		luaL_setfuncs(L, metamethods, 0);
		PushPackerMethods(L);
		lua_setfield(L, -2, "__index");
	}
	lua_pop(L, 1);
}

int Pack(lua_State* L)
{
	return PackValues(L, false);
}

int PackArgs(lua_State* L)
{
	return PackValues(L, true);
}

int NewUserPacker(lua_State* L)
{
	NewPacker(L, kModeUser);
	return 1;
}
}
