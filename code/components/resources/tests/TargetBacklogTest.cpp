// Event reassembly, what waits for one target: readers that acknowledge,
// however late or lossy, are served a burst ten times the bound; readers
// that never acknowledge, acknowledge all but the last fragment of each
// event, one fragment at a time, or nothing for longer than the grace, are
// forgotten once more than the bound falls overdue, and the other target of
// the same events is served on. A stall under the bound is forgiven once
// acknowledged, one event larger than the bound drops no one, and a reader
// that stops goes well before a slow first sweep ends.

#include "EventFragments.h"
#include "EventReassemblyImpl.h"
#include "ReassemblySides.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace ky;
using test::Side;
using test::SteppedClock;

namespace
{
constexpr int64_t kTickMs = 10;

// How a target answers the fragments it is sent.
enum class Reading
{
	Acknowledges,
	// A quarter of the fragments and a quarter of the acknowledgements are lost.
	LosesAQuarter,
	// Every acknowledgement arrives two seconds after its fragment.
	AcknowledgesLate,
	// Nothing for fifteen seconds, then every fragment again.
	StallsFifteenSeconds,
	AllButTheLast,
	// One fragment of those it holds every 250 ms, whatever it was sent.
	Trickles,
	Never,
};

// Targets that read one sender's fragments each their own way, on its clock.
class Readers
{
public:
	Readers(SteppedClock& clock, Side& sender) : m_clock(clock), m_sender(sender) {}

	void Add(int id, Reading reading)
	{
		m_readings.emplace_back(id, reading);
		m_sender.component.RegisterTarget(id);
	}

	// One tick: the sender sends what is due and hears what is answered.
	void Tick()
	{
		m_clock.now += kTickMs;
		m_sender.component.NetworkTick();
		while (!m_sender.sink.packets.empty())
		{
			auto [target, packet] = std::move(m_sender.sink.packets.front());
			m_sender.sink.packets.pop_front();
			lastSentTo[target] = m_clock.now;
			Take(target, *ReadFragmentPacket(packet));
		}
		for (auto& [id, held] : m_trickled)
		{
			if (!held.empty() && m_clock.now - m_lastTrickle[id] >= 250)
			{
				m_lastTrickle[id] = m_clock.now;
				Acknowledge(id, *held.begin());
				held.erase(held.begin());
			}
		}
		while (!m_late.empty() && std::get<0>(m_late.front()) <= m_clock.now)
		{
			auto [due, id, fragment] = m_late.front();
			m_late.pop_front();
			Acknowledge(id, fragment);
		}
	}

	std::map<int, int64_t> lastSentTo;

private:
	using Fragment = std::tuple<uint64_t, uint32_t, uint32_t>;

	void Take(int target, const EventFragment& sent)
	{
		Fragment fragment{sent.eventId, sent.index, sent.count};
		switch (ReadingOf(target))
		{
		case Reading::Acknowledges:
			Acknowledge(target, fragment);
			break;
		case Reading::LosesAQuarter:
			if (m_lost(m_random) || m_lost(m_random))
			{
				break;
			}
			Acknowledge(target, fragment);
			break;
		case Reading::AcknowledgesLate:
			m_late.emplace_back(m_clock.now + 2000, target, fragment);
			break;
		case Reading::StallsFifteenSeconds:
			if (m_clock.now - m_start >= 15000)
			{
				Acknowledge(target, fragment);
			}
			break;
		case Reading::AllButTheLast:
			if (sent.index + 1 < sent.count)
			{
				Acknowledge(target, fragment);
			}
			break;
		case Reading::Trickles:
			m_trickled[target].insert(fragment);
			break;
		case Reading::Never:
			break;
		}
	}

	void Acknowledge(int target, const Fragment& fragment)
	{
		auto [eventId, index, count] = fragment;
		m_sender.component.HandlePacket(target, WriteFragmentPacket(eventId, index, count, ""));
	}

	Reading ReadingOf(int target) const
	{
		for (const auto& [id, reading] : m_readings)
		{
			if (id == target)
			{
				return reading;
			}
		}
		return Reading::Never;
	}

