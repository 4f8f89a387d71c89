// Event reassembly: fragment sizes at the edges, pacing and holds on a
// stepped clock, acknowledgement, the receive-side caps and time-outs, and
// one large event across a link that loses a fifth of its packets.

#include "EventFragments.h"
#include "EventReassemblyImpl.h"
#include "ReassemblySides.h"
#include "ResourceEventComponent.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace ky;
using namespace std::string_literals;
using test::CapturingSink;
using test::Side;
using test::SteppedClock;

namespace
{
// Records the events a manager queues as name, payload and source. The handler captures this
// object's address, so it must not be moved or destroyed while the manager can still queue events.
struct QueuedEvents
{
	explicit QueuedEvents(ResourceManager* manager)
	{
		manager->GetComponent<ResourceEventManagerComponent>()->OnEventQueued.Connect(
		    [this](const std::string& name, const std::string& payload, const std::string& source) {
			    events.emplace_back(name, payload, source);
			    return true;
		    });
	}
	std::vector<std::tuple<std::string, std::string, std::string>> events;
};

std::vector<size_t> PacketSizes(const CapturingSink& sink)
{
	std::vector<size_t> sizes;
	for (const auto& packet : sink.packets)
	{
		sizes.push_back(packet.second.size());
	}
	return sizes;
}

// Builds a packet as the other side would send it; with empty data it serves as an
// acknowledgement.
std::string Fragment(uint64_t id, uint32_t index, uint32_t count, const std::string& data)
{
	return WriteFragmentPacket(id, index, count, data);
}

// An encoded event: 16-bit big-endian name length, name, payload.
std::string Encoded(const std::string& name, const std::string& payload)
{
	return std::string{char(name.size() >> 8), char(name.size() & 0xFF)} + name + payload;
}
}

// A packet is a 14-byte header and up to 1023 bytes of data: 2 bytes make 16, 1023 make 1037, and
// 1024 spill one byte into a second packet of 15.
TEST(EventReassembly, FragmentSizesAtTheEdges)
{
	struct Case
	{
		size_t encodedSize;
		std::vector<size_t> packetSizes;
	};
	const Case cases[] = {
	    {2, {16}},
	    {1023, {1037}},
	    {1024, {1037, 15}},
	    {3 * 1023, {1037, 1037, 1037}},
	};
	for (const Case& c : cases)
	{
		SteppedClock clock;
		Side sender(clock);
		sender.component.RegisterTarget(1);
		// The empty name still costs its two length bytes, so the payload is two bytes shorter
		// than the encoded size. The high rate lets the whole event leave in a single tick.
		sender.component.TriggerEvent(1, "", std::string(c.encodedSize - 2, 'p'), 2'000'000);
		clock.now += 10;
		sender.component.NetworkTick();
		EXPECT_EQ(PacketSizes(sender.sink), c.packetSizes) << c.encodedSize;
	}
}

TEST(EventReassembly, LargestEventIsSentAndOneByteMoreIsNot)
{
	// 131071 fragments of 1023 bytes: 131071 * 1023 = 134085633.
	constexpr size_t kLargest = 134'085'633;
	SteppedClock clock;
	Side sender(clock);
	sender.component.RegisterTarget(1);
	// Two bytes go to the name length, so this payload makes the encoded event one byte too long.
	sender.component.TriggerEvent(1, "", std::string(kLargest - 2 + 1, 'p'), 0);
	clock.now += 10;
	sender.component.NetworkTick();
	EXPECT_TRUE(sender.sink.packets.empty());

	sender.component.TriggerEvent(1, "", std::string(kLargest - 2, 'p'), 0);
	clock.now += 10;
	sender.component.NetworkTick();
	ASSERT_EQ(sender.sink.packets.size(), 1u);
	auto first = ReadFragmentPacket(sender.sink.packets[0].second);
	ASSERT_TRUE(first);
	EXPECT_EQ(first->count, 131071u);
	EXPECT_EQ(first->index, 0u);
	// The refused event used no id.
	EXPECT_EQ(first->eventId, 0u);
}

