// The encoder behind json.encode: one depth-first walk over a Lua value that
// drives a RapidJSON writer directly. Written once over the writer type and
// instantiated for the compact and the pretty writer. NaN and the
// infinities are written by the encoder itself (as NaN, Infinity and
// -Infinity) when the `nan` option allows them: Debian's RapidJSON cannot
// build a pretty writer with write flags, and a refused number would leave
// the writer's separator behind.
//
// Depth: the value passed to encode is at depth 0; a table written at depth
// d writes its elements at depth d, so a nested table is at d + 1. Beyond
// max_depth a table fails (the only guard against tables that contain
// themselves) unless the exception function replaces it; replacements are
// written one level deeper and are never asked for beyond max_depth + 1.
// max_depth itself is capped at kNativeDepthLimit, so the native stack
// cannot overflow before these limits act.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "lauxlib.h"

#include "JsonExceptions.h"
#include "JsonKeys.h"
#include "JsonMarkers.h"
#include "JsonOptions.h"
#include "LuaMsgpack.h"
#include "ModuleDialect.h"
#include "RapidJsonConfig.h"

namespace luajson
{
constexpr int kNativeDepthLimit = 1000;
constexpr const char* kDepthMessage = "maximum table nesting depth exceeded";

struct EncoderSettings
{
	uint64_t flags = kDefaultFlags;
	lua_Integer maxDepth = 32;       // at most kNativeDepthLimit
	lua_Integer decimalCount = 14;
	int exceptionIndex = 0;          // absolute stack index of the exception function
	std::vector<JsonKey> keyOrder;   // the per-call key order list
};

template <typename Writer>
class JsonEncoder
{
public:
	JsonEncoder(lua_State* L, const EncoderSettings& settings, Writer& writer)
		: L(L), settings_(settings), writer_(writer)
	{
	}

	void EncodeValue(int index, int depth)
	{
		index = lua_absindex(L, index);
		if (luamodules::IsVectorType(lua_type(L, index)))
		{
			EncodeVector(index);
			return;
		}
		switch (lua_type(L, index))
		{
			case LUA_TNIL:
				writer_.Null();
				return;
			case LUA_TBOOLEAN:
				writer_.Bool(lua_toboolean(L, index) != 0);
				return;
			case LUA_TNUMBER:
				EncodeNumber(index, depth);
				return;
			case LUA_TSTRING:
			{
				size_t length = 0;
				const char* text = lua_tolstring(L, index, &length);
				writer_.String(text, CheckedSize(length));
				return;
			}
			case LUA_TTABLE:
				EncodeTable(index, depth + 1);
				return;
			case LUA_TFUNCTION:
				if (lua_msgpack_isnull(L, index))
				{
					writer_.Null();
					return;
				}
				break;
			default:
				break;
		}
		EncodeUnsupported(index, depth);
	}

private:
	struct HandlerAnswer
	{
		bool replaced = false;
		const char* message = nullptr; // a Lua string left on the stack
	};

	static rapidjson::SizeType CheckedSize(size_t length)
	{
		if (length > std::numeric_limits<rapidjson::SizeType>::max())
		{
			throw rapidjson::LuaException("string too long for JSON");
		}
		return static_cast<rapidjson::SizeType>(length);
	}

	bool NanAllowed() const { return (settings_.flags & kNanAndInf) != 0; }

	void EnsureStack(int slots)
	{
		if (!lua_checkstack(L, slots))
		{
			throw rapidjson::LuaStackException();
		}
	}

