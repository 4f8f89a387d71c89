#pragma once

// A task that ended in an exception or was cancelled still has to complete
// its caller's task: both become a ResourceManagerError with a text.

#include "ResourceMounter.h"

#include <pplx/pplxtasks.h>

#include <exception>
#include <expected>

namespace ky
{
template<typename T>
std::expected<T, ResourceManagerError> TakeTaskResult(pplx::task<T>& task)
{
	try
	{
		return task.get();
	}
	catch (const pplx::task_canceled&)
	{
		return std::unexpected(ResourceManagerError{"Resource load was cancelled."});
	}
	catch (const std::exception& e)
	{
		return std::unexpected(ResourceManagerError{std::string("Resource load failed: ") + e.what()});
	}
	catch (...)
	{
		return std::unexpected(ResourceManagerError{"Resource load failed."});
	}
}

// Same, for a task whose value already is a result.
inline ResourceResult TakeTaskResult(pplx::task<ResourceResult>& task)
{
	std::expected<ResourceResult, ResourceManagerError> outer = TakeTaskResult<ResourceResult>(task);
	if (!outer)
	{
		return std::unexpected(outer.error());
	}
	return std::move(*outer);
}
}
