#include "ResourceCallbackComponent.h"

#include "CallbackScriptRuntime.h"
#include "InitFunction.h"
#include "ResourceManager.h"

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

static InitFunction initFunction([] {
	ResourceManager::OnInitializeInstance.Connect([](ResourceManager* manager) {
		auto runtime = MakeNew<CallbackScriptRuntime, IScriptRuntime>();
		manager->SetComponent(fwRefContainer<ResourceCallbackComponent>(new ResourceCallbackComponent(manager, runtime)));
		return true;
	});
});
}