	// Calls the per-call exception function with (reason, value). A
	// replacement is encoded at depth + 1 and popped; otherwise both results
	// stay on the stack, because the message points into the second.
	HandlerAnswer AskExceptionHandler(const char* reason, int index, int depth)
	{
		HandlerAnswer answer;
		if (settings_.exceptionIndex == 0)
		{
			return answer;
		}
		// A replacement is written one level deeper; one that needs replacing
		// again and again (or nests past the limit) ends here.
		if (depth > settings_.maxDepth + 1)
		{
			throw rapidjson::LuaException(kDepthMessage);
		}
		EnsureStack(3);
		lua_pushvalue(L, settings_.exceptionIndex);
		lua_pushstring(L, reason);
		lua_pushvalue(L, index);
		if (lua_pcall(L, 2, 2, 0) != LUA_OK)
		{
			throw rapidjson::LuaCallException(lua_gettop(L));
		}
		if (!lua_isnil(L, -2))
		{
			EncodeValue(-2, depth + 1);
			lua_pop(L, 2);
			answer.replaced = true;
			return answer;
		}
		if (!lua_isnil(L, -1))
		{
			int type = lua_type(L, -1);
			if (type != LUA_TSTRING && type != LUA_TNUMBER)
			{
				luaL_error(L, "string expected, got %s", luaL_typename(L, -1));
			}
			answer.message = lua_tostring(L, -1);
		}
		return answer;
	}

	void EncodeNumber(int index, int depth)
	{
		if (lua_isinteger(L, index))
		{
			lua_Integer value = lua_tointeger(L, index);
			bool asUnsigned = (settings_.flags & kUnsigned) != 0;
			if (settings_.flags & kBit32)
			{
				asUnsigned ? writer_.Uint(static_cast<uint32_t>(value)) : writer_.Int(static_cast<int32_t>(value));
			}
			else
			{
				asUnsigned ? writer_.Uint64(static_cast<uint64_t>(value)) : writer_.Int64(value);
			}
			return;
		}
		double x = lua_tonumber(L, index);
		if ((settings_.flags & kLuaFormatFloat) && std::isfinite(x))
		{
			char text[44];
			size_t length = FormatLikeLua(x, text);
			writer_.RawValue(text, length, rapidjson::kNumberType);
			return;
		}
		if (std::isfinite(x) || NanAllowed())
		{
			WriteDouble(RoundIfAsked(x));
			return;
		}
		HandlerAnswer answer = AskExceptionHandler("error encoding number", index, depth);
		if (!answer.replaced)
		{
			throw rapidjson::LuaException(answer.message ? answer.message : "error encoding: kWriteNanAndInfFlag");
		}
	}

	static const char* NonFiniteText(double x)
	{
		return std::isnan(x) ? "NaN" : x > 0 ? "Infinity" : "-Infinity";
	}

	// The writer's double output; NaN and infinities only when allowed.
	void WriteDouble(double x)
	{
		if (std::isfinite(x))
		{
			writer_.Double(x);
			return;
		}
		const char* text = NonFiniteText(x);
		writer_.RawValue(text, std::strlen(text), rapidjson::kNumberType);
	}

	double RoundIfAsked(double x) const
	{
		constexpr double kRoundLimit = 1.7976931348623156e294;
		if ((settings_.flags & kLuaRoundFloat) && std::isfinite(x) && std::fabs(x) < kRoundLimit)
		{
			return std::round(x * 1e14) / 1e14;
		}
		return x;
	}

	// "%.14g", with ".0" added to integral text and any decimal comma of the
	// process locale turned into a point.
	static size_t FormatLikeLua(double x, char (&text)[44])
	{
		int length = std::snprintf(text, sizeof text, "%.14g", x);
		if (std::strspn(text, "-0123456789") == static_cast<size_t>(length))
		{
			text[length++] = '.';
			text[length++] = '0';
			text[length] = '\0';
		}
		else
		{
			std::replace(text, text + length, ',', '.');
		}
		return static_cast<size_t>(length);
	}

	void EncodeVector(int index)
	{
		static const char* const names[] = {"x", "y", "z", "w"};
		luamodules::VectorValue vector;
		luamodules::ReadVector(L, index, &vector);
		int count = vector.count;
		bool asArray = (settings_.flags & kVectorArray) != 0;
		asArray ? writer_.StartArray() : writer_.StartObject();
		for (int i = 0; i < count; ++i)
		{
			double component = vector.f[i];
			if (!std::isfinite(component) && !NanAllowed())
			{
				throw rapidjson::LuaException("error encoding: kWriteNanAndInfFlag");
			}
			if (!asArray)
			{
				writer_.Key(names[i], 1);
			}
			WriteDouble(component);
		}
		asArray ? writer_.EndArray() : writer_.EndObject();
	}

