// Per resource: create the runtimes that handle its script files when it
// starts, give them a host, load the files, route events and ticks to them,
// and destroy them when it stops.

#include "ResourceScriptingComponent.h"

#include "BoundedUnpack.h"

#include "InitFunction.h"
#include "Resource.h"
#include "ResourceEventComponent.h"
#include "ResourceManager.h"
#include "ResourceMetaDataComponent.h"
#include "ResourceScriptHost.h"
#include "ScriptMetaDataComponent.h"
#include "Utils.h"
#include "console/Console.h"

#include <fmt/printf.h>

#include <climits>
#include <string_view>
#include <vector>

namespace ky
{
namespace
{
// Script file names as the runtimes take them: mutable C strings.
bool AskHandlesFile(IScriptFileHandlingRuntime* runtime, const std::string& file, IScriptHostWithResourceData* metadata)
{
	std::string name = file;
	return runtime->HandlesFile(name.data(), metadata) != 0;
}

std::vector<OMPtr<IScriptFileHandlingRuntime>> CreateRuntimeCandidates()
{
	std::vector<OMPtr<IScriptFileHandlingRuntime>> candidates;
	guid_t classId{};
	void* find = CoreKyFindFirstImpl(&om::IidOf<IScriptFileHandlingRuntime>(), &classId);
	if (!find)
	{
		return candidates;
	}
	do
	{
		OMPtr<IScriptFileHandlingRuntime> candidate;
		if (KY_SUCCEEDED(MakeInterface(&candidate, classId)))
		{
			candidates.push_back(std::move(candidate));
		}
	} while (CoreKyFindNextImpl(find, &classId) == 1);
	CoreKyFindImplClose(find);
	return candidates;
}
}

ResourceScriptingComponent::ResourceScriptingComponent(Resource* resource) : m_resource(resource)
{
	resource->OnStart.Connect([this] { return HandleStart(); }, 0);
	resource->OnStop.Connect([this] { return HandleStop(); }, 0);
}

ResourceScriptingComponent::~ResourceScriptingComponent()
{
	if (m_tickedBy)
	{
		m_tickedBy->RemoveTickedComponent(this);
	}
}

OMPtr<IScriptRuntime> ResourceScriptingComponent::GetRuntime(int32_t instanceId)
{
	auto it = m_scriptRuntimes.find(instanceId);
	return it == m_scriptRuntimes.end() ? OMPtr<IScriptRuntime>() : it->second;
}

void ResourceScriptingComponent::ForAllRuntimes(const std::function<void(IScriptRuntime*)>& function)
{
	for (auto& [id, runtime] : m_scriptRuntimes)
	{
		function(runtime.GetRef());
	}
}

void ResourceScriptingComponent::AddHandledEvent(const std::string& eventName)
{
	m_eventsHandled.insert(eventName);
}

bool ResourceScriptingComponent::HandlesEvent(const std::string& eventName)
{
	return m_eventsHandled.count(eventName) != 0 || m_eventsHandled.count("*") != 0;
}

void ResourceScriptingComponent::AddNetEvent(const std::string& eventName)
{
	std::lock_guard lock(m_netEventsMutex);
	m_netEvents.insert(eventName);
}

bool ResourceScriptingComponent::AcceptsEvent(const std::string& eventName, const std::string& eventPayload,
                                              const std::string& eventSource)
{
	constexpr std::string_view kPlayerSource = "net:";
	if (!eventSource.starts_with(kPlayerSource))
	{
		return true;
	}
	std::lock_guard lock(m_netEventsMutex);
	if (m_netEvents.contains(eventName))
	{
		PayloadFault fault = FindPlayerPayloadFault(eventPayload.data(), eventPayload.size());
		if (fault == PayloadFault::None)
		{
			return true;
		}
		// A player's bytes would otherwise fail in each runtime's decoding,
		// once per event: one line per name and player says it all.
		std::string player = eventSource.substr(kPlayerSource.size());
		if (m_warnedMalformedEvents.emplace(eventName, player).second)
		{
			console::PrintWarning("scripting",
			                      "Resource %s dropped the event \"%s\" that player %s sent: its arguments %s (this "
			                      "warning is shown once per event and player).\n",
			                      m_resource->GetName(), eventName, player, DescribePayloadFault(fault));
		}
		return false;
	}
	// Only names this resource handles come here, so the set stays as small
	// as its own list of handlers.
	if (m_warnedNetEvents.insert(eventName).second)
	{
		console::PrintWarning("scripting",
		                      "Resource %s dropped the event \"%s\" that player %s sent: it did not declare the event "
		                      "as one players may send (RegisterNetEvent in Lua and JavaScript, OnNet in .NET).\n",
		                      m_resource->GetName(), eventName, eventSource.substr(kPlayerSource.size()));
	}
	return false;
}

void ResourceScriptingComponent::Tick()
{
	m_resource->Tick([this] {
		// A snapshot: a runtime's tick may stop this very resource.
		std::vector<OMPtr<IScriptTickRuntime>> runtimes;
		runtimes.reserve(m_tickRuntimes.size());
		for (auto& [id, runtime] : m_tickRuntimes)
		{
			runtimes.push_back(runtime);
		}
		for (auto& runtime : runtimes)
		{
			runtime->Tick();
		}
	});
}

void ResourceScriptingComponent::WarnAboutMissingScripts(ResourceMetaDataComponent& metaData)
{
	// A script that is not there would otherwise leave a resource that says
	// it started and runs nothing. Wildcards that match nothing in a folder
	// that exists are left alone: an empty folder may be meant.
	for (const char* key : {"shared_script", "server_script"})
	{
		metaData.GlobMissingEntries(key, [this, key](const ResourceMetaDataComponent::MissingEntry& missing) {
			if (!missing.reportable)
			{
				return;
			}
			std::string where = missing.location.file.empty()
			                        ? std::string()
			                        : fmt::sprintf("%s:%d: ", missing.location.file, missing.location.line);
			console::PrintWarning("resources", "%s%s '%s' of resource %s names no file in the resource's folder.\n",
			                      where, key, missing.value, m_resource->GetName());
		});
	}
}

bool ResourceScriptingComponent::HandleStart()
{
	auto candidates = CreateRuntimeCandidates();

	auto metaData = m_resource->GetComponent<ResourceMetaDataComponent>();
	auto sharedScripts = metaData->GlobEntriesVector("shared_script");
	auto serverScripts = metaData->GlobEntriesVector("server_script");
	WarnAboutMissingScripts(*metaData);

	for (auto& candidate : candidates)
	{
		auto view = MakeNew<ScriptMetaDataComponent, IScriptHostWithResourceData>(m_resource);
		bool handlesAny = false;
		for (const auto* list : {&sharedScripts, &serverScripts})
		{
			for (const auto& file : *list)
			{
				if (AskHandlesFile(candidate.GetRef(), file, view.GetRef()))
				{
					handlesAny = true;
					break;
				}
			}
		}
		if (!handlesAny)
		{
			candidate.reset();
			continue;
		}

		OMPtr<IScriptRuntime> runtime;
		if (KY_SUCCEEDED(candidate.As(&runtime)))
		{
			runtime->SetParentObject(m_resource);
			m_scriptRuntimes[runtime->GetInstanceId()] = runtime;
		}
	}

	OnCreatedRuntimes();

	if (!m_scriptRuntimes.empty())
	{
		m_scriptHost = MakeNew<ResourceScriptHost, IScriptHost>(m_resource);
		if (!CreateEnvironments())
		{
			HandleStop();
			m_scriptHost.reset();
			return false;
		}
	}
	else
	{
		// Nothing of this resource handles events: keep every later handler
		// of the list from seeing them until the list is emptied at stop.
		m_resource->GetComponent<ResourceEventComponent>()->OnResourceEvent.Connect(
			[](const std::string&, const std::string&, const std::string&, bool*) { return false; }, INT_MIN);
	}

	m_resource->OnScriptsCreated();
	return true;
}

bool ResourceScriptingComponent::CreateEnvironments()
{
	trace("Creating script environments for %s\n", m_resource->GetName());

	// A runtime that cannot boot (its state ran out of memory, its boot
	// scripts are missing) fails this resource's start, not the server.
	for (auto& [id, runtime] : m_scriptRuntimes)
	{
		result_t result = runtime->Create(m_scriptHost.GetRef());
		if (KY_FAILED(result))
		{
			console::PrintError("scripting", "Failed to create environment for %s, hresult %x\n", m_resource->GetName(),
			                    static_cast<uint32_t>(result));
			return false;
		}
	}

	auto eventComponent = m_resource->GetComponent<ResourceEventComponent>();
	std::vector<OMPtr<IScriptEventRuntime>> eventRuntimes;
	for (auto& [id, runtime] : m_scriptRuntimes)
	{
		OMPtr<IScriptEventRuntime> eventRuntime;
		if (KY_SUCCEEDED(runtime.As(&eventRuntime)))
		{
			eventRuntimes.push_back(std::move(eventRuntime));
		}
	}

	eventComponent->OnResourceEvent.Connect(
		[this](const std::string& eventName, const std::string& eventPayload, const std::string& eventSource, bool*) {
			return HandlesEvent(eventName) && AcceptsEvent(eventName, eventPayload, eventSource);
		},
		INT_MIN);

	eventComponent->OnResourceEvent.Connect(
		[eventRuntimes = std::move(eventRuntimes)](const std::string& eventName, const std::string& eventPayload,
	                                               const std::string& eventSource, bool*) {
			for (const auto& runtime : eventRuntimes)
			{
				result_t result = runtime->TriggerEvent(const_cast<char*>(eventName.c_str()),
				                                        const_cast<char*>(eventPayload.data()),
				                                        static_cast<uint32_t>(eventPayload.size()),
				                                        const_cast<char*>(eventSource.c_str()));
				if (KY_FAILED(result))
				{
					trace("Failed to execute event %s - %08x.\n", eventName, static_cast<uint32_t>(result));
				}
			}
			return true;
		},
		0);

	for (auto& [id, runtime] : m_scriptRuntimes)
	{
		OMPtr<IScriptTickRuntime> tickRuntime;
		if (KY_SUCCEEDED(runtime.As(&tickRuntime)))
		{
			m_tickRuntimes[id] = std::move(tickRuntime);
		}
	}

	auto metaData = m_resource->GetComponent<ResourceMetaDataComponent>();
	LoadScripts(metaData->GlobEntriesVector("shared_script"), metaData->GlobEntriesVector("server_script"));

	if (!m_tickRuntimes.empty() && !m_tickedBy)
	{
		// The manager outlives every resource it made.
		m_tickedBy = m_resource->GetManager()->GetComponent<ResourceScriptingManagerComponent>().GetRef();
		m_tickedBy->AddTickedComponent(this);
		m_resource->OnRemove.Connect([this] {
			if (m_tickedBy)
			{
				m_tickedBy->RemoveTickedComponent(this);
				m_tickedBy = nullptr;
			}
			return true;
		}, 0);
	}
	return true;
}

void ResourceScriptingComponent::LoadScripts(const std::vector<std::string>& sharedScripts,
                                             const std::vector<std::string>& serverScripts)
{
	auto view = MakeNew<ScriptMetaDataComponent, IScriptHostWithResourceData>(m_resource);
	for (const auto* list : {&sharedScripts, &serverScripts})
	{
		for (const auto& file : *list)
		{
			for (auto& [id, runtime] : m_scriptRuntimes)
			{
				OMPtr<IScriptFileHandlingRuntime> fileRuntime;
				if (KY_FAILED(runtime.As(&fileRuntime)) || !AskHandlesFile(fileRuntime.GetRef(), file, view.GetRef()))
				{
					continue;
				}
				std::string name = file;
				if (KY_FAILED(fileRuntime->LoadFile(name.data())))
				{
					trace("Failed to load script %s.\n", file);
				}
			}
		}
	}
}

bool ResourceScriptingComponent::HandleStop()
{
	for (auto& [id, runtime] : m_scriptRuntimes)
	{
		runtime->Destroy();
	}
	m_tickRuntimes.clear();
	m_scriptRuntimes.clear();
	std::lock_guard lock(m_netEventsMutex);
	m_netEvents.clear();
	m_warnedNetEvents.clear();
	m_warnedMalformedEvents.clear();
	return true;
}

void ResourceScriptingManagerComponent::AttachToObject(ResourceManager* manager)
{
	manager->OnTick.Connect([this] {
		// A snapshot that keeps each resource alive for the round: a script
		// ticked here may remove its own or another resource.
		std::vector<std::pair<fwRefContainer<Resource>, fwRefContainer<ResourceScriptingComponent>>> ticked;
		ticked.reserve(m_tickedComponents.size());
		for (auto* component : m_tickedComponents)
		{
			ticked.emplace_back(component->GetResource(), component);
		}
		for (auto& [resource, component] : ticked)
		{
			component->Tick();
		}
		return true;
	}, 0);
}

void ResourceScriptingManagerComponent::AddTickedComponent(ResourceScriptingComponent* component)
{
	m_tickedComponents.insert(component);
}

void ResourceScriptingManagerComponent::RemoveTickedComponent(ResourceScriptingComponent* component)
{
	m_tickedComponents.erase(component);
}

static InitFunction initFunction([] {
	Resource::OnInitializeInstance.Connect([](Resource* resource) {
		resource->SetComponent(fwRefContainer<ResourceScriptingComponent>(new ResourceScriptingComponent(resource)));
		return true;
	});
	ResourceManager::OnInitializeInstance.Connect([](ResourceManager* manager) {
		manager->SetComponent(fwRefContainer<ResourceScriptingManagerComponent>(new ResourceScriptingManagerComponent()));
		return true;
	});
});
}