// The first event goes to an unknown target and takes no id, the broadcast takes 0 although nobody
// receives it, and the third is therefore sent as 1.
TEST(EventReassembly, UnregisteredTargetUsesNoIdAndBroadcastWithoutTargetsDoes)
{
	SteppedClock clock;
	Side sender(clock);
	sender.component.TriggerEvent(5, "a", "b", 0);
	sender.component.TriggerEvent(-1, "a", "b", 0);
	sender.component.RegisterTarget(5);
	sender.component.TriggerEvent(5, "a", "b", 0);
	clock.now += 10;
	sender.component.NetworkTick();
	ASSERT_EQ(sender.sink.packets.size(), 1u);
	EXPECT_EQ(ReadFragmentPacket(sender.sink.packets[0].second)->eventId, 1u);
}

TEST(EventReassembly, DefaultRateSendsOneFragmentEveryFiftyMilliseconds)
{
	SteppedClock clock;
	Side sender(clock);
	sender.component.RegisterTarget(1);
	// Makes 101 fragments, far more than the 20 that fit the test's second, so the event does not
	// finish and no hold disturbs the spacing.
	sender.component.TriggerEvent(1, "e", std::string(100 * 1023, 'p'), 0);
	std::vector<int64_t> sendTimes;
	for (int tick = 0; tick < 100; ++tick)
	{
		clock.now += 10;
		size_t before = sender.sink.packets.size();
		sender.component.NetworkTick();
		if (sender.sink.packets.size() > before)
		{
			EXPECT_EQ(sender.sink.packets.size() - before, 1u);
			sendTimes.push_back(clock.now);
		}
	}
	// 100 ticks of 10 ms are 1000 ms, and one fragment per 50 ms makes 20.
	ASSERT_EQ(sendTimes.size(), 20u);
	for (size_t i = 1; i < sendTimes.size(); ++i)
	{
		EXPECT_EQ(sendTimes[i] - sendTimes[i - 1], 50);
	}
}

TEST(EventReassembly, UnacknowledgedEventIsSentAgainAfterEachHold)
{
	SteppedClock clock;
	Side sender(clock);
	sender.component.RegisterTarget(1);
	sender.component.TriggerEvent(1, "e", "p", 0);
	std::vector<int64_t> sendTimes;
	int64_t start = clock.now;
	// 700 ms of ticks, enough for the first sending and two repeats. They lie 300 ms apart: the
	// 250 ms hold plus the 50 ms that the default rate leaves between fragments.
	for (int tick = 0; tick < 70; ++tick)
	{
		clock.now += 10;
		size_t before = sender.sink.packets.size();
		sender.component.NetworkTick();
		if (sender.sink.packets.size() > before)
		{
			sendTimes.push_back(clock.now - start);
		}
	}
	// Sent, held 250 ms, then due once the 40 ms interval has passed again.
	EXPECT_EQ(sendTimes, (std::vector<int64_t>{10, 310, 610}));

	// An acknowledgement during the hold does not end it; the next due tick
	// after the hold notices the event is done and sends nothing more.
	auto sent = ReadFragmentPacket(sender.sink.packets.back().second);
	sender.component.HandlePacket(1, Fragment(sent->eventId, 0, 1, ""));
	size_t count = sender.sink.packets.size();
	// A further 1000 ms covers several 300 ms rounds, so an event still considered open would show
	// itself.
	for (int tick = 0; tick < 100; ++tick)
	{
		clock.now += 10;
		sender.component.NetworkTick();
	}
	EXPECT_EQ(sender.sink.packets.size(), count);
}

// The payload plus three bytes of length and name is 5118 bytes, which takes five full fragments
// and a sixth of 3 bytes. At this rate all six leave in one tick, and the next tick falls into the
// hold.
TEST(EventReassembly, FastRateSendsAWholePassThenHolds)
{
	SteppedClock clock;
	Side sender(clock);
	sender.component.RegisterTarget(1);
	sender.component.TriggerEvent(1, "e", std::string(5 * 1023, 'p'), 1'100'000);
	clock.now += 10;
	sender.component.NetworkTick();
	EXPECT_EQ(sender.sink.packets.size(), 6u);
	clock.now += 10;
	sender.component.NetworkTick();
	EXPECT_EQ(sender.sink.packets.size(), 6u);
}

