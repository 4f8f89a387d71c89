#include "ResourceCallbackComponent.h"

#include "CallbackScriptRuntime.h"
#include "FunctionReference.h"
#include "InitFunction.h"
#include "ResourceManager.h"

#include <charconv>

namespace ky
{
ResourceCallbackComponent::ResourceCallbackComponent(ResourceManager* owner, OMPtr<IScriptRuntime> runtime)
	: m_owner(owner), m_runtime(std::move(runtime))
{
}

ResourceCallbackComponent::~ResourceCallbackComponent() = default;

std::string ResourceCallbackComponent::CreateCallback(NativeCallback callback)
{
	return static_cast<CallbackScriptRuntime*>(m_runtime.GetRef())->CreateCallback(std::move(callback));
}

void ResourceCallbackComponent::ReleaseCallback(const std::string& reference)
{
	// Only the references this component made: "_kez_internal:0:N".
	const std::string prefix = std::string(kInternalReferenceResource) + ":0:";
	if (!reference.starts_with(prefix))
	{
		return;
	}
	int32_t index = 0;
	const char* last = reference.data() + reference.size();
	auto [end, error] = std::from_chars(reference.data() + prefix.size(), last, index);
	if (error != std::errc() || end != last)
	{
		return;
	}
	static_cast<CallbackScriptRuntime*>(m_runtime.GetRef())->Release(index);
}

static InitFunction initFunction([] {
	ResourceManager::OnInitializeInstance.Connect([](ResourceManager* manager) {
		auto runtime = MakeNew<CallbackScriptRuntime, IScriptRuntime>();
		manager->SetComponent(fwRefContainer<ResourceCallbackComponent>(new ResourceCallbackComponent(manager, runtime)));
		return true;
	});
});
}
