#pragma once

// The script ABI between the script host and the script runtime libraries:
// every interface with its operations in their fixed order, their ids, and
// the class ids the host library offers. Objects are reached only through
// these tables; see om/OMComponent.h for ids, results and ownership.
//
// Strings are zero-terminated UTF-8. Interface pointers returned through out
// parameters carry one reference for the receiver; strings handed out are
// owned by the callee, except the text of CanonicalizeRef, which comes from
// malloc and is freed by the caller with free().

#include "ScriptContext.h"
#include "om/OMComponent.h"

#include <cstdint>

class IScriptHost;
class IScriptHostWithResourceData;
class IScriptBuffer;
class IScriptStackWalkVisitor;
class IScriptTickRuntimeWithBookmarks;
class kyIStream;

class IScriptRuntime : public kyIBase
{
public:
	// Called once, after the parent object is set; the runtime keeps the host.
	virtual result_t Create(IScriptHost* scriptHost) = 0;
	// Tears the runtime down when its resource stops; the object lives on
	// until its last reference goes.
	virtual result_t Destroy() = 0;
	// The owning ky::Resource.
	virtual void* GetParentObject() = 0;
	virtual void SetParentObject(void* parentObject) = 0;
	// Distinct among the runtimes of one resource: the key of the resource's
	// runtime map and the middle field of canonical function references.
	virtual int32_t GetInstanceId() = 0;
};

class IScriptFileHandlingRuntime : public kyIBase
{
public:
	// Non-zero when this runtime loads that script file.
	virtual int32_t HandlesFile(char* scriptFile, IScriptHostWithResourceData* metadata) = 0;
	virtual result_t LoadFile(char* scriptFile) = 0;
};

class IScriptTickRuntime : public kyIBase
{
public:
	virtual result_t Tick() = 0;
};

class IScriptTickRuntimeWithBookmarks : public kyIBase
{
public:
	virtual result_t TickBookmarks(const uint64_t* bookmarks, int32_t numBookmarks) = 0;
};

class IScriptEventRuntime : public kyIBase
{
public:
	// argsSerialized: a msgpack array of size bytes, not zero-terminated.
	virtual result_t TriggerEvent(char* eventName, char* argsSerialized, uint32_t serializedSize, char* sourceId) = 0;
};

class IScriptRefRuntime : public kyIBase
{
public:
	// On success *retval is a referenced buffer holding the msgpack result.
	virtual result_t CallRef(int32_t refIdx, char* argsSerialized, uint32_t argsSize, IScriptBuffer** retval) = 0;
	// *newRefIdx is -1 when the runtime cannot duplicate.
	virtual result_t DuplicateRef(int32_t refIdx, int32_t* newRefIdx) = 0;
	virtual result_t RemoveRef(int32_t refIdx) = 0;
};

class IScriptMemInfoRuntime : public kyIBase
{
public:
	virtual result_t RequestMemoryUsage() = 0;
	virtual result_t GetMemoryUsage(int64_t* memoryUsage) = 0;
};

class IScriptStackWalkingRuntime : public kyIBase
{
public:
	virtual result_t WalkStack(char* boundaryStart, uint32_t boundaryStartLength, char* boundaryEnd,
	                           uint32_t boundaryEndLength, IScriptStackWalkVisitor* visitor) = 0;
};

class IScriptDebugRuntime : public kyIBase
{
public:
	virtual result_t SetDebugEventListener(kyIBase* listener) = 0;
	virtual result_t SetScriptIdentifier(char* fileName, int32_t scriptId) = 0;
};

class IScriptProfiler : public kyIBase
{
public:
	virtual result_t SetupProfiler(void* profiler, int32_t profilerThreadId) = 0;
	virtual result_t ShutdownProfiler() = 0;
};

class IScriptWarningRuntime : public kyIBase
{
public:
	virtual result_t EmitWarning(char* channel, char* message) = 0;
};

class IScriptBuffer : public kyIBase
{
public:
	virtual char* GetBytes() = 0;
	virtual uint32_t GetLength() = 0;
};

class kyIStream : public kyIBase
{
public:
	virtual result_t Read(void* data, uint32_t size, uint32_t* bytesRead) = 0;
	virtual result_t Write(void* data, uint32_t size, uint32_t* bytesWritten) = 0;
	// origin: 0 from the start, 1 from the current position, 2 from the end.
	virtual result_t Seek(int64_t offset, int32_t origin, uint64_t* newPosition) = 0;
	virtual result_t GetLength(uint64_t* length) = 0;
};

class IScriptHost : public kyIBase
{
public:
	virtual result_t InvokeNative(ky::NativeCallContext& context) = 0;
	virtual result_t OpenSystemFile(char* fileName, kyIStream** stream) = 0;
	virtual result_t OpenHostFile(char* fileName, kyIStream** stream) = 0;
	// *refString: "resource:instance:index", from malloc; the caller frees it.
	virtual result_t CanonicalizeRef(int32_t refIdx, int32_t instanceId, char** refString) = 0;
	virtual result_t ScriptTrace(char* message) = 0;
	virtual result_t SubmitBoundaryStart(char* boundaryData, int32_t boundarySize) = 0;
	virtual result_t SubmitBoundaryEnd(char* boundaryData, int32_t boundarySize) = 0;
	virtual result_t GetLastErrorText(char** errorString) = 0;
	virtual result_t InvokeFunctionReference(char* refId, char* argsSerialized, uint32_t argsSize,
	                                         IScriptBuffer** retval) = 0;
};

