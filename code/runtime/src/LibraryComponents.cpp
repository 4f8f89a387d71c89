#include "LibraryComponents.h"

#include "ElfManifest.h"
#include "Utils.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

DllGameComponent::DllGameComponent(std::string fileName) : m_fileName(std::move(fileName))
{
	auto manifest = ReadElfSection(GetExecutableDirectory() + m_fileName, ".kycomponent");
	if (!manifest)
	{
		if (!manifest.error().empty())
		{
			int code = errno;
			FatalErrorAt("DllGameComponent.Win32", 200, "Could not load component manifest %s - Windows error code %d. %s",
			             m_fileName, code, manifest.error());
		}
		FatalErrorAt("DllGameComponent.Win32", 230, "Component manifest mismatch in component %s.%s", m_fileName, "");
	}
	m_manifest.Parse(manifest->data(), manifest->size());
}

const rapidjson::Value& DllGameComponent::Member(const char* name)
{
	KY_ASSERT(m_manifest.IsObject());
	auto it = m_manifest.FindMember(name);
	KY_ASSERT(it != m_manifest.MemberEnd());
	return it->value;
}

Component* DllGameComponent::CreateComponent()
{
	std::string path = GetExecutableDirectory() + m_fileName;
	void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (!library)
	{
		int code = errno;
		const char* diagnostic = dlerror();
		std::string additional = diagnostic ? fmt::sprintf("\n\nAdditional information:\n%s", diagnostic) : "";
		FatalErrorAt("DllGameComponent.Win32", 156, "Could not load component %s - Windows error code %d. %s%s", m_fileName,
		             code, std::strerror(code), additional);
	}

	using CreateFunction = Component* (*)();
	auto create = reinterpret_cast<CreateFunction>(dlsym(library, "CreateComponent"));
	if (!create)
	{
		FatalErrorAt("DllGameComponent.Win32", 172, "Could not find entry point CreateComponent in component %s.%s",
		             m_fileName, "");
	}
	return create();
}

std::string DllGameComponent::GetName()
{
	const auto& name = Member("name");
	KY_ASSERT(name.IsString());
	return name.GetString();
}

std::vector<ComponentId> DllGameComponent::GetProvides()
{
	const auto& version = Member("version");
	KY_ASSERT(version.IsString());
	std::vector<ComponentId> provides{ComponentId::Parse(fmt::sprintf("%s[%s]", GetName(), version.GetString()))};

	const auto& list = Member("provides");
	KY_ASSERT(list.IsArray());
	for (const auto& entry : list.GetArray())
	{
		KY_ASSERT(entry.IsString());
		provides.push_back(ComponentId::Parse(entry.GetString()));
	}
	return provides;
}

std::vector<ComponentId> DllGameComponent::GetDependencies()
{
	std::vector<ComponentId> dependencies;
	const auto& list = Member("dependencies");
	KY_ASSERT(list.IsArray());
	for (const auto& entry : list.GetArray())
	{
		KY_ASSERT(entry.IsString());
		dependencies.push_back(ComponentId::Parse(entry.GetString()));
	}
	return dependencies;
}

bool DllGameComponent::ShouldAutoInstance()
{
	if (std::getenv("Halvard_ToolMode"))
	{
		return false;
	}
	KY_ASSERT(m_manifest.IsObject());
	auto it = m_manifest.FindMember("shouldAutoInstance");
	if (it == m_manifest.MemberEnd())
	{
		return true;
	}
	KY_ASSERT(it->value.IsBool());
	return it->value.GetBool();
}

namespace
{
class KyComponentInstance final : public Component
{
public:
	bool Initialize() override { return true; }
	void SetCommandLine(int, char**) override {}
	bool SetUserData(const std::string&) override { return true; }
	bool Shutdown() override { return true; }
	bool DoGameLoad(void*) override { return true; }
	bool IsA(uint32_t) override { return false; }
	void* As(uint32_t) override { return nullptr; }
};
}

Component* KyGameComponent::CreateComponent()
{
	return new KyComponentInstance();
}

std::vector<ComponentId> KyGameComponent::GetProvides()
{
	return {ComponentId::Parse("game:der_oz[1.0.7.0]"), ComponentId::Parse("ky[2]"), ComponentId::Parse("platform:windows")};
}
