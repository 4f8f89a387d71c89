/*
 * Keeps the process-wide map, built on first use; a token counts only once its handle is set.
 */
#include "stateengine/src/intake/RequestedCreations.h"

namespace ky
{
RequestedCreationMap& GetRequestedCreations()
{
	static RequestedCreationMap map;
	return map;
}

bool IsRequestedCreation(uint32_t token)
{
	std::shared_ptr<RequestedCreation> creation = GetRequestedCreations().Find(token);
	return creation && creation->handle.load() != nullptr;
}
}