class IScriptHostWithResourceData : public kyIBase
{
public:
	virtual result_t GetResourceName(char** resourceName) = 0;
	virtual result_t GetNumResourceMetaData(char* fieldName, int32_t* numFields) = 0;
	virtual result_t GetResourceMetaData(char* fieldName, int32_t fieldIndex, char** fieldValue) = 0;
};

class IScriptHostWithManifest : public kyIBase
{
public:
	virtual result_t IsManifestVersionBetween(const guid_t& lowerBound, const guid_t& upperBound, bool* result) = 0;
	virtual result_t IsManifestVersionV2Between(char* lowerBound, char* upperBound, bool* result) = 0;
};

class IScriptHostWithBookmarks : public kyIBase
{
public:
	// deadline: microseconds of the bookmark clock, or -milliseconds from now.
	virtual result_t ScheduleBookmark(IScriptTickRuntimeWithBookmarks* scriptRuntime, uint64_t bookmark,
	                                  int64_t deadline) = 0;
	virtual result_t RemoveBookmarks(IScriptTickRuntimeWithBookmarks* scriptRuntime) = 0;
	virtual result_t CreateBookmarks(IScriptTickRuntimeWithBookmarks* scriptRuntime) = 0;
};

class IScriptRuntimeHandler : public kyIBase
{
public:
	virtual result_t PushRuntime(IScriptRuntime* runtime) = 0;
	virtual result_t GetCurrentRuntime(IScriptRuntime** runtime) = 0;
	virtual result_t PopRuntime(IScriptRuntime* runtime) = 0;
	virtual result_t GetInvokingRuntime(IScriptRuntime** runtime) = 0;
	virtual result_t TryPushRuntime(IScriptRuntime* runtime) = 0;
};

class IScriptStackWalkVisitor : public kyIBase
{
public:
	// One frame: a msgpack map with "name", "file", "sourcefile" and "line".
	virtual result_t SubmitStackFrame(char* frameBlob, uint32_t frameBlobSize) = 0;
};

KY_INTERFACE_ID(IScriptRuntime, "67b28af1-aaf9-4368-8296-f93afc7bde96")
KY_INTERFACE_ID(IScriptFileHandlingRuntime, "567634c6-3bdd-4d0e-af39-7472aed479b7")
KY_INTERFACE_ID(IScriptTickRuntime, "91b203c7-f95a-4902-b463-722d55098366")
KY_INTERFACE_ID(IScriptTickRuntimeWithBookmarks, "195fb3bd-1a64-4ebd-a1cc-8052ed7eb0bd")
KY_INTERFACE_ID(IScriptEventRuntime, "637140db-24e5-46bf-a8bd-08f2dbac519a")
KY_INTERFACE_ID(IScriptRefRuntime, "a2f1b24b-a29f-4121-8162-86901eca8097")
KY_INTERFACE_ID(IScriptMemInfoRuntime, "d98a35cf-d6ee-4b51-a1c3-99b70f4ec1e6")
KY_INTERFACE_ID(IScriptStackWalkingRuntime, "567d2fda-610c-4fa0-ae3e-4f700ae5ce56")
KY_INTERFACE_ID(IScriptDebugRuntime, "7eb9f56a-8ebe-4bb2-b467-a6f6c099597b")
KY_INTERFACE_ID(IScriptProfiler, "782a4496-2ae3-4c70-b54a-fad8fd8aeefd")
KY_INTERFACE_ID(IScriptWarningRuntime, "d72be411-5152-4474-917c-5361ac051181")
KY_INTERFACE_ID(IScriptBuffer, "ad1b9d69-b984-4d30-8d33-bb1e6cf9e1ba")
KY_INTERFACE_ID(kyIStream, "82ec2441-dbb4-4512-81e9-3a98ce9ffcab")
KY_INTERFACE_ID(IScriptHost, "8ffdc384-4767-4ea2-a935-3bfcad1db7bf")
KY_INTERFACE_ID(IScriptHostWithResourceData, "9568df2d-27c8-4b9e-b29d-48272c317084")
KY_INTERFACE_ID(IScriptHostWithManifest, "5e212027-3aad-46d1-97e0-b8bc5ef89e18")
KY_INTERFACE_ID(IScriptHostWithBookmarks, "2a7e092d-6ce9-4b9d-ac4f-8da818bd0da4")
KY_INTERFACE_ID(IScriptRuntimeHandler, "4720a986-eaa6-4ecc-a31f-2ce2bbf569f7")
KY_INTERFACE_ID(IScriptStackWalkVisitor, "182caaf3-e33d-474b-a6af-33d59ff0e9ed")

// Created through the object factory by runtimes of any library.
constexpr guid_t CLSID_ScriptRuntimeHandler = om::GuidLiteral("c41e7194-7556-4c02-ba45-a9c84d18ad43");
// Listed for enumeration only: the host is made directly for each resource,
// so creating this class id through the factory fails.
constexpr guid_t CLSID_ResourceScriptHost = om::GuidLiteral("441ca62c-7a70-4349-8a97-2bcbf7eaa61f");
