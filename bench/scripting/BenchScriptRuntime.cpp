// The lightest runtime that still goes through the whole script interface:
// a *.bench file registers its resource for the events named on its lines,
// events are accepted and counted, and every function reference answers
// its own arguments. What the benchmarks measure is then the host's part.

#include "MemoryScriptBuffer.h"
#include "NativeHash.h"
#include "ScriptInterfaces.h"

#include <atomic>
#include <sstream>
#include <string>

namespace
{
constexpr guid_t CLSID_BenchScriptRuntime = om::GuidLiteral("8b0c6e2a-41d7-4f0e-b7c2-5a9d3e1f6b01");

std::atomic<int32_t> g_nextInstanceId{1};

class BenchScriptRuntime
	: public ky::OMClass<BenchScriptRuntime, IScriptRuntime, IScriptFileHandlingRuntime, IScriptEventRuntime,
	                     IScriptRefRuntime>
{
public:
	// Instance IDs come from a process-wide atomic counter, so the first runtime gets 1 and the
	// next 2, even when two are constructed at once.
	BenchScriptRuntime() : m_instanceId(g_nextInstanceId.fetch_add(1))
	{
		ky::MakeInterface(&m_handler, CLSID_ScriptRuntimeHandler);
	}

	result_t Create(IScriptHost* host) override
	{
		// The host is held from here until Destroy resets it. LoadFile calls through it, so Create
		// has to come first.
		m_host = host;
		return KY_S_OK;
	}

	result_t Destroy() override
	{
		m_host.reset();
		return KY_S_OK;
	}

	void* GetParentObject() override { return m_parent; }
	void SetParentObject(void* parent) override { m_parent = parent; }
	int32_t GetInstanceId() override { return m_instanceId; }

	int32_t HandlesFile(char* fileName, IScriptHostWithResourceData*) override
	{
		// The size test runs first because size() - 6 would wrap around for shorter names. It also
		// refuses a file called just ".bench", while "main.bench" has 10 characters and is
		// compared from position 4.
		std::string name = fileName;
		return name.size() > 6 && name.compare(name.size() - 6, 6, ".bench") == 0;
	}

	result_t LoadFile(char* fileName) override
	{
		ky::OMPtr<kyIStream> stream;
		if (KY_FAILED(m_host->OpenHostFile(fileName, stream.GetAddressOf())))
		{
			return KY_E_FILE_NOT_FOUND;
		}
		uint64_t length = 0;
		stream->GetLength(&length);
		std::string text(length, '\0');
		stream->Read(text.data(), static_cast<uint32_t>(length), nullptr);

		// The push must be matched by the pop below, so that the natives invoked in between run
		// with this runtime on the handler's stack.
		m_handler->PushRuntime(this);
		std::istringstream lines(text);
		std::string eventName;
		// Extraction splits on any whitespace, so "tick\n" yields one name. An empty file
		// registers nothing and still succeeds.
		while (lines >> eventName)
		{
			ky::NativeCallContext call{};
			const char* pointer = eventName.c_str();
			// The slot receives the bytes of the pointer, not the text. The pointer leads into
			// eventName, which the next extraction overwrites, so it holds only for this one call.
			std::memcpy(&call.slots[0], &pointer, sizeof(pointer));
			call.numArguments = 1;
			call.nativeIdentifier = ky::HashNativeName("REGISTER_RESOURCE_AS_EVENT_HANDLER");
			m_host->InvokeNative(call);
		}
		m_handler->PopRuntime(this);
		return KY_S_OK;
	}

	result_t TriggerEvent(char*, char*, uint32_t, char*) override
	{
		m_handler->PushRuntime(this);
		++m_events;
		m_handler->PopRuntime(this);
		return KY_S_OK;
	}

	// The index is ignored, so any reference number gets its arguments back. Detach gives up
	// ownership of the new buffer, leaving the caller to release it.
	result_t CallRef(int32_t, char* args, uint32_t size, IScriptBuffer** retval) override
	{
		m_handler->PushRuntime(this);
		*retval = ky::MakeMemoryScriptBuffer(args, size).Detach();
		m_handler->PopRuntime(this);
		return KY_S_OK;
	}

	// A duplicate is the same index with no count kept, which is why RemoveRef has nothing to
	// undo.
	result_t DuplicateRef(int32_t refIdx, int32_t* newRefIdx) override
	{
		*newRefIdx = refIdx;
		return KY_S_OK;
	}

	result_t RemoveRef(int32_t) override { return KY_S_OK; }

private:
	int32_t m_instanceId;
	void* m_parent = nullptr;
	uint64_t m_events = 0;
	ky::OMPtr<IScriptHost> m_host;
	ky::OMPtr<IScriptRuntimeHandler> m_handler;
};
}

KY_REGISTER_CLASS(BenchScriptRuntime, CLSID_BenchScriptRuntime);
KY_REGISTER_IMPLEMENTS(IScriptFileHandlingRuntime, CLSID_BenchScriptRuntime);
