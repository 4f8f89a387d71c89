#include "core/ScriptFunctionRef.h"

#include "NativeHash.h"
#include "ScriptContext.h"
#include "ScriptEngine.h"

#include "Error.h"

namespace ky
{
namespace
{
// The native's result is not used: the holder keeps the text it was given.
void CallReferenceNative(uint64_t hash, const std::string& reference)
{
	auto handler = ScriptEngine::GetNativeHandler(hash);
	if (!handler)
	{
		return;
	}
	uint64_t slots[kMaxNativeSlots] = {};
	const char* text = reference.c_str();
	std::memcpy(&slots[0], &text, sizeof(text));
	ScriptContext context(slots, 1);
	try
	{
		(*handler)(context);
	}
	catch (const std::exception&)
	{
		// A reference that no longer resolves holds no count.
	}
}
}

ScriptFunctionRef::ScriptFunctionRef(const std::string& reference) : m_reference(reference)
{
	static const uint64_t duplicate = HashNativeName("DUPLICATE_FUNCTION_REFERENCE");
	CallReferenceNative(duplicate, m_reference);
}

ScriptFunctionRef::~ScriptFunctionRef()
{
	static const uint64_t remove = HashNativeName("DELETE_FUNCTION_REFERENCE");
	if (!m_reference.empty())
	{
		CallReferenceNative(remove, m_reference);
	}
}

const std::string& ScriptFunctionRef::Get() const
{
	KY_ASSERT(!m_reference.empty());
	return m_reference;
}
}
