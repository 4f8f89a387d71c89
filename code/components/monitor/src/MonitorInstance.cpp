#include "MonitorInstance.h"

#include "CommandLineSplit.h"
#include "ExitHook.h"
#include "HttpServerManager.h"
#include "LocalResourceMounter.h"
#include "MonitorBanner.h"
#include "MonitorResourceLoop.h"
#include "core/RateLimiterStore.h"
#include "scripting/KvpNatives.h"
#include "RelativeDevice.h"
#include "ResourceFolderUri.h"
#include "ResourceEventComponent.h"
#include "ResourceManager.h"
#include "RootRedirect.h"
#include "ScanResourceRoot.h"
#include "ServerInstanceBaseRef.h"
#include "TcpListenManager.h"
#include "TickSchedule.h"
#include "UvLoopManager.h"
#include "Utils.h"
#include "VFSManager.h"

#include "console/ConVar.h"
#include "console/Console.h"
#include "console/ConsoleCommand.h"
#include "console/ConsoleContext.h"
#include "se/Security.h"

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

namespace ky
{
namespace
{
constexpr const char* kVersionText = "Quovan Platform Server master SERVER v1.0.0.650 linux64";
constexpr std::chrono::milliseconds kTickInterval{50};
constexpr const char* kAdministrationResource = "monitor";
// Between the monitor and its resource, on a signal to end: the request to
// stop the game server first, and the answer that it has.
constexpr const char* kExitRequestedEvent = "monitor:exitRequested";
constexpr const char* kReadyToExitEvent = "monitor:readyToExit";
// The resource's Stop takes at most 60 s (quit, SIGTERM after 30 s, SIGKILL
// after 60 s); the monitor waits a little longer for the answer, then goes.
constexpr std::chrono::seconds kExitGrace{75};
// Apart from the game server's "db", which a game server started in the
// same folder opens for itself.
constexpr const char* kStoredValuesFolder = "monitor-db";

// Live until the process ends, like the "ostra:/" mount they describe.
ConVar<std::string>* g_ostraRoot = nullptr;
ConVar<std::string>* g_ostraDir = nullptr;
}

MonitorInstance::MonitorInstance()
{
	fwRefContainer<console::Context> context;
	console::CreateContext(console::GetDefaultContext(), &context);
	SetComponent(context);
}

MonitorInstance::~MonitorInstance() = default;

bool MonitorInstance::TakeCommandLine(const std::string& commandLine)
{
	auto split = SplitCommandLine(commandLine);
	if (!split)
	{
		console::PrintError("monitor", "Could not read the command line: %s\n", split.error());
		return false;
	}
	m_setList = std::move(split->setList);
	m_commandList = std::move(split->commandList);
	return true;
}

void MonitorInstance::Exec(const std::string& path)
{
	auto stream = vfs::OpenRead(path);
	if (!stream.GetRef())
	{
		return;
	}
	auto bytes = stream->ReadToEnd();
	std::string text(bytes.begin(), bytes.end());
	// The last line runs even without its own line feed.
	text += '\n';
	auto context = GetComponent<console::Context>();
	context->AddFileToBuffer(text, path);
	context->ExecuteBuffer();
}

void MonitorInstance::StopBeforeExit(int signal)
{
	fwRefContainer<Resource> resource;
	if (HasComponent<ResourceManager>())
	{
		resource = GetComponent<ResourceManager>()->GetResource(kAdministrationResource, false);
	}
	if (!resource.GetRef() || resource->GetState() != ResourceState::Started)
	{
		ExitForSignal(signal);
	}
	// A resource that does not take the request has nothing to stop first.
	auto events = GetComponent<ResourceManager>()->GetComponent<ResourceEventManagerComponent>();
	if (!events->IsEventHandled(kExitRequestedEvent))
	{
		ExitForSignal(signal);
	}
	events->OnEventTriggered.Connect([signal](const std::string& name, const std::string&, const std::string&, bool*) {
		if (name == kReadyToExitEvent)
		{
			ExitForSignal(signal);
		}
		return true;
	});
	console::Printf("monitor", "Stopping: the game server first (a second Ctrl-C or SIGTERM ends the monitor at once).\n");
	// The event's arguments: none, an empty msgpack array.
	events->QueueEvent(kExitRequestedEvent, std::string(1, '\x90'), {});
}

void MonitorInstance::Run()
{
	InstallExitHook();
	// Before anything can take long: a signal that came before the watchers
	// would end the process past the hook.
	{
		auto loop = Instance<net::UvLoopManager>::Get()->GetOrCreate("svMain");
		std::promise<void> watching;
		loop->EnqueueCallback([this, &watching, loop] {
			WatchExitSignals(loop->GetLoop(), [this](int signal) { StopBeforeExit(signal); }, kExitGrace);
			watching.set_value();
		});
		watching.get_future().wait();
	}

	auto context = GetComponent<console::Context>();
	ConsoleCommand execCommand(context, "exec", [this](const std::string& path) { Exec(path); });

	trace("^2\n%s", kMonitorBanner);

	ConVar<bool> monitorMode(context, "monitorMode", ConVar_None, true);
	ConVar<std::string> version(context, "version", ConVar_None, std::string(kVersionText));

	{
		se::ScopedPrincipal console(se::Principal{"system.console"});

		for (const auto& [name, value] : m_setList)
		{
			context->ExecuteSingleCommandDirect(ProgramArguments{"set", name, value});
		}

		std::error_code error;
		auto root = std::filesystem::canonical(".", error);
		if (!error)
		{
			m_rootPath = root.string();
		}
		ConVar<std::string> serverRoot(context, "serverRoot", ConVar_None, m_rootPath);

		SetUpServerPieces();

		for (const auto& command : m_commandList)
		{
			context->ExecuteSingleCommandDirect(ProgramArguments(command));
		}
		context->ExecuteSingleCommandDirect(ProgramArguments{"exec", "monitor_autoexec.cfg"});
		// The administration resource waits for this before it reads its
		// settings, so that monitor_autoexec.cfg's count as +set ones do.
		ConVar<bool> configured(context, "monitorConfigured", ConVar_None, true);

		// Nothing writes the flag: the process ends by exiting, and the
		// settings above live until then.
		while (!m_stopRequested)
		{
			std::this_thread::sleep_for(std::chrono::seconds(1));
		}
	}
}

void MonitorInstance::SetUpServerPieces()
{
	auto context = GetComponent<console::Context>();

	// SetComponent attaches each piece to this instance; the HTTP registry
	// puts its patterns on the listen stack, so the stack comes first.
	SetComponent(MakeRef<TcpListenManager>("svMain"));
	SetComponent(MakeRef<HttpServerManager>());
	SetComponent(MakeRef<PeerAddressRateLimiterStore>(context.GetRef()));

	seGetCurrentContext()->AddAccessControlEntry(se::Principal{"resource.monitor"}, se::Object{"command"},
	                                             se::AccessType::Allow);

	const std::string executableFolder = GetExecutableDirectory();
	g_ostraRoot = new ConVar<std::string>(context, "ostra_root", ConVar_None, executableFolder);
	g_ostraDir = new ConVar<std::string>(context, "ostra_dir", ConVar_None, executableFolder + "ostra");
	vfs::Mount(MakeRef<vfs::RelativeDevice>(g_ostraDir->GetValue() + "/"), "ostra:/");

	fwRefContainer<ResourceManager> manager(CreateResourceManager());
	manager->SetComponent(MakeRef<ServerInstanceBaseRef>(this));
	manager->SetComponent(context);
	manager->AddMounter(MakeRef<LocalResourceMounter>(manager.GetRef()));
	SetComponent(manager);

	// What the administration resource keeps and serves: its stored values,
	// and its HTTP handler on the loop that ticks it. Each tick ends with the
	// stored values' frame end, then the handlers' frame.
	auto loop = GetComponent<TcpListenManager>()->GetTcpStack()->GetLoopHolder();
	m_tickEnded.Connect(AttachResourceKvp(this, kStoredValuesFolder));
	AttachResourceHttpHandlers(this, std::make_unique<MonitorResourceLoop>(loop, m_tickEnded));
	AddRootRedirect(*GetComponent<HttpServerManager>(), kAdministrationResource);

	const std::string folder = g_ostraDir->GetValue() + "/system_resources/";
	auto resource = manager->AddResource(MakeResourceFolderUri(folder, kAdministrationResource)).get();
	if (!resource.GetRef())
	{
		FatalError("Could not load the administration resource %s from %s.", kAdministrationResource, folder);
	}
	resource->Start();

	// svMain already runs on its own thread, so its handles are made there.
	loop->EnqueueCallback([this, loop, manager] {
		auto timer = loop->Get()->Resource<uvw::TimerHandle>();
		if (!timer)
		{
			console::PrintError("monitor", "Could not create the resource tick timer.\n");
			return;
		}
		uv_loop_t* raw = loop->Get()->Raw();
		auto loopNow = [raw] {
			uv_update_time(raw);
			return std::chrono::milliseconds(uv_now(raw));
		};
		timer->On<uvw::TimerEvent>([this, manager, loopNow, schedule = TickSchedule(kTickInterval, loopNow())](
		                               uvw::TimerEvent&, uvw::TimerHandle& tick) mutable {
			manager->MakeCurrent();
			manager->Tick();
			m_tickEnded();
			NoteMonitorTickEnded();
			tick.Start(schedule.DelayAfterTick(loopNow()).count(), 0);
		});
		timer->Start(0, 0);
		m_tickTimer = timer;
	});
}
}
