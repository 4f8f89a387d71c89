#include "SdkIpc.h"

#include "EditorLists.h"
#include "OutputForwarding.h"
#include "Resource.h"
#include "ResourceManager.h"
#include "ResourceMethods.h"
#include "UvLoopManager.h"
#include "Utils.h"
#include "console/ConsoleContext.h"
#include "se/Security.h"

namespace kydk
{
namespace
{
constexpr uint64_t kResourceDataMillis = 333;
constexpr const char* kNotStartedText = "the server has not started yet";
}

SdkIpc::SdkIpc(fwRefContainer<ky::ServerInstanceBase> instance, const std::string& pipeId)
    : m_instance(std::move(instance))
{
	fwRefContainer<IpcConnection> created(new IpcConnection(kSocketNamePrefix + pipeId));
	m_instance->SetComponent(created);
	m_connection = m_instance->GetComponent<IpcConnection>();

	m_connection->OnError.Connect(
	    [this](const std::string& error) {
		    // A closed editor can fail the read and a write both: the first
		    // failure stops the server, once.
		    if (!m_quitRequested.exchange(true))
		    {
			    Quit(error);
		    }
		    ReleaseInit();
		    return true;
	    },
	    0);
	// A packet the editor got wrong costs that packet only; the link and
	// the server go on.
	m_connection->OnBadPacket.Connect(
	    [](const std::string& error) {
		    trace("^3Skipped a packet from the editor: %s^7\n", error);
		    return true;
	    },
	    0);

	m_connection->AddEventHandler("cmd", [this](const nlohmann::json& payload, const auto&) { RunCommand(payload); });
	m_connection->AddEventHandler("initDone", [this](const nlohmann::json&, const auto&) {
		trace("Initialized\n");
		ReleaseInit();
	});
	for (auto name : ResourceMethodNames())
	{
		m_connection->AddMethodHandler(std::string(name), [this, method = FindResourceMethod(name)](
		                                                      const nlohmann::json& payload, uint32_t id,
		                                                      const fwRefContainer<IpcConnection>& link) {
			// The editor may ask before start-up has made the manager.
			if (!m_instance->HasComponent<ky::ResourceManager>())
			{
				link->ReplyError(id, kNotStartedText);
				return;
			}
			auto manager = m_instance->GetComponent<ky::ResourceManager>();
			IpcAnswer answer = method(*manager, payload);
			answer.isError ? link->ReplyError(id, answer.value.get<std::string>()) : link->Reply(id, answer.value);
		});
	}
	m_connection->AddMethodHandler("cmdlist", [this](const nlohmann::json&, uint32_t id,
	                                                 const fwRefContainer<IpcConnection>& link) {
		link->Reply(id, ListCommands(*m_instance->GetComponent<console::Context>()));
	});

	ky::Resource::OnInitializeInstance.Connect(
	    [connection = m_connection](ky::Resource* resource) {
		    resource->OnStart.Connect(
		        [connection, resource] {
			        connection->SendEvent("resource-start", resource->GetName());
			        return true;
		        },
		        0);
		    resource->OnStop.Connect(
		        [connection, resource] {
			        connection->SendEvent("resource-stop", resource->GetName());
			        return true;
		        },
		        0);
		    return true;
	    },
	    0);

	m_connection->Start();
	OutputForwarding::Get().Install([connection = m_connection](const std::string& channel, const std::string& text) {
		connection->SendEvent("stdout", nlohmann::json::array({channel, text}));
	});
}

void SdkIpc::WaitForInitDone()
{
	std::unique_lock lock(m_initLock);
	m_initCondition.wait(lock, [this] { return m_initReleased; });
}

void SdkIpc::ReleaseInit()
{
	{
		std::lock_guard lock(m_initLock);
		m_initReleased = true;
	}
	m_initCondition.notify_all();
}

void SdkIpc::SendStarted()
{
	m_connection->SendEvent("started", nullptr);
}

void SdkIpc::SendReady()
{
	// The timer belongs to "sdkIpc": its start is posted there.
	fwRefContainer<SdkIpc> self(this);
	auto loop = Instance<net::UvLoopManager>::Get()->GetOrCreate("sdkIpc");
	loop->EnqueueCallback([self, loop] {
		self->m_timer = new uv_timer_t;
		uv_timer_init(loop->GetLoop(), self->m_timer);
		self->m_timer->data = self.GetRef();
		self->AddRef(); // the timer is never closed: it holds the link's side
		uv_timer_start(self->m_timer, [](uv_timer_t* timer) { static_cast<SdkIpc*>(timer->data)->ResourceDataTick(); },
		               0, kResourceDataMillis);
	});
	m_connection->SendEvent("ready", nullptr);
}

void SdkIpc::ResourceDataTick()
{
	if (!ky::ResourceManager::GetCurrent(true))
	{
		return;
	}
	ky::ResourceMonitor* monitor = m_monitor.load();
	if (!monitor)
	{
		if (!m_monitorRequested.exchange(true))
		{
			fwRefContainer<SdkIpc> self(this);
			Instance<net::UvLoopManager>::Get()->GetOrCreate("svMain")->EnqueueCallback([self] {
				self->m_monitorOwner = std::make_unique<ky::ResourceMonitor>();
				// The editor's table has a memory column: fill it.
				self->m_monitorOwner->SetShouldGetMemory(true);
				self->m_monitor.store(self->m_monitorOwner.get());
			});
		}
		return;
	}
	m_connection->SendEvent("resource-datas", ResourceDatasPayload(monitor->GetResourceDatas()));
}

void SdkIpc::RunCommand(const nlohmann::json& payload)
{
	trace("cmd: %s\n", payload.dump());
	if (!payload.is_string())
	{
		trace("cmd: ignored, the command line must be a string\n");
		return;
	}
	se::ScopedPrincipal principal(se::Principal{"system.console"});
	m_instance->GetComponent<console::Context>()->ExecuteSingleCommand(payload.get<std::string>());
}

void SdkIpc::Quit(const std::string& error)
{
	trace("\n^1ERROR: %s^0\n", error);
	se::ScopedPrincipal principal(se::Principal{"system.console"});
	OutputForwarding::Get().Remove();
	m_instance->GetComponent<console::Context>()->ExecuteSingleCommandDirect({"quit", "SdkIpc error"});
}
}
