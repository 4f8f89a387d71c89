// Object keys the encoder orders: entries of a key order list (the per-call
// `keyorder`, or a table's `__jsonorder`) and the keys collected from a
// table. A string key points at the bytes of a Lua string that something on
// the Lua stack keeps alive while the object is written.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "lua.h"

namespace luajson
{
struct JsonKey
{
	bool isNumber = false;
	bool isInteger = false;
	union
	{
		lua_Integer integer;
		double number;
		const char* text;
	} value = {0};
	size_t length = 0;

	double AsDouble() const { return isInteger ? static_cast<double>(value.integer) : value.number; }

	// Pushes the key as its Lua value.
	void Push(lua_State* L) const;
};

// The key at `index` when it is a number or a string.
std::optional<JsonKey> KeyAt(lua_State* L, int index);

// Order-list equality: numbers by value (integers as doubles), strings byte
// by byte up to their first zero byte.
bool SameKey(const JsonKey& a, const JsonKey& b);

// The sort order of sort_keys: numbers first, ascending by value; then
// strings ascending as unsigned bytes up to their first zero byte.
bool KeyBefore(const JsonKey& a, const JsonKey& b);

// Reads items 1 to the raw length of the list table at `index`; an item
// that is neither a number nor a string throws the key-type error.
void ReadKeyList(lua_State* L, int index, std::vector<JsonKey>& keys);
}
