// The watchdog in the server: each resource's ticks and events mark their
// loop's activity stack, and once the start-up configuration has run, the
// watched loops check in every 5 s while the "watchdog" loop checks every
// second.

#include "watchdog/LoopWatchdog.h"
#include "watchdog/WatchdogStacks.h"

#include "ComponentHolder.h"
#include "CrashHandling.h"
#include "InitFunction.h"
#include "Resource.h"
#include "ResourceEventComponent.h"
#include "ServerClock.h"
#include "ServerInstanceBase.h"
#include "UvLoopManager.h"

#include <fmt/printf.h>

#include <climits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace watchdog
{
class WatchdogWarningComponent : public fwRefCountable, public ky::IAttached<ky::Resource>
{
public:
	void AttachToObject(ky::Resource* resource) override
	{
		resource->OnStart.Connect(
			[this, resource] {
				InstallStackHooks(resource);
				return true;
			},
			INT_MAX);
	}

private:
	void InstallStackHooks(ky::Resource* resource)
	{
		using namespace ky::watchdog;
		if (!std::exchange(m_tickHooksInstalled, true))
		{
			resource->OnBeforeTick.Connect(
				[resource] {
					PushActivity(fmt::sprintf("%s: tick", resource->GetName()));
					return true;
				},
				INT_MIN);
			resource->OnAfterTick.Connect(
				[] {
					PopActivity();
					return true;
				},
				INT_MAX);
		}

		// The event component empties its hook list when the resource stops,
		// so these come back with every start.
		auto events = resource->GetComponent<ky::ResourceEventComponent>();
		events->OnResourceEvent.Connect(
			[resource](const std::string& eventName, const std::string&, const std::string&, bool*) {
				PushActivity(fmt::sprintf("%s: event %s", resource->GetName(), eventName));
				return true;
			},
			-100);
		events->OnResourceEvent.Connect(
			[](const std::string&, const std::string&, const std::string&, bool*) {
				PopActivity();
				return true;
			},
			100);
	}

	// Only touched on the thread that starts the resource.
	bool m_tickHooksInstalled = false;
};
}

DECLARE_INSTANCE_TYPE(watchdog::WatchdogWarningComponent)

namespace ky::watchdog
{
namespace
{
constexpr const char* kWatchedLoops[] = {"svMain", "default", "svNetwork", "svSync"};

// Timers live as long as the process; each is created on its own loop's
// thread, so the list takes a lock.
std::mutex g_timersMutex;
std::vector<std::shared_ptr<uvw::TimerHandle>> g_timers;

void StartTimer(const fwRefContainer<net::UvLoopHolder>& holder, uint64_t repeatMs, std::function<void()> onTimer)
{
	holder->EnqueueCallback([holder, repeatMs, onTimer = std::move(onTimer)] {
		auto timer = holder->Get()->Resource<uvw::TimerHandle>();
		if (!timer)
		{
			return;
		}
		timer->On<uvw::TimerEvent>([onTimer](uvw::TimerEvent&, uvw::TimerHandle&) { onTimer(); });
		timer->Start(0, repeatMs);
		std::lock_guard lock(g_timersMutex);
		g_timers.push_back(std::move(timer));
	});
}

// The crash handler writes and reports a dump of the process as it stands.
[[noreturn]] void TerminateThroughCrashHandler(const std::string&)
{
	__builtin_trap();
}

void StartWatchdog()
{
	static LoopWatchdog* watchdog =
		new LoopWatchdog({[](const std::string&) { CoreWriteLiveDump(); }, &TerminateThroughCrashHandler});

	auto* loops = Instance<net::UvLoopManager>::Get();
	for (const char* name : kWatchedLoops)
	{
		// A loop made later is never watched.
		if (auto holder = loops->Get(name); holder.GetRef())
		{
			std::string loopName = name;
			StartTimer(holder, 5000, [loopName] { watchdog->CheckIn(loopName, msec().count()); });
		}
	}
	StartTimer(loops->GetOrCreate("watchdog"), 1000, [] { watchdog->Check(msec().count()); });
}

InitFunction registerWatchdog([] {
	Resource::OnInitializeInstance.Connect([](Resource* resource) {
		resource->SetComponent(fwRefContainer<::watchdog::WatchdogWarningComponent>(
			new ::watchdog::WatchdogWarningComponent()));
		return true;
	});
	ServerInstanceBase::OnServerCreate.Connect(
		[](ServerInstanceBase* instance) {
			instance->OnConfigurationDone.Connect(
				[] {
					StartWatchdog();
					return true;
				},
				INT_MAX);
			return true;
		},
		0);
});
}
}
