#pragma once

// The component interface, the loader's descriptor of a component, and the
// interfaces reached through Component::IsA/As by type-name hash.

#include "ComponentId.h"
#include "KyExport.h"
#include "fwEvent.h"
#include "fwRefCountable.h"
#include "NameHash.h"

#include <string>
#include <vector>

class KY_EXPORT Component : public fwRefCountable
{
public:
	virtual bool Initialize() = 0;
	virtual void SetCommandLine(int argc, char** argv) = 0;
	virtual bool SetUserData(const std::string& userData) = 0;
	virtual bool Shutdown() = 0;
	virtual bool DoGameLoad(void* module) = 0;
	virtual bool IsA(uint32_t typeHash) = 0;
	virtual void* As(uint32_t typeHash) = 0;
};

// Raised on the library's events; the crash path calls
// OnAbnormalTermination on every component that offers the interface.
class KY_EXPORT LifeCycleComponent
{
public:
	virtual ~LifeCycleComponent() = default;
	virtual void PreInitGame() = 0;
	virtual void HandleAbnormalTermination() = 0;
	virtual void OnAbnormalTermination(void* context) = 0;
};

// Implemented by the mode components (server main, monitor, kit).
class KY_EXPORT RunnableComponent
{
public:
	virtual ~RunnableComponent() = default;
	virtual void Run() = 0;
};

template<typename T>
struct ComponentInterfaceName;

#define DECLARE_COMPONENT_INTERFACE(type)                           \
	template<>                                                      \
	struct ComponentInterfaceName<type>                             \
	{                                                               \
		static constexpr std::string_view value = #type;            \
	};

DECLARE_COMPONENT_INTERFACE(LifeCycleComponent)
DECLARE_COMPONENT_INTERFACE(RunnableComponent)

inline void* QueryComponentInterfaceByName(Component* component, std::string_view name)
{
	uint32_t hash = ky::HashName(name, ky::NameCase::FoldAscii);
	return component->IsA(hash) ? component->As(hash) : nullptr;
}

template<typename T>
T* QueryComponentInterface(Component* component)
{
	return static_cast<T*>(QueryComponentInterfaceByName(component, ComponentInterfaceName<T>::value));
}

class KY_EXPORT ComponentData : public fwRefCountable
{
public:
	virtual Component* CreateComponent() = 0;
	virtual std::string GetName() = 0;
	virtual std::vector<ComponentId> GetProvides() = 0;
	virtual std::vector<ComponentId> GetDependencies() = 0;
	virtual bool ShouldAutoInstance() = 0;

	void AddDependency(const fwRefContainer<ComponentData>& dependency) { m_dependencies.push_back(dependency); }
	const std::vector<fwRefContainer<ComponentData>>& GetDependencyDataList() const { return m_dependencies; }
	const std::vector<fwRefContainer<Component>>& GetInstances() const { return m_instances; }

	bool IsLoaded() const { return m_loaded; }
	void SetLoaded(bool loaded) { m_loaded = loaded; }
	void Load() { m_loaded = true; }

	fwRefContainer<Component> CreateManualInstance();
	fwRefContainer<Component> CreateInstance(const std::string& userData);

private:
	std::vector<fwRefContainer<ComponentData>> m_dependencies;
	std::vector<fwRefContainer<Component>> m_instances;
	bool m_loaded = false;
};
