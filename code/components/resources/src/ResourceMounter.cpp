#include "ResourceMounter.h"

#include "TaskErrors.h"

namespace ky
{
pplx::task<ResourceResult> ResourceMounter::LoadResourceWithError(const std::string& uri)
{
	return LoadResource(uri).then([](pplx::task<fwRefContainer<Resource>> task) -> ResourceResult {
		ResourceResult result = TakeTaskResult<fwRefContainer<Resource>>(task);
		if (result && !*result)
		{
			return std::unexpected(ResourceManagerError{"Null resource return value."});
		}
		return result;
	});
}
}
