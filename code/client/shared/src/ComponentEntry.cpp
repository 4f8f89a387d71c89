// The component entry glue every plug-in library compiles in: the
// CreateComponent export and the generic instance, which runs the library's
// own init functions when initialised and answers the optional interfaces
// (LifeCycleComponent, OMComponent) the library asked for.

#include "Component.h"
#include "InitFunction.h"
#include "LifeCycle.h"
#include "om/OMComponent.h"

#include <utility>

namespace
{
bool g_lifeCycleEnabled;
OMComponent* g_replacedObjectModel;

struct FactoryEntry
{
	guid_t classId;
	om::FactoryFunction create;
};

struct ImplementsEntry
{
	guid_t interfaceId;
	guid_t classId;
};

std::vector<FactoryEntry>& Factories()
{
	static std::vector<FactoryEntry> entries;
	return entries;
}

std::vector<ImplementsEntry>& Implementations()
{
	static std::vector<ImplementsEntry> entries;
	return entries;
}

class LibraryLifeCycle final : public LifeCycleComponent
{
public:
	void PreInitGame() override { lifecycle::OnPreInitGame()(); }
	void HandleAbnormalTermination() override {}
	void OnAbnormalTermination(void* context) override { lifecycle::OnAbnormalTermination()(context); }
};

class LibraryObjectModel final : public OMComponent
{
public:
	result_t CreateObjectInstance(const guid_t& classId, const guid_t& interfaceId, void** outObject) override
	{
		// An all-zero class id asks for the class registered under the
		// interface's own id.
		const guid_t& wanted = classId == guid_t{} ? interfaceId : classId;
		for (const auto& entry : Factories())
		{
			if (!(entry.classId == wanted))
			{
				continue;
			}
			kyIBase* object = entry.create();
			object->AddRef();
			result_t result = object->QueryInterface(interfaceId, outObject);
			object->Release();
			if (result != KY_E_NOINTERFACE)
			{
				return result;
			}
		}
		return KY_E_NOINTERFACE;
	}

	std::vector<guid_t> GetImplementedClasses(const guid_t& interfaceId) override
	{
		std::vector<guid_t> classes;
		for (const auto& entry : Implementations())
		{
			if (entry.interfaceId == interfaceId)
			{
				classes.push_back(entry.classId);
			}
		}
		return classes;
	}
};

class ComponentInstance final : public Component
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
		if (g_lifeCycleEnabled && typeHash == ky::HashName(ComponentInterfaceName<LifeCycleComponent>::value, ky::NameCase::FoldAscii))
		{
			return static_cast<LifeCycleComponent*>(&m_lifeCycle);
		}
		if (typeHash == ky::HashName(ComponentInterfaceName<OMComponent>::value, ky::NameCase::FoldAscii))
		{
			if (g_replacedObjectModel)
			{
				return g_replacedObjectModel;
			}
			if (!Factories().empty())
			{
				return static_cast<OMComponent*>(&m_objectModel);
			}
		}
		return nullptr;
	}

private:
	LibraryLifeCycle m_lifeCycle;
	LibraryObjectModel m_objectModel;
};
}

namespace lifecycle
{
fwEvent<>& OnPreInitGame()
{
	static fwEvent<> event;
	return event;
}

fwEvent<void*>& OnAbnormalTermination()
{
	static fwEvent<void*> event;
	return event;
}

void EnableLifeCycleComponent()
{
	g_lifeCycleEnabled = true;
}
}

namespace om
{
void RegisterFactory(const guid_t& classId, FactoryFunction create)
{
	Factories().push_back({classId, create});
}

void RegisterImplements(const guid_t& interfaceId, const guid_t& classId)
{
	Implementations().push_back({interfaceId, classId});
}

void UseObjectModel(OMComponent* model)
{
	g_replacedObjectModel = model;
}
}

// Weak, so a mode component that exports its own class overrides it.
extern "C" KY_EXPORT __attribute__((weak)) Component* CreateComponent()
{
	return new ComponentInstance();
}
