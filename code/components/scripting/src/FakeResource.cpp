/*
 * Supplies one inert Resource object, so that code asking a native callback's runtime for its
 * parent gets a name and a state.
 */
#include "FakeResource.h"

#include "FunctionReference.h"

namespace ky
{
namespace
{
class FakeResource final : public Resource
{
public:
	const std::string& GetName() override { return m_name; }
	const std::string& GetIdentifier() override { return m_identifier; }
	const std::string& GetPath() override { return m_path; }
	ResourceState GetState() override { return ResourceState::Started; }
	bool LoadFrom(const std::string&, std::string*) override { return false; }
	bool Start() override { return false; }
	bool Stop() override { return false; }
	void Tick(const std::function<void()>&) override {}
	// Callers that reach this resource as the current one get no manager from it;
	// RegisterResourceAsEventHandler returns early on that.
	ResourceManager* GetManager() override { return nullptr; }

private:
	std::string m_name = kInternalReferenceResource;
	std::string m_identifier;
	std::string m_path = "memory:";
};
}

Resource* GetFakeResource()
{
	static Resource* resource = [] {
		auto* fake = new FakeResource();
		// This reference is never given back, so balanced AddRef and Release calls elsewhere
		// cannot destroy the object.
		fake->AddRef();
		return fake;
	}();
	return resource;
}
}
