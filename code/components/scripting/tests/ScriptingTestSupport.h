#pragma once

// The scripting tests run beside a components.json of their own, so the real
// loader loads the real libraries and the fake script runtimes, and the
// object factory finds them as it would in the server. This file gives the
// tests a resource manager, resources with a manifest taken from a table, a
// temporary folder for their files and the reports of the fake runtimes.
//
// ctest runs every case in a process of its own, which the event natives
// rely on: each binds the event component of the first manager it meets and
// keeps it for the process, as in the server, where there is one manager.

#include "ScratchFolder.h"
#include "TableManifest.h"

#include "Resource.h"
#include "ResourceManager.h"
#include "ResourceMetaDataComponent.h"
#include "ScriptContext.h"
#include "ScriptInterfaces.h"

#include <cstring>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace ky::test
{
// Everything the fake runtimes reported, in order, since the last Clear.
std::vector<std::string>& Reports();
std::vector<std::string> ReportsContaining(const std::string& fragment);

fwRefContainer<ResourceManager> MakeManager();

// The host of a started resource whose one script the fake runtime loads.
OMPtr<IScriptHost> GetScriptHost(Resource* resource);

template<typename T>
uint64_t Slot(T value)
{
	uint64_t slot = 0;
	std::memcpy(&slot, &value, sizeof(value));
	return slot;
}

// Calls a native as the host does, outside any script; what the handler
// throws passes through.
NativeCallContext CallNative(const std::string& name, const std::vector<uint64_t>& arguments = {});

// A minimal runtime for tests that need one outside the fake library.
class StubRuntime : public OMClass<StubRuntime, IScriptRuntime>
{
public:
	result_t Create(IScriptHost*) override { return KY_S_OK; }
	result_t Destroy() override { return KY_S_OK; }
	void* GetParentObject() override { return m_parent; }
	void SetParentObject(void* parent) override { m_parent = parent; }
	int32_t GetInstanceId() override { return 1; }

private:
	void* m_parent = nullptr;
};
}
