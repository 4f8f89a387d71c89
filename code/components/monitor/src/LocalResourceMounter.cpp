/*
 * Turns a folder URI into a created and loaded resource before LoadResource returns, so its task
 * is already complete; a failure at any step gives an empty reference.
 */
#include "LocalResourceMounter.h"

#include "ResourceFolderUri.h"

namespace ky
{
pplx::task<fwRefContainer<Resource>> LocalResourceMounter::LoadResource(const std::string& uri)
{
	return pplx::task_from_result(Load(uri));
}

fwRefContainer<Resource> LocalResourceMounter::Load(const std::string& uri)
{
	auto location = ParseResourceFolderUri(uri);
	if (!location)
	{
		return {};
	}
	auto resource = m_manager->CreateResource(location->name, this);
	if (!resource)
	{
		return {};
	}
	if (!resource->LoadFrom(location->path))
	{
		m_manager->RemoveResource(resource);
		return {};
	}
	return resource;
}
}
