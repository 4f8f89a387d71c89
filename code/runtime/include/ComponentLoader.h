#pragma once

// The process-wide loader: reads components.json beside the executable,
// reads every library's embedded manifest without running it, resolves
// dependencies, loads in dependency order and creates the automatic
// instances. Runs on the start-up thread; later walks only read.

#include "Component.h"
#include "KyExport.h"
#include "Registry.h"

#include <functional>
#include <map>
#include <string>

class KY_EXPORT ComponentLoader : public fwRefCountable
{
public:
	static ComponentLoader* GetInstance();

	void Initialize();

	fwRefContainer<ComponentData> LoadComponent(const std::string& name);

	void ForAllComponents(const std::function<void(const fwRefContainer<ComponentData>&)>& callback);

	void DoGameLoad(void* module);

	const std::map<std::string, fwRefContainer<ComponentData>>& GetKnownComponents() const { return m_knownComponents; }

private:
	void AddComponent(const fwRefContainer<ComponentData>& component);

	fwRefContainer<ComponentData> m_rootComponent;
	std::map<std::string, fwRefContainer<ComponentData>> m_knownComponents;
	std::vector<fwRefContainer<ComponentData>> m_loadedComponents;
	bool m_initialized = false;
};

DECLARE_INSTANCE_TYPE(ComponentLoader)