TEST(EventReassembly, ReceivedFragmentsAreAcknowledgedAndJoinedOnce)
{
	SteppedClock clock;
	auto manager = test::MakeManager();
	QueuedEvents queued(manager.GetRef());
	Side receiver(clock, manager.GetRef());
	// 2 + 6 + 1500 = 1508 bytes, split as 1023 and 485. The zero byte counts in the name's length
	// but is cut from the name delivered.
	std::string encoded = Encoded("hello\0"s, std::string(1500, 'x'));
	// The second fragment arrives first and twice, so joining may rely neither on arrival order
	// nor on a count of packets.
	receiver.component.HandlePacket(-4, Fragment(9, 1, 2, encoded.substr(1023)));
	receiver.component.HandlePacket(-4, Fragment(9, 1, 2, encoded.substr(1023)));
	EXPECT_TRUE(queued.events.empty());
	receiver.component.HandlePacket(-4, Fragment(9, 0, 2, encoded.substr(0, 1023)));
	ASSERT_EQ(queued.events.size(), 1u);
	EXPECT_EQ(queued.events[0], std::make_tuple("hello"s, std::string(1500, 'x'), "net:-4"s));
	// The limiter is asked once for the joined event, not once per fragment.
	EXPECT_EQ(receiver.sink.limited, std::vector<int>{-4});
	// Three acknowledgements: each echoes the header with no data.
	ASSERT_EQ(receiver.sink.packets.size(), 3u);
	for (const auto& [target, packet] : receiver.sink.packets)
	{
		EXPECT_EQ(target, -4);
		EXPECT_EQ(packet.size(), kFragmentHeaderBytes);
	}

	// Late copies are acknowledged until 120 s after the last one.
	receiver.component.HandlePacket(-4, Fragment(9, 0, 2, encoded.substr(0, 1023)));
	EXPECT_EQ(receiver.sink.packets.size(), 4u);
	EXPECT_EQ(queued.events.size(), 1u);
	// One millisecond short of the limit, the id is still known, so the copy below counts as late
	// and restarts the 120 s.
	clock.now += 119'999;
	receiver.component.NetworkTick();
	receiver.component.HandlePacket(-4, Fragment(9, 0, 2, encoded.substr(0, 1023)));
	EXPECT_EQ(queued.events.size(), 1u);
	// Now the full time passes and the id is forgotten. Fragment 0 opens a new event, which stays
	// incomplete until fragment 1 delivers it a second time.
	clock.now += 120'000;
	receiver.component.NetworkTick();
	receiver.component.HandlePacket(-4, Fragment(9, 0, 2, encoded.substr(0, 1023)));
	EXPECT_EQ(queued.events.size(), 1u);
	receiver.component.HandlePacket(-4, Fragment(9, 1, 2, encoded.substr(1023)));
	EXPECT_EQ(queued.events.size(), 2u);
}

// The sink reports the source as over its limit, so the complete event is discarded after the
// limiter has been asked.
TEST(EventReassembly, LimitedEventsAreDropped)
{
	SteppedClock clock;
	auto manager = test::MakeManager();
	QueuedEvents queued(manager.GetRef());
	Side receiver(clock, manager.GetRef());
	receiver.sink.limit = true;
	receiver.component.HandlePacket(2, Fragment(0, 0, 1, Encoded("e", "p")));
	EXPECT_EQ(receiver.sink.limited, std::vector<int>{2});
	EXPECT_TRUE(queued.events.empty());
}

