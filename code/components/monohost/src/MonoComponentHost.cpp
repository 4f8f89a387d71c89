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

// The glue's generic instance answers OMComponent with the managed core's
// factory, since the classes live there rather than in this library.
MonoObjectModel g_objectModel;
const bool g_objectModelInstalled = (om::UseObjectModel(&g_objectModel), true);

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
