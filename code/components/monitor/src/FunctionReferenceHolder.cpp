/*
 * Calls one native when a holder is constructed and its counterpart when a holder that still has
 * text is destroyed, passing the text through a one-slot script context.
 */
#include "FunctionReferenceHolder.h"

#include "Error.h"
#include "NativeHash.h"
#include "ScriptEngine.h"

#include <cstdint>

namespace ky
{
namespace
{
// Looked up once per process, at the first use; the script host registers
// both natives when it initialises.
const NativeHandler& ReferenceNative(const char* name)
{
	auto handler = ScriptEngine::GetNativeHandler(HashNativeName(name));
	if (!handler)
	{
		FatalError("Assertion failure: %s is registered", name);
	}
	// Never freed, so the static references bound to it stay valid for holders destroyed late in
	// the process.
	return *new NativeHandler(std::move(*handler));
}

void CallWithReference(const NativeHandler& native, const std::string& reference)
{
	uint64_t slots[1]{};
	const char* text = reference.c_str();
	static_assert(sizeof(text) <= sizeof(slots[0]));
	// The slot carries the pointer, not the characters, so `reference` has to outlive the call.
	std::memcpy(&slots[0], &text, sizeof(text));
	ScriptContext context(slots, 1);
	native(context);
}
}

FunctionReferenceHolder::FunctionReferenceHolder(std::string reference) : m_reference(std::move(reference))
{
	static const NativeHandler& duplicate = ReferenceNative("DUPLICATE_FUNCTION_REFERENCE");
	CallWithReference(duplicate, m_reference);
}

FunctionReferenceHolder::FunctionReferenceHolder(FunctionReferenceHolder&& other) noexcept
    : m_reference(std::move(other.m_reference))
{
	// The standard does not promise that a moved-from string is empty, and any text left here
	// would be released a second time.
	other.m_reference.clear();
}

FunctionReferenceHolder::~FunctionReferenceHolder()
{
	if (m_reference.empty())
	{
		return;
	}
	static const NativeHandler& release = ReferenceNative("DELETE_FUNCTION_REFERENCE");
	CallWithReference(release, m_reference);
}
}
