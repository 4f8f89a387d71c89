#pragma once

// Holds one script function reference and a count on it: made with
// DUPLICATE_FUNCTION_REFERENCE, released with DELETE_FUNCTION_REFERENCE when
// the holder goes.

#include <string>

namespace ky
{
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
