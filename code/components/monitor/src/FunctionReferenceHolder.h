#pragma once

// Keeps a script's function reference alive while the monitor holds it:
// taking calls DUPLICATE_FUNCTION_REFERENCE, releasing calls
// DELETE_FUNCTION_REFERENCE, once per take. The holder keeps the text it was
// given (not the duplicate's) and is moved, never copied; a moved-from
// holder releases nothing.

#include <string>

namespace ky
{
class FunctionReferenceHolder
{
public:
	explicit FunctionReferenceHolder(std::string reference);
	~FunctionReferenceHolder();

	FunctionReferenceHolder(FunctionReferenceHolder&& other) noexcept;
	FunctionReferenceHolder& operator=(FunctionReferenceHolder&&) = delete;
	FunctionReferenceHolder(const FunctionReferenceHolder&) = delete;
	FunctionReferenceHolder& operator=(const FunctionReferenceHolder&) = delete;

	const std::string& GetText() const { return m_reference; }

private:
	std::string m_reference;
};
}
