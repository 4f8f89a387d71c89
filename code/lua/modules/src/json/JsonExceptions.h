// How the json module's native code reports failures: it throws one of
// these, and the entry points (JsonErrorBoundary) turn them into Lua errors
// once every native object of the call is gone. Lua's own errors are not
// std::exceptions and pass these handlers untouched.
#pragma once

#include <exception>

namespace rapidjson
{
// A failure with a fixed text, or with the text of a Lua string that the
// thrower leaves on the Lua stack until the boundary has copied it.
class LuaException : public std::exception
{
public:
	explicit LuaException(const char* message) : message_(message) {}
	const char* what() const noexcept override { return message_; }

private:
	const char* message_;
};

// A value (kind 0) or an object key (kind 1) of a type JSON cannot hold.
class LuaTypeException : public std::exception
{
public:
	enum Kind : int
	{
		kValue = 0,
		kKey = 1,
	};

	LuaTypeException(int luaType, int kind) : luaType_(luaType), kind_(kind) {}
	const char* what() const noexcept override { return "LuaTypeException"; }
	int LuaType() const { return luaType_; }
	int TypeKind() const { return kind_; }

private:
	int luaType_;
	int kind_;
};

// A script function called through lua_pcall failed; its error value is on
// top of the Lua stack, whose height was `top`.
class LuaCallException : public std::exception
{
public:
	explicit LuaCallException(int top) : top_(top) {}
	const char* what() const noexcept override { return "lua_pcall error"; }
	int Top() const { return top_; }

private:
	int top_;
};

// The Lua stack could not grow for the next nesting level.
class LuaStackException : public std::exception
{
public:
	const char* what() const noexcept override { return "Lua Stack Overflow"; }
};
}
