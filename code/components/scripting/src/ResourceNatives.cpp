// Natives that tell a script which resource and runtime it runs in, which
// resource called into it, which resources exist and in which state, and
// whether the access lists allow an object; this library's console command
// natives and its state bag natives are registered from the same table, in
// that order.

#include "CommandNatives.h"
#include "CurrentResource.h"
#include "InitFunction.h"
#include "ResourceManager.h"
#include "ScriptEngine.h"
#include "StateBagNatives.h"
#include "se/Security.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ky
{
namespace
{
IScriptRuntimeHandler* RuntimeHandler()
{
	static OMPtr<IScriptRuntimeHandler> handler = [] {
		OMPtr<IScriptRuntimeHandler> created;
		MakeInterface(&created, CLSID_ScriptRuntimeHandler);
		return created;
	}();
	return handler.GetRef();
}

// Filled by GET_NUM_RESOURCES, read by GET_RESOURCE_BY_FIND_INDEX; its
// references keep the names valid until the next refill. Main thread only.
std::vector<fwRefContainer<Resource>>& ResourceSnapshot()
{
	static std::vector<fwRefContainer<Resource>> snapshot;
	return snapshot;
}

const char* StateText(int32_t state)
{
	constexpr const char* kStates[] = {"uninitialized", "stopped", "starting", "started", "stopping"};
	return state >= 0 && state < static_cast<int32_t>(std::size(kStates)) ? kStates[state] : "unknown";
}

void GetCurrentResourceName(ScriptContext& context)
{
	Resource* resource = scripting::CurrentResource();
	context.SetResult(resource ? resource->GetName().c_str() : nullptr);
}

void GetInvokingResource(ScriptContext& context)
{
	const char* name = nullptr;
	OMPtr<IScriptRuntime> invoking;
	if (RuntimeHandler()->GetInvokingRuntime(invoking.GetAddressOf()) >= 0 && invoking.GetRef())
	{
		if (auto* resource = static_cast<Resource*>(invoking->GetParentObject()))
		{
			name = resource->GetName().c_str();
		}
	}
	context.SetResult(name);
}

void IsBrindleVersion(ScriptContext& context)
{
	context.SetResult(true);
}

void GetInstanceId(ScriptContext& context)
{
	IScriptRuntime* runtime = scripting::PeekCurrentRuntime();
	context.SetResult<int32_t>(runtime ? runtime->GetInstanceId() : 0);
}

void GetNumResources(ScriptContext& context)
{
	auto& snapshot = ResourceSnapshot();
	snapshot.clear();
	ResourceManager::GetCurrent(true)->ForAllResources(
		[&snapshot](const fwRefContainer<Resource>& resource) { snapshot.push_back(resource); });
	context.SetResult(static_cast<int32_t>(snapshot.size()));
}

void GetResourceByFindIndex(ScriptContext& context)
{
	const auto& snapshot = ResourceSnapshot();
	int32_t index = context.GetArgument<int32_t>(0);
	bool inside = index >= 0 && static_cast<size_t>(index) < snapshot.size();
	context.SetResult(inside ? snapshot[index]->GetName().c_str() : nullptr);
}

void GetResourceState(ScriptContext& context)
{
	auto resource = ResourceManager::GetCurrent(true)->GetResource(context.CheckArgument<const char*>(0), true);
	context.SetResult(resource.GetRef() ? StateText(static_cast<int32_t>(resource->GetState())) : "missing");
}

void IsAceAllowed(ScriptContext& context)
{
	context.SetResult(seGetCurrentContext()->CheckPrivilege(se::Object{context.CheckArgument<const char*>(0)}));
}

void IsPrincipalAceAllowed(ScriptContext& context)
{
	se::ScopedPrincipalReset reset;
	se::ScopedPrincipal principal(se::Principal{context.CheckArgument<const char*>(0)});
	context.SetResult(seGetCurrentContext()->CheckPrivilege(se::Object{context.CheckArgument<const char*>(1)}));
}

constexpr std::pair<const char*, void (*)(ScriptContext&)> kNatives[] = {
	{"GET_CURRENT_RESOURCE_NAME", &GetCurrentResourceName},
	{"GET_INVOKING_RESOURCE", &GetInvokingResource},
	{"IS_BRINDLE_VERSION", &IsBrindleVersion},
	{"EXECUTE_COMMAND", &scripting::ExecuteCommand},
	{"REGISTER_COMMAND", &scripting::RegisterCommand},
	{"GET_REGISTERED_COMMANDS", &scripting::GetRegisteredCommands},
	{"GET_INSTANCE_ID", &GetInstanceId},
	{"GET_NUM_RESOURCES", &GetNumResources},
	{"GET_RESOURCE_BY_FIND_INDEX", &GetResourceByFindIndex},
	{"GET_RESOURCE_STATE", &GetResourceState},
	{"IS_ACE_ALLOWED", &IsAceAllowed},
	{"IS_PRINCIPAL_ACE_ALLOWED", &IsPrincipalAceAllowed},
	{"GET_STATE_BAG_VALUE", &scripting::GetStateBagValue},
	{"SET_STATE_BAG_VALUE", &scripting::SetStateBagValue},
	{"ADD_STATE_BAG_CHANGE_HANDLER", &scripting::AddStateBagChangeHandler},
	{"REMOVE_STATE_BAG_CHANGE_HANDLER", &scripting::RemoveStateBagChangeHandler},
	{"STATE_BAG_HAS_KEY", &scripting::StateBagHasKey},
	{"GET_STATE_BAG_KEYS", &scripting::GetStateBagKeys},
};
}

static InitFunction initFunction([] {
	for (const auto& [name, handler] : kNatives)
	{
		ScriptEngine::RegisterNativeHandler(name, handler);
	}
});
}
