/*
 * Hashes the calling resource's name; without a calling resource the result is 0xFFFFFFFF.
 */
#include "CallingResourceHash.h"

#include "scripting/CallingResource.h"
#include "Hashing.h"
#include "Resource.h"

namespace ky
{
uint32_t CallingResourceHash()
{
	Resource* resource = CallingResource();
	return resource ? HashRageString(resource->GetName()) : 0xFFFFFFFF;
}
}
