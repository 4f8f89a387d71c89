#pragma once

// The two kinds of component descriptor: a plug-in library with an embedded
// manifest, and the runtime's built-in component "ky".

#include "Component.h"

#include "RapidJson.h"

#include <string>

class DllGameComponent final : public ComponentData
{
public:
	// Reads the manifest at once; a library without one is fatal.
	explicit DllGameComponent(std::string fileName);

	Component* CreateComponent() override;
	std::string GetName() override;
	std::vector<ComponentId> GetProvides() override;
	std::vector<ComponentId> GetDependencies() override;
	bool ShouldAutoInstance() override;

private:
	const rapidjson::Value& Member(const char* name);

	std::string m_fileName;
	rapidjson::Document m_manifest;
};

class KyGameComponent final : public ComponentData
{
public:
	Component* CreateComponent() override;
	std::string GetName() override { return "ky"; }
	std::vector<ComponentId> GetProvides() override;
	std::vector<ComponentId> GetDependencies() override { return {}; }
	bool ShouldAutoInstance() override { return false; }
};
