// Gives every new resource its metadata store, read by the Lua manifest
// loader.

#include "LuaMetaDataLoader.h"

#include "InitFunction.h"
#include "Resource.h"

namespace
{
InitFunction attachLoader([] {
	ky::Resource::OnInitializeInstance.Connect(
	    [](ky::Resource* resource) {
		    fwRefContainer<ky::ResourceMetaDataComponent> metaData(new ky::ResourceMetaDataComponent(resource));
		    metaData->SetMetaDataLoader(fwRefContainer<ky::ResourceMetaDataLoader>(new ky::LuaMetaDataLoader()));
		    resource->SetComponent(metaData);
		    return true;
	    },
	    0);
});
}