	SteppedClock& m_clock;
	Side& m_sender;
	int64_t m_start = m_clock.now;
	std::vector<std::pair<int, Reading>> m_readings;
	std::mt19937 m_random{98};
	std::bernoulli_distribution m_lost{0.25};
	std::deque<std::tuple<int64_t, int, Fragment>> m_late;
	std::map<int, std::set<Fragment>> m_trickled;
	std::map<int, int64_t> m_lastTrickle;
};

// With the name "e", an event of `fragments` whole fragments.
std::string PayloadOf(uint32_t fragments)
{
	return std::string(fragments * kFragmentBytes - 3, 'p');
}

// Ticks for `ms`, or until the sender drops a target, while no target
// acknowledges; answers what was sent, as (event id, index).
std::vector<std::pair<uint64_t, uint32_t>> RunSilently(SteppedClock& clock, Side& sender, int64_t ms)
{
	std::vector<std::pair<uint64_t, uint32_t>> sent;
	size_t dropped = sender.sink.full.size();
	for (int64_t end = clock.now + ms; clock.now < end && sender.sink.full.size() == dropped;)
	{
		clock.now += kTickMs;
		sender.component.NetworkTick();
		for (const auto& packet : sender.sink.packets)
		{
			auto fragment = ReadFragmentPacket(packet.second);
			sent.emplace_back(fragment->eventId, fragment->index);
		}
		sender.sink.packets.clear();
	}
	return sent;
}
}

