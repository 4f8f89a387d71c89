#pragma once

// The host every script runtime of a resource receives in Create: runtimes
// call back into the server through it to invoke natives, open files, make
// and call function references, mark stack boundaries and write trace
// records. It also answers the resource's manifest questions and the
// bookmark calls. One per started resource that has runtimes.
//
// Threads: runtimes call it while they are the current runtime, that is
// while holding the runtime handler's lock; the host takes no lock itself.

#include "ScriptInterfaces.h"
#include "ScriptMetaDataComponent.h"

#include <string>

namespace ky
{
class Resource;

class ResourceScriptHost
	: public OMClass<ResourceScriptHost, IScriptHost, IScriptHostWithResourceData, IScriptHostWithManifest,
	                 IScriptHostWithBookmarks>
{
public:
	explicit ResourceScriptHost(Resource* resource) : m_resource(resource), m_metaData(resource) {}

	result_t InvokeNative(NativeCallContext& context) override;
	result_t OpenSystemFile(char* fileName, kyIStream** stream) override;
	result_t OpenHostFile(char* fileName, kyIStream** stream) override;
	result_t CanonicalizeRef(int32_t refIdx, int32_t instanceId, char** refString) override;
	result_t ScriptTrace(char* message) override;
	result_t SubmitBoundaryStart(char* boundaryData, int32_t boundarySize) override;
	result_t SubmitBoundaryEnd(char* boundaryData, int32_t boundarySize) override;
	result_t GetLastErrorText(char** errorString) override;
	result_t InvokeFunctionReference(char* refId, char* argsSerialized, uint32_t argsSize,
	                                 IScriptBuffer** retval) override;

	result_t GetResourceName(char** resourceName) override;
	result_t GetNumResourceMetaData(char* fieldName, int32_t* numFields) override;
	result_t GetResourceMetaData(char* fieldName, int32_t fieldIndex, char** fieldValue) override;

	result_t IsManifestVersionBetween(const guid_t& lowerBound, const guid_t& upperBound, bool* result) override;
	result_t IsManifestVersionV2Between(char* lowerBound, char* upperBound, bool* result) override;

	result_t ScheduleBookmark(IScriptTickRuntimeWithBookmarks* scriptRuntime, uint64_t bookmark,
	                          int64_t deadline) override;
	result_t RemoveBookmarks(IScriptTickRuntimeWithBookmarks* scriptRuntime) override;
	result_t CreateBookmarks(IScriptTickRuntimeWithBookmarks* scriptRuntime) override;

private:
	result_t OpenPath(const std::string& path, kyIStream** stream);

	// Not referenced: the resource outlives its host's use.
	Resource* m_resource;
	// Embedded, not counted: answers for the host's own metadata slots.
	ScriptMetaDataComponent m_metaData;
	std::string m_lastError;
};
}
