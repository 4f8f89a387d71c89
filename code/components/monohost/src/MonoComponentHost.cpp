// The component: Mono's start-up at initialisation, the thread-attach tick
// handler of every resource manager, and the object factory that the
// managed core answers.

#include "ManagedCore.h"

#include "Component.h"
#include "InitFunction.h"
#include "ResourceManager.h"

#include <climits>

namespace ky::mono
{
namespace
{
class MonoObjectModel final : public OMComponent
{
public:
	result_t CreateObjectInstance(const guid_t& classId, const guid_t& interfaceId, void** outObject) override
	{
		return CreateThroughManagedCore(classId, interfaceId, outObject);
	}

	std::vector<guid_t> GetImplementedClasses(const guid_t& interfaceId) override
	{
		return ClassesFromManagedCore(interfaceId);
	}
};

// The generic instance, whose object factory is the managed core's.
class MonoComponentInstance final : public Component
{
public:
	bool Initialize() override
	{
		InitFunctionBase::RunAll();
		return true;
	}

	void SetCommandLine(int, char**) override {}
	bool SetUserData(const std::string&) override { return true; }
	bool Shutdown() override { return true; }
	bool DoGameLoad(void*) override { return true; }
	bool IsA(uint32_t typeHash) override { return As(typeHash) != nullptr; }

	void* As(uint32_t typeHash) override
	{
		if (typeHash == HashRageString(ComponentInterfaceName<OMComponent>::value))
		{
			return static_cast<OMComponent*>(&m_objectModel);
		}
		return nullptr;
	}

private:
	MonoObjectModel m_objectModel;
};

InitFunction g_initFunction([] {
	ResourceManager::OnInitializeInstance.Connect(
		[](ResourceManager* manager) {
			manager->OnTick.Connect(
				[] {
					MonoEnsureThreadAttached();
					return true;
				},
				INT_MIN);
			return true;
		},
		0);
	InitializeHost();
});
}
}

extern "C" KY_EXPORT Component* CreateComponent()
{
	return new ky::mono::MonoComponentInstance();
}
