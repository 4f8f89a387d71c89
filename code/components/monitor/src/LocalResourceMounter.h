#pragma once

// The monitor's mounter for "file" URIs of single resource folders (the
// folder in the path, the name in the fragment). All its work is done on
// the calling thread; a resource whose manifest fails is printed by the
// resource itself and removed again, so its name stays free.

#include "ResourceManager.h"
#include "ResourceMounter.h"

namespace ky
{
class LocalResourceMounter : public ResourceMounter
{
public:
	// Not owned: the manager holds this mounter.
	explicit LocalResourceMounter(ResourceManager* manager) : m_manager(manager) {}

	bool HandlesScheme(const std::string& scheme) override { return scheme == "file"; }

	pplx::task<fwRefContainer<Resource>> LoadResource(const std::string& uri) override;

private:
	fwRefContainer<Resource> Load(const std::string& uri);

	ResourceManager* m_manager;
};
}
