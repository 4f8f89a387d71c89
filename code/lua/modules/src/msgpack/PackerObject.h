// Packer objects: full userdata with the "LUA_MSGPACK" metatable. A packer
// (temporary for pack/pack_args, or a script's own from msgpack.new) grows
// one contiguous output buffer taken from the Lua state's allocator; an
// unpacker holds the msgpack-c zone that decoded objects live in.
//
// An object is live from creation until closed. Closing frees the buffer or
// the zone, clears `flags` and removes the metatable, so nothing reaches the
// object again; the collector's __gc closes objects abandoned by an error.
#pragma once

#include <cstdint>

#include <msgpack.h>

#include "lua.h"

namespace luamsgpack
{
constexpr const char* kPackerMetatable = "LUA_MSGPACK";

enum PackerState : uint64_t
{
	kLive = 0x1,
	kModeTemporary = 0x2,
	kModeUnpacker = 0x4,
	kModeUser = 0x8,
	kStateBits = 0xF,
};

struct OutputBuffer
{
	char* data;
	uint64_t capacity;
	uint64_t size;
	// The allocator, not the state that made the packer: a user packer may
	// outlive the coroutine it was created in.
	lua_Alloc alloc;
	void* allocData;
	// The state running the current operation, where buffer errors are raised.
	lua_State* L;
};

struct Packer
{
	uint64_t flags; // kLive, the mode and a copy of the option word
	msgpack_packer writer;
	OutputBuffer buffer;
	msgpack_zone zone;

	bool IsLiveUser() const { return (flags & (kLive | kModeUser)) == (kLive | kModeUser); }
};

// Pushes a new live object of `mode` with a copy of the state's options.
Packer* NewPacker(lua_State* L, uint64_t mode);

// Closes the object at `index` if it is live.
void ClosePacker(lua_State* L, int index);

// Appends raw bytes to a packer's buffer (raises "buffer too large" or
// "unable to allocate buffer"; a failed append changes nothing).
void AppendBytes(Packer* packer, const char* bytes, size_t length);

// Argument 1 as a packer object (standard type error naming "LUA_MSGPACK").
Packer* CheckPacker(lua_State* L);

// Argument 1 as a live user packer ("invalid packer UD" otherwise).
Packer* CheckLiveUserPacker(lua_State* L);

// Creates the metatable with its metamethods and the __index method table.
void RegisterPackerMetatable(lua_State* L);

// Lua functions of the module table.
int Pack(lua_State* L);
int PackArgs(lua_State* L);
int NewUserPacker(lua_State* L);

// Pushes a table of every packer method under its name.
void PushPackerMethods(lua_State* L);
}
