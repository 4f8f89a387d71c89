// The resource key-value natives: SET_RESOURCE_KVP(_INT, _FLOAT) and their
// _NO_SYNC forms, GET_RESOURCE_KVP_STRING(_INT, _FLOAT),
// DELETE_RESOURCE_KVP(_NO_SYNC), START_FIND_KVP, FIND_KVP, END_FIND_KVP and
// FLUSH_RESOURCE_KVP, each acting on the calling resource's own values
// (KvpService, ResourceKvp).
//
// The service of the most recent server instance: its store opens when the
// configuration is done (or at the first call before that), every frame
// ends by writing the waiting unsynced values (and, once a second, by
// watching the store's folder and health), a stopping resource's are
// written and its finds ended, and the quit closes the store.

#include "scripting/KvpNatives.h"

#include "scripting/CallingResource.h"
#include "scripting/HeldText.h"
#include "scripting/KvpService.h"

#include "core/GameServer.h"
#include "Resource.h"
#include "ScriptEngine.h"
#include "ServerInstanceBase.h"

#include "InitFunction.h"
#include "console/ConVar.h"
#include "console/Console.h"

#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>

namespace ky
{
namespace
{
// A removed folder or a disk with room again is noticed within this.
constexpr std::chrono::seconds kWatchInterval{1};

struct KvpNativesState
{
	std::unique_ptr<ConVar<std::string>> path;
	std::unique_ptr<KvpService> service;
};

// Never destroyed: the quit closes the store, and a process that ends
// otherwise must not close it from a static destructor, after RocksDB's
// own statics are gone.
KvpNativesState& State()
{
	static auto* state = new KvpNativesState;
	return *state;
}
}

KvpService* GetServerKvpService()
{
	return State().service.get();
}

namespace
{
// The calling resource's values; false outside a resource's script or when
// the store refuses.
bool WithCaller(const std::function<void(ResourceKvp&)>& call)
{
	Resource* resource = CallingResource();
	auto& service = State().service;
	return resource && service && service->With(resource->GetName(), call);
}

std::string TextArgument(ScriptContext& context, int index)
{
	const char* text = context.GetArgument<const char*>(index);
	return text ? text : "";
}

// A key or prefix whose text held a zero byte keeps one where it was cut,
// so that the resource's checks refuse it rather than take the text before
// it for another key.
std::string KeyArgument(ScriptContext& context, int index)
{
	std::string key = TextArgument(context, index);
	if (context.IsCutText(index))
	{
		key += '\0';
	}
	return key;
}

template<bool Sync>
void SetString(ScriptContext& context)
{
	std::string key = KeyArgument(context, 0);
	std::string value = context.CheckArgument<const char*>(1);
	WithCaller([&](ResourceKvp& values) { values.Set(key, value, Sync); });
}

template<bool Sync>
void SetInteger(ScriptContext& context)
{
	std::string key = KeyArgument(context, 0);
	int32_t value = context.GetArgument<int32_t>(1);
	WithCaller([&](ResourceKvp& values) { values.Set(key, value, Sync); });
}

template<bool Sync>
void SetFloat(ScriptContext& context)
{
	std::string key = KeyArgument(context, 0);
	float value = context.GetArgument<float>(1);
	WithCaller([&](ResourceKvp& values) { values.Set(key, value, Sync); });
}

template<bool Sync>
void Delete(ScriptContext& context)
{
	std::string key = KeyArgument(context, 0);
	WithCaller([&](ResourceKvp& values) { values.Delete(key, Sync); });
}

// A value of the wanted kind, or nothing (missing, or of another kind).
template<typename T>
std::optional<T> GetValue(ScriptContext& context)
{
	std::string key = KeyArgument(context, 0);
	std::optional<T> found;
	WithCaller([&](ResourceKvp& values) {
		auto value = values.Get(key);
		if (value && std::holds_alternative<T>(*value))
		{
			found = std::get<T>(*value);
		}
	});
	return found;
}

void SetTextResult(ScriptContext& context, std::optional<std::string> text)
{
	context.SetResult(text ? HeldText(std::move(*text)) : nullptr);
}

void GetString(ScriptContext& context)
{
	SetTextResult(context, GetValue<std::string>(context));
}

void GetInteger(ScriptContext& context)
{
	context.SetResult<int32_t>(GetValue<int32_t>(context).value_or(0));
}

void GetFloat(ScriptContext& context)
{
	context.SetResult<float>(GetValue<float>(context).value_or(0.0f));
}

void StartFind(ScriptContext& context)
{
	std::string prefix = KeyArgument(context, 0);
	int handle = -1;
	WithCaller([&](ResourceKvp& values) { handle = values.StartFind(prefix); });
	context.SetResult<int32_t>(handle);
}

void Find(ScriptContext& context)
{
	int handle = context.GetArgument<int32_t>(0);
	std::optional<std::string> key;
	WithCaller([&](ResourceKvp& values) { key = values.NextFound(handle); });
	SetTextResult(context, std::move(key));
}

void EndFind(ScriptContext& context)
{
	int handle = context.GetArgument<int32_t>(0);
	WithCaller([&](ResourceKvp& values) { values.EndFind(handle); });
}

void Flush(ScriptContext&)
{
	WithCaller([](ResourceKvp& values) { values.Flush(true); });
}

struct NativeRow
{
	const char* name;
	void (*handler)(ScriptContext&);
};

constexpr NativeRow kNatives[] = {
	{"SET_RESOURCE_KVP", &SetString<true>},
	{"SET_RESOURCE_KVP_NO_SYNC", &SetString<false>},
	{"SET_RESOURCE_KVP_INT", &SetInteger<true>},
	{"SET_RESOURCE_KVP_INT_NO_SYNC", &SetInteger<false>},
	{"SET_RESOURCE_KVP_FLOAT", &SetFloat<true>},
	{"SET_RESOURCE_KVP_FLOAT_NO_SYNC", &SetFloat<false>},
	{"DELETE_RESOURCE_KVP", &Delete<true>},
	{"DELETE_RESOURCE_KVP_NO_SYNC", &Delete<false>},
	{"GET_RESOURCE_KVP_STRING", &GetString},
	{"GET_RESOURCE_KVP_INT", &GetInteger},
	{"GET_RESOURCE_KVP_FLOAT", &GetFloat},
	{"START_FIND_KVP", &StartFind},
	{"FIND_KVP", &Find},
	{"END_FIND_KVP", &EndFind},
	{"FLUSH_RESOURCE_KVP", &Flush},
};

void AttachKvp(ServerInstanceBase* instance)
{
	// After every other part of the frame, the scripts' ticks among them.
	instance->GetComponent<GameServer>()->OnTick.Connect(AttachResourceKvp(instance, "db"),
	                                                     std::numeric_limits<int>::max());
}
}

std::function<void()> AttachResourceKvp(ServerInstanceBase* instance, const std::string& defaultFolder)
{
	auto& state = State();
	state.path = std::make_unique<ConVar<std::string>>(instance->GetComponent<console::Context>().GetRef(),
	                                                   "sv_kvpDatabasePath", ConVar_None, defaultFolder);
	std::string root = instance->GetRootPath();
	state.service = std::make_unique<KvpService>([root, path = state.path.get()] {
		return (std::filesystem::path(root) / path->GetValue()).lexically_normal().string();
	});
	KvpService* service = state.service.get();
	instance->OnConfigurationDone.Connect([service] { service->Open(); });
	instance->OnQuitRequested.Connect([service](const std::string&) { service->Close(); });
	return [service, lastWatch = std::chrono::steady_clock::time_point()]() mutable {
		service->FlushAll();
		auto now = std::chrono::steady_clock::now();
		if (now - lastWatch >= kWatchInterval)
		{
			lastWatch = now;
			service->Watch();
		}
	};
}

namespace
{
InitFunction g_kvpNatives([] {
	ServerInstanceBase::OnServerCreate.Connect(&AttachKvp, 60);
	// After the resource's own stop handlers, which may still write.
	Resource::OnInitializeInstance.Connect([](Resource* resource) {
		resource->OnStop.Connect(
		    [resource] {
			    if (auto& service = State().service)
			    {
				    service->StopResource(resource->GetName());
			    }
		    },
		    std::numeric_limits<int>::max());
	});
	for (const auto& row : kNatives)
	{
		ScriptEngine::RegisterNativeHandler(row.name, row.handler);
	}
});
}
}
