#pragma once

// Holds one script function reference and a count on it: made with
// DUPLICATE_FUNCTION_REFERENCE, released with DELETE_FUNCTION_REFERENCE when
// the holder goes.

#include <msgpack.hpp>

#include <string>

namespace ky
{
// A script value that is a function reference: the runtimes pack one as a
// msgpack extension of type 10 or 11, its bytes the reference's text.
inline bool IsFunctionReference(const msgpack::object& value)
{
	return value.type == msgpack::type::EXT && (value.via.ext.type() == 10 || value.via.ext.type() == 11);
}

class ScriptFunctionRef
{
public:
	explicit ScriptFunctionRef(const std::string& reference);
	~ScriptFunctionRef();

	ScriptFunctionRef(const ScriptFunctionRef&) = delete;
	ScriptFunctionRef& operator=(const ScriptFunctionRef&) = delete;

	const std::string& Get() const;

private:
	std::string m_reference;
};
}
