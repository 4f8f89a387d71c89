// json.encode: reads the state's options and the per-call option table,
// picks the compact or the pretty writer and runs the encoder over
// argument 1 inside the module's error boundary.

#include "JsonEncoder.h"

#include "JsonErrorBoundary.h"
#include "StateAllocator.h"

namespace luajson
{
namespace
{
using TextBuffer = rapidjson::GenericStringBuffer<rapidjson::UTF8<>, StateAllocator>;

using CompactWriter = rapidjson::Writer<TextBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, StateAllocator>;
using PrettyWriter = rapidjson::PrettyWriter<TextBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, StateAllocator>;

// Indexed by Layout::indentChar, so the range checks in ApplyPerCallOption and Encode (0 to 3)
// must follow this array's length.
constexpr char kIndentChars[] = {' ', '\t', '\n', '\r'};
constexpr size_t kInitialTextCapacity = 256;
constexpr size_t kInitialWriterLevels = 32;

struct Layout
{
	lua_Integer indentChar = 0;
	lua_Integer indentCount = 0;
	bool singleLineArrays = false;
};

template <typename Writer>
void Write(lua_State* L, const EncoderSettings& settings, const Layout& layout, TextBuffer& text, StateAllocator& allocator)
{
	Writer writer(text, &allocator, kInitialWriterLevels);
	writer.SetMaxDecimalPlaces(static_cast<int>(settings.decimalCount));
	// Tested at compile time: a writer type without SetIndent skips this block, so one template
	// serves both the compact and the pretty writer.
	if constexpr (requires { writer.SetIndent(' ', 0u); })
	{
		writer.SetIndent(kIndentChars[layout.indentChar], static_cast<unsigned>(layout.indentCount));
		if (layout.singleLineArrays)
		{
			writer.SetFormatOptions(rapidjson::kFormatSingleLineArray);
		}
	}
	JsonEncoder<Writer> encoder(L, settings, writer);
	encoder.EncodeValue(1, 0);
}

// lua_tointegerx also converts 3.0 and "3" to 3. Whatever has no integer form gives 0, which the
// depth and decimal count checks refuse but the indent options accept.
lua_Integer IntegerOrZero(lua_State* L, int index)
{
	int isInteger = 0;
	lua_Integer value = lua_tointegerx(L, index, &isInteger);
	return isInteger ? value : 0;
}

// Records only that a usable value was seen during the traversal. Encode fetches the value
// afterwards, because lua_next needs its key on top of the stack.
struct PerCallNotes
{
	bool keyOrder = false;
	bool exception = false;
};

// One pair of the per-call option table: key at -2, value at -1.
void ApplyPerCallOption(lua_State* L, EncoderSettings& settings, Layout& layout, PerCallNotes& notes)
{
	// The type is tested before lua_tolstring, which would turn a number key into a string in
	// place and confuse lua_next.
	if (lua_type(L, -2) != LUA_TSTRING)
	{
		luaL_error(L, "bad option name (string expected, got %s)", luaL_typename(L, -2));
	}
	size_t length = 0;
	const char* name = lua_tolstring(L, -2, &length);
	const JsonOptionRow* row = FindOption(name, length);
	// An unknown option name is ignored, not an error.
	if (row == nullptr)
	{
		return;
	}
	switch (row->kind)
	{
		case OptionKind::Flag:
			// Lua truthiness decides, so 0 sets the bit and false clears it; only this call's copy
			// of the flags changes.
			settings.flags = lua_toboolean(L, -1) ? (settings.flags | row->bit) : (settings.flags & ~row->bit);
			break;
		case OptionKind::DecimalCount:
			settings.decimalCount = static_cast<int32_t>(IntegerOrZero(L, -1));
			if (settings.decimalCount < 1)
			{
				luaL_error(L, "invalid decimal count");
			}
			break;
		case OptionKind::IndentChar:
			layout.indentChar = IntegerOrZero(L, -1);
			// The unsigned cast turns -1 into a huge value, so one comparison refuses both
			// negative indexes and 4 upwards.
			if (static_cast<lua_Unsigned>(layout.indentChar) > 3)
			{
				luaL_error(L, "invalid indentation index");
			}
			break;
		case OptionKind::MaxDepth:
			settings.maxDepth = static_cast<int32_t>(IntegerOrZero(L, -1));
			if (settings.maxDepth < 1)
			{
				luaL_error(L, "invalid encoder depth");
			}
			break;
		case OptionKind::IndentCount:
			layout.indentCount = IntegerOrZero(L, -1);
			if (layout.indentCount < 0)
			{
				luaL_error(L, "invalid indentation amount");
			}
			break;
		case OptionKind::KeyOrder:
			// A value of another type is passed over without an error, and so is an exception
			// option that is no function.
			notes.keyOrder = notes.keyOrder || lua_istable(L, -1);
			break;
		case OptionKind::Exception:
			notes.exception = notes.exception || lua_isfunction(L, -1);
			break;
		case OptionKind::Ignored:
		case OptionKind::DecoderPreset:
			break;
	}
}
}

int Encode(lua_State* L)
{
	// Pads a missing option table with nil and drops extra arguments, so index 2 is valid below.
	lua_settop(L, 2);
	constexpr int kEntryTop = 2;

	EncoderSettings settings;
	Layout layout;
	PushOptionStore(L);
	int store = lua_gettop(L);
	settings.flags = static_cast<uint64_t>(ReadSlot(L, store, kFlagsSlot, static_cast<lua_Integer>(kDefaultFlags)));
	layout.indentChar = ReadSlot(L, store, kIndentCharSlot, 0);
	// The fallback is 4 for indent character 0 (a space) and 0 for the others.
	layout.indentCount = ReadSlot(L, store, kIndentCountSlot, layout.indentChar == 0 ? 4 : 0);
	settings.maxDepth = ReadSlot(L, store, kMaxDepthSlot, 32);
	settings.decimalCount = ReadSlot(L, store, kDecimalCountSlot, 14);
	lua_pop(L, 1);

	int keyOrderIndex = 0;
	if (!lua_isnil(L, 2))
	{
		if (!lua_istable(L, 2))
		{
			return luaL_error(L, "Argument 2: table or nothing expected");
		}
		PerCallNotes notes;
		lua_pushnil(L);
		while (lua_next(L, 2) != 0)
		{
			ApplyPerCallOption(L, settings, layout, notes);
			lua_pop(L, 1);
		}
		if (notes.exception)
		{
			// The function stays on the stack during encoding, because exceptionIndex is an
			// absolute index to it.
			lua_getfield(L, 2, "exception");
			settings.exceptionIndex = lua_gettop(L);
		}
		if (notes.keyOrder)
		{
			// Stays on the stack: the key list points at its strings.
			lua_getfield(L, 2, "keyorder");
			keyOrderIndex = lua_gettop(L);
		}
	}
	// Derived after the per-call options, which may have changed the flag.
	layout.singleLineArrays = (settings.flags & kSingleLine) != 0;
	// A decimal count of 0 (which setoption stores) has no meaning to the
	// writer's number output, so it is refused like the other bad settings.
	if (static_cast<lua_Unsigned>(layout.indentChar) > 3 || settings.maxDepth < 0 || settings.decimalCount < 1)
	{
		return luaL_error(L, "invalid encoder parameters");
	}
	// Large settings are clamped, not refused: a max_depth of 5000 acts as 1000. A max_depth of 0
	// passes the check above; it still admits scalars, but a table starts at depth 1 and fails.
	settings.maxDepth = std::min<lua_Integer>(settings.maxDepth, kNativeDepthLimit);
	settings.decimalCount = std::min<lua_Integer>(settings.decimalCount, 324);

	// Declared outside the try block so that the error is raised only after the allocator, buffer
	// and writer have been destroyed.
	JsonFailure failure;
	try
	{
		if (keyOrderIndex != 0 && lua_istable(L, keyOrderIndex))
		{
			ReadKeyList(L, keyOrderIndex, settings.keyOrder);
		}
		// Must be declared before the buffer that uses it, so that it is destroyed after it.
		StateAllocator allocator(L);
		TextBuffer text(&allocator, kInitialTextCapacity);
		if (settings.flags & kPretty)
		{
			Write<PrettyWriter>(L, settings, layout, text, allocator);
		}
		else
		{
			Write<CompactWriter>(L, settings, layout, text, allocator);
		}
		// Lua copies the bytes here, so the buffer may be freed on return.
		lua_pushlstring(L, text.GetString(), text.GetSize());
		return 1;
	}
	catch (const rapidjson::LuaCallException& e)
	{
		// The specific types are caught ahead of std::exception so that From receives them as
		// their own type.
		failure = JsonFailure::From(e);
	}
	catch (const rapidjson::LuaTypeException& e)
	{
		failure = JsonFailure::From(e);
	}
	catch (const std::exception& e)
	{
		failure = JsonFailure::From(e);
	}
	RaiseFailure(L, kEntryTop, failure);
}
}
