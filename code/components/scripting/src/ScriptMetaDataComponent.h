#pragma once

// A runtime's view of its resource's manifest: the resource name, the values
// of a key and whether the declared manifest version lies in a range. Every
// call reads the resource's metadata store anew; texts handed out are the
// store's own and stay valid while the metadata is unchanged.

#include "ScriptInterfaces.h"

namespace ky
{
class Resource;

class ScriptMetaDataComponent : public OMClass<ScriptMetaDataComponent, IScriptHostWithResourceData, IScriptHostWithManifest>
{
public:
	explicit ScriptMetaDataComponent(Resource* resource) : m_resource(resource) {}

	result_t GetResourceName(char** resourceName) override;
	result_t GetNumResourceMetaData(char* fieldName, int32_t* numFields) override;
	result_t GetResourceMetaData(char* fieldName, int32_t fieldIndex, char** fieldValue) override;

	result_t IsManifestVersionBetween(const guid_t& lowerBound, const guid_t& upperBound, bool* result) override;
	result_t IsManifestVersionV2Between(char* lowerBound, char* upperBound, bool* result) override;

private:
	// Not referenced: the resource outlives every view of it.
	Resource* m_resource;
};
}