	// Writes the raw text of the value's `__tojson`; false when it has none.
	bool WriteToJson(int index)
	{
		if (!lua_getmetatable(L, index))
		{
			return false;
		}
		lua_pushstring(L, "__tojson");
		if (lua_rawget(L, -2) == LUA_TNIL)
		{
			lua_pop(L, 2);
			return false;
		}
		if (lua_type(L, -1) != LUA_TFUNCTION)
		{
			throw rapidjson::LuaException("Invalid __tojson function");
		}
		lua_pushvalue(L, index);
		if (lua_pcall(L, 1, 1, 0) != LUA_OK)
		{
			throw rapidjson::LuaCallException(lua_gettop(L));
		}
		if (lua_type(L, -1) != LUA_TSTRING)
		{
			throw rapidjson::LuaException("Invalid __tojson result");
		}
		size_t length = 0;
		const char* text = lua_tolstring(L, -1, &length);
		writer_.RawValue(text, length, rapidjson::kStringType);
		lua_pop(L, 2);
		return true;
	}

	void EncodeUnsupported(int index, int depth)
	{
		if (WriteToJson(index))
		{
			return;
		}
		HandlerAnswer answer = AskExceptionHandler("unsupported type", index, depth);
		if (answer.replaced)
		{
			return;
		}
		if (answer.message)
		{
			throw rapidjson::LuaException(answer.message);
		}
		throw rapidjson::LuaTypeException(lua_type(L, index), rapidjson::LuaTypeException::kValue);
	}

	void EncodeTable(int index, int depth)
	{
		if (depth > settings_.maxDepth)
		{
			HandlerAnswer answer = AskExceptionHandler("reference cycle", index, depth);
			if (answer.replaced)
			{
				return;
			}
			throw rapidjson::LuaException(answer.message ? answer.message : kDepthMessage);
		}
		if (WriteToJson(index))
		{
			return;
		}
		lua_Integer length = 0;
		if (IsArrayTable(index, &length))
		{
			writer_.StartArray();
			for (lua_Integer i = 1; i <= length; ++i)
			{
				lua_rawgeti(L, index, i);
				EncodeValue(-1, depth);
				lua_pop(L, 1);
			}
			writer_.EndArray();
			return;
		}
		EncodeObject(index, depth);
	}

	bool IsArrayTable(int index, lua_Integer* length)
	{
		EnsureStack(3);
		JsonType type = JsonTypeOf(L, index);
		lua_Integer count = 0;
		lua_Integer largest = 0;
		lua_pushnil(L);
		while (lua_next(L, index) != 0)
		{
			if (!lua_isinteger(L, -2) || lua_tointeger(L, -2) < 1)
			{
				lua_pop(L, 2);
				return false;
			}
			++count;
			largest = std::max(largest, lua_tointeger(L, -2));
			lua_pop(L, 1);
		}
		*length = largest;
		if (largest == 0 && type == JsonType::Object)
		{
			return false;
		}
		if (count == largest)
		{
			return largest > 0 || (settings_.flags & kEmptyTableAsArray);
		}
		return (settings_.flags & kWithHole) && (largest <= 10 || count >= largest / 2);
	}

	void EncodeObject(int index, int depth)
	{
		if (lua_getmetatable(L, index))
		{
			lua_pushstring(L, "__jsonorder");
			if (lua_rawget(L, -2) != LUA_TNIL)
			{
				lua_remove(L, -2);
				EncodeObjectInOwnOrder(index, depth);
				lua_pop(L, 1);
				return;
			}
			lua_pop(L, 2);
		}
		if (!(settings_.flags & kSortKeys) && settings_.keyOrder.empty())
		{
			EncodeObjectInTraversalOrder(index, depth);
			return;
		}
		std::vector<JsonKey> keys = settings_.keyOrder;
		size_t ordered = keys.size();
		EnsureStack(1);
		lua_newtable(L); // keeps the collected string keys alive
		CollectRemainingKeys(index, keys, lua_gettop(L));
		if (settings_.flags & kSortKeys)
		{
			std::sort(keys.begin() + static_cast<std::ptrdiff_t>(ordered), keys.end(), KeyBefore);
		}
		WriteMembers(index, depth, keys);
		lua_pop(L, 1);
	}

