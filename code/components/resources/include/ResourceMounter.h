#pragma once

// A loader for resource URIs of one or more schemes. By contract a mounter
// creates the resource through the manager's CreateResource (passing
// itself), loads it and completes its task with it. A mounter that fails
// completes with an error; it never leaves its task unfinished.

#include "KyExport.h"
#include "Registry.h"
#include "Resource.h"
#include "fwRefCountable.h"

#include <pplx/pplxtasks.h>

#include <expected>
#include <string>

namespace ky
{
struct ResourceManagerError
{
	std::string message;
};

using ResourceResult = std::expected<fwRefContainer<Resource>, ResourceManagerError>;

class KY_EXPORT ResourceMounter : public fwRefCountable
{
public:
	virtual bool HandlesScheme(const std::string& scheme) = 0;

	// An empty reference means the load failed.
	virtual pplx::task<fwRefContainer<Resource>> LoadResource(const std::string& uri) = 0;

	// Unless overridden: LoadResource, with an empty reference turned into
	// "Null resource return value." and an exception into its message.
	virtual pplx::task<ResourceResult> LoadResourceWithError(const std::string& uri);
};
}

DECLARE_INSTANCE_TYPE(ky::ResourceMounter)