TEST(EventReassembly, DamagedPacketsAndNames)
{
	SteppedClock clock;
	auto manager = test::MakeManager();
	QueuedEvents queued(manager.GetRef());
	Side receiver(clock, manager.GetRef());

	// Shorter than the header, or claiming more data than it holds: ignored
	// and not acknowledged.
	receiver.component.HandlePacket(1, std::string(13, '\0'));
	std::string claimsMore = Fragment(1, 0, 1, "abcd");
	// The header still announces four bytes of data while three are left.
	claimsMore.pop_back();
	receiver.component.HandlePacket(1, claimsMore);
	EXPECT_TRUE(receiver.sink.packets.empty());
	EXPECT_TRUE(queued.events.empty());

	struct Case
	{
		std::string encoded;
		std::string name;
		std::string payload;
	};
	// "\x00\x20" announces a name of 32 bytes with three present, and the third row's name is "a",
	// a zero and "c", cut at the zero while the payload starts after all three bytes. A single
	// byte cannot hold a length and gives two empty strings. The literals are split so that "abc"
	// is not read as part of the hex escape.
	const Case cases[] = {
	    // A name length past the end names the rest.
	    {"\x00\x20" "abc"s, "abc", ""},
	    {"\xFF\xFF"s, "", ""},
	    {"\x00\x03" "a\0cpay"s, "a", "pay"},
	    {"\x00"s, "", ""},
	};
	uint64_t id = 10;
	for (const Case& c : cases)
	{
		queued.events.clear();
		// Each row needs a fresh id: a repeated one would be taken for a late copy of a finished
		// event and queue nothing.
		receiver.component.HandlePacket(1, Fragment(id++, 0, 1, c.encoded));
		ASSERT_EQ(queued.events.size(), 1u) << testing::PrintToString(c.encoded);
		EXPECT_EQ(std::get<0>(queued.events[0]), c.name);
		EXPECT_EQ(std::get<1>(queued.events[0]), c.payload);
	}

	// An index outside the event is acknowledged, its data not kept.
	size_t acks = receiver.sink.packets.size();
	queued.events.clear();
	// Index 5 of an event with two fragments.
	receiver.component.HandlePacket(1, Fragment(50, 5, 2, "zz"));
	EXPECT_EQ(receiver.sink.packets.size(), acks + 1);
	EXPECT_TRUE(queued.events.empty());
}

TEST(EventReassembly, PartialEventsAreCappedPerSourceAndTimeOut)
{
	SteppedClock clock;
	auto manager = test::MakeManager();
	QueuedEvents queued(manager.GetRef());
	Side receiver(clock, manager.GetRef());

	// A first fragment announcing the largest event costs its bit vector:
	// one source may hold only so much open.
	for (uint64_t id = 0; id < 2; ++id)
	{
		receiver.component.HandlePacket(3, Fragment(id, 0, 131071, "x"));
	}
	EXPECT_EQ(receiver.sink.packets.size(), 1u);
	// Another source is not affected.
	receiver.component.HandlePacket(4, Fragment(0, 0, 131071, "x"));
	EXPECT_EQ(receiver.sink.packets.size(), 2u);

	// Opens five more than allowed; the refused ones show up as missing acknowledgements, counted
	// below for this source alone.
	for (uint64_t id = 100; id < 100 + kMaxPartialEventsPerSource + 5; ++id)
	{
		receiver.component.HandlePacket(5, Fragment(id, 0, 2, "x"));
	}
	size_t fromFive = 0;
	for (const auto& packet : receiver.sink.packets)
	{
		fromFive += packet.first == 5;
	}
	EXPECT_EQ(fromFive, kMaxPartialEventsPerSource);

	// A partial event idle for the time-out is dropped; until then it waits.
	for (bool wait : {false, true})
	{
		queued.events.clear();
		std::string encoded = Encoded("e", std::string(1500, 'y'));
		receiver.component.HandlePacket(6, Fragment(7 + wait, 0, 2, encoded.substr(0, 1023)));
		clock.now += wait ? kPartialTimeoutMs : kPartialTimeoutMs - 1;
		receiver.component.NetworkTick();
		receiver.component.HandlePacket(6, Fragment(7 + wait, 1, 2, encoded.substr(1023)));
		EXPECT_EQ(queued.events.size(), wait ? 0u : 1u) << wait;
	}
}

