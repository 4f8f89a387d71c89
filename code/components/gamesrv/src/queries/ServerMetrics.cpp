// The server's own metrics at /perf/, beside the loops' tick times: who is
// on the server, the process's memory and age, the resources running, the
// script events that cross the game channel and the stored values written.
// Each is read when /perf/ is asked for, on the HTTP thread, from counters
// and counts that are safe to read from any thread. The parts that keep
// counts of their own register them where they keep them: the scripts' HTTP
// requests (scripting) and the webstore's fetches (webstore).

#include "clients/ClientRegistry.h"
#include "clients/ServerEventComponent.h"
#include "core/ServerPerfComponent.h"
#include "scripting/KvpService.h"

#include "Resource.h"
#include "ResourceEventComponent.h"
#include "ResourceManager.h"
#include "ServerInstanceBase.h"

#include "InitFunction.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string_view>

#include <unistd.h>

namespace ky
{
namespace
{
// The resident set from the kernel's page counts; 0 when it cannot be read.
double ResidentBytes()
{
	long pages = 0;
	if (FILE* file = std::fopen("/proc/self/statm", "r"))
	{
		long size = 0;
		if (std::fscanf(file, "%ld %ld", &size, &pages) != 2)
		{
			pages = 0;
		}
		std::fclose(file);
	}
	return static_cast<double>(pages) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

double StartedResources(ServerInstanceBase* instance)
{
	size_t started = 0;
	if (instance->HasComponent<ResourceManager>())
	{
		instance->GetComponent<ResourceManager>()->ForAllResources([&started](const fwRefContainer<Resource>& resource) {
			started += resource->GetState() == ResourceState::Started;
		});
	}
	return static_cast<double>(started);
}

void AddServerMetrics(ServerInstanceBase* instance)
{
	auto perf = instance->GetComponent<ServerPerfComponent>();
	auto clients = instance->GetComponent<ClientRegistry>();
	auto events = instance->GetComponent<ServerEventComponent>();

	const double startedAt =
	    std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
	const auto startedSteady = std::chrono::steady_clock::now();

	// Events from players reach the resources' queue with their net id as
	// source, whole ones and those the event reassembly put together alike.
	auto received = std::make_shared<std::atomic<uint64_t>>(0);
	if (instance->HasComponent<ResourceManager>())
	{
		instance->GetComponent<ResourceManager>()->GetComponent<ResourceEventManagerComponent>()->OnEventQueued.Connect(
		    [received](const std::string&, const std::string&, const std::string& source) {
			    if (std::string_view(source).starts_with("net:"))
			    {
				    received->fetch_add(1, std::memory_order_relaxed);
			    }
		    });
	}

	perf->AddGauge("quovan_players_connected", "Players joined on the game channel",
	               [clients] { return static_cast<double>(clients->GetConnectedClientCount()); });
	perf->AddGauge("quovan_players_connecting", "Players admitted over HTTP that have not joined on the game channel yet",
	               [clients] { return static_cast<double>(clients->GetConnectingClientCount()); });
	perf->AddGauge("process_resident_memory_bytes", "Resident memory size in bytes", &ResidentBytes);
	perf->AddGauge("process_start_time_seconds", "Start time of the server since the Unix epoch in seconds",
	               [startedAt] { return startedAt; });
	perf->AddGauge("quovan_uptime_seconds", "Seconds since the server started", [startedSteady] {
		return std::chrono::duration<double>(std::chrono::steady_clock::now() - startedSteady).count();
	});
	perf->AddGauge("quovan_resources_started", "Resources in the started state",
	               [instance] { return StartedResources(instance); });
	perf->AddCounter("quovan_events_received_total", "Script events received from players",
	                 [received] { return received->load(std::memory_order_relaxed); });
	perf->AddCounter("quovan_events_sent_total", "Script events sent to players, one for each player an event reached",
	                 [events] { return events->Sent(); });
	perf->AddCounter("quovan_stored_value_writes_total", "Stored values set or deleted on the disk", [] {
		KvpService* service = GetServerKvpService();
		return service ? service->WrittenValues() : 0;
	});
}

// After every part the metrics read from has attached, beside /perf/.
InitFunction g_serverMetrics([] { ServerInstanceBase::OnServerCreate.Connect(&AddServerMetrics, 1500); });
}
}
