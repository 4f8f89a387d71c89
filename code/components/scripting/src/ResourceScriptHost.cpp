#include "ResourceScriptHost.h"

#include "BookmarkScheduler.h"
#include "CallbackScriptRuntime.h"
#include "ArgumentKinds.h"
#include "FunctionReference.h"
#include "KnownNativeNames.h"
#include "Resource.h"
#include "ResourceManager.h"
#include "ResourceScriptingComponent.h"
#include "ScriptEngine.h"
#include "ScriptRuntimeHandler.h"
#include "StreamWrapper.h"
#include "Tracing.h"
#include "Utils.h"
#include "VFSManager.h"

#include <cstdlib>
#include <cstring>

namespace ky
{
KY_REGISTER_IMPLEMENTS(IScriptHost, CLSID_ResourceScriptHost);

result_t ResourceScriptHost::InvokeNative(NativeCallContext& context)
{
	// The record of what the runtime put in the slots is the natives' for
	// this call alone.
	NativeCallArguments arguments(context.slots, context.nativeIdentifier);

	// The table's own handler: natives are registered before scripts run and
	// their slots never move, so there is no copy per call.
	NativeHandler* handler = ScriptEngine::GetNativeHandlerPtr(context.nativeIdentifier);
	if (!handler)
	{
		std::string_view name = KnownNativeName(context.nativeIdentifier);
		if (name.empty())
		{
			trace("WARNING: NON-EXISTENT NATIVE %016llx\n", static_cast<unsigned long long>(context.nativeIdentifier));
		}
		else
		{
			trace("WARNING: NON-EXISTENT NATIVE %s (%016llx): this server does not have it\n", name,
			      static_cast<unsigned long long>(context.nativeIdentifier));
		}
		return KY_S_OK;
	}

	ScriptContext scriptContext(context.slots, context.numArguments);
	try
	{
		(*handler)(scriptContext);
	}
	catch (const std::exception& error)
	{
		trace("%s: execution failed: %s\n", "InvokeNative", error.what());
		m_lastError = error.what();
		return KY_E_INVALIDARG;
	}
	catch (...)
	{
		// Nothing thrown may cross into a runtime's own code.
		trace("%s: execution failed: %s\n", "InvokeNative", "unknown exception");
		m_lastError = "unknown exception";
		return KY_E_INVALIDARG;
	}
	context.numResults = 1;
	return KY_S_OK;
}

result_t ResourceScriptHost::OpenPath(const std::string& path, kyIStream** stream)
{
	auto opened = vfs::OpenRead(path);
	if (!opened)
	{
		return KY_E_FILE_NOT_FOUND;
	}
	*stream = MakeNew<StreamWrapper, kyIStream>(std::move(opened)).Detach();
	return KY_S_OK;
}

namespace
{
// A ".." segment would walk out of the resource's folder.
bool LeavesResourceFolder(std::string_view name)
{
	size_t start = 0;
	while (start <= name.size())
	{
		size_t end = name.find_first_of("/\\", start);
		if (end == std::string_view::npos)
		{
			end = name.size();
		}
		if (name.substr(start, end - start) == "..")
		{
			return true;
		}
		start = end + 1;
	}
	return false;
}
}

result_t ResourceScriptHost::OpenHostFile(char* fileName, kyIStream** stream)
{
	std::string name = fileName ? fileName : "";
	if (LeavesResourceFolder(name))
	{
		return KY_E_FILE_NOT_FOUND;
	}
	std::string path = m_resource->GetPath() + "/" + name;

	// "@other/file" names a file of another resource.
	size_t slash = name.find('/');
	if (name.size() >= 2 && name[0] == '@' && slash != std::string::npos)
	{
		std::string otherName = name.substr(1, slash - 1);
		ResourceManager* manager = ResourceManager::GetCurrent(true);
		auto other = manager ? manager->GetResource(otherName, true) : fwRefContainer<Resource>();
		if (!other)
		{
			return KY_E_FILE_NOT_FOUND;
		}
		path = other->GetPath() + "/" + name.substr(slash + 1);
	}

	auto scripting = m_resource->GetComponent<ResourceScriptingComponent>();
	scripting->OnOpenScript(path, "@" + m_resource->GetName() + "/" + name);
	return OpenPath(path, stream);
}

result_t ResourceScriptHost::OpenSystemFile(char* fileName, kyIStream** stream)
{
	std::string path = fileName ? fileName : "";
	// The hooks see the path, but may not redirect a system file.
	std::string hookPath = path;
	auto scripting = m_resource->GetComponent<ResourceScriptingComponent>();
	scripting->OnOpenScript(hookPath, path);
	return OpenPath(path, stream);
}

result_t ResourceScriptHost::CanonicalizeRef(int32_t refIdx, int32_t instanceId, char** refString)
{
	std::string text = fmt::sprintf("%s:%d:%d", m_resource->GetName(), instanceId, refIdx);
	*refString = static_cast<char*>(std::malloc(text.size() + 1));
	std::memcpy(*refString, text.c_str(), text.size() + 1);
	return KY_S_OK;
}

result_t ResourceScriptHost::ScriptTrace(char* message)
{
	if (!StructuredTraceEnabled())
	{
		return KY_S_OK;
	}
	try
	{
		StructuredTraceReal("scripting", "ScriptTrace", ErrorSourceName(__FILE__), __LINE__,
		                    nlohmann::json::object({{"type", "script_log"},
		                                            {"resource", m_resource->GetName()},
		                                            {"text", message ? message : ""}}));
	}
	catch (const std::exception&)
	{
	}
	return KY_S_OK;
}

result_t ResourceScriptHost::SubmitBoundaryStart(char* boundaryData, int32_t boundarySize)
{
	if (RuntimeBoundary* boundary = scripting::GetInnermostBoundary())
	{
		boundary->start = (boundaryData && boundarySize > 0) ? std::string(boundaryData, boundarySize) : std::string();
	}
	return KY_S_OK;
}

result_t ResourceScriptHost::SubmitBoundaryEnd(char* boundaryData, int32_t boundarySize)
{
	if (RuntimeBoundary* boundary = scripting::GetInnermostBoundary())
	{
		if (!boundaryData)
		{
			boundary->end.reset();
		}
		else
		{
			boundary->end = std::string(boundaryData, boundarySize > 0 ? boundarySize : 0);
		}
	}
	return KY_S_OK;
}

result_t ResourceScriptHost::GetLastErrorText(char** errorString)
{
	*errorString = const_cast<char*>(m_lastError.c_str());
	return KY_S_OK;
}

result_t ResourceScriptHost::InvokeFunctionReference(char* refId, char* argsSerialized, uint32_t argsSize,
                                                 IScriptBuffer** retval)
{
	try
	{
		auto resolved = ResolveFunctionReference(refId ? refId : "");
		if (!resolved.runtime)
		{
			m_lastError = "no function of that reference";
			return KY_E_INVALIDARG;
		}
		result_t called = resolved.runtime->CallRef(resolved.index, argsSerialized, argsSize, retval);
		if (KY_FAILED(called))
		{
			// A native callback says why; other runtimes print their own errors.
			OMPtr<IScriptRuntime> runtime;
			resolved.runtime.As(&runtime);
			bool native = runtime && runtime->GetInstanceId() == kCallbackRuntimeInstanceId;
			m_lastError = native && !CallbackScriptRuntime::LastFailure().empty() ? CallbackScriptRuntime::LastFailure()
			                                                                      : "the function failed";
		}
		return called;
	}
	catch (const std::runtime_error&)
	{
		// No current resource manager: the reference cannot name anything.
		m_lastError = "no current resource manager";
		return KY_E_INVALIDARG;
	}
}

result_t ResourceScriptHost::GetResourceName(char** resourceName)
{
	return m_metaData.GetResourceName(resourceName);
}

result_t ResourceScriptHost::GetNumResourceMetaData(char* fieldName, int32_t* numFields)
{
	return m_metaData.GetNumResourceMetaData(fieldName, numFields);
}

result_t ResourceScriptHost::GetResourceMetaData(char* fieldName, int32_t fieldIndex, char** fieldValue)
{
	return m_metaData.GetResourceMetaData(fieldName, fieldIndex, fieldValue);
}

result_t ResourceScriptHost::IsManifestVersionBetween(const guid_t& lowerBound, const guid_t& upperBound, bool* result)
{
	return m_metaData.IsManifestVersionBetween(lowerBound, upperBound, result);
}

result_t ResourceScriptHost::IsManifestVersionV2Between(char* lowerBound, char* upperBound, bool* result)
{
	return m_metaData.IsManifestVersionV2Between(lowerBound, upperBound, result);
}

result_t ResourceScriptHost::ScheduleBookmark(IScriptTickRuntimeWithBookmarks* scriptRuntime, uint64_t bookmark,
                                          int64_t deadline)
{
	return BookmarkScheduler::Get().ScheduleBookmark(m_resource, scriptRuntime, bookmark, deadline);
}

result_t ResourceScriptHost::RemoveBookmarks(IScriptTickRuntimeWithBookmarks* scriptRuntime)
{
	return BookmarkScheduler::Get().RemoveBookmarks(scriptRuntime);
}

result_t ResourceScriptHost::CreateBookmarks(IScriptTickRuntimeWithBookmarks* scriptRuntime)
{
	return BookmarkScheduler::Get().CreateBookmarks(scriptRuntime);
}
}
