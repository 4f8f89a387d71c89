// The three loops as data: each row names the loop, its timers (first and
// repeat interval, whether the tick is measured, the work), the interval
// above which a tick is reported as a hitch and the text of that report. A
// measured tick records its interval, reports a hitch, does its work and
// observes how long the work took in the loop's "tickTime" series; each run
// of the callbacks queued to the loop goes into its
// "quovan_callback_time_seconds" series.
// Every timer fires at deadlines one period apart on the loop's clock: a
// repeating libuv timer waits out its period on a clock the loop read before
// the tick's work, so each tick came later by what that work cost (the 50 ms
// frame ran about 19 times a second at 2,048 players).

#include "core/ServerLoop.h"
#include "core/CallbackList.h"

#include "core/QuitSignals.h"
#include "ServerClock.h"
#include "core/ServerPerfComponent.h"
#include "Tracing.h"
#include "Utils.h"

#include <array>
#include <chrono>
#include <string_view>

namespace ky
{
struct LoopTimerRow
{
	uint64_t firstMs;
	uint64_t repeatMs;
	bool measured;
	void (*work)(GameServer& server, int64_t intervalMs);
};

struct LoopRow
{
	LoopId id;
	const char* name;
	int64_t hitchThresholdMs;
	const char* hitchFormat;
	std::array<LoopTimerRow, 2> timers;
	size_t timerCount;
};

namespace
{
constexpr std::array<LoopRow, 3> kLoops{{
	{LoopId::Main, "svMain", 150, "server thread hitch warning: timer interval of %d milliseconds\n",
     {{{50, 50, true, [](GameServer& server, int64_t interval) { server.RunFrame(interval); }}}}, 1},
	{LoopId::Network, "svNetwork", 150, "network thread hitch warning: timer interval of %d milliseconds\n",
     {{{10, 10, true, [](GameServer& server, int64_t) { server.RunNetworkTick(); }},
       {25, 25, false, [](GameServer& server, int64_t) { server.RunSendTimer(); }}}},
     2},
	{LoopId::Sync, "svSync", 100, "sync thread hitch warning: timer interval of %d milliseconds\n",
     {{{12, 8, true, [](GameServer& server, int64_t) { server.RunSyncTick(); }}}}, 1},
}};

// Seconds, as the text format expects.
const std::vector<double> kTickTimeBounds{0.005, 0.01, 0.025, 0.05, 0.075, 0.1, 0.25, 0.5, 0.75, 1, 2.5, 5, 7.5, 10};

const LoopRow& RowOf(LoopId id)
{
	return kLoops[static_cast<size_t>(id)];
}

static_assert(kLoops[0].id == LoopId::Main && kLoops[1].id == LoopId::Network && kLoops[2].id == LoopId::Sync);
}

ServerLoop::ServerLoop(GameServer* server, LoopId id) : m_server(server), m_row(RowOf(id)) {}

ServerLoop::~ServerLoop() = default;

void ServerLoop::Start()
{
	m_holder = Instance<net::UvLoopManager>::Get()->GetOrCreate(m_row.name);
	m_holder->EnqueueCallback([this] { SetUp(); });
}

void ServerLoop::SetUp()
{
	// The thread carries the loop's own name, as the operator's tools show it.
	SetThreadName(-1, m_row.name);

	m_lastTick = msec().count();
	m_tickTimes = &m_server->GetInstance()
	                   ->GetComponent<ServerPerfComponent>()
	                   ->AddHistogram("tickTime", "Time spent on server ticks", kTickTimeBounds)
	                   .Add("name", m_row.name);

	const auto& loop = m_holder->Get();
	uv_update_time(loop->Raw());
	const uint64_t now = uv_now(loop->Raw());
	m_timers.reserve(m_row.timerCount);
	for (size_t i = 0; i < m_row.timerCount; ++i)
	{
		const LoopTimerRow& row = m_row.timers[i];
		auto handle = loop->Resource<uvw::TimerHandle>();
		if (!handle)
		{
			FatalError("Could not create a timer on %s.", m_row.name);
		}
		Timer& timer = m_timers.emplace_back(Timer{&row, handle, now + row.firstMs});
		handle->On<uvw::TimerEvent>([this, &timer](uvw::TimerEvent&, uvw::TimerHandle&) { OnTimer(timer); });
		handle->Start(row.firstMs, 0);
	}

	CallbackList& list = m_server->GetCallbackList(m_row.id);
	m_wakeUp = loop->Resource<uvw::AsyncHandle>();
	if (!m_wakeUp)
	{
		FatalError("Could not create the wake-up handle of %s.", m_row.name);
	}
	// Work queued to the loop runs outside its ticks, so it has a series of
	// its own: a loop can be busy with it while every tick is short.
	HistogramSeries* callbackTimes = &m_server->GetInstance()
	                                      ->GetComponent<ServerPerfComponent>()
	                                      ->AddHistogram("quovan_callback_time_seconds", "Time spent on callbacks queued to server loops",
	                                                     kTickTimeBounds)
	                                      .Add("name", m_row.name);
	m_wakeUp->On<uvw::AsyncEvent>([&list, callbackTimes](uvw::AsyncEvent&, uvw::AsyncHandle&) {
		auto start = std::chrono::steady_clock::now();
		if (list.Run() > 0)
		{
			callbackTimes->Observe(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
		}
	});

	if (m_row.id == LoopId::Main)
	{
		StartQuitSignalWatchers(m_server->GetInstance(), loop->Raw());
	}

	list.Adopt(m_wakeUp->Raw());
}

void ServerLoop::OnTimer(Timer& timer)
{
	const LoopTimerRow& row = *timer.row;
	const uint64_t began = uv_now(m_holder->Get()->Raw());
	if (!row.measured)
	{
		row.work(*m_server, 0);
		ArmNext(timer, began);
		return;
	}

	int64_t now = msec().count();
	int64_t interval = now - m_lastTick;
	m_lastTick = now;
	if (interval > m_row.hitchThresholdMs)
	{
		trace(m_row.hitchFormat, interval);
		StructuredTrace({{"type", "hitch"}, {"thread", m_row.name}, {"time", interval}});
	}

	row.work(*m_server, interval);

	m_tickTimes->Observe(static_cast<double>(msec().count() - now) * 0.001);
	ArmNext(timer, began);
}

uint64_t NextTickDeadline(uint64_t lastDeadline, uint64_t began, uint64_t now, uint64_t period)
{
	if (began >= lastDeadline + period)
	{
		return now + period;
	}
	return lastDeadline + period;
}

void ServerLoop::ArmNext(Timer& timer, uint64_t began)
{
	uv_loop_t* loop = m_holder->Get()->Raw();
	uv_update_time(loop);
	const uint64_t now = uv_now(loop);
	timer.deadlineMs = NextTickDeadline(timer.deadlineMs, began, now, timer.row->repeatMs);
	timer.handle->Start(timer.deadlineMs > now ? timer.deadlineMs - now : 0, 0);
}
}