TEST(TargetBacklog, ReadersThatAcknowledgeStayAndOthersGoOnceTheBoundIsOverdue)
{
	constexpr uint32_t kFragments = 64;
	constexpr uint64_t kEventBytes = kFragments * kFragmentBytes;
	constexpr int kEvents = 40;
	constexpr uint64_t kBound = 4 * kEventBytes;
	struct Case
	{
		Reading reading;
		bool dropped;
	};
	const Case cases[] = {
	    {Reading::Acknowledges, false},     {Reading::LosesAQuarter, false}, {Reading::AcknowledgesLate, false},
	    {Reading::AllButTheLast, true},     {Reading::Trickles, true},       {Reading::Never, true},
	    {Reading::StallsFifteenSeconds, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(int(c.reading));
		SteppedClock clock;
		Side sender(clock);
		sender.sink.backlogBytes = kBound;
		Readers readers(clock, sender);
		constexpr int kReader = 1;
		constexpr int kOther = 2;
		readers.Add(kReader, c.reading);
		readers.Add(kOther, Reading::Acknowledges);
		int64_t start = clock.now;
		// Ten times the bound at once, each event at about 200 kB/s.
		for (int event = 0; event < kEvents; ++event)
		{
			sender.component.TriggerEvent(-1, "e", PayloadOf(kFragments), 250'000);
		}
		std::optional<int64_t> droppedAt;
		while (clock.now - start < 25'000)
		{
			readers.Tick();
			if (!droppedAt && !sender.sink.full.empty())
			{
				droppedAt = clock.now - start;
			}
		}

		if (!c.dropped)
		{
			EXPECT_TRUE(sender.sink.full.empty());
			// Every event was whole for both long before the end.
			EXPECT_LT(readers.lastSentTo[kReader] - start, 10'000);
			continue;
		}
		ASSERT_EQ(sender.sink.full.size(), 1u);
		EXPECT_EQ(sender.sink.full[0].first, kReader);
		// Past the bound with the event that made it so, and not much more.
		EXPECT_GT(sender.sink.full[0].second, kBound);
		EXPECT_LE(sender.sink.full[0].second, kBound + 2 * kEventBytes);
		ASSERT_TRUE(droppedAt);
		EXPECT_GE(*droppedAt, kAcknowledgementGraceMs);
		EXPECT_LT(*droppedAt, kAcknowledgementGraceMs + 2000);
		// Forgotten at once; the other target is served until it has all.
		EXPECT_LE(readers.lastSentTo[kReader] - start, *droppedAt);
		EXPECT_LT(readers.lastSentTo[kOther] - start, 10'000);
	}
}

TEST(TargetBacklog, AReaderThatStopsGoesLongBeforeASlowFirstSweepEnds)
{
	// At the default rate each event's first sweep takes 50 s; the reader
	// that acknowledges is served it whole.
	SteppedClock clock;
	Side sender(clock);
	sender.sink.backlogBytes = 0;
	Readers readers(clock, sender);
	readers.Add(1, Reading::Never);
	readers.Add(2, Reading::Acknowledges);
	int64_t start = clock.now;
	sender.component.TriggerEvent(-1, "e", PayloadOf(1000), 0);
	sender.component.TriggerEvent(-1, "e", PayloadOf(1000), 0);
	while (sender.sink.full.empty() && clock.now - start < 20'000)
	{
		readers.Tick();
	}
	EXPECT_EQ(sender.sink.full, (std::vector<std::pair<int, uint64_t>>{{1, 2000 * kFragmentBytes}}));
	EXPECT_EQ(clock.now - start, kAcknowledgementGraceMs + kTickMs);
	while (clock.now - start < 60'000)
	{
		readers.Tick();
	}
	EXPECT_EQ(sender.sink.full.size(), 1u);
	EXPECT_GT(readers.lastSentTo[2] - start, 49'000);
	EXPECT_LT(readers.lastSentTo[2] - start, 55'000);
}

TEST(TargetBacklog, AStallUnderTheBoundIsForgivenEachTime)
{
	// Each stall makes three events fall overdue, under the bound; a fifth
	// would pass it. Only an account that kept the first stall's events
	// once they were acknowledged reaches it in the second.
	constexpr uint64_t kEventBytes = 8 * kFragmentBytes;
	SteppedClock clock;
	Side sender(clock);
	sender.sink.backlogBytes = 3 * kEventBytes + kEventBytes / 2;
	sender.component.RegisterTarget(1);
	for (int stall = 0; stall < 2; ++stall)
	{
		for (int event = 0; event < 3; ++event)
		{
			sender.component.TriggerEvent(1, "e", PayloadOf(8), 2'000'000);
		}
		for (const auto& [eventId, index] : RunSilently(clock, sender, 12'000))
		{
			sender.component.HandlePacket(1, WriteFragmentPacket(eventId, index, 8, ""));
		}
	}
	EXPECT_TRUE(sender.sink.full.empty());

	// Unacknowledged, they stay; two more make five.
	for (int event = 0; event < 3; ++event)
	{
		sender.component.TriggerEvent(1, "e", PayloadOf(8), 2'000'000);
	}
	RunSilently(clock, sender, 12'000);
	EXPECT_TRUE(sender.sink.full.empty());
	sender.component.TriggerEvent(1, "e", PayloadOf(8), 2'000'000);
	sender.component.TriggerEvent(1, "e", PayloadOf(8), 2'000'000);
	RunSilently(clock, sender, 12'000);
	EXPECT_EQ(sender.sink.full, (std::vector<std::pair<int, uint64_t>>{{1, 5 * kEventBytes}}));
}

TEST(TargetBacklog, OneEventLargerThanTheBoundDropsNoOneByItself)
{
	SteppedClock clock;
	Side sender(clock);
	sender.sink.backlogBytes = 65536;
	sender.component.RegisterTarget(1);
	sender.component.TriggerEvent(1, "e", PayloadOf(200), 10'000'000);
	RunSilently(clock, sender, 30'000);
	EXPECT_TRUE(sender.sink.full.empty());

	// The next one to fall overdue finds the bound passed.
	sender.component.TriggerEvent(1, "e", "p", 0);
	RunSilently(clock, sender, 11'000);
	EXPECT_EQ(sender.sink.full, (std::vector<std::pair<int, uint64_t>>{{1, 200 * kFragmentBytes + 4}}));
}

TEST(TargetBacklog, AForgottenTargetIsNotServedAgain)
{
	SteppedClock clock;
	Side sender(clock);
	sender.sink.backlogBytes = 0;
	sender.component.RegisterTarget(1);
	sender.component.TriggerEvent(1, "e", "p", 0);
	sender.component.TriggerEvent(1, "e", "p", 0);
	RunSilently(clock, sender, 11'000);
	ASSERT_EQ(sender.sink.full.size(), 1u);

	// Neither its events nor new ones go out, and unregistering it once the
	// host has dropped it changes nothing.
	sender.component.TriggerEvent(1, "e", "p", 0);
	sender.component.UnregisterTarget(1);
	EXPECT_TRUE(RunSilently(clock, sender, 1000).empty());
	EXPECT_EQ(sender.sink.full.size(), 1u);

	// Registered again (a new client under the id), it starts afresh.
	sender.component.RegisterTarget(1);
	sender.component.TriggerEvent(1, "e", "p", 0);
	EXPECT_EQ(RunSilently(clock, sender, kTickMs).size(), 1u);
}