TEST(EventReassembly, UnregisteringMidFlight)
{
	SteppedClock clock;
	auto manager = test::MakeManager();
	QueuedEvents queued(manager.GetRef());
	Side side(clock, manager.GetRef());
	side.component.RegisterTarget(1);
	side.component.RegisterTarget(2);
	// A target of -1 sends to both registered targets, so the first tick yields one fragment for
	// each.
	side.component.TriggerEvent(-1, "e", std::string(10 * 1023, 'p'), 0);
	clock.now += 10;
	side.component.NetworkTick();
	EXPECT_EQ(side.sink.packets.size(), 2u);
	side.component.UnregisterTarget(1);
	side.sink.packets.clear();
	for (int tick = 0; tick < 20; ++tick)
	{
		clock.now += 10;
		side.component.NetworkTick();
	}
	for (const auto& packet : side.sink.packets)
	{
		EXPECT_EQ(packet.first, 2);
	}
	// Guards the loop above, which would also pass if nothing at all had been sent.
	EXPECT_FALSE(side.sink.packets.empty());

	// Its own partial events go at once.
	std::string encoded = Encoded("e", std::string(1500, 'y'));
	side.component.HandlePacket(2, Fragment(0, 0, 2, encoded.substr(0, 1023)));
	side.component.UnregisterTarget(2);
	// The second half alone cannot complete the event, since unregistering dropped the first.
	side.component.HandlePacket(2, Fragment(0, 1, 2, encoded.substr(1023)));
	EXPECT_TRUE(queued.events.empty());
	side.sink.packets.clear();
	// Target 2 still had most of the broadcast outstanding, so a second of silence shows that its
	// queue went with it.
	clock.now += 1000;
	side.component.NetworkTick();
	EXPECT_TRUE(side.sink.packets.empty());
}

TEST(EventReassembly, OneMebibyteArrivesOnceAcrossALossyLink)
{
	SteppedClock clock;
	auto manager = test::MakeManager();
	QueuedEvents queued(manager.GetRef());
	Side sender(clock);
	Side receiver(clock, manager.GetRef());
	// The two sides know each other by different numbers, so the "net:8" expected at the end shows
	// that the receiver's own number for the sender is used.
	constexpr int kReceiverAtSender = 1;
	constexpr int kSenderAtReceiver = 8;
	sender.component.RegisterTarget(kReceiverAtSender);
	receiver.component.RegisterTarget(kSenderAtReceiver);

	// The fixed seed repeats the same bytes and losses from run to run.
	std::mt19937 random(2026);
	std::string payload(1 << 20, '\0');
	for (char& byte : payload)
	{
		byte = char(random());
	}
	sender.component.TriggerEvent(kReceiverAtSender, "largeEvent\0"s, payload, 1'000'000);

	std::bernoulli_distribution lost(0.2);
	size_t dropped = 0;
	// Empties one side's outgoing packets into the other, losing about one in five. Replies go to
	// the other side's sink, so the loop ends, and the second call in a tick carries the
	// acknowledgements caused by the first.
	auto deliver = [&](CapturingSink& from, EventReassemblyComponentImpl& to, int source) {
		while (!from.packets.empty())
		{
			std::string packet = std::move(from.packets.front().second);
			from.packets.pop_front();
			if (lost(random))
			{
				++dropped;
				continue;
			}
			to.HandlePacket(source, packet);
		}
	};
	int ticks = 0;
	int quietTicks = 0;
	// Ends after 100 ticks without traffic. That is 1000 ms, well beyond the 300 ms after which an
	// unacknowledged fragment is repeated, so silence means both sides are done. The tick limit
	// stops a transfer that makes no progress.
	while (ticks < 20000 && quietTicks < 100)
	{
		clock.now += 10;
		sender.component.NetworkTick();
		receiver.component.NetworkTick();
		// Read before the deliveries, which empty both sinks.
		bool active = !sender.sink.packets.empty() || !receiver.sink.packets.empty();
		deliver(sender.sink, receiver.component, kSenderAtReceiver);
		deliver(receiver.sink, sender.component, kReceiverAtSender);
		quietTicks = active ? 0 : quietTicks + 1;
		++ticks;
	}
	EXPECT_LT(ticks, 20000);
	// The event takes 1026 fragments, of which about 205 are lost on the first pass alone, so 100
	// leaves a wide margin while proving that the link did lose packets.
	EXPECT_GT(dropped, 100u);
	ASSERT_EQ(queued.events.size(), 1u);
	EXPECT_EQ(std::get<0>(queued.events[0]), "largeEvent");
	// Compared inside EXPECT_TRUE so that a mismatch does not print two payloads of a mebibyte.
	EXPECT_TRUE(std::get<1>(queued.events[0]) == payload);
	EXPECT_EQ(std::get<2>(queued.events[0]), "net:8");
}
