// The natives through which scripts read, set, test and list the keys of
// state bags and watch their changes. Values travel as msgpack bytes both
// ways; the natives never decode them. The bags are those of the state bag
// component of the current resource manager.

#include "StateBagNatives.h"

#include "Error.h"
#include "NativeHash.h"
#include "Resource.h"
#include "ResourceManager.h"
#include "ScriptEngine.h"
#include "ScriptRuntimeHandler.h"
#include "StateBagComponent.h"

#include <msgpack.hpp>

#include <memory>
#include <string>

namespace ky
{
namespace
{
// The state bag component of the current manager, held for one call; empty
// when there is no manager or it has no state bags.
fwRefContainer<StateBagComponent> CurrentStateBags()
{
	ResourceManager* manager = ResourceManager::GetCurrent(true);
	if (!manager || !manager->HasComponent<StateBagComponent>())
	{
		return {};
	}
	return manager->GetComponent<StateBagComponent>();
}

std::shared_ptr<StateBag> FindBag(const char* name)
{
	auto component = CurrentStateBags();
	return component.GetRef() ? component->GetStateBag(name) : nullptr;
}

// Results point into these until the next call of the same native: the
// value buffer is the calling thread's, the other two are shared by every
// thread, as the script runtimes call them from their own thread only.
void SetBytesResult(ScriptContext& context, const char* data, size_t size)
{
	context.SetResult(data);
	context.GetSlots()[1] = size;
}

void SetNilResult(ScriptContext& context)
{
	static const char nil = char(0xC0);
	SetBytesResult(context, &nil, 1);
}

// A native looked up once by name; a missing one is a fault of the build.
NativeHandler& NativeByName(std::string_view name)
{
	NativeHandler* handler = ScriptEngine::GetNativeHandlerPtr(HashNativeName(name));
	KY_ASSERT(handler);
	return *handler;
}

void CallWithText(NativeHandler& handler, const std::string& text)
{
	NativeCallContext call{};
	call.slots[0] = reinterpret_cast<uintptr_t>(text.c_str());
	call.numArguments = 1;
	ScriptContext context(call.slots, 1);
	handler(context);
}

// One script handler: the manager it was registered under, its filters and
// its function reference, released through the host when the last copy of
// the callback goes.
struct ChangeCallback
{
	ResourceManager* manager;
	std::string keyFilter;
	std::string bagFilter;
	std::string reference;

	~ChangeCallback()
	{
		if (!reference.empty())
		{
			static NativeHandler& deleteReference = NativeByName("DELETE_FUNCTION_REFERENCE");
			CallWithText(deleteReference, reference);
		}
	}

	bool operator()(int source, std::string_view bagName, std::string_view key, const msgpack::object& value,
	                bool replicated) const
	{
		if ((!keyFilter.empty() && keyFilter != key) || (!bagFilter.empty() && bagFilter != bagName))
		{
			return true;
		}
		msgpack::sbuffer payload;
		msgpack::packer packer(payload);
		packer.pack_array(5);
		packer.pack(bagName);
		packer.pack(key);
		packer.pack(value);
		packer.pack(source);
		packer.pack(replicated);
		manager->CallReference(reference, std::string(payload.data(), payload.size()));
		// A script handler never vetoes a change.
		return true;
	}
};

}

namespace scripting
{
void GetStateBagValue(ScriptContext& context)
{
	const char* bagName = context.CheckArgument<const char*>(0);
	const char* key = context.CheckArgument<const char*>(1);
	// Owned by the calling thread.
	thread_local std::string value;
	auto bag = FindBag(bagName);
	auto stored = bag ? bag->GetKey(key) : std::nullopt;
	if (!stored)
	{
		SetNilResult(context);
		return;
	}
	value = std::move(*stored);
	SetBytesResult(context, value.data(), value.size());
}

void SetStateBagValue(ScriptContext& context)
{
	const char* bagName = context.CheckArgument<const char*>(0);
	const char* key = context.CheckArgument<const char*>(1);
	context.CheckArgument<const char*>(2);
	std::string_view data = context.GetBytes(2, context.GetArgument<uint32_t>(3));
	bool replicated = context.GetArgument<bool>(4);
	auto bag = FindBag(bagName);
	if (bag)
	{
		bag->SetKey(0, key, data, replicated);
	}
	context.SetResult(bool(bag));
}

void StateBagHasKey(ScriptContext& context)
{
	const char* bagName = context.CheckArgument<const char*>(0);
	const char* key = context.CheckArgument<const char*>(1);
	auto bag = FindBag(bagName);
	context.SetResult(bag ? bag->HasKey(key) : false);
}

void GetStateBagKeys(ScriptContext& context)
{
	const char* bagName = context.CheckArgument<const char*>(0);
	auto bag = FindBag(bagName);
	std::vector<std::string> keys = bag ? bag->GetKeys() : std::vector<std::string>{};
	// Shared by the script threads; see above.
	static msgpack::sbuffer buffer(8192);
	buffer.clear();
	msgpack::packer packer(buffer);
	packer.pack(keys);
	SetBytesResult(context, buffer.data(), buffer.size());
}

void AddStateBagChangeHandler(ScriptContext& context)
{
	IScriptRuntime* runtime = scripting::PeekCurrentRuntime();
	auto* resource = runtime ? static_cast<Resource*>(runtime->GetParentObject()) : nullptr;
	auto component = CurrentStateBags();
	if (!resource || !component.GetRef())
	{
		context.SetResult(int32_t(-1));
		return;
	}
	const char* keyFilter = context.GetArgument<const char*>(0);
	const char* bagFilter = context.GetArgument<const char*>(1);
	std::string reference = context.CheckArgument<const char*>(2);
	// An empty reference could never be called.
	if (reference.empty())
	{
		context.SetResult(int32_t(-1));
		return;
	}

	static NativeHandler& duplicateReference = NativeByName("DUPLICATE_FUNCTION_REFERENCE");
	CallWithText(duplicateReference, reference);

	auto callback = std::make_shared<ChangeCallback>(ResourceManager::GetCurrent(true), keyFilter ? keyFilter : "",
	                                                 bagFilter ? bagFilter : "", reference);
	auto cookie = component->OnStateBagChange.Connect(
	    [callback](int source, std::string_view bagName, std::string_view key, const msgpack::object& value,
	               bool replicated) { return (*callback)(source, bagName, key, value, replicated); },
	    0);
	resource->OnStop.Connect(
	    [component, cookie] {
		    component->OnStateBagChange.Disconnect(cookie);
		    return true;
	    },
	    0);
	context.SetResult(int32_t(cookie));
}

void RemoveStateBagChangeHandler(ScriptContext& context)
{
	auto cookie = context.GetArgument<int32_t>(0);
	auto component = CurrentStateBags();
	if (component.GetRef() && cookie >= 0)
	{
		component->OnStateBagChange.Disconnect(uint64_t(cookie));
	}
}
}
}
