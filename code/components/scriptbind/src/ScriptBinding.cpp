#include "ScriptBinding.h"

#include <type_traits>

namespace
{
struct NativeMethodStub
{
	void (*function)(ky::ScriptContext&, void*);
	void* userData;

	void operator()(ky::ScriptContext& context) const { function(context, userData); }
};

// Two pointers, trivially copyable: std::function keeps such a target in
// its own storage.
static_assert(sizeof(NativeMethodStub) <= 2 * sizeof(void*) && std::is_trivially_copyable_v<NativeMethodStub>);
}

void scrBindAddSafePointer(void*)
{
}

bool scrBindIsSafePointer(void*)
{
	return true;
}

ky::NativeHandler scrBindCreateNativeMethodStub(void (*function)(ky::ScriptContext&, void*), void* userData)
{
	return NativeMethodStub{function, userData};
}