	// The table's `__jsonorder` (a list, or a function giving one) is on top.
	void EncodeObjectInOwnOrder(int index, int depth)
	{
		if (lua_type(L, -1) == LUA_TFUNCTION)
		{
			lua_pushvalue(L, index);
			if (lua_pcall(L, 1, 1, 0) != LUA_OK)
			{
				throw rapidjson::LuaCallException(lua_gettop(L));
			}
		}
		if (lua_type(L, -1) != LUA_TTABLE)
		{
			throw rapidjson::LuaException("Invalid __jsonorder result");
		}
		std::vector<JsonKey> keys;
		ReadKeyList(L, lua_gettop(L), keys);
		EnsureStack(1);
		lua_newtable(L);
		CollectRemainingKeys(index, keys, lua_gettop(L));
		WriteMembers(index, depth, keys);
		lua_pop(L, 1);
	}

	// Appends the table's keys that the order list does not name, in
	// traversal order; string keys are also stored in the anchor table.
	void CollectRemainingKeys(int index, std::vector<JsonKey>& keys, int anchor)
	{
		EnsureStack(3);
		size_t ordered = keys.size();
		lua_Integer anchored = 0;
		lua_pushnil(L);
		while (lua_next(L, index) != 0)
		{
			lua_pop(L, 1);
			std::optional<JsonKey> key = KeyAt(L, -1);
			if (!key)
			{
				throw rapidjson::LuaTypeException(lua_type(L, -1), rapidjson::LuaTypeException::kKey);
			}
			bool named = std::any_of(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(ordered),
			                         [&](const JsonKey& entry) { return SameKey(entry, *key); });
			if (named)
			{
				continue;
			}
			if (!key->isNumber)
			{
				lua_pushvalue(L, -1);
				lua_rawseti(L, anchor, ++anchored);
			}
			keys.push_back(*key);
		}
	}

	void WriteMembers(int index, int depth, const std::vector<JsonKey>& keys)
	{
		EnsureStack(2);
		writer_.StartObject();
		for (const JsonKey& key : keys)
		{
			key.Push(L);
			if (lua_gettable(L, index) != LUA_TNIL && WriteKey(key))
			{
				EncodeValue(-1, depth);
			}
			lua_pop(L, 1);
		}
		writer_.EndObject();
	}

	void EncodeObjectInTraversalOrder(int index, int depth)
	{
		EnsureStack(3);
		writer_.StartObject();
		lua_pushnil(L);
		while (lua_next(L, index) != 0)
		{
			std::optional<JsonKey> key = KeyAt(L, -2);
			if (!key)
			{
				throw rapidjson::LuaTypeException(lua_type(L, -2), rapidjson::LuaTypeException::kKey);
			}
			if (WriteKey(*key))
			{
				EncodeValue(-1, depth);
			}
			lua_pop(L, 1);
		}
		writer_.EndObject();
	}

	// Writes the member name; false when the pair is to be left out (a
	// non-finite float key while NaN and infinities are not written).
	bool WriteKey(const JsonKey& key)
	{
		char text[44];
		if (!key.isNumber)
		{
			writer_.Key(key.value.text, CheckedSize(key.length));
			return true;
		}
		if (key.isInteger)
		{
			int length = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(key.value.integer));
			writer_.Key(text, static_cast<rapidjson::SizeType>(length));
			return true;
		}
		double x = key.value.number;
		if (!std::isfinite(x))
		{
			if (!NanAllowed())
			{
				return false;
			}
			writer_.Key(NonFiniteText(x));
			return true;
		}
		if (settings_.flags & kLuaFormatFloat)
		{
			size_t length = FormatLikeLua(x, text);
			writer_.Key(text, static_cast<rapidjson::SizeType>(length));
			return true;
		}
		char* end = rapidjson::internal::dtoa(RoundIfAsked(x), text, static_cast<int>(settings_.decimalCount));
		writer_.Key(text, static_cast<rapidjson::SizeType>(end - text));
		return true;
	}

	lua_State* L;
	const EncoderSettings& settings_;
	Writer& writer_;
};

// Lua function of the module table.
int Encode(lua_State* L);
}
