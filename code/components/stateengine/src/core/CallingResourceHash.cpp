/*
 * Hashes the calling resource's name with ASCII case folded, so names differing only in case
 * agree.
 */
#include "stateengine/src/core/CallingResourceHash.h"

#include "scripting/CallingResource.h"
#include "NameHash.h"
#include "Resource.h"

namespace ky
{
uint32_t CallingResourceHash()
{
	Resource* resource = CallingResource();
	return resource ? HashName(resource->GetName(), NameCase::FoldAscii) : 0xFFFFFFFF;
}
}
